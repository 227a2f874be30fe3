/*
 * Shows one line of text in a bubble that points at its owner component. The constructor takes the
 * owner's look-and-feel and, for a slider, that slider's popup font and placements. setText stores
 * the text and re-aims the bubble. The BubbleComponent base then asks getContentSize for the box
 * and calls paintContent to draw the text centred in it.
 */
#include "PopupDisplayComponent.h"

#include <cmath>

namespace quillon
{

PopupDisplayComponent::PopupDisplayComponent (juce::Component* ownerComponent)
    : owner (ownerComponent)
{
    // The nearest look-and-feel of the owner and its parents (JUCE's default when none has one):
    // a bubble on the desktop has no parent to inherit it from.
    auto& lookAndFeel = ownerComponent != nullptr ? ownerComponent->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    setLookAndFeel (&lookAndFeel);

    if (auto* slider = dynamic_cast<juce::Slider*> (ownerComponent))
    {
        font = lookAndFeel.getSliderPopupFont (*slider);
        setAllowedPlacement (lookAndFeel.getSliderPopupPlacement (*slider));
    }

    setAlwaysOnTop (true);
}

PopupDisplayComponent::~PopupDisplayComponent()
{
    setLookAndFeel (nullptr);
}

void PopupDisplayComponent::setText (const juce::String& newText)
{
    text = newText;

    // The bubble is re-aimed on every text change so its size and position follow the new text;
    // once the owner is deleted, the bubble keeps its last place and only repaints.
    if (auto* target = owner.getComponent())
        setPosition (target, 10);

    repaint();
}

void PopupDisplayComponent::getContentSize (int& width, int& height)
{
    width = (int) std::ceil (font.getStringWidthFloat (text)) + 12;
    // Example: a 14 px font gives a height of 21, and a 14.5 px font gives 21.75, truncated to 21.
    height = (int) (font.getHeight() * 1.5f);
}

void PopupDisplayComponent::paintContent (juce::Graphics& g, int width, int height)
{
    g.setFont (font);
    auto* target = owner.getComponent();
    g.setColour (target != nullptr ? target->findColour (juce::TooltipWindow::textColourId, true)
                                   : findColour (juce::TooltipWindow::textColourId));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, true);
}

} // namespace quillon
