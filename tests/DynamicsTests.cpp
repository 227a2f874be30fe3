/*
 * Tests for three dynamics processors: an envelope follower, a stereo compressor and a side-chain
 * ducker. Each test drives a processor with synthetic signals, such as steps, sines, seeded noise
 * or non-finite samples, and measures the result in one of two ways. Timing tests count the
 * samples until a level is crossed with samplesUntil. Level tests take the decibel drop of the RMS
 * over the second half of the output. Timing tests run once per rate in sampleRates, so times
 * given in milliseconds must scale with the rate, and compressor tests start from
 * setUpPlainCompressor so that only the gain computer shapes the level.
 */
#include "engine/effects/EnvelopeFollower.h"
#include "engine/effects/OrbCompressor.h"
#include "engine/effects/SideChainCompressor.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace vorlune::test;

namespace
{

/** Samples until pred(value) first holds, counting the sample that makes it hold as 1. */
template <typename Step, typename Pred>
int samplesUntil (Step step, Pred pred, int limit)
{
    // The count starts at 1, so a predicate that holds on the first call returns 1, matching
    // expectations written as milliseconds × rate × 0.001.
    for (int n = 1; n <= limit; ++n)
        if (pred (step()))
            return n;

    // -1 means the limit passed without the predicate holding; any EXPECT_NEAR against a positive
    // count then fails and shows it.
    return -1;
}

// 96000 doubles every expected sample count of the 48000 case, so a time that ignored the rate
// would fail at least one of them.
const std::vector<double> sampleRates { 44100.0, 48000.0, 96000.0 };

} // namespace

//==============================================================================
// Envelope follower
//==============================================================================
class FollowerTimes : public ::testing::TestWithParam<std::tuple<double, bool>>
{};

TEST_P (FollowerTimes, AttackAndReleaseTakeTheirTimeInSamples)
{
    // Six parameter pairs: each rate with the time-constant form and with the 90 % form.
    const auto [rate, timeConstant] = GetParam();
    const double attackMs = 10.0, releaseMs = 50.0;

    EnvelopeFollower f;
    f.sampleRate = rate;
    f.timeConstantForm = timeConstant;
    f.setAttackTime (attackMs);
    f.setReleaseTime (releaseMs);

    // A time constant covers 63.2 % of a step; the other form covers 90 %.
    const double remaining = timeConstant ? 0.368 : 0.1;
    // At 48000 Hz in the time-constant form, the level must cross 0.632 after about 480 samples;
    // the 1e-9 slack keeps a value that lands exactly on the mark by rounding from costing an
    // extra sample.
    const int attackSamples = samplesUntil ([&] { return f.process (1.0); },
                                            [&] (double v) { return v >= 1.0 - remaining - 1.0e-9; }, 100000);
    EXPECT_NEAR (attackSamples, attackMs * rate * 0.001, 1.0)
        << "attack at " << rate << " Hz, time-constant form " << timeConstant;

    // The level is set to 1 directly so the release starts from full scale, whatever the attack
    // left behind.
    f.value = 1.0;
    const int releaseSamples = samplesUntil ([&] { return f.process (0.0); },
                                             [&] (double v) { return v <= remaining + 1.0e-9; }, 100000);
    // At 44100 Hz, 50 ms is 2205 samples, which must match to within one sample.
    EXPECT_NEAR (releaseSamples, releaseMs * rate * 0.001, 1.0)
        << "release at " << rate << " Hz, time-constant form " << timeConstant;
}

INSTANTIATE_TEST_SUITE_P (RatesAndForms, FollowerTimes,
                          ::testing::Combine (::testing::ValuesIn (sampleRates), ::testing::Bool()));

TEST (EnvelopeFollower, ZeroTimeJumpsAndDecibelOutput)
{
    EnvelopeFollower f;
    f.setAttackTime (0.0);
    f.setReleaseTime (0.0);
    // A zero time yields a coefficient of exactly 0, so each output is the input magnitude with no
    // smoothing, which is why -0.5 gives 0.5.
    EXPECT_EQ (f.attackCoefficient, 0.0);
    EXPECT_EQ (f.process (-0.5), 0.5) << "zero attack follows the magnitude at once";
    EXPECT_EQ (f.process (0.25), 0.25) << "zero release follows at once";

    f.decibelOutput = true;
    EXPECT_NEAR (f.process (0.5), -6.0206, 1.0e-4) << "0.5 in dB";
    // Silence cannot be taken as a logarithm, so zero reads as the -96 dB floor.
    EXPECT_EQ (f.process (0.0), -96.0) << "silence floor";
}

TEST (EnvelopeFollower, NonFiniteInputCannotPoisonTheLevel)
{
    EnvelopeFollower f;
    f.setAttackTime (1.0);
    f.setReleaseTime (20.0);

    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // Each bad input starts from the same level of 0.5, so the NaN case cannot leave state
        // that the infinity case inherits.
        f.value = 0.5;
        EXPECT_TRUE (std::isfinite (f.process (bad))) << "input " << bad;
        // A finite input after the bad one shows that the stored level, not only the returned
        // value, stayed finite.
        EXPECT_TRUE (std::isfinite (f.process (0.2))) << "after input " << bad;
    }
}

//==============================================================================
// Compressor
//==============================================================================
namespace
{

/** The compressor as the rack sets it up, with neither saturation nor make-up, so its output
    level shows the gain computer alone. */
void setUpPlainCompressor (quillon::OrbCompressor& c, float thresholdDb, float ratio)
{
    // The 10 % form, zero attack and the longest release let a steady sine settle at its static
    // reduction within the measured half.
    c.setTimeConstantForm (false);
    c.setAttack (0.0f);
    c.setTimes (999.0f);
    c.setThreshold (thresholdDb);
    c.setRatio (ratio);
    c.setSaturation (0.0f);
    c.setMakeupGain (1.0f);
    c.setInputGain (1.0f);
}

struct ReductionCase
{
    // expectedReductionDb is a positive drop; the compressor reports the same amount as a negative
    // gain change.
    float thresholdDb, ratio, sineDb, expectedReductionDb;
};

} // namespace

namespace
{
// Lets the test framework print a failing case by its settings instead of its raw bytes.
void PrintTo (const ReductionCase& c, std::ostream* os)
{
    *os << "threshold " << c.thresholdDb << " dB, ratio " << c.ratio << ", sine " << c.sineDb << " dBFS";
}
} // namespace

class CompressorReduction : public ::testing::TestWithParam<ReductionCase>
{};

TEST_P (CompressorReduction, SteadySineIsLoweredByLevelOverThresholdTimesSlope)
{
    const auto c = GetParam();
    const double rate = 44100.0;
    quillon::OrbCompressor comp;
    comp.setSampleRate (rate);
    setUpPlainCompressor (comp, c.thresholdDb, c.ratio);

    // One second of 1 kHz sine whose peak is the case's level in dBFS.
    auto in = sine ((int) rate, 1000.0, rate, (float) fromDb (c.sineDb));
    auto left = in, right = in;
    processInBlocks (comp, left, right, 512);

    // Only the second half is measured, so the start, where the gain is still settling, does not
    // count.
    const size_t from = in.size() / 2;
    const double reduction = toDb (rms (in, from)) - toDb (rms (left, from));
    EXPECT_NEAR (reduction, c.expectedReductionDb, 0.1)
        << "threshold " << c.thresholdDb << " dB, ratio " << c.ratio << ", sine at " << c.sineDb << " dBFS";
    EXPECT_NEAR (comp.getGainReduction(), -c.expectedReductionDb, 0.1) << "reported gain change";
    // Byte equality shows both channels received the same gain at every sample.
    EXPECT_EQ (std::memcmp (left.data(), right.data(), sizeof (float) * left.size()), 0) << "linked channels";
}

// Expected reduction is the sine's excess over the threshold times 1 − 1/ratio: a -30 dB
// threshold, a sine at -6 dBFS and 10:1 give 24 × 0.9 = 21.6 dB; ratio 100 is held at 40, so 14 ×
// 0.975 = 13.65 dB.
INSTANTIATE_TEST_SUITE_P (
    Cases, CompressorReduction,
    ::testing::Values (ReductionCase { -20.0f, 10.0f, -10.0f, 9.0f }, // 10 dB over at 10:1
                       ReductionCase { -30.0f, 10.0f, -6.0f, 21.6f },
                       ReductionCase { -12.0f, 4.0f, -6.0f, 4.5f },
                       ReductionCase { 0.0f, 10.0f, -6.0f, 0.0f },      // under the threshold
                       ReductionCase { -20.0f, 1.0f, -6.0f, 0.0f },     // 1:1 does nothing
                       ReductionCase { -20.0f, 100.0f, -6.0f, 13.65f }, // ratio held at 40:1
                       ReductionCase { -20.0f, 0.2f, -6.0f, 0.0f }));   // ratio below 1 held at 1

TEST (OrbCompressor, UnderThresholdIsDelayedGainedAndSaturated)
{
    quillon::OrbCompressor comp;
    comp.setThreshold (0.0f);
    comp.setInputGain (0.5f);
    comp.setMakeupGain (2.0f); // saturation stays at its default 1

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.9f, 0.9f);
    std::vector<float> in (2000);

    for (auto& s : in)
        s = dist (rng);

    auto left = in, right = in;
    processInBlocks (comp, left, right, 300);

    // b is a drive just over 1; the reference applies input gain 0.5, shapes x as x / (x²/4 + 1)
    // with that drive, limits to ±0.99999 and applies make-up 2.
    const double b = 1.0 + 1.0e-8;
    EXPECT_EQ (left[0], 0.0f) << "one sample of look-ahead delay";

    for (size_t j = 1; j < in.size(); ++j)
    {
        // Output j comes from input j − 1 because of the one-sample delay; rounding to float
        // before shaping follows the processor's single-precision gain stage.
        const double x = (double) (float) (0.5 * (double) in[j - 1]);
        const double shaped = juce::jlimit (-0.99999, 0.99999, (1.0 / b) * (b * x) / ((b * x) * (b * x) * 0.25 + 1.0));
        ASSERT_NEAR (left[j], shaped * 2.0, 1.0e-6) << "sample " << j;
    }
}

// Each pair must produce byte-identical output, because the B setting lies out of range and A
// holds the value it is held to: attack 0 or -3 ms behaves as 0.00001 ms, 900 ms as 300 ms, and a
// 5000 ms release as 999 ms.
TEST (OrbCompressor, TimesAreHeldToTheirLimits)
{
    struct Pair
    {
        const char* description;
        float attackA, attackB, releaseA, releaseB;
    };

    for (auto p : { Pair { "release above 999 ms", 5.0f, 5.0f, 999.0f, 5000.0f },
                    Pair { "attack of 0 ms", 0.00001f, 0.0f, 100.0f, 100.0f },
                    Pair { "negative attack", 0.00001f, -3.0f, 100.0f, 100.0f },
                    Pair { "attack above 300 ms", 300.0f, 900.0f, 100.0f, 100.0f } })
    {
        quillon::OrbCompressor a, b;
        setUpPlainCompressor (a, -20.0f, 10.0f);
        setUpPlainCompressor (b, -20.0f, 10.0f);
        a.setAttack (p.attackA);
        a.setTimes (p.releaseA);
        b.setAttack (p.attackB);
        b.setTimes (p.releaseB);

        auto in = sine (20000, 200.0, 44100.0, 1.0f);
        // A 40 dB drop halfway through, so a different release would change the second half.
        for (size_t i = 10000; i < in.size(); ++i)
            in[i] *= 0.01f; // a drop, so the release shows

        auto la = in, ra = in, lb = in, rb = in;
        processInBlocks (a, la, ra, 512);
        processInBlocks (b, lb, rb, 512);
        EXPECT_EQ (std::memcmp (la.data(), lb.data(), sizeof (float) * la.size()), 0) << p.description;
    }
}

class CompressorTimes : public ::testing::TestWithParam<double>
{};

TEST_P (CompressorTimes, AttackAndReleaseKeepTheirMillisecondsAtEveryRate)
{
    const double rate = GetParam();
    quillon::OrbCompressor comp;
    comp.setSampleRate (rate);
    setUpPlainCompressor (comp, 0.0f, 10.0f);

    float l = 0.0f, r = 0.0f;
    // Processes one sample with both channels equal and returns the gain change it left, which is
    // negative while reducing.
    const auto step = [&] (float x) { l = r = x; comp.processStereo (&l, &r, 1); return comp.getGainReduction(); };

    // Attack, 10 % form: a step of 1 reaches 0.9 (0.915 dB under full scale) after the attack time.
    comp.setAttack (10.0f);
    // With the threshold at 0.9 of full scale, reduction begins exactly when the follower crosses
    // 0.9, which takes 480 samples at 48000 Hz with a 10 ms attack.
    comp.setThreshold ((float) toDb (0.9));
    const int attackSamples = samplesUntil ([&] { return step (1.0f); }, [] (float g) { return g < 0.0f; }, 100000);
    EXPECT_NEAR (attackSamples, 0.010 * rate, 1.5) << "attack at " << rate << " Hz";

    // Release: from full scale to silence, the level falls to 10 % (-20 dB) after the release time.
    for (int i = 0; i < (int) rate; ++i)
        step (1.0f);

    // At -20 dB the reduction ends once the level falls below 0.1, the 10 % mark of the release.
    comp.setThreshold (-20.0f);
    comp.setTimes (100.0f);
    // One more full-scale sample with the new threshold and release leaves the level at full scale
    // before the silence starts the count.
    step (1.0f);
    const int releaseSamples = samplesUntil ([&] { return step (0.0f); }, [] (float g) { return g >= 0.0f; }, 100000);
    // 100 ms is 4410 samples at 44100 Hz and 9600 at 96000.
    EXPECT_NEAR (releaseSamples, 0.100 * rate, 1.5) << "release at " << rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, CompressorTimes, ::testing::ValuesIn (sampleRates));

TEST (OrbCompressor, ThresholdRowOfTheMatrixMovesTheThreshold)
{
    // Five source names and twenty-eight numbered destinations, so destination 17 exists and has a
    // name for setConnection.
    quillon::ModulationMatrixState state ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, { "---" });
    for (int d = 1; d <= 28; ++d)
        state.addDestinationName ("Destination " + juce::String (d));

    quillon::ModulationMatrix bus (state);
    // Mod Env 1 holds -0.2 for every sample of its row, and the other sources are null.
    std::vector<float> envelope ((size_t) quillon::ModulationMatrix::rowLength, -0.2f);
    const float* sources[5] = { nullptr, envelope.data(), nullptr, nullptr, nullptr };
    bus.setSourceTable (sources);

    const int thresholdDestination = 17;
    state.setConnection (0, 1, thresholdDestination, "Mod Env 1", "Destination 17");

    const double rate = 44100.0;
    quillon::OrbCompressor comp;
    setUpPlainCompressor (comp, -10.0f, 10.0f);
    // The compressor reads its threshold offset from the bus row of this destination.
    comp.thresholdRow = thresholdDestination;
    comp.setModulationMatrix (&bus);

    auto in = sine ((int) rate, 1000.0, rate, (float) fromDb (-6.0));
    auto left = in, right = in;

    // Each block clears and refills the bus rows before the compressor reads them, so it sees the
    // route's values for that block.
    forEachBlock ((int) in.size(), 512, [&] (int start, int n) {
        bus.clearRoutes (n, 0);
        bus.addRoutes (n, 0);
        comp.processStereo (left.data() + start, right.data() + start, n);
    });

    // Threshold -10 + 46 x (-0.2) = -19.2 dB; the sine sits 13.2 dB over it.
    const size_t from = in.size() / 2;
    const double reduction = toDb (rms (in, from)) - toDb (rms (left, from));
    // A sine 13.2 dB over the threshold at 10:1 loses 11.88 dB.
    EXPECT_NEAR (reduction, 13.2 * 0.9, 0.1) << "modulated threshold";
}

TEST (OrbCompressor, NonFiniteInputLeavesNoNaNBehind)
{
    quillon::OrbCompressor comp;
    auto in = sine (4096, 440.0, 44100.0, 0.5f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[200] = std::numeric_limits<float>::infinity();
    auto left = in, right = in;
    // Blocks of 64 put the NaN and the infinity in different blocks, at samples 100 and 200.
    processInBlocks (comp, left, right, 64);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;
}

//==============================================================================
// Side-chain ducker
//==============================================================================
namespace
{

struct Ducking
{
    // The threshold is set before prepareRamps, which is the order the first-note test relies on.
    explicit Ducking (double rate, float thresholdDb, float releaseMs = 50.0f)
    {
        ducker.enabled = true;
        ducker.setTimes (releaseMs);
        ducker.setThreshold (thresholdDb);
        ducker.prepareRamps ((float) rate);
    }

    /** Runs n samples of a steady key through the ducker on a layer of ones; answers the gains. */
    std::vector<float> run (float key, int n)
    {
        // A layer of ones makes each output sample equal to the gain the ducker applied there.
        std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, 1.0f), keys ((size_t) n, key);
        // Both key channels share one buffer; the range runs from sample 0 to n.
        ducker.processDucking (left.data(), right.data(), keys.data(), keys.data(), 0, n);
        return left;
    }

    SideChainCompressor ducker;
};

struct DepthCase
{
    float keyDb, thresholdDb, expectedDuckingDb;
};

} // namespace

namespace
{
void PrintTo (const DepthCase& c, std::ostream* os)
{
    *os << "key " << c.keyDb << " dBFS, threshold " << c.thresholdDb << " dB";
}
} // namespace

class DuckerDepth : public ::testing::TestWithParam<DepthCase>
{};

TEST_P (DuckerDepth, KeyOverThresholdLowersTheLayerAtTenToOne)
{
    const auto c = GetParam();
    Ducking d (44100.0, c.thresholdDb);
    // Keys at or below -200 dB stand for silence and are passed as exact zero.
    const float key = c.keyDb <= -200.0f ? 0.0f : (float) fromDb (c.keyDb);
    const auto gains = d.run (key, 4410);

    // Ducking is 0.9 × the key's excess: a 0 dBFS key over a -6 dB threshold ducks 5.4 dB, and -6
    // over -24 ducks 16.2 dB.
    EXPECT_NEAR (toDb (gains.back()), -c.expectedDuckingDb, 0.01)
        << "key " << c.keyDb << " dBFS, threshold " << c.thresholdDb << " dB";
    EXPECT_NEAR (d.ducker.getGainReduction(), -c.expectedDuckingDb, 0.01) << "reported reduction";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DuckerDepth,
    ::testing::Values (DepthCase { 0.0f, -6.0f, 5.4f }, // 6 dB over: 5.4 dB down
                       DepthCase { -6.0f, -24.0f, 16.2f },
                       DepthCase { -12.0f, -6.0f, 0.0f },    // under the threshold
                       DepthCase { -300.0f, -6.0f, 0.0f })); // silent key: -96 dB, no ducking

// A threshold set before the ducker is prepared (the plug-in's defaults, a loaded state) ducks the
// first note fully: the first ducked samples equal those of a ducker whose threshold had long settled.
TEST (Ducker, ThresholdSetBeforePrepareHoldsFromTheFirstSample)
{
    Ducking fresh (44100.0, -6.0f);
    Ducking settled (44100.0, -6.0f);
    // The settled ducker runs its threshold ramp to the end before both receive the same key.
    settled.run (0.0f, 2000); // a silent key: the follower stays at 0 while the ramp settles

    const auto a = fresh.run (1.0f, 441);
    const auto b = settled.run (1.0f, 441);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;

    EXPECT_NEAR (toDb (a.back()), -5.4, 0.05) << "the full depth within the first 10 ms";
}

class DuckerRelease : public ::testing::TestWithParam<double>
{};

TEST_P (DuckerRelease, ReductionRelaxesWithTheReleaseTimeConstant)
{
    const double rate = GetParam();
    const float releaseMs = 100.0f;
    // The release is set and used at the default rate first, as when the host changes rate.
    Ducking d (44100.0, -24.0f, releaseMs);
    d.run (1.0f, 64);
    // Preparing again at the test's rate must recompute the release for that rate from the
    // milliseconds set earlier.
    d.ducker.prepareRamps ((float) rate);
    // 100 ms of full-scale key brings the follower to full scale before the release is timed.
    d.run (1.0f, (int) (0.1 * rate));

    // After one time constant the key level is 0.368 (-8.68 dB), 15.32 dB over the threshold.
    const double target = (-24.0 - toDb (0.368)) * 0.9;
    // One second of silent key, long enough to relax fully.
    const auto gains = d.run (0.0f, (int) rate);
    int n = -1;

    for (size_t i = 0; i < gains.size(); ++i)
        if (toDb (gains[i]) >= target - 1.0e-6)
        {
            // The count starts at 1 here, as in samplesUntil.
            n = (int) i + 1;
            break;
        }

    // 100 ms is 4410 samples at 44100 Hz and 9600 at 96000.
    EXPECT_NEAR (n, releaseMs * 0.001 * rate, 1.5) << "samples to relax one time constant at " << rate << " Hz";
    EXPECT_NEAR (toDb (gains.back()), 0.0, 1.0e-6) << "fully relaxed after a second";
}

INSTANTIATE_TEST_SUITE_P (Rates, DuckerRelease, ::testing::ValuesIn (sampleRates));

TEST (SideChainCompressor, ThresholdChangeGlidesOverTenMilliseconds)
{
    const double rate = 48000.0;
    Ducking d (rate, -6.0f);
    // 100 ms of a 0 dBFS key settles the ducking at 5.4 dB before the threshold moves.
    d.run (1.0f, 4800);

    d.ducker.setThreshold (-12.0f);
    const auto gains = d.run (1.0f, 1000);
    // 10 ms at 48000 Hz is 480 samples, so the threshold moves 6/480 dB per sample.
    const int rampLength = 480;

    // With the key at 0 dBFS the ducking is 0.9 x the threshold, sample by sample.
    for (int i : { 0, 239, 478 })
        EXPECT_NEAR (toDb (gains[(size_t) i]), 0.9 * (-6.0 - 6.0 * (i + 1) / rampLength), 1.0e-3) << "sample " << i;

    // The threshold reaches -12 dB at sample 479, so the ducking is 0.9 × -12 = -10.8 dB.
    EXPECT_NEAR (toDb (gains[rampLength - 1]), -10.8, 1.0e-4) << "end of the glide";
    EXPECT_NEAR (toDb (gains[999]), -10.8, 1.0e-4) << "after the glide";
}

TEST (SideChainCompressor, SwitchedOffPassesTheLayerAndKeepsTheLastReduction)
{
    Ducking d (44100.0, -6.0f);
    d.run (1.0f, 1000);
    const float before = d.ducker.getGainReduction();
    ASSERT_NEAR (before, -5.4f, 0.01f);

    // Switched off, the layer passes at unity and the last reduction stays reported.
    d.ducker.enabled = false;
    const auto gains = d.run (1.0f, 1000);

    for (size_t i = 0; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], 1.0f) << "sample " << i;

    EXPECT_EQ (d.ducker.getGainReduction(), before);
}

TEST (SideChainCompressor, DucksOnlyTheGivenRangeAndSurvivesABrokenKey)
{
    Ducking d (44100.0, -6.0f);
    std::vector<float> left (512, 1.0f), right (512, 1.0f), keyA (512, 1.0f), keyB (512, 1.0f);
    keyA[300] = std::numeric_limits<float>::quiet_NaN();
    keyB[301] = std::numeric_limits<float>::infinity();
    // The range runs from 100 up to 400, not including 400; the NaN and the infinity sit in
    // different key channels within it.
    d.ducker.processDucking (left.data(), right.data(), keyA.data(), keyB.data(), 100, 400);

    EXPECT_EQ (left[99], 1.0f) << "before the range";
    EXPECT_EQ (left[400], 1.0f) << "after the range";
    // Sample 200 lies in the range with a full-scale key, so it is ducked.
    EXPECT_LT (left[200], 1.0f) << "inside the range";

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;
}
