#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small round switch of a destination list's line: a dot filled with a darkened accent when
    on, with the secondary colour when off, outlined in the secondary colour; it grows from 20 to 24
    pixels across while the mouse is over it.

    [message thread]
*/
class OnOffButton : public juce::ToggleButton
{
public:
    OnOffButton();

    /** The fill when on: the accent colour (0xd56d, from the button or else its look-and-feel)
        with red, green and blue scaled by 5/7 (truncated), alpha kept. */
    juce::Colour getOnColour() const;

    /** The fill when off and the outline: the secondary colour (0xd56e). */
    juce::Colour getOffColour() const;

    /** The dot's bounds: 24 across while highlighted, else 20, centred on the integer halves. */
    juce::Rectangle<float> getDotBounds (bool highlighted) const;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffButton)
};
