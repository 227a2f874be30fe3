/*
 * Tests the engine's Overdrive, Waveshaper, Amp and LowpassHighpass units against references
 * worked out directly: tanh of the drive, the six-stage arctangent chain in shapeReference(), and
 * PlainLowpassHighpass, a per-sample loop over JUCE's ladder filters or the engine's own. Input
 * comes from ramp() and negated() or from the support signals (sine, noise). Modulation comes from
 * a TestMatrix whose rows are filled and then given to a unit's row fields before it processes.
 * Several tests switch ApproximateMaths::setExact() to compare the engine's approximations with
 * the library's functions, and set it back to false afterwards because the setting outlives the
 * test. The non-finite cases check that NaN and infinity count as silence and leave nothing behind
 * in a unit's state.
 */
#include "engine/ApproximateMaths.h"
#include "engine/Silence.h"
#include "engine/effects/Amp.h"
#include "engine/effects/LowpassHighpass.h"
#include "engine/modulation/ModulationMatrix.h"
#include "support/Signals.h"
#include "support/TestMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

namespace
{

using namespace vorlune::test;

//==============================================================================
std::vector<float> ramp (int n, float from, float to)
{
    // n evenly spaced values from `from` to `to`, both ends included. n must be at least 2: with n
    // = 1 the single value divides zero by zero. For example, ramp (401, -1.5f, 1.5f) steps by 3 /
    // 400 = 0.0075, and index 200 lands exactly on 0 because 200 / 400 is exact in float.
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = from + (to - from) * (float) i / (float) (n - 1);

    return v;
}

// Takes the vector by value, so the caller's copy is untouched. It feeds the right channel the
// mirror of the left, which lets a test check the output's odd symmetry.
std::vector<float> negated (std::vector<float> v)
{
    for (auto& x : v)
        x = -x;

    return v;
}

/** The six-stage arctangent chain written out directly from its maths, for a constant strength b. */
double shapeReference (double x, double b)
{
    // The normaliser e grows with the strength and is capped at 8, a cap reached only from b =
    // 21.875 up. For b = 2, e = 1.64 and x = 1: the first stage gives atan (2) / atan (2) = 1,
    // times -1, divided by 1.64, which is -0.6098.
    const double e = std::min (8.0, 0.32 * b + 1.0);

    // Stages 0, 2 and 4 invert, so the chain as a whole flips polarity. Each stage's result is
    // rounded to float, which keeps float's rounding between stages in the reference.
    for (int stage = 0; stage < 6; ++stage)
    {
        const double s = (stage % 2 == 0) ? -1.0 : 1.0;
        x = (double) (float) (std::atan (x * b) / std::atan (b) * s / e);
    }

    return x;
}

//==============================================================================
// Overdrive

struct DriveCase
{
    // One parameterised overdrive case. The drive the unit should reach is the amount plus 4 times
    // the row value.
    const char* name;
    float amount;
    float rowValue;      // NaN: no matrix
    float expectedDrive; // 1 or less: the unit passes the input unchanged
};

// Each case names a DriveCase from the list instantiated below.
class OverdriveTransfer : public ::testing::TestWithParam<DriveCase>
{};

TEST_P (OverdriveTransfer, MatchesTanhOfDriveOrPassesThrough)
{
    // reset() after setAmount() starts the unit at its target. Without it the amount glides there,
    // as AmountGlidesLinearlyOver1323Samples measures.
    const auto c = GetParam();
    TestMatrix matrix;
    quillon::Overdrive drive;

    // Row 20 has no meaning of its own: the unit reads whichever row modulationRow names, and only
    // once a matrix is set.
    if (! std::isnan (c.rowValue))
    {
        matrix.fillRow (20, c.rowValue);
        drive.setModulationMatrix (&matrix);
        drive.modulationRow = 20;
    }

    drive.setAmount (c.amount);
    drive.reset();

    // 401 steps across ±1.5 take in both the nearly linear middle and the saturated ends. The
    // right channel gets the mirror image.
    auto left = ramp (401, -1.5f, 1.5f);
    auto right = negated (left);
    const auto input = left;

    drive.processStereo (left.data(), right.data(), (int) left.size());

    // The block path's tanh is the engine's SIMD approximation, within 2e-7; a bypass is exact.
    const float tolerance = c.expectedDrive > 1.0f ? 2.0e-7f : 0.0f;

    // Every sample is checked on both channels. A bypassed case has a tolerance of zero, so the
    // unit must return its input bit for bit.
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float expected = c.expectedDrive > 1.0f ? std::tanh (c.expectedDrive * input[i]) : input[i];
        ASSERT_NEAR (left[i], expected, tolerance) << c.name << " at x = " << input[i];
        ASSERT_NEAR (right[i], -expected, tolerance) << c.name << " (right) at x = " << input[i];
    }
}

// Worked rows: 1 + 4 × 0.25 = 2; 2.5 + 4 × (-0.5) = 0.5, which bypasses; 2 + 4 × (-0.25) = exactly
// 1, which also bypasses, since only a drive above 1 shapes. The test names use the case index
// because the case names hold spaces.
INSTANTIATE_TEST_SUITE_P (Amounts, OverdriveTransfer, ::testing::Values (DriveCase { "off", 1.0f, NAN, 1.0f }, DriveCase { "1.5", 1.5f, NAN, 1.5f }, DriveCase { "2.5", 2.5f, NAN, 2.5f }, DriveCase { "max", 4.0f, NAN, 4.0f }, DriveCase { "unmodulated row", 2.5f, 0.0f, 2.5f }, DriveCase { "row pushes 1 to 2", 1.0f, 0.25f, 2.0f }, DriveCase { "row pulls 2.5 to 0.5 (bypass)", 2.5f, -0.5f, 0.5f }, DriveCase { "row pulls 2 to exactly 1 (bypass)", 2.0f, -0.25f, 1.0f }),
                          [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

// 4800 samples of 100 Hz at 48 kHz are ten whole cycles.
TEST (Overdrive, FullScaleSineAtMaximumBecomesNearlySquare)
{
    quillon::Overdrive drive;
    drive.setAmount (4.0f);
    drive.reset();

    // With a drive of 4, |tanh (4 sin)| passes 0.9 wherever |sin| > atanh (0.9) / 4 ≈ 0.368. That
    // is about 76 % of a cycle, which clears the half the test asks for.
    auto left = sine (4800, 100.0, 48000.0, 1.0f);
    auto right = left;
    drive.processStereo (left.data(), right.data(), (int) left.size());

    float peak = 0.0f;
    int nearRail = 0;

    for (auto x : left)
    {
        peak = std::max (peak, std::abs (x));
        nearRail += std::abs (x) > 0.9f ? 1 : 0;
    }

    EXPECT_NEAR (peak, std::tanh (4.0f), 1.0e-6f);
    EXPECT_GT (nearRail, (int) left.size() / 2) << "more than half the cycle sits near ±1";
}

// No reset(), so the drive moves from its starting value of 1 toward 4 in equal steps of 3 / 1323.
// Sample 0 already takes one step, and sample 1322 reaches exactly 4.
TEST (Overdrive, AmountGlidesLinearlyOver1323Samples)
{
    quillon::Overdrive drive;
    drive.setAmount (4.0f);

    // A constant input of 0.1 stays in tanh's invertible range, so each output gives back the
    // drive it was made with.
    std::vector<float> left (2000, 0.1f), right (2000, 0.1f);
    drive.processStereo (left.data(), right.data(), (int) left.size());

    // The drive each sample used, recovered from y = tanh (d × 0.1).
    auto driveAt = [&] (size_t i) { return std::atanh ((double) left[i]) / 0.1; };

    EXPECT_NEAR (driveAt (0), 1.0 + 3.0 / 1323.0, 1.0e-3) << "the glide starts at once";
    // Sample 661 has taken 662 steps: 1 + 3 × 662 / 1323 ≈ 2.501.
    EXPECT_NEAR (driveAt (661), 2.5, 2.0e-3) << "halfway";

    // The backward slack of 1e-4 covers the rounding in atanh. A drop larger than that fails.
    for (size_t i = 1; i < 1323; ++i)
        ASSERT_GT (driveAt (i), driveAt (i - 1) - 1.0e-4) << "rises steadily at " << i;

    for (size_t i = 1322; i < left.size(); ++i)
        ASSERT_EQ (left[i], std::tanh (4.0f * 0.1f)) << "settled at " << i;
}

TEST (Overdrive, ProcessSampleAddsExternalModulation)
{
    struct Case
    {
        float amount, external, expectedDrive;
    };

    for (auto c : { Case { 1.0f, 1.5f, 2.5f }, Case { 3.0f, 0.0f, 3.0f }, Case { 3.0f, -2.5f, 0.5f } })
    {
        quillon::Overdrive drive;
        drive.setAmount (c.amount);
        drive.reset();
        drive.externalModulation = c.external;

        for (float x : { -1.0f, -0.3f, 0.0f, 0.45f, 1.2f })
        {
            const float expected = c.expectedDrive > 1.0f ? std::tanh (c.expectedDrive * x) : x;
            EXPECT_EQ (drive.processSample (x), expected) << "amount " << c.amount << " external " << c.external << " x " << x;
        }
    }
}

//==============================================================================
// Waveshaper

class WaveshaperTransfer : public ::testing::TestWithParam<float>
{};

// Runs each strength in WaveshaperTransfer's list on a ramp and checks three things: the reference
// chain within 1e-6, a right channel that is exactly the negative of the left, and a negative
// output for every positive input.
TEST_P (WaveshaperTransfer, MatchesSixArctangentStagesAndInvertsPolarity)
{
    const float amount = GetParam();
    quillon::Waveshaper shaper;
    shaper.setAmount (amount);
    shaper.reset();

    auto left = ramp (401, -1.5f, 1.5f);
    auto right = negated (left);
    const auto input = left;

    shaper.processStereo (left.data(), right.data(), (int) left.size());

    for (size_t i = 0; i < input.size(); ++i)
    {
        const double expected = shapeReference (input[i], amount);
        ASSERT_NEAR (left[i], expected, 1.0e-6) << "amount " << amount << " x = " << input[i];
        ASSERT_EQ (right[i], -left[i]) << "odd symmetry, amount " << amount << " x = " << input[i];

        if (input[i] > 0.0f)
        {
            ASSERT_LT (left[i], 0.0f) << "three inverting stages flip polarity, x = " << input[i];
        }
    }

    // ±1 in: the first stage lands on ±1 / e, so the whole chain stays well inside ±1 / e.
    const double e = 0.32 * amount + 1.0;
    EXPECT_LT (std::abs (left.back()), 1.0 / e) << "amount " << amount;
}

INSTANTIATE_TEST_SUITE_P (Amounts, WaveshaperTransfer, ::testing::Values (1.5f, 2.0f, 3.0f, 4.0f));

// There is no reset() here: an amount of 1 or less bypasses at once, without a glide settling
// first. The output must equal the input bit for bit on both channels.
TEST (Waveshaper, AmountOfOneOrLessIsBitExactBypass)
{
    for (float amount : { 1.0f, 0.5f })
    {
        quillon::Waveshaper shaper;
        shaper.setAmount (amount);

        auto left = ramp (101, -2.0f, 2.0f);
        auto right = negated (left);
        const auto inL = left;
        const auto inR = right;

        shaper.processStereo (left.data(), right.data(), (int) left.size());

        EXPECT_EQ (left, inL) << "amount " << amount;
        EXPECT_EQ (right, inR) << "amount " << amount;
    }
}

// The first block must already differ from its input at sample 10. The second block of 2000
// samples must match the settled reference, so the glide ends within the first block.
TEST (Waveshaper, SwitchesOnAtOnceGlidesAndBypassesAtOnceWhenTurnedDown)
{
    quillon::Waveshaper shaper;
    const auto input = sine (2000, 220.0, 48000.0, 0.8f);

    shaper.setAmount (2.0f);

    auto left = input, right = input;
    shaper.processStereo (left.data(), right.data(), (int) left.size());
    EXPECT_NE (left[10], input[10]) << "shaping starts in the first block";

    // A second long block runs with the glide complete.
    left = input;
    right = input;
    shaper.processStereo (left.data(), right.data(), (int) left.size());

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (left[i], shapeReference (input[i], 2.0), 1.0e-6) << "settled at " << i;

    // Turned back to 1: bypassed from the very next block, no glide back.
    shaper.setAmount (1.0f);
    left = input;
    right = input;
    shaper.processStereo (left.data(), right.data(), (int) left.size());
    EXPECT_EQ (left, input);
}

// Drives the strength to zero and below through the matrix, where atan (b) in a stage's normaliser
// would be 0 or negative. The output must stay finite and within ±1.
TEST (Waveshaper, ModulatedStrengthAtOrBelowZeroStaysFiniteAndBounded)
{
    struct Case
    {
        const char* name;
        float rowValue;
    };

    // With an amount of 1.5 the strength is 1.5 + 4 × row: -0.375 gives exactly 0, and -1 gives
    // -2.5.
    for (auto c : { Case { "b exactly 0", -0.375f }, Case { "b = -2.5", -1.0f } })
    {
        TestMatrix matrix;
        matrix.fillRow (15, c.rowValue);

        quillon::Waveshaper shaper;
        shaper.setModulationMatrix (&matrix);
        shaper.modulationRow = 15;
        shaper.setAmount (1.5f);
        shaper.reset();

        auto left = ramp (201, -1.0f, 1.0f);
        auto right = left;
        const auto input = left;

        shaper.processStereo (left.data(), right.data(), (int) left.size());

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i])) << c.name << " x = " << input[i];
            ASSERT_LE (std::abs (left[i]), 1.0f) << c.name << " x = " << input[i];
        }

        if (c.rowValue == -0.375f)
        {
            // b = 0 makes every stage linear: the first stage still uses the unmodulated
            // strength for its normaliser (e = 1.48), the others e = 1.
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR (left[i], -input[i] / 1.48f, 1.0e-6f) << c.name << " x = " << input[i];
        }
    }
}

// The engine's arctangents in float against the library's in double, with the strength held,
// gliding to a new amount, pushed sample by sample by a row, and at exactly 0 (where a stage is a
// straight line): the six stages stay within a few units of the last place of float.
TEST (Waveshaper, SimdArctangentsStayWithinFloatPrecisionOfTheLibrarys)
{
    // The modulated row holds -0.375 every 97th sample, which makes the strength exactly 0 while
    // the amount is 1.5, and a slow sine elsewhere. Row 16 is left at zero for the unmodulated
    // render.
    TestMatrix matrix;
    float* row = matrix.writableRow (15);

    for (int i = 0; i < quillon::ModulationMatrix::rowLength; ++i)
        row[i] = i % 97 == 0 ? -0.375f : 0.3f * (float) std::sin (0.01 * i);

    // Renders 8192 noise samples per channel in blocks of 512, with the library's functions
    // (exact) or the engine's. Both channels are returned in one vector so a single loop compares
    // them.
    const auto render = [&matrix] (bool exact, bool modulated) {
        quillon::ApproximateMaths::setExact (exact);
        quillon::Waveshaper shaper;
        shaper.setModulationMatrix (&matrix);
        shaper.modulationRow = modulated ? 15 : 16;
        shaper.setAmount (1.5f);
        shaper.reset();

        auto left = noise (8192, 3, 1.2f), right = noise (8192, 4, 1.2f);

        for (int start = 0; start < 8192; start += 512)
        {
            // Changing the amount at sample 2048 makes the later blocks run while the strength
            // glides, not only while it is held.
            if (start == 2048)
                shaper.setAmount (3.0f); // a glide over the next blocks

            shaper.processStereo (left.data() + start, right.data() + start, 512);
        }

        // Setting it back to false keeps the engine's approximations on for the tests that follow.
        quillon::ApproximateMaths::setExact (false);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    for (bool modulated : { false, true })
    {
        const auto library = render (true, modulated);
        const auto engine = render (false, modulated);
        double worst = 0.0;

        for (size_t i = 0; i < library.size(); ++i)
            worst = std::max (worst, std::abs ((double) engine[i] - library[i]));

        EXPECT_LT (worst, 1.0e-6) << (modulated ? "modulated" : "held and gliding");
        // Shows that the library render is not close to silence, which would make the error bound
        // meaningless.
        EXPECT_GT (rms (library), 0.1);
    }
}

//==============================================================================
// Amp

TEST (Amp, DefaultsPassTheSignalUnchanged)
{
    // A fixed seed makes the random input the same on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> dist (-1.5f, 1.5f);

    std::vector<float> left (1024), right (1024);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = dist (random);
        right[i] = dist (random);
    }

    const auto inL = left, inR = right;

    // Only a sample rate is set. With the default settings the output must equal the input bit for
    // bit.
    Amp amp;
    amp.setSampleRate (48000.0);
    amp.processStereo (left.data(), right.data(), (int) left.size());

    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);
}

TEST (Amp, DriveThenShapeReadingRowsFromTheMatrixItIsGiven)
{
    // The waveshaper gets no modulation row, so its strength stays at the set distortion amount of
    // 3.
    TestMatrix matrix;
    matrix.fillRow (14, 0.25f); // drive 1 + 4 × 0.25 = 2

    Amp amp;
    amp.setModulationMatrix (&matrix);
    amp.overdrive.modulationRow = 14;
    amp.waveshaper.modulationRow = quillon::ModulationMatrix::noModulationRow;
    amp.setDistortionAmount (3.0f);
    amp.reset();

    auto left = ramp (301, -1.0f, 1.0f);
    auto right = left;
    const auto input = left;

    amp.processStereo (left.data(), right.data(), (int) left.size());

    // The overdrive runs first and the waveshaper second: the reference shapes tanh (2x) with a
    // strength of 3.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (left[i], shapeReference (std::tanh (2.0f * input[i]), 3.0), 1.0e-6) << "x = " << input[i];
}

// Puts NaN, +infinity and -infinity at samples 100 to 102 on the left and 200 to 202 on the right.
// They must come out as finite values, and those checked come out as exactly 0.
TEST (Amp, NonFiniteInputBecomesSilenceAndLeavesNoTrace)
{
    Amp amp;
    amp.setDriveAmount (3.0f);
    amp.setDistortionAmount (2.5f);
    amp.reset();

    auto left = sine (512, 440.0, 44100.0, 0.7f);
    auto right = left;
    const float bad[] = { NAN, INFINITY, -INFINITY };

    for (int k = 0; k < 3; ++k)
    {
        left[(size_t) (100 + k)] = bad[k];
        right[(size_t) (200 + k)] = bad[k];
    }

    amp.processStereo (left.data(), right.data(), (int) left.size());

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;

    EXPECT_EQ (left[100], 0.0f);
    EXPECT_EQ (right[201], 0.0f);

    // Nothing carries over: a clean block matches a fresh unit's output.
    auto clean = sine (512, 440.0, 44100.0, 0.7f);
    auto cleanRight = clean;
    amp.processStereo (clean.data(), cleanRight.data(), (int) clean.size());

    Amp fresh;
    fresh.setDriveAmount (3.0f);
    fresh.setDistortionAmount (2.5f);
    fresh.reset();
    auto expected = sine (512, 440.0, 44100.0, 0.7f);
    auto expectedRight = expected;
    fresh.processStereo (expected.data(), expectedRight.data(), (int) expected.size());

    EXPECT_EQ (clean, expected);
}

//==============================================================================
// Low-pass/high-pass

/** Gain in dB of a quiet sine (kept in the ladders' linear range) through the unit. */
double gainDb (LowpassHighpass& unit, double sampleRate, double frequency)
{
    // Half a second of the sine at 0.01 amplitude. The level is measured from 0.25 s on, so the
    // filters' start-up is left out. At 48 kHz that is 24000 samples, with the measurement from
    // sample 12000. The -200 dB floor gives a number instead of minus infinity for a silent
    // output.
    const int n = (int) (sampleRate * 0.5);
    auto left = sine (n, frequency, sampleRate, 0.01f);
    auto right = left;
    const auto input = left;

    unit.processStereo (left.data(), right.data(), n);

    const auto settle = (size_t) (sampleRate * 0.25);
    return juce::Decibels::gainToDecibels (rms (left, settle) / rms (input, settle), -200.0);
}

// JUCE's ladder scales its output by 1.2 (+1.6 dB), and its resonance floor of 0.1 takes a little
// of that back in low-pass mode, so the two ladders in series pass about +1.5 dB, not 0 dB; the
// 20 kHz low-pass trims the highest probes at 44.1 kHz to about +0.5 dB.
constexpr double passbandDb = 1.4;
// So the passband may lie anywhere from 0.3 dB to 2.5 dB.
constexpr double passbandToleranceDb = 1.1;

struct FilterCase
{
    double sampleRate;
    float cutoff;
};

class FilterResponse : public ::testing::TestWithParam<FilterCase>
{};

// The high-pass sits at 1 Hz to keep it out of the way. The probes are an octave of three below
// the cut-off, the cut-off itself, and two octaves above. For 4000 Hz the top probe is 16 kHz,
// still under the Nyquist frequency of 44.1 kHz.
TEST_P (FilterResponse, LowpassPassesBelowAndCutsAboveTheCutoff)
{
    const auto c = GetParam();

    auto measure = [&] (double frequency) {
        LowpassHighpass unit;
        unit.setLowpassCutoff (c.cutoff);
        unit.setHighpassCutoff (1.0f);
        unit.setLowpassResonance (0.0f);
        unit.setHighpassResonance (0.0f);
        unit.setSampleRate (c.sampleRate);
        return gainDb (unit, c.sampleRate, frequency);
    };

    const double below = measure (c.cutoff / 8.0);
    const double at = measure (c.cutoff);
    const double above = measure (c.cutoff * 4.0);

    EXPECT_NEAR (below, passbandDb, passbandToleranceDb) << "passband, cut-off " << c.cutoff << " Hz at " << c.sampleRate;
    EXPECT_LT (at, -1.0) << "at the cut-off";
    EXPECT_GT (at, -9.0) << "at the cut-off";
    EXPECT_LT (above, -35.0) << "two octaves above, cut-off " << c.cutoff << " Hz at " << c.sampleRate;
}

TEST_P (FilterResponse, HighpassCutsBelowAndPassesAboveTheCutoff)
{
    const auto c = GetParam();
    // A fifth of the low-pass cut-offs, so 250 Hz becomes 50 Hz. Its probes then fall at 12.5 Hz
    // and 400 Hz, with the low-pass open at 20 kHz.
    const float cutoff = c.cutoff / 5.0f;

    auto measure = [&] (double frequency) {
        LowpassHighpass unit;
        unit.setLowpassCutoff (20000.0f);
        unit.setHighpassCutoff (cutoff);
        unit.setLowpassResonance (0.0f);
        unit.setHighpassResonance (0.0f);
        unit.setSampleRate (c.sampleRate);
        return gainDb (unit, c.sampleRate, frequency);
    };

    const double below = measure (cutoff / 4.0);
    const double above = measure (cutoff * 8.0);

    EXPECT_LT (below, -35.0) << "two octaves below, cut-off " << cutoff << " Hz at " << c.sampleRate;
    EXPECT_NEAR (above, passbandDb, passbandToleranceDb) << "passband, cut-off " << cutoff << " Hz at " << c.sampleRate;
}

// The test names read like "44100Hz_cut250": three rates times three cut-offs gives nine cases for
// each test.
INSTANTIATE_TEST_SUITE_P (RatesAndCutoffs, FilterResponse, ::testing::Values (FilterCase { 44100.0, 250.0f }, FilterCase { 44100.0, 1000.0f }, FilterCase { 44100.0, 4000.0f }, FilterCase { 48000.0, 250.0f }, FilterCase { 48000.0, 1000.0f }, FilterCase { 48000.0, 4000.0f }, FilterCase { 96000.0, 250.0f }, FilterCase { 96000.0, 1000.0f }, FilterCase { 96000.0, 4000.0f }),
                          [] (const auto& testInfo) { return std::to_string ((int) testInfo.param.sampleRate) + "Hz_cut" + std::to_string ((int) testInfo.param.cutoff); });

TEST (LowpassHighpass, MatrixCutoffEqualsTheDirectCutoffItMapsTo)
{
    // With a matrix the cut-off is 440 × 2^((135 r − 69) / 12) + the setting: row 0 adds MIDI note 0
    // (8.18 Hz), row 0.6 adds note 81 (880 Hz).
    struct Case
    {
        const char* name;
        float setting, rowValue, directCutoff;
    };
    // MIDI note 0, about 8.18 Hz. Row 0.6 gives 135 × 0.6 = 81, one octave above 69, which is 880
    // Hz. 880 + 20 = 900 and 880 + 1000 = 1880 are the direct cut-offs.
    const double noteZeroHz = 440.0 * std::pow (2.0, -69.0 / 12.0);

    for (auto c : { Case { "lpCut 20, unmodulated", 20.0f, 0.0f, (float) (20.0 + noteZeroHz) },
                    Case { "lpCut 20, row 0.6", 20.0f, 0.6f, 900.0f },
                    Case { "lpCut 1000, row 0.6", 1000.0f, 0.6f, 1880.0f } })
    {
        constexpr double rate = 48000.0;
        TestMatrix matrix;
        matrix.fillRow (26, c.rowValue);

        LowpassHighpass modulated, direct;

        modulated.setModulationMatrix (&matrix);
        modulated.lowpassCutoffRow = 26;
        modulated.setLowpassCutoff (c.setting);
        modulated.setHighpassCutoff (1.0f);

        direct.setLowpassCutoff (c.directCutoff);
        // With the matrix attached, the modulated unit's high-pass also adds note 0 from its
        // all-zero row. The direct unit gets the same 8.18 Hz added by hand.
        direct.setHighpassCutoff (1.0f + (float) noteZeroHz);

        for (auto* unit : { &modulated, &direct })
        {
            unit->setLowpassResonance (0.0f);
            unit->setHighpassResonance (0.0f);
            unit->setSampleRate (rate);
        }

        const int n = 4096;
        double maxDifference = 0.0;

        // Each block uses a new frequency, 150 + 40 × block Hz. Blocks 4 to 7 start at 4 × 4096
        // samples, about 341 ms at 48 kHz.
        for (int block = 0; block < 8; ++block)
        {
            auto a = sine (n, 150.0 + 40.0 * block, rate, 0.2f);
            auto aRight = a;
            auto b = a;
            auto bRight = a;
            modulated.processStereo (a.data(), aRight.data(), n);
            direct.processStereo (b.data(), bRight.data(), n);

            if (block < 4) // wait out the 50 ms cut-off glide and the filters' memory
                continue;

            for (int i = 0; i < n; ++i)
                maxDifference = std::max (maxDifference, (double) std::abs (a[(size_t) i] - b[(size_t) i]));
        }

        EXPECT_LT (maxDifference, 1.0e-4) << c.name;
    }
}

// The difference is taken at the cut-off between a resonance of 1 and a resonance of 0 on the same
// probe. A peak of more than 10 dB shows the resonance is in use, and a finite value shows it has
// not run away.
TEST (LowpassHighpass, FullResonancePeaksAtTheCutoffAndStaysFinite)
{
    constexpr double rate = 44100.0;

    auto measure = [&] (float resonance) {
        LowpassHighpass unit;
        unit.setLowpassCutoff (1000.0f);
        unit.setHighpassCutoff (1.0f);
        unit.setLowpassResonance (resonance);
        unit.setHighpassResonance (0.0f);
        unit.setSampleRate (rate);
        return gainDb (unit, rate, 1000.0);
    };

    const double flat = measure (0.0f);
    const double resonant = measure (1.0f);

    EXPECT_TRUE (std::isfinite (resonant));
    EXPECT_GT (resonant - flat, 10.0) << "lpRes 1 against lpRes 0 at the cut-off";
}

TEST (LowpassHighpass, BlockSizeDoesNotChangeTheOutput)
{
    constexpr double rate = 48000.0;
    constexpr int total = 20000;
    // An attached matrix of zero rows still sends the unit down its modulated path, while leaving
    // its settings unchanged.
    TestMatrix matrix; // rows all zero

    auto render = [&] (int blockSize) {
        LowpassHighpass unit;
        unit.setModulationMatrix (&matrix);
        unit.lowpassCutoffRow = 26;
        unit.highpassCutoffRow = 27;
        unit.setLowpassCutoff (800.0f);
        unit.setHighpassCutoff (60.0f);
        unit.setLowpassResonance (0.5f);
        unit.setHighpassResonance (0.3f);
        unit.setSampleRate (rate);

        auto left = sine (total, 300.0, rate, 0.5f);
        auto right = sine (total, 90.0, rate, 0.5f);

        processInBlocks (unit, left, right, blockSize);

        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    // Block size 512 is the reference. Sizes of 1 and 10000 test single samples and a call larger
    // than the usual one, and the output must match bit for bit.
    const auto reference = render (512);

    for (int blockSize : { 1, 64, 4096, 10000 })
        EXPECT_EQ (render (blockSize), reference) << "block size " << blockSize;
}

// Makes JUCE's per-sample processSample() and updateSmoothers() public, so the reference can step
// one sample and one channel at a time.
struct JuceLadder : juce::dsp::LadderFilter<float>
{
    using juce::dsp::LadderFilter<float>::processSample;
    using juce::dsp::LadderFilter<float>::updateSmoothers;
};

/** The unit's algorithm sample by sample, on JUCE's ladder filters or on ours one channel at a
    time: the reference for the unit, which runs its two filters in one chain of SIMD operations
    and checks its output afterwards. */
template <typename Ladder>
struct PlainLowpassHighpass
{
    Ladder lowpass, highpass;
    // The unmodulated settings. The resonances are passed in already scaled by 0.99, as
    // compareWithPlainLoop() passes them.
    float lpCut, hpCut, lpRes, hpRes;
    const float *lpCutRow, *hpCutRow, *lpResRow, *hpResRow;

    // Turns a row value into a MIDI note (row × 135) and then into hertz: row 0 gives 8.18 Hz and
    // row 0.6 gives 880 Hz.
    static float noteToHz (float row) { return 440.0f * std::exp2 ((135.0f * row - 69.0f) / 12.0f); }

    void apply (int i, int numModulated)
    {
        // A sample past numModulated reads no modulation, as the unit does beyond a row's length.
        const auto at = [i, numModulated] (const float* row) { return i < numModulated ? row[i] : 0.0f; };
        // Clamps as the unit is expected to: low-pass 20 Hz to 20 kHz, high-pass 5 Hz to 20 kHz,
        // and each resonance, row plus setting, to 0 to 0.99.
        lowpass.setCutoffFrequencyHz (juce::jmax (0.01f, juce::jlimit (20.0f, 20000.0f, noteToHz (at (lpCutRow)) + lpCut)));
        highpass.setCutoffFrequencyHz (juce::jmax (0.01f, juce::jlimit (5.0f, 20000.0f, noteToHz (at (hpCutRow)) + hpCut)));
        lowpass.setResonance (juce::jlimit (0.0f, 0.99f, at (lpResRow) + lpRes));
        highpass.setResonance (juce::jlimit (0.0f, 0.99f, at (hpResRow) + hpRes));
    }

    void prepare (double rate)
    {
        for (auto* f : { &lowpass, &highpass })
        {
            f->setDrive (1.0f);

            // JUCE's ladder takes a ProcessSpec (rate, largest block, two channels); the engine's
            // takes only the rate.
            if constexpr (std::is_same_v<Ladder, JuceLadder>)
                f->prepare ({ rate, 4096, 2 });
            else
                f->prepare (rate);
        }

        lowpass.setMode (juce::dsp::LadderFilterMode::LPF24);
        highpass.setMode (juce::dsp::LadderFilterMode::HPF24);
        // The unmodulated settings are applied before the resets, so the filters start from them
        // with empty state.
        apply (0, 0);
        lowpass.reset();
        highpass.reset();
    }

    void process (float* left, float* right, int n)
    {
        // A call longer than a row reads its rows only for the first rowLength samples.
        const int numModulated = std::min (n, quillon::ModulationMatrix::rowLength);

        for (int i = 0; i < n; ++i)
        {
            apply (i, numModulated);
            lowpass.updateSmoothers();
            highpass.updateSmoothers();

            // Non-finite input goes in as zero. The low-pass feeds the high-pass per channel, with
            // channel 0 for left and 1 for right.
            float l = lowpass.processSample (std::isfinite (left[i]) ? left[i] : 0.0f, 0);
            float r = lowpass.processSample (std::isfinite (right[i]) ? right[i] : 0.0f, 1);
            l = highpass.processSample (l, 0);
            r = highpass.processSample (r, 1);

            // A non-finite output clears both ladders and gives silence on both channels, which is
            // the restart the unit is compared against.
            if (! (std::isfinite (l) && std::isfinite (r)))
            {
                lowpass.reset();
                highpass.reset();
                l = r = 0.0f;
            }

            left[i] = l;
            right[i] = r;
        }
    }
};

// The parameters are a sample rate and the block size the unit is called with.
class LowpassHighpassEquivalence : public ::testing::TestWithParam<std::tuple<double, int>>
{
protected:
    /** Cut-offs and resonances moved at every sample by the matrix, input with NaN and infinity,
        and, with a NaN in the resonance row, the filters restarting from silence there: the unit
        against the plain loop on Ladder, sample for sample. */
    template <typename Ladder>
    void compareWithPlainLoop (bool resonanceTurnsNaN, bool steadyRowsAndSilence = false);
};

// Against JUCE's ladders run one after the other. (JUCE's table index conversion is undefined for
// a NaN, so no NaN reaches them here.)
TEST_P (LowpassHighpassEquivalence, MatchesJuceLaddersRunInSeries)
{
    compareWithPlainLoop<JuceLadder> (false);
}

// A NaN from the matrix makes a non-finite output; the unit runs that chunk again sample by
// sample and restarts the filters there, as the plain loop on our ladder (equal to JUCE's
// wherever JUCE's is defined) does.
TEST_P (LowpassHighpassEquivalence, RestartsAtANonFiniteOutputAsThePlainLoopDoes)
{
    compareWithPlainLoop<quillon::LadderFilter> (true);
}

// Rows that hold one value (the settings held for a block, once the glides arrive) and a second
// of silence in the middle (the unit resting, then sounding again from its rest): still JUCE's
// ladders in series, bit for bit.
TEST_P (LowpassHighpassEquivalence, HeldSettingsAndSilenceMatchJuceLaddersRunInSeries)
{
    quillon::Silence::setRestCounting (true);
    const auto restsBefore = quillon::Silence::getRestCount();
    compareWithPlainLoop<JuceLadder> (false, true);
    quillon::Silence::setRestCounting (false);

    // (Past a row's length a call reads no modulation, so a longer block moves its settings.)
    if (std::get<1> (GetParam()) <= quillon::ModulationMatrix::rowLength)
    {
        EXPECT_GT (quillon::Silence::getRestCount(), restsBefore) << "the silence reaches the rest path";
    }
}

template <typename Ladder>
void LowpassHighpassEquivalence::compareWithPlainLoop (bool resonanceTurnsNaN, bool steadyRowsAndSilence)
{
    // Without silence the run is 20000 samples. With it the run lasts 2.5 s, so a full second of
    // silence fits between two stretches of sound.
    const auto [rate, blockSize] = GetParam();
    // Denormals are flushed for both the unit and the plain loop during the comparison, so tiny
    // decaying values round the same way in each.
    const juce::ScopedNoDenormals noDenormals;
    const int total = steadyRowsAndSilence ? (int) (2.5 * rate) : 20000;

    // The library's exponentials for the modulated cut-offs: the engine's own move a glide target
    // by a unit of the last place now and then (their own test below bounds what that changes).
    quillon::ApproximateMaths::setExact (true);
    // The guard sets the approximations back on whenever the function returns, including on a
    // failed ASSERT.
    const juce::ScopeGuard approximateAgain { [] { quillon::ApproximateMaths::setExact (false); } };

    TestMatrix matrix;
    std::mt19937 random (31);
    std::uniform_real_distribution<float> unit01 (0.0f, 1.0f);
    float* lpCutRow = matrix.writableRow (26);
    float* hpCutRow = matrix.writableRow (27);
    float* lpResRow = matrix.writableRow (28);
    float* hpResRow = matrix.writableRow (29);

    for (int i = 0; i < quillon::ModulationMatrix::rowLength; ++i)
    {
        // For the first 2000 samples the cut-off row holds 0.3 (note 40.5, about 85 Hz on top of
        // the 900 Hz setting). After that it jumps at random within [-0.1, 0.5). A steady run
        // keeps 0.3 throughout.
        lpCutRow[i] = i < 2000 || steadyRowsAndSilence ? 0.3f : 0.6f * unit01 (random) - 0.1f;
        hpCutRow[i] = steadyRowsAndSilence ? 0.2f : 0.2f * unit01 (random);
        // The single NaN at sample 3000 in the low-pass resonance row is what drives the restart
        // test.
        lpResRow[i] = i == 3000 && resonanceTurnsNaN ? NAN : (steadyRowsAndSilence ? 0.1f : 0.5f * unit01 (random) - 0.2f);
        hpResRow[i] = 0.1f;
    }

    LowpassHighpass unit;
    unit.setModulationMatrix (&matrix);
    unit.lowpassCutoffRow = 26;
    unit.highpassCutoffRow = 27;
    unit.lowpassResonanceRow = 28;
    unit.highpassResonanceRow = 29;
    unit.setLowpassCutoff (900.0f);
    unit.setHighpassCutoff (50.0f);
    // A resonance that lets the silence die away within the second.
    const float lowpassResonance = steadyRowsAndSilence ? 0.3f : 0.8f;
    unit.setLowpassResonance (lowpassResonance);
    unit.setHighpassResonance (0.4f);
    unit.setSampleRate (rate);

    // Given in member order: the two ladders, the four settings, then the four rows. The
    // resonances are 0.99 times what the unit is given, for example 0.8 becomes 0.792.
    PlainLowpassHighpass<Ladder> plain { {}, {}, 900.0f, 50.0f, 0.99f * lowpassResonance, 0.99f * 0.4f, lpCutRow, hpCutRow, lpResRow, hpResRow };
    plain.prepare (rate);

    auto left = sine (total, 180.0, rate, 0.9f), right = sine (total, 330.0, rate, 0.7f);

    for (int i = 0; i < total; ++i)
    {
        // Noise of ±0.15 on top of both sines keeps every frequency busy. The single NaN and
        // infinity set just after test the non-finite input path.
        left[(size_t) i] += 0.3f * (unit01 (random) - 0.5f);
        right[(size_t) i] += 0.3f * (unit01 (random) - 0.5f);
    }

    left[5000] = NAN;
    right[7000] = INFINITY;

    if (steadyRowsAndSilence)
    {
        std::fill (left.begin() + (int) (0.5 * rate), left.begin() + (int) (1.5 * rate), 0.0f);
        // The right channel's silence is negative zero, so a -0 input must be treated the same on
        // both paths, down to the output's sign bit.
        std::fill (right.begin() + (int) (0.5 * rate), right.begin() + (int) (1.5 * rate), -0.0f);
    }

    auto expectedLeft = left, expectedRight = right;

    // Both are fed the same spans. Only the unit cares about the block size, since the plain loop
    // works sample by sample.
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        unit.processStereo (left.data() + start, right.data() + start, n);
        plain.process (expectedLeft.data() + start, expectedRight.data() + start, n);
    }

    // memcmp compares bits: it tells -0 from +0 and NaN from NaN, which comparing floats with ==
    // would not.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::memcmp (&left[i], &expectedLeft[i], sizeof (float)) == 0
                     && std::memcmp (&right[i], &expectedRight[i], sizeof (float)) == 0)
            << "sample " << i << ": " << left[i] << ", " << right[i] << " here; " << expectedLeft[i] << ", " << expectedRight[i] << " in the plain loop";
}

// Three rates times five block sizes gives fifteen runs of each equivalence test. 1 and 7 split
// the unit's chunks unevenly, and 10000 is a call longer than usual.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, LowpassHighpassEquivalence,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (1, 7, 512, 4096, 10000)));

// The modulated cut-offs' exponentials four at a time in float against the library's one at a
// time: with every row moving and the low-pass near self-oscillation, the output stays within
// -100 dB of the signal at each rate.
TEST (LowpassHighpass, ApproximateCutoffExponentialsStayWithinMinus100Decibels)
{
    TestMatrix matrix;
    float* rows[] = { matrix.writableRow (26), matrix.writableRow (27), matrix.writableRow (28), matrix.writableRow (29) };

    for (int i = 0; i < quillon::ModulationMatrix::rowLength; ++i)
    {
        // Every row moves slowly and never repeats within the second. The low-pass resonance of
        // 0.9 sits near self-oscillation, where small cut-off errors show up the most.
        rows[0][i] = 0.35f + 0.3f * (float) std::sin (0.003 * i);
        rows[1][i] = 0.15f + 0.1f * (float) std::sin (0.0021 * i);
        rows[2][i] = 0.1f * (float) std::sin (0.0013 * i);
        rows[3][i] = 0.1f * (float) std::sin (0.0009 * i);
    }

    for (double rate : { 44100.0, 96000.0 })
    {
        const auto render = [&] (bool exact) {
            quillon::ApproximateMaths::setExact (exact);
            LowpassHighpass unit;
            unit.setModulationMatrix (&matrix);
            unit.lowpassCutoffRow = 26;
            unit.highpassCutoffRow = 27;
            unit.lowpassResonanceRow = 28;
            unit.highpassResonanceRow = 29;
            unit.setLowpassCutoff (300.0f);
            unit.setHighpassCutoff (40.0f);
            unit.setLowpassResonance (0.9f);
            unit.setHighpassResonance (0.3f);
            unit.setSampleRate (rate);

            auto left = sine ((int) rate, 55.0, rate, 0.8f), right = sine ((int) rate, 82.5, rate, 0.6f);
            // One second rendered in blocks of 512.
            forEachBlock ((int) left.size(), 512, [&] (int start, int n) { unit.processStereo (left.data() + start, right.data() + start, n); });

            quillon::ApproximateMaths::setExact (false);
            left.insert (left.end(), right.begin(), right.end());
            return left;
        };

        const auto exact = render (true), approximate = render (false);
        double difference = 0.0, signal = 0.0;

        for (size_t i = 0; i < exact.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (approximate[i])) << "sample " << i;
            difference += ((double) approximate[i] - exact[i]) * ((double) approximate[i] - exact[i]);
            signal += (double) exact[i] * exact[i];
        }

        ASSERT_GT (signal, 0.0);
        // A difference of zero would mean the approximate path was not taken, so the -100 dB bound
        // would prove nothing.
        EXPECT_GT (difference, 0.0) << "the approximations are in use";
        // The ratio of error energy to signal energy over both channels: -100 dB means a ratio of
        // 1e-10.
        EXPECT_LT (10.0 * std::log10 (difference / signal), -100.0) << "at " << rate << " Hz";
    }
}

TEST (LowpassHighpass, NonFiniteInputActsAsSilenceAndDoesNotPoisonTheFilters)
{
    constexpr double rate = 44100.0;
    constexpr int n = 8192;

    auto render = [&] (bool withBadSamples) {
        LowpassHighpass unit;
        unit.setLowpassCutoff (2000.0f);
        unit.setHighpassCutoff (40.0f);
        unit.setLowpassResonance (0.8f);
        unit.setSampleRate (rate);

        auto left = sine (n, 220.0, rate, 0.5f);
        auto right = left;

        // Samples 1000 and 1001 test back-to-back bad samples, and 3000 tests one that stands
        // alone. Right gets +infinity, or -infinity at 3000, and left gets NaN.
        for (size_t i : { (size_t) 1000, (size_t) 1001, (size_t) 3000 })
        {
            left[i] = withBadSamples ? NAN : 0.0f;
            right[i] = withBadSamples ? (i == 3000 ? -INFINITY : INFINITY) : 0.0f;
        }

        unit.processStereo (left.data(), right.data(), n);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    const auto bad = render (true);

    for (size_t i = 0; i < bad.size(); ++i)
        ASSERT_TRUE (std::isfinite (bad[i])) << "sample " << i;

    // The bad render must equal a render with zeros in the same places, bit for bit, over both
    // channels.
    EXPECT_EQ (bad, render (false)) << "a NaN or infinity counts exactly as a zero sample";
}

} // namespace
