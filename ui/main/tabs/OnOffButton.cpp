/*
 * Draws a toggle button as a round dot whose fill shows the on state. Its colours are looked up by
 * colour ID each time it paints, so a change of look-and-feel shows at the next repaint. While the
 * button is highlighted the dot is drawn larger.
 */
#include "ui/main/tabs/OnOffButton.h"

#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

OnOffButton::OnOffButton()
{
    // Needed so that the hover size change is redrawn as the mouse enters and leaves.
    setRepaintsOnMouseActivity (true);
    setTooltip ("Enable or disable");
}

juce::Colour OnOffButton::getOnColour() const
{
    const auto accent = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    constexpr float darken = 0.71428573f;

    // Worked example: an accent red of 255 gives 255 × 0.71428573 ≈ 182.1, which truncates to 182.
    return juce::Colour ((juce::uint8) (int) ((float) accent.getRed() * darken),
                         (juce::uint8) (int) ((float) accent.getGreen() * darken),
                         (juce::uint8) (int) ((float) accent.getBlue() * darken),
                         accent.getAlpha());
}

juce::Colour OnOffButton::getOffColour() const
{
    return findColour (quillon::VexmoorDefaultLookAndFeel::secondaryColourId);
}

juce::Rectangle<float> OnOffButton::getDotBounds (bool highlighted) const
{
    // Integer halves: a width of 25 puts the centre at 12, not 12.5.
    const int cx = getWidth() / 2;
    const int cy = getHeight() / 2;
    const int radius = highlighted ? 12 : 10;

    return { (float) (cx - radius), (float) (cy - radius), (float) (2 * radius), (float) (2 * radius) };
}

void OnOffButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto off = getOffColour();
    const auto dot = getDotBounds (shouldDrawButtonAsHighlighted);

    g.setColour (getToggleState() ? getOnColour() : off);
    g.fillEllipse (dot);
    // The outline is drawn over the fill with a 2-pixel stroke, in the off colour in both states.
    g.setColour (off);
    g.drawEllipse (dot, 2.0f);
}
