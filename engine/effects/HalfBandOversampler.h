#pragma once

#include <juce_dsp/juce_dsp.h>

namespace quillon
{

/** Two-times oversampling of a stereo signal through half-band low-pass filters built from
    cascaded first-order allpass sections in two polyphase branches: the filters, coefficients and
    per-sample arithmetic of juce::dsp::Oversampling<float> with one filterHalfBandPolyphaseIIR
    stage at maximum quality (coefficients from JUCE's FilterDesign), so its output is bit-identical
    to JUCE's.

    The difference is the layout: left, right and both branches run side by side as the four lanes
    of one SIMD register, each lane with the operations, in the order, of JUCE's scalar loop, and
    the oversampled signal is kept interleaved in time order, (left, right) per oversampled sample.

    Threads: the constructor designs the filters (and allocates); reset() under the callback lock;
    the processing calls on the audio thread.
*/
class HalfBandOversampler
{
public:
    /** Most allpass sections a branch may hold. */
    static constexpr int maxSectionsPerBranch = 8;

    HalfBandOversampler();

    /** Clears every filter state. */
    void reset() noexcept;

    /** True when every filter state holds +0, as reset() leaves them and as a block of +0 input
        leaves them: +0 in then gives +0 out, in both directions, and changes nothing. */
    bool isClear() const noexcept;

    /** Delay from input to output of an up- and down-sampling pass, in host-rate samples. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples numSamples host frames. dest receives 4 × numSamples floats: for host sample i,
        the left and right values of oversampled sample 2i, then those of 2i + 1. */
    void processSamplesUp (const float* left, const float* right, float* dest, int numSamples) noexcept;

    /** Downsamples 4 × numSamples floats in the layout processSamplesUp() writes into numSamples
        host frames. */
    void processSamplesDown (const float* source, float* left, float* right, int numSamples) noexcept;

private:
    /** One half-band filter. Lanes 0 and 1 are the left and right direct branch, lanes 2 and 3 the
        left and right delayed branch; section k of a lane has its coefficient and its state at
        [k][lane]. */
    struct Filter
    {
        int numSections = 0;                // sections of the direct branch
        bool lastSectionDirectOnly = false; // the delayed branch has one section fewer
        alignas (16) float coefficients[maxSectionsPerBranch][4] {};
        alignas (16) float states[maxSectionsPerBranch][4] {};
    };

    static void design (Filter& filter, float transitionWidth, float stopbandDecibels, double& groupDelay);

    Filter up, down;
    float delayedLeft = 0.0f, delayedRight = 0.0f;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};

} // namespace quillon
