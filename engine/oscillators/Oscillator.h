#pragma once

#include "engine/AudioComponent.h"

#include <cmath>

namespace quillon
{

/** A periodic generator with a phase accumulator. Owners write note and frequency, then call
    updatePhaseIncrement(); nothing else recomputes the increment.

    The phase steps at the start of each getNextSample(): phase += increment, then wraps into [0, 1).

    [audio thread] Stepping and reading; setSampleRate() as the owner's, under the processor's
    callback lock.
*/
class Oscillator : public AudioComponent
{
public:
    ~Oscillator() override = 0;

    /** Stores the rate in both rate fields and recomputes the phase increment. */
    void setSampleRate (double newSampleRate) override;

    /** phase increment = frequency / oscillator sample rate. Inline, so that owners holding the
        concrete type can run it without a call while a glide retunes at every sample. */
    virtual void updatePhaseIncrement()
    {
        phaseIncrement = (float) (frequency / oscillatorSampleRate);
    }

    /** Advances the phase by one increment and wraps it into [0, 1). Increments at or above one
        cycle per sample (reachable with extreme octave, slide, bend and modulation) wrap fully
        rather than leaving the phase outside the cycle. */
    inline void stepPhase() noexcept
    {
        phase = advancePhase (phase, phaseIncrement);
    }

    /** The phase after one step of stepPhase(), for block loops that keep the phase in a local. */
    static inline float advancePhase (float p, float increment) noexcept
    {
        p += increment;

        if (p >= 1.0f)
        {
            p -= 1.0f;

            if (p >= 1.0f || p < 0.0f)
                p -= std::floor (p);
        }
        else if (p < 0.0f)
        {
            p -= std::floor (p);
        }

        if (p >= 1.0f) // float rounding of floor() on values just below 1
            p = 0.0f;

        return p;
    }

    /** The phases of the next n steps (0 or more) from phase p with a fixed increment:
        phases[k] is the phase after k + 1 calls of advancePhase(), bit for bit, and the phase after
        n steps is returned (phases may be null when only that is wanted). For an increment of 0 to 1 (every LFO and oscillator at an audible or
        slower rate) there is no chain of additions: within one power-of-two band of the phase,
        adding the increment adds the same whole number of units of the last place at every step,
        so those phases are p plus multiples of that step, several at a time; only a step across
        a band's edge (and the wrap) runs as advancePhase(). */
    static float advancePhases (float p, float increment, float* phases, int n) noexcept;

    /** The phase after n steps (0 or more) from p, as advancePhases() reaches it. */
    static float skipPhases (float p, float increment, int n) noexcept;

    static constexpr double twoPi = 6.283185307179586;

    /** Cycles per sample. */
    float phaseIncrement = 0.0f;

    /** Pitch in semitones on the MIDI note scale (69 = 440 Hz) the owner computed last. */
    float note = 0.0f;

    /** Position in the cycle, 0 <= phase < 1. */
    float phase = 0.0f;

    /** The phase a restart sets. */
    float startPhase = 0.0f;

    /** Frequency in Hz. */
    double frequency = 440.0;

    /** Copy of the rate used for the increment, in Hz. */
    double oscillatorSampleRate = 44100.0;
};

} // namespace quillon
