#pragma once

#include "DragComponent.h"
#include "ProductImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{

/** The toolkit's on/off switch: draws one of three pictures (on, off, hovered) scaled to its
    bounds, or, before pictures are given, the look-and-feel's toggle with a soft hover glow.

    Used for on/off parameters (bound through the plug-in state's button binding), the tabs of the
    tabbed screens (which tell their tabs apart by index) and the switches of the panels.

    Threads: [message thread]
*/
class ImageToggleButton : public juce::ToggleButton,
                          public DragComponent,
                          public juce::Button::Listener
{
public:
    /** Text "Off", repaints on mouse activity, listens to its own clicks. */
    ImageToggleButton();
    ~ImageToggleButton() override;

    /** Stores the three pictures (shared, as juce::Image copies) and draws with them from now on. */
    void setImages (juce::Image on, juce::Image off, juce::Image over);

    /** The three pictures of one of the product's sets. */
    void setImages (const ProductImages::SetNames& names);

    /** The picture the button shows now (null before pictures are given): on when toggled on;
        else the over picture while the mouse is over the button and not pressed; else off. */
    const juce::Image* getCurrentImage() const;

    //==============================================================================
    /** When set, every click (and every toggle change sent with notification) sets the text to
        "On" or "Off" after the toggle state. */
    bool showOnOffText = false;

    /** The mouse button is down on this button. */
    bool pressed = false;

    /** No pictures have been given yet. */
    bool noImages = true;

    juce::Image onImage, offImage, overImage;

    /** Free for the owner: the tabbed screens keep a tab's position here. */
    int index = 0;

    /** The mouse is over the button itself (not one of its children), as its own mouseEnter and
        mouseExit tell it. */
    bool isHovered() const noexcept { return hovered; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggleButton)
};

} // namespace quillon
