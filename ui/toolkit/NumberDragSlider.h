#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider that shows its value as a whole number (truncated toward zero) which the user changes
    by dragging up or down; the main window's pitch-bend range. It glows while the mouse is over it
    or drags it, and shows its number dimmed under a dark cover when disabled. Its range comes from
    the parameter it is bound to.

    Threads: [message thread]
*/
class NumberDragSlider : public juce::Slider
{
public:
    /** Rotary vertical drag, no text box. */
    NumberDragSlider();

    /** The text shown: the value truncated to an integer, in decimal. */
    juce::String getDisplayText() const;

    void paint (juce::Graphics&) override;

    /** The normal drag, only while enabled (itself and every parent). */
    void mouseDrag (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberDragSlider)
};
