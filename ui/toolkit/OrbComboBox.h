#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{

/** The toolkit's drop-down selector: a juce::ComboBox that draws itself in its control colour
    (the secondary colour when its property "Colour2" is true, else the accent) instead of through
    the look-and-feel: the current text centred, an optional 1-pixel outline, a soft glow while the
    mouse is over it and a dark veil when disabled. The look-and-feel's label is laid out but never
    shown. Its item list pops up asynchronously (juce::ComboBox's own popup).

    The owner fills the items, the tooltip and the callbacks through juce::ComboBox.

    Threads: [message thread]
*/
class OrbComboBox : public juce::ComboBox,
                    public juce::ComboBox::Listener,
                    public juce::Button::Listener,
                    public juce::Timer
{
public:
    OrbComboBox();
    ~OrbComboBox() override;

    /** Draw the 1-pixel outline (the preset browser switches it off). */
    bool drawOutline = true;

    /** The control colour: secondaryColourId when "Colour2" is true, else accentColourId (the
        component's own colour, else its look-and-feel's). */
    juce::Colour getControlColour() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // No button is attached and the timer never runs: they carry no behaviour.
    void buttonClicked (juce::Button*) override {}
    void timerCallback() override {}

private:
    juce::Label* findLabel() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbComboBox)
};

} // namespace quillon
