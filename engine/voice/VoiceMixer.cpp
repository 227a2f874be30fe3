/*
 * Mixes one voice's layers for a render range. The sample and sub layers either add into the left
 * and right buffers or, when direct-out is on, are written times the levels into their own
 * direct-out buffers; the oscillator layer always adds. The summed range is then scaled by the
 * levels. mix() records how far each direct-out buffer was written, so clearDirectOuts(), called
 * at the start of a block, zeroes only that prefix.
 */
#include "engine/voice/VoiceMixer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace
{
using Vectors = juce::FloatVectorOperations;

// One layer over samples start to start + n - 1: into the output, or times the levels into its
// direct-out buffers.
void mixLayer (const VoiceMixer::Layer& layer, float* left, float* right, float* directLeft, float* directRight,
               const float* levels, int start, int n) noexcept
{
    if (layer.directOut)
    {
        // Overwrites rather than adds, so samples outside the rendered ranges rely on
        // clearDirectOuts() having zeroed them.
        Vectors::multiply (directLeft + start, levels + start, layer.left + start, n);
        Vectors::multiply (directRight + start, levels + start, layer.right + start, n);
    }
    else
    {
        Vectors::add (left + start, layer.left + start, n);
        Vectors::add (right + start, layer.right + start, n);
    }
}

void zero (float* data, int numSamples) noexcept
{
    // Skips the memset when a count is zero or negative, as it is after a clear with nothing
    // written since.
    if (numSamples > 0)
        std::memset (data, 0, sizeof (float) * (size_t) numSamples);
}
} // namespace

VoiceMixer::VoiceMixer (juce::HeapBlock<float, true>& sampleLeft, juce::HeapBlock<float, true>& sampleRight,
                        juce::HeapBlock<float, true>& subLeft, juce::HeapBlock<float, true>& subRight) noexcept
    : sampleDirectLeft (sampleLeft), sampleDirectRight (sampleRight), subDirectLeft (subLeft), subDirectRight (subRight)
{
}

void VoiceMixer::mix (float* left, float* right, const float* levels, int start, int stop,
                      const Layer& sample, const Layer& sub, const float* oscLeft, const float* oscRight) noexcept
{
    // Layer by layer over the range, each a vector operation.
    const int n = stop - start;

    if (n > 0)
    {
        if (sample.on)
            mixLayer (sample, left, right, sampleDirectLeft, sampleDirectRight, levels, start, n);

        if (sub.on)
            mixLayer (sub, left, right, subDirectLeft, subDirectRight, levels, start, n);

        Vectors::add (left + start, oscLeft + start, n);
        Vectors::add (right + start, oscRight + start, n);
        // Scales after the sum, so layers added to the output get the levels once here, while
        // direct-out layers already got them above.
        Vectors::multiply (left + start, levels + start, n);
        Vectors::multiply (right + start, levels + start, n);
    }

    // Keeps the furthest stop: for example, pieces ending at 128 and then 512 leave 512, and the
    // next clear zeroes samples 0 to 511.
    if (sample.on && sample.directOut)
        sampleDirectWritten = juce::jmax (sampleDirectWritten, stop);

    if (sub.on && sub.directOut)
        subDirectWritten = juce::jmax (subDirectWritten, stop);
}

void VoiceMixer::clearDirectOuts() noexcept
{
    // The direct-out buffers stay zero beyond what the last renders wrote.
    zero (sampleDirectLeft.get(), sampleDirectWritten);
    zero (sampleDirectRight.get(), sampleDirectWritten);
    zero (subDirectLeft.get(), subDirectWritten);
    zero (subDirectRight.get(), subDirectWritten);
    sampleDirectWritten = subDirectWritten = 0;
}
