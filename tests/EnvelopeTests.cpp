/*
 * Tests for EnvelopeStages, the editable point model (times, levels, curves, loop markers, mode
 * switches, ADSR accessors, XML elements and listeners), and for ModulationEnvelope, which plays
 * such a model sample by sample. Each player test binds a model with setEnvelope, optionally a
 * tempo and a sample rate, triggers it with noteOn, then pulls values one at a time, in stretches
 * or into a block buffer. The results are checked against timings worked out from tempo and rate,
 * or against a second player stepped one sample at a time. The helpers write point lists directly,
 * record output, find where a level is reached and compute the expected value inside a curved
 * segment.
 */
#include "core/BPMAndTimeSignature.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace quillon;

namespace
{
// Counts envelopeChanged calls and keeps the last name passed. Tests use it to show that an edit
// notifies exactly once, and that setAdsrValue and refused loads notify not at all.
struct CountingListener : public EnvelopeStages::Listener
{
    void envelopeChanged (const juce::String& n) override
    {
        ++calls;
        lastName = n;
    }
    int calls = 0;
    juce::String lastName;
};

// Replaces the four lists directly, so no listener is called and the loop markers are left as they
// are. Every point gets curve type 0. The curves list takes whatever count the caller gives, which
// may be one more than the points, as in ElementRoundTrip.
void setPoints (EnvelopeStages& env, std::initializer_list<float> times, std::initializer_list<float> amps,
                std::initializer_list<float> curves)
{
    // clearQuick empties a JUCE Array without freeing its storage.
    env.times.clearQuick();
    env.amps.clearQuick();
    env.curves.clearQuick();
    env.curveTypes.clearQuick();

    for (auto t : times)
        env.times.add (t);
    for (auto a : amps)
        env.amps.add (a);
    for (auto c : curves)
        env.curves.add (c);
    for (size_t i = 0; i < times.size(); ++i)
        env.curveTypes.add (0);
}

// Each getNextSample call advances the player one sample, so the vector holds consecutive output
// from the player's present position.
std::vector<float> play (ModulationEnvelope& player, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);

    for (auto& s : out)
        s = player.getNextSample();

    return out;
}

// First index at or after start whose value reaches target within tolerance, or -1.
int firstIndexAt (const std::vector<float>& x, float target, int start = 0, float tolerance = 1.0e-6f)
{
    // Used to find where a segment arrives at its target level; for example, the first 1.0 marks
    // the end of an attack.
    for (size_t i = (size_t) start; i < x.size(); ++i)
        if (std::abs (x[i] - target) <= tolerance)
            return (int) i;

    return -1;
}

// Expected value of a segment from a to b with curve v at position x (0..1).
float curveAt (float a, float b, float v, float x)
{
    // Curve v becomes g = 1 - v, kept within 0.005..0.999 so that k below stays finite and
    // nonzero. For v = 0.5: g = 0.5, k = -1, the denominator is 1, and the segment is a straight
    // line.
    const float g = juce::jlimit (0.005f, 0.999f, 1.0f - v);
    const float k = 1.0f - 1.0f / g;
    // Worked values at x = 0.5. With v = 0.6: g = 0.4, k = -1.5, the denominator is 1.25, so a
    // rise from 0 to 1 is at 0.4. With v = 0.2: g = 0.8, k = -0.25, the denominator is 0.625, so a
    // fall from 1 to 0 is at 0.2. At x = 0 the result is a, and at x = 1 it is b.
    return a + (b - a) * x / ((x - 1.0f) * k + x);
}
} // namespace

//==============================================================================
// Shape 1 at two tempi: attack and release each last 0.01 time units (0.01 bars of 4/4), so 882
// samples at 120 BPM and 1764 at 60 BPM, 44100 Hz; the attack bends by curve 0.6, the release by 0.2.
class EnvelopeTiming : public ::testing::TestWithParam<double>
{};

TEST_P (EnvelopeTiming, AttackHoldReleaseAtTempo)
{
    const double bpm = GetParam();
    const double sr = 44100.0;
    // One time unit is one 4/4 bar: 0.01 x 4 beats x 60 / bpm seconds x 44100 Hz gives 882 samples
    // at 120 BPM and 1764 at 60 BPM.
    const int segment = (int) std::lround (0.01 * 4.0 * 60.0 / bpm * sr);

    BPMAndTimeSignature tempo;
    tempo.setTempoAndSignature (bpm, 4, 4);

    EnvelopeStages model ("mEnState", EnvelopeStages::adsrShape);
    ModulationEnvelope player;
    player.setEnvelope (&model);
    player.setTempo (&tempo);
    player.setSampleRate (sr);

    // Before any noteOn the player outputs 0.
    EXPECT_EQ (player.getNextSample(), 0.0f) << "finished until triggered";

    player.noteOn();
    // The attack plus two seconds, long enough to show that the player stays put after the attack
    // instead of moving on.
    const auto attack = play (player, segment + 2 * (int) sr);

    EXPECT_EQ (attack[0], 0.0f) << bpm << " BPM: starts at point 0";
    // The one-sample tolerance allows for rounding of the segment length.
    EXPECT_NEAR (firstIndexAt (attack, 1.0f), segment, 1) << bpm << " BPM: attack length in samples";
    // curveAt gives 0.4 here, which also meets the check below that the half-way value lies under
    // 0.45.
    EXPECT_NEAR (attack[(size_t) segment / 2], curveAt (0.0f, 1.0f, 0.6f, 0.5f), 2.0e-3f)
        << bpm << " BPM: attack half-way (curve 0.6 is slow at first)";
    EXPECT_LT (attack[(size_t) segment / 2], 0.45f) << bpm << " BPM: bent below the straight line";

    // Exact equality: a held value must not drift by any rounding over two seconds.
    for (size_t i = (size_t) segment + 1; i < attack.size(); ++i)
        ASSERT_EQ (attack[i], 1.0f) << bpm << " BPM: holding at the loop end, sample " << i;

    EXPECT_FALSE (player.isFinished());
    // currentPoint is an atomic that the player publishes for the editor's display.
    EXPECT_EQ (model.currentPoint.load(), 2) << "display sees the hold point";

    player.noteOff();
    // segment + 100 samples covers the whole release with some margin, so isFinished can be
    // checked at the end.
    const auto release = play (player, segment + 100);

    EXPECT_EQ (release[0], 1.0f) << bpm << " BPM: release starts at the loop-end level";
    EXPECT_NEAR (release[(size_t) segment / 2], curveAt (1.0f, 0.0f, 0.2f, 0.5f), 2.0e-3f)
        << bpm << " BPM: release half-way (curve 0.2 is fast at first)";
    EXPECT_LT (release[(size_t) segment - 1], 1.0e-3f) << bpm << " BPM: release ends at 0";
    EXPECT_TRUE (player.isFinished()) << bpm << " BPM";
    EXPECT_EQ (model.currentPoint.load(), -1) << "display told the envelope ended";

    // Finished exactly when the release segment ran out.
    ModulationEnvelope again;
    // A fresh player gives a clean count. Three segments put it past the attack and into the hold
    // before the note-off.
    again.setEnvelope (&model);
    again.setTempo (&tempo);
    again.setSampleRate (sr);
    again.noteOn();
    play (again, segment * 3);
    again.noteOff();

    int samplesToEnd = 0;

    // The cap of ten segments turns a player that never finishes into a failed expectation instead
    // of an endless loop.
    while (! again.isFinished() && samplesToEnd < 10 * segment)
    {
        again.getNextSample();
        ++samplesToEnd;
    }

    EXPECT_NEAR (samplesToEnd, segment, 1) << bpm << " BPM: release length in samples";
}

// 120 and 60 BPM give segment lengths of 882 and 1764 samples.
INSTANTIATE_TEST_SUITE_P (Tempi, EnvelopeTiming, ::testing::Values (120.0, 60.0));

// Without a tempo model, or with a tempo the host got wrong, the player runs at 120 BPM in 4/4.
TEST (ModulationEnvelope, MissingOrBadTempoPlaysAt120)
{
    // The zero, NaN and zero-denominator cases pass setTempoAndSignature values it must not use.
    // The first case gives the player no tempo model at all.
    struct Case
    {
        const char* what;
        bool useTempo;
        double bpm;
        int denominator;
    };
    const Case cases[] = {
        { "no tempo model", false, 0.0, 4 },
        { "zero tempo", true, 0.0, 4 },
        { "NaN tempo", true, std::nan (""), 4 },
        { "zero denominator", true, 120.0, 0 },
    };

    for (const auto& c : cases)
    {
        BPMAndTimeSignature tempo;
        tempo.setTempoAndSignature (c.bpm, 4, c.denominator);

        EnvelopeStages model ("mEnv1", EnvelopeStages::adsrShape);
        ModulationEnvelope player;
        player.setEnvelope (&model);
        // nullptr is passed for the case without a tempo model.
        player.setTempo (c.useTempo ? &tempo : nullptr);
        player.setSampleRate (48000.0);
        player.noteOn();

        const auto out = play (player, 4000);
        EXPECT_NEAR (firstIndexAt (out, 1.0f), 960, 1) << c.what << ": 0.01 units x 2 s x 48000 Hz";
        // Every one of the 4000 samples must be finite, not only those before the attack ends.
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); })) << c.what;
    }
}

// The voice's matrix source: the block fills only the range asked for, only with the flag set.
TEST (ModulationEnvelope, RenderBlockFillsItsBuffer)
{
    // player writes into its own output buffer. reference is stepped one sample at a time to give
    // the expected values.
    EnvelopeStages model ("mEnv1", EnvelopeStages::adsrShape);
    ModulationEnvelope player, reference;
    player.setEnvelope (&model);
    reference.setEnvelope (&model);

    auto* buffer = player.getOutputBuffer();
    // -5 is a sentinel outside the 0..1 output of this polarity-0 shape, so any cell the player
    // writes shows up as changed.
    std::fill (buffer, buffer + ModulationEnvelope::bufferLength, -5.0f);

    player.noteOn();
    // renderFlag is off on a new player, so this call must leave the buffer alone.
    player.renderBlock (0, 64);
    EXPECT_EQ (buffer[0], -5.0f) << "render flag off: buffer untouched";

    player.renderFlag = true;
    // Both players are triggered together, so buffer[10] matches the reference's first call,
    // buffer[11] its second, and so on.
    player.noteOn();
    reference.noteOn();
    // The arguments are a start and an end index: cells 10 to 899 are written (890 samples) and
    // cell 900 is not.
    player.renderBlock (10, 900);

    EXPECT_EQ (buffer[9], -5.0f) << "before the range";
    EXPECT_EQ (buffer[900], -5.0f) << "after the range";

    for (int i = 10; i < 900; ++i)
        ASSERT_EQ (buffer[i], reference.getNextSample()) << "sample " << i;

    // An end far beyond bufferLength must be limited to the buffer, and the last cell then has to
    // hold a finite value.
    player.renderBlock (4000, 100000); // clipped to the buffer
    EXPECT_TRUE (std::isfinite (buffer[ModulationEnvelope::bufferLength - 1]));
}

//==============================================================================
TEST (ModulationEnvelope, ZeroTimesAndStraightSegments)
{
    // At 120 BPM a beat lasts 0.5 s and four beats last 2 s; 2 s at 44100 Hz gives 88200 samples
    // per unit.
    BPMAndTimeSignature tempo; // 120 BPM, 4/4: one unit is 88200 samples at 44100 Hz

    // Two zero times in a row: one is skipped, the next becomes a 2-sample segment.
    EnvelopeStages model ("mEnv1", 0);
    // Times 0,0,0,0.1 with levels 0,0.25,0.75,0. Point 0 to 1 takes no time and is skipped. Point
    // 1 to 2 also has time 0 but is stretched to two samples. The last segment lasts 0.1 units,
    // which is 8820 samples.
    setPoints (model, { 0.0f, 0.0f, 0.0f, 0.1f }, { 0.0f, 0.25f, 0.75f, 0.0f }, { 0.5f, 0.5f, 0.5f, 0.5f });
    // Loop markers at -1, with release and hold off, make the player run straight through the
    // points without waiting for a note-off.
    model.loopStart = model.loopEnd = -1;
    model.releaseEnabled = model.holdAtLoopEnd = false;

    ModulationEnvelope player;
    player.setEnvelope (&model);
    player.setTempo (&tempo);
    player.setSampleRate (44100.0);
    player.noteOn();

    const auto out = play (player, 8);
    EXPECT_FLOAT_EQ (out[0], 0.25f) << "the first zero segment is skipped: starts at point 1";
    // The straight curve 0.5 puts sample 1 half-way from 0.25 to 0.75.
    EXPECT_FLOAT_EQ (out[1], 0.5f) << "half-way through the minimum 2-sample segment";
    EXPECT_FLOAT_EQ (out[2], 0.75f) << "point 2 reached after 2 samples";

    // A straight (0.5) segment from 0 to 1 over 100 samples: 0, 0.01, 0.02, ...
    EnvelopeStages line ("pSlideState", EnvelopeStages::slideShape);
    // No tempo is set for this player; the slide's times count in seconds, so the second time is
    // 100 samples at 44100 Hz.
    setPoints (line, { 0.0f, 100.0f / 44100.0f }, { 0.0f, 1.0f }, { 0.5f, 0.5f });

    ModulationEnvelope oneShot;
    oneShot.setEnvelope (&line);
    oneShot.setSampleRate (44100.0);
    oneShot.noteOn();

    // The first call returns the start level 0, and each further call adds 1/100 of the rise from
    // 0 to 1.
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (oneShot.getNextOneShotValue(), 0.01f * (float) i, 1.0e-5f) << "straight segment, sample " << i;

    EXPECT_TRUE (oneShot.isFinished()) << "done after 100 samples";
}

class SlideTiming : public ::testing::TestWithParam<double>
{};

// The slide shape with its time set to 0.5 s runs its one segment for exactly half a second.
TEST_P (SlideTiming, OneShotLastsItsTimeInSeconds)
{
    const double sr = GetParam();
    // Expected counts are 22050 at 44100 Hz, 24000 at 48000 Hz and 48000 at 96000 Hz.
    const int expected = (int) (0.5 * sr);

    EnvelopeStages slide ("pSlideState", EnvelopeStages::slideShape);
    // Point 1's time is the length of the slide's single segment.
    slide.times.set (1, 0.5f);

    ModulationEnvelope player;
    player.setEnvelope (&slide);
    player.setSampleRate (sr);
    player.noteOn();

    // 2 lies above any level the slide can give, so the first comparison always passes.
    float previous = 2.0f;
    int count = 0;

    // The trigger is taken by the first call, so the player reports finished only after it.
    do
    {
        const float v = player.getNextOneShotValue();
        ASSERT_LE (v, previous) << sr << " Hz: the slide falls monotonically, sample " << count;
        previous = v;
        ++count;
    } while (! player.isFinished() && count < expected * 2);

    EXPECT_EQ (count, expected) << sr << " Hz";
    EXPECT_LT (previous, 0.01f) << sr << " Hz: reaches (nearly) its end level";
    // A further call after the end must return the last value unchanged.
    EXPECT_EQ (player.getNextOneShotValue(), previous) << sr << " Hz: frozen once finished";

    // A legato retrigger continues from the present value instead of jumping back to 1.
    slide.continueFromCurrentValue = true;
    // This noteOn comes after the slide has finished at a level under 0.01. With
    // continueFromCurrentValue set, the next value stays there.
    player.noteOn();
    EXPECT_NEAR (player.getNextOneShotValue(), previous, 1.0e-6f) << sr << " Hz: continues from the present output";
}

INSTANTIATE_TEST_SUITE_P (SampleRates, SlideTiming, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
// Mode 1 (sustain loop, no release) loops between its loop points and ignores the note release;
// mode 2 loops too but releases.
TEST (ModulationEnvelope, SustainLoopAndRelease)
{
    BPMAndTimeSignature tempo;
    // Each 0.01-unit segment below therefore lasts 882 samples.
    const int unit = 88200; // samples per time unit at 120 BPM, 4/4, 44100 Hz

    for (int mode : { 1, 2 })
    {
        EnvelopeStages source ("mEnv2", 0);
        // Levels 0, 1, 0.2, 0. With the loop on points 1 and 2, the output falls from 1 to 0.2 and
        // then jumps back to 1.
        setPoints (source, { 0.0f, 0.01f, 0.01f, 0.01f }, { 0.0f, 1.0f, 0.2f, 0.0f }, { 0.5f, 0.5f, 0.5f, 0.5f });
        source.loopStart = 1;
        source.loopEnd = 2;
        source.mode = mode;

        // The model is loaded from the source's element, so its sustainLoop, holdAtLoopEnd and
        // releaseEnabled switches are those that loadFromXml derives from Mode.
        EnvelopeStages model ("mEnv2", 0);
        ASSERT_TRUE (model.loadFromXml (*source.createXml())) << "mode " << mode;
        EXPECT_TRUE (model.sustainLoop) << "mode " << mode;
        EXPECT_FALSE (model.holdAtLoopEnd) << "mode " << mode;
        EXPECT_EQ (model.releaseEnabled, mode == 2) << "mode " << mode;

        ModulationEnvelope player;
        player.setEnvelope (&model);
        player.setTempo (&tempo);
        player.setSampleRate (44100.0);
        player.noteOn();

        // 8820 samples: the 882-sample attack followed by nine loop periods of 882.
        const auto out = play (player, unit / 10); // 10 loop periods

        // The loop is point 1 -> point 2, 882 samples, then a jump back to point 1's level.
        const int firstTop = firstIndexAt (out, 1.0f);
        // Searching from 10 samples past the last top skips that top, so the next period's arrival
        // at 1 is found.
        const int secondTop = firstIndexAt (out, 1.0f, firstTop + 10);
        const int thirdTop = firstIndexAt (out, 1.0f, secondTop + 10);
        EXPECT_NEAR (firstTop, 882, 1) << "mode " << mode;
        EXPECT_NEAR (secondTop - firstTop, 882, 1) << "mode " << mode << ": loop period";
        EXPECT_NEAR (thirdTop - secondTop, 882, 1) << "mode " << mode << ": loop period";
        EXPECT_FALSE (player.isFinished()) << "mode " << mode;

        player.noteOff();
        // Another 8820 samples. In mode 2 the release from point 2 to point 3 takes 882 of them,
        // so the player must have finished.
        play (player, unit / 10);

        if (mode == 1)
            EXPECT_FALSE (player.isFinished()) << "release off: loops on after the release";
        else
            EXPECT_TRUE (player.isFinished()) << "release on: ends after the release";
    }
}

// The voice clears start-from-point-levels: a release mid-attack falls from where the output is.
TEST (ModulationEnvelope, ReleaseFromPresentOutput)
{
    BPMAndTimeSignature tempo;
    EnvelopeStages model ("mEnState", EnvelopeStages::adsrShape);
    // With this flag cleared, a new segment starts from the present output rather than from the
    // stored level of its start point.
    model.startFromPointLevels = false;

    ModulationEnvelope player;
    player.setEnvelope (&model);
    player.setTempo (&tempo);
    player.setSampleRate (44100.0);
    player.noteOn();

    // 400 of the 882 attack samples at 120 BPM and 44100 Hz, so the output lies part-way up.
    const auto attack = play (player, 400);
    const float before = attack.back();
    ASSERT_GT (before, 0.05f);
    ASSERT_LT (before, 0.95f);

    player.noteOff();
    // 900 samples exceed the 882-sample release, so the player has to end within them.
    const auto release = play (player, 900);
    EXPECT_NEAR (release[0], before, 1.0e-6f) << "no jump at the release";

    // Non-increasing at every step.
    for (size_t i = 1; i < release.size(); ++i)
        ASSERT_LE (release[i], release[i - 1]) << "falls from the present output, sample " << i;

    EXPECT_TRUE (player.isFinished());
}

TEST (ModulationEnvelope, PolarityMapping)
{
    BPMAndTimeSignature tempo;

    struct Case
    {
        int polarity;
        float low, high;
    };
    // Envelope levels 0 and 1 map to 0 and 1 for polarity 0, to -1 and 0 for polarity 1, and to -1
    // and 1 for polarity 2.
    const Case cases[] = { { 0, 0.0f, 1.0f }, { 1, -1.0f, 0.0f }, { 2, -1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        EnvelopeStages model ("mEnv1", EnvelopeStages::adsrShape);
        model.polarity = c.polarity;

        ModulationEnvelope player;
        player.setEnvelope (&model);
        player.setTempo (&tempo);
        // No sample rate is set, so the player runs at its default rate; the 2000th sample is
        // expected at the held level.
        player.noteOn();

        const auto out = play (player, 2000);
        EXPECT_FLOAT_EQ (out.front(), c.low) << "polarity " << c.polarity;
        EXPECT_FLOAT_EQ (out.back(), c.high) << "polarity " << c.polarity;
    }
}

// Points deleted under a running player must never be read.
TEST (ModulationEnvelope, EditsWhilePlayingStayInRange)
{
    BPMAndTimeSignature tempo;
    EnvelopeStages model ("mEnv1", EnvelopeStages::adsrShape);

    ModulationEnvelope player;
    player.setEnvelope (&model);
    player.setTempo (&tempo);
    player.noteOn();
    // 1000 samples take the player past the attack.
    play (player, 1000); // holding at point 2

    // Deleting points 3 and then 2 leaves two points, so the point the player holds at no longer
    // exists.
    model.deletePoint (3);
    model.deletePoint (2);
    model.loopEnd = 7; // stale index, as an editor might leave it for a moment

    // The release starts while the player's position and loopEnd both point beyond the shrunken
    // lists.
    player.noteOff();

    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE (std::isfinite (player.getNextSample())) << "sample " << i;

    // Only times and amps are emptied; curves and curveTypes keep their entries, so lists of
    // unequal length are covered too.
    model.times.clearQuick();
    model.amps.clearQuick();
    player.noteOn();

    // Both the looping path and the one-shot path must cope with zero points after a fresh
    // trigger.
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (std::isfinite (player.getNextSample())) << "empty model, sample " << i;
        ASSERT_TRUE (std::isfinite (player.getNextOneShotValue())) << "empty model one-shot, sample " << i;
    }
}

//==============================================================================
TEST (EnvelopeStages, DefaultShapes)
{
    EnvelopeStages adsr ("mEnState", EnvelopeStages::adsrShape);
    EXPECT_EQ (adsr.getNumPoints(), 4);
    EXPECT_EQ (adsr.curves.size(), 5) << "one curve more than points";
    EXPECT_EQ (adsr.loopStart, 2);
    EXPECT_TRUE (! adsr.sustainLoop && adsr.holdAtLoopEnd && adsr.releaseEnabled) << "the switches of mode 3";
    // 0.21 time units lie before the loop start at point 2.
    EXPECT_FLOAT_EQ (adsr.getTimeToLoopStart(), 0.21f);

    EnvelopeStages slide ("pSlideState", EnvelopeStages::slideShape);
    EXPECT_EQ (slide.getNumPoints(), 2);
    EXPECT_EQ (slide.loopStart, -1);
    EXPECT_FALSE (slide.releaseEnabled || slide.holdAtLoopEnd);
    // With no loop start, the time to it is 0.
    EXPECT_FLOAT_EQ (slide.getTimeToLoopStart(), 0.0f);
}

// The value an ADSR knob or parameter writes lands in its one place, in range, and only when the
// envelope has that point in both lists: growing one list alone would leave lists of unequal
// length that neither the players nor the editor can use.
TEST (EnvelopeStages, AdsrWritesStayInPlaceAndNeverGrowTheLists)
{
    using V = EnvelopeStages::AdsrValue;

    // Each case trims the ADSR shape to numPoints, writes one value, and states whether the write
    // is accepted and what is then stored.
    struct Case
    {
        int numPoints;
        V value;
        float written;
        bool accepted;
        float stored;
    };

    // The rules these cases trace: times below 0 become 0, levels are clamped to 0..1, and NaN and
    // infinity are refused. A value also needs its point: release (times[3]) needs four points,
    // decay (times[2]) and sustain (amps[2]) need three, and attack (times[1]) needs two.
    const Case cases[] = {
        { 4, V::attackTime, 0.3f, true, 0.3f },
        { 4, V::decayTime, 1.5f, true, 1.5f },
        { 4, V::sustainLevel, 0.25f, true, 0.25f },
        { 4, V::releaseTime, 0.7f, true, 0.7f },
        { 4, V::attackTime, -1.0f, true, 0.0f },
        { 4, V::sustainLevel, 1.5f, true, 1.0f },
        { 4, V::sustainLevel, -0.5f, true, 0.0f },
        { 4, V::decayTime, std::numeric_limits<float>::quiet_NaN(), false, 0.0f },
        { 4, V::releaseTime, std::numeric_limits<float>::infinity(), false, 0.0f },
        { 3, V::releaseTime, 0.7f, false, 0.0f },
        { 3, V::sustainLevel, 0.4f, true, 0.4f },
        { 2, V::decayTime, 0.7f, false, 0.0f },
        { 2, V::sustainLevel, 0.7f, false, 0.0f },
        { 2, V::attackTime, 0.7f, true, 0.7f },
    };

    for (const auto& c : cases)
    {
        EnvelopeStages env ("mEnState", EnvelopeStages::adsrShape);
        CountingListener listener;
        env.addListener (&listener);

        // Points are removed from the end, so the remaining ones keep their indices.
        while (env.getNumPoints() > c.numPoints)
            env.deletePoint (env.getNumPoints() - 1);

        const auto before = env.getAdsrValue (c.value);
        // Copies of the lists, and the edit count below, are taken before the write.
        const auto times = env.times, amps = env.amps;
        const auto edits = env.getEditCount();
        listener.calls = 0;

        const auto label = juce::String (c.numPoints) + " points, value " + juce::String ((int) c.value) + ", written " + juce::String (c.written);
        EXPECT_EQ (env.setAdsrValue (c.value, c.written), c.accepted) << label;
        EXPECT_EQ (env.times.size(), c.numPoints) << label;
        EXPECT_EQ (env.amps.size(), c.numPoints) << label;
        EXPECT_EQ (listener.calls, 0) << "the writer notifies, not the write: " << label;
        // The edit count changes exactly when the write is accepted.
        EXPECT_EQ (env.getEditCount() != edits, c.accepted) << label;

        if (c.accepted)
        {
            EXPECT_EQ (env.getAdsrValue (c.value), c.stored) << label;
            const int point = EnvelopeStages::getAdsrPoint (c.value);
            // Sustain lives in the levels and the other three in the times; the list not written
            // must match its copy.
            auto& changed = c.value == V::sustainLevel ? env.amps : env.times;
            const auto& other = c.value == V::sustainLevel ? env.times : env.amps;
            EXPECT_EQ (changed[point], c.stored) << label;
            EXPECT_EQ (other, c.value == V::sustainLevel ? times : amps) << "the other list is untouched: " << label;
        }
        else
        {
            // A refused write leaves both lists, and the value read back, unchanged.
            EXPECT_EQ (env.times, times) << label;
            EXPECT_EQ (env.amps, amps) << label;
            EXPECT_EQ (env.getAdsrValue (c.value), before) << label;
        }

        env.removeListener (&listener);
    }
}

TEST (EnvelopeStages, InsertAndDeleteMoveLoopPoints)
{
    struct Case
    {
        const char* what;
        bool insert;
        int index;
        int loopStart, loopEnd;
    };
    // The ADSR shape has both loop markers on point 2. Inserting at or before them moves them to
    // 3, and inserting after leaves them. Deleting before moves them to 1, and deleting after
    // leaves them.
    const Case cases[] = {
        { "insert before the loop", true, 1, 3, 3 },
        { "insert at the loop", true, 2, 3, 3 },
        { "insert after the loop", true, 3, 2, 2 },
        { "delete before the loop", false, 1, 1, 1 },
        { "delete after the loop", false, 3, 2, 2 },
    };

    for (const auto& c : cases)
    {
        EnvelopeStages env ("mEnv1", EnvelopeStages::adsrShape);
        CountingListener listener;
        env.addListener (&listener);

        if (c.insert)
            env.insertPoint (c.index, 0.05f, 0.5f);
        else
            env.deletePoint (c.index);

        EXPECT_EQ (env.getNumPoints(), c.insert ? 5 : 3) << c.what;
        EXPECT_EQ (env.loopStart, c.loopStart) << c.what;
        EXPECT_EQ (env.loopEnd, c.loopEnd) << c.what;
        // Each insert or delete notifies once, with the envelope's name.
        EXPECT_EQ (listener.calls, 1) << c.what;
        EXPECT_EQ (listener.lastName, "mEnv1") << c.what;
        env.removeListener (&listener);
    }

    EnvelopeStages full ("mEnv1", 0);

    // Ten more additions than there is room for; the excess is dropped.
    for (int i = 0; i < EnvelopeStages::maxPoints + 10; ++i)
        full.addPoint (0.01f, 0.5f);

    EXPECT_EQ (full.getNumPoints(), EnvelopeStages::maxPoints) << "lists never grow past their reserved room";
}

// A player reads the lists while the editor or a state load changes them: their storage must
// never move, neither when points are added up to the limit nor when they are removed.
TEST (EnvelopeStages, EditsNeverMoveTheListStorage)
{
    EnvelopeStages env ("mEnv1", EnvelopeStages::adsrShape);
    // Raw data pointers are taken once; the lambda below compares each list's present pointer
    // against them.
    const auto* times = env.times.getRawDataPointer();
    const auto* amps = env.amps.getRawDataPointer();
    const auto* curves = env.curves.getRawDataPointer();
    const auto* types = env.curveTypes.getRawDataPointer();

    const auto unmoved = [&] (const char* what) {
        EXPECT_EQ (env.times.getRawDataPointer(), times) << what;
        EXPECT_EQ (env.amps.getRawDataPointer(), amps) << what;
        EXPECT_EQ (env.curves.getRawDataPointer(), curves) << what;
        EXPECT_EQ (env.curveTypes.getRawDataPointer(), types) << what;
    };

    env.deletePoint (1);
    unmoved ("first removal");

    // Grows from three points up to maxPoints - 1 by insertions.
    while (env.getNumPoints() < EnvelopeStages::maxPoints - 1)
        env.insertPoint (1, 0.01f, 0.5f);

    unmoved ("grown to the limit");

    // Shrinks to a single point, fewer than an element load accepts.
    while (env.getNumPoints() > 1)
        env.deletePoint (0);

    unmoved ("shrunk to one point");

    EnvelopeStages other ("mEnv1", EnvelopeStages::slideShape);
    // A load that replaces all lists with the two-point slide shape must also reuse the same
    // storage.
    ASSERT_TRUE (env.loadFromXml (*other.createXml()));
    unmoved ("loaded from an element");
}

//==============================================================================
TEST (EnvelopeStages, ElementRoundTrip)
{
    EnvelopeStages source ("mEnv2", EnvelopeStages::adsrShape);
    // Five points and six curves; the extra curve matches the one-more-than-points layout of the
    // default shapes.
    setPoints (source, { 0.0f, 0.125f, 0.3f, 0.0625f, 1.5f }, { 0.0f, 1.0f, 0.35f, 0.7f, 0.0f },
               { 0.6f, 0.5f, 0.2f, 0.1f, 0.9f, 0.5f });
    source.curveTypes.set (2, 3);
    source.loopStart = 1;
    source.loopEnd = 3;
    source.polarity = 2;
    source.mode = 2;
    source.sustainLoop = true; // the switches mode 2 stands for
    source.releaseEnabled = true;
    source.holdAtLoopEnd = false;
    // grid, trigger and source are plain ints that only have to survive the round trip.
    source.grid = 4;
    source.trigger = 0;
    source.source = 7;
    source.presetName = "Wobble";

    const auto element = source.createXml();
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "mEnv2");

    // The attributes are written in a fixed order: these thirteen names, in this sequence.
    const char* order[] = { "LoopStart", "LoopEnd", "SustainOn", "Polarity", "Mode", "Grid", "Trigger",
                            "PresetName", "times", "amps", "curveTypes", "curves", "Source" };

    ASSERT_EQ (element->getNumAttributes(), 13);

    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (element->getAttributeName (i), order[i]) << "attribute " << i;

    EXPECT_EQ (element->getStringAttribute ("SustainOn"), "1");
    // Only point 2's type was set to 3; setPoints gave all the others 0.
    EXPECT_EQ (element->getStringAttribute ("curveTypes"), "0,0,3,0,0");

    EnvelopeStages target ("mEnv2", EnvelopeStages::adsrShape);
    CountingListener listener;
    target.addListener (&listener);
    // A whole load notifies once, not once per list.
    ASSERT_TRUE (target.loadFromXml (*element));
    EXPECT_EQ (listener.calls, 1);

    ASSERT_EQ (target.getNumPoints(), 5);
    ASSERT_EQ (target.curves.size(), 6);
    ASSERT_EQ (target.curveTypes.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (target.times[i], source.times[i]) << "time " << i;
        EXPECT_EQ (target.amps[i], source.amps[i]) << "amp " << i;
        EXPECT_EQ (target.curveTypes[i], source.curveTypes[i]) << "curve type " << i;
    }

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (target.curves[i], source.curves[i]) << "curve " << i;

    EXPECT_EQ (target.loopStart, 1);
    EXPECT_EQ (target.loopEnd, 3);
    EXPECT_EQ (target.polarity, 2);
    EXPECT_EQ (target.grid, 4);
    EXPECT_EQ (target.trigger, 0);
    EXPECT_EQ (target.source, 7);
    EXPECT_EQ (target.presetName, "Wobble");
    EXPECT_TRUE (target.sustainLoop && target.releaseEnabled && ! target.holdAtLoopEnd) << "mode 2 switches";
    // With false, isEquivalentTo also requires the attributes to be in the same order.
    EXPECT_TRUE (element->isEquivalentTo (target.createXml().get(), false)) << "second save equals the first";

    // An absent "PresetName" keeps the present one; absent ints read as 0 (mode 0: all switches off).
    juce::XmlElement bare ("mEnv2");
    // The element carries only the four lists; every other attribute is absent.
    bare.setAttribute ("times", "0,0.1");
    bare.setAttribute ("amps", "1,0");
    bare.setAttribute ("curveTypes", "0,0");
    bare.setAttribute ("curves", "0.5,0.5");
    ASSERT_TRUE (target.loadFromXml (bare));
    EXPECT_EQ (target.presetName, "Wobble");
    // An absent LoopStart reads as 0.
    EXPECT_EQ (target.loopStart, 0);
    EXPECT_FALSE (target.sustainLoop || target.releaseEnabled || target.holdAtLoopEnd);

    target.removeListener (&listener);
}

// Elements from a state or preset are checked whole: a bad one keeps the current envelope.
TEST (EnvelopeStages, InvalidElementsAreRefused)
{
    juce::StringArray tooMany;

    // maxPoints + 1 entries, one more than the lists can hold.
    for (int i = 0; i < EnvelopeStages::maxPoints + 1; ++i)
        tooMany.add ("0.1");

    juce::StringArray tooManyTypes;

    for (int i = 0; i < EnvelopeStages::maxPoints + 1; ++i)
        tooManyTypes.add ("0");

    struct Case
    {
        const char* what;
        juce::String times, amps, curveTypes, curves;
        // The defaults of 1 and 1 are valid loop markers for the three-point cases, so only the
        // named fault decides each case.
        int loopStart = 1, loopEnd = 1;
    };

    // The limits these cases show: list entries must be finite numbers and times may not be
    // negative, and 1e99 is beyond float range. There must be at least as many curves as points,
    // and curve types may not outnumber the points. Loop start must be below the point count, and
    // loop end may be -1 but not lower.
    const Case cases[] = {
        { "lists of unequal length", "0,0.1,0.2", "0,1", "0,0,0", "0.5,0.5,0.5" },
        { "a single point", "0", "1", "0", "0.5" },
        { "no points", "", "", "", "" },
        { "NaN time", "0,nan,0.2", "0,1,0", "0,0,0", "0.5,0.5,0.5" },
        { "infinite level", "0,0.1,0.2", "0,inf,0", "0,0,0", "0.5,0.5,0.5" },
        { "overflowing level", "0,0.1,0.2", "0,1e99,0", "0,0,0", "0.5,0.5,0.5" },
        { "negative time", "0,-0.1,0.2", "0,1,0", "0,0,0", "0.5,0.5,0.5" },
        { "text in a list", "0,abc,0.2", "0,1,0", "0,0,0", "0.5,0.5,0.5" },
        { "too few curves", "0,0.1,0.2", "0,1,0", "0,0,0", "0.5,0.5" },
        { "too many curve types", "0,0.1,0.2", "0,1,0", "0,0,0,0,0", "0.5,0.5,0.5" },
        { "loop start past the end", "0,0.1,0.2", "0,1,0", "0,0,0", "0.5,0.5,0.5", 3, 1 },
        { "loop end below -1", "0,0.1,0.2", "0,1,0", "0,0,0", "0.5,0.5,0.5", 1, -2 },
        { "more points than room", tooMany.joinIntoString (","), tooMany.joinIntoString (","),
          tooManyTypes.joinIntoString (","), tooMany.joinIntoString (",") },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("mEnState");
        element.setAttribute ("LoopStart", c.loopStart);
        element.setAttribute ("LoopEnd", c.loopEnd);
        // Mode 1 would switch hold and release off if the element were taken, so the switches
        // checked below show whether any part of a refused element got in.
        element.setAttribute ("Mode", 1);
        element.setAttribute ("PresetName", "Bad");
        element.setAttribute ("times", c.times);
        element.setAttribute ("amps", c.amps);
        element.setAttribute ("curveTypes", c.curveTypes);
        element.setAttribute ("curves", c.curves);

        EnvelopeStages env ("mEnState", EnvelopeStages::adsrShape);
        const auto before = env.createXml();
        CountingListener listener;
        env.addListener (&listener);

        EXPECT_FALSE (env.loadFromXml (element)) << c.what;
        // The whole envelope is compared, as an element, before and after.
        EXPECT_TRUE (before->isEquivalentTo (env.createXml().get(), false)) << c.what << ": envelope changed";
        EXPECT_TRUE (! env.sustainLoop && env.holdAtLoopEnd && env.releaseEnabled) << c.what << ": switches changed";
        EXPECT_EQ (listener.calls, 0) << c.what;

        env.removeListener (&listener);
    }

    // Levels outside 0..1 are clamped rather than refused.
    juce::XmlElement loud ("mEnState");
    // Two valid points whose levels lie outside 0..1.
    loud.setAttribute ("times", "0,0.1");
    loud.setAttribute ("amps", "1.5,-0.5");
    loud.setAttribute ("curveTypes", "0,0");
    loud.setAttribute ("curves", "0.5,0.5");
    EnvelopeStages env ("mEnState", EnvelopeStages::adsrShape);
    ASSERT_TRUE (env.loadFromXml (loud));
    EXPECT_EQ (env.amps[0], 1.0f);
    EXPECT_EQ (env.amps[1], 0.0f);
}

namespace
{
// Gives each player the same model, tempo and 44100 Hz rate and triggers it, so every player
// starts from the same state.
void startPlayers (std::initializer_list<ModulationEnvelope*> players, EnvelopeStages& model, BPMAndTimeSignature& tempo)
{
    for (auto* player : players)
    {
        player->setEnvelope (&model);
        player->setTempo (&tempo);
        player->setSampleRate (44100.0);
        player->noteOn();
    }
}
} // namespace

// The voice renders its envelopes in stretches; a stretch must give the very values that single
// steps give, wherever segments, loops, hold, release and the end fall inside it.
TEST (ModulationEnvelope, StretchesMatchSingleSteps)
{
    BPMAndTimeSignature tempo;

    struct Case
    {
        int shape;
        int polarity;
        bool loop;
        int releaseAt;
        const char* what;
    };
    // releaseAt is a sample index; 0 means the note is released before the first sample.
    const Case cases[] = { { EnvelopeStages::adsrShape, 0, false, 3000, "ADSR, release while holding" },
                           { EnvelopeStages::adsrShape, 1, false, 300, "bipolar polarity, release mid-attack" },
                           { EnvelopeStages::adsrShape, 2, false, 5000, "inverted polarity" },
                           { 0, 0, true, 20000, "five points with a sustain loop" },
                           { 0, 0, false, 0, "released at once" } };

    for (const auto& c : cases)
    {
        EnvelopeStages model ("mEnv1", c.shape);

        if (c.shape == 0)
        {
            // Five points with a zero time on point 2, so the stretches also cross a segment of
            // zero length.
            setPoints (model, { 0.0f, 0.004f, 0.0f, 0.003f, 0.002f }, { 0.0f, 1.0f, 0.5f, 0.9f, 0.0f },
                       { 0.3f, 0.7f, 0.5f, 0.1f, 0.9f });
            model.loopStart = 1;
            // The sustain loop is switched on only for the looping case.
            model.sustainLoop = c.loop;
        }

        model.polarity = c.polarity;

        ModulationEnvelope single, stretched;
        startPlayers ({ &single, &stretched }, model, tempo);

        constexpr int total = 30000;
        std::vector<float> expected, actual ((size_t) total);

        // The reference player: a note-off just before sample releaseAt, then one value per call.
        for (int i = 0; i < total; ++i)
        {
            if (i == c.releaseAt)
                single.noteOff();
            expected.push_back (single.getNextSample());
        }

        // Uneven stretches; the note-off arrives at the stretch boundary the voice would cut.
        for (int pos = 0, n = 7; pos < total; n = n * 5 % 1021 + 1)
        {
            if (pos == c.releaseAt)
                stretched.noteOff();

            // Stretch lengths follow n -> n*5 % 1021 + 1, giving 7, 36, 181, 906, 447 and so on.
            // They are cut at the end of the data and at releaseAt, so the note-off falls between
            // two stretches just as in the single-step run.
            int len = std::min (n, total - pos);
            if (pos < c.releaseAt && pos + len > c.releaseAt)
                len = c.releaseAt - pos;

            // renderSamples returns how many samples it wrote; without the stop flag that is the
            // full length.
            EXPECT_EQ (stretched.renderSamples (actual.data() + pos, len), len);
            pos += len;
        }

        // Exact float equality: a stretch must do the same arithmetic as single steps.
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (actual[(size_t) i], expected[(size_t) i]) << c.what << ", sample " << i;

        EXPECT_EQ (stretched.isFinished(), single.isFinished()) << c.what;
        EXPECT_EQ (stretched.getOutput(), single.getOutput()) << c.what;
    }

    // Stopping at the end: the count ends with the value at which the player finishes.
    EnvelopeStages model ("mEnv1", EnvelopeStages::adsrShape);
    ModulationEnvelope single, stretched;
    startPlayers ({ &single, &stretched }, model, tempo);

    std::vector<float> head (2000);
    for (auto& y : head)
        y = single.getNextSample();
    // With the third argument true, rendering stops when the player finishes; while holding it
    // writes all 2000 samples.
    EXPECT_EQ (stretched.renderSamples (head.data(), (int) head.size(), true), (int) head.size()) << "still holding";
    ASSERT_FALSE (single.isFinished());

    single.noteOff();
    stretched.noteOff();

    // Counts single steps up to and including the one after which the player reports finished.
    int steps = 0;
    do
    {
        single.getNextSample();
        ++steps;
    } while (! single.isFinished() && steps < 1000000);

    std::vector<float> out (1000000);
    ASSERT_GT (steps, 100) << "the release must take time";
    // The stopping render must return exactly that count, even with room for a million samples.
    EXPECT_EQ (stretched.renderSamples (out.data(), (int) out.size(), true), steps);
    EXPECT_TRUE (stretched.isFinished());

    // The one-shot slide line, likewise.
    EnvelopeStages line ("pSlideState", EnvelopeStages::slideShape);
    ModulationEnvelope oneSingle, oneStretched;
    // The slide uses no tempo, and both players share the line model.
    for (auto* player : { &oneSingle, &oneStretched })
    {
        player->setEnvelope (&line);
        player->setSampleRate (44100.0);
        player->noteOn();
    }

    std::vector<float> lineExpected (40000), lineActual (40000);
    for (auto& y : lineExpected)
        y = oneSingle.getNextOneShotValue();
    // Stretch lengths run 3, 22, 155, 1086, 1486 and so on, cut at 40000; every value must equal
    // the single-step one.
    for (int pos = 0, n = 3; pos < 40000; pos += n, n = n * 7 % 2039 + 1)
        oneStretched.renderOneShot (lineActual.data() + pos, std::min (n, 40000 - pos));

    EXPECT_EQ (lineActual, lineExpected);
}
