/*
 * Gives controls, alerts, menus, tooltips and progress bars one look. The constructor sets the
 * colour scheme, and each override draws or sizes a JUCE element from the accent or secondary
 * colour and makeFont(). A control takes the secondary colour when its "Colour2" property is true.
 * createAlertWindow() widens each alert that has an icon so it can hold a larger icon, and
 * drawAlertBox() then draws that icon and lays the text out again when JUCE's layout does not fit
 * beside it.
 */
#include "BrellumLookAndFeel.h"

#include "EditorAnchor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
const juce::Colour yellow { 0xffebd351 };
const juce::Colour lightGrey { 0xffd3d3d3 };
const juce::Colour grey { 0xff808080 };

// The space between the alert's icon and its text.
constexpr int alertIconTextGap = 8;

// The largest alert icon, and how far it reaches into the window (its square starts a tenth of its
// size outside the window's corner).
constexpr int alertIconSize = 130;
// With a 130-pixel icon, the square starts 13 pixels outside the corner and so reaches 117 pixels
// into the window.
constexpr int alertIconRight = alertIconSize - alertIconSize / 10;

// JUCE sizes an alert window for its text beside an icon space of 80 pixels and four edge gaps of
// 10, the text area ending one edge gap inside the window, and rounds the text's width down; the
// text starts right of this icon.
constexpr int alertExtraWidth = (alertIconRight + alertIconTextGap + 10) - (80 + 4 * 10) + 1;
} // namespace

BrellumLookAndFeel::BrellumLookAndFeel()
{
    const auto darkGrey = juce::Colours::black.brighter (0.2f); // 0xff2a2a2a

    setColour (accentColourId, yellow);
    setColour (secondaryColourId, lightGrey);
    setColour (juce::AlertWindow::textColourId, lightGrey);
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff252426));
    setColour (juce::AlertWindow::outlineColourId, yellow);
    setColour (juce::ScrollBar::thumbColourId, yellow);
    setColour (juce::ScrollBar::backgroundColourId, yellow.withAlpha ((juce::uint8) 0x66));
    setColour (juce::TooltipWindow::textColourId, lightGrey);
    setColour (juce::TooltipWindow::backgroundColourId, darkGrey);
    setColour (juce::PopupMenu::backgroundColourId, darkGrey);
    setColour (juce::PopupMenu::textColourId, lightGrey);
    setColour (juce::BubbleComponent::backgroundColourId, darkGrey);
    setColour (juce::BubbleComponent::outlineColourId, juce::Colours::black);
    setColour (juce::Slider::rotarySliderOutlineColourId, grey);
    setColour (juce::TextButton::buttonOnColourId, yellow);
    setColour (juce::TextButton::buttonColourId, grey);
    setColour (juce::ToggleButton::textColourId, yellow.contrasting (1.0f)); // black
    setColour (juce::Label::textColourId, yellow.withAlpha ((juce::uint8) 0xcc));
    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xfffffff0));
    setColour (modulationColourId, yellow);
}

// It is returned as the base type, so the caller owns it as a plain juce::LookAndFeel.
std::unique_ptr<juce::LookAndFeel> BrellumLookAndFeel::createFor (quillon::PluginState& state)
{
    auto lookAndFeel = std::make_unique<BrellumLookAndFeel>();
    lookAndFeel->pluginState = &state;
    return lookAndFeel;
}

juce::Colour BrellumLookAndFeel::getControlColour (const juce::Component& component) const
{
    // A missing property converts to false, so a control uses the accent unless it sets "Colour2"
    // to true.
    const bool secondary = static_cast<bool> (component.getProperties()["Colour2"]);
    return findColour (secondary ? secondaryColourId : accentColourId);
}

void BrellumLookAndFeel::fillGlow (juce::Graphics& g, const juce::Component& component, juce::Colour colour)
{
    const int w = component.getWidth();
    const int h = component.getHeight();

    // A radial gradient centred on the component fades from the colour at alpha 0x66 to fully
    // clear at the point 90% across and 80% down, which sets its radius.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (w / 2), (float) (h / 2),
                                             juce::Colour (0x00ffffff), (float) w * 0.9f, (float) h * 0.8f, true));
    g.fillRect (component.getLocalBounds());
}

//==============================================================================
int BrellumLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&)
{
    // The scrollbar thumb never shrinks below 30 pixels, however long the content is.
    return 30;
}

// The colour JUCE passes in is ignored: the outline takes the control's own colour and is darkened
// by 0.4 while the button is down.
void BrellumLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto colour = getControlColour (button);

    // The glow is always the accent, also on a button drawn in the secondary colour.
    if (shouldDrawButtonAsHighlighted)
        fillGlow (g, button, findColour (accentColourId));

    g.setColour (shouldDrawButtonAsDown ? colour.darker (0.4f) : colour);
    g.drawRoundedRectangle (button.getLocalBounds().toFloat(), 6.0f, 2.0f);
}

juce::Font BrellumLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 70% of the button's height, capped at 30: a 50-pixel button gets 30 and a
    // 30-pixel button gets 21.
    return makeFont (juce::jmin ((float) buttonHeight * 0.7f, 30.0f));
}

void BrellumLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = getControlColour (button);

    // Being pressed wins over hovering; a hovered button is brightened more than a pressed one.
    if (shouldDrawButtonAsDown)
        colour = colour.brighter (0.6f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.8f);

    drawTextButtonText (g, button, colour);
}

void BrellumLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = getControlColour (button);
    const auto bounds = button.getLocalBounds();
    // The box is inset 2 pixels on each side so the 2-pixel outline stays inside the bounds; a
    // button 4 pixels wide or high or less gives an empty box and no shape.
    const juce::Rectangle<float> box (2.0f, 2.0f, (float) bounds.getWidth() - 4.0f, (float) bounds.getHeight() - 4.0f);
    const bool disabled = ! button.isEnabled(); // also when an ancestor is disabled

    // A disabled button is drawn through a layer at half opacity; the layer is ended after the
    // text is drawn.
    if (disabled)
        g.beginTransparencyLayer (0.5f);

    juce::Colour textColour;

    // When on, the box is filled and the text takes the toggle text colour; when off, the box is
    // outlined, glows on hover, and the text takes the control colour.
    if (button.getToggleState())
    {
        if (! box.isEmpty())
        {
            g.setColour (colour);
            g.fillRoundedRectangle (box, 6.0f);
        }

        textColour = button.findColour (juce::ToggleButton::textColourId);
    }
    else
    {
        if (shouldDrawButtonAsHighlighted)
            fillGlow (g, button, colour);

        if (! box.isEmpty())
        {
            g.setColour (colour);
            g.drawRoundedRectangle (box, 6.0f, 2.0f);
        }

        textColour = colour;
    }

    g.setColour (textColour);
    // The font is 80% of the height, capped at 24, and the text is wrapped onto at most two lines.
    g.setFont (makeFont (juce::jmin ((float) bounds.getHeight() * 0.8f, 24.0f)));
    g.drawFittedText (button.getButtonText(), bounds, juce::Justification::centred, 2);

    if (disabled)
        g.endTransparencyLayer();
}

//==============================================================================
juce::CaretComponent* BrellumLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caret takes the accent as found from the focused component, so a colour set on that
    // component or one of its parents applies; with no owner the caret keeps its default colour.
    auto* caret = new juce::CaretComponent (keyFocusOwner);

    if (keyFocusOwner != nullptr)
        caret->setColour (juce::CaretComponent::caretColourId, findComponentColour (*keyFocusOwner, accentColourId));

    return caret;
}

//==============================================================================
juce::AlertWindow* BrellumLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // A window on the desktop inherits no look-and-feel; it takes this one before its buttons are
    // added, so that they are sized by it too.
    auto* alert = new juce::AlertWindow (title, message, iconType, EditorAnchor::find (associatedComponent));
    alert->setLookAndFeel (this);

    // The buttons and their keys as JUCE's own look-and-feel gives them.
    if (numButtons == 1)
    {
        alert->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else
    {
        // Each button's shortcut is its first letter in lower case. When two buttons start with
        // the same letter, the second gets no letter, so one key never presses two buttons.
        const juce::KeyPress button1Key ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
        juce::KeyPress button2Key ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);

        if (button1Key == button2Key)
            button2Key = juce::KeyPress();

        if (numButtons == 2)
        {
            // With two buttons, Return answers 1 and Escape answers 0.
            alert->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), button1Key);
            alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), button2Key);
        }
        else if (numButtons == 3)
        {
            alert->addButton (button1, 1, button1Key);
            alert->addButton (button2, 2, button2Key);
            // With three buttons, Escape answers 0 through the third; the first two are reached
            // only by their letters.
            alert->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        }
    }

    // JUCE lays the text out for the room beside its own, narrower icon: the window is made wider
    // by the difference, so the text keeps JUCE's lines beside this icon and the height JUCE gave
    // it. A change of message makes the window lay itself out again without shrinking (the detour
    // through a different text is what makes it a change).
    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        alert->setSize (alert->getWidth() + alertExtraWidth, alert->getHeight());
        // If the message is itself "-", the detour text is "+", so the first call always differs
        // from the message.
        alert->setMessage (message == "-" ? "+" : "-");
        alert->setMessage (message);
    }

    return alert;
}

int BrellumLookAndFeel::getAlertWindowButtonHeight()
{
    return 32;
}

void BrellumLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto accent = findColour (accentColourId);
    const int width = alert.getWidth();
    const int height = alert.getHeight();
    const juce::Graphics::ScopedSaveState saved (g);

    g.setColour (accent);
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 4.0f, 2.0f);

    // The clip and the fill stay one pixel inside the outline so the background does not cover it;
    // jmax keeps a window under 2 pixels from giving a negative size.
    const juce::Rectangle<int> inner (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));
    g.reduceClipRegion (inner);
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (inner.toFloat(), 4.0f);

    auto textBounds = textArea;
    const auto iconType = alert.getAlertType();

    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        // The icon is capped by the window's height plus 20. With extra components or more than
        // two buttons, it is also capped by the text height plus 50, so a text 40 pixels high caps
        // it at 90.
        int iconSize = juce::jmin (alertIconSize, height + 20);

        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

        // The negative origin puts a tenth of the icon outside the top-left corner, where the clip
        // set above cuts it off.
        const juce::Rectangle<int> iconRect (-iconSize / 10, -iconSize / 10, iconSize, iconSize);
        const auto r = iconRect.toFloat();

        juce::Path icon;
        char character = '!';

        // A warning is a rounded triangle with '!', an info alert a circle with 'i', and any other
        // icon type a circle with '?'.
        if (iconType == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            character = iconType == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (r);
        }

        // The character is cut out of the shape.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (makeFont ((float) iconSize * 0.9f, juce::Font::bold), juce::String::charToString (character),
                              r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::Justification::centred, false);
        glyphs.createPath (icon);
        // With even-odd filling, the glyph's outline overlapping the shape becomes a hole in it.
        icon.setUsingNonZeroWinding (false);

        g.setColour (accent);
        g.fillPath (icon);

        // The text starts 8 pixels right of the icon but never left of JUCE's text area: a
        // 130-pixel icon ends at 117, so the text starts at 125 or further right.
        textBounds.setLeft (juce::jmax (textArea.getX(), iconRect.getRight() + alertIconTextGap));
    }

    // With no room right of the icon, the alert is drawn without text.
    if (textBounds.isEmpty())
        return;

    // JUCE's own layout is kept when it already fits the narrowed bounds.
    if (textLayout.getWidth() <= (float) textBounds.getWidth())
    {
        textLayout.draw (g, textBounds.toFloat());
        return;
    }

    // The window laid its text out for the width beside JUCE's narrower icon. AlertWindow keeps
    // its message private but publishes it as its description ("title. message"), so the title and
    // message are laid out again, as the window does, within the room right of this icon.
    const auto prefix = alert.getName() + ". ";
    const auto description = alert.getDescription();

    // If the description does not start with the title as expected, the original layout is drawn
    // as it is, even though it is wider than the bounds.
    if (! description.startsWith (prefix))
    {
        textLayout.draw (g, textBounds.toFloat());
        return;
    }

    const auto message = description.substring (prefix.length());

    juce::AttributedString text;
    text.append (alert.getName(), getAlertWindowTitleFont());

    // A blank line separates the title from the message; an empty message leaves only the title.
    if (message.isNotEmpty())
        text.append ("\n\n" + message, getAlertWindowMessageFont());

    text.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text.setJustification (juce::Justification::topLeft);

    juce::TextLayout wrapped;
    wrapped.createLayoutWithBalancedLineLengths (text, (float) textBounds.getWidth());
    wrapped.draw (g, textBounds.toFloat());
}

//==============================================================================
juce::Font BrellumLookAndFeel::getPopupMenuFont()
{
    // The menu font scales with getUiRatio() and is floored to a whole size: a ratio of 0.75 gives
    // 22.
    return makeFont (std::floor (getUiRatio() * 30.0f));
}

bool BrellumLookAndFeel::shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&)
{
    // The font carries the editor's scale instead.
    return false;
}

juce::Font BrellumLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (22.0f);
}

void BrellumLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label is placed with the box's control colour, so a "Colour2" box gets the secondary
    // colour.
    placeComboBoxLabel (box, label, getControlColour (box));
}

juce::Font BrellumLookAndFeel::getLabelFont (juce::Label&)
{
    return makeFont (28.0f);
}

//==============================================================================
void BrellumLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    // Only the bar styles are drawn here; every other linear style uses the inherited background
    // and thumb.
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
    {
        drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const bool vertical = style == juce::Slider::LinearBarVertical;

    juce::Path bar;

    if (vertical)
        bar.addRectangle (fx, sliderPos, fw, 1.0f + fh - sliderPos);
    else
        bar.addRectangle (fx, fy, sliderPos - fx, fh);

    // The bar colour is the accent as found from the slider, at half saturation when the slider is
    // disabled and at 80% alpha in either case.
    const auto base = findComponentColour (slider, accentColourId)
                          .withMultipliedSaturation (slider.isEnabled() ? 1.0f : 0.5f)
                          .withMultipliedAlpha (0.8f);

    // The fill shades from a slightly brighter colour at the top to a slightly darker one at the
    // bottom.
    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.08f), 0.0f, base.darker (0.08f), fh));
    g.fillPath (bar);

    g.setColour (base.darker (0.2f));

    // A one-pixel line in a darker shade marks the edge at the slider position.
    if (vertical)
        g.fillRect (fx, sliderPos, fw, 1.0f);
    else
        g.fillRect (sliderPos, fy, 1.0f, fh);
}

juce::Font BrellumLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return makeFont (std::floor (getUiRatio() * 26.0f), juce::Font::bold);
}

//==============================================================================
juce::TextLayout BrellumLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    // The text size scales with getUiRatio(), and the lines are balanced within 800 pixels.
    attributed.append (text, makeFont (getUiRatio() * 26.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 800.0f);
    return layout;
}

juce::Rectangle<int> BrellumLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // Only the size is used here, so the colour passed in makes no difference.
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    // The tip gets 14 pixels of padding across and 6 down, split around the text.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f);

    // Away from the mouse, towards the middle of the area.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 16 : screenPos.y + 20;

    // A tip that would stick out of the area is moved back inside it.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void BrellumLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    constexpr float cornerSize = 5.0f;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The outline is inset half a pixel so its 1-pixel stroke falls inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);

    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

//==============================================================================
void BrellumLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    if (width == height)
    {
        // A square bar is JUCE's spinning circle.
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    // No background and no text; an indeterminate (negative) or out-of-range value draws nothing.
    if (! (progress >= 0.0 && progress <= 1.0))
        return;

    // A corner radius of half the height rounds both ends fully into a capsule.
    const auto corner = (float) height * 0.5f;

    juce::Path capsule;
    capsule.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    const juce::Graphics::ScopedSaveState saved (g);
    // Clipping to the full capsule keeps a short fill within the rounded ends: a 200 by 20 bar at
    // progress 0.05 fills only 10 pixels, less than its two rounded ends span.
    g.reduceClipRegion (capsule);
    g.setColour (findColour (accentColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) (progress * width), (float) height, corner);
}
