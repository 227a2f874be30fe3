/*
 * Draws the slider's value as a centred whole number in the accent colour, with a radial glow
 * behind it while the mouse is over it or drags it; when disabled the number is drawn in the
 * rotary fill colour under a half-transparent black cover, and drags are ignored.
 */
#include "NumberDragSlider.h"

#include "VexmoorDefaultLookAndFeel.h"

#include <cmath>

namespace
{
void fillHoverGlow (juce::Graphics& g, const juce::Component& c, juce::Colour colour)
{
    const int w = c.getWidth(), h = c.getHeight();
    // Radial: the accent at alpha 0x66 in the centre fades to transparent towards the point at 90%
    // of the width and 80% of the height.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (w / 2), (float) (h / 2),
                                             juce::Colour (0x00ffffff), (float) w * 0.9f, (float) h * 0.8f, true));
    g.fillRect (c.getLocalBounds());
}
} // namespace

NumberDragSlider::NumberDragSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

juce::String NumberDragSlider::getDisplayText() const
{
    const auto v = getValue();

    // NaN and infinities show "0"; finite values are clamped to ±1e15 so the cast cannot overflow
    // an int64.
    if (! std::isfinite (v))
        return "0";

    // Truncation toward zero: -0.5 shows 0, 12.7 shows 12.
    return juce::String ((juce::int64) juce::jlimit (-1.0e15, 1.0e15, v));
}

void NumberDragSlider::paint (juce::Graphics& g)
{
    const auto text = getDisplayText();
    g.setFont (juce::Font (24.0f));

    if (isEnabled())
    {
        const auto colour = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

        if (isMouseOverOrDragging (true))
            fillHoverGlow (g, *this, colour);

        g.setColour (colour);
        g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    g.setColour (findColour (juce::Slider::rotarySliderFillColourId).withAlpha ((juce::uint8) 0xcc));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
    // Filled after the text, so the cover darkens the number too.
    g.fillAll (juce::Colour (0x80000000));
}

void NumberDragSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}
