/*
 * Checks the filter panel's response display against a live processor's plug-in state. The fixture
 * attaches the display to that state, sets cut-off and resonance through their parameters and
 * pumps the message loop so the display catches up. It then reads back the curve points and a
 * painted snapshot. The modulation matrix's display value for the cut-off destination is written
 * by tests, so TearDown returns it to zero. Synthetic mouse gestures are checked against host-side
 * listeners, so a gesture must wrap every value change the host hears.
 */
#include "core/ParameterIDs.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "support/HostEar.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"
#include "ui/main/window/VAStateFilterDisplay.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The filter panel's response picture on the real plug-in state: the curve, its clamps, the drag
// that sets cut-off and resonance with host gestures, and the crosshair.
namespace
{
using vorlune::test::HostEar;
using vorlune::test::noButtons;
using vorlune::test::SyntheticMouse;

// The curve has one point fewer than the width, so 409 points at this size; columnHz also reads
// width.
constexpr int width = 410, height = 170;

class FilterDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The look-and-feel comes from the state and is set before anything is painted.
        display.setLookAndFeel (state().getLookAndFeel());
        display.setBounds (0, 0, width, height);
        display.setUp (state());
        // Points the display at the matrix's display value for the cut-off destination, so
        // setDisplayValue calls in the tests move the drawn cut-off; one test sets it to null.
        display.cutoffModulation = matrix().getDisplayValue (cutoff().getModulationDestination());
    }

    void TearDown() override
    {
        // The matrix lives in the processor's state, so a modulation left here would shift the
        // drawn cut-off in later checks.
        matrix().setDisplayValue (cutoff().getModulationDestination(), 0.0f);
        display.setLookAndFeel (nullptr);
    }

    quillon::PluginState& state() { return processor.getPluginState(); }
    quillon::ModulationMatrixState& matrix() { return *state().getModulationMatrix(); }
    // Dereferenced without a check, so both parameter IDs must exist in the state.
    quillon::OrbAudioParameter& cutoff() { return *state().getParameter (ParameterIDs::filCut); }
    quillon::OrbAudioParameter& resonance() { return *state().getParameter (ParameterIDs::filRes); }

    /** Sets both as the host would and lets the display hear it. */
    void setFilter (float cutoffHz, float resonanceValue)
    {
        // setValue takes a normalised value, so the real value is mapped through the parameter's
        // own range first.
        cutoff().setValue (cutoff().getNormalisedValueFor (cutoffHz));
        resonance().setValue (resonance().getNormalisedValueFor (resonanceValue));
        vorlune::test::runMessagesFor (60);
    }

    /** Paints the display and answers the curve it drew. */
    juce::Array<float> drawnCurve()
    {
        // The snapshot runs paint, which fills the curve points; the image is kept for pixel
        // checks.
        image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
        return display.getCurvePoints();
    }

    /** Frequency of a column, as the curve's axis places it. */
    static float columnHz (int column) { return 20.0f * std::pow (1000.0f, (float) column / (float) (width - 1 + 50)); }

    // Declared before the display so that it is destroyed after it, since members go in reverse
    // order.
    _Vorlune2AudioProcessor processor;
    VAStateFilterDisplay display;
    juce::Image image;
};

} // namespace

//==============================================================================
TEST_F (FilterDisplay, FollowsTheParametersAndTheirHostChanges)
{
    // Before any change, the display reads the parameters' defaults.
    EXPECT_FLOAT_EQ (display.getCutoffHz(), cutoff().getRealValue());
    EXPECT_FLOAT_EQ (display.getResonance(), resonance().getRealValue());

    setFilter (1000.0f, 0.75f);
    // The normalised round trip of 1000 Hz is exact only to about half a hertz.
    EXPECT_NEAR (display.getCutoffHz(), 1000.0f, 0.5f);
    EXPECT_FLOAT_EQ (display.getResonance(), 0.75f);
}

TEST_F (FilterDisplay, DrawnCutoffFollowsModulationWithinFortyHzTo18kHz)
{
    struct Case
    {
        float cutoffHz, modulation, drawnHz;
    };

    // Drawn cut-off is clamped to 40 Hz to 18 kHz. Modulation 0.2 on 1000 Hz draws 4000 Hz, two
    // octaves up, and a NaN modulation is ignored.
    const Case cases[] = {
        { 20000.0f, 0.0f, 18000.0f },
        { 20.0f, 0.0f, 40.0f },
        { 1000.0f, 0.2f, 4000.0f },
        { 1000.0f, -1.0f, 40.0f },
        { 10000.0f, 1.0f, 18000.0f },
        { 1000.0f, std::numeric_limits<float>::quiet_NaN(), 1000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cutoffHz) + " Hz, modulation " + juce::String (c.modulation));
        setFilter (c.cutoffHz, 0.3f);
        matrix().setDisplayValue (cutoff().getModulationDestination(), c.modulation);
        // The tolerance is 0.1 % of the expected value, for example 4 Hz at 4000 Hz.
        EXPECT_NEAR (display.getDrawnCutoff(), c.drawnHz, c.drawnHz * 1.0e-3f);

        // The picture is the one of the drawn cut-off.
        const auto curve = drawnCurve();
        matrix().setDisplayValue (cutoff().getModulationDestination(), 0.0f);
        // The reference is the unmodulated curve at the expected drawn cut-off, with resonance
        // unchanged.
        setFilter (c.drawnHz, 0.3f);
        const auto reference = drawnCurve();

        ASSERT_EQ (curve.size(), reference.size());

        for (int i = 0; i < curve.size(); ++i)
            ASSERT_NEAR (curve[i], reference[i], 0.05f + std::abs (reference[i]) * 2.0e-3f) << "column " << i;
    }

    // Without a modulation value the same limits hold.
    display.cutoffModulation = nullptr;
    setFilter (20000.0f, 0.3f);
    EXPECT_NEAR (display.getDrawnCutoff(), 18000.0f, 1.0f);
}

TEST_F (FilterDisplay, CurveIsFlatWithoutResonanceAndPeaksBelowTheCutoffWithFull)
{
    const auto cutoffHz = 1000.0f;

    setFilter (cutoffHz, 0.0f);
    auto curve = drawnCurve();
    ASSERT_EQ (curve.size(), width - 1);

    // Curve values are pixel offsets from the vertical centre, negative upward. Columns run from
    // 20 Hz at column 0, so below 250 Hz means roughly the first 168 columns.
    for (int i = 0; columnHz (i) < cutoffHz / 4.0f; ++i)
        ASSERT_NEAR (curve[i], 1.0f, 2.0f) << "pass band, column " << i << " at " << columnHz (i) << " Hz";

    // More than half the height below centre puts the last point past the bottom edge.
    EXPECT_GT (curve.getLast(), height / 2.0f) << "falls off the bottom past the cut-off";

    setFilter (cutoffHz, 1.0f);
    curve = drawnCurve();
    int peakColumn = 0;

    // The smallest offset is the highest point on screen.
    for (int i = 1; i < curve.size(); ++i)
        if (curve[i] < curve[peakColumn])
            peakColumn = i;

    EXPECT_LE (height / 2.0f + curve[peakColumn], 0.0f) << "the bump reaches the top edge";
    EXPECT_NEAR (curve[peakColumn], -height / 2.0f, 5.0f) << "about half the height above the centre";
    EXPECT_LT (columnHz (peakColumn), cutoffHz);
    EXPECT_GT (columnHz (peakColumn), cutoffHz / 2.0f);

    // The stroke shows it: accent pixels near the top at the peak, none there in the pass band.
    const auto accent = display.findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    // Blue is ignored; only alpha and the red and green channels are compared with the accent.
    const auto isStroke = [accent] (juce::Colour c) {
        return c.getAlpha() > 100 && std::abs (c.getRed() - accent.getRed()) < 8 && std::abs (c.getGreen() - accent.getGreen()) < 8;
    };

    bool strokeAtTop = false;

    // Seven columns by three rows around the peak; any one stroke pixel suffices.
    for (int x = peakColumn - 3; x <= peakColumn + 3; ++x)
        for (int y = 0; y < 3; ++y)
            strokeAtTop |= isStroke (image.getPixelAt (x, y));

    EXPECT_TRUE (strokeAtTop);
    // Column 20 is deep in the flat pass band, so row 10 near the top stays empty.
    EXPECT_FALSE (isStroke (image.getPixelAt (20, 10)));
}

TEST_F (FilterDisplay, NarrowDisplaysDrawWithoutReadingPastTheCurve)
{
    setFilter (1000.0f, 1.0f);

    for (int w : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("width " + juce::String (w));
        display.setSize (w, height);
        // A snapshot is taken only for non-zero widths.
        const auto curve = w > 0 ? drawnCurve() : juce::Array<float>();

        if (w > 0)
        {
            // Width 1 gives an empty curve, width 3 gives two points.
            EXPECT_EQ (curve.size(), w - 1);
        }

        // A paint into an image of its own, as the window's paint would call it.
        juce::Image target (juce::Image::ARGB, 8, height, true);
        juce::Graphics g (target);
        display.paint (g);
        EXPECT_EQ (display.getCurvePoints().size(), juce::jmax (0, w - 1));
    }

    display.setSize (width, 0);
    // With zero height the magnitude comes back as zero.
    EXPECT_EQ (display.lowpassMagnitude (1000.0f, 500.0f, 0.0f), 0.0f) << "no height, no gain";
}

//==============================================================================
TEST_F (FilterDisplay, DragSetsCutoffAcrossAndResonanceUpWithinOneGesture)
{
    struct Case
    {
        const char* description;
        float startCutoff, startResonance; // normalised
        juce::Point<int> from, to;
        float cutoffAfter, resonanceAfter;
    };

    // A drag across the full width moves normalised cut-off by 1, so half the width to the left
    // takes 0.75 to 0.25. Half the height upward adds 0.5 to resonance, and both clamp at 0 and 1.
    const Case cases[] = {
        { "left edge to right edge", 0.0f, 0.3f, { 0, 80 }, { width, 80 }, 1.0f, 0.3f },
        { "half the width left", 0.75f, 0.3f, { 300, 80 }, { 300 - width / 2, 80 }, 0.25f, 0.3f },
        { "beyond the right edge clamps", 0.5f, 0.3f, { 100, 80 }, { 100 + 2 * width, 80 }, 1.0f, 0.3f },
        { "half the height up", 0.5f, 0.2f, { 200, 150 }, { 200, 150 - height / 2 }, 0.5f, 0.7f },
        { "down past the bottom clamps", 0.5f, 0.2f, { 200, 10 }, { 200, 10 + 2 * height }, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        cutoff().setValue (c.startCutoff);
        resonance().setValue (c.startResonance);

        HostEar cutoffEar, resonanceEar;
        cutoff().addListener (&cutoffEar);
        resonance().addListener (&resonanceEar);

        // Press, drag in four steps, release.
        SyntheticMouse mouse (display);
        mouse.press (c.from.toFloat());

        for (int step = 1; step <= 4; ++step)
            mouse.dragTo ((c.from + (c.to - c.from) * step / 4).toFloat());

        mouse.release (c.to.toFloat(), noButtons);

        cutoff().removeListener (&cutoffEar);
        resonance().removeListener (&resonanceEar);

        EXPECT_NEAR (cutoff().getValue(), c.cutoffAfter, 1.0e-5f);
        EXPECT_NEAR (resonance().getValue(), c.resonanceAfter, 1.0e-5f);
        EXPECT_NEAR (display.getCutoffHz(), cutoff().getRealValue(), 0.01f) << "drawn at once";

        // Each parameter: one gesture around every value the host hears.
        for (auto* ear : { &cutoffEar, &resonanceEar })
        {
            // Both ears must hear values, even the one whose parameter ends where it started.
            EXPECT_GT (ear->events.size(), 2) << ear->events.joinIntoString (",");
            ear->events.removeString ("value");
            // Once values are removed, exactly one begin and one end remain, so all values fell
            // inside a single gesture.
            EXPECT_EQ (ear->events.joinIntoString (","), "begin,end");
        }
    }
}

TEST_F (FilterDisplay, PressWithoutMovingChangesNothing)
{
    cutoff().setValue (0.4f);
    resonance().setValue (0.4f);
    HostEar ear;
    cutoff().addListener (&ear);

    SyntheticMouse mouse (display);
    mouse.press ({ 100, 100 });
    mouse.dragTo ({ 100, 100 });
    mouse.release ({ 100, 100 }, noButtons);

    cutoff().removeListener (&ear);
    EXPECT_FLOAT_EQ (cutoff().getValue(), 0.4f);
    EXPECT_FLOAT_EQ (resonance().getValue(), 0.4f);
    // A press with no real movement opens no gesture at all.
    EXPECT_TRUE (ear.events.isEmpty()) << ear.events.joinIntoString (",");
}

TEST_F (FilterDisplay, CrosshairMarksThePointerAndFollowsTheDrag)
{
    setFilter (200.0f, 0.0f); // the curve leaves the upper half empty

    // Crosshair pixels are bright, opaque and nearly equal in red and blue. The vertical line is
    // sampled at rows 10 and 40 and the horizontal one at columns 20 and width minus 20.
    const auto crosshairAt = [this] (juce::Point<int> p) {
        image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
        const auto onLine = [this] (int x, int y) {
            const auto c = image.getPixelAt (x, y);
            return c.getAlpha() > 120 && c.getRed() > 180 && std::abs (c.getRed() - c.getBlue()) < 12;
        };
        return onLine (p.x, 10) && onLine (p.x, 40) && onLine (width - 20, p.y) && onLine (20, p.y);
    };

    EXPECT_FALSE (crosshairAt ({ 150, 30 })) << "nothing before the pointer enters";

    SyntheticMouse mouse (display);
    mouse.enter ({ 150, 30 });
    mouse.move ({ 150, 30 });
    EXPECT_TRUE (crosshairAt ({ 150, 30 }));

    mouse.press ({ 150, 30 });
    mouse.dragTo ({ 250, 20 });
    // After a drag the crosshair sits at the drag point, not at the press point.
    EXPECT_EQ (display.getCrosshairPosition(), juce::Point<int> (250, 20));
    EXPECT_TRUE (crosshairAt ({ 250, 20 })) << "follows the drag";
    EXPECT_FALSE (crosshairAt ({ 150, 30 }));

    mouse.release ({ 250, 20 }, noButtons);
    mouse.exit ({ 250, 20 });
    // Leaving the component removes the crosshair.
    EXPECT_FALSE (crosshairAt ({ 250, 20 }));
}
