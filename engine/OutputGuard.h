#pragma once

namespace quillon
{

/** The steps of the output path that keep it finite, four samples at a time: the output gain and
    the final clip, each turning a sample that is not a finite number into silence, and the
    limiter's checks and copies, so that nothing non-finite reaches its filters or the host.

    Threads: any; they touch only the samples given.
*/
class OutputGuard
{
public:
    /** dest[i] = source[i] where it is finite, 0 otherwise; n samples (0 or more). */
    static void copyFinite (const float* source, float* dest, int numSamples) noexcept;

    /** True when every one of n samples is finite. */
    static bool areAllFinite (const float* samples, int numSamples) noexcept;

    /** True when |samples[i]| <= limit for each of n samples (a NaN is not). */
    static bool areAllWithin (const float* samples, int numSamples, float limit) noexcept;

    /** samples[i] = gain × samples[i], or 0 where that is not finite; n samples (0 or more). */
    static void applyGain (float* samples, int numSamples, float gain) noexcept;

    /** samples[i] = juce::jlimit (-limit, limit, samples[i]) for a finite sample, 0 otherwise;
        limit above 0. */
    static void clip (float* samples, int numSamples, float limit) noexcept;
};

} // namespace quillon
