/*
 * Binds one handle's frequency and gain attachments to the band parameters, both reporting through
 * the same change callback. It also steps the hover pulse and opens or closes host gestures on the
 * two parameters in pairs.
 */
#include "ui/main/rack/BandHandle.h"

BandHandle::BandHandle (int bandNumber, quillon::OrbAudioParameter& frequency, quillon::OrbAudioParameter& gain,
                        const quillon::ParameterAttachment::ChangeCallback& onBandChange)
    : number (bandNumber),
      frequencyAttachment (frequency, onBandChange),
      gainAttachment (gain, onBandChange)
{
}

void BandHandle::advancePulse() noexcept
{
    // Steps 0 to 2 add a pixel and later steps take one away. Once the step passes 6 both values
    // reset, so successive calls leave pulse at 1, 2, 3, 2, 1, 0, 0 and then repeat.
    pulse += pulseStep < 3 ? 1 : -1;

    if (++pulseStep > 6)
        pulse = pulseStep = 0;
}

void BandHandle::beginGestures()
{
    frequencyAttachment.beginGesture();
    gainAttachment.beginGesture();
}

void BandHandle::endGestures()
{
    frequencyAttachment.endGesture();
    gainAttachment.endGesture();
}
