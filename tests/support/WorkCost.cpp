#include "support/WorkCost.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>

namespace vorlune::test
{

juce::int64 statusKilobytes (const char* field)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf (field, false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getLargeIntValue();
}

WorkCost costOf (const std::function<void()>& work)
{
    // Memory freed earlier would otherwise be reused unseen: hand it back first. Then writing 5
    // sets the peak resident size back to the present one.
    malloc_trim (0);

    if (auto* clear = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", clear);
        std::fclose (clear);
    }

    const auto residentBefore = statusKilobytes ("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    work();
    WorkCost cost;
    cost.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    cost.peakGrowthMegabytes = (double) (statusKilobytes ("VmHWM:") - residentBefore) / 1024.0;
    return cost;
}

} // namespace vorlune::test
