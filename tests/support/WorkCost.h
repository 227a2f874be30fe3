#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vorlune::test
{

/** A field of this process's /proc/self/status in kilobytes ("VmRSS:", "VmHWM:", "VmSize:"). */
juce::int64 statusKilobytes (const char* field);

/** What some work cost this process: its time and how far it raised the peak resident memory. */
struct WorkCost
{
    double seconds = 0.0;
    double peakGrowthMegabytes = 0.0;
};

/** Runs the work on this thread and measures it. Freed memory is handed back and the peak reset
    first, so the growth is the work's own (Linux: /proc/self/clear_refs). */
WorkCost costOf (const std::function<void()>& work);

} // namespace vorlune::test
