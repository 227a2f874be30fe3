#pragma once

#include "engine/modulation/ModulationEnvelope.h"

/** The voice's pitch slide: the slide envelope played one-shot shapes it, the slide amount sets
    its depth, and it moves the oscillators and the sub (not the sample layer). Also applies the
    slide time and curve parameters to the slide envelope's model.

    Works on the voice's slide envelope, bound at construction (not owned; it must outlive this
    object).

    [audio thread] render().
    [any thread] setTime() and setCurve(), as the voice's parameter setters; the model tells its
    listeners.
*/
class VoiceSlide
{
public:
    explicit VoiceSlide (quillon::ModulationEnvelope& slideEnvelope) noexcept : envelope (slideEnvelope) {}

    /** Time of the model's point 1 in seconds, 0 or more (a time is appended while the model has
        fewer than two); other values and a missing model are ignored. */
    void setTime (float seconds) noexcept;

    /** Curve of the model's point 0 (appended when it has none); non-finite values and a missing
        model are ignored. */
    void setCurve (float curve) noexcept;

    /** offsets[i] = amount x (1 - the envelope's one-shot value) in semitones, for samples start to
        end - 1. The one-shot value advances every sample, whatever the amount. */
    void render (float amount, float* offsets, int start, int end) noexcept;

private:
    quillon::ModulationEnvelope& envelope;

    JUCE_DECLARE_NON_COPYABLE (VoiceSlide)
};
