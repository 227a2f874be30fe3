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

float WavetableOscillator::getNextSample()
{
    if (wavetable == nullptr)
        return 0.0f;

    const int n = wavetable->getSize();
    const float* samples = wavetable->getData();
    const int b = n - 1;
    lastIndex = b;

    if (n <= 1 || samples == nullptr)
        return 0.0f;

    stepPhase();

    // A NaN increment would otherwise carry a NaN phase into the index below.
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = 0.0f;

    const float x = (float) b * phase;
    const int i = juce::jmin ((int) (x + 0.5f), b);
    const int j = i + 1 < b ? i + 1 : 0;
    const float f = x - (float) i;

    const double s = (1.0 - (double) f) * (double) samples[i] + (double) f * (double) samples[j];
    const double out = bipolar ? s : (s + 1.0) * 0.5;

    return (float) (out * (double) outputGain.getNext());
}

void WavetableOscillator::renderNextBlock (float* dest, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] = getNextSample();
}

} // namespace quillon
