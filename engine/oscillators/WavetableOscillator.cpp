/*
 * Renders the table oscillator's output a block at a time and, for outputs nobody listens to, only
 * moves its phase. Each render path takes the table pointer and last index once per call, through
 * readableSamples() or startReading(), and steps the phase with nextPhase(). The gain ramp is read
 * per sample only while it ramps; a settled gain is read once and the ramp once at the end.
 */
#include "WavetableOscillator.h"

#include <algorithm>

namespace quillon
{

WavetableOscillator::WavetableOscillator()
{
    outputGain.setCurrentAndTarget (1.0f);
    // Sizes the gain ramp from the inherited rate, so a newly built oscillator already has its 50
    // ms ramp.
    setSampleRate (sampleRate);
}

void WavetableOscillator::setSampleRate (double newSampleRate)
{
    Oscillator::setSampleRate (newSampleRate);
    // Ramp length in samples, truncated: 48000 Hz gives 2400 steps, 44100 Hz gives 2205.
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

    const float* samples = readableSamples();

    // With no table of two samples or more, the block is silent and the phase stays where it was.
    if (samples == nullptr)
    {
        std::fill (dest, dest + numSamples, 0.0f);
        return;
    }

    // readableSamples() has just set lastIndex to size - 1 for this table.
    const int b = lastIndex;

    // getNextSample() step for step, with the phase in a local and the gain read once while it
    // does not ramp (a settled ramp answers its target at every read).
    const bool ramping = outputGain.isRamping();
    const double steadyGain = (double) outputGain.getTarget();
    const float increment = phaseIncrement;
    const bool isBipolar = bipolar;
    float p = phase;

    for (int k = 0; k < numSamples; ++k)
    {
        p = nextPhase (p, increment);

        dest[k] = (float) (readTable (samples, b, p, isBipolar) * (ramping ? (double) outputGain.getNext() : steadyGain));
    }

    phase = p;

    // One read stands in for the per-sample reads that the loop skipped on the settled ramp.
    if (! ramping)
        outputGain.getNext();
}

bool WavetableOscillator::canRead() const noexcept
{
    // A Reader fixes the gain at its target, so a ramping gain rules it out.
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
    if (numSamples <= 0)
        return 0.0f;

    const float* samples = readableSamples();

    if (samples == nullptr)
        return 0.0f;

    const int b = lastIndex;

    // renderNextBlock() step for step, with the table read only at the last step.
    const bool ramping = outputGain.isRamping();
    // Only the last step's gain is used. While ramping, every step reads the ramp, so for 3
    // samples the third read wins; otherwise it is the target.
    double gain = (double) outputGain.getTarget();
    const float increment = phaseIncrement;
    float p = phase;

    for (int k = 0; k < numSamples; ++k)
    {
        p = nextPhase (p, increment);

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
    // If the count is not positive, or either oscillator cannot use a Reader (no table, ramping
    // gain), each one goes through advance() on its own, which answers 0 for a count of 0 or less.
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
        pA = nextPhase (pA, incrementA);
        pB = nextPhase (pB, incrementB);
    }

    a.phase = pA;
    b.phase = pB;
    // Both gains are settled, so one read each matches advance()'s non-ramping path.
    a.outputGain.getNext();
    b.outputGain.getNext();
    lastA = (float) (readTable (readerA.samples, readerA.last, pA, readerA.bipolar) * readerA.gain);
    lastB = (float) (readTable (readerB.samples, readerB.last, pB, readerB.bipolar) * readerB.gain);
}

} // namespace quillon
