#include "engine/ApproximateMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using quillon::ApproximateMaths;

namespace
{

/** Inputs over a range, densest near 0, with the block length odd so the padded last values run too. */
template <typename Type>
std::vector<Type> spread (Type low, Type high, int n)
{
    std::vector<Type> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = low + (high - low) * (Type) i / (Type) (n - 1);

    return v;
}

} // namespace

TEST (ApproximateMaths, TanhStaysWithin2e7)
{
    auto x = spread (-12.0f, 12.0f, 240001);

    for (float special : { 0.0f, -0.0f, 1.0e-30f, -3.0e-8f, 9.0f, 1.0e30f, -1.0e30f })
        x.push_back (special);

    std::vector<float> y (x.size());
    ApproximateMaths::tanh (x.data(), y.data(), (int) x.size());

    double worst = 0.0;

    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max (worst, std::abs ((double) y[i] - std::tanh ((double) x[i])));

    EXPECT_LT (worst, 2.0e-7);
    EXPECT_EQ (y[y.size() - 6], -0.0f);
    EXPECT_TRUE (std::signbit (y[y.size() - 6])) << "tanh (-0) is -0";

    const float edges[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() };
    float out[3];
    ApproximateMaths::tanh (edges, out, 3);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[1], -1.0f);
    EXPECT_TRUE (std::isnan (out[2]));
}

// The waveshaper's stages take atan of the signal times a strength of up to about 8, so the
// arguments run from 0 to beyond 10; the reductions switch at tan (pi / 8) and tan (3 pi / 8).
TEST (ApproximateMaths, AtanStaysWithinTwoUnitsOfTheLastPlace)
{
    auto x = spread (-30.0f, 30.0f, 600001);

    for (float special : { 0.4142135f, 0.4142136f, 2.4142134f, 2.4142137f, 1.0e-30f, 1.0e-6f, 1.0e8f, 1.0e30f, -1.0e30f })
        x.push_back (special);

    std::vector<float> y (x.size());
    ApproximateMaths::atan (x.data(), y.data(), (int) x.size());

    double worst = 0.0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const double want = std::atan ((double) x[i]);
        worst = std::max (worst, std::abs ((double) y[i] - want) / std::abs (want));
    }

    EXPECT_LT (worst, 2.4e-7) << "two units of the last place";

    const float edges[] = { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() };
    float out[5];
    ApproximateMaths::atan (edges, out, 5);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_FALSE (std::signbit (out[0]));
    EXPECT_TRUE (std::signbit (out[1])) << "atan (-0) is -0";
    EXPECT_FLOAT_EQ (out[2], 1.57079633f);
    EXPECT_FLOAT_EQ (out[3], -1.57079633f);
    EXPECT_TRUE (std::isnan (out[4]));
}

// Levels in dB and back, as the compressor and the ducker take them: from far below any threshold
// to far above full scale.
TEST (ApproximateMaths, LogAndExpStayWithinFloatPrecision)
{
    std::mt19937_64 random (5);
    std::vector<double> levels;

    for (int i = 0; i < 100001; ++i)
        levels.push_back (std::exp (std::uniform_real_distribution<double> (-69.0, 5.0) (random)));

    levels.push_back (1.0);
    std::vector<double> logs (levels.size());
    ApproximateMaths::log (levels.data(), logs.data(), (int) levels.size());

    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_NEAR (logs[i], std::log (levels[i]), 1.0e-6 + 2.0e-7 * std::abs (std::log (levels[i]))) << "ln " << levels[i];

    EXPECT_EQ (logs.back(), 0.0) << "ln 1 is exactly 0";

    // Below 1e-30 (-600 dB, where every gain is 0 dB anyway) a level counts as 1e-30.
    const double tiny[] = { 1.0e-40, std::numeric_limits<double>::denorm_min() };
    double tinyLogs[2];
    ApproximateMaths::log (tiny, tinyLogs, 2);
    EXPECT_NEAR (tinyLogs[0], std::log (1.0e-30), 1.0e-5);
    EXPECT_NEAR (tinyLogs[1], std::log (1.0e-30), 1.0e-5);

    auto x = spread (-80.0, 80.0, 100001);
    x.push_back (0.0);
    std::vector<double> exps (x.size());
    ApproximateMaths::exp (x.data(), exps.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (exps[i] / std::exp ((double) (float) x[i]), 1.0, 3.0e-7) << "e^" << x[i];

    EXPECT_EQ (exps.back(), 1.0) << "e^0 is exactly 1";

    // The float version, as the low-pass/high-pass unit's modulated cut-offs take it (notes as
    // powers of two, glide targets from -2 pi Hz / rate), and clamped beyond -87..87.
    auto f = spread (-87.0f, 87.0f, 100001);
    f.push_back (0.0f);
    f.push_back (-200.0f);
    std::vector<float> floatExps (f.size());
    ApproximateMaths::exp (f.data(), floatExps.data(), (int) f.size());

    for (size_t i = 0; i + 1 < f.size(); ++i)
        ASSERT_NEAR (floatExps[i] / std::exp ((double) f[i]), 1.0, 3.0e-7) << "e^" << f[i];

    EXPECT_EQ (floatExps[f.size() - 2], 1.0f) << "e^0 is exactly 1";
    EXPECT_NEAR (floatExps.back() / std::exp (-87.0), 1.0, 3.0e-7) << "e^-200 taken as e^-87";
}

TEST (ApproximateMaths, ExactModeAnswersTheLibrarysValues)
{
    ApproximateMaths::setExact (true);

    const auto x = spread (-6.0f, 6.0f, 1001);
    std::vector<float> y (x.size()), angles (x.size());
    ApproximateMaths::tanh (x.data(), y.data(), (int) x.size());
    ApproximateMaths::atan (x.data(), angles.data(), (int) x.size());

    const auto d = spread (0.001, 50.0, 1001);
    std::vector<double> logs (d.size()), exps (d.size());
    ApproximateMaths::log (d.data(), logs.data(), (int) d.size());
    ApproximateMaths::exp (d.data(), exps.data(), (int) d.size());
    std::vector<float> floatExps (x.size());
    ApproximateMaths::exp (x.data(), floatExps.data(), (int) x.size());

    ApproximateMaths::setExact (false);

    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (y[i], std::tanh (x[i])) << x[i];
        ASSERT_EQ (angles[i], std::atan (x[i])) << x[i];
        ASSERT_EQ (floatExps[i], std::exp (x[i])) << x[i];
    }

    for (size_t i = 0; i < d.size(); ++i)
    {
        ASSERT_EQ (logs[i], std::log (d[i])) << d[i];
        ASSERT_EQ (exps[i], std::exp (d[i])) << d[i];
    }
}

// A value gets the same result wherever it sits in a block, so output never depends on how a host
// splits its blocks.
TEST (ApproximateMaths, ResultsDoNotDependOnThePositionInTheBlock)
{
    const auto x = spread (-3.0f, 3.0f, 37);

    for (auto* function : { &ApproximateMaths::tanh, &ApproximateMaths::atan })
    {
        std::vector<float> whole (x.size());
        function (x.data(), whole.data(), (int) x.size());

        for (size_t offset = 1; offset < 4; ++offset)
        {
            std::vector<float> part (x.size() - offset);
            function (x.data() + offset, part.data(), (int) part.size());

            for (size_t i = 0; i < part.size(); ++i)
                ASSERT_EQ (std::memcmp (&part[i], &whole[i + offset], sizeof (float)), 0) << "offset " << offset;
        }
    }

    const auto d = spread (0.01, 9.0, 37);
    std::vector<double> wholeLog (d.size());
    ApproximateMaths::log (d.data(), wholeLog.data(), (int) d.size());
    std::vector<double> partLog (d.size() - 1);
    ApproximateMaths::log (d.data() + 1, partLog.data(), (int) partLog.size());

    for (size_t i = 0; i < partLog.size(); ++i)
        ASSERT_EQ (partLog[i], wholeLog[i + 1]);
}
