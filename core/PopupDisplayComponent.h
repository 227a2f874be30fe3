#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{

/** The value bubble: shows a parameter's name and value text ("Filter Cutoff: 440.00 hz") next to
    the slider the mouse is over, following the value while the slider is dragged. Its shape comes
    from the look-and-feel's drawBubble, its font from getSliderPopupFont.

    The parameter that shows it owns it.

    Threads: [message thread]
*/
class PopupDisplayComponent : public juce::BubbleComponent
{
public:
    /** owner: the component the bubble points at (not owned); the bubble takes its
        look-and-feel, its slider popup font and its allowed placements. */
    explicit PopupDisplayComponent (juce::Component* owner);
    ~PopupDisplayComponent() override;

    /** Sets the text, points the bubble at the owner from 10 pixels away and repaints. */
    void setText (const juce::String& newText);

    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }
    juce::Component* getOwner() const noexcept { return owner.getComponent(); }

    /** Width: the text's width in the font, rounded up, plus 12; height: the font height x 1.5,
        truncated. */
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int width, int height) override;

private:
    // Weak: a bubble left on the desktop must not paint through a deleted slider.
    juce::Component::SafePointer<juce::Component> owner;
    juce::Font font;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
};

} // namespace quillon
