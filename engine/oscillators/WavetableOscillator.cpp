#include "WavetableOscillator.h"

namespace quillon
{

WavetableOscillator::WavetableOscillator()
{
    outputGain.setCurrentAndTarget (1.0f);
    setSampleRate (sampleRate);
}

void WavetableOscillator::setSampleRate (double newSampleRate)
{
    Oscillator::setSampleRate (newSampleRate);
    outputGain.reset ((int) (0.05 * newSampleRate));
}

void WavetableOscillator::setWavetable (Wavetable* table)
{
    wavetable = table;
}

void WavetableOscillator::renderNextBlock (float* dest, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] = getNextSample();
}

} // namespace quillon
