/*
 * Checks that the processor's saved state, a "PluginState" XML element carried in JUCE's binary
 * chunk, holds the parts of the sound and gives them back. Two helpers turn a processor's state
 * into an element and feed an element back through setStateInformation, so a test can edit, damage
 * or drop attributes before loading. The tests cover the layout of a fresh save, and round trips
 * of parameters, effect order, sequencer pattern, envelopes, wavetables, samples and modulation
 * routes. They also cover defaults for missing or damaged values, a locked sequencer, preset
 * files, byte-identical resaves and identical audio after a reload.
 */
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "support/ProcessorHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace vorlune::test;

namespace
{

// getXmlFromBinary gives null when the chunk is not XML in copyXmlToBinary's wrapping, so a save
// in any other form shows up as a null element.
std::unique_ptr<juce::XmlElement> saveElement (_Vorlune2AudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// Wraps the element the way getXmlFromBinary reads it back, so the processor gets a chunk shaped
// like the one its own save produced.
void load (_Vorlune2AudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

} // namespace

TEST (StateElement, FreshProcessorSavesEveryPieceInOrder)
{
    _Vorlune2AudioProcessor p;
    auto xml = saveElement (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PluginState"));

    // The first three attributes are fixed by position (preset, bank, PresetVersion) and come
    // before any parameter.
    EXPECT_EQ (xml->getAttributeName (0), "preset");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Init");
    EXPECT_EQ (xml->getAttributeName (1), "bank");
    EXPECT_EQ (xml->getStringAttribute ("bank"), "Arps");
    EXPECT_EQ (xml->getAttributeName (2), "PresetVersion");
    EXPECT_EQ (xml->getStringAttribute ("PresetVersion"), "0");

    // One attribute per parameter, in host order, holding the normalised value.
    const auto& params = p.getParameters();
    // A lower bound: with N parameters there are 3 + N attributes at least, and others such as
    // fxOrder come after them.
    ASSERT_GE (xml->getNumAttributes(), 3 + params.size());

    for (int i = 0; i < params.size(); ++i)
    {
        // Each host-visible parameter must be an OrbAudioParameter, since its ID names its
        // attribute.
        auto* param = dynamic_cast<quillon::OrbAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (xml->getAttributeName (3 + i), param->getParameterID()) << i;
        // The attribute holds the normalised value from getValue, not the real value.
        EXPECT_NEAR (xml->getDoubleAttribute (param->getParameterID()), param->getValue(), 1.0e-6) << i;
    }

    EXPECT_EQ (xml->getStringAttribute ("fxOrder"), "0,1,2,3,4");
    EXPECT_FALSE (xml->hasAttribute ("dummy"));

    juce::StringArray children;
    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName());

    // The child elements come in this fixed order, with envelopes and wavetables each under their
    // own name.
    EXPECT_EQ (children, juce::StringArray ({ "mEnState", "mEnv1", "mEnv2", "pSlideState",
                                              "osc1Wave", "osc2Wave", "lfo1WT", "lfo2WT", "Matrix", "SeqPreset" }));
}

TEST (StateElement, RoundTripRestoresParametersOrderPatternEnvelopesAndRoutes)
{
    _Vorlune2AudioProcessor a;
    // setParameter takes real values, so 440 here is in the parameter's own units; the comparison
    // below is on normalised values.
    setParameter (a, "filCut", 440.0f);
    setParameter (a, "subGain", -12.0f);
    setParameter (a, "o1On", 1.0f);
    setParameter (a, "seqSteps", 12.0f);
    a.getPluginState().getEffectRackOrder ("fxOrder")->setFromString ("4,3,2,1,0");
    a.getPluginState().getSequencerSteps().addStep (3, 7, 0.5f, true);
    auto* env = a.getPluginState().getEnvelope ("mEnv1");
    // Counted before a point is added, so the reload must show exactly one point more.
    const int points = env->getNumPoints();
    env->addPoint (3.0f, 0.25f);
    auto* matrix = a.getPluginState().getModulationMatrix();
    // Route 0 goes from source 3 to destination 1; the checks below read those same numbers back.
    matrix->setConnection (0, 3, 1, "LFO 1", "Filter Cutoff");
    matrix->setAmount (0, 0.5f);

    auto xml = saveElement (a);
    ASSERT_NE (xml, nullptr);

    _Vorlune2AudioProcessor b;
    load (b, *xml);

    for (int i = 0; i < a.getParameters().size(); ++i)
        EXPECT_NEAR (b.getParameters()[i]->getValue(), a.getParameters()[i]->getValue(), 1.0e-6f) << i;

    EXPECT_EQ (b.getPluginState().getEffectRackOrder ("fxOrder")->toString(), "4,3,2,1,0");
    EXPECT_EQ (b.getPluginState().getSequencerSteps().getStepsAsText(),
               a.getPluginState().getSequencerSteps().getStepsAsText());
    EXPECT_EQ (b.getPluginState().getEnvelope ("mEnv1")->getNumPoints(), points + 1);

    const auto& route = b.getPluginState().getModulationMatrix()->getRoute (0);
    EXPECT_TRUE (route.enabled);
    EXPECT_EQ (route.source, 3);
    EXPECT_EQ (route.destination, 1);
    EXPECT_FLOAT_EQ (route.amount.load(), 0.5f);
    // A load must reach the voice's own matrix, not only the plugin state's.
    EXPECT_TRUE (b.voice->getModulationMatrix().isInUse (1)) << "a loaded route reaches the voice";
    EXPECT_FALSE (b.isSuspended());
}

TEST (StateElement, MissingPiecesTakeDefaults)
{
    _Vorlune2AudioProcessor p;
    setParameter (p, "filCut", 440.0f);
    p.getPluginState().getEffectRackOrder ("fxOrder")->setFromString ("4,3,2,1,0");

    // Only PresetVersion and an unparseable subGain: every other piece is missing.
    juce::XmlElement bare ("PluginState");
    bare.setAttribute ("PresetVersion", 0);
    bare.setAttribute ("subGain", "not a number");
    load (p, bare);

    auto* cutoff = p.getPluginState().getParameter ("filCut");
    // filCut was moved to 440 first, so arriving back at the default proves the missing attribute
    // reset it.
    EXPECT_NEAR (cutoff->getValue(), cutoff->getDefaultValue(), 1.0e-6f) << "a missing attribute restores the default";
    EXPECT_EQ (p.getPluginState().getParameter ("subGain")->getValue(), 0.0f);
    // The effect order was reversed above; a missing fxOrder brings back the identity order.
    EXPECT_EQ (p.getPluginState().getEffectRackOrder ("fxOrder")->toString(), "0,1,2,3,4");
    EXPECT_EQ (p.getPluginState().getPresetName(), "");
    // The stored preset name is empty, but the program name shown to hosts falls back to "Init".
    EXPECT_EQ (p.getProgramName (0), "Init") << "hosts never see an empty program name";
    EXPECT_FALSE (p.isSuspended());
}

TEST (StateElement, LockedSequencerKeepsItsRunningSettings)
{
    _Vorlune2AudioProcessor p;
    setParameter (p, "seqSteps", 12.0f);
    p.getPluginState().getSequencerSteps().addStep (1, 2, 1.0f, false);
    const auto pattern = p.getPluginState().getSequencerSteps().getStepsAsText();

    _Vorlune2AudioProcessor other;
    setParameter (other, "seqSteps", 5.0f);
    setParameter (other, "seqOn", 1.0f);
    auto xml = saveElement (other);

    // Both the processor's flag and the plugin state's are set before loading.
    p.sequencerLocked = true;
    p.getPluginState().sequenceLocked = true;
    load (p, *xml);

    // The other processor saved 5 steps with the sequencer on; the locked one keeps 12 steps and
    // off.
    EXPECT_NEAR (p.getPluginState().getParameter ("seqSteps")->getRealValue(), 12.0f, 1.0e-4f);
    EXPECT_EQ (p.getPluginState().getParameter ("seqOn")->getValue(), 0.0f);
    EXPECT_EQ (p.getPluginState().getSequencerSteps().getStepsAsText(), pattern);
    // The lock is released once the load is done.
    EXPECT_FALSE (p.getPluginState().getParameter ("seqSteps")->isLocked()) << "unlocked after the load";
}

TEST (StateElement, PresetRoundTripThroughFile)
{
    _Vorlune2AudioProcessor a;
    setParameter (a, "mastGain", -10.0f);
    a.getPluginState().getEffectRackOrder ("fxOrder")->setFromString ("1,0,2,3,4");
    // The preset sits in a "Bass" folder as "Deep", and the loaded program and bank names are
    // taken from those.
    auto file = a.getPluginState().getPresetFolder().getChildFile ("Bass").getChildFile ("Deep.808Preset");
    ASSERT_TRUE (a.getPluginState().savePreset (file));

    _Vorlune2AudioProcessor b;
    ASSERT_TRUE (b.getPluginState().loadPreset (file));
    EXPECT_NEAR (b.getPluginState().getParameter ("mastGain")->getRealValue(), -10.0f, 1.0e-3f);
    // Worked: -10 dB gives 10^(-10/20) ≈ 0.316228 as the linear output gain target.
    EXPECT_NEAR (b.getOutputGainTarget(), 0.316228f, 1.0e-4f);
    EXPECT_EQ (b.getPluginState().getEffectRackOrder ("fxOrder")->toString(), "1,0,2,3,4");
    EXPECT_EQ (b.getProgramName (0), "Deep");
    EXPECT_EQ (b.getPluginState().getBankName(), "Bass");
    // Removes the "Bass" folder this test made in the preset folder.
    file.getParentDirectory().deleteRecursively();
}

TEST (StateElement, SaveRestoreSaveGivesIdenticalBytes)
{
    _Vorlune2AudioProcessor a;
    setParameter (a, "filCut", 1234.0f);
    setParameter (a, "l1Fr", 1.0f);
    a.getPluginState().getSequencerSteps().addStep (2, 20, 0.75f, false);
    a.getPluginState().getModulationMatrix()->setConnection (3, 1, 5, "Mod Env 1", "Sample Gain");

    juce::MemoryBlock first, second;
    a.getStateInformation (first);

    _Vorlune2AudioProcessor b;
    b.setStateInformation (first.getData(), (int) first.getSize());
    b.getStateInformation (second);
    // The whole chunk must match byte for byte, so no value drifts through one save and load.
    EXPECT_TRUE (first == second) << "sizes " << first.getSize() << " and " << second.getSize();
}

TEST (StateElement, EveryPartMovedOffItsDefaultComesBack)
{
    _Vorlune2AudioProcessor a;
    auto& sa = a.getPluginState();

    // 300 values from -0.5 rising by 1/300, a length the wavetable must keep as is.
    std::vector<float> ramp (300);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 300.0f - 0.5f;
    sa.getWavetable ("osc2Wave")->setData (ramp.data(), (int) ramp.size());

    // A short sample of our own.
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("state-sample", ".wav");
    {
        juce::AudioBuffer<float> audio (1, 3000);
        for (int i = 0; i < 3000; ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        // A 3000-sample mono sine written at 44.1 kHz, loaded as the processor's sample.
        ASSERT_TRUE (writeWav (wav, audio, 44100.0));
    }
    ASSERT_TRUE (a.sampleSlot.loadSample (wav, false));

    setParameter (a, "subOct", -1.0f);
    sa.getEffectRackOrder ("fxOrder")->setFromString ("2,0,1,4,3");
    sa.getEnvelope ("mEnState")->addPoint (2.0f, 0.5f);
    sa.getSequencerSteps().addStep (7, 12, 1.0f, true);
    sa.getModulationMatrix()->setConnection (12, 4, 25, "LFO 2", "Lowpass Cutoff");

    auto xml = saveElement (a);
    _Vorlune2AudioProcessor b;
    load (b, *xml);
    auto& sb = b.getPluginState();

    EXPECT_NEAR (sb.getParameter ("subOct")->getRealValue(), -1.0f, 1.0e-5f);
    EXPECT_EQ (sb.getEffectRackOrder ("fxOrder")->toString(), "2,0,1,4,3");
    EXPECT_EQ (sb.getEnvelope ("mEnState")->getNumPoints(), sa.getEnvelope ("mEnState")->getNumPoints());
    EXPECT_EQ (sb.getSequencerSteps().getStepsAsText(), sa.getSequencerSteps().getStepsAsText());
    EXPECT_EQ (sb.getModulationMatrix()->getRoute (12).destination, 25);

    auto* table = sb.getWavetable ("osc2Wave");
    // Size and every value must come back exactly, not only approximately.
    ASSERT_EQ (table->getSize(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (table->getData()[i], ramp[(size_t) i]) << i;

    ASSERT_TRUE (b.sampleSlot.hasAudio());
    EXPECT_EQ (b.sampleSlot.getLength(), 3000);
    // One sample, at index 1000, is compared as a spot check of the audio.
    EXPECT_NEAR (b.sampleSlot.getAudio()->getSample (0, 1000), a.sampleSlot.getAudio()->getSample (0, 1000), 1.0e-7f);
    wav.deleteFile();
}

TEST (StateElement, DamagedValuesFallBackSafely)
{
    _Vorlune2AudioProcessor p;
    juce::XmlElement xml ("PluginState");

    struct OrderCase
    {
        const char* text;
    };
    // Too short, duplicated, too long, not a number, negative, overflowing and empty orders each
    // fall back to 0,1,2,3,4.
    for (auto* text : { "4,3", "0,0,1,2,3", "0,1,2,3,4,5", "0,1,2,3,x", "-1,0,1,2,3", "0,1,2,3,99999999999", "" })
    {
        // Set to a non-default order before each load, so the fallback is visible.
        p.getPluginState().getEffectRackOrder ("fxOrder")->setFromString ("4,3,2,1,0");
        xml.setAttribute ("fxOrder", text);
        load (p, xml);
        EXPECT_EQ (p.getPluginState().getEffectRackOrder ("fxOrder")->toString(), "0,1,2,3,4") << "\"" << text << "\"";
    }

    // Any full permutation of 0 to 4 is accepted as given.
    xml.setAttribute ("fxOrder", "3,1,4,0,2");
    load (p, xml);
    EXPECT_EQ (p.getPluginState().getEffectRackOrder ("fxOrder")->toString(), "3,1,4,0,2");

    struct SizeCase
    {
        const char* w;
        const char* h;
        int expectedW;
    };
    // A size is taken whole or not at all: too large, negative, or a zero height leaves width 0,
    // even with a valid width of 1024.
    for (auto c : { SizeCase { "1024", "614", 1024 }, SizeCase { "99999999", "614", 0 }, SizeCase { "-5", "-5", 0 },
                    SizeCase { "1024", "0", 0 } })
    {
        xml.setAttribute ("UIWidth", c.w);
        xml.setAttribute ("UIHeight", c.h);
        load (p, xml);
        EXPECT_EQ (p.uiWidth, c.expectedW) << c.w << "x" << c.h;
    }

    // Out-of-range normalised values clamp to the ends: 1e40 to 1 and -7 to 0.
    xml.setAttribute ("filCut", "1e40");
    xml.setAttribute ("subGain", "-7");
    load (p, xml);
    EXPECT_EQ (p.getPluginState().getParameter ("filCut")->getValue(), 1.0f);
    EXPECT_EQ (p.getPluginState().getParameter ("subGain")->getValue(), 0.0f);
}

TEST (StateElement, RouteAmountsFollowTheirParametersWithoutAnEditor)
{
    _Vorlune2AudioProcessor p;
    auto* matrix = p.getPluginState().getModulationMatrix();

    // Checks routes 1, 6, 11 and 16; parameter names count from 1 while getRoute counts from 0.
    for (int r = 1; r <= 16; r += 5)
    {
        setParameter (p, ("r" + juce::String (r) + "Am").toRawUTF8(), -0.25f);
        EXPECT_NEAR (matrix->getRoute (r - 1).amount.load(), -0.25f, 1.0e-6f) << "route " << r;
    }
}

// A route saved with the state must sound the same after the reload as before it.
TEST (StateElement, ReloadedRouteRendersTheSameAudio)
{
    // One second at 48 kHz in 512-sample blocks, with note 40 at velocity 100 placed at sample 10
    // of the first block; only channel 0 is kept.
    auto render = [] (_Vorlune2AudioProcessor& p) {
        p.setPlayConfigDetails (2, 2, 48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> out (2, 48000), block (2, 512);

        for (int pos = 0; pos < 48000; pos += 512)
        {
            juce::MidiBuffer midi;
            if (pos == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 10);
            block.clear();
            p.processBlock (block, midi);
            out.copyFrom (0, pos, block, 0, 0, 512);
        }

        return out;
    };

    _Vorlune2AudioProcessor a;
    std::vector<float> saw (2048);
    // A saw of 2048 values rising from -1 toward 1.
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = 2.0f * (float) i / 2048.0f - 1.0f;
    a.getPluginState().getWavetable ("osc1Wave")->setData (saw.data(), 2048);
    setParameter (a, "o1On", 1.0f);
    setParameter (a, "filCut", 500.0f);
    setParameter (a, "l1Sp", 3.0f);
    auto* matrix = a.getPluginState().getModulationMatrix();
    // Route index 8 goes from source 3 to destination 1, with its amount set through its parameter
    // r9Am.
    matrix->setConnection (8, 3, 1, "LFO 1", "Filter Cutoff");
    setParameter (a, "r9Am", 0.5f);

    // Saved before rendering, so the chunk holds the settings and not any state left after
    // playback.
    auto xml = saveElement (a);
    const auto before = render (a);

    _Vorlune2AudioProcessor b;
    load (b, *xml);
    const auto after = render (b);

    float worst = 0.0f;
    for (int i = 0; i < 48000; ++i)
        worst = juce::jmax (worst, std::abs (before.getSample (0, i) - after.getSample (0, i)));

    // Guards against comparing two silent renders.
    EXPECT_GT (before.getMagnitude (0, 0, 48000), 0.01f);
    EXPECT_LT (worst, 1.0e-6f);

    // Without the route the sound differs, so the check above really covers the route.
    matrix->setConnection (8, 0, 0, "---", "---");
    _Vorlune2AudioProcessor c;
    load (c, *saveElement (a));
    const auto unrouted = render (c);
    float difference = 0.0f;
    for (int i = 0; i < 48000; ++i)
        difference = juce::jmax (difference, std::abs (before.getSample (0, i) - unrouted.getSample (0, i)));
    // A difference above 1e-3 shows the route is audible, so the equality check above really tests
    // the reloaded route.
    EXPECT_GT (difference, 1.0e-3f);
}
