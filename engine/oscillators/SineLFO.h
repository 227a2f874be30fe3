#pragma once

#include "engine/oscillators/Oscillator.h"

#include <juce_dsp/juce_dsp.h>

namespace quillon
{

/** A cheap sine on a rational approximation: the sub oscillators and the chorus modulation.

    The phase steps before the output is computed, and the output is the approximation at
    2 pi phase - pi, so it is close to -sin (2 pi phase): it starts at 0 and falls first.

    Threads: setSampleRate() under the processor's callback lock; the rest on the audio thread.
*/
class SineLFO : public Oscillator
{
public:
    SineLFO()
    {
        setSampleRate (44100.0);
    }

    ~SineLFO() override = default;

    /** Next sample, -1..1. */
    float getNextSample() override
    {
        stepPhase();
        return valueAt (phase);
    }

    /** The output at a phase (0 <= phase < 1): for owners that step the phase in one pass and
        compute the values of a stretch in another, several at a time. */
    static float valueAt (float p) noexcept
    {
        const double c = (double) p * twoPi - (double) 3.1415927f;
        return (float) juce::dsp::FastMathApproximations::sin (c);
    }

    /** Sample rate in Hz (above 0): both rate fields, then the phase increment. */
    void setSampleRate (double newSampleRate) override
    {
        Oscillator::setSampleRate (newSampleRate);
    }
};

} // namespace quillon
