#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{

/** Marks a control as one of the toolkit's draggable kinds: the image toggle button and the knob
    name themselves here. Nothing reads the marks yet; they only tell the kinds apart.

    Threads: [message thread]
*/
class DragComponent
{
public:
    DragComponent (juce::Component* source, bool marksToggleButton, bool marksKnob) noexcept
        : dragSource (source), isToggleButtonMark (marksToggleButton), isKnobMark (marksKnob)
    {
    }

    /** The component itself. */
    juce::Component* dragSource = nullptr;

    /** (true, false) for the image toggle button, (false, true) for the knob. */
    bool isToggleButtonMark = false;
    bool isKnobMark = false;
};

} // namespace quillon
