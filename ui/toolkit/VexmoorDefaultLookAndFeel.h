#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillon
{

class PluginState;

/** The framework's look-and-feel: JUCE's V4 restyled around one accent colour, with outlined
    buttons, a rotary slider that can fill its value arc from the middle of its range ("uni"),
    popup-menu items highlighted in the accent colour, a slimmer corner resizer and a bubble with a
    wider arrow. It owns the colour ids the toolkit's controls share.

    The plug-in state makes one as its default look-and-feel; the product's look-and-feel derives
    from it and replaces it.

    Threads: [message thread] for construction and drawing (JUCE paints on the message thread, or on
    the OpenGL render thread while it holds the message-manager lock).
*/
class VexmoorDefaultLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Colour ids of the toolkit, used like JUCE's own ids with setColour() and findColour(). */
    enum ColourIds
    {
        accentColourId = 0xd56d,    /**< Main drawing colour of buttons, labels, popup highlights, glows. */
        secondaryColourId = 0xd56e, /**< Used in place of the accent by controls whose "Colour2" is true. */
        modulationColourId = 0x22   /**< The knob's modulation ring. */
    };

    VexmoorDefaultLookAndFeel();
    ~VexmoorDefaultLookAndFeel() override = default;

    /** A look-and-feel already given the plug-in state (the plug-in state's default factory). */
    static std::unique_ptr<juce::LookAndFeel> createFor (PluginState& state);

    /** The plug-in state whose "uiRatio" sizes scaled fonts; set right after construction. */
    PluginState* pluginState = nullptr;

    //==============================================================================
    /** The typeface every default sans-serif font resolves to, so text looks the same on every
        machine (installed by fonts-dejavu-core). */
    static constexpr const char* pinnedSansSerifTypefaceName = "DejaVu Sans";

    /** [message thread] Makes the default sans-serif font of JUCE's default look-and-feel (through
        which every font is resolved) the pinned typeface. Done once per process; does nothing when
        called off the message thread. */
    static void pinDefaultSansSerifTypeface();

    /** The editor's scale factor, "uiRatio" of the plug-in state: 0.5 (the default editor size)
        when there is no plug-in state or the value is missing, not a number, not finite or not
        above 0; at most 4. */
    float getUiRatio() const;

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

protected:
    /** A colour of a component: its own when set, else its look-and-feel's when that one has it,
        else this look-and-feel's. */
    juce::Colour findComponentColour (const juce::Component&, int colourId) const;

    /** The text of a text button in the given colour and this look-and-feel's button font, fitted
        between JUCE's usual indents, centred, at most two lines. */
    void drawTextButtonText (juce::Graphics&, juce::TextButton&, juce::Colour colour);

    /** Lays the combo box's label over the whole box, centred, in the given text colour. */
    void placeComboBoxLabel (juce::ComboBox&, juce::Label&, juce::Colour textColour);

    /** A plain or bold font of the given height, never below 1 pixel. */
    static juce::Font makeFont (float height, int styleFlags = juce::Font::plain);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexmoorDefaultLookAndFeel)
};

} // namespace quillon
