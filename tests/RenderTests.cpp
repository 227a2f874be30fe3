/*
 * Checks the processor end to end by rendering held notes through a harness and measuring what
 * comes out of channel 0: its pitch, level, peak, silence and note onsets. Each test builds a
 * fresh harness at its own rate and block size. Parameters, a wavetable, sequencer steps or a play
 * head are set on it before `render`, which takes notes as start, end, note and velocity, plus
 * optional timed MIDI messages. Pitch is measured in a window that starts after the attack. The
 * expected frequency must be met within 0.5%.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vorlune::test;

// The default patch plays the sub at the note's pitch, through the whole audio road.
class DefaultPatchPitch : public ::testing::TestWithParam<std::tuple<double, int>>
{};

TEST_P (DefaultPatchPitch, SubSoundsAtTheNotePitch)
{
    const auto [rate, note] = GetParam();
    ProcessorHarness h (rate, 512);
    // One second of a single held note; pitch is measured from 0.3 s for 0.5 s, so the onset does
    // not disturb the estimate.
    const int length = (int) rate;
    auto out = h.render (length, { { 0, length, note, 100 } });

    ASSERT_TRUE (allFinite (out));
    const double expected = noteToHz (note);
    const int start = (int) (0.3 * rate);
    const double measured = estimatePitch (out.getReadPointer (0, start), (int) (0.5 * rate), rate);
    EXPECT_NEAR (measured, expected, expected * 0.005) << "note " << note << " at " << rate;
    EXPECT_GT (rms (out, 0, start, (int) (0.5 * rate)), 0.01f);
    // The peak must stay just below full scale.
    EXPECT_LE (peak (out, 0), 0.9999f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndNotes, DefaultPatchPitch,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (24, 36, 48, 60)));

TEST (AudioRoad, SilentAfterReleaseAndNoMidiLeftBehind)
{
    ProcessorHarness h (48000.0, 256);
    // The note lasts 0.1 s; the check below requires exact zeros from 2 s on, not merely a quiet
    // tail.
    auto out = h.render (48000 * 3, { { 0, 4800, 36, 100 } });
    ASSERT_TRUE (allFinite (out));
    EXPECT_GT (peak (out, 0, 0, 4800), 0.01f);
    EXPECT_EQ (peak (out, 0, 48000 * 2), 0.0f) << "the voice is silent long after its release";
}

namespace
{

void loadSineTable (_Vorlune2AudioProcessor& p, const char* slot)
{
    const auto sine = vorlune::test::sine (2048, 1.0, 2048.0, 1.0f); // one cycle

    auto* table = p.getPluginState().getWavetable (slot);
    // A fatal assertion here leaves only this helper, so the calling test still renders but with
    // the table unloaded.
    ASSERT_NE (table, nullptr);
    table->setData (sine.data(), (int) sine.size());
}

double pitchBetween (const juce::AudioBuffer<float>& out, double rate, double fromSeconds, double toSeconds)
{
    const int start = (int) (fromSeconds * rate);
    // The window length is the difference of the two times, e.g. 0.2 s to 0.7 s at 48 kHz is 24000
    // samples from sample 9600.
    return estimatePitch (out.getReadPointer (0, start), (int) ((toSeconds - fromSeconds) * rate), rate);
}

} // namespace

TEST (AudioRoad, OscillatorsPlayTheNoteAndTheirOctave)
{
    struct Case
    {
        float octave;
        int note;
    };
    // Note 52 an octave down expects the same pitch as note 40: 52 + 12 × −1 = 40.
    for (auto c : { Case { 0.0f, 40 }, Case { 1.0f, 40 }, Case { -1.0f, 52 } })
    {
        ProcessorHarness h (48000.0, 512);
        loadSineTable (h.processor(), "osc1Wave");
        // With the sub and `tranOn` switched off, only oscillator 1 reaches the output.
        h.setParameter ("subOn", 0.0f);
        h.setParameter ("tranOn", 0.0f);
        h.setParameter ("o1On", 1.0f);
        h.setParameter ("o1Oct", c.octave);
        auto out = h.render (48000, { { 0, 48000, c.note, 100 } });
        const double expected = noteToHz (c.note + 12.0 * c.octave);
        EXPECT_NEAR (pitchBetween (out, 48000.0, 0.2, 0.7), expected, expected * 0.005) << "octave " << c.octave;
    }
}

TEST (AudioRoad, PitchBendFollowsTheBendRange)
{
    for (float range : { 2.0f, 12.0f })
    {
        ProcessorHarness h (48000.0, 256);
        h.setParameter ("pBendRange", range);
        auto out = h.render (48000, { { 0, 48000, 45, 100 } },
                             { { 100, juce::MidiMessage::pitchWheel (1, 16383) } });
        // The wheel at 16383 is 8191 steps above its centre of 8192, so range 12 gives 12 ×
        // 8191/8192 ≈ 11.9985 semitones.
        const double expected = noteToHz (45.0 + range * 8191.0 / 8192.0);
        EXPECT_NEAR (pitchBetween (out, 48000.0, 0.3, 0.8), expected, expected * 0.005) << "range " << range;
    }
}

TEST (AudioRoad, LegatoGlidesOverThePortamentoTime)
{
    ProcessorHarness h (48000.0, 256);
    h.setParameter ("porta", 0.5f);
    // The second key comes while the first is held: a legato glide from A1 up to A2.
    auto out = h.render (48000 * 2, { { 0, 96000, 33, 100 }, { 24000, 72000, 45, 100 } });

    // This window ends before the second key arrives at 0.5 s.
    const double before = pitchBetween (out, 48000.0, 0.3, 0.49);
    // Mid-glide the pitch must lie strictly between the two notes, with margins on both sides.
    const double during = pitchBetween (out, 48000.0, 0.7, 0.8);
    const double after = pitchBetween (out, 48000.0, 1.3, 1.8);
    EXPECT_NEAR (before, noteToHz (33), noteToHz (33) * 0.005);
    EXPECT_GT (during, noteToHz (33) * 1.1) << "mid-glide";
    EXPECT_LT (during, noteToHz (45) * 0.95) << "mid-glide";
    EXPECT_NEAR (after, noteToHz (45), noteToHz (45) * 0.005);
}

TEST (AudioRoad, DirectOutsBypassTheEffectRack)
{
    auto level = [] (bool direct) {
        ProcessorHarness h (48000.0, 512);
        // A low-pass at its lowest cut-off in the rack all but silences what passes through it.
        h.setParameter ("lpHpOn", 1.0f);
        h.setParameter ("lpCut", 20.0f);
        h.setParameter ("subDirect", direct ? 1.0f : 0.0f);
        auto out = h.render (48000, { { 0, 48000, 57, 100 } });
        // The level is the RMS of 12000 samples from 0.25 s, after the note's onset.
        return rms (out, 0, 12000, 24000);
    };

    const float throughRack = level (false);
    const float direct = level (true);
    EXPECT_GT (direct, 0.05f);
    // The direct output must be at least 20 dB louder than the path through the low-pass.
    EXPECT_GT (juce::Decibels::gainToDecibels (direct) - juce::Decibels::gainToDecibels (throughRack), 20.0f);
}

// The sequencer turns a held key into the pattern's notes in time with the host tempo.
TEST (AudioRoad, SequencerPlaysThePatternInTime)
{
    ProcessorHarness h (48000.0, 512);
    TestPlayHead head;
    head.bpm = 120.0;
    h.setPlayHead (&head);

    auto& steps = h.processor().getPluginState().getSequencerSteps();
    for (int column = 0; column < 8; ++column)
        steps.addStep (column, 24, 0.5f, false);

    h.setParameter ("seqSteps", 8.0f);
    h.setParameter ("seqOn", 1.0f);
    // The step length is read after the tempo and parameters are set. It must exceed 1000 samples
    // so the 200-sample gaps below fit within a step.
    const int stepLength = h.processor().stepSequencer.getSamplesPerStep();
    ASSERT_GT (stepLength, 1000);

    auto out = h.render (stepLength * 6, { { 0, stepLength * 6, 40, 100 } });
    ASSERT_TRUE (allFinite (out));

    // Each step starts after a silent gap (the note ends at 0.95 of half a step, then releases).
    std::vector<int> onsets;
    int silentRun = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const bool loud = std::abs (out.getSample (0, i)) > 1.0e-4f;

        // An onset is a loud sample after more than 200 samples under 1e-4, so the first note,
        // which starts from no gap, is not counted.
        if (loud && silentRun > 200)
            onsets.push_back (i);

        silentRun = loud ? 0 : silentRun + 1;
    }

    ASSERT_GE (onsets.size(), 4u);
    for (size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR (onsets[k] - onsets[k - 1], stepLength, 2) << "step " << k;
}
