/*
 * Tests the multi-stage envelope display against a five-point envelope in a 400 x 200 component. A
 * synthetic mouse presses and drags on it, and snapshots paint it offscreen. The fixture attaches
 * a recorder to the display's stage callbacks and a counter to the model's change notifications.
 * The tests check the geometry taken from the size, and point drags that write times and levels
 * within limits. They also check the time read-out text, curve drags that bend only rising
 * segments, and the play dot placed from the model's current point and position on each timer
 * tick. Finally, damaged or extreme envelopes must still paint and take drags while keeping times
 * finite and non-negative and levels within 0 to 1.
 */
#include "engine/modulation/EnvelopeStages.h"
#include "support/SyntheticMouse.h"
#include "ui/toolkit/MultiStageEnvelopeDisplay.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The envelope display driven with synthesised mouse events and drawn offscreen.
using quillon::EnvelopeStages;
using quillon::MultiStageEnvelopeDisplay;

namespace
{

// Records each stage callback so a test can count them and check the point, time and level sent
// for each drag.
struct StageRecorder : MultiStageEnvelopeDisplay::Listener
{
    void stageValueChanged (int point, float time, float level) override
    {
        calls.push_back ({ point, time, level });
    }

    struct Call
    {
        int point;
        float time, level;
    };

    std::vector<Call> calls;
};

/** A 400 x 200 display (levelScale 178, 100 pixels per time unit) on five points at
    X = 0, 50, 100, 150, 200 and levels 0, 1, 0.5, 0.5, 0 (Y = 178, 0, 89, 89, 178), straight
    segments. */
struct DisplayFixture
{
    // All four lists are cleared first, so addPoint builds exactly the five points below, whatever
    // the default shape held.
    DisplayFixture()
    {
        envelope.times.clearQuick();
        envelope.amps.clearQuick();
        envelope.curves.clearQuick();
        envelope.curveTypes.clearQuick();

        // Each time is the length of the segment before the point. With 100 pixels per unit, the X
        // positions add up to 0, 50, 100, 150 and 200, and a level maps to Y = 178 * (1 - level),
        // so 0.5 gives 89.
        for (auto [t, a] : { std::pair { 0.0f, 0.0f }, { 0.5f, 1.0f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.0f } })
            envelope.addPoint (t, a);

        // A width of 400 gives four time units across at 100 pixels each.
        display.setBounds (0, 0, 400, 200);
        display.addListener (&recorder);
        envelope.addListener (&modelListener);
    }

    // The counter is declared after the envelope, so it is destroyed first. Removing it here keeps
    // the envelope from holding a pointer to it.
    ~DisplayFixture() { envelope.removeListener (&modelListener); }

    void press (juce::Point<float> at) { mouse.press (at); }
    void dragTo (juce::Point<float> to) { mouse.dragTo (to); }
    void release (juce::Point<float> at) { mouse.release (at); }

    struct ModelListener : EnvelopeStages::Listener
    {
        void envelopeChanged (const juce::String&) override { ++calls; }
        int calls = 0;
    };

    EnvelopeStages envelope { "mEnv1", EnvelopeStages::adsrShape };
    // The display takes the envelope by reference, so the envelope must be declared and built
    // before it.
    MultiStageEnvelopeDisplay display { envelope };
    StageRecorder recorder;
    ModelListener modelListener;
    // The mouse targets the display, so it is declared last.
    vorlune::test::SyntheticMouse mouse { display };
};

} // namespace

//==============================================================================
TEST (EnvelopeDisplay, GeometryFollowsTheSize)
{
    DisplayFixture f;
    EXPECT_FLOAT_EQ (f.display.levelScale, 178.0f);
    EXPECT_FLOAT_EQ (f.display.pixelsPerSecond, 100.0f);
    // The read-out sits at the top right, 90 by 30, and stays hidden until a drag.
    EXPECT_EQ (f.display.valueLabel.getBounds(), juce::Rectangle<int> (310, 2, 90, 30));
    EXPECT_FALSE (f.display.valueLabel.isVisible());

    EXPECT_FLOAT_EQ (f.display.getPointX (3), 150.0f);
    EXPECT_FLOAT_EQ (f.display.getPointY (2), 89.0f);
    // A press 17 pixels off in both directions still hits point 3, while 18 pixels off to the side
    // misses, so the hit box reaches less than 18 pixels from the point.
    EXPECT_EQ (f.display.pointAt (150.0f + 17.0f, 89.0f - 17.0f), 3);
    EXPECT_EQ (f.display.pointAt (150.0f + 18.0f, 89.0f), -1) << "the hit box ends 18 pixels out";
    EXPECT_EQ (f.display.segmentAt (75.0f), 1);
    // Segment 1 spans X 50 to 100; 68 lies 18 pixels after its start and 91 lies 9 pixels before
    // its end, and both fall in margins where no segment is picked.
    EXPECT_EQ (f.display.segmentAt (68.0f), 4) << "inside the start margin: no segment";
    EXPECT_EQ (f.display.segmentAt (91.0f), 4) << "inside the end margin: no segment";

    f.display.setDisplayScale (2.0f);
    EXPECT_FLOAT_EQ (f.display.pixelsPerSecond, 200.0f) << "two time units across";
    f.display.setBounds (0, 0, 800, 200);
    // At 800 wide, 800 / 4 = 200 pixels per unit: the resize sets the scale from the width again,
    // so the earlier doubling is no longer in effect.
    EXPECT_FLOAT_EQ (f.display.pixelsPerSecond, 200.0f) << "a resize returns to four units across";
}

// Each kind of point, dragged from its nominal position: the first moves only up and down, the
// second and the last only sideways, a middle one both; no point passes its left neighbour and
// levels stay within 0..1. Later points keep their own times, so they move along.
TEST (EnvelopeDisplay, PointDragsSetTimesAndLevels)
{
    struct Case
    {
        const char* name;
        int point;
        juce::Point<float> to;
        float time, level;
    };

    // Times are measured from the left neighbour's X. For example, point 2 dragged to X 120 has
    // point 1 at X 50, which gives (120 - 50) / 100 = 0.7, and point 4 dragged to X 260 has point
    // 3 at 150, which gives 1.1. Levels come from 1 - Y / 178, clamped to the range 0 to 1.
    const Case cases[] = {
        { "first: level only", 0, { 60.0f, 100.0f }, 0.0f, 1.0f - 100.0f / 178.0f },
        { "first below the bottom", 0, { 0.0f, 400.0f }, 0.0f, 0.0f },
        { "second: time only", 1, { 80.0f, 120.0f }, 0.8f, 1.0f },
        { "second left of the first", 1, { -30.0f, 0.0f }, 0.0f, 1.0f },
        { "middle: both", 2, { 120.0f, 40.0f }, 0.7f, 1.0f - 40.0f / 178.0f },
        { "middle onto its neighbour, above the top", 2, { 10.0f, -50.0f }, 0.0f, 1.0f },
        { "last: time only", 4, { 260.0f, 0.0f }, 1.1f, 0.0f },
    };

    for (const auto& c : cases)
    {
        DisplayFixture f;
        // The press starts exactly on the point, so the hit test cannot pick a neighbour.
        const juce::Point<float> start (f.display.getPointX (c.point), f.display.getPointY (c.point));
        const auto timesBefore = f.envelope.times;

        f.press (start);
        ASSERT_EQ (f.display.hoverPoint, c.point) << c.name;
        f.dragTo (c.to);

        EXPECT_NEAR (f.envelope.times[c.point], c.time, 1.0e-5f) << c.name;
        EXPECT_NEAR (f.envelope.amps[c.point], c.level, 1.0e-5f) << c.name;

        // Times are relative, so the other points keep their stored times and only move on screen.
        for (int i = 0; i < f.envelope.getNumPoints(); ++i)
            EXPECT_TRUE (i == c.point || f.envelope.times[i] == timesBefore[i]) << c.name << ", point " << i;

        // One drag gives exactly one stage callback.
        ASSERT_EQ (f.recorder.calls.size(), 1u) << c.name;
        EXPECT_EQ (f.recorder.calls[0].point, c.point) << c.name;
        EXPECT_NEAR (f.recorder.calls[0].time, c.time, 1.0e-5f) << c.name;
        EXPECT_NEAR (f.recorder.calls[0].level, c.level, 1.0e-5f) << c.name;
        EXPECT_GE (f.modelListener.calls, 1) << "the model notifies: " << c.name;

        // Point 0 has no time of its own, so only the other points show the read-out.
        EXPECT_EQ (f.display.valueLabel.isVisible(), c.point != 0) << "the read-out shows a time: " << c.name;
        f.release (c.to);
        EXPECT_FALSE (f.display.valueLabel.isVisible()) << c.name;
    }
}

TEST (EnvelopeDisplay, LevelClampedAtTheBottomMovesBackAtOnce)
{
    DisplayFixture f;
    f.press ({ 100.0f, 89.0f });
    // The level is taken from the absolute mouse Y, so dragging far below the bottom clamps to 0
    // without storing any excess.
    f.dragTo ({ 100.0f, 400.0f });
    EXPECT_EQ (f.envelope.amps[2], 0.0f);

    f.dragTo ({ 100.0f, 170.0f });
    // Because no excess is stored, the first move back up gives 1 - 170 / 178, about 0.045, at
    // once.
    EXPECT_NEAR (f.envelope.amps[2], 1.0f - 170.0f / 178.0f, 1.0e-5f) << "the first move back upwards counts";

    f.dragTo ({ 100.0f, -300.0f });
    EXPECT_EQ (f.envelope.amps[2], 1.0f);
    f.dragTo ({ 100.0f, 10.0f });
    EXPECT_NEAR (f.envelope.amps[2], 1.0f - 10.0f / 178.0f, 1.0e-5f);
}

TEST (EnvelopeDisplay, TimeReadOut)
{
    struct Case
    {
        float time;
        const char* text;
    };

    // Times below one second are truncated to whole milliseconds, so 0.2536 shows 253 rather than
    // 254. From one second up, two decimals are shown.
    for (const auto c : { Case { 1.5f, "1.50 sec" }, Case { 0.2536f, "253 ms" }, Case { 1.0f, "1.00 sec" },
                          Case { 0.999f, "999 ms" }, Case { 0.0f, "0 ms" }, Case { 12.345f, "12.35 sec" } })
        EXPECT_EQ (MultiStageEnvelopeDisplay::getTimeText (c.time), c.text) << c.time;

    DisplayFixture f;
    f.press ({ 100.0f, 89.0f });
    // Point 2's left neighbour is at X 50, so X 125.36 gives (125.36 - 50) / 100 = 0.7536, which
    // reads 753 ms.
    f.dragTo ({ 125.36f, 89.0f });
    EXPECT_EQ (f.display.valueLabel.getText(), "753 ms") << "point 2's time while it is dragged";
}

// Dragging inside a segment bends it: up bends a rising segment towards its start, and the bend
// is held between the top and the bottom of the display. A flat segment and a press that hits
// neither a point nor a segment change nothing.
TEST (EnvelopeDisplay, CurveDragsBendRisingSegmentsOnly)
{
    {
        DisplayFixture f;
        // This press misses both points of segment 0 and lands on its curve handle.
        f.press ({ 25.0f, 91.0f });
        ASSERT_EQ (f.display.hoverPoint, -1);
        ASSERT_EQ (f.display.hoverSegment, 0);
        EXPECT_FLOAT_EQ (f.display.curveHandleY, 91.0f) << "the handle of a straight segment is half-way";

        f.dragTo ({ 25.0f, 51.0f });
        EXPECT_NEAR (f.envelope.curves[0], 1.0f - 129.0f / 178.0f, 1.0e-5f);

        // The bend is clamped: far above the display gives 0 and far below gives 1.
        f.dragTo ({ 25.0f, -500.0f });
        EXPECT_FLOAT_EQ (f.envelope.curves[0], 0.0f) << "held at the top";
        f.dragTo ({ 25.0f, 500.0f });
        EXPECT_FLOAT_EQ (f.envelope.curves[0], 1.0f) << "held at the bottom";
        EXPECT_TRUE (f.recorder.calls.empty()) << "curve drags move no knob";
    }

    // (125, 150) lies in segment 2, which is flat because both its ends are at level 0.5. (68,
    // 150) lies in segment 1's start margin, where nothing is hit.
    for (const auto at : { juce::Point<float> { 125.0f, 150.0f }, juce::Point<float> { 68.0f, 150.0f } })
    {
        DisplayFixture f;
        const auto curves = f.envelope.curves;
        const auto times = f.envelope.times;
        const auto amps = f.envelope.amps;

        f.press (at);
        f.dragTo (at + juce::Point<float> (30.0f, -60.0f));

        EXPECT_EQ (f.envelope.curves, curves) << at.toString();
        EXPECT_EQ (f.envelope.times, times) << at.toString();
        EXPECT_EQ (f.envelope.amps, amps) << at.toString();
    }
}

//==============================================================================
// The dot runs along the segment being played and goes when the player has finished; a player
// that has not started yet shows none.
TEST (EnvelopeDisplay, PlayDotFollowsThePlayer)
{
    DisplayFixture f;
    // A red accent lets the dot's pixels be told apart from the grey line.
    f.display.setColour (quillon::VexmoorDefaultLookAndFeel::accentColourId, juce::Colours::red);

    const auto pixel = [&f] (int x, int y) {
        // Each call paints the display as it is now into a new offscreen image.
        return f.display.createComponentSnapshot (f.display.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    };

    // Segment 1 runs from (59, 9) to (109, 98); 27 pixels along it lies (72.2, 32.5), and 4 pixels
    // off the line on its upper side only the dot can draw.
    const juce::Point<int> besideTheDot (76, 30);
    // Before the player starts, the tick places no marker and nothing is drawn beside the line.
    f.display.timerCallback();
    EXPECT_EQ (f.display.markerSegment, -1);
    EXPECT_EQ (pixel (besideTheDot.x, besideTheDot.y).getAlpha(), 0);

    // The player is placed in segment 1 at position 0.25, which the tick turns into markerX 27.
    f.envelope.currentPoint = 1;
    f.envelope.playPosition = 0.25f;
    f.display.timerCallback();
    EXPECT_EQ (f.display.markerSegment, 1);
    EXPECT_FLOAT_EQ (f.display.markerX, 27.0f);

    const auto dot = pixel (besideTheDot.x, besideTheDot.y);
    EXPECT_GT (dot.getAlpha(), 0xb0);
    EXPECT_GT (dot.getRed(), 0xe0);
    EXPECT_LT (dot.getGreen(), 0x20);

    // This pixel lies on the line far from the dot, so a high green value shows the line is drawn
    // grey rather than in the accent colour.
    const auto line = pixel (100, 82); // on segment 1's line, far from the dot: light grey now
    EXPECT_GT (line.getGreen(), 0xa0);

    // A current point of -1 means the player has finished, and the next tick removes the dot.
    f.envelope.currentPoint = -1;
    f.envelope.playPosition = 0.0f;
    f.display.timerCallback();
    EXPECT_EQ (f.display.markerSegment, -1);
    EXPECT_EQ (pixel (besideTheDot.x, besideTheDot.y).getAlpha(), 0);
}

// Envelopes a damaged state or an extreme edit can leave: painting, hit tests and drags stay safe
// and quick.
TEST (EnvelopeDisplay, DegenerateEnvelopesPaintAndPressSafely)
{
    const auto exercise = [] (DisplayFixture& f, const char* name) {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto image = f.display.createComponentSnapshot (f.display.getLocalBounds(), true, 1.0f);
        // The two-second limit catches painting whose work grows with huge segment times.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0) << name;
        EXPECT_EQ (image.getWidth(), f.display.getWidth()) << name;

        // Presses land at the corner, inside the first segment and on the bottom edge, and each
        // one drags diagonally.
        for (auto at : { juce::Point<float> { 0.0f, 0.0f }, { 30.0f, 100.0f }, { 200.0f, 178.0f } })
        {
            f.press (at);
            f.dragTo (at + juce::Point<float> (40.0f, -40.0f));
            f.release (at);
        }

        for (auto t : f.envelope.times)
            EXPECT_TRUE (std::isfinite (t) && t >= 0.0f) << name;
        for (auto a : f.envelope.amps)
            EXPECT_TRUE (a >= 0.0f && a <= 1.0f) << name;
    };

    {
        DisplayFixture f;
        while (f.envelope.getNumPoints() > 0)
            f.envelope.deletePoint (0);
        exercise (f, "no points");
        // An envelope with no points has no segment to hit, so segmentAt gives -1.
        EXPECT_EQ (f.display.segmentAt (10.0f), -1);
    }
    {
        DisplayFixture f;
        while (f.envelope.getNumPoints() > 1)
            f.envelope.deletePoint (1);
        exercise (f, "one point");
    }
    {
        DisplayFixture f;
        // Both times are so large that adding up the X positions would overflow to infinity.
        f.envelope.times.set (2, 1.0e30f);
        f.envelope.times.set (3, std::numeric_limits<float>::max());
        // The loop start lies far past the last of the five points, and curve types 2 and 77 are
        // outside the usual values.
        f.envelope.loopStart = 40;
        f.envelope.curveTypes.set (1, 2);
        f.envelope.curveTypes.set (3, 77);
        exercise (f, "huge times, odd curve type, loop start past the end");
    }
    {
        DisplayFixture f;
        // At 12 pixels high, the display's margins leave a level range below zero.
        f.display.setBounds (0, 0, 10, 12); // a level range below zero
        f.envelope.curveTypes.set (0, 1);
        f.envelope.curveTypes.set (1, 3);
        exercise (f, "tiny display");
    }
}
