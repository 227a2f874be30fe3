#pragma once

#include "engine/AudioComponent.h"
#include "engine/LinearRamp.h"
#include "engine/effects/InterpolatedDelay.h"
#include "engine/oscillators/SineLFO.h"

#include <atomic>

namespace quillon
{

/** One chorus voice: left and right taps swept in opposite directions by one sine, a middle tap
    swept by a second sine at three quarters of the rate, mixed with the dry input.

    Rate, depth and mix glide to new values over 40 ms.

    [audio thread] processStereo(), which picks the settings up at the block start.
    [any thread] The setters store single values; setSampleRate() under the callback lock.
*/
class StereoChorus : public AudioComponent
{
public:
    StereoChorus();
    ~StereoChorus() override;

    /** Sweep rate in Hz, 0 to 20. */
    void setRate (float hz) noexcept;

    /** Sweep depth in ms, 0 to 50. */
    void setDepth (float ms) noexcept;

    /** Wet share, 0 (dry) to 1 (wet only). */
    void setMix (float mix) noexcept;

    /** Shortest added delay in ms, 0 to 100. */
    void setOffset (float ms) noexcept;

    /** Resizes the delays and ends any running glide at its target. */
    void setSampleRate (double newSampleRate) override;

    void processStereo (float* left, float* right, int numSamples) override;

    //==============================================================================
    /** For an owner's rest path: with every delay line holding one zero throughout and the
        glides settled, a sample whose inputs are those zeros (and whose middle is the middle's)
        leaves everything as it is; then left and right become that sample's outputs and the
        answer is true. Otherwise false, with nothing changed. */
    bool restsWith (float& left, float& right) noexcept;

    /** What processStereo() does to the sweeps and the delay lines over numSamples such samples,
        after restsWith() answered true for them. */
    void skipAtRest (int numSamples) noexcept;

private:
    /** Takes up the settings at the start of a block (the same again changes nothing). */
    void beginBlock() noexcept;

    /** The sweep rates as the settled glides give them. */
    void retune (double rateHz) noexcept;

    /** The block with the tap delays in Delay (double: the exact times; float: the engine's
        approximation, see ApproximateMaths). */
    template <typename Delay>
    void processStretches (float* left, float* right, int numSamples) noexcept;

    static void store (std::atomic<float>& target, float value, float low, float high) noexcept;

    InterpolatedDelay leftDelay, rightDelay, middleDelay;
    SineLFO lfo1, lfo2;
    LinearRamp rate, depth, mix;
    float offset = 0.0f;

    std::atomic<float> rateTarget { 1.0f }, depthTarget { 2.0f }, mixTarget { 0.0f }, offsetTarget { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoChorus)
};

} // namespace quillon
