/*
 * Tests the plugin's interface controls by driving them with synthesised mouse and key events and
 * checking the results in offscreen snapshots, or in values the controls expose. The tests cover
 * knob filmstrips and modulation rings, sliders bound to parameters, parameter attachments, image
 * toggles, the list box, the number and curve sliders, and the combo box. The BoundKnob and
 * AttachedControl fixtures build the real processor and attach controls to its parameters. Because
 * those controls refresh asynchronously, their tests pump the message loop with runMessagesUntil,
 * runPendingMessages or runMessagesFor before asserting. Every other test works on a standalone
 * component and runs synchronously.
 */
#include "support/MessageLoop.h"

#include "core/ParameterIDs.h"
#include "core/PopupDisplayComponent.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/toolkit/BrellumLookAndFeel.h"
#include "ui/toolkit/CurveSlider.h"
#include "ui/toolkit/ImageToggleButton.h"
#include "ui/toolkit/Knob.h"
#include "ui/toolkit/NumberDragSlider.h"
#include "ui/toolkit/OrbComboBox.h"
#include "ui/toolkit/OrbListBox.h"
#include "ui/toolkit/ParameterAttachment.h"

#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

// The interface controls, driven with synthesised mouse events and drawn offscreen.
namespace
{

// Non-finite inputs for the ring and attachment cases, which check that NaN and infinity are
// clamped or ignored instead of reaching a path or a parameter.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using vorlune::test::leftButton;
using vorlune::test::mouseEvent;
using vorlune::test::noButtons;
using vorlune::test::rightButton;
using vorlune::test::SyntheticMouse;

/** Press at from, drag to to, release there with no button held, with the given button. */
void pressDragRelease (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys button)
{
    // The mouse object is local, so each call is one complete press, drag and release sequence on
    // the component, with nothing carried over from earlier calls.
    SyntheticMouse mouse (c);
    mouse.press (from, button);
    mouse.dragTo (to);
    mouse.release (to, noButtons);
}

// Builds a cleared ARGB image and fills all of it with one colour, so any pixel sampled from a
// drawn control shows which of several such images was used.
juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

juce::Colour centrePixel (juce::Component& c)
{
    // Takes a snapshot that includes children, at scale 1, and samples it at the integer centre.
    // An 8 x 8 knob is sampled at (4, 4), which falls inside the single filmstrip frame that was
    // drawn.
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

} // namespace

//==============================================================================
// Filmstrips: frame = (int) (proportion x 127), sliced top to bottom for knobs and left to right
// for meters. Each frame of the test strip is filled with red = its index, so the centre pixel of
// the drawn knob names the frame that was drawn.
struct FrameCase
{
    // True slices the strip top to bottom into square frames; false slices it left to right.
    bool vertical;
    // The knob's value. The cases use 0, 0.5 and 1 and rely on the knob's default range to map
    // them to the same proportions.
    double value;
    // Expected frame index, which is also the expected red channel of the centre pixel.
    int frame;
};

class KnobFilmstrip : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P (KnobFilmstrip, DrawsTheFrameOfTheValue)
{
    const auto [vertical, value, expected] = GetParam();
    constexpr int frameSize = 8, frames = 128;

    // One square frame of 8 px per index: 8 x 1024 when vertical, 1024 x 8 when horizontal. The
    // image is cleared so unfilled areas are black.
    juce::Image strip (juce::Image::RGB, vertical ? frameSize : frameSize * frames, vertical ? frameSize * frames : frameSize, true);
    {
        juce::Graphics g (strip);

        for (int f = 0; f < frames; ++f)
        {
            // Frame f is coloured (f, 0, 0); 128 frames fit exactly in the 0 to 127 range of a
            // byte.
            g.setColour (juce::Colour ((juce::uint8) f, 0, 0));
            g.fillRect (vertical ? juce::Rectangle<int> (0, f * frameSize, frameSize, frameSize)
                                 : juce::Rectangle<int> (f * frameSize, 0, frameSize, frameSize));
        }
    }

    quillon::Knob knob;
    knob.setSize (frameSize, frameSize);
    knob.setKnobImage (strip, vertical);
    // With the notification suppressed, only the frame choice is under test. For value 0.5 the
    // proportion is 0.5, and (int) (0.5 x 127) = (int) 63.5 = 63, so truncation rather than
    // rounding is expected.
    knob.setValue (value, juce::dontSendNotification);

    // Checks both the index the knob computes and the frame it actually paints, so a drawing
    // offset that picks a neighbouring frame also fails.
    EXPECT_EQ (knob.getFrameIndex(), expected);
    EXPECT_EQ ((int) centrePixel (knob).getRed(), expected) << "the frame drawn";
}

INSTANTIATE_TEST_SUITE_P (Frames, KnobFilmstrip,
                          ::testing::Values (FrameCase { true, 0.0, 0 }, FrameCase { true, 1.0, 127 },
                                             FrameCase { true, 0.5, 63 }, FrameCase { false, 0.0, 0 },
                                             FrameCase { false, 1.0, 127 }, FrameCase { false, 0.5, 63 }));

//==============================================================================
// The ring runs from the value's angle to value + modulation, within the usable arc.
struct RingCase
{
    // Printed with each failing expectation so the failing case can be identified.
    const char* name;
    double minimum, maximum, value;
    float modulation;
    // True when the modulation is a proportion of the range; false when it is in the knob's own
    // units.
    bool normalised;
    double expectedProportion; // of the usable arc, where the ring ends
};

class KnobRing : public ::testing::TestWithParam<RingCase>
{
};

TEST_P (KnobRing, EndsWhereTheModulationTakesTheValue)
{
    const auto& c = GetParam();
    // The knob reads modulation through a pointer to this atomic. It must outlive the knob's use
    // of it, which holds here because both are local to the test.
    std::atomic<float> modulation { c.modulation };

    quillon::Knob knob;
    knob.setRange (c.minimum, c.maximum, 0.0);
    knob.setValue (c.value, juce::dontSendNotification);
    knob.setModulationDisplay (&modulation, c.normalised);

    const auto rotary = knob.getRotaryParameters();
    // The usable arc is the rotary range shortened by 0.2 radians at each end. The expected angles
    // below are built on that inset.
    const double start = rotary.startAngleRadians + 0.2, end = rotary.endAngleRadians - 0.2;
    const auto angles = knob.getRingAngles();
    // For the "up" case, value 0.25 in 0..1 gives 0.25; adding the normalised modulation 0.5 makes
    // the ring end at 0.75 of the arc.
    const auto valueProportion = (c.value - c.minimum) / (c.maximum - c.minimum);

    EXPECT_NEAR (angles.valueAngle, start + valueProportion * (end - start), 1.0e-4) << c.name;
    EXPECT_NEAR (angles.modulatedAngle, start + c.expectedProportion * (end - start), 1.0e-4) << c.name;
}

// Worked clamps: 0.75 + 0.5 = 1.25 ends at 1.0; 0.1 - 0.5 = -0.4 ends at 0.0. NaN and zero leave
// the ring end on the value's own proportion, 0.4.
INSTANTIATE_TEST_SUITE_P (Angles, KnobRing,
                          ::testing::Values (RingCase { "up", 0, 1, 0.25, 0.5f, true, 0.75 },
                                             RingCase { "overflow clamps at the end", 0, 1, 0.75, 0.5f, true, 1.0 },
                                             RingCase { "negative draws backwards", 0, 1, 0.5, -0.25f, true, 0.25 },
                                             RingCase { "negative clamps at the start", 0, 1, 0.1, -0.5f, true, 0.0 },
                                             RingCase { "infinite clamps", 0, 1, 0.3, infinity, true, 1.0 },
                                             RingCase { "not a number moves nothing", 0, 1, 0.4, notANumber, true, 0.4 },
                                             RingCase { "zero", 0, 1, 0.4, 0.0f, true, 0.4 },
                                             // In the knob's units: 6 / (12 + |-12|) = a quarter of the arc.
                                             RingCase { "in units", -12, 12, 0.0, 6.0f, false, 0.75 }));

// The colour of the ring's most covered pixel along the middle of its arc.
static juce::Colour ringColour (quillon::Knob& knob)
{
    const auto& image = knob.getRingImage();
    const auto angles = knob.getRingAngles();
    // Outer radius of the ring: half the smaller side, less the ring's inset.
    const auto r = (float) juce::jmin (knob.getWidth() / 2, knob.getHeight() / 2) - knob.ringInset;
    const auto mid = (angles.valueAngle + angles.modulatedAngle) * 0.5f;
    // Samples halfway between the ring's inner edge (r x ringInnerProportion) and its outer edge
    // r, where coverage is fullest.
    const auto radius = r * (1.0f + knob.ringInnerProportion) * 0.5f;

    // Angles run clockwise from straight up, hence sin for x and minus cos for y. For mid = 0 the
    // sampled pixel lies directly above the centre.
    return image.getPixelAt ((int) ((float) knob.getWidth() * 0.5f + radius * std::sin (mid)),
                             (int) ((float) knob.getHeight() * 0.5f - radius * std::cos (mid)));
}

// Returns false on the first pixel with any alpha. An image with no pixels counts as clear.
static bool isClear (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

TEST (KnobRingLifecycle, DrawsWhileModulatedAndClearsOnceBackAtZero)
{
    // Starts non-zero so the first callback has a ring to draw.
    std::atomic<float> modulation { 0.3f };
    juce::Component parent;
    quillon::Knob knob, unmodulated;
    // The knob sits in a parent so the parent can be disabled later; a disabled parent disables
    // its children too.
    parent.addAndMakeVisible (knob);
    knob.setColour (quillon::VexmoorDefaultLookAndFeel::modulationColourId, juce::Colours::red);
    knob.setValue (0.2, juce::dontSendNotification);
    knob.setModulationDisplay (&modulation, true);

    // The timer callback is called directly, so each redraw happens at once and in a known order,
    // without waiting for a real timer.
    knob.timerCallback();
    EXPECT_TRUE (knob.isRingDrawn());
    EXPECT_EQ (ringColour (knob), juce::Colours::red) << "ring in the modulation colour";
    EXPECT_FALSE (isClear (knob.getGlowImage())) << "and its glow";

    // Back at zero, the ring image is cleared and the glow image is released. The test expects an
    // invalid image, not a transparent one.
    modulation = 0.0f;
    knob.timerCallback();
    EXPECT_FALSE (knob.isRingDrawn());
    EXPECT_TRUE (isClear (knob.getRingImage())) << "no ring after the modulation returned to 0";
    EXPECT_FALSE (knob.getGlowImage().isValid());

    // A disabled knob draws its ring in half-transparent grey under its veil.
    modulation = -0.15f;
    // The knob is disabled only through its parent, which checks that the knob follows its
    // parent's enablement.
    parent.setEnabled (false);
    knob.timerCallback();
    const auto grey = ringColour (knob);
    // About half opacity (0x80 within 2) and mid grey (equal channels near 0x80). Tolerances allow
    // for antialiasing.
    EXPECT_NEAR (grey.getAlpha(), 0x80, 2);
    EXPECT_NEAR (grey.getRed(), 0x80, 3);
    EXPECT_EQ (grey.getRed(), grey.getGreen());
    EXPECT_EQ (grey.getRed(), grey.getBlue());
    // The veil darkens the knob body below half brightness at its centre.
    EXPECT_LT (centrePixel (knob).getBrightness(), 0.5f) << "veiled";

    // Not a number draws a ring of no length, never a path of NaNs.
    modulation = notANumber;
    // The ring still counts as drawn, but its image stays fully transparent.
    knob.timerCallback();
    EXPECT_TRUE (knob.isRingDrawn());
    EXPECT_TRUE (isClear (knob.getRingImage()));

    // No modulation value: the timer never draws.
    unmodulated.timerCallback();
    EXPECT_FALSE (unmodulated.isRingDrawn());
    EXPECT_TRUE (isClear (unmodulated.getRingImage()));
}

//==============================================================================
// Knobs bound to the real processor's parameters.
class BoundKnob : public ::testing::Test
{
public:
    // One processor is shared by every test in the suite. SetUp and TearDown therefore reset the
    // parameter, the attachment and the listener around each test.
    static void SetUpTestSuite() { processor = std::make_unique<_Vorlune2AudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

protected:
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // Counts host notifications; setValue alone does not reach this, only changes sent to the
        // host do.
        void parameterValueChanged (int, float) override { ++changes; }
        // Begins and ends are counted separately so a test can check they pair up.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int changes = 0, begins = 0, ends = 0;
    };

    void SetUp() override
    {
        // Sets the UI scale the popup font is derived from; the bubble test expects floor (0.5 x
        // 26) = 13.
        state().setProperty ("uiRatio", 0.5); // the editor's default size
        parameter = state().getParameter (ParameterIDs::filCut);
        // Each test starts from the middle of the range.
        parameter->setValue (0.5f);
        window.setLookAndFeel (state().getLookAndFeel());
        window.setSize (200, 200);
        window.addAndMakeVisible (content);
        content.setBounds (window.getLocalBounds());
        content.addAndMakeVisible (knob);
        knob.setBounds (50, 50, 60, 60);
        // Attached after the knob is sized and placed inside the window, which the bubble test
        // relies on when it looks for the bubble's parent.
        state().attachSlider (ParameterIDs::filCut, knob);
        // Added after attaching, so changes made while attaching are not counted.
        parameter->addListener (&gestures);
    }

    void TearDown() override
    {
        parameter->removeListener (&gestures);
        // Detaches the knob from the shared parameter before the knob is destroyed with the
        // fixture.
        parameter->detachControls();
        // Clears the look-and-feel before the window is destroyed at the end of the test.
        window.setLookAndFeel (nullptr);
    }

    static quillon::PluginState& state() { return processor->getPluginState(); }

    static std::unique_ptr<_Vorlune2AudioProcessor> processor;
    quillon::OrbAudioParameter* parameter = nullptr;
    GestureCounter gestures;
    juce::Component window, content;
    quillon::Knob knob;
};

std::unique_ptr<_Vorlune2AudioProcessor> BoundKnob::processor;

TEST_F (BoundKnob, FollowsTheParameterBothWaysWithGesturesOnDrags)
{
    // The knob's ring reads the same atomic the modulation matrix publishes for this parameter's
    // destination, so the ring shows live modulation.
    EXPECT_EQ (knob.modulationValue, state().getModulationMatrix()->getDisplayValue (parameter->getModulationDestination()))
        << "the ring follows the destination's display value";
    EXPECT_TRUE (knob.modulationIsNormalised);

    // Host to knob: the refresh moves the knob without telling the host back.
    parameter->setValue (0.8f);
    // The host-side change reaches the knob asynchronously. The loop is pumped until the knob
    // reaches 0.8 within 1e-3, then drained so no late refresh arrives after the checks.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([this] { return std::abs (knob.valueToProportionOfLength (knob.getValue()) - 0.8) < 1.0e-3; }));
    ASSERT_TRUE (vorlune::test::runPendingMessages());
    EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), 0.8, 1.0e-3);
    EXPECT_EQ (gestures.changes, 0);

    // Knob to host: a drag moves the parameter inside one gesture.
    pressDragRelease (knob, { 30, 30 }, { 30, 10 }, leftButton);
    EXPECT_GT (parameter->getValue(), 0.8f);
    EXPECT_GT (gestures.changes, 0);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (BoundKnob, RightButtonNeverMovesTheKnob)
{
    // A left drag first, so the slider holds the state of an earlier drag.
    pressDragRelease (knob, { 30, 30 }, { 30, 20 }, leftButton);
    const auto before = knob.getValue();
    const auto changes = gestures.changes;

    pressDragRelease (knob, { 30, 30 }, { 30, 0 }, rightButton);

    EXPECT_EQ (knob.getValue(), before);
    EXPECT_EQ (gestures.changes, changes) << "the host hears nothing";
    EXPECT_EQ (gestures.begins, gestures.ends);

    // Closes any menu the right click opened and pumps messages for 50 ms so it is gone before
    // teardown.
    juce::PopupMenu::dismissAllActiveMenus();
    vorlune::test::runMessagesFor (50);
}

TEST_F (BoundKnob, BubbleShowsNameAndValueAndFollowsDrags)
{
    // JUCE tells the component, then its mouse listeners (the parameter).
    const auto enter = [this] {
        const auto e = mouseEvent (knob, { 30, 30 }, { 30, 30 }, false, noButtons);
        knob.mouseEnter (e);
        parameter->mouseEnter (e);
    };

    enter();
    auto* bubble = parameter->getBubble();
    ASSERT_NE (bubble, nullptr);

    EXPECT_EQ (bubble->getText(), parameter->getPopupText());
    EXPECT_TRUE (bubble->getText().startsWith ("Filter Cutoff: ")) << bubble->getText();
    EXPECT_TRUE (bubble->getText().endsWith (" hz")) << bubble->getText();
    EXPECT_EQ (bubble->getParentComponent(), &content) << "inside the main window content";

    int width = 0, height = 0;
    bubble->getContentSize (width, height);
    const auto font = bubble->getFont();
    // The bubble is the text width rounded up plus 12 px, and 1.5 font heights tall. At height 13
    // that is (int) 19.5 = 19 px.
    EXPECT_EQ (width, (int) std::ceil (font.getStringWidthFloat (bubble->getText())) + 12);
    EXPECT_EQ (height, (int) (font.getHeight() * 1.5f));
    EXPECT_FLOAT_EQ (font.getHeight(), std::floor (0.5f * 26.0f)) << "the product's popup font at uiRatio 0.5";

    const auto first = bubble->getText();
    // Dragging changes the value, so the bubble's text must update while it is shown.
    pressDragRelease (knob, { 30, 30 }, { 30, 5 }, leftButton);
    EXPECT_NE (bubble->getText(), first);
    EXPECT_EQ (bubble->getText(), parameter->getPopupText());

    // The exit position (300, 300) lies outside the knob's 60 x 60 bounds.
    const auto exit = mouseEvent (knob, { 300, 300 }, { 30, 30 }, false, noButtons);
    knob.mouseExit (exit);
    parameter->mouseExit (exit);
    EXPECT_EQ (parameter->getBubble(), nullptr);

    // A disabled knob shows no bubble.
    knob.setEnabled (false);
    // Entering again after disabling must not create a bubble.
    enter();
    EXPECT_EQ (parameter->getBubble(), nullptr);
}

//==============================================================================
// A control that is not a slider (a handle, a drawn curve) driving a parameter through an
// attachment, on the real processor's parameters.
namespace
{
/** Everything a host hears from one parameter, in order: "begin", each value, "end". */
struct HostLog : public juce::AudioProcessorParameter::Listener
{
    // Values are logged to two decimals, so a clamped 1.5 is logged as "1.00".
    void parameterValueChanged (int, float value) override { events.add (juce::String (value, 2)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    juce::StringArray events;
};

class AttachedControl : public ::testing::Test
{
protected:
    void SetUp() override { parameter().addListener (&host); }
    void TearDown() override { parameter().removeListener (&host); }

    // Each test owns a fresh processor, so nothing set here carries over between tests.
    quillon::OrbAudioParameter& parameter() { return *processor.getPluginState().getParameter (ParameterIDs::filRes); }
    juce::String heard() const { return host.events.joinIntoString (","); }

    _Vorlune2AudioProcessor processor;
    HostLog host;
};
} // namespace

TEST_F (AttachedControl, DragIsOneGestureAroundEveryValueItSets)
{
    parameter().setValue (0.5f);

    {
        // An empty callback: this test watches only what the host hears.
        quillon::ParameterAttachment attachment (parameter(), {});
        // A second begin while a gesture is open must not open another. The log below holds a
        // single "begin", and likewise a single "end".
        attachment.beginGesture();
        attachment.beginGesture();

        struct Case
        {
            float set, held;
        };

        // Out of range is clamped; an unchanged value is told again; NaN changes and tells nothing.
        const Case cases[] = { { 0.25f, 0.25f }, { 1.5f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, 0.0f }, { notANumber, 0.0f } };

        for (const auto& c : cases)
        {
            attachment.setValue (c.set);
            EXPECT_EQ (parameter().getValue(), c.held) << c.set;
        }

        attachment.endGesture();
        attachment.endGesture();
        EXPECT_EQ (heard(), "begin,0.25,1.00,0.00,0.00,end");

        // A locked parameter keeps its value, and the host hears the value it keeps.
        host.events.clear();
        // While locked, setting 0.75 leaves 0.0, and the host is told 0.0 so it does not keep the
        // rejected value.
        parameter().setLocked (true);
        attachment.setValue (0.75f);
        parameter().setLocked (false);
        EXPECT_EQ (parameter().getValue(), 0.0f);
        EXPECT_EQ (heard(), "0.00");

        // Deleted in the middle of a drag: the host is not left inside the gesture.
        host.events.clear();
        // The attachment goes out of scope with this gesture open; its destruction must send the
        // matching "end".
        attachment.beginGesture();
    }

    EXPECT_EQ (heard(), "begin,end");

    // A parameter no processor owns has no host: its value is set, no gesture is opened.
    auto& fallback = processor.getPluginState().getDummyParameter();
    HostLog fallbackHost;
    fallback.addListener (&fallbackHost);
    {
        quillon::ParameterAttachment attachment (fallback, {});
        attachment.beginGesture();
        EXPECT_FALSE (attachment.isGestureOpen());
        attachment.setValue (0.3f);
        EXPECT_EQ (fallback.getValue(), 0.3f);
    }
    fallback.removeListener (&fallbackHost);
    EXPECT_FALSE (fallbackHost.events.contains ("begin"));
    EXPECT_FALSE (fallbackHost.events.contains ("end"));
}

TEST_F (AttachedControl, FollowsEveryChangeOfTheParameterUntilDeleted)
{
    // The attachment registers exactly one listener and must remove it when destroyed.
    const auto listenersBefore = parameter().getNumListeners();
    auto heardValue = -1.0f;
    int calls = 0;
    auto attachment = std::make_unique<quillon::ParameterAttachment> (parameter(), [&] (float v) {
        heardValue = v;
        ++calls;
    });
    EXPECT_EQ (parameter().getNumListeners(), listenersBefore + 1);

    // Host automation on the host's own thread reaches the control on the message thread.
    std::thread automation ([this] { parameter().setValue (0.7f); });
    automation.join();
    EXPECT_EQ (calls, 0) << "never on the host's thread";
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&heardValue] { return heardValue == 0.7f; }));
    EXPECT_EQ (heardValue, 0.7f);

    // The control's own value comes back too, as a bound knob's does.
    attachment->setValue (0.2f);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&heardValue] { return heardValue == 0.2f; }));
    EXPECT_EQ (heardValue, 0.2f);

    const auto callsBefore = calls;
    attachment.reset();
    EXPECT_EQ (parameter().getNumListeners(), listenersBefore);

    // Changed after the attachment is destroyed; 80 ms of pumping must not call the callback.
    parameter().setValue (0.9f);
    vorlune::test::runMessagesFor (80);
    EXPECT_EQ (calls, callsBefore) << "nothing is told after the attachment is gone";
}

TEST (Meter, TakesNoMouseClicks)
{
    juce::Component parent;
    parent.setBounds (0, 0, 100, 300);
    parent.setVisible (true);
    quillon::Knob meter;
    parent.addAndMakeVisible (meter);
    meter.setBounds (10, 10, 18, 224);
    // A horizontal strip of 128 frames, each 18 px wide, the meter's width.
    meter.setMeterImage (solidImage (18 * 128, 224, juce::Colours::green));

    EXPECT_TRUE (meter.getFilmstrip().isValid());
    EXPECT_FALSE (meter.isFilmstripVertical());
    // (15, 100) lies inside the meter's bounds, yet hit testing returns the parent, so the meter
    // does not take clicks.
    EXPECT_EQ (parent.getComponentAt (juce::Point<int> (15, 100)), &parent) << "clicks pass through the meter";
}

//==============================================================================
// The image toggle button's picture per state.
struct ToggleCase
{
    const char* name;
    bool on, hovered, pressed;
    juce::Colour expected;
};

class TogglePicture : public ::testing::TestWithParam<ToggleCase>
{
};

TEST_P (TogglePicture, ShowsThePictureOfItsState)
{
    const auto& c = GetParam();
    quillon::ImageToggleButton button;
    button.setSize (20, 20);
    // The on, off and hover pictures are solid red, green and blue, so the centre pixel shows
    // which picture was drawn.
    button.setImages (solidImage (4, 4, juce::Colours::red), solidImage (4, 4, juce::Colours::green),
                      solidImage (4, 4, juce::Colours::blue));
    button.setToggleState (c.on, juce::dontSendNotification);

    SyntheticMouse mouse (button);

    // Each pressed case is also hovered, since a real press happens under the mouse.
    if (c.hovered)
        mouse.enter ({ 10, 10 });

    if (c.pressed)
        mouse.press ({ 10, 10 });

    EXPECT_EQ (centrePixel (button), c.expected) << c.name;
}

// The hover picture appears only when the button is off and not pressed. A press shows the state's
// own picture, and an on button always shows red.
INSTANTIATE_TEST_SUITE_P (States, TogglePicture,
                          ::testing::Values (ToggleCase { "off", false, false, false, juce::Colours::green },
                                             ToggleCase { "on", true, false, false, juce::Colours::red },
                                             ToggleCase { "off hovered", false, true, false, juce::Colours::blue },
                                             ToggleCase { "off pressed", false, true, true, juce::Colours::green },
                                             ToggleCase { "on hovered and pressed", true, true, true, juce::Colours::red }));

TEST (ImageToggleButton, OnOffTextFollowsClicksAndNotifiedChanges)
{
    quillon::ImageToggleButton button;
    button.setSize (40, 20);
    button.setVisible (true);
    // The text is "Off" even before showOnOffText is set.
    EXPECT_EQ (button.getButtonText(), "Off");
    button.showOnOffText = true;

    SyntheticMouse (button).click ({ 20, 10 });
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "On");
    // The pressed flag is cleared again once the click's release arrives.
    EXPECT_FALSE (button.pressed);

    // A notified change, as from a parameter refresh, must update the text just as a click does.
    button.setToggleState (false, juce::sendNotification); // as a bound parameter's refresh does
    EXPECT_EQ (button.getButtonText(), "Off");
}

TEST (ImageToggleButton, WithoutPicturesDrawsTheLookAndFeelToggleAndGlowsOnHover)
{
    BrellumLookAndFeel lookAndFeel;
    quillon::ImageToggleButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (80, 30);
    const auto accent = lookAndFeel.findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    const auto cornerGlow = [&button] {
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        // (14, 15) is inside the outline and left of the centred text, so only the glow can colour
        // it.
        return image.getPixelAt (14, 15); // inside the outline, left of the text
    };

    EXPECT_EQ (cornerGlow().getAlpha(), 0) << "no glow";
    SyntheticMouse (button).enter ({ 40, 15 });
    const auto glow = cornerGlow();
    EXPECT_GT (glow.getAlpha(), 0) << "glow on hover";
    // A glow in the accent colour is expected to be more red than blue; the accent is printed on
    // failure.
    EXPECT_GT (glow.getRed(), glow.getBlue()) << "in the accent colour " << accent.toDisplayString (true).toStdString();
    button.setLookAndFeel (nullptr);
}

//==============================================================================
// The list box: hover, selection on press and release, and the right-click hook.
namespace
{
struct RowModel : juce::ListBoxModel
{
    // Six rows, so the End key lands on row 5.
    int getNumRows() override { return 6; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicked.add (row); }
    void returnKeyPressed (int row) override { returned.add (row); }
    juce::Array<int> clicked, returned;
};

struct RecordingListBox : quillon::OrbListBox
{
    // Records each row the right-click hook is called for, in order.
    void rowRightClicked (int row) override { rightClicked.add (row); }
    juce::Array<int> rightClicked;
};
} // namespace

class ListBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.setModel (&model);
        list.setBounds (0, 0, 200, 200);
        // Builds the row components so getRowComponent can return them.
        list.updateContent();
    }

    void TearDown() override { list.setModel (nullptr); }

    quillon::OrbListBox::RowComponent& row (int r)
    {
        // Fails the test on a missing row before dereferencing it.
        auto* component = list.getRowComponent (r);
        EXPECT_NE (component, nullptr) << "row " << r;
        return *component;
    }

    void press (int r, juce::ModifierKeys button)
    {
        // (5, 5) is inside the row's own coordinates.
        SyntheticMouse (row (r)).press ({ 5, 5 }, button);
    }

    void release (int r) { SyntheticMouse (row (r)).release ({ 5, 5 }, noButtons); }

    RowModel model;
    RecordingListBox list;
};

TEST_F (ListBoxTest, TracksTheRowUnderTheMouse)
{
    EXPECT_EQ (list.rowUnderMouse, -1);
    SyntheticMouse first (row (1)), second (row (2));
    first.enter ({ 5, 5 });
    EXPECT_EQ (list.rowUnderMouse, 1);
    // (5, 25) is below row 1, which takes the mouse off it.
    first.exit ({ 5, 25 });
    second.enter ({ 5, 3 });
    EXPECT_EQ (list.rowUnderMouse, 2);
    // x = 300 is outside the 200 px list, so no row is under the mouse.
    second.exit ({ 300, 3 });
    EXPECT_EQ (list.rowUnderMouse, -1);
}

TEST_F (ListBoxTest, SelectsUnselectedRowsOnPressAndSelectedRowsOnRelease)
{
    press (2, leftButton);
    EXPECT_EQ (list.getSelectedRow(), 2) << "selected at once";
    EXPECT_EQ (model.clicked, juce::Array<int> ({ 2 }));
    release (2);
    EXPECT_EQ (model.clicked.size(), 1) << "nothing more on release";

    press (2, leftButton);
    EXPECT_EQ (model.clicked.size(), 1) << "a selected row waits for the release";
    release (2);
    EXPECT_EQ (model.clicked, juce::Array<int> ({ 2, 2 }));

    // Without selection on press, even an unselected row waits for the release.
    list.setRowSelectedOnMouseDown (false);
    // With selection on press turned off, the press on row 4 leaves row 2 selected until the
    // release.
    press (4, leftButton);
    EXPECT_EQ (list.getSelectedRow(), 2);
    release (4);
    EXPECT_EQ (list.getSelectedRow(), 4);
}

TEST_F (ListBoxTest, RightClickCallsTheHookAndNeverSelects)
{
    list.selectRow (1);
    model.clicked.clear();

    // Right clicks go to the hook for both rows and change neither the selection nor what the
    // model hears.
    for (int r : { 3, 1 }) // an unselected row, then the selected one
    {
        press (r, rightButton);
        release (r);
    }

    EXPECT_EQ (list.rightClicked, juce::Array<int> ({ 3, 1 }));
    EXPECT_EQ (list.getNumSelectedRows(), 1);
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_TRUE (model.clicked.isEmpty()) << "the model never hears of a right-click";
}

TEST_F (ListBoxTest, KeysMoveTheSelectionAndReachTheModel)
{
    list.selectRow (1);
    // Down moves from row 1 to row 2; End jumps to row 5, the last of six.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (list.getSelectedRow(), 2);
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (list.getSelectedRow(), 5);
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (model.returned, juce::Array<int> ({ 5 }));
    // An unhandled key returns false, so it can reach other components.
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('x')));
}

//==============================================================================
// Number and curve sliders.
TEST (NumberDragSlider, ShowsTheValueTruncatedAndIgnoresDragsWhileDisabled)
{
    NumberDragSlider slider;
    slider.setRange (-24.0, 24.0, 0.0);
    slider.setSize (60, 40);

    // The value is truncated toward zero: 12.7 shows "12", -3.9 shows "-3", and -0.5 shows "0",
    // not "-0".
    for (const auto& [value, text] : { std::pair { 12.7, "12" }, { -0.5, "0" }, { -3.9, "-3" }, { 24.0, "24" } })
    {
        slider.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (slider.getDisplayText(), juce::String (text)) << value;
    }

    slider.setValue (2.0, juce::dontSendNotification);
    slider.setEnabled (false);
    // While disabled, the same upward drag must leave 2.0 in place.
    pressDragRelease (slider, { 30, 20 }, { 30, 0 }, leftButton);
    EXPECT_EQ (slider.getValue(), 2.0);

    slider.setEnabled (true);
    pressDragRelease (slider, { 30, 20 }, { 30, 0 }, leftButton);
    EXPECT_GT (slider.getValue(), 2.0) << "an enabled slider follows an upward drag";
}

TEST (CurveSlider, RunsBetweenItsEndPointsStraightAtHalfAndBentEitherSide)
{
    CurveSlider slider;
    slider.setSize (60, 40);

    struct Case
    {
        int direction;
        juce::Point<float> start, end;
    };

    // Direction 1 runs from top left to bottom right, and direction 0 from bottom left to top
    // right, within a 2 px margin of the 60 x 40 slider.
    for (const auto& c : { Case { 1, { 2, 4 }, { 56, 36 } }, Case { 0, { 2, 36 }, { 56, 2 } } })
    {
        slider.curveDirection = c.direction;

        // Signed distance of the curve's middle from the straight line, for values 0.1, 0.5, 0.9.
        float offsets[3] {};
        int i = 0;

        for (auto value : { 0.1, 0.5, 0.9 })
        {
            slider.setValue (value, juce::dontSendNotification);
            const auto path = slider.createCurvePath();
            juce::Path::Iterator it (path);
            juce::Point<float> first, last, middle;
            bool started = false;
            int n = 0;

            while (it.next())
            {
                // Each path element's end point is read. Only the first element, the 27th and the
                // last are kept.
                const juce::Point<float> p (it.x1, it.y1);

                if (! started)
                    first = p, started = true;

                if (++n == 27)
                    middle = p;

                last = p;
            }

            EXPECT_EQ (first, c.start) << "direction " << c.direction << " value " << value;
            EXPECT_EQ (last, c.end) << "direction " << c.direction << " value " << value;

            // The chord's height at the middle's x. For direction 1 with middle.x = 29: 4 + 32 x
            // 27 / 54 = 20.
            const auto lineY = c.start.y + (c.end.y - c.start.y) * (middle.x - c.start.x) / (c.end.x - c.start.x);
            // A positive offset means the curve's middle lies below the straight line.
            offsets[i++] = middle.y - lineY;
        }

        EXPECT_NEAR (offsets[1], 0.0f, 1.0e-3f) << "straight at 0.5";
        EXPECT_GT (std::abs (offsets[0]), 3.0f);
        // The product of the offsets is negative only when 0.1 and 0.9 bend to opposite sides of
        // the line.
        EXPECT_LT (offsets[0] * offsets[2], 0.0f) << "0.1 and 0.9 bend to opposite sides";
    }
}

//==============================================================================
TEST (OrbComboBox, DrawsItsOwnTextInItsControlColourAndKeepsTheLabelHidden)
{
    BrellumLookAndFeel lookAndFeel;
    quillon::OrbComboBox combo;
    combo.setLookAndFeel (&lookAndFeel);
    combo.addItemList ({ "Up", "Down" }, 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.setSize (120, 40);

    // Forces the look-and-feel's children visible so the resize below must hide them again.
    for (auto* child : combo.getChildren())
        child->setVisible (true);

    // The resize runs the combo's layout, which is where the children are hidden.
    combo.setSize (121, 40);

    for (auto* child : combo.getChildren())
        EXPECT_FALSE (child->isVisible()) << "the look-and-feel's label never shows";

    const auto hasColour = [&combo] (juce::Colour colour) {
        const auto image = combo.createComponentSnapshot (combo.getLocalBounds(), true, 1.0f);

        // A 2 px border is skipped so outline pixels are not mistaken for text.
        for (int y = 2; y < image.getHeight() - 2; ++y)
            for (int x = 2; x < image.getWidth() - 2; ++x)
                if (image.getPixelAt (x, y) == colour)
                    return true;

        return false;
    };

    const auto accent = lookAndFeel.findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    const auto secondary = lookAndFeel.findColour (quillon::VexmoorDefaultLookAndFeel::secondaryColourId);

    EXPECT_TRUE (hasColour (accent)) << "text in the accent";
    // Setting the "Colour2" property switches the text to the secondary colour. The accent must
    // then be gone entirely.
    combo.getProperties().set ("Colour2", true);
    EXPECT_TRUE (hasColour (secondary)) << "text in the secondary colour";
    EXPECT_FALSE (hasColour (accent));
    combo.setLookAndFeel (nullptr);
}
