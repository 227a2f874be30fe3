#include "WavetableOscillator.h"

#include <algorithm>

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
    if (numSamples <= 0)
        return;

    if (wavetable == nullptr)
    {
        std::fill (dest, dest + numSamples, 0.0f);
        return;
    }

    const int n = wavetable->getSize();
    const float* samples = wavetable->getData();
    const int b = n - 1;
    lastIndex = b;

    if (n <= 1 || samples == nullptr)
    {
        std::fill (dest, dest + numSamples, 0.0f);
        return;
    }

    // getNextSample() step for step, with the phase in a local and the gain read once while it
    // does not ramp (a settled ramp answers its target at every read).
    const bool ramping = outputGain.isRamping();
    const double steadyGain = (double) outputGain.getTarget();
    const float increment = phaseIncrement;
    const bool isBipolar = bipolar;
    float p = phase;

    for (int k = 0; k < numSamples; ++k)
    {
        p = advancePhase (p, increment);

        if (! (p >= 0.0f && p < 1.0f))
            p = 0.0f;

        dest[k] = (float) (readTable (samples, b, p, isBipolar) * (ramping ? (double) outputGain.getNext() : steadyGain));
    }

    phase = p;

    if (! ramping)
        outputGain.getNext();
}

bool WavetableOscillator::canRead() const noexcept
{
    return wavetable != nullptr && wavetable->getSize() > 1 && wavetable->getData() != nullptr && ! outputGain.isRamping();
}

WavetableOscillator::Reader WavetableOscillator::startReading() noexcept
{
    jassert (canRead());
    lastIndex = wavetable->getSize() - 1;
    return { wavetable->getData(), lastIndex, bipolar, (double) outputGain.getTarget(), phase };
}

float WavetableOscillator::advance (int numSamples) noexcept
{
    if (numSamples <= 0 || wavetable == nullptr)
        return 0.0f;

    const int n = wavetable->getSize();
    const float* samples = wavetable->getData();
    const int b = n - 1;
    lastIndex = b;

    if (n <= 1 || samples == nullptr)
        return 0.0f;

    // renderNextBlock() step for step, with the table read only at the last step.
    const bool ramping = outputGain.isRamping();
    double gain = (double) outputGain.getTarget();
    const float increment = phaseIncrement;
    float p = phase;

    for (int k = 0; k < numSamples; ++k)
    {
        p = advancePhase (p, increment);

        if (! (p >= 0.0f && p < 1.0f))
            p = 0.0f;

        if (ramping)
            gain = (double) outputGain.getNext();
    }

    phase = p;

    if (! ramping)
        outputGain.getNext();

    return (float) (readTable (samples, b, p, bipolar) * gain);
}

void WavetableOscillator::advanceBoth (WavetableOscillator& a, WavetableOscillator& b, int numSamples,
                                       float& lastA, float& lastB) noexcept
{
    if (numSamples <= 0 || ! a.canRead() || ! b.canRead())
    {
        lastA = a.advance (numSamples);
        lastB = b.advance (numSamples);
        return;
    }

    // advance() step for step on both: the gains hold (canRead()), so only the phases move.
    auto readerA = a.startReading(), readerB = b.startReading();
    const float incrementA = a.phaseIncrement, incrementB = b.phaseIncrement;
    float pA = readerA.phase, pB = readerB.phase;

    for (int k = 0; k < numSamples; ++k)
    {
        pA = advancePhase (pA, incrementA);
        pB = advancePhase (pB, incrementB);

        if (! (pA >= 0.0f && pA < 1.0f))
            pA = 0.0f;

        if (! (pB >= 0.0f && pB < 1.0f))
            pB = 0.0f;
    }

    a.phase = pA;
    b.phase = pB;
    a.outputGain.getNext();
    b.outputGain.getNext();
    lastA = (float) (readTable (readerA.samples, readerA.last, pA, readerA.bipolar) * readerA.gain);
    lastB = (float) (readTable (readerB.samples, readerB.last, pB, readerB.bipolar) * readerB.gain);
}

} // namespace quillon
