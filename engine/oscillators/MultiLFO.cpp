#include "MultiLFO.h"

namespace quillon
{

MultiLFO::MultiLFO()
{
    setSampleRate (44100.0);
}

void MultiLFO::processMono (float* samples, int numSamples)
{
    // A generator has no input: the block receives its samples.
    for (int i = 0; i < numSamples; ++i)
        samples[i] = currentOscillator->getNextSample();
}

float MultiLFO::getNextSample()
{
    return currentOscillator->getNextSample();
}

void MultiLFO::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    currentOscillator->setSampleRate (newSampleRate);
}

} // namespace quillon
