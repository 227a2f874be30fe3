#pragma once

#include <cmath>
#include <limits>

/** Note numbers to frequencies for the voice's oscillators: both wavetable oscillators, the two
    sub sines and the two LFOs.

    A glide moves the note of every layer at every sample, so the exponential is worked out only
    when the note moves, and one object serves the whole voice: layers on the same note (the two
    oscillators at the same octave, sample by sample through a glide) share one result.

    [audio thread] Only; the voice's render serialises every call.
*/
class VoiceTuning
{
public:
    /** 440 x 2^((note - 69) / 12) Hz for a note in semitones on the MIDI note scale. */
    double noteToHz (float note) noexcept
    {
        // exp2 rather than pow (2, x): the same function at a fraction of the cost.
        if (note == lastHzNote)
            return lastHz;

        lastHzNote = note;
        lastHz = 440.0 * std::exp2 (((double) note - 69.0) * 0.0833333333333333);
        return lastHz;
    }

    /** Gives an oscillator a note, its frequency and its phase increment. lastNote is the caller's
        record of the note the oscillator was last tuned to: the frequency is a pure function of the
        note, so nothing is recomputed while the note holds (only a glide, a bend, a slide or
        modulation moves it). A note that is not finite leaves the oscillator as it was. */
    template <typename OscillatorType>
    void tune (OscillatorType& osc, float note, float& lastNote) noexcept
    {
        if (note == lastNote || ! std::isfinite (note))
            return;

        lastNote = note;
        osc.note = note;
        osc.frequency = noteToHz (note);
        // Called on the voice's own members, whose type is exact: the qualified call is the one the
        // virtual call would reach, without the indirect jump.
        osc.OscillatorType::updatePhaseIncrement();
    }

private:
    float lastHzNote = std::numeric_limits<float>::quiet_NaN();
    double lastHz = 0.0;
};
