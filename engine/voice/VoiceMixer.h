#pragma once

#include <juce_core/juce_core.h>

/** The voice's final mix: the sample and sub layers into the output or, with their direct outs
    on, into their direct-out buffers, then the oscillator layer into the output, all under the
    master envelope's levels. It keeps track of how far renders have written into the direct-out
    buffers since they were last cleared, so that clearing them costs only that much.

    Works on the voice's direct-out buffers, bound at construction (not owned; they must outlive
    this object and hold the voice's maxBlockSize floats once the voice is built).

    [audio thread] mix() and clearDirectOuts().
*/
class VoiceMixer
{
public:
    VoiceMixer (juce::HeapBlock<float, true>& sampleDirectLeft, juce::HeapBlock<float, true>& sampleDirectRight,
                juce::HeapBlock<float, true>& subDirectLeft, juce::HeapBlock<float, true>& subDirectRight) noexcept;

    /** A layer for one render: its two channels, whether it sounds, and whether it goes to its
        direct-out buffers instead of the output. */
    struct Layer
    {
        const float* left;
        const float* right;
        bool on, directOut;
    };

    /** Over samples start to stop - 1: output += sample layer, sub layer (or each layer's direct
        outs = levels x layer), output += oscillator layer, output x= levels; per sample the same
        sums in that order. */
    void mix (float* left, float* right, const float* levels, int start, int stop,
              const Layer& sample, const Layer& sub, const float* oscLeft, const float* oscRight) noexcept;

    /** Zeroes what the renders wrote into the direct-out buffers since the last call, leaving them
        all zero. */
    void clearDirectOuts() noexcept;

private:
    juce::HeapBlock<float, true>& sampleDirectLeft;
    juce::HeapBlock<float, true>& sampleDirectRight;
    juce::HeapBlock<float, true>& subDirectLeft;
    juce::HeapBlock<float, true>& subDirectRight;
    int sampleDirectWritten = 0, subDirectWritten = 0;

    JUCE_DECLARE_NON_COPYABLE (VoiceMixer)
};
