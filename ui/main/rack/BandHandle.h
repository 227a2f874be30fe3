#pragma once

#include "ui/toolkit/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One draggable band handle of the equaliser display: where it is drawn, its number and the
    attachments through which a drag sets the band's frequency and gain parameters (and tells the
    host). The hovered handle's ring pulses over successive repaints.

    Threads: [message thread]
*/
struct BandHandle
{
    /** The handle of band number (counted from 1) over the band's frequency and gain parameters
        (both 0 to 1); onBandChange hears every change of either. */
    BandHandle (int number, quillon::OrbAudioParameter& frequency, quillon::OrbAudioParameter& gain,
                const quillon::ParameterAttachment::ChangeCallback& onBandChange);

    static constexpr float size = 30.0f;
    static constexpr float radius = 15.0f;

    /** Steps the ring's growth after the hovered handle was drawn: 0, 1, 2, 3, 2, 1, 0 pixels
        and again. */
    void advancePulse() noexcept;

    /** Opens, or closes, one host gesture on each of the two parameters (frequency first). */
    void beginGestures();
    void endGestures();

    juce::Colour colour { 0xff7bca30 };

    /** The handle's circle in the display's coordinates. */
    juce::Rectangle<float> bounds;

    /** The band number, counted from 1. */
    int number = 0;

    /** What a drag sets: the band's frequency (0 to 1, left to right) and gain (0 to 1, bottom to
        top) parameters. */
    quillon::ParameterAttachment frequencyAttachment, gainAttachment;

    int pulse = 0, pulseStep = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandHandle)
};
