#pragma once

namespace quillon
{

/** The processor's last steps on its output, four samples at a time: the output gain, and the
    final clip, each turning a sample that is not a finite number into silence, so that nothing
    non-finite reaches the limiter's filters or the host.

    Threads: any; they touch only the samples given.
*/
class OutputGuard
{
public:
    /** samples[i] = gain × samples[i], or 0 where that is not finite; n samples (0 or more). */
    static void applyGain (float* samples, int numSamples, float gain) noexcept;

    /** samples[i] = juce::jlimit (-limit, limit, samples[i]) for a finite sample, 0 otherwise;
        limit above 0. */
    static void clip (float* samples, int numSamples, float limit) noexcept;
};

} // namespace quillon
