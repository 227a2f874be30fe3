/*
 * Tests a three-band peaking equaliser, an interpolated delay line, a chorus and a level meter.
 * Equaliser tests pass sines through the unit and measure their level with a least-squares fit.
 * They compare the result with the cookbook peaking formula evaluated as a complex transfer
 * function, and parameterised fixtures repeat them at 44.1, 48 and 96 kHz. Chorus tests probe the
 * dry path with impulses, and MainStageProbe turns per-impulse echo centroids into delay and
 * sweep-rate readings. Meter tests stop the timer and call timerCallback by hand, so hand-overs
 * are deterministic; one test pushes from a second thread instead. The last test flips the global
 * ApproximateMaths switch and sets it back to false when each render ends.
 */
#include "engine/ApproximateMaths.h"
#include "engine/effects/InterpolatedDelay.h"
#include "engine/effects/LevelMeter.h"
#include "engine/effects/MegaChorus.h"
#include "engine/effects/MultiEQ.h"
#include "engine/modulation/ModulationMatrix.h"
#include "support/Signals.h"
#include "support/TestMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{

using namespace vorlune::test;

constexpr double pi = 3.141592653589793;

/** Amplitude of a sinusoid of known frequency by a least-squares fit of sine and cosine, exact for a
    pure tone whatever the window length. */
double fittedAmplitude (const float* x, int numSamples, double hz, double sampleRate)
{
    // Sums for the normal equations of x ≈ a·cos + b·sin: the 2x2 Gram matrix of the two basis
    // columns (scc, sss, scs) and their projections onto x (sxc, sxs).
    double scc = 0, sss = 0, scs = 0, sxc = 0, sxs = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase is computed from the index on every sample rather than advanced by a running
        // increment, so no phase error builds up over long windows.
        const auto c = std::cos (2.0 * pi * hz * i / sampleRate);
        const auto s = std::sin (2.0 * pi * hz * i / sampleRate);
        scc += c * c;
        sss += s * s;
        scs += c * s;
        sxc += x[i] * c;
        sxs += x[i] * s;
    }

    // Determinant of the Gram matrix. At hz 0 the sine column is all zero, so det is 0 and the
    // divisions below give NaN or infinity; callers must pass a real tone frequency and more than
    // one sample.
    const auto det = scc * sss - scs * scs;
    // Cramer's rule gives the cosine weight a and the sine weight b. The amplitude is the length
    // of (a, b), which does not depend on the tone's phase, so the window may start anywhere.
    const auto a = (sxc * sss - sxs * scs) / det;
    const auto b = (sxs * scc - sxc * scs) / det;
    return std::sqrt (a * a + b * b);
}

/** The cookbook peaking filter's gain in dB at f, evaluated as a complex transfer function. */
double cookbookPeakingDb (double f0, double gainDb, double q, double fs, double f)
{
    // Centre frequency as an angle in radians per sample.
    const auto w0 = 2.0 * pi * f0 / fs;
    // A is the square root of the linear gain (dB over 40, not 20). At the centre H works out to
    // A², so the peak equals gainDb exactly; for +18 dB, A ≈ 2.818 and A² ≈ 7.94.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto alpha = std::sin (w0) / (2.0 * q);
    const double b[] = { 1.0 + alpha * A, -2.0 * std::cos (w0), 1.0 - alpha * A };
    const double a[] = { 1.0 + alpha / A, -2.0 * std::cos (w0), 1.0 - alpha / A };

    // z1 is e^(−jω) at the probe frequency f. Since H is a ratio of the two polynomials in z⁻¹, no
    // normalisation by a[0] is needed.
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
    const auto z2 = z1 * z1;
    const auto h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    return toDb (std::abs (h));
}

//==============================================================================
// Equaliser
//==============================================================================
class MultiEQRates : public ::testing::TestWithParam<double>
{};

/** Steady-state level in dB of a sine through the equaliser, left and right measured separately. */
std::pair<double, double> measureEqDb (MultiEQ& eq, double hz, double sampleRate)
{
    // Half a second lets the filter's transient die out before the second half-second is fitted.
    // The cast binds before the division, so 44100 gives 22050 + 22050 samples.
    const int settle = (int) sampleRate / 2, measure = (int) sampleRate / 2;
    auto left = sine (settle + measure, hz, sampleRate, 0.5f);
    // Both channels get identical input, and their levels are returned separately, so a mismatch
    // between channels shows up.
    auto right = left;
    eq.processStereo (left.data(), right.data(), (int) left.size());

    // Must match the 0.5 amplitude given to sine above; the output-to-input ratio is the gain.
    const auto in = 0.5;
    return { toDb (fittedAmplitude (left.data() + settle, measure, hz, sampleRate) / in),
             toDb (fittedAmplitude (right.data() + settle, measure, hz, sampleRate) / in) };
}

TEST_P (MultiEQRates, EachBandGainAtItsCentreMatchesCookbook)
{
    const double fs = GetParam();

    // gainValue and freqValue are normalised 0..1 settings; q is passed unchanged to
    // setBandBandwidth.
    struct Case
    {
        int band;
        float gainValue;
        float freqValue;
        float q;
    };
    const Case cases[] = {
        { 0, 1.0f, 0.2f, 0.5f },     // +18 dB at 79.6 Hz
        { 0, 0.0f, 0.2f, 1.0f },     // -18 dB
        { 1, 0.75f, 0.4667f, 2.0f }, // +9 dB near 502 Hz
        { 2, 0.25f, 0.7333f, 0.7f }, // -9 dB near 3170 Hz
        { 2, 1.0f, 0.95f, 3.0f },    // +18 dB near 14.2 kHz, narrow
    };

    for (const auto& c : cases)
    {
        // A fresh unit for each case, so filter state and band settings from the previous case do
        // not carry over.
        MultiEQ eq;
        eq.setSampleRate (fs);

        // Value 0.5 maps to 0 dB (−18 + 36 × 0.5), which leaves the other bands flat, so only the
        // band under test shapes the response.
        for (int b = 0; b < 3; ++b)
            eq.setBandGain (b, 0.5f);

        eq.setBandGain (c.band, c.gainValue);
        eq.setBandFrequency (c.band, c.freqValue);
        eq.setBandBandwidth (c.band, c.q);

        // The mapping the test holds the unit to: freq value v gives 20 × 1000^v Hz (0 → 20 Hz, 1
        // → 20 kHz; 0.2 → 79.6 Hz), and gain value g gives −18 + 36g dB (0.75 → +9 dB).
        const auto f0 = 20.0 * std::pow (1000.0, (double) c.freqValue);
        const auto gainDb = -18.0 + 36.0 * c.gainValue;
        const auto [leftDb, rightDb] = measureEqDb (eq, f0, fs);

        const auto expected = cookbookPeakingDb (f0, gainDb, c.q, fs, f0);
        // First checks that the reference formula itself peaks at exactly gainDb at f0. Only then
        // is the unit held to the reference within 0.1 dB per channel.
        EXPECT_NEAR (expected, gainDb, 1.0e-6) << "cookbook centre gain, band " << c.band;
        EXPECT_NEAR (leftDb, expected, 0.1) << "left, band " << c.band << " at " << f0 << " Hz, fs " << fs;
        EXPECT_NEAR (rightDb, expected, 0.1) << "right, band " << c.band << " at " << f0 << " Hz, fs " << fs;
    }
}

TEST_P (MultiEQRates, BandwidthWidensTheBoostAnOctaveAway)
{
    const double fs = GetParam();
    const double f0 = 20.0 * std::pow (1000.0, 0.4); // about 317 Hz
    double measured[2] {};
    const float qs[] = { 0.5f, 3.0f };

    for (int k = 0; k < 2; ++k)
    {
        MultiEQ eq;
        eq.setSampleRate (fs);
        // Value 1.0 is +18 dB; freq 0.4 puts band 1 at about 317 Hz.
        eq.setBandGain (1, 1.0f);
        eq.setBandFrequency (1, 0.4f);
        eq.setBandBandwidth (1, qs[k]);
        // Measures at twice f0, one octave above the centre, on the left channel only.
        measured[k] = measureEqDb (eq, 2.0 * f0, fs).first;

        EXPECT_NEAR (measured[k], cookbookPeakingDb (f0, 18.0, qs[k], fs, 2.0 * f0), 0.1)
            << "octave above centre, Q " << qs[k] << ", fs " << fs;
    }

    // The bandwidth setting acts as Q, so the larger value narrows the bell. Q 0.5 must leave more
    // than 6 dB more boost an octave out than Q 3.
    EXPECT_GT (measured[0] - measured[1], 6.0) << "Q 0.5 must boost far more an octave away than Q 3";
}

TEST_P (MultiEQRates, ZeroDecibelBandsAreBitTransparent)
{
    const double fs = GetParam();
    MultiEQ eq;
    eq.setSampleRate (fs);

    // All bands sit at 0 dB with bandwidths of 0.1, 1.4 and 2.7, so transparency must hold
    // whatever the Q.
    for (int b = 0; b < 3; ++b)
    {
        eq.setBandGain (b, 0.5f);
        eq.setBandBandwidth (b, 0.1f + 1.3f * (float) b);
    }

    // Different seeds give the two channels different noise.
    const auto input = noise (8192, 7);
    auto left = input, right = noise (8192, 8);
    // A copy of the right input is kept because processStereo overwrites right in place.
    const auto rightInput = right;
    eq.processStereo (left.data(), right.data(), 8192);

    for (size_t i = 0; i < input.size(); ++i)
    {
        // Exact float equality: a 0 dB band must pass the samples through bit for bit, not merely
        // closely. ASSERT stops at the first mismatch rather than reporting thousands.
        ASSERT_EQ (left[i], input[i]) << "left sample " << i << " at fs " << fs;
        ASSERT_EQ (right[i], rightInput[i]) << "right sample " << i << " at fs " << fs;
    }
}

// Every TEST_P of MultiEQRates runs once at each of these three rates.
INSTANTIATE_TEST_SUITE_P (SampleRates, MultiEQRates, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (MultiEQ, SummedResponseShowsBandBoostAndMatchesCookbook)
{
    MultiEQ eq;
    eq.setSampleRate (44100.0);

    for (int b = 0; b < 3; ++b)
    {
        eq.setBandGain (b, 0.5f);
        eq.setBandBandwidth (b, 0.5f);
        // Values 0.2, 0.4667 and 0.7333 place the bands near 79.6, 502 and 3170 Hz under the 20 ×
        // 1000^v mapping.
        eq.setBandFrequency (b, 0.2f + (float) b * 0.8f / 3.0f);
    }

    eq.setBandGain (0, 1.0f);

    // 501 points from 20 Hz to 20 kHz: point 100 is 20 x 1000^0.2 = 79.6 Hz, band 1's centre.
    std::vector<float> curve (501);
    // getSummedResponse writes dB values into the array. The test assumes point k lies at 20 ×
    // 1000^(k/500) Hz.
    eq.getSummedResponse (curve.data(), (int) curve.size());
    EXPECT_NEAR (curve[100], 18.0, 0.01) << "+18 dB at 79.6 Hz in the summed response";

    // Mixed settings: the sum equals the cookbook bands added in dB everywhere.
    eq.setBandGain (1, 0.2f);
    eq.setBandBandwidth (1, 2.5f);
    eq.setBandGain (2, 0.8f);
    eq.getSummedResponse (curve.data(), (int) curve.size());

    // Checks every 25th point, 21 points from 20 Hz to 20 kHz inclusive.
    for (int k = 0; k < 501; k += 25)
    {
        const auto f = 20.0 * std::pow (1000.0, k / 500.0);
        double expected = 0.0;

        // Adding the dB values is the same as multiplying the magnitudes of cascaded bands. The
        // unit's own getters supply Hz, dB and Q, so this checks the curve against the formula,
        // not the parameter mapping.
        for (int b = 0; b < 3; ++b)
            expected += cookbookPeakingDb (eq.getBandFrequencyHz (b), eq.getBandGainDb (b), eq.getBandQ (b), 44100.0, f);

        EXPECT_NEAR (curve[(size_t) k], expected, 0.01) << "summed response at " << f << " Hz";
    }
}

TEST (MultiEQ, ParameterTableAndValueMapping)
{
    MultiEQ eq;
    // Builds the parameter specs under the prefix "EQ". The unit also keeps that prefix, as
    // getPrefix shows.
    const auto specs = eq.createParameters ("EQ");
    EXPECT_EQ (eq.getPrefix(), "EQ");

    // Expected IDs and display names in creation order, compared verbatim, three per band.
    const char* ids[] = { "EQ-gain1", "EQ-freq1", "EQBandwidth1", "EQ-gain2", "EQ-freq2", "EQBandwidth2",
                          "EQ-gain3", "EQ-freq3", "EQBandwidth3" };
    const char* names[] = { "EQ Gain 1", "EQ Freq 1", "EQBandwidth1", "EQ Gain 2", "EQ Freq 2", "EQBandwidth2",
                            "EQ Gain 3", "EQ Freq 3", "EQBandwidth3" };

    for (size_t i = 0; i < specs.size(); ++i)
    {
        EXPECT_EQ (specs[i].parameterID, ids[i]) << "creation order, entry " << i;
        EXPECT_EQ (specs[i].name, names[i]) << "display name of " << ids[i];
        // The spec at index i belongs to band i / 3, so gain, freq and bandwidth are grouped per
        // band.
        EXPECT_EQ (specs[i].band, (int) i / 3) << ids[i];
        EXPECT_FALSE (specs[i].modulatable) << ids[i];
    }

    // The default freq values are 0.2 and 0.2 + 0.8/3 ≈ 0.4667, the same spread as the
    // summed-response test.
    EXPECT_FLOAT_EQ (specs[1].defaultValue, 0.2f);
    EXPECT_NEAR (specs[4].defaultValue, 0.2f + 0.8f / 3.0f, 1.0e-6f);
    // The bandwidth range is 0.1 to 3.0 with a default of 0.5.
    EXPECT_FLOAT_EQ (specs[2].minimum, 0.1f);
    EXPECT_FLOAT_EQ (specs[2].maximum, 3.0f);
    EXPECT_FLOAT_EQ (specs[2].defaultValue, 0.5f);

    // Constructor defaults, before any parameter reaches the unit: about 39.9, 317 and 2518 Hz at 0 dB.
    const double defaults[] = { 39.9, 317.0, 2518.0 };

    for (int b = 0; b < 3; ++b)
    {
        // Within 0.2 %. Under the 20 × 1000^v mapping these frequencies correspond to freq values
        // of 0.1, 0.4 and 0.7.
        EXPECT_NEAR (eq.getBandFrequencyHz (b), defaults[b], defaults[b] * 0.002) << "band " << b;
        EXPECT_EQ (eq.getBandGainDb (b), 0.0) << "band " << b;
    }

    // Default parameter values as real settings: 79.6, 502 and 3170 Hz; gain clamps to its range.
    struct Mapping
    {
        const char* what;
        float value;
        double expected;
    };
    // Applies each spec's default through setParameterValue; the getters below show which band
    // setting each spec reached.
    for (auto& spec : specs)
        eq.setParameterValue (spec, spec.defaultValue);

    EXPECT_NEAR (eq.getBandFrequencyHz (0), 79.62, 0.01);
    EXPECT_NEAR (eq.getBandFrequencyHz (1), 502.4, 0.1);
    EXPECT_NEAR (eq.getBandFrequencyHz (2), 3170.0, 1.0);
    // A bandwidth default of 0.5 reads back as Q 0.5, so the bandwidth value is taken as Q
    // unchanged.
    EXPECT_DOUBLE_EQ (eq.getBandQ (2), 0.5);

    // 0.25 gives −18 + 9 = −9 dB. Values 1.7 and −3 lie outside 0..1 and must clamp to +18 and −18
    // dB.
    const Mapping gains[] = { { "0", 0.0f, -18.0 }, { "0.25", 0.25f, -9.0 }, { "1", 1.0f, 18.0 }, { "above range", 1.7f, 18.0 }, { "below range", -3.0f, -18.0 } };

    for (const auto& m : gains)
    {
        eq.setBandGain (0, m.value);
        EXPECT_NEAR (eq.getBandGainDb (0), m.expected, 1.0e-5) << "gain value " << m.what;
    }
}

TEST (MultiEQ, NonFiniteInputRecoversInsteadOfSilencingForever)
{
    const double fs = 48000.0;
    MultiEQ eq;
    eq.setSampleRate (fs);
    // +18 dB at value 0.2 (79.62 Hz). The bandwidth is not set, and the expectation below uses Q
    // 1.0, so the test relies on the unit's default bandwidth being Q 1.
    eq.setBandGain (0, 1.0f);
    eq.setBandFrequency (0, 0.2f);

    // One second at 48 kHz, with the centre-frequency tone.
    auto left = sine (48000, 79.62, fs, 0.5f);
    auto right = left;
    // A NaN on the left and an infinity on the right at the same sample, so each channel's
    // recovery is checked on its own.
    left[1000] = std::numeric_limits<float>::quiet_NaN();
    right[1000] = std::numeric_limits<float>::infinity();
    eq.processStereo (left.data(), right.data(), 48000);

    EXPECT_TRUE (allFinite (left)) << "left output after a NaN sample";
    EXPECT_TRUE (allFinite (right)) << "right output after an infinite sample";

    const auto expectedDb = cookbookPeakingDb (79.62, 18.0, 1.0, fs, 79.62);
    // Fits only the second half (samples 24000 to 47999), long after the bad sample at 1000. This
    // passes only if the band resumes filtering rather than muting or passing dry.
    EXPECT_NEAR (toDb (fittedAmplitude (left.data() + 24000, 24000, 79.62, fs) / 0.5), expectedDb, 0.1)
        << "the band plays on after the NaN";
    EXPECT_NEAR (toDb (fittedAmplitude (right.data() + 24000, 24000, 79.62, fs) / 0.5), expectedDb, 0.1)
        << "the band plays on after the infinity";
}

TEST (MultiEQ, ResetStateAndMonoPath)
{
    const double fs = 44100.0;
    MultiEQ eq;
    eq.setSampleRate (fs);
    // Value 0.9 is −18 + 32.4 = +14.4 dB on band 1.
    eq.setBandGain (1, 0.9f);

    // An impulse response of a fresh unit, of a used-then-reset unit, and of the mono path agree.
    auto impulse = [] { std::vector<float> x (4096, 0.0f); x[0] = 1.0f; return x; };
    auto a = impulse(), aRight = impulse();
    // The fresh unit's impulse response is the reference.
    eq.processStereo (a.data(), aRight.data(), 4096);

    // Noise leaves the filter state non-zero, so resetState has something real to clear.
    auto junk = noise (4096, 3), junkRight = noise (4096, 4);
    eq.processStereo (junk.data(), junkRight.data(), 4096);
    eq.resetState();

    // A one-channel JUCE buffer drives the mono process path.
    juce::AudioBuffer<float> mono (1, 4096);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    eq.process (mono);

    for (int i = 0; i < 4096; ++i)
    {
        // Identical inputs must give identical outputs on both channels. After the reset the mono
        // path must reproduce the fresh response exactly.
        ASSERT_EQ (a[(size_t) i], aRight[(size_t) i]) << "left and right agree at " << i;
        ASSERT_EQ (mono.getSample (0, i), a[(size_t) i]) << "mono after reset equals a fresh run at " << i;
    }

    // Guards against a trivially passing test: if the band did nothing, all the equalities above
    // would hold for a pass-through too.
    EXPECT_GT (std::abs (a[1]), 1.0e-4f) << "the band is not transparent at +14.4 dB";
}

// The stereo path runs all bands in one loop; each channel must come out as the mono path, band
// after band, makes it, for every band count and through a NaN that restarts a band.
TEST (MultiEQ, StereoBandsInOneLoopMatchBandAfterBand)
{
    const double fs = 48000.0;

    for (int count = 1; count <= 5; ++count)
    {
        MultiEQ stereo, monoLeft, monoRight;

        for (auto* eq : { &stereo, &monoLeft, &monoRight })
        {
            eq->setSampleRate (fs);
            // The band count varies from 1 to 5, while every parameter band is configured, so
            // bands past the count are set but should not take part.
            eq->setBandCount (count);

            for (int b = 0; b < MultiEQ::numParameterBands; ++b)
            {
                // Band 1 is cut and the rest are boosted, with frequency and width stepping per
                // band, so each band's contribution differs.
                eq->setBandGain (b, b == 1 ? 0.1f : 0.85f);
                eq->setBandFrequency (b, 0.15f + 0.3f * (float) b);
                eq->setBandBandwidth (b, 0.7f + 0.5f * (float) b);
            }
        }

        auto left = noise (6000, 11), right = noise (6000, 12);
        // A NaN only on the left, inside the fourth block (2100 to 2799), which restarts a band
        // mid-block.
        left[2500] = std::numeric_limits<float>::quiet_NaN();
        // Copies taken before processing give the mono units the same input, NaN included.
        auto expectedLeft = left, expectedRight = right;

        // Blocks of 700 samples, the last one 400, so filter state must carry across calls in both
        // paths.
        for (int start = 0; start < 6000; start += 700)
        {
            const int n = std::min (700, 6000 - start);
            stereo.processStereo (left.data() + start, right.data() + start, n);
            // One mono unit per channel, since each keeps its own filter state.
            monoLeft.processMono (expectedLeft.data() + start, n);
            monoRight.processMono (expectedRight.data() + start, n);
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], expectedLeft[i]) << count << " bands, left at " << i;
            ASSERT_EQ (right[i], expectedRight[i]) << count << " bands, right at " << i;
        }
    }
}

//==============================================================================
// Chorus
//==============================================================================

// The chorus reads its delay lines a stretch ahead when every tap of the stretch reaches back
// before it. Stretch for stretch, that must read and write what tap() and write() sample by sample
// do: across the wrap of the ring, at the shortest delay allowed, at delays out of range, and for
// slow sweeps (neighbouring taps reading neighbouring samples), with the delays in double (exact)
// or float (the engine's approximation).
template <typename Delay>
void checkTappingAhead()
{
    // ahead reads ahead whenever tapAhead allows it; stepwise always taps and then writes sample
    // by sample and serves as the reference.
    quillon::InterpolatedDelay ahead, stepwise;
    ahead.setSampleRate (8000.0); // a short ring, so the stretches cross its wrap often
    stepwise.setSampleRate (8000.0);
    // The capacity depends on the sample rate set above.
    const int capacity = ahead.getCapacity();

    // A fixed seed makes every run draw the same delays and inputs.
    std::mt19937 random (21);
    // Delays go up to 20 samples past the capacity, so out-of-range delays are drawn too.
    std::uniform_real_distribution<Delay> anywhere (0, (Delay) capacity + 20);
    int position = 0;

    for (int round = 0; round < 600; ++round)
    {
        // n cycles from 1 to 64, never past the 64-entry arrays.
        const int n = 1 + round % 64;
        Delay delays[64];
        float inputs[64], taps[64];
        // The sweep starts at least n samples back, so slow sweeps can still be read ahead unless
        // they run past the capacity.
        const Delay sweepStart = (Delay) n + anywhere (random) * (Delay) 0.5;

        for (int k = 0; k < n; ++k)
        {
            // Three patterns in turn. n + 0.25k keeps every delay at or above n. The slow sweep
            // steps 0.003 per tap, so neighbours read neighbouring samples. Anywhere includes
            // delays shorter than n and longer than the capacity.
            delays[k] = round % 3 == 0   ? (Delay) n + (Delay) 0.25 * (Delay) k
                        : round % 3 == 1 ? sweepStart + (Delay) 0.003 * (Delay) k
                                         : anywhere (random);
            inputs[k] = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
        }

        bool everyDelayLongEnough = true;

        // The rule the unit must match: clamp each delay to capacity − 1, then require it to reach
        // n. With n = 10, a delay of 9.5 refuses, and one of capacity + 5 clamps and passes.
        for (int k = 0; k < n; ++k)
            everyDelayLongEnough = everyDelayLongEnough && juce::jmin (delays[k], (Delay) (capacity - 1)) >= (Delay) n;

        // On false nothing has been read or written, so the sample-by-sample fallback below still
        // starts from the same ring position.
        const bool readAhead = ahead.tapAhead (delays, taps, n);
        ASSERT_EQ (readAhead, everyDelayLongEnough) << "round " << round;

        if (readAhead)
        {
            // writeAhead is used only after a successful tapAhead and writes the stretch's n
            // inputs after all its taps.
            ahead.writeAhead (inputs, n);
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                taps[k] = ahead.tap (delays[k]);
                ahead.write (inputs[k]);
            }
        }

        for (int k = 0; k < n; ++k)
        {
            // Bitwise equality: reading ahead must give exactly what tapping each sample just
            // before its write gives.
            ASSERT_EQ (taps[k], stepwise.tap (delays[k])) << "round " << round << ", tap " << k << " at " << position + k;
            stepwise.write (inputs[k]);
        }

        // Counts the samples written, for the messages and for the wrap check below.
        position += n;
    }

    EXPECT_GT (position, 3 * capacity) << "the ring wrapped several times";

    // tap() holds a NaN delay at 1 sample: too short to read two samples ahead.
    const Delay notANumber[] = { 100, std::numeric_limits<Delay>::quiet_NaN() };
    float two[2];
    // The NaN delay counts as 1 sample, shorter than the stretch of 2, so tapAhead must refuse.
    EXPECT_FALSE (ahead.tapAhead (notANumber, two, 2));
}

TEST (InterpolatedDelay, TappingAheadMatchesTapThenWriteSampleBySample)
{
    checkTappingAhead<double>();
}

TEST (InterpolatedDelay, TappingAheadWithFloatDelaysMatchesTapThenWriteSampleBySample)
{
    checkTappingAhead<float>();
}

// A float delay's tap lies as far from the exact tap as the float lies from the delay, along the
// line between the two samples, plus the rounding of the taps' own float arithmetic.
TEST (InterpolatedDelay, FloatDelaysTapWithinTheirRounding)
{
    quillon::InterpolatedDelay delay;
    delay.setSampleRate (48000.0);
    const auto input = noise (12000, 3);

    // 12000 samples written, so every delay up to 2000 reads real data rather than the initial
    // ring contents.
    for (float x : input)
        delay.write (x);

    std::mt19937 random (4);
    std::uniform_real_distribution<double> anywhere (1.0, 2000.0);

    for (int i = 0; i < 2000; ++i)
    {
        const double exact = anywhere (random);
        const auto rounded = (float) exact;
        // Interpolation runs along the line between the two samples bracketing the delay. The
        // tap's error is bounded by that line's slope times the delay's rounding, plus 3e-7 for
        // the arithmetic itself; for example, 100.3 is bracketed by 100 and 101.
        const auto slope = std::abs (delay.tap (std::floor (exact) + 1.0) - delay.tap (std::floor (exact)));
        ASSERT_NEAR (delay.tap (rounded), delay.tap (exact), slope * std::abs ((double) rounded - exact) + 3.0e-7) << exact;
    }
}

class MegaChorusRates : public ::testing::TestWithParam<double>
{};

TEST_P (MegaChorusRates, MixZeroPassesTheSignal)
{
    const double fs = GetParam();

    // The split at 20 Hz and at 5 kHz, so mix 0 must pass the signal whichever band carries most
    // of it.
    for (float lowpass : { 20.0f, 5000.0f })
    {
        quillon::MegaChorus chorus;
        chorus.setMix (0.0f);
        chorus.setLowpassFrequency (lowpass);
        chorus.setSampleRate (fs);

        const auto inL = noise (20000, 11), inR = noise (20000, 12);
        auto left = inL, right = inR;
        chorus.processStereo (left.data(), right.data(), 20000);

        float worst = 0.0f;

        // Largest absolute error over both channels. 1e-6 rather than exact, since the band split
        // and recombination round.
        for (size_t i = 0; i < inL.size(); ++i)
            worst = std::max ({ worst, std::abs (left[i] - inL[i]), std::abs (right[i] - inR[i]) });

        EXPECT_LT (worst, 1.0e-6f) << "mix 0 with the split at " << lowpass << " Hz, fs " << fs;
    }
}

TEST_P (MegaChorusRates, DryPathFollowsTheMixLaw)
{
    // An impulse at sample 0 reaches the output only through the dry paths (every tap is at least
    // 1 ms late): low band + high band x voice A dry x main dry x voice B dry.
    const double fs = GetParam();

    for (float m : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        quillon::MegaChorus chorus;
        chorus.setMix (m);
        chorus.setSampleRate (fs);

        std::vector<float> left (64, 0.0f), right (64, 0.0f);
        left[0] = right[0] = 1.0f;
        chorus.processStereo (left.data(), right.data(), 64);

        // Split coefficient c: the high band carries c of the impulse and the low band 1 − c.
        const double c = chorus.getSplitCoefficient();
        // The main stage's dry gain is 1 up to mix 0.5, then falls linearly to 0 at mix 1; at 0.8
        // it is 0.4.
        const double dry = 2.0 * std::min (0.5, 1.0 - (double) m);
        // For mix 0.3, expected = (1 − c) + 0.49c; at mix 1 only the low band's 1 − c remains.
        const double expected = (1.0 - c) + c * (1.0 - m) * (1.0 - m) * dry;

        EXPECT_NEAR (left[0], expected, 1.0e-6) << "left at mix " << m << ", fs " << fs;
        EXPECT_NEAR (right[0], expected, 1.0e-6) << "right at mix " << m << ", fs " << fs;
    }
}

TEST_P (MegaChorusRates, ConstantInputSettlesInTheDryLowBand)
{
    const double fs = GetParam();
    quillon::MegaChorus chorus;
    chorus.setSampleRate (fs); // mix 0.3, split at 20 Hz

    // 2.5 seconds of constant input before the last 4096 samples are checked.
    const int n = (int) (2.5 * fs);
    // A different constant on each channel, so a channel swap or mix-up would fail.
    std::vector<float> left ((size_t) n, 0.5f), right ((size_t) n, -0.25f);
    chorus.processStereo (left.data(), right.data(), n);

    for (int i = n - 4096; i < n; ++i)
    {
        ASSERT_NEAR (left[(size_t) i], 0.5f, 1.0e-4f) << "left DC at sample " << i << ", fs " << fs;
        ASSERT_NEAR (right[(size_t) i], -0.25f, 1.0e-4f) << "right DC at sample " << i << ", fs " << fs;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, MegaChorusRates, ::testing::Values (44100.0, 48000.0, 96000.0));

/** The main chorus alone: the voices are dry (mix 0), a mix row of +1 makes the main stage fully wet
    and a low-pass row of +1 sends the whole signal into it. Impulses of +1 left and -1 right (so the
    middle tap hears nothing) come out on the left as 1.04 at the left tap's delay and 0.52 one
    millisecond later. Returns the measured left-tap delays in ms, one per impulse. */
struct MainStageProbe
{
    double fs = 44100.0;
    float rate = 1.0f, depth = 10.0f;
    float rateRowValue = 0.0f, depthRowValue = 0.0f;
    // Samples per block; each block starts with one impulse, and its echoes are read inside the
    // same block.
    int spacing = 1024;
    int numImpulses = 90;

    // One entry per impulse in each vector.
    std::vector<double> delaysMs;
    std::vector<double> echoGains, secondEchoGains;

    void run()
    {
        // Rows 21 to 24 hold the constant modulation values; the chorus reads them through the row
        // indices set below.
        TestMatrix matrix;
        matrix.fillRow (21, rateRowValue);
        matrix.fillRow (22, depthRowValue);
        matrix.fillRow (23, 1.0f);
        matrix.fillRow (24, 1.0f);

        quillon::MegaChorus chorus;
        chorus.setModulationMatrix (&matrix);
        chorus.rateRow = 21;
        chorus.depthRow = 22;
        chorus.mixRow = 23;
        chorus.lowpassRow = 24;
        chorus.setMix (0.0f);
        chorus.setRate (rate);
        chorus.setDepth (depth);
        chorus.setSampleRate (fs);

        std::vector<float> left ((size_t) spacing), right ((size_t) spacing);
        // One millisecond in whole samples: 44 at 44.1 kHz, 96 at 96 kHz.
        const int oneMs = (int) std::lround (fs / 1000.0);

        for (int k = 0; k < numImpulses; ++k)
        {
            // Each block is cleared and gets a fresh impulse pair. At 44.1 kHz a block of 1024
            // spans about 23 ms, longer than the 21 ms longest delay checked.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            left[0] = 1.0f;
            right[0] = -1.0f;
            chorus.processStereo (left.data(), right.data(), spacing);

            // The first echo: its two interpolated samples hold 1.04 together, so one of them is
            // above 0.25; their centroid is the delay.
            const auto peakIndex = (int) (std::find_if (left.begin(), left.end(), [] (float v) { return v > 0.25f; }) - left.begin());
            double sum = 0.0, weighted = 0.0;

            // A window from two samples before the first sample above 0.25 to three after, clipped
            // to the block, holds both interpolated samples of the echo.
            for (int i = std::max (0, peakIndex - 2); i <= std::min (spacing - 1, peakIndex + 3); ++i)
            {
                sum += left[(size_t) i];
                weighted += left[(size_t) i] * (float) i;
            }

            // The centroid in samples becomes the delay in milliseconds.
            delaysMs.push_back (weighted / sum * 1000.0 / fs);
            // The window's sum is the echo gain, the two interpolated samples taken together.
            echoGains.push_back (sum);

            double second = 0.0;
            // Sums a ±3-sample window one millisecond after the first echo, where the second echo
            // lies.
            for (int i = peakIndex + oneMs - 3; i <= std::min (spacing - 1, peakIndex + oneMs + 3); ++i)
                second += left[(size_t) i];

            secondEchoGains.push_back (second);
        }
    }

    /** Sweep frequency in Hz from the upward crossings of the middle of the delay range. */
    double sweepHz (double lowMs, double highMs) const
    {
        // The middle of the expected delay range, used as the crossing level.
        const auto mid = 0.5 * (lowMs + highMs);
        std::vector<double> crossings;

        for (size_t k = 1; k < delaysMs.size(); ++k)
            if (delaysMs[k - 1] < mid && delaysMs[k] >= mid)
            {
                // Interpolates linearly between the readings of impulses k − 1 and k. Each reading
                // is spacing samples apart, so the crossing lands at (k − 1 + frac) × spacing
                // samples.
                const auto frac = (mid - delaysMs[k - 1]) / (delaysMs[k] - delaysMs[k - 1]);
                crossings.push_back (((double) k - 1.0 + frac) * spacing);
            }

        // With fewer than two crossings no period can be measured; 0 then fails any non-zero
        // expectation.
        if (crossings.size() < 2)
            return 0.0;

        // The number of full periods between the first and last crossing, divided by their
        // distance in seconds. Crossings at samples 0 and 44100 at 44.1 kHz give 1 Hz.
        return fs * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
    }
};

TEST (MegaChorus, MainChorusSweepsItsDelayOverTheDepth)
{
    struct Case
    {
        const char* what;
        float depth;
        float depthRow;
        double expectedDepth;
    };
    // A depth row of 0.25 adds 5 ms to the 10 ms depth; a row of 1 must stop at 20 ms.
    const Case cases[] = {
        { "depth 5 ms", 5.0f, 0.0f, 5.0 },
        { "depth 10 ms", 10.0f, 0.0f, 10.0 },
        { "depth 10 ms + row 0.25", 10.0f, 0.25f, 15.0 },
        { "depth 10 ms + row 1 held at 20", 10.0f, 1.0f, 20.0 },
    };

    for (const auto& c : cases)
    {
        MainStageProbe probe;
        probe.depth = c.depth;
        probe.depthRowValue = c.depthRow;
        probe.run();

        // 90 blocks of 1024 at the default 1 Hz cover about 2.1 s, so both ends of the sweep are
        // reached.
        const auto [lo, hi] = std::minmax_element (probe.delaysMs.begin(), probe.delaysMs.end());
        EXPECT_NEAR (*lo, 1.0, 0.1) << c.what << ": shortest delay";
        EXPECT_NEAR (*hi, 1.0 + c.expectedDepth, 0.1) << c.what << ": longest delay";
    }
}

TEST (MegaChorus, MainChorusWetTapsAtDepthZero)
{
    // Without a sweep the left output holds 2 x 0.52 of the left input 1 ms late and -0.52 of the
    // right input 2 ms late (a sweeping tap would also scale its echo by the Doppler factor).
    for (double fs : { 44100.0, 96000.0 })
    {
        MainStageProbe probe;
        probe.fs = fs;
        probe.depth = 0.0f;
        // With no sweep every impulse gives the same reading, so eight are enough.
        probe.numImpulses = 8;
        probe.run();

        for (size_t k = 0; k < probe.delaysMs.size(); ++k)
        {
            // The tolerance is 1e-3 ms, far tighter than the sweep tests, since a still tap has a
            // fixed delay.
            EXPECT_NEAR (probe.delaysMs[k], 1.0, 1.0e-3) << "left tap delay, impulse " << k << ", fs " << fs;
            EXPECT_NEAR (probe.echoGains[k], 1.04, 1.0e-5) << "left tap gain, impulse " << k << ", fs " << fs;
            EXPECT_NEAR (probe.secondEchoGains[k], 0.52, 1.0e-5) << "right tap gain, impulse " << k << ", fs " << fs;
        }
    }
}

TEST (MegaChorus, SweepRateFollowsRateAndIsHeldAtFourHertz)
{
    struct Case
    {
        const char* what;
        float rate;
        float rateRow;
        double expectedHz;
    };
    // A rate row of 0.25 doubles 1 Hz to 2 Hz; a row of 1 must stop at 4 Hz.
    const Case cases[] = {
        { "1 Hz", 1.0f, 0.0f, 1.0 },
        { "1 Hz + row 0.25", 1.0f, 0.25f, 2.0 },
        { "1 Hz + row 1 held at 4 Hz", 1.0f, 1.0f, 4.0 },
    };

    for (const auto& c : cases)
    {
        MainStageProbe probe;
        probe.rate = c.rate;
        probe.rateRowValue = c.rateRow;
        probe.depth = 5.0f;
        // Blocks of 512 give one delay reading every 11.6 ms at 44.1 kHz, fine enough to place the
        // crossings.
        probe.spacing = 512;
        // About 3.2 s of impulses, 275 blocks, so even the 1 Hz case crosses the middle several
        // times.
        probe.numImpulses = (int) (3.2 * 44100.0 / 512.0);
        probe.run();

        // A depth of 5 ms sweeps from 1 to 6 ms, so the crossings are taken at 3.5 ms; the
        // tolerance is 2 %.
        EXPECT_NEAR (probe.sweepHz (1.0, 6.0), c.expectedHz, c.expectedHz * 0.02) << c.what;
    }
}

TEST (MegaChorus, BlockSizeDoesNotChangeTheOutput)
{
    const int n = 10000;
    const auto inL = noise (n, 21), inR = noise (n, 22);

    // A fresh chorus for each block size, so only the block size differs between renders.
    auto render = [&] (int blockSize) {
        quillon::MegaChorus chorus;
        chorus.setMix (0.45f);
        chorus.setDepth (8.0f);
        chorus.setRate (1.5f);
        chorus.setLowpassFrequency (300.0f);
        chorus.setSampleRate (48000.0);

        std::vector<float> left = inL, right = inR;

        processInBlocks (chorus, left, right, blockSize);

        // The right channel is appended to the left, so one vector comparison covers both.
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    const auto whole = render (n); // longer than one pass of 4096

    // Exact equality: the output must not depend on where the block boundaries fall.
    for (int blockSize : { 1, 64, 4096 })
        EXPECT_EQ (render (blockSize), whole) << "blocks of " << blockSize;
}

TEST (MegaChorus, NonFiniteInputEntersAsSilence)
{
    const double fs = 44100.0;
    quillon::MegaChorus chorus, reference;

    // Two identically set units: one gets the non-finite samples, the other zeros at the same
    // positions.
    for (auto* c : { &chorus, &reference })
    {
        c->setMix (0.5f);
        c->setLowpassFrequency (200.0f);
        c->setSampleRate (fs);
    }

    auto l1 = sine (2048, 220.0, fs, 0.5f), r1 = sine (2048, 330.0, fs, 0.5f);
    auto l2 = l1, r2 = r1;
    l1[100] = std::numeric_limits<float>::quiet_NaN();
    r1[200] = -std::numeric_limits<float>::infinity();
    l2[100] = 0.0f;
    r2[200] = 0.0f;

    chorus.processStereo (l1.data(), r1.data(), 2048);
    reference.processStereo (l2.data(), r2.data(), 2048);

    EXPECT_TRUE (allFinite (l1) && allFinite (r1)) << "output stays finite";
    // Exact equality with the zero-input reference shows a non-finite sample acts as a zero
    // sample, with no lasting effect.
    EXPECT_EQ (l1, l2) << "a NaN sample acts as a zero sample (left)";
    EXPECT_EQ (r1, r2) << "an infinite sample acts as a zero sample (right)";
}

//==============================================================================
// Level meter
//==============================================================================
struct RecordingListener : public quillon::LevelMeter::Listener
{
    // The order vector and tag are optional. Listeners sharing one vector record the order in
    // which the meter called them.
    explicit RecordingListener (std::vector<int>* order = nullptr, int tag = 0) : callOrder (order), id (tag) {}

    void peakLevelsChanged (float l, float r) override
    {
        peaks.push_back ({ l, r });
        if (callOrder != nullptr)
            callOrder->push_back (id);
    }

    void rmsLevelsChanged (float l, float r) override { rms.push_back ({ l, r }); }

    std::vector<std::pair<float, float>> peaks, rms;
    std::vector<int>* callOrder;
    int id;
};

// A block holding a constant per channel. Channels past the second get 1.0, which would show if
// the meter measured them.
juce::AudioBuffer<float> constantBlock (int channels, int numSamples, float left, float right)
{
    juce::AudioBuffer<float> b (channels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, left);
        if (channels > 1)
            b.setSample (1, i, right);
        for (int ch = 2; ch < channels; ++ch)
            b.setSample (ch, i, 1.0f);
    }

    return b;
}

TEST (LevelMeter, HandsOverCompleteRunsOnlyWhenTheLastWasTaken)
{
    quillon::LevelMeter meter ("Meter");
    meter.stopTimer(); // the test drives the ticks
    // RMS mode on, so rmsLevelsChanged is recorded too.
    meter.setRmsMode (true);
    RecordingListener listener;
    meter.addListener (&listener);

    // 1000 samples: runs of 0.1, 0.2 and 0.3 (magnitudes; signs alternate per channel), then 232 of 0.4.
    juce::AudioBuffer<float> block (2, 1000);

    for (int i = 0; i < 1000; ++i)
    {
        // Runs of 256 samples: 0.1, 0.2 and 0.3, then 232 samples of 0.4 from index 768 to 999.
        const float v = i < 256 ? 0.1f : i < 512 ? 0.2f
                                     : i < 768   ? 0.3f
                                                 : 0.4f;
        // The left sign alternates, so peaks are magnitudes; the right carries half the left's
        // level.
        block.setSample (0, i, (i % 2) ? v : -v);
        block.setSample (1, i, 0.5f * v);
    }

    meter.timerCallback();
    EXPECT_TRUE (listener.peaks.empty()) << "nothing ready before any push";

    meter.pushSamples (block);
    meter.timerCallback();
    // One call for the first run. Runs two and three completed while it was untaken and were
    // dropped.
    ASSERT_EQ (listener.peaks.size(), 1u);
    EXPECT_FLOAT_EQ (listener.peaks[0].first, 0.1f) << "the first run; the second and third were dropped";
    EXPECT_FLOAT_EQ (listener.peaks[0].second, 0.05f);
    // The RMS of a constant 0.1 run is 0.1.
    EXPECT_NEAR (listener.rms[0].first, 0.1f, 1.0e-7f);

    meter.timerCallback();
    EXPECT_EQ (listener.peaks.size(), 1u) << "a taken run is not measured twice";

    // 24 more samples complete the run of 232 x 0.4 + 24 x 0.5, handed over with the next sample.
    meter.pushSamples (constantBlock (2, 24, 0.5f, 0.25f));
    meter.timerCallback();
    EXPECT_EQ (listener.peaks.size(), 1u) << "a complete run waits for the next sample";

    meter.pushSamples (constantBlock (2, 1, 0.0f, 0.0f));
    meter.timerCallback();
    ASSERT_EQ (listener.peaks.size(), 2u);
    EXPECT_FLOAT_EQ (listener.peaks[1].first, 0.5f);
    EXPECT_FLOAT_EQ (listener.peaks[1].second, 0.25f);
    // sqrt((232 × 0.16 + 24 × 0.25) / 256) ≈ 0.410 on the left; the right, at half level, gives
    // about 0.205.
    EXPECT_NEAR (listener.rms[1].first, std::sqrt ((232.0 * 0.16 + 24.0 * 0.25) / 256.0), 1.0e-6);
    EXPECT_NEAR (listener.rms[1].second, std::sqrt ((232.0 * 0.04 + 24.0 * 0.0625) / 256.0), 1.0e-6);

    // Removed before the listener goes out of scope.
    meter.removeListener (&listener);
}

TEST (LevelMeter, ChannelLayouts)
{
    struct Case
    {
        const char* what;
        int channels;
        float left, right;
        float expectLeft, expectRight;
        bool expectCall;
    };
    const Case cases[] = {
        { "stereo", 2, -0.7f, 0.3f, 0.7f, 0.3f, true },
        { "mono drives both", 1, -0.6f, 0.0f, 0.6f, 0.6f, true },
        { "three channels ignored", 3, 0.9f, 0.9f, 0.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        quillon::LevelMeter meter ("Meter");
        meter.stopTimer();
        RecordingListener listener;
        meter.addListener (&listener);

        // 257 samples: a complete run of 256, and one more sample to hand it over.
        meter.pushSamples (constantBlock (c.channels, 257, c.left, c.right));
        meter.timerCallback();

        ASSERT_EQ (listener.peaks.size(), c.expectCall ? 1u : 0u) << c.what;

        if (c.expectCall)
        {
            EXPECT_FLOAT_EQ (listener.peaks[0].first, c.expectLeft) << c.what;
            EXPECT_FLOAT_EQ (listener.peaks[0].second, c.expectRight) << c.what;
            // With RMS mode off only peakLevelsChanged is called.
            EXPECT_TRUE (listener.rms.empty()) << c.what << ": RMS mode is off by default";
        }
    }
}

TEST (LevelMeter, PeakRisesAtOnceAndFallsByTheReleaseFactorPerTick)
{
    quillon::LevelMeter meter ("Meter");
    meter.stopTimer();
    RecordingListener listener;
    meter.addListener (&listener);

    // Release factor per tick, computed as exp(ln 0.368 / 0.48) and checked against 0.1246.
    const auto release = std::exp (std::log (0.368) / (24.0 * 20.0 * 0.001));
    EXPECT_NEAR (release, 0.1246, 1.0e-4);

    // A run is handed over with the first sample of the next push, so each push of 256 samples
    // hands over the run of the push before it.
    meter.pushSamples (constantBlock (2, 256, 1.0f, 1.0f));

    // Each tick reports the run handed over by that loop's push. The peaks are 1.0, then release,
    // release² and release³.
    for (int tick = 0; tick < 4; ++tick)
    {
        meter.pushSamples (constantBlock (2, 256, 0.0f, 0.0f));
        meter.timerCallback();
    }

    ASSERT_EQ (listener.peaks.size(), 4u);
    EXPECT_FLOAT_EQ (listener.peaks[0].first, 1.0f) << "full scale shows at once";

    for (size_t k = 1; k < 4; ++k)
        EXPECT_NEAR (listener.peaks[k].first, std::pow (release, (double) k), 1.0e-6) << "tick " << k << " after silence";

    // A NaN run counts as silence and leaves the follower usable.
    meter.pushSamples (constantBlock (2, 256, std::numeric_limits<float>::quiet_NaN(), 0.0f));
    meter.pushSamples (constantBlock (2, 256, 0.5f, 0.5f));
    meter.timerCallback();
    meter.pushSamples (constantBlock (2, 1, 0.0f, 0.0f));
    meter.timerCallback();
    ASSERT_EQ (listener.peaks.size(), 6u);
    EXPECT_TRUE (std::isfinite (listener.peaks[4].first)) << "NaN run";
    // 0.5 shows at once after the decay, because the peak rises immediately.
    EXPECT_FLOAT_EQ (listener.peaks[5].first, 0.5f) << "after a NaN run";
}

TEST (LevelMeter, ListenersAndTimer)
{
    quillon::LevelMeter meter ("Meter");
    EXPECT_EQ (meter.getName(), "Meter");
    EXPECT_TRUE (meter.isTimerRunning()) << "the timer runs from construction";
    // Integer division: 1000 / 24 is a 41 ms interval.
    EXPECT_EQ (meter.getTimerInterval(), 1000 / 24) << "24 Hz";
    meter.stopTimer();

    std::vector<int> order;
    RecordingListener first (&order, 1), second (&order, 2);
    meter.addListener (&first);
    meter.addListener (&second);
    // first is added a second time, which must not make it be called twice.
    meter.addListener (&first);

    // 257 samples hand over one run and leave one sample in the next.
    meter.pushSamples (constantBlock (2, 257, 0.5f, 0.5f));
    meter.timerCallback();
    EXPECT_EQ (order, (std::vector<int> { 2, 1 })) << "most recently added first, a double add kept once";

    meter.removeListener (&second);
    // The leftover sample and 255 of these complete a run; the last sample hands it over.
    meter.pushSamples (constantBlock (2, 256, 0.5f, 0.5f));
    meter.timerCallback();
    EXPECT_EQ (order, (std::vector<int> { 2, 1, 1 })) << "a removed listener is not told";

    // With nothing pushed (no editor open), ticks tell nobody.
    for (int i = 0; i < 5; ++i)
        meter.timerCallback();

    EXPECT_EQ (order.size(), 3u);
}

TEST (LevelMeter, ConcurrentHandOffNeverTearsARun)
{
    // The audio thread pushes runs that are each entirely 0.25 or entirely 1.0 while the message
    // side polls as fast as it can; a run read while being written would show an RMS in between.
    quillon::LevelMeter meter ("Meter");
    meter.stopTimer();
    meter.setRmsMode (true);
    RecordingListener listener;
    meter.addListener (&listener);

    // done tells the poller to stop; taken tells the pusher how many runs the poller has seen, so
    // it can stop early.
    std::atomic<bool> done { false };
    std::atomic<size_t> taken { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 64);

        // Runs until the poller has taken enough runs, however the two threads are scheduled.
        for (int run = 0; run < 50000000 && taken.load() < 200; ++run)
        {
            // Alternates between 0.25 and 1.0 on each pass, so neighbouring runs always differ.
            const float v = (run % 2) ? 1.0f : 0.25f;
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), v, 64);

            for (int part = 0; part < 4; ++part)
                meter.pushSamples (block);
        }

        done = true;
    });

    while (! done)
    {
        meter.timerCallback();
        taken = listener.rms.size();
    }

    audio.join();
    // A last tick after the join takes any run handed over at the end.
    meter.timerCallback();

    ASSERT_GT (listener.rms.size(), 10u) << "the poller took runs while the pusher ran";

    for (size_t k = 0; k < listener.rms.size(); ++k)
    {
        const auto l = listener.rms[k].first;
        // A constant run's RMS is its value, so anything other than 0.25 or 1.0 means samples from
        // two runs were mixed.
        ASSERT_TRUE (std::abs (l - 0.25f) < 1.0e-6f || std::abs (l - 1.0f) < 1.0e-6f)
            << "run " << k << " has RMS " << l << ": torn between two runs";
        // Both channels of a run hold the same value, so unequal channels mean left and right came
        // from different runs.
        ASSERT_EQ (l, listener.rms[k].second) << "run " << k << ": channels from different runs";
    }
}

} // namespace

// The chorus's float delay times and sweeps against the exact ones (the library-maths switch),
// with the rate, depth, mix and split moved sample by sample by rows, on a bass-like signal with
// bright harmonics: within -100 dB of the signal.
TEST (MegaChorus, FloatDelayTimesStayWithinMinus100DecibelsOfTheExactOnes)
{
    TestMatrix matrix;
    // Pointers to the four rows the chorus reads, filled below with slow sines.
    float* rows[] = { matrix.writableRow (21), matrix.writableRow (22), matrix.writableRow (23), matrix.writableRow (24) };

    for (int i = 0; i < quillon::ModulationMatrix::rowLength; ++i)
    {
        // Small, slow sines at different speeds, so rate, depth, mix and split all change sample
        // by sample.
        rows[0][i] = 0.2f * (float) std::sin (0.002 * i);
        rows[1][i] = 0.3f * (float) std::sin (0.0013 * i);
        rows[2][i] = 0.1f * (float) std::sin (0.0007 * i);
        rows[3][i] = 0.002f * (float) std::sin (0.0005 * i);
    }

    const auto render = [&matrix] (bool exact) {
        // Sets the global switch before the chorus is built and run.
        quillon::ApproximateMaths::setExact (exact);
        quillon::MegaChorus chorus;
        chorus.setModulationMatrix (&matrix);
        chorus.rateRow = 21;
        chorus.depthRow = 22;
        chorus.mixRow = 23;
        chorus.lowpassRow = 24;
        chorus.setRate (1.5f);
        chorus.setDepth (9.0f);
        chorus.setMix (0.5f);
        chorus.setLowpassFrequency (120.0f);
        chorus.setSampleRate (48000.0);

        // A saw-like bass at 55 Hz, 40 harmonics, different in each channel.
        std::vector<float> left (96000), right (96000);

        for (size_t i = 0; i < left.size(); ++i)
        {
            double l = 0.0, r = 0.0;

            for (int k = 1; k <= 40; ++k)
            {
                // The sum of sin(kω)/k over 40 harmonics gives a sawtooth-like tone: 55 Hz on the
                // left and 55.5 Hz on the right, with harmonics up to 2220 Hz.
                l += std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * k * (double) i / 48000.0) / k;
                r += std::sin (2.0 * juce::MathConstants<double>::pi * 55.5 * k * (double) i / 48000.0) / k;
            }

            left[i] = (float) (0.4 * l);
            right[i] = (float) (0.4 * r);
        }

        // Processed in blocks of 512 samples.
        forEachBlock ((int) left.size(), 512, [&] (int start, int n) { chorus.processStereo (left.data() + start, right.data() + start, n); });

        // Sets the switch back to false whichever path was rendered, so the setting does not carry
        // into later tests.
        quillon::ApproximateMaths::setExact (false);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    const auto exact = render (true);
    const auto approximate = render (false);
    double difference = 0.0, signal = 0.0;

    for (size_t i = 0; i < exact.size(); ++i)
    {
        // Energy of the difference between the two renders, against the energy of the exact
        // render.
        difference += ((double) approximate[i] - exact[i]) * ((double) approximate[i] - exact[i]);
        signal += (double) exact[i] * exact[i];
    }

    // A non-zero difference shows the approximate render really took a different path.
    EXPECT_GT (difference, 0.0) << "the float path is the one taken";
    // −100 dB means the difference energy is below 1e-10 of the signal energy.
    EXPECT_LT (10.0 * std::log10 (difference / signal), -100.0);
}
