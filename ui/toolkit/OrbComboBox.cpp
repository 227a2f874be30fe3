/*
 * Draws a juce::ComboBox in one control colour picked by its "Colour2" property. paint() lays down
 * four things in order: a hover glow, the base drawing, the current text in the font and place of
 * the look-and-feel's label, and finally the outline and the disabled veil. resized() hides that
 * label, so the text drawn here is the only one that shows. Entering, leaving and each change of
 * selection repaint the box, so the glow and the text keep up.
 */
#include "OrbComboBox.h"

#include "VexmoorDefaultLookAndFeel.h"

namespace quillon
{

OrbComboBox::OrbComboBox()
    : juce::ComboBox (juce::String())
{
    // Listens to itself so that comboBoxChanged() can repaint the text this class draws.
    addListener (this);
    setRepaintsOnMouseActivity (true);
}

OrbComboBox::~OrbComboBox()
{
    removeListener (this);
}

juce::Colour OrbComboBox::getControlColour() const
{
    // A missing property is a void var, which casts to false, so a box without "Colour2" takes the
    // accent colour.
    const bool secondary = static_cast<bool> (getProperties()["Colour2"]);
    return findColour (secondary ? VexmoorDefaultLookAndFeel::secondaryColourId
                                 : VexmoorDefaultLookAndFeel::accentColourId);
}

juce::Label* OrbComboBox::findLabel() const
{
    // Takes the first juce::Label child; with none, paint() draws no text and resized() hides
    // nothing.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

void OrbComboBox::paint (juce::Graphics& g)
{
    const auto colour = getControlColour();
    const int w = getWidth(), h = getHeight();

    // isMouseOver (true) also counts the hidden label, so hovering over the text area still shows
    // the glow.
    if (isMouseOver (true) && isEnabled())
    {
        // A radial fade from the centre toward (0.9w, 0.8h). For a 200 by 40 box it runs from
        // (100, 20) to (180, 32), a radius of about 81 pixels, going from the control colour at
        // alpha 0x66 to fully transparent.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (w / 2), (float) (h / 2),
                                                 juce::Colour (0x00ffffff), (float) w * 0.9f, (float) h * 0.8f, true));
        g.fillRect (getLocalBounds());
    }

    juce::ComboBox::paint (g);

    if (auto* label = findLabel())
    {
        const auto font = label->getFont();
        const auto area = label->getBorderSize().subtractedFrom (label->getBounds());

        g.setColour (colour);
        g.setFont (font);
        // Lines allowed = area height over font height, at least 1. A 30-pixel area with a
        // 14-pixel font allows 2 lines, and an area shorter than the font still gets one.
        g.drawFittedText (getText(), area, label->getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label->getMinimumHorizontalScale());
    }

    if (drawOutline)
    {
        g.setColour (colour);
        g.drawRect (getLocalBounds(), 1);
    }

    if (! isEnabled())
    {
        // Half-opaque black, inset by a pixel and drawn last, so it dims the glow, the text and
        // the outline together.
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 5.0f);
    }
}

void OrbComboBox::resized()
{
    // A box with no area skips the base layout and leaves the label as it was.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    juce::ComboBox::resized();

    // Only this combo box's own drawing of the text shows.
    if (auto* label = findLabel())
        label->setVisible (false);
}

void OrbComboBox::mouseDown (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseDown (e);
}

void OrbComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    repaint();
}

void OrbComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    repaint();
}

void OrbComboBox::comboBoxChanged (juce::ComboBox*)
{
    // The text comes from getText() in paint() rather than from the hidden label, so a new
    // selection shows only after a repaint.
    repaint();
}

} // namespace quillon
