/*
 * Gives the plug-in's windows one accent-coloured look. The constructor fills the colour table
 * from a single accent, and most draw overrides read accentColourId back at paint time, so
 * buttons, toggles, menu highlights, combo box text and the resizer follow it. Every font goes
 * through makeFont, which keeps heights at least 1. The default sans-serif typeface is pinned
 * twice: on JUCE's default look-and-feel and in getTypefaceForFont. createFor attaches the plugin
 * state, and getUiRatio reads a checked and clamped ratio from it.
 */
#include "VexmoorDefaultLookAndFeel.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"

#include <cmath>

namespace quillon
{

namespace
{
    const juce::Colour defaultAccent { 0xffe5cc84 };
    const juce::Colour disabledGrey { 0x80808080 };
} // namespace

VexmoorDefaultLookAndFeel::VexmoorDefaultLookAndFeel()
{
    // Black contrasted by 0.2: 0xff333333.
    const auto darkGrey = juce::Colours::black.contrasting (0.2f);

    // The other ids below are copies of the accent, not links to it: changing accentColourId later
    // leaves slider fill, menu highlight, scroll bars and the rest at this colour.
    setColour (accentColourId, defaultAccent);
    setColour (secondaryColourId, defaultAccent);
    // With a uint8 the alpha is out of 255: 0x80 is about half, 0xcc about 80 percent and 0x66
    // about 40 percent.
    setColour (juce::Slider::rotarySliderFillColourId, defaultAccent.withAlpha ((juce::uint8) 0x80));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, defaultAccent);
    setColour (juce::Label::textColourId, defaultAccent.withAlpha ((juce::uint8) 0xcc));
    setColour (juce::AlertWindow::backgroundColourId, darkGrey);
    setColour (juce::AlertWindow::outlineColourId, juce::Colours::black);
    setColour (juce::TooltipWindow::backgroundColourId, darkGrey);
    setColour (juce::TooltipWindow::textColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, defaultAccent);
    setColour (juce::TextButton::buttonOnColourId, defaultAccent);
    setColour (juce::ScrollBar::thumbColourId, defaultAccent);
    setColour (juce::ScrollBar::backgroundColourId, defaultAccent.withAlpha ((juce::uint8) 0x66));
    setColour (modulationColourId, defaultAccent);

    pinDefaultSansSerifTypeface();
}

std::unique_ptr<juce::LookAndFeel> VexmoorDefaultLookAndFeel::createFor (PluginState& state)
{
    auto lookAndFeel = std::make_unique<VexmoorDefaultLookAndFeel>();
    // The state is kept as a raw pointer, so it must outlive the look-and-feel. One made with the
    // plain constructor has no state and always answers the fallback ratio.
    lookAndFeel->pluginState = &state;
    return lookAndFeel;
}

//==============================================================================
void VexmoorDefaultLookAndFeel::pinDefaultSansSerifTypeface()
{
    // Fonts are resolved through the default look-and-feel, not through the component's, so the
    // pin goes there. The default one is rebuilt when JUCE's GUI is shut down and started again
    // (a host closing every instance), so this is checked on every construction; setting the same
    // name again costs nothing.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // When not on the message thread the pin is skipped, and only getTypefaceForFont swaps the
    // name, for fonts drawn through this look-and-feel.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (pinnedSansSerifTypefaceName);
}

juce::Typeface::Ptr VexmoorDefaultLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts asking for the generic default sans-serif name are redirected; a font naming a
    // real family goes to LookAndFeel_V4 unchanged. The copy keeps height and style, so only the
    // family changes.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        juce::Font pinned (font);
        pinned.setTypefaceName (pinnedSansSerifTypefaceName);
        return juce::Typeface::createSystemTypefaceFor (pinned);
    }

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

float VexmoorDefaultLookAndFeel::getUiRatio() const
{
    constexpr float fallback = 0.5f;

    // Examples: a stored 1.5 gives 1.5 and 6 gives 4, while 0, a negative value, NaN, infinity or
    // a string all give 0.5.
    if (pluginState == nullptr)
        return fallback;

    const auto value = pluginState->getProperty (ParameterIDs::uiRatio);

    // Only numeric vars pass: a string such as "1.5" falls back instead of being parsed by the
    // cast.
    if (! (value.isDouble() || value.isInt() || value.isInt64()))
        return fallback;

    const auto ratio = static_cast<double> (value);

    if (! std::isfinite (ratio) || ratio <= 0.0)
        return fallback;

    return (float) juce::jmin (ratio, 4.0);
}

juce::Font VexmoorDefaultLookAndFeel::makeFont (float height, int styleFlags)
{
    // Clamping to 1 keeps a height derived from a tiny or zero-sized component from reaching Font
    // as zero or negative.
    return juce::Font (juce::jmax (1.0f, height), styleFlags);
}

juce::Colour VexmoorDefaultLookAndFeel::findComponentColour (const juce::Component& component, int colourId) const
{
    // Checked in order: the component's own colour, then its look-and-feel's, then this table. A
    // colour set here wins only when neither of the others set one.
    if (component.isColourSpecified (colourId))
        return component.findColour (colourId);

    auto& componentLookAndFeel = component.getLookAndFeel();

    if (componentLookAndFeel.isColourSpecified (colourId))
        return componentLookAndFeel.findColour (colourId);

    return findColour (colourId);
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour JUCE passes is ignored. Every text button gets only an accent outline with no
    // fill, darker when pressed and brighter on hover.
    auto colour = findColour (accentColourId);

    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.4f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.4f);

    g.setColour (colour);
    g.drawRoundedRectangle (button.getLocalBounds().toFloat(), 8.0f, 2.0f);
}

juce::Font VexmoorDefaultLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Example: a 20-pixel button gets a 12-pixel font; from 25 pixels up the font stays at 15.
    return makeFont (juce::jmin ((float) buttonHeight * 0.6f, 15.0f));
}

void VexmoorDefaultLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = findColour (accentColourId);

    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.6f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.8f);

    drawTextButtonText (g, button, colour);
}

void VexmoorDefaultLookAndFeel::drawTextButtonText (juce::Graphics& g, juce::TextButton& button, juce::Colour colour)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (colour);

    const int yIndent = juce::jmin (4, juce::roundToInt ((float) button.getHeight() * 0.3f));
    const int cornerSize = juce::jmin (button.getWidth(), button.getHeight()) / 2;
    const int fontIndent = juce::roundToInt (font.getHeight() * 0.7f);
    // A connected edge divides the corner by 4 instead of 2, so text runs closer to a side that
    // joins another button. Example, a 100 x 20 button: the font is 12, fontIndent 8, cornerSize
    // 10, both indents min(8, 7) = 7, textWidth 86, yIndent 4.
    const int leftIndent = juce::jmin (fontIndent, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontIndent, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button narrower than its two indents draws no text at all.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void VexmoorDefaultLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                  bool shouldDrawButtonAsHighlighted, bool)
{
    const auto accent = findColour (accentColourId);
    // Off shows grey and on shows a brighter accent; hover overrides both with the plain accent.
    auto colour = button.getToggleState() ? accent.brighter (0.5f) : juce::Colour (0xff808080);

    if (shouldDrawButtonAsHighlighted)
        colour = accent;

    const bool disabled = ! button.isEnabled(); // also when an ancestor is disabled

    // The layer halves outline and text together; its begin and end are guarded by the same flag
    // so they always pair.
    if (disabled)
        g.beginTransparencyLayer (0.5f);

    g.setColour (colour);
    g.drawRect (button.getLocalBounds(), 1);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (makeFont (juce::jmin ((float) button.getHeight() * 0.75f, 15.0f)));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 2);

    if (disabled)
        g.endTransparencyLayer();
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                            const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    juce::Path path;
    // The tip is unioned into the maximum area as a 1-pixel rectangle so the arrow can reach it.
    // The arrow base is capped at 20 pixels and at a fifth of the body's smaller side.
    path.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                    juce::jmin (20.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (path);

    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   bool isSeparator, bool isActive, bool isHighlighted,
                                                   bool isTicked, bool hasSubMenu, const juce::String& text,
                                                   const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                   const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Example: an area 10 high loses 4 rows, so the dark line sits at row 4 and the light one
        // at row 5, inset 5 pixels on each side.
        r.removeFromTop (r.getHeight() / 2 - 1);

        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));

        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        const auto accent = findColour (accentColourId);
        g.setColour (accent);
        g.fillRect (r);
        // contrasting (1.0) picks a colour of full contrast to the accent, so highlighted text
        // stays readable whatever the accent is.
        textColour = accent.contrasting (1.0f);
    }

    if (! isActive)
        textColour = textColour.withAlpha (0.3f);

    g.setColour (textColour);

    auto font = getPopupMenuFont();
    // The 40-pixel menu font shrinks to fit the row: an item 26 high allows 20 pixels.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The left square, 5/4 of the row height wide, is always taken, so texts of items with and
    // without a tick or icon line up. A 30-high row gives 37 pixels, reduced by 3 on each side.
    const auto iconArea = r.removeFromLeft ((r.getHeight() * 5) / 4).reduced (3).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the unshrunk menu font, so it does not follow the height clamp
        // above.
        const auto arrowH = 0.5f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path arrow;
        arrow.addTriangle (x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font VexmoorDefaultLookAndFeel::getPopupMenuFont()
{
    return makeFont (40.0f);
}

void VexmoorDefaultLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool, int,
                                                           int& idealWidth, int& idealHeight)
{
    // Separators and the menu's standard item height are deliberately not treated differently:
    // every item takes the height its font asks for.
    const auto font = getPopupMenuFont();
    // The 40-pixel font gives round (48), clamped to 40, and the width is the text's width plus
    // twice that height, 80.
    idealHeight = juce::jlimit (18, 40, juce::roundToInt (font.getHeight() * 1.2f));
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The toolkit's combo box paints itself.
}

juce::Font VexmoorDefaultLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (30.0f);
}

void VexmoorDefaultLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Combo box text always uses the accent here; placeComboBoxLabel lets other callers pass their
    // own colour.
    placeComboBoxLabel (box, label, findColour (accentColourId));
}

void VexmoorDefaultLookAndFeel::placeComboBoxLabel (juce::ComboBox& box, juce::Label& label, juce::Colour textColour)
{
    // Both setters repaint only when the value changes.
    label.setColour (juce::Label::textColourId, textColour);
    label.setJustificationType (juce::Justification::centred);
    // The label covers the whole box, which is consistent with drawComboBox painting nothing.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // No background, no outline and no dimming; drawn while being edited too.
    const auto font = label.getFont();
    const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    // Lines allowed are as many font heights as fit, at least one: a 40-high area with a 14-pixel
    // font allows 2.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Font VexmoorDefaultLookAndFeel::getLabelFont (juce::Label&)
{
    return makeFont (14.0f);
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                  juce::Slider& slider)
{
    // Five pixels of margin, so a knob whose smaller side is 11 pixels or less draws nothing.
    const int radius = juce::jmin (width / 2, height / 2) - 5;

    if (radius <= 0)
        return;

    const auto centreX = (float) x + (float) width * 0.5f;
    const auto centreY = (float) y + (float) height * 0.5f;
    const auto diameter = (float) radius * 2.0f;
    const juce::Rectangle<float> arcSquare (centreX - (float) radius, centreY - (float) radius, diameter, diameter);

    // A unipolar slider fills its arc from the middle of the range; the pointer angle is the same.
    const auto range = rotaryEndAngle - rotaryStartAngle;
    auto arcStart = rotaryStartAngle;
    auto position = sliderPos;

    // A missing "uni" property is a void var, which casts to false. Example with it set: at
    // sliderPos 0.25 the arc starts at mid-range and runs back a quarter of the range to the
    // pointer.
    if (static_cast<bool> (slider.getProperties()["uni"]))
    {
        arcStart = rotaryStartAngle + range * 0.5f;
        position -= 0.5f;
    }

    const auto angle = arcStart + position * range;
    const bool enabled = slider.isEnabled();
    const bool hover = enabled && slider.isMouseOverOrDragging();
    const auto fillColour = slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (hover ? 1.0f : 0.8f);

    // Knobs of radius 6 to 10 draw a ring and a pointer line, built around the origin and then
    // rotated to the angle and moved to the centre. Larger knobs draw a value arc over a faint
    // track.
    if (radius <= 10)
    {
        juce::Path ring;
        ring.addEllipse (-0.4f * diameter, -0.4f * diameter, 0.8f * diameter, 0.8f * diameter);

        juce::Path shape;
        juce::PathStrokeType (0.05f * diameter).createStrokedPath (shape, ring);
        shape.addLineSegment ({ 0.0f, 0.0f, 0.0f, 0.1f * diameter - (float) radius }, 0.1f * diameter);

        g.setColour (enabled ? fillColour : disabledGrey);
        g.fillPath (shape, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
        return;
    }

    const auto fill = enabled ? fillColour.brighter (0.2f) : disabledGrey;

    juce::Path valueArc;
    // The 0.7 inner proportion leaves a hole of 70 percent of the radius, so the value shows as a
    // band from arcStart to the pointer angle.
    valueArc.addPieSegment (arcSquare, arcStart, angle, 0.7f);
    g.setColour (fill);
    g.fillPath (valueArc);

    juce::Path track;
    track.addPieSegment (arcSquare, rotaryStartAngle, rotaryEndAngle, 0.7f);
    // The track reuses the arc colour at 0x1a out of 255, about a tenth. Its outline is thinnest
    // when disabled and thicker on hover.
    g.setColour (fill.withAlpha ((juce::uint8) 0x1a));
    g.fillPath (track);

    g.setColour (enabled ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : disabledGrey);
    g.strokePath (track, juce::PathStrokeType (! enabled ? 0.3f : (hover ? 2.0f : 1.2f)));
}

//==============================================================================
void VexmoorDefaultLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    // A tenth of the smaller side: a 20 x 20 resizer draws 2-pixel lines.
    const auto lineThickness = (float) juce::jmin (w, h) * 0.1f;

    g.setColour (isMouseOver || isMouseDragging ? findColour (accentColourId) : juce::Colour (0xff555555));

    // Each line runs from t along the bottom to t down the right edge. t = 0, 0.3, 0.6 and 0.9
    // gives four parallel diagonals that shorten toward the bottom-right corner.
    for (float t = 0.0f; t < 1.0f; t += 0.3f)
        g.drawLine ((float) w * t, (float) h + 1.0f, (float) w + 1.0f, (float) h * t, lineThickness);
}

} // namespace quillon
