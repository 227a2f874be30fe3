#pragma once

#include "engine/AudioComponent.h"
#include "engine/LinearRamp.h"

#include <atomic>

namespace quillon
{

/** Six cascaded arctangent stages, y = atan (x × b) / atan (b) × s / e, each normalised so that ±1
    maps to ±1 / e with e = min (8, 0.32 × b + 1); with alternateSigns the stages 0, 2 and 4 invert,
    so the whole unit inverts polarity. The strength b is the amount, glided, plus 4 × the value of
    one modulation row. While the amount is 1 or less the unit does nothing at all.

    [audio thread] Everything but setAmount(); the amount is an atomic read once per block.
    [any thread] setAmount(), from whichever thread sets the parameter.
*/
class Waveshaper : public AudioComponent
{
public:
    /** Length of the amount glide in samples; the ramp advances once per sample of every stage. */
    static constexpr int rampLength = 1323;

    Waveshaper();
    ~Waveshaper() override;

    //==============================================================================
    /** Distortion amount, 1 to 4 (1 or less = bypassed). Non-finite values are ignored. [any thread] */
    void setAmount (float newAmount) noexcept;

    /** The last amount set. [any thread] */
    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }

    /** Ends any glide: the strength jumps to the last amount set. [audio thread] Or before playback. */
    void reset() noexcept;

    /** Shapes both channels in place. [audio thread] */
    void processStereo (float* left, float* right, int numSamples) override;

    //==============================================================================
    /** Destination row of the voice's matrix read per sample (0 to 129); set before playback. */
    int modulationRow = 0;

    /** Number of stages, 0 to 6; set before playback. */
    int stageCount = 6;

    /** True: stages 0, 2 and 4 invert their output; set before playback. */
    bool alternateSigns = true;

private:
    std::atomic<float> amount { 1.0f };
    LinearRamp ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveshaper)
};

} // namespace quillon
