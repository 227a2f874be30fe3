/*
 * Hands a buffer to the stereo or mono path by its channel count, and both paths fall back sample
 * by sample on processSample(), so a unit need override only the level it handles; prepare() sets
 * the rate through the virtual setter before storing the rest.
 */
#include "AudioComponent.h"

namespace quillon
{

void AudioComponent::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();

    if (channels == 2)
    {
        buffer.setNotClear();
        processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    }
    else if (channels == 1)
    {
        buffer.setNotClear();
        processMono (buffer.getWritePointer (0), buffer.getNumSamples());
    }
}

void AudioComponent::processStereo (float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = processSample (left[i]);
        right[i] = processSample (right[i]);
    }
}

void AudioComponent::processMono (float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

void AudioComponent::prepare (double newSampleRate, int newBlockSize, int newNumChannels)
{
    // Going through the virtual setter lets a subclass recompute its coefficients before the sizes
    // change.
    setSampleRate (newSampleRate);
    numChannels = newNumChannels;
    blockSize = newBlockSize;
}

} // namespace quillon
