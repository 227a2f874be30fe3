#include "ui/toolkit/TypedNameNote.h"

TypedNameNote::TypedNameNote()
{
    setInterceptsMouseClicks (false, false);
}

void TypedNameNote::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void TypedNameNote::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xf5151416));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (0xffe05a47));
    g.drawRoundedRectangle (box, 6.0f, 2.0f);

    g.setColour (juce::Colour (0xfff0f0f0));
    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (text, getLocalBounds().reduced (10, 4), juce::Justification::centred, 2, 0.8f);
}
