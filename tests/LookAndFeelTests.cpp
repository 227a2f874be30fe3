/*
 * Renders real JUCE components offscreen with two look-and-feels, the default
 * VexmoorDefaultLookAndFeel and the product BrellumLookAndFeel, then checks chosen pixels, font
 * sizes and layout rectangles. The suite shares one _Vorlune2AudioProcessor. Before each test the
 * fixture sets "uiRatio" to 0.5 in its plug-in state and points both look-and-feels at that state,
 * so a test that changes the ratio does not affect later ones. Helper functions compare colours
 * with a tolerance and search image regions. Each test detaches its look-and-feel from its
 * components before they go out of scope.
 */
#include "core/_Vorlune2AudioProcessor.h"
#include "ui/toolkit/BrellumLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// Real JUCE components drawn offscreen with the look-and-feels; a few pixels and sizes are measured.
namespace
{

const juce::Colour defaultAccent { 0xffe5cc84 };
const juce::Colour yellow { 0xffebd351 };
const juce::Colour lightGrey { 0xffd3d3d3 };
const juce::Colour grey { 0xff808080 };

juce::Image snapshot (juce::Component& component)
{
    // Captured at scale 1 with children included, so pixel coordinates equal component
    // coordinates.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Every channel, alpha included, must lie within the tolerance, which defaults to 3 steps of
    // 255.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

/** Whether any pixel of the region passes the test. */
bool anyPixel (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& test)
{
    // The region is clipped to the image first, so regions that run past the edges are allowed. A
    // region with no overlap returns false.
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;

    return false;
}

/** A test that matches fully covered pixels of one colour (the core of glyph strokes and lines). */
std::function<bool (juce::Colour)> exactly (juce::Colour expected)
{
    // Anti-aliased edge pixels have partial alpha and fall outside the tolerance of 4, so only the
    // fully covered core of a stroke matches.
    return [expected] (juce::Colour c) { return bool (colourNear (c, expected, 4)); };
}

bool isTransparent (juce::Colour c) { return c.getAlpha() == 0; }

} // namespace

//==============================================================================
// One processor for the whole program: its plug-in state carries the "uiRatio" the look-and-feels read.
class LookAndFeelTest : public ::testing::Test
{
public:
    // Created once before the suite's first test and destroyed after its last, so every test sees
    // the same processor and plug-in state.
    static void SetUpTestSuite() { processor = std::make_unique<_Vorlune2AudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

protected:
    void SetUp() override
    {
        // Tests such as ScaledFontsFollowUiRatio change the property, so it is reset here before
        // every test.
        state().setProperty ("uiRatio", 0.5);
        vexmoor.pluginState = &state();
        brellum.pluginState = &state();
    }

    static quillon::PluginState& state() { return processor->getPluginState(); }

    static std::unique_ptr<_Vorlune2AudioProcessor> processor;
    // gtest builds a new fixture object for each test, so these look-and-feels are fresh every
    // time.
    quillon::VexmoorDefaultLookAndFeel vexmoor;
    BrellumLookAndFeel brellum;
};

std::unique_ptr<_Vorlune2AudioProcessor> LookAndFeelTest::processor;

//==============================================================================
TEST_F (LookAndFeelTest, ProcessorHoldsTheProductLookAndFeelWithItsState)
{
    // The processor's plug-in state holds the product look-and-feel, and that look-and-feel's
    // pluginState must point back to the same state.
    auto* lookAndFeel = dynamic_cast<BrellumLookAndFeel*> (state().getLookAndFeel());
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_EQ (lookAndFeel->pluginState, &state());
}

TEST_F (LookAndFeelTest, DefaultSansSerifResolvesToThePinnedTypeface)
{
    // Every font is resolved through JUCE's default look-and-feel, so text drawn by any component
    // uses the pinned face; a face that did not resolve would have no glyphs and no width.
    const juce::String text ("Vorlune 808 Bass");
    // A font with no name uses the default sans-serif face, which the next check expects to be
    // "DejaVu Sans". Equal string widths show that it is the same face as the pinned name.
    const juce::Font plain (20.0f);
    const juce::Font pinned (quillon::VexmoorDefaultLookAndFeel::pinnedSansSerifTypefaceName, 20.0f, juce::Font::plain);

    EXPECT_EQ (plain.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_GT (pinned.getStringWidthFloat (text), 0.0f);
    EXPECT_FLOAT_EQ (plain.getStringWidthFloat (text), pinned.getStringWidthFloat (text));

    // Fonts the look-and-feels make resolve to the same face when they are the default one too.
    EXPECT_EQ (brellum.getTypefaceForFont (juce::Font (13.0f))->getName(), "DejaVu Sans");
}

//==============================================================================
TEST_F (LookAndFeelTest, DefaultTextButtonIsAnOutlineInTheAccent)
{
    juce::TextButton button ("OK");
    button.setLookAndFeel (&vexmoor);
    // The outline is checked on the top row and the left column. Pixel (8, 15) lies inside the
    // button, where nothing may be drawn.
    button.setBounds (0, 0, 100, 30);

    auto image = snapshot (button);
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 0), defaultAccent)) << "top edge";
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 15), defaultAccent)) << "left edge";
    EXPECT_TRUE (isTransparent (image.getPixelAt (8, 15))) << "nothing is filled";

    // Highlighted and pressed: the darker(0.4) outline and the darker(0.6) text.
    button.setState (juce::Button::buttonDown);
    image = snapshot (button);
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 0), defaultAccent.darker (0.4f)));
    EXPECT_TRUE (anyPixel (image, { 30, 5, 40, 20 }, exactly (defaultAccent.darker (0.6f))));
    // The pressed text must not use the brighter(0.8) colour.
    EXPECT_FALSE (anyPixel (image, { 30, 5, 40, 20 }, exactly (defaultAccent.brighter (0.8f))));

    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, DefaultToggleIsAnOutlineWithoutTick)
{
    struct Case
    {
        const char* name;
        bool on;
        juce::Button::ButtonState state;
        juce::Colour outline;
    };

    // Outline colour by state: brighter(0.5) accent when on, grey when off, and plain accent when
    // hovered.
    const Case cases[] = {
        { "on", true, juce::Button::buttonNormal, defaultAccent.brighter (0.5f) },
        { "off", false, juce::Button::buttonNormal, grey },
        { "hovered", false, juce::Button::buttonOver, defaultAccent },
    };

    for (const auto& c : cases)
    {
        juce::ToggleButton toggle ("Go");
        toggle.setLookAndFeel (&vexmoor);
        toggle.setBounds (0, 0, 120, 24);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        // setState forces the hover look without a real mouse.
        toggle.setState (c.state);

        const auto image = snapshot (toggle);
        EXPECT_TRUE (colourNear (image.getPixelAt (60, 0), c.outline)) << c.name;
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 12), c.outline)) << c.name;
        // JUCE's toggle would draw its tick box here.
        EXPECT_FALSE (anyPixel (image, { 2, 2, 30, 20 }, [] (juce::Colour p) { return ! isTransparent (p); })) << c.name;

        toggle.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, DisabledTogglesAreVeiledAtHalfOpacity)
{
    // A disabled parent disables its children too.
    juce::Component parent;
    juce::ToggleButton plain ("Off"), product ("On");
    parent.setBounds (0, 0, 120, 24);
    parent.addAndMakeVisible (plain);
    parent.addAndMakeVisible (product);
    plain.setLookAndFeel (&vexmoor);
    product.setLookAndFeel (&brellum);
    plain.setBounds (0, 0, 120, 24);
    product.setBounds (0, 0, 120, 24);
    product.setToggleState (true, juce::dontSendNotification);
    // The parent is disabled after the children are added, so both toggles draw as disabled.
    parent.setEnabled (false);

    const auto plainImage = snapshot (plain);
    EXPECT_TRUE (colourNear (plainImage.getPixelAt (60, 0), grey.withAlpha (0.5f), 4));

    const auto productImage = snapshot (product);
    // Pixel (6, 12) falls inside the filled box of the product toggle, which is on.
    EXPECT_TRUE (colourNear (productImage.getPixelAt (6, 12), yellow.withAlpha (0.5f), 4));

    plain.setLookAndFeel (nullptr);
    product.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, RotarySliderFillsItsArcFromStartOrMiddle)
{
    // A 40 x 40 slider: radius 15, ring from 10.5 to 15 pixels around (20, 20); JUCE's default
    // rotary range runs from lower left through the top to lower right.
    struct Case
    {
        bool uni;
        double value;
        bool leftFilled, rightFilled;
    };

    // With "uni" set, the value arc starts at the middle of the range. A value of 0.0 fills only
    // the left side, 1.0 only the right side, and 0.5 draws no arc.
    const Case cases[] = {
        { false, 0.5, true, false },
        { true, 0.5, false, false }, // no value arc at the middle
        { true, 0.0, true, false },  // half arc from the middle to the start
        { true, 1.0, false, true },
        { false, 1.0, true, true },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&vexmoor);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.getProperties().set ("uni", c.uni);
        slider.setBounds (0, 0, 40, 40);

        const auto image = snapshot (slider);
        // Pixel (7, 20) is 13 px and pixel (32, 20) is 12 px from the centre, so both lie inside
        // the ring from 10.5 to 15 px.
        const auto left = image.getPixelAt (7, 20).getAlpha();
        const auto right = image.getPixelAt (32, 20).getAlpha();
        const auto trace = ::testing::Message() << "uni " << c.uni << " value " << c.value;

        EXPECT_EQ (left > 150, c.leftFilled) << trace << " left alpha " << (int) left;
        EXPECT_EQ (right > 150, c.rightFilled) << trace << " right alpha " << (int) right;
        // An unfilled side must stay below alpha 60, showing only the track. For a filled side the
        // value is replaced by 0, so that side passes this check.
        EXPECT_LT (c.leftFilled ? 0 : (int) left, 60) << trace << ": only the faint track on the left";
        EXPECT_LT (c.rightFilled ? 0 : (int) right, 60) << trace << ": only the faint track on the right";
        EXPECT_TRUE (isTransparent (image.getPixelAt (20, 20))) << trace << ": the arcs leave the middle empty";

        slider.setLookAndFeel (nullptr);
    }

    // At 20 x 20 (radius 5) the small drawing: a ring with a pointer from the centre.
    juce::Slider small (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    small.setLookAndFeel (&vexmoor);
    small.setRange (0.0, 1.0);
    small.setValue (0.5, juce::dontSendNotification);
    small.setBounds (0, 0, 20, 20);
    const auto smallImage = snapshot (small);
    // Pixel (10, 8) is 2 px above the centre of the small knob.
    EXPECT_GT (smallImage.getPixelAt (10, 8).getAlpha(), 40) << "the pointer runs up from the centre";
    // Pixel (1, 10) is 9 px from the centre, beyond the radius of 5.
    EXPECT_TRUE (isTransparent (smallImage.getPixelAt (1, 10))) << "no arc out to the radius";
    small.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, DefaultPopupItemsAreFortyPixelsAndHighlightInTheAccent)
{
    int width = 0, height = 0;
    vexmoor.getIdealPopupMenuItemSize ("Load preset", false, 0, width, height);
    EXPECT_EQ (height, 40); // 40 x 1.2 = 48, held to 40
    // The ideal width is the rounded-up width of the text in a 40 px font plus 80.
    EXPECT_EQ (width, (int) std::ceil (juce::Font (40.0f).getStringWidthFloat ("Load preset")) + 80);

    juce::Image image (juce::Image::ARGB, 300, 40, true);
    {
        juce::Graphics g (image);
        // The arguments draw an active, highlighted item that is not a separator, not ticked and
        // has no submenu, with no shortcut text, icon or text colour override.
        vexmoor.drawPopupMenuItem (g, { 0, 0, 300, 40 }, false, true, true, false, false, "Load", {}, nullptr, nullptr);
    }
    EXPECT_TRUE (colourNear (image.getPixelAt (1, 1), defaultAccent));
    // The corner pixel stays clear while the pixel one step in carries the accent.
    EXPECT_TRUE (isTransparent (image.getPixelAt (0, 0)));
    // On a light accent the highlighted text is black.
    EXPECT_TRUE (anyPixel (image, { 50, 1, 120, 38 }, exactly (juce::Colours::black)));
}

//==============================================================================
TEST_F (LookAndFeelTest, ProductButtonsUseTheControlColourAndAnAccentGlow)
{
    for (const bool secondary : { false, true })
    {
        // The "Colour2" property switches the control colour from yellow to light grey.
        const auto control = secondary ? lightGrey : yellow;
        const auto trace = ::testing::Message() << "Colour2 " << secondary;

        juce::TextButton button ("Save");
        button.setLookAndFeel (&brellum);
        button.getProperties().set ("Colour2", secondary);
        button.setBounds (0, 0, 120, 40);

        auto image = snapshot (button);
        EXPECT_TRUE (colourNear (image.getPixelAt (60, 0), control)) << trace;
        EXPECT_TRUE (anyPixel (image, { 20, 5, 80, 30 }, exactly (control))) << trace << ": text";

        // The glow stays in the accent yellow whatever the control colour; its centre is the
        // accent at alpha 0x66. An empty text keeps the centre clear.
        button.setButtonText ({});
        button.setState (juce::Button::buttonOver);
        image = snapshot (button);
        EXPECT_TRUE (colourNear (image.getPixelAt (60, 20), yellow.withAlpha ((juce::uint8) 0x66), 6)) << trace;
        EXPECT_TRUE (colourNear (image.getPixelAt (60, 0), control)) << trace;

        button.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, ProductTogglesAreFilledWhenOnAndOutlinedWhenOff)
{
    for (const bool secondary : { false, true })
    {
        for (const bool on : { true, false })
        {
            const auto control = secondary ? lightGrey : yellow;
            const auto trace = ::testing::Message() << "Colour2 " << secondary << " on " << on;

            juce::ToggleButton toggle ("Loop");
            toggle.setLookAndFeel (&brellum);
            toggle.getProperties().set ("Colour2", secondary);
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setBounds (0, 0, 120, 30);

            const auto image = snapshot (toggle);
            const juce::Rectangle<int> textRegion { 30, 4, 60, 22 };

            // Pixel (2, 15) lies on the box edge and pixel (8, 15) inside the box.
            EXPECT_TRUE (colourNear (image.getPixelAt (2, 15), control)) << trace << ": box edge";

            if (on)
            {
                EXPECT_TRUE (colourNear (image.getPixelAt (8, 15), control)) << trace << ": filled box";
                // When on, the label is drawn in black. When off, it is drawn in the control
                // colour.
                EXPECT_TRUE (anyPixel (image, textRegion, exactly (juce::Colours::black))) << trace;
            }
            else
            {
                EXPECT_TRUE (isTransparent (image.getPixelAt (8, 15))) << trace << ": only an outline";
                EXPECT_TRUE (anyPixel (image, textRegion, exactly (control))) << trace;
            }

            toggle.setLookAndFeel (nullptr);
        }
    }
}

TEST_F (LookAndFeelTest, ProgressBarIsAnAccentCapsuleOrJuceCircle)
{
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&brellum);

    // Calls drawProgressBar directly into a fresh transparent image. A progress of −1 asks for the
    // indeterminate drawing.
    const auto draw = [&] (int w, int h, double progress) {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        brellum.drawProgressBar (g, bar, w, h, progress, {});
        return image;
    };

    const auto half = draw (100, 20, 0.5);
    // At 0.5 the capsule covers the first 50 of 100 px: filled at x 48, clear at x 52.
    EXPECT_TRUE (colourNear (half.getPixelAt (25, 10), yellow));
    EXPECT_TRUE (colourNear (half.getPixelAt (48, 10), yellow));
    EXPECT_TRUE (isTransparent (half.getPixelAt (52, 10))) << "the capsule is 50 pixels long";
    EXPECT_TRUE (isTransparent (half.getPixelAt (0, 0))) << "rounded ends";
    EXPECT_TRUE (isTransparent (half.getPixelAt (80, 10))) << "no background";

    const auto indeterminate = draw (100, 20, -1.0);
    // In this look-and-feel the indeterminate bar draws nothing at all.
    EXPECT_FALSE (anyPixel (indeterminate, indeterminate.getBounds(), [] (juce::Colour p) { return ! isTransparent (p); }));

    bar.setBounds (0, 0, 24, 24);
    // At 24 × 24 the bar is drawn as a ring instead of a capsule.
    const auto square = draw (24, 24, 0.5);
    EXPECT_GT (square.getPixelAt (12, 2).getAlpha(), 0) << "a ring round the middle";
    EXPECT_TRUE (isTransparent (square.getPixelAt (12, 12)));
    EXPECT_TRUE (isTransparent (square.getPixelAt (5, 12))) << "not a capsule";

    bar.setLookAndFeel (nullptr);

    // A linear bar slider fills from its start to the value in the accent.
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&brellum);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 100, 20);
    const auto barImage = snapshot (slider);
    const auto filled = barImage.getPixelAt (25, 10);
    // The slider's fill is yellow but only partly opaque.
    EXPECT_NEAR (filled.getAlpha(), 204, 3);
    EXPECT_GT (filled.getRed(), filled.getBlue() + 100) << "yellow";
    EXPECT_TRUE (isTransparent (barImage.getPixelAt (75, 10)));
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, TooltipsOpenAwayFromTheMouseTowardsTheMiddle)
{
    const juce::Rectangle<int> area (0, 0, 1000, 600);
    const juce::String tip ("Set Retrig to ensure the sample will always retrigger.");

    struct Case
    {
        juce::Point<int> mouse;
        bool left, above;
    };

    // In these cases a mouse in the right half (x > 500) opens the tooltip to its left, and a
    // mouse in the lower half (y > 300) opens it above.
    const Case cases[] = {
        { { 900, 500 }, true, true }, // bottom right: above and to the left
        { { 100, 100 }, false, false },
        { { 900, 100 }, true, false },
        { { 100, 500 }, false, true },
    };

    for (const auto& c : cases)
    {
        const auto box = brellum.getTooltipBounds (tip, c.mouse, area);
        const auto trace = ::testing::Message() << "mouse " << c.mouse.toString();

        // The gaps differ by side: 12 px to the left and 24 px to the right, 16 px above and 20 px
        // below.
        if (c.left)
            EXPECT_EQ (box.getRight(), c.mouse.x - 12) << trace;
        else
            EXPECT_EQ (box.getX(), c.mouse.x + 24) << trace;

        if (c.above)
            EXPECT_EQ (box.getBottom(), c.mouse.y - 16) << trace;
        else
            EXPECT_EQ (box.getY(), c.mouse.y + 20) << trace;
    }

    // Held inside the area.
    EXPECT_TRUE (area.contains (brellum.getTooltipBounds (tip, { 990, 595 }, area)));
    // A narrower area with the mouse near the top middle must still hold the whole box.
    const juce::Rectangle<int> narrow (0, 0, 600, 400);
    EXPECT_TRUE (narrow.contains (brellum.getTooltipBounds (tip, { 290, 10 }, narrow)));
}

TEST_F (LookAndFeelTest, ScaledFontsFollowUiRatio)
{
    juce::Slider slider;

    struct Case
    {
        double ratio;
        float popup, bubble;
        int idealItemHeight;
    };

    // The popup font is 30·ratio, the bubble font 26·ratio, and the item height floor(popup·1.2).
    // At 0.75: 22.5 becomes 22, 19.5 becomes 19, and 26.4 becomes 26.
    const Case cases[] = {
        { 0.5, 15.0f, 13.0f, 18 },
        { 1.0, 30.0f, 26.0f, 36 },
        { 0.75, 22.0f, 19.0f, 26 }, // rounded down
    };

    for (const auto& c : cases)
    {
        // The look-and-feel reads the property on each call, so changing it here takes effect at
        // once without rebuilding anything.
        state().setProperty ("uiRatio", c.ratio);
        const auto trace = ::testing::Message() << "uiRatio " << c.ratio;

        EXPECT_FLOAT_EQ (brellum.getPopupMenuFont().getHeight(), c.popup) << trace;
        EXPECT_FLOAT_EQ (brellum.getSliderPopupFont (slider).getHeight(), c.bubble) << trace;
        EXPECT_TRUE (brellum.getSliderPopupFont (slider).isBold()) << trace;

        int width = 0, height = 0;
        brellum.getIdealPopupMenuItemSize ("Init", false, 0, width, height);
        EXPECT_EQ (height, c.idealItemHeight) << trace;

        // One line of tooltip text in a font of uiRatio x 26, plus 6 pixels.
        const auto tipHeight = brellum.getTooltipBounds ("Tip", { 10, 10 }, { 0, 0, 1000, 600 }).getHeight();
        // At ratio 0.5 this gives 19 px, within 1.
        EXPECT_NEAR (tipHeight, c.ratio * 26.0 + 6.0, 1.0) << trace;
    }
}

TEST_F (LookAndFeelTest, UnusableUiRatioFallsBackToTheDefaultScale)
{
    // Undefined, zero, negative, NaN, infinite and string values must all give 15 px, the same as
    // ratio 0.5.
    const juce::var unusable[] = {
        juce::var(),
        juce::var (0.0),
        juce::var (-1.0),
        juce::var (std::numeric_limits<double>::quiet_NaN()),
        juce::var (std::numeric_limits<double>::infinity()),
        juce::var ("big"),
    };

    for (const auto& value : unusable)
    {
        state().setProperty ("uiRatio", value);
        EXPECT_FLOAT_EQ (brellum.getPopupMenuFont().getHeight(), 15.0f) << value.toString();
    }

    // A tiny ratio still gives fonts at least a pixel high.
    state().setProperty ("uiRatio", 0.001);
    juce::Slider slider;
    // At ratio 0.001, 30·ratio would be 0.03 px, so both fonts must be held at 1 px or more.
    EXPECT_GE (brellum.getPopupMenuFont().getHeight(), 1.0f);
    EXPECT_GE (brellum.getSliderPopupFont (slider).getHeight(), 1.0f);

    // Without a plug-in state at all.
    BrellumLookAndFeel stateless;
    // With pluginState never set, the default scale applies.
    EXPECT_FLOAT_EQ (stateless.getPopupMenuFont().getHeight(), 15.0f);
}

TEST_F (LookAndFeelTest, AlertMessageIsDrawnBesideTheIconInsideTheTextArea)
{
    // The long message wraps over several lines, which tests the wrapping edge of the text area.
    juce::AlertWindow alert ("Bank export failed",
                             "The zip file could not be written because the folder is read-only. Choose another "
                             "folder for the bank archive, or change the permissions of this one and try again.",
                             juce::MessageBoxIconType::WarningIcon);
    alert.setLookAndFeel (&brellum);
    alert.addButton ("OK", 1);

    const auto image = snapshot (alert);
    const int w = image.getWidth();

    // JUCE's text area starts 10 pixels in; the 130-pixel icon square reaches 117.
    const auto isText = [] (juce::Colour c) {
        // Matches opaque, light, near-neutral pixels, so the yellow frame and icon and the dark
        // background are not taken for text.
        return c.getAlpha() == 255 && c.getRed() > 0x90 && c.getGreen() > 0x90 && c.getBlue() > 0x90
               && std::abs (c.getRed() - c.getBlue()) < 0x18;
    };

    // Pixel (20, 105) falls inside the warning triangle.
    EXPECT_TRUE (colourNear (image.getPixelAt (20, 105), yellow)) << "warning triangle";
    EXPECT_TRUE (colourNear (image.getPixelAt (w / 2, 0), yellow)) << "frame";
    EXPECT_TRUE (colourNear (image.getPixelAt (w - 20, image.getHeight() - 5), juce::Colour (0xff252426))) << "background";

    // The title band runs from y 10 to 40 and the message band from y 40 to 100, both from x 125
    // to 10 px short of the right edge.
    EXPECT_TRUE (anyPixel (image, { 125, 10, w - 135, 30 }, isText)) << "title right of the icon";
    EXPECT_TRUE (anyPixel (image, { 125, 40, w - 135, 60 }, isText)) << "message right of the icon";
    EXPECT_FALSE (anyPixel (image, { 0, 0, 125, image.getHeight() }, isText)) << "nothing over or left of the icon";
    EXPECT_FALSE (anyPixel (image, { w - 10, 0, 10, image.getHeight() }, isText)) << "wrapped inside the text area";

    alert.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, CaretTakesTheEditorsAccent)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&brellum);

    // The unique_ptr owns each caret that createCaretComponent returns.
    std::unique_ptr<juce::CaretComponent> caret (brellum.createCaretComponent (&editor));
    EXPECT_EQ (caret->findColour (juce::CaretComponent::caretColourId), yellow);

    // Setting accentColourId on the editor makes the next caret take that colour instead of
    // yellow.
    editor.setColour (quillon::VexmoorDefaultLookAndFeel::accentColourId, juce::Colours::red);
    caret.reset (brellum.createCaretComponent (&editor));
    EXPECT_EQ (caret->findColour (juce::CaretComponent::caretColourId), juce::Colours::red);

    // The caret is deleted before the editor's look-and-feel is cleared.
    caret.reset();
    editor.setLookAndFeel (nullptr);
}
