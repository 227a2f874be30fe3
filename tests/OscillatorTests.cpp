/*
 * Tests the oscillators' pitch, shape, table reads and phase stepping. Each test builds a table
 * with Wavetable::setData, attaches it to a WavetableOscillator, sets a note or writes the phase
 * and increment directly, and then reads samples one at a time or in blocks. Pitch is measured
 * from zero crossings across three sample rates. Other tests check bounds and empty-table cases,
 * and check that block rendering and block phase stepping give the same bits and end state as
 * repeated single steps.
 */
#include "engine/oscillators/MultiLFO.h"
#include "engine/oscillators/SineLFO.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace quillon;

using vorlune::test::noteToHz;

namespace
{

// Frequency from rising zero crossings, each located by linear interpolation between the two
// samples around it.
double measureFrequency (const std::vector<float>& x, double sampleRate)
{
    // -1 marks "not found yet"; these values are only used once at least two crossings exist.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The denominator is always negative, because x[i - 1] < 0 <= x[i], so it is never
            // zero and the fraction lies in (0, 1]. For example, -0.2 then 0.6 gives 0.2 / 0.8 =
            // 0.25, so the crossing is at t = i - 0.75.
            const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);

            if (crossings == 0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    // Without two crossings there is no whole period, so 0 is returned and the caller's ratio
    // check fails.
    if (crossings < 2)
        return 0.0;

    // crossings - 1 whole periods span last - first samples. For example, 3 crossings at t = 10
    // and t = 210 at 44100 Hz give 2 * 44100 / 200 = 441 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

// A sine cycle over b = n - 1 intervals with the last sample equal to the first: the shape the
// oscillator's index mapping reads as one seamless cycle.
std::vector<float> sineTable (int n)
{
    std::vector<float> t ((size_t) n);

    // Dividing by n - 1 makes sample n - 1 equal sin (2 pi), so it matches sample 0 up to
    // rounding. For n = 2048, one cycle spans 2047 intervals.
    for (int i = 0; i < n; ++i)
        t[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / (n - 1));

    return t;
}

template <typename Osc>
std::vector<float> render (Osc& osc, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);

    for (auto& s : out)
        s = osc.getNextSample();

    return out;
}

// The note and frequency fields are both written before updatePhaseIncrement is called, so the
// increment is recomputed from the new values.
void setNote (Oscillator& osc, double note)
{
    osc.note = (float) note;
    osc.frequency = noteToHz (note);
    osc.updatePhaseIncrement();
}
} // namespace

//==============================================================================
class OscillatorPitch : public ::testing::TestWithParam<double>
{};

// For each sample rate, five notes are rendered for two seconds on both oscillators. The measured
// frequency must be within 1e-4 of noteToHz, relative to it.
TEST_P (OscillatorPitch, WavetableAndSineOscillatorsPlayTheirNote)
{
    const double sr = GetParam();
    const auto table = sineTable (2048);

    Wavetable wavetable ("osc1Wave");
    wavetable.setData (table.data(), (int) table.size());

    for (double note : { 21.0, 33.0, 45.0, 69.0, 93.0 })
    {
        const double expected = noteToHz (note);

        WavetableOscillator wt;
        wt.setSampleRate (sr);
        wt.setWavetable (&wavetable);
        setNote (wt, note);

        SineLFO sine;
        sine.setSampleRate (sr);
        setNote (sine, note);

        // Two seconds of output gives the lowest note enough crossings for a stable average.
        const int length = (int) sr * 2;
        const auto wtFreq = measureFrequency (render (wt, length), sr);
        const auto sineFreq = measureFrequency (render (sine, length), sr);

        EXPECT_NEAR (wtFreq / expected, 1.0, 1.0e-4) << "wavetable, note " << note << " at " << sr << " Hz: " << wtFreq;
        EXPECT_NEAR (sineFreq / expected, 1.0, 1.0e-4) << "sine, note " << note << " at " << sr << " Hz: " << sineFreq;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, OscillatorPitch, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST (SineLFO, StartsAtZeroFallingAndTracksMinusSine)
{
    SineLFO sub;
    sub.setSampleRate (44100.0);
    setNote (sub, 33.0); // 55 Hz

    // The increment is in cycles per sample: 55 / 44100 is about 0.001247.
    EXPECT_NEAR (sub.phaseIncrement, 0.001247, 1.0e-6) << "increment at 55 Hz, 44100 Hz";

    sub.phase = sub.startPhase;
    const float first = sub.getNextSample();
    EXPECT_LT (first, 0.0f) << "the phase steps before the output, so the first value is below 0";
    EXPECT_GT (first, -0.01f) << "but only just";

    float maxError = 0.0f;

    for (int i = 0; i < 2000; ++i)
    {
        const float y = sub.getNextSample();
        // The reference uses the phase after the call, because getNextSample steps the phase
        // before producing its output.
        const float reference = (float) -std::sin (2.0 * juce::MathConstants<double>::pi * sub.phase);
        maxError = std::max (maxError, std::abs (y - reference));
    }

    EXPECT_LT (maxError, 1.0e-3f) << "rational approximation against -sin (2 pi phase)";
}

TEST (MultiLFO, ForwardsToItsSine)
{
    MultiLFO multi;
    multi.setSampleRate (48000.0);
    EXPECT_DOUBLE_EQ (multi.sine.oscillatorSampleRate, 48000.0) << "rate passed on";

    SineLFO reference;
    reference.setSampleRate (48000.0);

    // Both oscillators get the same note. The exact comparisons below only hold if MultiLFO's
    // current oscillator produces what a lone SineLFO does.
    setNote (*multi.getCurrentOscillator(), 50.0);
    setNote (reference, 50.0);

    std::vector<float> block (64);
    multi.processMono (block.data(), (int) block.size());

    // Exact equality: the block path and the single-sample path must agree bit for bit, and they
    // continue in step afterwards.
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ (block[i], reference.getNextSample()) << "block sample " << i;

    EXPECT_EQ (multi.getNextSample(), reference.getNextSample()) << "per-sample call";
}

//==============================================================================
// Table reads: the nearest sample, then the line through it and the next one (both sides), with
// the last two samples wrapping to sample 0.
TEST (WavetableOscillator, InterpolationFollowsTheTable)
{
    // Nine samples, b = 8: values chosen so each case shows which samples were read.
    const std::vector<float> values { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 20.0f };
    Wavetable table;
    table.setData (values.data(), (int) values.size());

    WavetableOscillator osc;
    osc.setWavetable (&table);
    // With a zero increment, each call reads the phase that was written just before it.
    osc.phaseIncrement = 0.0f;

    struct Case
    {
        float phase;
        double expected;
        const char* what;
    };
    // The read index is phase * 8. For example, 0.34375 gives 2.75: the nearest sample is 3, and
    // the line through samples 3 and 4, taken back 0.25, gives 2.75. 0.90625 gives 7.25: the line
    // runs from 7 towards sample 0, giving 0.75 * 7. 0.96875 gives 7.75: the nearest sample is 8
    // (value 20), followed by sample 0, so 20 - 0.25 * (0 - 20) = 25.
    const Case cases[] = {
        { 0.25f, 2.0, "exact sample 2" },
        { 0.3125f, 2.5, "half-way 2..3 rounds up to 3, extrapolated back from (3, 4)" },
        { 0.28125f, 2.25, "a quarter past 2" },
        { 0.34375f, 2.75, "a quarter before 3, from the line through 3 and 4" },
        { 0.625f, 5.0, "exact sample 5" },
        { 0.90625f, 0.75 * 7.0 + 0.25 * 0.0, "sample 7 runs towards sample 0, not sample 8" },
        { 0.96875f, 1.25 * 20.0 - 0.25 * 0.0, "sample 8 (b) is followed by sample 0" },
    };

    for (const auto& c : cases)
    {
        osc.phase = c.phase; // the increment is 0, so this is the phase read
        EXPECT_NEAR (osc.getNextSample(), c.expected, 1.0e-6) << c.what;
        // lastIndex is the table size minus one, here 8.
        EXPECT_EQ (osc.lastIndex, 8) << c.what;
    }
}

TEST (WavetableOscillator, TinyOrMissingTablesAreSilentAndKeepThePhase)
{
    WavetableOscillator osc;
    osc.phaseIncrement = 0.1f;
    osc.phase = 0.3f;

    EXPECT_EQ (osc.getNextSample(), 0.0f) << "no table";

    for (int count : { 0, 1 })
    {
        Wavetable table;
        const float one = 0.7f;
        // A count of 0 passes a valid pointer with no samples. A count of 1 passes a single
        // sample. Both must give silence.
        table.setData (&one, count);
        osc.setWavetable (&table);

        for (int i = 0; i < 8; ++i)
            ASSERT_EQ (osc.getNextSample(), 0.0f) << "table of " << count;

        // The phase is still 0.3 after the no-table call and all the table calls, so silent calls
        // do not advance the phase.
        EXPECT_EQ (osc.phase, 0.3f) << "table of " << count << ": phase must not move";
        // The oscillator keeps a pointer to the table, which is destroyed at the end of this
        // iteration, so the pointer is cleared first.
        osc.setWavetable (nullptr);
    }
}

TEST (WavetableOscillator, UnipolarMapsSineToZeroOne)
{
    const auto values = sineTable (2048);
    Wavetable table;
    table.setData (values.data(), (int) values.size());

    WavetableOscillator osc;
    osc.setWavetable (&table);
    osc.bipolar = false;
    setNote (osc, 45.0);

    // One second at note 45 covers many cycles of the 2048-sample sine, so the minimum and maximum
    // of the table are both reached.
    const auto out = render (osc, 44100);
    const auto [lo, hi] = std::minmax_element (out.begin(), out.end());
    EXPECT_NEAR (*lo, 0.0f, 1.0e-4f) << "unipolar minimum";
    EXPECT_NEAR (*hi, 1.0f, 1.0e-4f) << "unipolar maximum";
}

TEST (WavetableOscillator, ReloadIsHeardAtOnce)
{
    // Constant tables make each output equal to the table's value at any phase, so a reload shows
    // in the very next sample.
    const std::vector<float> a (64, 0.25f), b (32, -0.5f);
    Wavetable table;
    table.setData (a.data(), (int) a.size());

    WavetableOscillator osc;
    osc.setWavetable (&table);
    setNote (osc, 60.0);

    EXPECT_FLOAT_EQ (osc.getNextSample(), 0.25f) << "first table";
    table.setData (b.data(), (int) b.size());
    EXPECT_FLOAT_EQ (osc.getNextSample(), -0.5f) << "replaced table, new size";
    // After the reload to 32 samples, lastIndex becomes 31 on the next call. The size is therefore
    // taken from the table at each read, not when it is attached.
    EXPECT_EQ (osc.lastIndex, 31) << "new size read at once";
}

// Increments the voice can reach with extreme settings, or garbage, must never move the read
// outside the table.
TEST (WavetableOscillator, ExtremeIncrementsStayInsideTheTable)
{
    const auto values = sineTable (256);
    Wavetable table;
    table.setData (values.data(), (int) values.size());

    WavetableOscillator osc;
    osc.setWavetable (&table);

    // The increments cover just below one cycle, exactly one, above one, negative, huge, NaN and
    // infinity.
    const float increments[] = { 0.999999f, 1.0f, 3.7f, -2.3f, 1.0e9f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity() };

    for (auto inc : increments)
    {
        // Each increment starts from the same phase, so a NaN left by an earlier case cannot carry
        // into the next one.
        osc.phase = 0.5f;
        osc.phaseIncrement = inc;

        for (int i = 0; i < 100; ++i)
        {
            const float y = osc.getNextSample();
            ASSERT_TRUE (std::isfinite (y)) << "increment " << inc;
            // The sine table peaks at 1, and 1.01 leaves a little room for interpolation past the
            // samples.
            ASSERT_LE (std::abs (y), 1.01f) << "increment " << inc;
            ASSERT_TRUE (osc.phase >= 0.0f && osc.phase < 1.0f) << "increment " << inc << " phase " << osc.phase;
        }
    }
}

// The voice renders its oscillators in blocks; a block must give the very samples, and leave the
// very state, that as many single steps give: across wraps, a ramping gain, both polarities and
// garbage increments.
TEST (WavetableOscillator, BlocksMatchSingleSteps)
{
    const auto values = sineTable (600);
    Wavetable table;
    table.setData (values.data(), (int) values.size());

    struct Case
    {
        float increment;
        bool bipolar;
        bool rampGain;
    };
    // The cases are a slow increment with bipolar and unipolar output, one near a full cycle, a
    // negative one, one above one, and NaN. Some of them use a gain ramp.
    const Case cases[] = { { 0.0123f, true, false }, { 0.0123f, false, true }, { 0.999f, true, true }, { -0.37f, true, false }, { 2.5f, false, false }, { std::numeric_limits<float>::quiet_NaN(), true, true } };

    for (const auto& c : cases)
    {
        // Both oscillators get identical settings before either one renders. Only the calling
        // pattern differs.
        WavetableOscillator single, block;

        for (auto* osc : { &single, &block })
        {
            osc->setSampleRate (48000.0);
            osc->setWavetable (&table);
            osc->bipolar = c.bipolar;
            osc->phase = 0.8f;
            osc->phaseIncrement = c.increment;
            osc->outputGain.reset (700);

            // A new target makes the gain change during the render, so block and single paths must
            // apply it at the same samples.
            if (c.rampGain)
                osc->outputGain.setTarget (0.25f);
        }

        std::vector<float> expected (2000), actual (2000);

        for (auto& y : expected)
            y = single.getNextSample();

        // Uneven block lengths, so ramps and wraps end inside blocks.
        for (int pos = 0, n = 1; pos < 2000; pos += n, n = n * 3 % 511 + 1)
            block.renderNextBlock (actual.data() + pos, std::min (n, 2000 - pos));

        // Comparison is exact, not within a tolerance.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (actual[i], expected[i]) << "increment " << c.increment << ", sample " << i;

        // The end state must match too, so a later block or single step continues identically.
        EXPECT_EQ (block.phase, single.phase);
        EXPECT_EQ (block.outputGain.getCurrent(), single.outputGain.getCurrent());
        EXPECT_EQ (block.lastIndex, single.lastIndex);
    }
}

// The choruses step their sweeps a block at a time; any difference from single steps, however
// small, would shift every delay after it. Increments from audio rates down to the slowest sweep,
// phases in every power-of-two band, across the wrap, and the edge cases of the single step.
TEST (Oscillator, BlockPhaseStepsMatchSingleStepsBitForBit)
{
    // The fixed seed makes the random increments and starts the same on every run.
    std::mt19937 random (27);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    std::vector<float> increments { 0.14f / 48000.0f, 1.0f / 44100.0f, 0.00001f / 96000.0f, 55.0f / 48000.0f, 0.25f,
                                    0.5f, 0.9999999f, 0.0f, -0.01f, 1.0f, 3.5f };
    // The starts include exactly zero, tiny values, 0.5, and values just below 0.5 and 1, where a
    // single step rounds differently.
    std::vector<float> starts { 0.0f, 1.0e-30f, 1.0e-7f, 0.25f, 0.5f, 0.9999999f, 0.49999997f };

    // Increments are spread logarithmically from 1e-7 to 1, and starts from 1e-9 to 1, so many
    // power-of-two bands are exercised.
    for (int i = 0; i < 60; ++i)
    {
        increments.push_back (std::pow (10.0f, -7.0f * unit (random)));
        starts.push_back (std::pow (10.0f, -9.0f * unit (random)));
    }

    std::vector<float> block (5000);

    for (float increment : increments)
    {
        for (float start : starts)
        {
            // advancePhases writes the phase after each of the 5000 steps into block and returns
            // the last one.
            const auto end = quillon::Oscillator::advancePhases (start, increment, block.data(), (int) block.size());
            float p = start;

            for (size_t k = 0; k < block.size(); ++k)
            {
                p = quillon::Oscillator::advancePhase (p, increment);
                // memcmp compares bits, unlike float ==, which treats -0 and +0 as equal and NaN
                // as unequal to itself.
                ASSERT_EQ (std::memcmp (&p, &block[k], sizeof (float)), 0)
                    << "increment " << increment << ", start " << start << ", step " << k + 1 << ": " << block[k] << " instead of " << p;
            }

            ASSERT_EQ (end, p);
            // skipPhases jumps 5000 steps without storing them and must land on the same value as
            // the single steps.
            ASSERT_EQ (quillon::Oscillator::skipPhases (start, increment, (int) block.size()), p);
        }
    }
}
