#pragma once

#include "engine/oscillators/Oscillator.h"

#include <juce_dsp/juce_dsp.h>

namespace quillon
{

/** A cheap sine on a rational approximation: the sub oscillators and the chorus modulation.

    The phase steps before the output is computed, and the output is the approximation at
    2 pi phase - pi, so it is close to -sin (2 pi phase): it starts at 0 and falls first.

    [audio thread] Everything but setSampleRate().
    [any thread] setSampleRate(), under the processor's callback lock.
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
        return sineOfPhase (phase);
    }

    /** The output at a phase 0..1: the approximation at 2 pi phase - pi. Block loops that step
        the phase themselves (the choruses, the voice's sub layer) read their sine here. */
    static inline float sineOfPhase (float cyclePhase) noexcept
    {
        const double c = (double) cyclePhase * twoPi - (double) 3.1415927f;
        return (float) juce::dsp::FastMathApproximations::sin (c);
    }

    /** sineOfPhase() worked in float throughout: within about 3e-7 of it, and a loop of them
        runs several at a time. For the choruses' sweeps while the engine's approximations are
        on (see ApproximateMaths). */
    static inline float sineOfPhaseInFloat (float cyclePhase) noexcept
    {
        const float c = cyclePhase * (float) twoPi - 3.1415927f;
        return juce::dsp::FastMathApproximations::sin (c);
    }

    /** Sample rate in Hz (above 0): both rate fields, then the phase increment. */
    void setSampleRate (double newSampleRate) override
    {
        Oscillator::setSampleRate (newSampleRate);
    }
};

} // namespace quillon
