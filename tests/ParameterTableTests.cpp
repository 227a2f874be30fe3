/*
 * Checks the parameter list a new processor gives the host, and how the plugin state resolves and
 * binds parameter IDs. The first 61 parameters are compared by index against the expected table,
 * followed by 16 route amounts, then the effects, spares and equaliser IDs, for 112 in all.
 * Further tests check the destination and source name lists, and that unknown IDs fall back to the
 * dummy parameter. Others check that every bound ID is registered and that ID constants match
 * built IDs. The rest check that registration and value changes call back immediately, that LFO
 * sync retunes the LFO, including after a reload, and the text shown at default.
 */
#include "core/ParameterIDs.h"
#include "core/VorluneParameterTable.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/effects/MultiEQ.h"
#include "engine/modulation/ModulationMatrixState.h"

#include <gtest/gtest.h>

namespace
{

struct Expected
{
    const char* id;
    const char* name;
    // These are real-unit values, compared with the parameter's value mapped from normalised 0, 1
    // and its default.
    float defaultValue, minValue, maxValue;
    int destination; // 0 = not modulatable
};

// The host's view of every parameter, in host order. Names keep their exact spacing.
const Expected table[] = {
    { "filCut", "Filter Cutoff", 20000.0f, 20.0f, 20000.0f, 1 },
    { "filRes", "Filter Resonance", 0.3f, 0.0f, 1.0f, 2 },
    { "filDrive", "Filter Drive", 1.0f, 1.0f, 10.0f, 3 },
    { "mAttack", "Master Attack", 0.001f, 0.0f, 1.0f, 0 },
    { "mDecay", "Master Decay", 1.0f, 0.0f, 4.0f, 0 },
    { "mSustain", "Master Sustain", 1.0f, 0.0f, 1.0f, 0 },
    { "mRelease", "Master Release", 0.01f, 0.0f, 4.0f, 0 },
    { "pSlideCur", "Slide Curve", 0.2f, 0.0f, 1.0f, 0 },
    { "pSlideOct", "Slide Octave", 0.0f, -2.0f, 2.0f, 0 },
    { "pBendRange", "Pitch Bend Range", 12.0f, 0.0f, 48.0f, 0 },
    { "pSlideTime", "Slide Time", 0.1f, 0.01f, 5.0f, 0 },
    { "mastGain", "Master Gain", -3.0f, -24.0f, 3.0f, 0 },
    { "porta", "Portamento Time", 0.5f, 0.0f, 4.0f, 0 },
    { "tranPitch", "Sample Pitch", 0.0f, -24.0f, 24.0f, 4 },
    { "tranGain", "Sample Gain", -3.0f, -24.0f, 3.0f, 5 },
    { "tranDrive", "Sample Drive", 1.0f, 1.0f, 3.0f, 6 },
    { "tranDirect", "Sample Direct Out", 0.0f, 0.0f, 1.0f, 0 },
    { "tranOn", "Sample", 1.0f, 0.0f, 1.0f, 0 },
    { "tranFolPitch", "Follow Pitch", 1.0f, 0.0f, 1.0f, 0 },
    { "tranPortaTrig", "Sample Porta Retrig", 1.0f, 0.0f, 1.0f, 0 },
    { "tranLoop", "Sample Loop", 0.0f, 0.0f, 1.0f, 0 },
    { "subOn", "Sub", 1.0f, 0.0f, 1.0f, 0 },
    { "subDrive", "Sub Drive", 1.0f, 1.0f, 3.0f, 7 },
    { "subGain", "Sub Gain", -3.0f, -24.0f, 3.0f, 8 },
    { "subFat", "Sub Fat", 0.0f, 0.0f, 1.0f, 0 },
    { "subOct", "Sub Octave", 0.0f, -2.0f, 2.0f, 9 },
    { "subDirect", "Sub Direct Out", 0.0f, 0.0f, 1.0f, 0 },
    { "o1On", "Osc1", 0.0f, 0.0f, 1.0f, 0 },
    { "o2On", "Osc2", 0.0f, 0.0f, 1.0f, 0 },
    { "o1Gain", "Osc1  Gain", -3.0f, -48.0f, 3.0f, 10 },
    { "o2Gain", "Osc2  Gain", -3.0f, -48.0f, 3.0f, 11 },
    { "o1Oct", "Osc1 Octave", 0.0f, -2.0f, 2.0f, 12 },
    { "o2Oct", "Osc2 Octave", 0.0f, -2.0f, 2.0f, 13 },
    { "mod1Attack", "Env1 Attack", 0.001f, 0.0f, 5.0f, 0 },
    { "mod1Decay", "Env1 Decay", 1.0f, 0.0f, 5.0f, 0 },
    { "mod1Sustain", "Env1 Sustain", 1.0f, 0.0f, 1.0f, 0 },
    { "mod1Release", "Env1 Release", 0.01f, 0.001f, 2.0f, 0 },
    { "mod2Attack", "Env2 Attack", 0.001f, 0.0f, 5.0f, 0 },
    { "mod2Decay", "Env2 Decay", 1.0f, 0.0f, 5.0f, 0 },
    { "mod2Sustain", "Env2 Sustain", 1.0f, 0.0f, 1.0f, 0 },
    { "mod2Release", "Env2 Release", 0.01f, 0.001f, 2.0f, 0 },
    { "l1Sp", "LFO1 Speed", 2.0f, 0.04f, 120.0f, 0 },
    { "l1Ga", "LFO1 Gain", 1.0f, 0.0f, 1.0f, 0 },
    { "l1Fr", "LFO1 Sync", 0.0f, 0.0f, 1.0f, 0 },
    { "l1Bi", "LFO1 Bipolar", 0.0f, 0.0f, 1.0f, 0 },
    { "l1Ph", "LFO1 Phase", 0.0f, 0.0f, 1.0f, 0 },
    { "l1Re", "LFO1 Retrigger", 1.0f, 0.0f, 1.0f, 0 },
    { "l1Sm", "LFO1 Smooth", 0.0f, 0.0f, 0.95f, 0 },
    { "l2Sp", "LFO2 Speed", 2.0f, 0.04f, 120.0f, 0 },
    { "l2Ga", "LFO2 Gain", 1.0f, 0.0f, 1.0f, 0 },
    { "l2Fr", "LFO2 Sync", 0.0f, 0.0f, 1.0f, 0 },
    { "l2Bi", "LFO2 Bipolar", 0.0f, 0.0f, 1.0f, 0 },
    { "l2Ph", "LFO2 Phase", 0.0f, 0.0f, 1.0f, 0 },
    { "l2Re", "LFO2 Retrigger", 1.0f, 0.0f, 1.0f, 0 },
    { "l2Sm", "LFO2 Smooth", 0.0f, 0.0f, 0.95f, 0 },
    { "seqOn", "Seq", 0.0f, 0.0f, 1.0f, 0 },
    { "seqSpeed", "Seq Speed", -1.0f, 0.0f, 1.0f, 0 }, // a beat-fraction value: checked below
    { "seqSteps", "Seq Steps", 8.0f, 4.0f, 16.0f, 0 },
    { "sideOn", "Sample SideChain", 0.0f, 0.0f, 1.0f, 0 },
    { "sideRel", "SideChain Release", 150.0f, 50.0f, 500.0f, 0 },
    { "sideThresh", "SideChain  Threshold", -6.0f, -24.0f, 0.0f, 0 },
};

} // namespace

TEST (ParameterTable, HostSeesEveryParameterInOrderWithItsRangeAndDefault)
{
    _Vorlune2AudioProcessor p;
    const auto& params = p.getParameters();
    // 61 table entries + 16 route amounts + 35 tail IDs = 112.
    ASSERT_EQ (params.size(), 112) << "103 of the table and 9 equaliser bands";

    auto& state = p.getPluginState();

    // Entries are compared at the same index, so a reordering on either side fails.
    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& e = table[i];
        auto* param = dynamic_cast<quillon::OrbAudioParameter*> (params[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), e.id) << "index " << i;
        EXPECT_EQ (param->getName (100), e.name) << e.id;
        EXPECT_EQ (param->getModulationDestination(), e.destination) << e.id;
        EXPECT_EQ (state.getParameter (e.id), param) << e.id;

        // seqSpeed's range and default are not compared here. Its default text, "1/4", is checked
        // in TextAtDefault.
        if (std::string (e.id) != "seqSpeed")
        {
            // A new instance's envelope parameters show its default shapes (EnvelopeBindingTests);
            // the host's default is the table's for every parameter.
            EXPECT_NEAR (param->getRealValueFor (param->getDefaultValue()), e.defaultValue, 1.0e-3f * juce::jmax (1.0f, std::abs (e.defaultValue))) << e.id;
            // The tolerance is absolute (1e-3) for magnitudes up to 1 and relative above that. For
            // example, 20000 allows ±20, and 0.3 allows ±0.001.
            EXPECT_NEAR (param->getRealValueFor (0.0f), e.minValue, 1.0e-3f * juce::jmax (1.0f, std::abs (e.minValue))) << e.id;
            EXPECT_NEAR (param->getRealValueFor (1.0f), e.maxValue, 1.0e-3f * juce::jmax (1.0f, std::abs (e.maxValue))) << e.id;
        }
    }

    // The sixteen matrix amounts, then the effects, then the spare rows, then the equaliser bands.
    for (int r = 1; r <= 16; ++r)
    {
        // Route r is at index 61 + r - 1, just after the table.
        auto* param = dynamic_cast<quillon::OrbAudioParameter*> (params[(int) std::size (table) + r - 1]);
        EXPECT_EQ (param->getParameterID(), "r" + juce::String (r) + "Am");
        EXPECT_EQ (param->getName (100), "Amount");
        // Each amount starts at a real value of 1, and its normalised 0 maps to -1.
        EXPECT_NEAR (param->getRealValue(), 1.0f, 1.0e-6f);
        EXPECT_NEAR (param->getRealValueFor (0.0f), -1.0f, 1.0e-6f);
    }

    const juce::StringArray tail { "AmpOn", "EqOn", "CompOn", "ChorusOn", "lpHpOn", "driveAmt", "distortionAmt",
                                   "compInput", "compThresh", "compMakeup", "compAttack", "compRelease",
                                   "chorusRate", "chorusDepth", "chorusMix", "chorLowpass", "lpCut", "hpCut",
                                   "lpRes", "hpRes", "sp1", "sp2", "sp3", "sp4", "sp5", "sp6",
                                   "EQ-gain1", "EQ-freq1", "EQBandwidth1", "EQ-gain2", "EQ-freq2", "EQBandwidth2",
                                   "EQ-gain3", "EQ-freq3", "EQBandwidth3" };

    // 61 + 16 = 77. The effect switches start here, and the nine equaliser IDs occupy the last
    // places, 103 to 111.
    const int tailStart = (int) std::size (table) + 16;

    for (int i = 0; i < tail.size(); ++i)
        EXPECT_EQ (dynamic_cast<quillon::OrbAudioParameter*> (params[tailStart + i])->getParameterID(), tail[i]) << "index " << tailStart + i;

    EXPECT_EQ (params[0]->getName (100), "Filter Cutoff");
    // Index 102 is tail entry 25, sp6, the last spare.
    EXPECT_EQ (params[102]->getName (100), "Not Used");

    // These are normalised defaults for sp1 to sp6, at indices 97 to 102.
    const float spares[] = { 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (params[97 + i]->getValue(), spares[i], 1.0e-6f) << "sp" << i + 1;
}

TEST (ParameterTable, ModulationDestinationsInRegistrationOrder)
{
    _Vorlune2AudioProcessor p;
    const auto& names = p.getPluginState().getModulationMatrix()->getDestinationNames();

    // A destination's position in this list is its destination number in the table: "---" is 0,
    // meaning not modulatable, "Filter Cutoff" is 1, and "Osc2 Octave" is 13. The effect
    // destinations that follow have no entry in the table.
    const juce::StringArray expected { "---", "Filter Cutoff", "Filter Resonance", "Filter Drive", "Sample Pitch",
                                       "Sample Gain", "Sample Drive", "Sub Drive", "Sub Gain", "Sub Octave",
                                       "Osc1  Gain", "Osc2  Gain", "Osc1 Octave", "Osc2 Octave", "Overdrive",
                                       "Distortion", "Comp InputGain", "Comp ThreshHold", "Comp MakeUpGain",
                                       "Comp Attack", "Comp Release", "Chorus Rate", "Chorus Depth", "Chorus Mix",
                                       "Chorus Lowpass", "Lowpass Cutoff", "Highpass Cutoff", "Lowpass Resonance",
                                       "Highpass Resonance" };
    EXPECT_EQ (names, expected);
    EXPECT_EQ (p.getPluginState().getModulationMatrix()->getSourceNames(),
               juce::StringArray ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }));
}

TEST (ParameterTable, UnknownIDsReachTheDummyParameter)
{
    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();
    auto* dummy = &state.getDummyParameter();

    // Empty, unknown and wrong IDs all resolve to the same dummy object.
    for (auto* id : { "", "velocity", "filAtt", "filEnv", "filDecay", "filSus", "filRel", "nothing" })
        EXPECT_EQ (state.getParameter (id), dummy) << id;

    int calls = 0;
    float seen = -1.0f;
    // Registering a callback calls it once at once with the current value, here 0 for the dummy,
    // and returns 0.
    EXPECT_EQ (state.addParameterCallback ("unregistered", [&] (float v) { ++calls; seen = v; }), 0);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (seen, 0.0f);

    // The dummy never reaches the host or the saved state.
    for (auto* param : p.getParameters())
        EXPECT_NE (param, dummy);
}

// Every ID bound anywhere (the engine's and the processor's callbacks, the editor's controls)
// names a registered parameter, or is one of the IDs kept for the dummy parameter on purpose,
// which must then stay unregistered.
TEST (ParameterTable, EveryBoundIDNamesARegisteredParameter)
{
    _Vorlune2AudioProcessor p;
    // The editor is created so that its controls' bind sites are recorded along with those of the
    // engine and the processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto& state = p.getPluginState();
    auto* dummy = &state.getDummyParameter();
    // The record is read after the editor exists, so the editor's bindings are included.
    const auto bound = state.getBoundParameterIDs();

    for (const auto& id : bound)
    {
        // IDs listed for the dummy must resolve to it. Every other bound ID must resolve to a real
        // parameter.
        if (ParameterIDs::isBoundToDummy (id))
            EXPECT_EQ (state.getParameter (id), dummy) << id << " is meant for the dummy parameter";
        else
            EXPECT_NE (state.getParameter (id), dummy) << id << " is bound but names no parameter";
    }

    // The binding record sees every kind of bind site: voice, processor, matrix amounts, effect
    // switches, effect units, the equaliser's built IDs and the voice's velocity switch.
    for (const auto* id : { &ParameterIDs::filCut, &ParameterIDs::porta, &ParameterIDs::r16Am, &ParameterIDs::lpHpOn,
                            &ParameterIDs::hpRes, &ParameterIDs::eqBandwidth[2], &ParameterIDs::velocity })
        EXPECT_TRUE (bound.contains (*id)) << *id;

    // What a bind site may name.
    for (const auto* id : { &ParameterIDs::velocity, &ParameterIDs::filAtt, &ParameterIDs::filRel, &ParameterIDs::sp6,
                            &ParameterIDs::eqGain[0], &ParameterIDs::eqFrequency[1] })
        EXPECT_TRUE (state.isBindableParameterID (*id)) << *id;

    // These are rejected: wrong case, a fourth equaliser band, a seventeenth route, and names
    // never registered.
    for (const auto* id : { "", "nothing", "filcut", "EQ-gain4", "r17Am", "dummy" })
        EXPECT_FALSE (state.isBindableParameterID (id)) << id;

    editor.reset();
}

// The constants for IDs built in loops name what the parameter table and the equaliser create.
TEST (ParameterTable, BuiltIDsMatchTheirConstants)
{
    // routeAmount is zero-based: route 0 names "r1Am".
    for (int route = 0; route < 16; ++route)
        EXPECT_EQ (ParameterIDs::routeAmount (route), "r" + juce::String (route + 1) + "Am");

    const auto specs = MultiEQ::getParameterSpecs (ParameterIDs::equaliserPrefix);

    for (size_t band = 0; band < 3; ++band)
    {
        // Specs come in per-band triples of gain, frequency and bandwidth, so band b's entries are
        // at 3b, 3b + 1 and 3b + 2.
        EXPECT_EQ (specs[band * 3].parameterID, ParameterIDs::eqGain[band]) << band;
        EXPECT_EQ (specs[band * 3 + 1].parameterID, ParameterIDs::eqFrequency[band]) << band;
        EXPECT_EQ (specs[band * 3 + 2].parameterID, ParameterIDs::eqBandwidth[band]) << band;
    }
}

TEST (ParameterTable, ProcessorCallbacksActAtRegistration)
{
    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();

    // The default -3 dB gives 10^(-3 / 20) ≈ 0.70795, set when the gain callback was registered,
    // before any change.
    EXPECT_NEAR (p.getOutputGainTarget(), 0.70795f, 1.0e-4f);
    EXPECT_NEAR (p.synth.getPortamentoTime(), 0.5f, 1.0e-6f);
    // At registration, effect 0 is on and effects 1 to 4 are off.
    EXPECT_TRUE (p.effectRack->getEffect (0)->enabled.load());
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE (p.effectRack->getEffect (i)->enabled.load()) << i;

    struct GainCase
    {
        float dB, factor;
    };
    // Each dB change reaches the gain target at once: 3 dB gives 10^(3/20) ≈ 1.41254, and -24 dB
    // gives ≈ 0.0630957.
    for (auto c : { GainCase { 3.0f, 1.41254f }, GainCase { -24.0f, 0.0630957f } })
    {
        auto* gain = state.getParameter ("mastGain");
        gain->setRealValue (c.dB);
        EXPECT_NEAR (p.getOutputGainTarget(), c.factor, 1.0e-4f) << c.dB << " dB";
    }

    auto* steps = state.getParameter ("seqSteps");
    struct StepCase
    {
        float value;
        int steps;
    };
    for (auto c : { StepCase { 11.5f, 12 }, StepCase { 12.5f, 12 }, StepCase { 4.0f, 4 } })
    {
        // (value - 4) / 12 maps 4 to 16 steps onto normalised 0 to 1. The expectations say 11.5
        // and 12.5 both give 12 steps.
        steps->setValue ((c.value - 4.0f) / 12.0f);
        EXPECT_EQ (p.stepSequencer.getNumberOfSteps(), c.steps) << c.value;
    }

    // The switch turns on only its own effect, 4, leaving effect 0 on and effect 1 off.
    state.getParameter ("lpHpOn")->setValue (1.0f);
    EXPECT_TRUE (p.effectRack->getEffect (4)->enabled.load());
    EXPECT_TRUE (p.effectRack->getEffect (0)->enabled.load());
    EXPECT_FALSE (p.effectRack->getEffect (1)->enabled.load());

    auto* speed = state.getParameter ("l1Sp");
    const auto before = speed->getValue();
    // Sync changes what the speed means, not its stored normalised value.
    state.getParameter ("l1Fr")->setValue (1.0f);
    EXPECT_EQ (speed->getValue(), before) << "switching sync keeps the stored value";
    state.getParameter ("l1Fr")->setValue (0.0f);
    EXPECT_EQ (speed->getValue(), before);
}

// Sync switched on or off, or restored with a project, gives the LFO the rate its speed now
// stands for at once, not when the speed or the tempo next moves.
TEST (ParameterTable, LfoSyncHandsTheLfoItsNewRate)
{
    for (const auto& [syncID, speedID] : { std::pair<const char*, const char*> { "l1Fr", "l1Sp" }, { "l2Fr", "l2Sp" } })
    {
        _Vorlune2AudioProcessor p;
        auto& state = p.getPluginState();
        auto* speed = state.getParameter (speedID);
        float sent = -1.0f;
        // The callback is registered first, so every later rate sent to it is observed.
        state.addParameterCallback (speedID, [&sent] (float hz) { sent = hz; });

        speed->setValue (0.7f);
        const float freeRate = speed->getRealValue();
        EXPECT_EQ (sent, freeRate);

        state.getParameter (syncID)->setValue (1.0f);
        // The same stored value stands for a different rate when synced.
        const float syncedRate = speed->getRealValue();
        EXPECT_NE (syncedRate, freeRate) << speedID;
        EXPECT_EQ (sent, syncedRate) << speedID << ": switching sync on retunes the LFO";

        state.getParameter (syncID)->setValue (0.0f);
        EXPECT_EQ (sent, freeRate) << speedID << ": and off again";

        // A project saved with sync on reopens at the synced rate.
        state.getParameter (syncID)->setValue (1.0f);
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);

        // A new processor registers its callback before setStateInformation, so it sees the rate
        // sent while the state is restored.
        _Vorlune2AudioProcessor reopened;
        float reopenedSent = -1.0f;
        reopened.getPluginState().addParameterCallback (speedID, [&reopenedSent] (float hz) { reopenedSent = hz; });
        reopened.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (reopenedSent, syncedRate) << speedID << " after a reload";
    }
}

// What the host shows for every parameter of a new instance, in host order: each parameter's
// default, except the envelope parameters, which show the default envelope shapes.
TEST (ParameterTable, TextAtDefault)
{
    // There are 112 strings in host order, matching the parameter count asserted below.
    const char* expected[] = { "20000.00 hz", "30.0%", "0.0%", "10 ms", "200 ms", "100.0%", "10 ms", "20.0%", "0.00", "12.00", "100 ms", "-3.00 dB", "500 ms", "0.00", "-3.00 dB", "0.0%", "Off", "On", "On", "On", "Off", "On", "0.0%", "-3.00 dB", "Off", "0.00", "Off", "Off", "Off", "-3.00 dB", "-3.00 dB", "0.00", "0.00", "10 ms", "200 ms", "100.0%", "10 ms", "10 ms", "200 ms", "100.0%", "10 ms", "2.00 hz", "1.00", "Off", "Off", "0.0%", "On", "0.0%", "2.00 hz", "1.00", "Off", "Off", "0.0%", "On", "0.0%", "Off", "1/4", "8.00", "Off", "150.0 ms", "-6.00 dB", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "On", "Off", "Off", "Off", "Off", "1.00", "1.00", "+1.00 dB", "-30.00 dB", "+0.00 dB", "40.0 ms", "20.0 ms", "0.14 hz", "5.0 ms", "60.0%", "20.00 hz", "20000.00 hz", "1.00 hz", "0.0%", "0.0%", "0.0%", "50.0%", "0.0%", "100.0%", "100.0%", "0.0%", "50.0%", "20.0%", "13.8%", "50.0%", "46.7%", "13.8%", "50.0%", "73.3%", "13.8%" };

    _Vorlune2AudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ ((size_t) params.size(), std::size (expected));

    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expected[i])
            << dynamic_cast<quillon::OrbAudioParameter*> (params[i])->getParameterID();
}
