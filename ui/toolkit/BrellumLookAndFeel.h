#pragma once

#include "VexmoorDefaultLookAndFeel.h"

/** The look-and-feel the running product uses everywhere: a yellow accent on dark grey, a light
    grey secondary colour for controls whose component property "Colour2" is true, and popup
    menus, value bubbles and tooltips sized by the editor's scale factor ("uiRatio" of the plug-in
    state, read at each call). Message boxes opened for a component of the editor are its own,
    drawn at the scale of the editor's window whatever the editor's size.

    The processor makes it at construction, gives it the plug-in state and stores it in the plug-in
    state in place of the framework's default; the editor sets it on itself.

    Threads: [message thread] for construction and drawing (or the OpenGL render thread while it
    holds the message-manager lock).
*/
class BrellumLookAndFeel : public quillon::VexmoorDefaultLookAndFeel
{
public:
    BrellumLookAndFeel();
    ~BrellumLookAndFeel() override = default;

    /** A look-and-feel already given the plug-in state. */
    static std::unique_ptr<juce::LookAndFeel> createFor (quillon::PluginState& state);

    /** The control colour of a component: the secondary colour when its property "Colour2" is
        true, else the accent (both this look-and-feel's). */
    juce::Colour getControlColour (const juce::Component&) const;

    //==============================================================================
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    /** JUCE's alert window with its buttons, drawn by this look-and-feel at the scale of the
        editor that holds the associated component (see EditorAnchor), so its text keeps its
        size in pixels whatever the editor's size. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** 32 pixels: the alert's buttons write their text in this look-and-feel's button font, 0.7 of
        their height, which at JUCE's 40 would stand far larger than the message. */
    int getAlertWindowButtonHeight() override;

    /** Frame, background and icon in the accent colour, and the title and message in the alert's
        text colour, wrapped in the text area right of the icon. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    juce::Font getPopupMenuFont() override;
    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

private:
    /** The tip text centred in a plain font of uiRatio x 26, lines balanced within 800 pixels. */
    juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour) const;

    /** A radial glow from the colour (alpha 0x66) at the centre to transparent white, over the whole component. */
    static void fillGlow (juce::Graphics&, const juce::Component&, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrellumLookAndFeel)
};
