#include "support/ProcessorHarness.h"

#include "engine/modulation/EnvelopeStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The attack, decay, sustain and release parameters of the envelopes act on the sound through the
// processor alone, with no editor open; loaded sounds keep the envelope shapes they were saved with.
using namespace vorlune::test;
using AdsrValue = quillon::EnvelopeStages::AdsrValue;

namespace
{

constexpr double rate = 48000.0;
constexpr int window = 96; // 2 ms: the peak of each window follows the envelope of a 262 Hz tone

/** A plain sub tone through no effect, so the output's level is the master envelope's. */
void makePlain (ProcessorHarness& h)
{
    h.setParameter ("tranOn", 0.0f);
    h.setParameter ("AmpOn", 0.0f);
}

/** Peak of each 2 ms window of the left channel. */
std::vector<float> windowPeaks (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> peaks;

    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        peaks.push_back (peak (audio, 0, start, window));

    return peaks;
}

/** Seconds from fromSample until the window peak first reaches (rising) or falls below (falling)
    fraction of reference; -1 when it never does. */
double secondsUntil (const std::vector<float>& peaks, int fromSample, float fraction, float reference, bool rising)
{
    for (size_t w = (size_t) (fromSample / window); w < peaks.size(); ++w)
        if (rising ? peaks[w] >= fraction * reference : peaks[w] < fraction * reference)
            return (double) ((int) w * window + window - fromSample) / rate;

    return -1.0;
}

/** Plays one 262 Hz note of the given length and answers the window peaks of 2.5 s. */
std::vector<float> playNote (ProcessorHarness& h, double noteSeconds)
{
    return windowPeaks (h.render ((int) (2.5 * rate), { { 0, (int) (noteSeconds * rate), 60, 127 } }));
}

/** The highest window peak between two times in seconds. */
float plateau (const std::vector<float>& peaks, double from, double to)
{
    float top = 0.0f;

    for (auto w = (size_t) (from * rate / window); w < (size_t) (to * rate / window) && w < peaks.size(); ++w)
        top = juce::jmax (top, peaks[w]);

    return top;
}

} // namespace

//==============================================================================
// Time units are bars of 4/4: at the default 120 BPM one unit lasts 2 s.
TEST (EnvelopeParameters, AttackAndReleaseTimeTheRenderedNoteWithoutAnEditor)
{
    struct Case
    {
        float attack, release;
    };

    for (const auto c : { Case { 0.05f, 0.05f }, Case { 0.25f, 0.3f } })
    {
        ProcessorHarness h (rate, 512);
        makePlain (h);
        h.setParameter ("mAttack", c.attack);
        h.setParameter ("mRelease", c.release);

        const double noteSeconds = 1.0;
        const auto peaks = playNote (h, noteSeconds);
        const auto top = plateau (peaks, 0.7, 1.0);
        ASSERT_GT (top, 0.05f);

        // The attack's curve (0.6) reaches 90 % at 0.93 of its time; the release ends the voice
        // at its end, and its curve (0.2) is below 1 % from 0.96 of its time on.
        const double attackSeconds = 2.0 * c.attack;
        const double releaseSeconds = 2.0 * c.release;
        const auto label = "attack " + juce::String (c.attack) + ", release " + juce::String (c.release);
        EXPECT_NEAR (secondsUntil (peaks, 0, 0.9f, top, true), 0.93 * attackSeconds, 0.004 + 0.02 * attackSeconds) << label;
        EXPECT_NEAR (secondsUntil (peaks, (int) (noteSeconds * rate), 0.01f, top, false), releaseSeconds, 0.004 + 0.04 * releaseSeconds) << label;
    }
}

TEST (EnvelopeParameters, DecayAndSustainShapeTheHeldLevel)
{
    ProcessorHarness full (rate, 512), half (rate, 512);
    makePlain (full);
    makePlain (half);
    half.setParameter ("mDecay", 0.1f);
    half.setParameter ("mSustain", 0.5f);

    const auto loud = playNote (full, 2.0);
    const auto held = playNote (half, 2.0);
    const auto reference = plateau (loud, 1.0, 2.0);

    EXPECT_NEAR (toDb (plateau (held, 1.0, 2.0) / reference), -6.02, 0.3) << "sustain 0.5 holds the note 6 dB down";
    EXPECT_GT (plateau (held, 0.0, 0.05), 0.9f * reference) << "the attack still rises to the top first";
    EXPECT_LT (plateau (held, 0.21, 0.25), 0.6f * reference) << "the decay of 0.2 s has ended";
}

TEST (EnvelopeParameters, ModulationEnvelopeParametersWriteTheirEnvelope)
{
    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();

    const std::pair<const char*, const char*> envelopes[] = { { "mEnv1", "mod1" }, { "mEnv2", "mod2" } };

    for (const auto& [name, prefix] : envelopes)
    {
        auto* env = state.getEnvelope (name);
        const juce::String id (prefix);
        setParameter (p, id + "Attack", 0.4f);
        setParameter (p, id + "Decay", 1.5f);
        setParameter (p, id + "Sustain", 0.3f);
        setParameter (p, id + "Release", 0.8f);

        EXPECT_NEAR (env->times[1], 0.4f, 1.0e-4f) << name;
        EXPECT_NEAR (env->times[2], 1.5f, 1.0e-4f) << name;
        EXPECT_NEAR (env->amps[2], 0.3f, 1.0e-4f) << name;
        EXPECT_NEAR (env->times[3], 0.8f, 1.0e-4f) << name;
    }

    EXPECT_NEAR (state.getEnvelope ("mEnState")->times[1], 0.01f, 1.0e-7f) << "the master envelope is not touched";
}

//==============================================================================
// A new instance keeps its default shapes and shows them on the parameters.
TEST (EnvelopeParameters, NewInstanceKeepsTheDefaultShapes)
{
    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();
    const quillon::EnvelopeStages shape ("reference", quillon::EnvelopeStages::adsrShape);

    for (const auto* name : { "mEnState", "mEnv1", "mEnv2" })
    {
        auto* env = state.getEnvelope (name);
        EXPECT_EQ (env->times, shape.times) << name;
        EXPECT_EQ (env->amps, shape.amps) << name;
    }

    EXPECT_NEAR (state.getParameter ("mAttack")->getRealValue(), 0.01f, 1.0e-5f);
    EXPECT_NEAR (state.getParameter ("mDecay")->getRealValue(), 0.2f, 1.0e-5f);
    EXPECT_NEAR (state.getParameter ("mSustain")->getRealValue(), 1.0f, 1.0e-5f);
    EXPECT_NEAR (state.getParameter ("mod2Release")->getRealValue(), 0.01f, 1.0e-5f);
}

// A state whose stored shape and parameter values disagree loads as the shape says: the shape is
// kept exactly, the parameters are set from it, and the note sounds with the stored attack.
TEST (EnvelopeParameters, StoredShapeWinsOverStoredParameterValues)
{
    std::unique_ptr<juce::XmlElement> xml;
    {
        _Vorlune2AudioProcessor source;
        setParameter (source, "tranOn", 0.0f);
        setParameter (source, "AmpOn", 0.0f);
        setParameter (source, "mAttack", 0.25f);
        setParameter (source, "mSustain", 0.6f);
        xml = source.getPluginState().createXml();
    }

    // The parameter attributes say otherwise: a short attack and full sustain.
    auto& sourceState = *xml;
    sourceState.setAttribute ("mAttack", 0.05);
    sourceState.setAttribute ("mSustain", 1.0);
    const auto* stored = sourceState.getChildByName ("mEnState");
    ASSERT_NE (stored, nullptr);
    const auto storedTimes = stored->getStringAttribute ("times");
    const auto storedAmps = stored->getStringAttribute ("amps");

    ProcessorHarness h (rate, 512);
    auto& state = h.processor().getPluginState();
    ASSERT_TRUE (state.setStateFromXml (xml.get()));

    auto* env = state.getEnvelope ("mEnState");
    const auto reloaded = env->createXml();
    EXPECT_EQ (reloaded->getStringAttribute ("times"), storedTimes);
    EXPECT_EQ (reloaded->getStringAttribute ("amps"), storedAmps);
    EXPECT_NEAR (state.getParameter ("mAttack")->getRealValue(), 0.25f, 1.0e-4f) << "set from the shape";
    EXPECT_NEAR (state.getParameter ("mSustain")->getRealValue(), 0.6f, 1.0e-4f) << "set from the shape";

    const auto peaks = playNote (h, 1.5);
    const auto top = plateau (peaks, 0.6, 1.5);
    ASSERT_GT (top, 0.02f);
    EXPECT_NEAR (secondsUntil (peaks, 0, 0.9f, plateau (peaks, 0.0, 0.6), true), 0.93 * 0.5, 0.02) << "the stored 0.5 s attack";

    // After the load the parameters act again.
    h.setParameter ("mAttack", 0.1f);
    EXPECT_NEAR (env->times[1], 0.1f, 1.0e-4f);
}

// A parameter whose point the envelope lacks is ignored: the lists keep equal lengths, the voice
// plays on, and after a load that parameter shows 0.
TEST (EnvelopeParameters, ValueForAMissingPointIsIgnored)
{
    ProcessorHarness h (rate, 512);
    makePlain (h);
    auto& state = h.processor().getPluginState();
    auto* env = state.getEnvelope ("mEnState");

    auto xml = state.createXml();
    auto* element = xml->getChildByName ("mEnState");
    element->setAttribute ("times", "0,0.05,0.1");
    element->setAttribute ("amps", "0,1,0.5");
    element->setAttribute ("curves", "0.5,0.5,0.5");
    element->setAttribute ("curveTypes", "0,0,0");
    element->setAttribute ("LoopStart", 2);
    element->setAttribute ("LoopEnd", 2);
    ASSERT_TRUE (state.setStateFromXml (xml.get()));
    ASSERT_EQ (env->getNumPoints(), 3);

    EXPECT_EQ (state.getParameter ("mRelease")->getRealValue(), 0.0f) << "no release point: the parameter shows 0";

    h.setParameter ("mRelease", 1.5f);
    h.setParameter ("mSustain", 0.25f);
    EXPECT_EQ (env->times.size(), 3);
    EXPECT_EQ (env->amps.size(), 3);
    EXPECT_EQ (env->curves.size(), 3);
    EXPECT_FLOAT_EQ (env->amps[2], 0.25f) << "a value whose point exists is written";

    const auto out = h.render ((int) (0.5 * rate), { { 0, (int) (0.3 * rate), 60, 127 } });
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (rms (out, 0, (int) (0.1 * rate), (int) (0.1 * rate)), 0.01f);
}

// Automation from a thread other than the message thread writes the model without telling the
// editor's listeners (components); the envelope's edit count tells a display instead.
TEST (EnvelopeParameters, ListenersHearOnlyMessageThreadChanges)
{
    struct Counter : quillon::EnvelopeStages::Listener
    {
        void envelopeChanged (const juce::String&) override { ++calls; }
        int calls = 0;
    } counter;

    _Vorlune2AudioProcessor p;
    auto* env = p.getPluginState().getEnvelope ("mEnState");
    env->addListener (&counter);

    setParameter (p, "mDecay", 0.5f);
    EXPECT_EQ (counter.calls, 1) << "told on the message thread";

    const auto edits = env->getEditCount();
    std::thread automation ([&p] { setParameter (p, "mDecay", 0.7f); });
    automation.join();

    EXPECT_EQ (counter.calls, 1) << "not told from another thread";
    EXPECT_NE (env->getEditCount(), edits);
    EXPECT_NEAR (env->times[2], 0.7f, 1.0e-4f);
    env->removeListener (&counter);
}
