#pragma once

#include "engine/AudioComponent.h"
#include "engine/LinearRamp.h"

#include <atomic>
#include <cmath>

namespace quillon
{

/** A tanh drive: y = tanh (d × x) while the drive d is above 1, the input unchanged otherwise.

    Used as the first half of the rack's amp unit (block form, with the drive pushed per sample by
    one row of the voice's modulation matrix) and by the voice on single samples (with an external
    modulation the owner writes before each call).

    [audio thread] Everything but setAmount(); the amount is an atomic that the audio thread turns
    into the target of its ramp.
    [any thread] setAmount(), from whichever thread sets the parameter.
*/
class Overdrive : public AudioComponent
{
public:
    /** Length of the amount glide in samples, whatever the sample rate. */
    static constexpr int rampLength = 1323;

    Overdrive();
    ~Overdrive() override;

    //==============================================================================
    /** Drive amount, 1 to 4 (1 = off); the drive glides to it over rampLength samples.
        Non-finite values are ignored. [any thread] */
    void setAmount (float newAmount) noexcept;

    /** The last amount set. [any thread] */
    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }

    /** Ends any glide: the drive jumps to the last amount set. [audio thread] Or before playback. */
    void reset() noexcept;

    //==============================================================================
    /** Drives both channels in place; the drive of sample i is 4 × row[i] + the ramp's value, where
        row is modulationRow of the modulation matrix (0 without a matrix). The tanh here is the
        engine's SIMD one (ApproximateMaths, within 2e-7). [audio thread] */
    void processStereo (float* left, float* right, int numSamples) override;

    /** One sample with drive = ramp value + externalModulation. [audio thread] */
    float processSample (float input) override
    {
        // Inline: the voice calls it for every sample of three layers.
        ramp.setTarget (getAmount());
        const float drive = ramp.getNext() + externalModulation;
        const float x = std::isfinite (input) ? input : 0.0f;
        return drive > 1.0f ? std::tanh (drive * x) : x;
    }

    //==============================================================================
    /** Destination row of the voice's matrix read by processStereo (0 to 129); set before playback. */
    int modulationRow = 0;

    /** Added to the drive by processSample; written by the owner before each call (audio thread). */
    float externalModulation = 0.0f;

private:
    std::atomic<float> amount { 1.0f };
    LinearRamp ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overdrive)
};

} // namespace quillon
