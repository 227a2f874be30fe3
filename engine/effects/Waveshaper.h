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

    /** Shapes both channels in place. The arctangents are the engine's SIMD ones (ApproximateMaths,
        within 2 units of the last place in float) for blocks of up to maxBlockSize samples, and
        the library's in double precision when ApproximateMaths is switched to exact or a block is
        longer. A silent block, while the strength holds and stays finite, comes out as the stages
        leave silence: the same zeros, inverted when an odd number of stages inverts. [audio thread] */
    void processStereo (float* left, float* right, int numSamples) override;

    /** Longest block the SIMD path takes in one go (the length of a modulation row). */
    static constexpr int maxBlockSize = 4096;

    //==============================================================================
    /** Destination row of the voice's matrix read per sample (0 to 129); set before playback. */
    int modulationRow = 0;

    /** Number of stages, 0 to 6; set before playback. */
    int stageCount = 6;

    /** True: stages 0, 2 and 4 invert their output; set before playback. */
    bool alternateSigns = true;

private:
    void processExactly (float* left, float* right, int numSamples, const float* row, int numModulated, float strength) noexcept;
    void processApproximately (float* left, float* right, int numSamples, const float* row, int numModulated, float strength) noexcept;
    bool isAtRest (const float* left, const float* right, int numSamples, const float* row, int numModulated) const noexcept;

    std::atomic<float> amount { 1.0f };
    LinearRamp ramp;

    // The strengths of a block worked out ahead: one row per stage while the amount glides (the
    // glide moves on through every stage), one for all stages while it holds.
    juce::HeapBlock<float, true> strengths { (size_t) maxBlockSize * 6 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveshaper)
};

} // namespace quillon
