#pragma once

#include <atomic>

namespace quillon
{

/** Digital silence: the test the units' rest paths start from, and the switch that turns those
    paths off.

    A unit whose input is silent and whose own state has died away to exact zeros would only
    compute zeros (of a sign its arithmetic fixes) and carry its clocks on: its rest path does just
    that, with the same bits as the full processing, so a sound that starts after any silence
    plays exactly as it would have without the rest path. Turning them off is for tests and
    benchmarks that compare the two.

    Threads: the tests on any thread; setRestPathsEnabled() from a test, outside any block.
*/
class Silence
{
public:
    /** True when each of the n samples (0 or more) is +0 or -0. The bits decide: a denormal is
        not silence, whatever the processor's flush-to-zero setting, and neither is a NaN. */
    static bool isSilent (const float* samples, int numSamples) noexcept;

    /** Both channels silent. */
    static bool isSilent (const float* left, const float* right, int numSamples) noexcept
    {
        return isSilent (left, numSamples) && isSilent (right, numSamples);
    }

    /** True when the n samples (1 or more) are all the same zero, +0 or -0, bit for bit: a
        signal a unit at rest turns into one output value throughout. */
    static bool isOneZero (const float* samples, int numSamples) noexcept;

    /** On by default. */
    static void setRestPathsEnabled (bool shouldBeEnabled) noexcept { restPaths.store (shouldBeEnabled); }
    static bool areRestPathsEnabled() noexcept { return restPaths.load (std::memory_order_relaxed); }

    /** Each unit calls this for every block its rest path takes. While a test has switched the
        counting on, the blocks are counted, so it can see that silence really reaches the rest
        paths; otherwise it reads one flag (instances on other threads never write a shared
        count). */
    static void countRest() noexcept
    {
        if (counting.load (std::memory_order_relaxed))
            rests.fetch_add (1, std::memory_order_relaxed);
    }

    static void setRestCounting (bool shouldCount) noexcept { counting.store (shouldCount); }
    static long long getRestCount() noexcept { return rests.load (std::memory_order_relaxed); }

private:
    static std::atomic<bool> restPaths, counting;
    static std::atomic<long long> rests;
};

} // namespace quillon
