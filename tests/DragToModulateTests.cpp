#include "support/ProcessorHarness.h"
#include "support/SyntheticMouse.h"

#include "core/ParameterIDs.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/main/window/MainUI.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vorlune::test;

// Drag-to-modulate on the real main window: a destination button of an envelope or LFO page (here
// a plain button carrying "Row" and "Source" inside the bottom tabs' place, with the window as its
// mouse listener, as the pages set them up) dragged onto controls of the window.
namespace
{
using Route = quillon::ModulationMatrixState::Route;

class DragToModulate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui = std::make_unique<MainUI> (state(), EngineReferences::of (h.processor()));
        ui->setLookAndFeel (state().getLookAndFeel());
        ui->setVisible (true); // as the editor shows it

        button.setBounds (20, 60, 120, 30); // inside the bottom tabs, at (396, 886) in the window
        ui->getBottomTabs().addAndMakeVisible (button);
        button.addMouseListener (ui.get(), false);
        setButton (5, "LFO 1");
    }

    void TearDown() override
    {
        button.removeMouseListener (ui.get());
        ui->getBottomTabs().removeChildComponent (&button);
        ui->setLookAndFeel (nullptr);
        ui.reset();
    }

    void setButton (int row, const juce::String& source)
    {
        button.getProperties().set ("Row", row);

        if (source.isEmpty())
            button.getProperties().remove ("Source");
        else
            button.getProperties().set ("Source", source);
    }

    quillon::PluginState& state() { return h.processor().getPluginState(); }
    quillon::ModulationMatrixState& matrix() { return *state().getModulationMatrix(); }
    juce::Slider& knobOf (const juce::String& id) { return *state().getParameter (id)->getSlider1(); }

    /** The button's mouse: its events go to the window's handlers, as the window's mouse listener
        gets them, at points in window coordinates. */
    SyntheticMouse& mouse()
    {
        if (! buttonMouse.has_value())
            buttonMouse.emplace (button, ui.get(), ui.get());

        return *buttonMouse;
    }

    juce::Point<int> pressPoint() const { return { 400, 890 }; }

    /** Press on the button, drag through the points, release at the last. */
    void dragTo (std::initializer_list<juce::Point<int>> points)
    {
        mouse().press (pressPoint().toFloat());

        for (auto p : points)
            mouse().dragTo (p.toFloat());

        mouse().release ((points.end() - 1)->toFloat());
    }

    static juce::Point<int> centreOf (const juce::Component& c) { return c.getBoundsInParent().getCentre(); }

    void expectRoute (int row, int source, int destination, bool enabled, const juce::String& context)
    {
        const auto& r = matrix().getRoute (row);
        EXPECT_EQ (r.source, source) << context;
        EXPECT_EQ (r.destination, destination) << context;
        EXPECT_EQ (r.enabled, enabled) << context;
        EXPECT_EQ (r.sourceName, matrix().getSourceNames()[source]) << context;
        EXPECT_EQ (r.destinationName, matrix().getDestinationNames()[destination]) << context;
    }

    void expectIdle (const juce::String& context)
    {
        EXPECT_FALSE (ui->isDragging()) << context;
        EXPECT_FALSE (ui->isCableShown()) << context;
        EXPECT_EQ (ui->getDragSourceIndex(), 0) << context;
        EXPECT_TRUE (ui->getGlowingComponents().isEmpty()) << context;
        EXPECT_EQ (h.processor().getProcessingHoldCount(), 0) << context;
    }

    ProcessorHarness h { 48000.0, 512 };
    std::unique_ptr<MainUI> ui;
    juce::TextButton button { "destination" };
    std::optional<SyntheticMouse> buttonMouse;
};

} // namespace

//==============================================================================
TEST_F (DragToModulate, DropOnTheCutoffKnobRoutesTheButtonsRowAndSourceThereAndTheVoiceFollows)
{
    auto& cutoff = knobOf (ParameterIDs::filCut);
    ASSERT_EQ (cutoff.getName(), "Filter Cutoff");
    setButton (5, "Mod Env 1");

    // A note holds; the first modulation envelope (sustain 1) runs but modulates nothing yet.
    const auto cutoffModulation = [this] { return quillon::ModulationMatrixState::loadDisplayValue (matrix().getDisplayValue (1)); };
    h.render (4800, { { 0, 96000, 48, 100 } });
    EXPECT_EQ (cutoffModulation(), 0.0f);

    dragTo ({ { 600, 850 }, centreOf (cutoff) });
    expectRoute (5, 1, 1, true, "Mod Env 1 to Filter Cutoff");
    expectIdle ("after the drop");

    // The route is live in the voice: the cut-off's row carries the envelope of the next note
    // (the hold around the edit released the one held, as every processing hold does).
    h.render (4800, { { 4800, 4800, 48, 100 } });
    EXPECT_NEAR (cutoffModulation(), 1.0f, 0.05f);
}

TEST_F (DragToModulate, SourceComesFromTheButtonAndDestinationFromTheControlsName)
{
    struct Case
    {
        const char* description;
        int row;
        const char* source; // empty: the button carries no "Source"
        const char* parameterID;
        int expectedSource, expectedDestination;
    };

    // Row 9 starts with Mod Env 2 routed to Filter Drive; a button without a usable source keeps
    // the row's source and only moves its destination.
    const Case cases[] = {
        { "LFO 2 onto the resonance knob", 9, "LFO 2", "filRes", 4, 2 },
        { "Mod Env 1 onto the sample pitch knob", 9, "Mod Env 1", "tranPitch", 1, 4 },
        { "no Source: the row keeps its source", 9, "", "subGain", 2, 8 },
        { "an unknown source name counts as none", 9, "Sub LFO", "o2Gain", 2, 11 },
        { "the same destination again", 9, "LFO 1", "filDrive", 3, 3 },
        { "the last voice destination", 0, "Mod Env 2", "o2Oct", 2, 13 },
    };

    for (const auto& c : cases)
    {
        matrix().setConnection (c.row, 2, 3, "Mod Env 2", "Filter Drive");
        setButton (c.row, c.source);
        dragTo ({ centreOf (knobOf (c.parameterID)) });
        expectRoute (c.row, c.expectedSource, c.expectedDestination, true, c.description);
        expectIdle (c.description);
    }
}

TEST_F (DragToModulate, DropsOnTheBackgroundNonDestinationsOrOutsideChangeNoRow)
{
    matrix().setConnection (5, 1, 2, "Mod Env 1", "Filter Resonance");

    struct Case
    {
        const char* description;
        juce::Point<int> at;
    };

    const Case cases[] = {
        { "the Sub Osc panel's background", { 1000, 230 } },
        { "the effect-rack column", { 1440, 500 } },
        { "the preset browser's column", { 180, 600 } },
        { "the master gain knob (no destination)", centreOf (knobOf (ParameterIDs::mastGain)) },
        { "the sub switch (no destination)", { 818, 104 } },
        { "an output meter", { 1778, 180 } },
        { "left of the window", { -30, 500 } },
        { "below the window", { 900, 1300 } },
        { "right of the window", { 2048, 100 } },
    };

    // A note holds throughout: a drop that changes nothing must not cut it.
    h.render (4800, { { 0, 480000, 48, 100 } });

    for (const auto& c : cases)
    {
        dragTo ({ centreOf (knobOf (ParameterIDs::filCut)), c.at });
        expectRoute (5, 1, 2, true, c.description);
        expectIdle (c.description);

        const auto out = h.render (2400);
        EXPECT_GT (rms (out, 0), 0.01f) << c.description << ": the held note still sounds";
    }
}

TEST_F (DragToModulate, EffectControlsAreDestinationsFourteenToTwentyEight)
{
    // The rack page names its knobs after their parameters, as every bound control is named.
    quillon::Knob overdrive, highpassResonance, unnamed;
    overdrive.setName ("Overdrive");
    highpassResonance.setName ("Highpass Resonance");
    unnamed.setName ("Reverb Size");

    auto& rack = ui->getEffectRack();
    int y = 40;

    for (auto* knob : { &overdrive, &highpassResonance, &unnamed })
    {
        rack.addAndMakeVisible (*knob);
        knob->setBounds (60, y, 73, 73);
        y += 200;
    }

    const auto inWindow = [&rack] (juce::Component& c) { return rack.getPosition() + c.getBounds().getCentre(); };

    dragTo ({ inWindow (overdrive) });
    expectRoute (5, 3, 14, true, "Overdrive");

    dragTo ({ inWindow (highpassResonance) });
    expectRoute (5, 3, 28, true, "Highpass Resonance");

    dragTo ({ inWindow (unnamed) });
    expectRoute (5, 3, 28, true, "a name that is no destination changes nothing");

    for (auto* knob : { &overdrive, &highpassResonance, &unnamed })
        rack.removeChildComponent (knob);
}

//==============================================================================
TEST_F (DragToModulate, GlowMarksEachTargetOnceWhileDraggingAndGoesOnRelease)
{
    auto& cutoff = knobOf (ParameterIDs::filCut);
    auto& resonance = knobOf (ParameterIDs::filRes);
    const auto press = pressPoint();

    mouse().press (press.toFloat());
    EXPECT_TRUE (ui->isDragging());
    EXPECT_FALSE (ui->isCableShown()) << "no cable before the first drag event";
    EXPECT_EQ (ui->getDragSourceIndex(), 3);
    EXPECT_EQ (ui->getDragStart(), press);

    // Several drag events over the same knob: it glows, listed once.
    for (int dx = -6; dx <= 6; dx += 3)
        mouse().dragTo ((centreOf (cutoff) + juce::Point<int> (dx, 0)).toFloat());

    EXPECT_TRUE (ui->isCableShown());
    EXPECT_EQ (ui->getDragEnd(), (centreOf (cutoff) + juce::Point<int> (6, 0)).toFloat());
    EXPECT_EQ (ui->getGlowingComponents(), juce::Array<juce::Component*> ({ &cutoff }));
    EXPECT_NE (cutoff.getComponentEffect(), nullptr);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Straight on to the next target: both glow until the pointer crosses something else.
    mouse().dragTo (centreOf (resonance).toFloat());
    EXPECT_EQ (ui->getGlowingComponents().size(), 2);

    mouse().dragTo ({ 1000.0f, 640.0f }); // the filter display: no destination
    EXPECT_TRUE (ui->getGlowingComponents().isEmpty());
    EXPECT_EQ (cutoff.getComponentEffect(), nullptr);
    EXPECT_EQ (resonance.getComponentEffect(), nullptr);

    mouse().dragTo (centreOf (resonance).toFloat());
    mouse().release (centreOf (resonance).toFloat());
    EXPECT_EQ (resonance.getComponentEffect(), nullptr);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    expectIdle ("released");
    expectRoute (5, 3, 2, true, "dropped on the resonance knob");

    // A press that is never dragged leaves the pressed state standing; the release does nothing.
    mouse().press (press.toFloat());
    mouse().release (press.toFloat());
    EXPECT_TRUE (ui->isDragging());
    EXPECT_EQ (ui->getDragSourceIndex(), 3);
    expectRoute (5, 3, 2, true, "a click is no drag");

    // A later drag on the window itself is no modulation drag, whatever the pressed state says.
    const auto onWindow = [this] (juce::Point<int> at) { return mouseEvent (*ui, at.toFloat(), { 1000.0f, 230.0f }, true); };

    ui->mouseDrag (onWindow (centreOf (cutoff)));
    ui->mouseUp (onWindow (centreOf (cutoff)));
    EXPECT_FALSE (ui->isCableShown());
    EXPECT_TRUE (ui->getGlowingComponents().isEmpty());
    expectRoute (5, 3, 2, true, "a drag on the window");
    expectRoute (0, 0, 0, false, "row 0 untouched");
}

TEST_F (DragToModulate, HoveringAButtonHighlightsTheKnobItsRowTargets)
{
    const auto press = pressPoint();
    auto& cutoff = knobOf (ParameterIDs::filCut);

    setButton (3, "Mod Env 1");
    mouse().enter (press.toFloat());
    EXPECT_TRUE (ui->getGlowingComponents().isEmpty()) << "row 3 has no destination";

    matrix().setConnection (3, 1, 1, "Mod Env 1", "Filter Cutoff");
    mouse().enter (press.toFloat());
    mouse().enter (press.toFloat());
    EXPECT_EQ (ui->getGlowingComponents(), juce::Array<juce::Component*> ({ &cutoff })) << "once, however often entered";
    EXPECT_NE (cutoff.getComponentEffect(), nullptr);

    mouse().exit (press.toFloat());
    EXPECT_TRUE (ui->getGlowingComponents().isEmpty());
    EXPECT_EQ (cutoff.getComponentEffect(), nullptr);

    // Events of the window itself and of components without "Row" are not the protocol's.
    setButton (-1, {});
    button.getProperties().remove ("Row");
    mouse().enter (press.toFloat());
    mouse().press (press.toFloat());
    EXPECT_FALSE (ui->isDragging());

    setButton (99, "LFO 2");
    mouse().enter (press.toFloat());
    EXPECT_TRUE (ui->getGlowingComponents().isEmpty()) << "a row outside the matrix";
}

TEST_F (DragToModulate, CableIsDrawnInTheAccentColourWhileDraggingAndGoneAfter)
{
    const auto press = pressPoint();
    const juce::Point<int> end { 1500, 300 };
    const auto accent = ui->findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    const auto path = MainUI::makeCablePath (press.toFloat(), end.toFloat());
    ASSERT_GT (path.getBounds().getBottom(), (float) press.y + 100.0f) << "the cable sags below its start";

    const auto sample = [this] (juce::Point<float> at) {
        const auto image = ui->createComponentSnapshot (juce::Rectangle<int> (1, 1) + at.toInt(), true, 1.0f);
        return image.getPixelAt (0, 0);
    };

    const auto onCable = path.getPointAlongPath (path.getLength() * 0.6f);
    const auto before = sample (onCable);

    mouse().press (press.toFloat());
    mouse().dragTo (end.toFloat());
    const auto during = sample (onCable);

    // Between the accent and its lighter form: strong red and green, little blue.
    EXPECT_GT (during.getRed(), 180) << during.toDisplayString (true);
    EXPECT_GT (during.getGreen(), 150) << during.toDisplayString (true);
    EXPECT_LT (during.getBlue(), during.getGreen() - 60) << during.toDisplayString (true);
    EXPECT_NE (during, before);
    EXPECT_NEAR (during.getHue(), accent.getHue(), 0.05f);

    mouse().release (end.toFloat());
    EXPECT_EQ (sample (onCable), before) << "the cable disappears on release";
}
