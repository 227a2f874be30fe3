#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One draggable band handle of the equaliser display: where it is drawn, its number and the two
    hidden sliders bound to the band's frequency and gain parameters (setting a slider sets the
    parameter and tells the host). The hovered handle's ring pulses over successive repaints.

    Threads: [message thread]
*/
struct BandHandle
{
    BandHandle() = default;

    static constexpr float size = 30.0f;
    static constexpr float radius = 15.0f;

    /** Steps the ring's growth after the hovered handle was drawn: 0, 1, 2, 3, 2, 1, 0 pixels
        and again. */
    void advancePulse() noexcept;

    juce::Colour colour { 0xff7bca30 };

    /** The handle's circle in the display's coordinates. */
    juce::Rectangle<float> bounds;

    /** The band number, counted from 1. */
    int number = 0;

    /** Never shown: bound to the band's frequency (0 to 1) and gain (0 to 1) parameters. */
    juce::Slider frequencySlider, gainSlider;

    int pulse = 0, pulseStep = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandHandle)
};
