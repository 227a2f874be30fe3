/*
 * Writes the slide time and curve into the slide envelope's model, notifying its listeners, and
 * turns the envelope's one-shot output into per-sample pitch offsets.
 */
#include "engine/voice/VoiceSlide.h"

#include "engine/modulation/EnvelopeStages.h"

#include <cmath>

void VoiceSlide::setTime (float seconds) noexcept
{
    auto* model = envelope.getEnvelope();

    if (model == nullptr || ! std::isfinite (seconds) || seconds < 0.0f)
        return;

    // Pads the times so that index 1 exists before it is set.
    while (model->times.size() < 2)
        model->times.add (0.0f);

    model->times.set (1, seconds);
    model->sendChangeMessage();
}

void VoiceSlide::setCurve (float curve) noexcept
{
    auto* model = envelope.getEnvelope();

    if (model == nullptr || ! std::isfinite (curve))
        return;

    if (model->curves.isEmpty())
        model->curves.add (curve);
    else
        model->curves.set (0, curve);

    model->sendChangeMessage();
}

void VoiceSlide::render (float amount, float* offsets, int start, int end) noexcept
{
    envelope.renderOneShot (offsets + start, end - start);

    // The envelope's values, written into offsets, are rewritten in place: for example, amount 12
    // and value 0.25 give 12 x 0.75 = 9 semitones.
    for (int i = start; i < end; ++i)
        offsets[i] = amount * (1.0f - offsets[i]);
}
