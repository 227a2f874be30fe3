/*
 * Tests the sequencer strip (SequencerComponent) and its editor, built on a real processor's
 * plug-in state with a temporary data folder. Helpers copy steps out of a pattern under its lock,
 * set or save patterns, and replay mouse gestures on the grid at the centres of its 52-by-26-pixel
 * cells. Opening the strip is done by toggling the miniature and ticking its timer by hand, so the
 * animation ends at a known point. Alerts are found among the desktop's components and answered
 * through their modal state, with the message loop pumped afterwards. Pattern files live in the
 * data folder's "Sequences" folder, which the Load menu, the arrows and saving all use.
 */
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SyntheticMouse.h"

#include "core/ParameterIDs.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/window/SampleLoaderButton.h"
#include "ui/main/sequencer/SequencerComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vorlune::test;

// The sequencer strip and its editor on the real processor's state: mouse gestures on the grid,
// the step shading and playing column, pattern files through Load, "<" and ">", saving, and the
// lock across preset loads. Every pattern file is written here.
namespace
{
// A plain copy of one step, so tests can compare steps after the pattern's lock has been released.
struct StepValues
{
    int column, row;
    float length;
};

// Copies steps under the pattern's lock so that a load on another thread cannot change them
// midway; null step slots are skipped and each atomic length is loaded once.
std::vector<StepValues> readSteps (quillon::SequencerSteps& pattern)
{
    std::vector<StepValues> steps;
    const juce::ScopedLock sl (pattern.getLock());

    for (int i = 0; i < pattern.getNumSteps(); ++i)
        if (auto* step = pattern.getStep (i))
            steps.push_back ({ step->column, step->row, step->length.load() });

    return steps;
}

// Text used only in failure messages, listing each step as (column,row,length).
std::string describe (const std::vector<StepValues>& steps)
{
    std::string text;

    for (auto& s : steps)
        text += "(" + std::to_string (s.column) + "," + std::to_string (s.row) + "," + std::to_string (s.length) + ") ";

    return text;
}

// Order matters: steps must match one by one in the pattern's own order, so painted steps are
// expected after the existing ones. Lengths may differ by 1e-4.
void expectSteps (quillon::SequencerSteps& pattern, const std::vector<StepValues>& expected, const std::string& context)
{
    const auto actual = readSteps (pattern);
    bool same = actual.size() == expected.size();

    for (size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].column == expected[i].column && actual[i].row == expected[i].row
               && std::abs (actual[i].length - expected[i].length) < 1.0e-4f;

    EXPECT_TRUE (same) << context << ": got " << describe (actual) << "expected " << describe (expected);
}

void setPattern (quillon::SequencerSteps& pattern, const std::vector<StepValues>& steps)
{
    // Clearing first makes the pattern hold exactly the listed steps, in the listed order.
    pattern.clearSteps();

    for (auto& s : steps)
        pattern.addStep (s.column, s.row, s.length, false);
}

// Saves through a separate pattern object, so the processor's pattern is untouched. The name
// stored inside the file can differ from the file name, which lets tests tell which of the two is
// displayed.
juce::File writePatternFile (const juce::File& file, const std::vector<StepValues>& steps, const juce::String& name)
{
    quillon::SequencerSteps pattern;
    setPattern (pattern, steps);
    pattern.setName (name);
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (pattern.saveToFile (file).wasOk()) << file.getFullPathName();
    return file;
}

/** A press, the drags that follow it and the release, in grid pixels. */
struct Gesture
{
    juce::Point<int> press;
    std::vector<juce::Point<int>> drags = {};
    bool rightButton = false;
};

// Presses, drags through each point in turn, then releases at the last drag point, or at the press
// point when there was no drag.
void perform (juce::Component& grid, const Gesture& gesture)
{
    vorlune::test::SyntheticMouse mouse (grid);
    mouse.press (gesture.press.toFloat(), gesture.rightButton ? vorlune::test::rightButton : vorlune::test::leftButton);

    for (auto at : gesture.drags)
        mouse.dragTo (at.toFloat());

    mouse.release ((gesture.drags.empty() ? gesture.press : gesture.drags.back()).toFloat());
}

// The open editor's grid has cells of 52 by 26 pixels.
constexpr int cellWidth = 52, cellHeight = 26;

// The centre of a cell: cell (3, 12) is (3 × 52 + 26, 12 × 26 + 13) = (182, 325).
juce::Point<int> cell (int column, int row) { return { column * cellWidth + cellWidth / 2, row * cellHeight + cellHeight / 2 }; }

// The sum of red, green and blue, from 0 to 765.
int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// Returns the first alert window on the desktop, or null when none is open.
juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;

    return nullptr;
}

/** Answers an open alert with a button's return value and lets it go away. */
void answerAlert (juce::AlertWindow& alert, int returnValue)
{
    // Ends the alert with the given value, then runs messages so its callback fires and the window
    // is removed.
    alert.exitModalState (returnValue);
    vorlune::test::runMessagesFor (50);
}

//==============================================================================
class SequencerPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sequencer-panel-", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        state().setDataFolder (folder);
        // Each test starts from an empty pattern, whatever the processor held before.
        pattern().clearSteps();

        panel = makePanel (h.processor());
    }

    void TearDown() override
    {
        panel->setLookAndFeel (nullptr);
        panel.reset();
        folder.deleteRecursively();
    }

    // Static so a test can build a second panel, including one for another processor. setUp
    // receives the processor's lock flag, which the lock button writes and a newly built panel
    // reads.
    static std::unique_ptr<SequencerComponent> makePanel (_Vorlune2AudioProcessor& processor)
    {
        auto& s = processor.getPluginState();
        auto p = std::make_unique<SequencerComponent>();
        p->setLookAndFeel (s.getLookAndFeel());
        // The same bounds the main window gives its strip.
        p->setBounds (368, 16, 856, 50);
        p->setUp (s, &processor.sequencerLocked);
        return p;
    }

    // Opens the strip and ticks the timer through the whole animation, so no real timer is needed.
    static void open (SequencerComponent& p)
    {
        p.getMiniDisplay().setToggleState (true, juce::sendNotificationSync);

        for (int tick = 0; tick < SequencerComponent::animationSteps; ++tick)
            p.timerCallback();
    }

    quillon::PluginState& state() { return h.processor().getPluginState(); }
    quillon::SequencerSteps& pattern() { return state().getSequencerSteps(); }
    SequencerDisplay& grid() { return panel->getEditor().getGrid(); }
    // The folder that the Load menu, the arrows and saving work in.
    juce::File sequences() { return folder.getChildFile ("Sequences"); }

    ProcessorHarness h;
    juce::File folder;
    std::unique_ptr<SequencerComponent> panel;
};

//==============================================================================
TEST_F (SequencerPanel, OpensAndClosesInFourStepsAndPausesTheSampleField)
{
    // This field exists only so the panel's pausing of it can be observed.
    juce::AudioFormatManager formats;
    SampleLoaderButton sampleField (formats);
    panel->sampleButton = &sampleField;

    // Six ticks, so the last values show that the height holds once the animation ends.
    auto heights = [this] {
        std::vector<int> seen;

        for (int tick = 0; tick < 6; ++tick)
        {
            panel->timerCallback();
            seen.push_back (panel->getHeight());
        }

        return seen;
    };

    panel->getMiniDisplay().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (panel->isExpanded());
    EXPECT_TRUE (sampleField.paused);
    // Opening moves through four heights to 808.
    EXPECT_EQ (heights(), (std::vector<int> { 202, 404, 606, 808, 808, 808 }));
    EXPECT_EQ (panel->getEditor().getBounds(), juce::Rectangle<int> (4, 55, 848, 753));
    EXPECT_EQ (grid().getColumnWidth(), cellWidth);
    EXPECT_EQ (grid().getRowHeight(), cellHeight);

    panel->getMiniDisplay().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (sampleField.paused);
    // Closing goes down by 190 per tick, reaching 48.
    EXPECT_EQ (heights(), (std::vector<int> { 618, 428, 238, 48, 48, 48 }));

    // A second click while it moves turns it round from where it is.
    panel->getMiniDisplay().setToggleState (true, juce::sendNotificationSync);
    panel->timerCallback();
    ASSERT_EQ (panel->getHeight(), 238);
    panel->getMiniDisplay().setToggleState (false, juce::sendNotificationSync);
    panel->timerCallback();
    // Turning round from 238 closes over the distance still left, 238 − 48 = 190, a quarter per
    // tick: 238 − 47.5 = 190.5.
    EXPECT_NEAR (panel->getHeight(), 238 - 190 / 4.0, 0.5);

    // Cleared here because the sample field is local and goes before the panel does.
    panel->sampleButton = nullptr;
}

//==============================================================================
TEST_F (SequencerPanel, MouseGesturesEditThePattern)
{
    open (*panel);
    ASSERT_EQ (grid().getColumnWidth(), cellWidth);
    ASSERT_EQ (grid().getRowHeight(), cellHeight);

    // The centre of row 12: 12 × 26 + 13 = 325.
    const int row12 = cell (0, 12).y;

    struct Case
    {
        const char* name;
        std::vector<StepValues> before;
        std::vector<Gesture> gestures;
        std::vector<StepValues> after;
    };

    // Pixel worked cases. Pressing at x 206 and dragging to 208 moves only 2 pixels. A note at
    // column 3 of length 2 ends at x 260, so 256 lies in its last 8 pixels, and −78 pixels is −1.5
    // cells, leaving 0.5. Dragging from 50 to 700 adds 650/52 = 12.5 cells. From 50 to 831 would
    // give about 16.02, capped at 16. The last column ends at 16 × 52 = 832.
    const Case cases[] = {
        { "a click adds a one-step note", {}, { { cell (3, 12) } }, { { 3, 12, 1.0f } } },
        { "a drag paints along the row, past covered cells",
          { { 5, 12, 1.0f } },
          { { cell (3, 12), { cell (4, 12), cell (5, 12), cell (6, 12) } } },
          { { 5, 12, 1.0f }, { 3, 12, 1.0f }, { 4, 12, 1.0f }, { 6, 12, 1.0f } } },
        { "a drag shorter than 3 pixels does nothing",
          {},
          { { { 3 * cellWidth + 50, row12 }, { { 4 * cellWidth + 0, row12 } } } },
          { { 3, 12, 1.0f } } },
        { "the last 8 pixels stretch a note by the pointer's travel, and the next note takes that length",
          { { 3, 12, 2.0f } },
          { { { 256, row12 }, { { 256 - 78, row12 } } }, { cell (8, 5) } },
          { { 3, 12, 0.5f }, { 8, 5, 0.5f } } },
        { "a note is never shorter than 0.2", { { 3, 12, 1.0f } }, { { { 204, row12 }, { { 10, row12 } } } }, { { 3, 12, 0.2f } } },
        { "stretching stops once the pointer is past the last column",
          { { 0, 12, 1.0f } },
          { { { 50, row12 }, { { 700, row12 }, { 1000, row12 } } } },
          { { 0, 12, 1.0f + 650.0f / 52.0f } } },
        { "a note is never longer than 16", { { 0, 12, 1.0f } }, { { { 50, row12 }, { { 831, row12 } } } }, { { 0, 12, 16.0f } } },
        { "a picked note stays while the pointer is on it",
          { { 3, 12, 2.0f } },
          { { cell (3, 12), { cell (4, 12) } } },
          { { 3, 12, 2.0f } } },
        { "a picked note then starts at the pointer's cell, on any row",
          { { 3, 12, 2.0f } },
          { { cell (3, 12), { cell (4, 12), cell (5, 12), cell (5, 10) } } },
          { { 5, 10, 2.0f } } },
        { "a moved note never lands on another",
          { { 3, 12, 1.0f }, { 5, 12, 1.0f } },
          { { cell (3, 12), { cell (4, 12), cell (5, 12) } } },
          { { 5, 12, 1.0f }, { 4, 12, 1.0f } } },
        { "a right click erases a note", { { 3, 12, 1.0f }, { 6, 12, 1.0f } }, { { cell (3, 12), {}, true } }, { { 6, 12, 1.0f } } },
        { "a right click on an empty cell erases nothing", { { 3, 12, 1.0f } }, { { cell (7, 3), {}, true } }, { { 3, 12, 1.0f } } },
        { "a right drag erases every note it touches",
          { { 2, 12, 1.0f }, { 4, 12, 2.0f }, { 8, 12, 1.0f }, { 9, 11, 1.0f } },
          { { cell (2, 12), { cell (4, 12), cell (5, 12), cell (8, 12), cell (10, 12) }, true } },
          { { 9, 11, 1.0f } } },
        { "a press right of the last column adds nothing, and its drag does nothing",
          {},
          { { { 16 * cellWidth + 1, row12 }, { cell (5, 12), cell (6, 12) } } },
          {} },
    };

    for (const auto& c : cases)
    {
        // Set before the note-length check, so the check can tell whether a reset is needed.
        setPattern (pattern(), c.before);

        // Every case starts from the first note length.
        if (grid().getNoteLength() != 1.0f)
        {
            // Resets the grid's note length: a length-2 note at column 0 is stretched from x 102,
            // in its last 8 pixels, to 50. That is −52 pixels, one cell, leaving length 1, which
            // the grid takes as its note length.
            setPattern (pattern(), { { 0, 0, 2.0f } });
            perform (grid(), { { 2 * cellWidth - 2, cellHeight / 2 }, { { cellWidth - 2, cellHeight / 2 } } });
            ASSERT_FLOAT_EQ (grid().getNoteLength(), 1.0f);
            setPattern (pattern(), c.before);
        }

        for (const auto& gesture : c.gestures)
            perform (grid(), gesture);

        expectSteps (pattern(), c.after, c.name);
    }
}

TEST_F (SequencerPanel, ClearNotesEmptiesThePattern)
{
    setPattern (pattern(), { { 1, 2, 1.0f }, { 4, 5, 2.0f } });
    // The button starts off and is driven through buttonClicked directly; it must still be off
    // afterwards.
    panel->getEditor().getClearButton().setToggleState (false, juce::dontSendNotification);
    panel->getEditor().buttonClicked (&panel->getEditor().getClearButton());
    EXPECT_EQ (pattern().getNumSteps(), 0);
    EXPECT_FALSE (panel->getEditor().getClearButton().getToggleState());
}

//==============================================================================
TEST_F (SequencerPanel, StepCountShadesTheRestAndThePlayingStepIsLit)
{
    open (*panel);
    auto& editor = panel->getEditor();
    setPattern (pattern(), { { 2, 20, 1.0f } });

    // The knob writes both the pattern's step count and the seqSteps parameter.
    editor.getStepsKnob().setValue (16.0, juce::sendNotificationSync);
    EXPECT_EQ (pattern().getStepCount(), 16);
    editor.getStepsKnob().setValue (8.0, juce::sendNotificationSync);
    EXPECT_EQ (pattern().getStepCount(), 8);
    EXPECT_FLOAT_EQ (state().getParameter (ParameterIDs::seqSteps)->getRealValue(), 8.0f);

    // The playing step is read from the state when the editor's timer runs.
    state().currentStep.store (5);
    editor.timerCallback();

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    // The grid's origin in panel coordinates; cells are sampled at their centres.
    const auto gridOrigin = editor.getPosition() + editor.getViewport().getPosition();
    const auto pixelAt = [&] (int column, int row) { return image.getPixelAt (gridOrigin.x + cell (column, row).x, gridOrigin.y + cell (column, row).y); };

    // Row 5 holds no note and no octave band: only the panel, the shading and the playing step.
    const auto plain = brightness (pixelAt (3, 5));
    // Columns 3 and 7 both lie inside the 8 steps and look alike; columns 8 to 15 must be about
    // half as bright.
    EXPECT_NEAR (brightness (pixelAt (7, 5)), plain, 3) << "column 7 lies inside 8 steps";

    for (int column = 8; column < 16; ++column)
        EXPECT_NEAR (brightness (pixelAt (column, 5)), plain / 2, 6) << "column " << column << " lies beyond 8 steps";

    const auto lit = pixelAt (5, 5);
    // The playing column must be redder than a plain cell by more than 30, and redder than it is
    // blue by more than 30.
    EXPECT_GT (lit.getRed(), pixelAt (3, 5).getRed() + 30) << "the playing column is tinted with the accent";
    EXPECT_GT (lit.getRed(), lit.getBlue() + 30);

    // The miniature follows within the same tick: its playing column is lit, the others are clear.
    const auto mini = panel->getMiniDisplay().getBounds();
    // The miniature is split into 16 equal columns, sampled 8 pixels below its top edge.
    const auto miniColumn = mini.getWidth() / 16;
    EXPECT_GT (image.getPixelAt (mini.getX() + 5 * miniColumn + miniColumn / 2, mini.getY() + 8).getAlpha(), 40);
    EXPECT_EQ (image.getPixelAt (mini.getX() + 9 * miniColumn + miniColumn / 2, mini.getY() + 8).getAlpha(), 0);

    // A pattern asking for fewer steps than the knob offers shades what the sequencer plays.
    editor.setLengthsValue (2.0f);
    // With lengths at 2 and the knob at 8, the step count drops to 4 and the knob follows it.
    EXPECT_EQ (pattern().getStepCount(), 4);
    EXPECT_EQ (editor.getStepsKnob().getValue(), 4.0);
}

//==============================================================================
TEST_F (SequencerPanel, LoadAndArrowsStepThroughThePatternFiles)
{
    // The files are written out of order (A, C, B) with inner names of their own, so menu order
    // and displayed names cannot come from the order of writing or from the file contents.
    const std::vector<StepValues> a { { 0, 24, 1.0f } }, b { { 1, 12, 0.5f } }, c { { 2, 0, 2.0f }, { 3, 3, 1.0f } };
    writePatternFile (sequences().getChildFile ("A.seq"), a, "Inner A");
    writePatternFile (sequences().getChildFile ("C.seq"), c, "Inner C");
    writePatternFile (sequences().getChildFile ("B.seq"), b, "Inner B");
    const std::vector<StepValues> drawn { { 7, 7, 1.0f } };
    setPattern (pattern(), drawn);

    // Before the first Load the list is empty: the arrows do nothing.
    EXPECT_FALSE (panel->loadNextPattern());
    EXPECT_FALSE (panel->loadPreviousPattern());
    expectSteps (pattern(), drawn, "arrows before Load");

    const auto menu = panel->createPatternMenu();
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        names.add (it.getItem().text);
        // Item IDs count up from 1 in menu order, and nothing is ticked before a load.
        EXPECT_EQ (it.getItem().itemID, names.size());
        EXPECT_FALSE (it.getItem().isTicked);
    }

    EXPECT_EQ (names, juce::StringArray ({ "A", "B", "C" }));

    ASSERT_TRUE (panel->patternMenuItemChosen (2));
    expectSteps (pattern(), b, "B chosen");
    EXPECT_EQ (panel->getMiniDisplay().getPatternName(), "B") << "the file's name, not the one inside it";

    const auto ticked = panel->createPatternMenu();

    for (juce::PopupMenu::MenuItemIterator it (ticked); it.next();)
        EXPECT_EQ (it.getItem().isTicked, it.getItem().text == "B");

    struct Step
    {
        bool next;
        bool loads;
        std::vector<StepValues> steps;
        const char* name;
    };

    // ">" moves to C and then refuses at the end; "<" goes back through B to A and then refuses at
    // the start. The list never wraps.
    const Step walk[] = { { true, true, c, "C" }, { true, false, c, "C" }, { false, true, b, "B" }, { false, true, a, "A" }, { false, false, a, "A" } };

    for (const auto& step : walk)
    {
        auto& button = step.next ? panel->getNextButton() : panel->getPreviousButton();
        const auto context = std::string (step.next ? ">" : "<") + " towards " + step.name;
        // JUCE's triggerClick is asynchronous, so the click only takes effect once pending
        // messages have run.
        button.triggerClick();
        ASSERT_TRUE (vorlune::test::runPendingMessages()) << context;
        expectSteps (pattern(), step.steps, context);
        EXPECT_EQ (panel->getMiniDisplay().getPatternName(), step.name) << context;
        EXPECT_EQ (panel->getCurrentPatternName(), step.name) << context;
        EXPECT_FALSE (button.getToggleState()) << "push buttons never latch";
    }

    // The Load button shows its menu without waiting; a dismissed menu changes nothing.
    ASSERT_TRUE (vorlune::test::becomeForegroundApplication()) << "JUCE closes a background program's menus at once";
    panel->getLoadButton().triggerClick();
    ASSERT_TRUE (vorlune::test::runPendingMessages());
    // A modal component being open shows the click opened the menu.
    EXPECT_TRUE (vorlune::test::isModalComponentOpen()) << "the click opened the menu";
    EXPECT_FALSE (panel->getLoadButton().getToggleState());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the menu's result";
    expectSteps (pattern(), a, "dismissed menu");
    // With three files the IDs run from 1 to 3, so both 0 and 4 are refused.
    EXPECT_FALSE (panel->patternMenuItemChosen (0));
    EXPECT_FALSE (panel->patternMenuItemChosen (4));
}

TEST_F (SequencerPanel, MenuListsOnlyPatternFilesByTheirFileNames)
{
    writePatternFile (sequences().getChildFile ("lower.seq"), { { 0, 1, 1.0f } }, "x");
    writePatternFile (sequences().getChildFile ("Upper.seq"), { { 0, 2, 1.0f } }, "y");
    writePatternFile (sequences().getChildFile ("Bass\\line.seq"), { { 0, 3, 1.0f } }, "Inner");
    // Neither the nested folder's file, the folder named like a pattern, nor the text file may
    // appear in the menu.
    writePatternFile (sequences().getChildFile ("Deeper").getChildFile ("Nested.seq"), { { 0, 4, 1.0f } }, "z");
    ASSERT_TRUE (sequences().getChildFile ("Folder.seq").createDirectory().wasOk());
    ASSERT_TRUE (sequences().getChildFile ("notes.txt").replaceWithText ("not a pattern"));

    juce::StringArray names;
    const auto menu = panel->createPatternMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().text);

    // Sorted by full path, capitals first; a backslash is part of a name here.
    EXPECT_EQ (names, juce::StringArray ({ "Bass\\line", "Upper", "lower" }));

    // Item 1 is the backslash name, and loading it brings in that file's step.
    ASSERT_TRUE (panel->patternMenuItemChosen (1));
    EXPECT_EQ (panel->getMiniDisplay().getPatternName(), "Bass\\line");
    expectSteps (pattern(), { { 0, 3, 1.0f } }, "backslash name");
}

TEST_F (SequencerPanel, DamagedFileKeepsThePatternAndSaysItFailed)
{
    const std::vector<StepValues> a { { 0, 24, 1.0f } }, z { { 5, 5, 1.0f } };
    writePatternFile (sequences().getChildFile ("A.seq"), a, "A");
    writePatternFile (sequences().getChildFile ("Z.seq"), z, "Z");
    const auto broken = sequences().getChildFile ("Broken.seq");

    // Four kinds of damage: text that is not XML, XML cut short, a different root element, and an
    // empty file.
    const std::pair<const char*, const char*> damage[] = {
        { "not XML", "this is no pattern" },
        { "cut short", "<?xml version=\"1.0\"?>\r\n<SeqPreset Version=\"2\" Seq=\"1,2,0.5" },
        { "another root", "<?xml version=\"1.0\"?>\r\n<PluginState Seq=\"1,2,0.50000,0\"/>" },
        { "empty", "" },
    };

    for (const auto& [what, text] : damage)
    {
        ASSERT_TRUE (broken.replaceWithText (text));
        // Relists after each rewrite: A, Broken and Z, sorted, so Broken is item 2 and index 1.
        panel->listSequenceFiles();
        ASSERT_EQ (panel->getPatternFiles().size(), 3) << what;
        ASSERT_TRUE (panel->patternMenuItemChosen (1)) << what; // A
        ASSERT_EQ (panel->getPatternFiles()[1], broken.getFullPathName());

        // The failed load keeps A's steps and A's name, and the miniature reports the failure
        // naming Broken. The position still moves onto Broken, since the next call reaches Z.
        EXPECT_FALSE (panel->loadNextPattern()) << what;
        expectSteps (pattern(), a, what);
        EXPECT_EQ (panel->getCurrentPatternName(), "A") << what;
        EXPECT_TRUE (panel->getMiniDisplay().getPatternName().contains ("Broken")) << what;
        EXPECT_TRUE (panel->getMiniDisplay().getPatternName().startsWith ("Could not load")) << what;

        // The arrows step past it.
        EXPECT_TRUE (panel->loadNextPattern()) << what;
        expectSteps (pattern(), z, what);
        EXPECT_EQ (panel->getMiniDisplay().getPatternName(), "Z") << what;
    }
}

//==============================================================================
TEST_F (SequencerPanel, LockKeepsPatternAndSequencerSettingsAcrossAPresetLoad)
{
    auto& editor = panel->getEditor();
    auto* seqOn = state().getParameter (ParameterIDs::seqOn);
    auto* seqSteps = state().getParameter (ParameterIDs::seqSteps);
    auto* seqSpeed = state().getParameter (ParameterIDs::seqSpeed);

    // The preset: its own pattern and sequencer settings.
    const std::vector<StepValues> saved { { 0, 3, 1.0f }, { 4, 9, 2.0f } };
    setPattern (pattern(), saved);
    seqOn->setRealValue (1.0f);
    seqSteps->setRealValue (12.0f);
    seqSpeed->setValue (0.7f);
    // A preset file that captures the saved pattern together with the on switch, the step count
    // and the speed.
    const auto preset = folder.getChildFile ("Locked.808Preset");
    ASSERT_TRUE (state().savePreset (preset));

    // What plays now.
    const std::vector<StepValues> playing { { 2, 2, 0.5f } };
    setPattern (pattern(), playing);
    seqOn->setRealValue (0.0f);
    seqSteps->setRealValue (6.0f);
    seqSpeed->setValue (0.2f);
    // Lets the parameter changes reach their controls before the lock is set.
    vorlune::test::runMessagesFor (50);

    editor.getLockButton().setToggleState (true, juce::sendNotificationSync);
    // One lock toggle sets both the processor's flag and the state's own flag.
    EXPECT_TRUE (h.processor().sequencerLocked.load());
    EXPECT_TRUE (state().sequenceLocked.load());

    // While locked, loading the preset keeps the playing pattern, all three settings and the step
    // count of 6.
    ASSERT_TRUE (state().loadPreset (preset));
    vorlune::test::runMessagesFor (50);
    expectSteps (pattern(), playing, "locked");
    EXPECT_EQ (seqOn->getRealValue(), 0.0f);
    EXPECT_EQ (seqSteps->getRealValue(), 6.0f);
    EXPECT_FLOAT_EQ (seqSpeed->getValue(), 0.2f);
    EXPECT_EQ (pattern().getStepCount(), 6);
    EXPECT_EQ (editor.getStepsKnob().getValue(), 6.0);

    editor.getLockButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (h.processor().sequencerLocked.load());
    // Unlocked, the same preset brings back its own pattern and settings, and both knobs follow.
    ASSERT_TRUE (state().loadPreset (preset));
    vorlune::test::runMessagesFor (50);
    expectSteps (pattern(), saved, "unlocked");
    EXPECT_EQ (seqOn->getRealValue(), 1.0f);
    EXPECT_EQ (seqSteps->getRealValue(), 12.0f);
    EXPECT_FLOAT_EQ (seqSpeed->getValue(), 0.7f);
    EXPECT_EQ (editor.getStepsKnob().getValue(), 12.0);
    EXPECT_NEAR (editor.getSpeedKnob().getValue(), 0.7, 1.0e-6);

    // A window opened later on the same processor shows the lock as it is.
    editor.getLockButton().setToggleState (true, juce::sendNotificationSync);
    // The new panel reads the processor's lock flag through setUp, so it opens already locked.
    auto second = makePanel (h.processor());
    EXPECT_TRUE (second->getEditor().getLockButton().getToggleState());
    // Detached now because the second panel is destroyed at the end of the test, after this line.
    second->setLookAndFeel (nullptr);
}

TEST_F (SequencerPanel, PatternLoadedOnAnotherThreadReachesTheControlsThroughAMessage)
{
    auto& editor = panel->getEditor();
    ASSERT_EQ (editor.getStepsKnob().getValue(), 8.0);

    // A pattern as XML, with 12 steps and the name "Elsewhere".
    const auto xml = juce::parseXML ("<SeqPreset Version=\"2\" Seq=\"3,4,1.00000,0\" Steps=\"12\" Name=\"Elsewhere\"/>");
    // The load runs on another thread that is joined before any check, so any interface update has
    // to arrive later as a message.
    std::thread host ([&] { pattern().loadFromXml (xml.get()); });
    host.join();

    // Nothing of the interface was touched on the loading thread.
    EXPECT_EQ (editor.getStepsKnob().getValue(), 8.0);
    // The miniature still shows its initial name, a single space.
    EXPECT_EQ (panel->getMiniDisplay().getPatternName(), " ");

    // Pumping the message loop delivers the update to the knob, the parameter and the miniature
    // together.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return editor.getStepsKnob().getValue() == 12.0 && panel->getMiniDisplay().getPatternName() == "Elsewhere"; }));
    EXPECT_EQ (editor.getStepsKnob().getValue(), 12.0);
    EXPECT_EQ (state().getParameter (ParameterIDs::seqSteps)->getRealValue(), 12.0f);
    EXPECT_EQ (panel->getMiniDisplay().getPatternName(), "Elsewhere");
}

//==============================================================================
TEST_F (SequencerPanel, SaveCompletesTheNameAndReportsFailures)
{
    setPattern (pattern(), { { 1, 12, 1.0f } });
    auto& editor = panel->getEditor();
    ASSERT_TRUE (sequences().createDirectory().wasOk());

    struct NameCase
    {
        juce::String typed;
        juce::String expected; // empty: refused
    };

    // ".seq" is appended when missing, and an upper-case ".SEQ" becomes ".seq"; other dots stay.
    // Backslashes are dropped ("a\\b" becomes ab.seq). A name that is only the extension, starts
    // with a dot, or is blank is refused with an empty File.
    const NameCase names[] = { { "Bassline", "Bassline.seq" }, { "Bassline.seq", "Bassline.seq" }, { "Loud.SEQ", "Loud.seq" }, { "My.Pattern", "My.Pattern.seq" }, { "a\\b", "ab.seq" }, { ".seq", "" }, { ".hidden", "" }, { "   ", "" } };

    for (const auto& n : names)
    {
        const auto file = StepSequencerUI::patternFileFor (sequences().getChildFile (n.typed));

        if (n.expected.isEmpty())
            EXPECT_EQ (file, juce::File()) << n.typed;
        else
            EXPECT_EQ (file, sequences().getChildFile (n.expected)) << n.typed;
    }

    // A name without the extension is saved with it, inside the chosen folder.
    editor.saveDialogFinished (sequences().getChildFile ("Bassline"));
    ASSERT_TRUE (sequences().getChildFile ("Bassline.seq").existsAsFile());
    EXPECT_FALSE (sequences().getChildFile ("Bassline").exists());
    EXPECT_EQ (findAlert(), nullptr);

    // The completed name's file exists: nothing is replaced until the user says so.
    setPattern (pattern(), { { 2, 12, 1.0f } });
    const auto before = sequences().getChildFile ("Bassline.seq").loadFileAsString();
    editor.saveDialogFinished (sequences().getChildFile ("Bassline"));
    auto* ask = findAlert();
    ASSERT_NE (ask, nullptr);
    EXPECT_EQ (sequences().getChildFile ("Bassline.seq").loadFileAsString(), before);
    // Answering 0 cancels and the file keeps its text; answering 1 below replaces it.
    answerAlert (*ask, 0);
    EXPECT_EQ (sequences().getChildFile ("Bassline.seq").loadFileAsString(), before) << "cancelled";

    editor.saveDialogFinished (sequences().getChildFile ("Bassline"));
    ask = findAlert();
    ASSERT_NE (ask, nullptr);
    answerAlert (*ask, 1);
    EXPECT_NE (sequences().getChildFile ("Bassline.seq").loadFileAsString(), before) << "replaced";
    EXPECT_EQ (findAlert(), nullptr);

    // A write that fails (here the folder is a file) says so and leaves nothing behind.
    const auto notAFolder = sequences().getChildFile ("plain.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // The write fails because its folder is a regular file; the failure is returned and shown in
    // an alert titled "Save...".
    const auto result = editor.writePatternFile (notAFolder.getChildFile ("Lost.seq"));
    EXPECT_TRUE (result.failed());
    auto* warning = findAlert();
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getName(), "Save...");
    answerAlert (*warning, 0);

    // So does a name that cannot be used.
    editor.saveDialogFinished (sequences().getChildFile (".seq"));
    warning = findAlert();
    ASSERT_NE (warning, nullptr);
    answerAlert (*warning, 0);

    // Cancelling the dialog does nothing.
    editor.saveDialogFinished (juce::File());
    EXPECT_EQ (findAlert(), nullptr);
}

// A pattern saved over an earlier one when the room runs out partway: the editor says why and
// that the earlier file is unchanged, and it is.
TEST_F (SequencerPanel, SaveThatRunsOutOfRoomIsToldAndKeepsTheEarlierFile)
{
    std::vector<StepValues> many;

    // Since 16 and 25 share no factor, i % 16 and i % 25 give 400 distinct cells, which makes the
    // file large.
    for (int i = 0; i < 400; ++i)
        many.push_back ({ i % 16, i % 25, 1.0f });

    const auto file = writePatternFile (sequences().getChildFile ("Bassline.seq"), many, "Rolling");
    const auto earlier = file.loadFileAsString();
    // Changes one step so the new save would differ from the file on disk.
    many.front().row = 3;
    setPattern (pattern(), many);
    auto& editor = panel->getEditor();

    {
        // The limit holds only inside this scope, so the checks afterwards can read the file
        // normally; isActive confirms the limit really applied.
        vorlune::test::ScopedFileSizeLimit room (100);
        ASSERT_TRUE (room.isActive());
        editor.saveDialogFinished (file); // the dialog asked about replacing it
    }

    auto* warning = findAlert();
    ASSERT_NE (warning, nullptr) << "nothing told the user";
    EXPECT_EQ (warning->getName(), "Save...");
    EXPECT_TRUE (warning->getDescription().contains ("not enough room on the disk")) << warning->getDescription();
    EXPECT_TRUE (warning->getDescription().endsWith ("The earlier file is unchanged.")) << warning->getDescription();
    answerAlert (*warning, 0);

    EXPECT_EQ (file.loadFileAsString(), earlier);
    // Bassline.seq must be the only file left, with no temporary file remaining beside it.
    EXPECT_EQ (sequences().findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "a temporary file was left";
}

TEST_F (SequencerPanel, DrawnPatternSurvivesSaveAndReloadAndPlaysTheSameNotes)
{
    open (*panel);
    h.setParameter (ParameterIDs::seqOn, 1.0f);

    // Root on the first step, its octave on the second, a fifth below held for two steps.
    perform (grid(), { cell (0, 24) });
    perform (grid(), { cell (1, 12) });
    perform (grid(), { cell (4, 19) });
    // Stretches the column-4 note from x 258, inside its last 8 pixels (252 to 260), to 310: +52
    // pixels is one cell, giving length 2.
    perform (grid(), { { 5 * cellWidth - 2, cell (4, 19).y }, { { 6 * cellWidth - 2, cell (4, 19).y } } });
    const std::vector<StepValues> drawn { { 0, 24, 1.0f }, { 1, 12, 1.0f }, { 4, 19, 2.0f } };
    expectSteps (pattern(), drawn, "drawn");

    // The dialog opens in the "Sequences" folder, which it creates.
    ASSERT_TRUE (sequences().createDirectory().wasOk());
    panel->getEditor().saveDialogFinished (sequences().getChildFile ("Drawn"));
    ASSERT_TRUE (sequences().getChildFile ("Drawn.seq").existsAsFile());
    EXPECT_EQ (findAlert(), nullptr);

    // Steps longer than 2000 samples leave room for the pitch windows; eight steps are rendered
    // with note 40 held throughout.
    const int stepLength = h.processor().stepSequencer.getSamplesPerStep();
    ASSERT_GT (stepLength, 2000);
    const int length = stepLength * 8;
    const std::vector<Note> held { { 0, length, 40, 100 } };
    const auto first = h.render (length, held);

    // Another processor with its own window loads the file through the Load menu.
    ProcessorHarness other;
    auto& otherState = other.processor().getPluginState();
    otherState.setDataFolder (folder);
    otherState.getSequencerSteps().clearSteps();
    auto otherPanel = makePanel (other.processor());
    other.setParameter (ParameterIDs::seqOn, 1.0f);

    juce::StringArray names;
    const auto menu = otherPanel->createPatternMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().text);

    ASSERT_EQ (names, juce::StringArray ({ "Drawn" }));
    ASSERT_TRUE (otherPanel->patternMenuItemChosen (1));
    expectSteps (otherState.getSequencerSteps(), drawn, "reloaded");
    // The speed stored in the file gives the other processor the same samples per step.
    EXPECT_EQ (other.processor().stepSequencer.getSamplesPerStep(), stepLength) << "the pattern's speed came along";

    const auto second = other.render (length, held);
    // The panel is detached and destroyed before the comparison; only the rendered audio is
    // needed.
    otherPanel->setLookAndFeel (nullptr);
    otherPanel.reset();

    ASSERT_TRUE (allFinite (first));
    EXPECT_GT (peak (first, 0), 0.01f) << "the pattern sounds";

    int differing = 0;

    // Counts every sample that differs in either channel, with no tolerance.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            differing += first.getSample (ch, i) != second.getSample (ch, i) ? 1 : 0;

    EXPECT_EQ (differing, 0) << "the reloaded pattern plays the same samples";

    // The second step sounds an octave above the first.
    const auto pitchOf = [&] (int step) {
        // Each pitch window starts a quarter of the way into its step and spans half a step, which
        // keeps it clear of both step edges.
        const int start = step * stepLength + stepLength / 4;
        return estimatePitch (first.getReadPointer (0, start), stepLength / 2, h.sampleRate, 30.0, 1000.0);
    };

    const auto low = pitchOf (0), high = pitchOf (1);
    ASSERT_GT (low, 0.0);
    // Rows 24 and 12, twelve rows apart, must sound at a frequency ratio of 2 ± 0.06.
    EXPECT_NEAR (high / low, 2.0, 0.06);
}

//==============================================================================
TEST (SequencerStripInMainWindow, TakesThePatternTheSwitchAndTheSampleFieldAndOpensOverThePanels)
{
    ProcessorHarness h;
    auto& state = h.processor().getPluginState();
    auto& steps = state.getSequencerSteps();
    steps.clearSteps();

    auto ui = std::make_unique<MainUI> (state, EngineReferences::of (h.processor()));
    ui->setLookAndFeel (state.getLookAndFeel());
    auto& strip = ui->getSequencerStrip();
    // The main window names its strip and places it where makePanel does.
    EXPECT_EQ (strip.getName(), "sequencerStrip");
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (368, 16, 856, 50));

    // Bound through the plug-in state: the switch, the speed and the step-count knobs.
    EXPECT_EQ (state.getParameter (ParameterIDs::seqOn)->getButton1(), &strip.getOnButton());
    EXPECT_EQ (state.getParameter (ParameterIDs::seqSpeed)->getSlider1(), &strip.getEditor().getSpeedKnob());
    EXPECT_EQ (state.getParameter (ParameterIDs::seqSteps)->getSlider1(), &strip.getEditor().getStepsKnob());

    // The click is asynchronous, so pending messages must run before the parameter changes.
    strip.getOnButton().triggerClick();
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the click";
    EXPECT_EQ (state.getParameter (ParameterIDs::seqOn)->getRealValue(), 1.0f);

    // The grid edits the processor's own pattern, and a pattern the state loads names the miniature.
    auto& grid = strip.getEditor().getGrid();
    // The grid edits the processor's own pattern object.
    EXPECT_EQ (grid.sequencerSteps, &steps);
    const auto xml = juce::parseXML ("<SeqPreset Version=\"2\" Seq=\"3,4,1.00000,0\" Steps=\"12\" Name=\"Walk\"/>");
    // Loading on the message thread names the miniature and sets the knob without any message
    // pumping.
    ASSERT_TRUE (steps.loadFromXml (xml.get()));
    EXPECT_EQ (strip.getMiniDisplay().getPatternName(), "Walk");
    EXPECT_EQ (strip.getEditor().getStepsKnob().getValue(), 12.0);

    // Open, the strip pauses the sample field and lies over every panel beneath it.
    strip.getMiniDisplay().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (ui->getSampleLoaderButton().paused);

    // Ticks through the whole opening animation to the full height of 808.
    for (int tick = 0; tick < SequencerComponent::animationSteps; ++tick)
        strip.timerCallback();

    ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (368, 16, 856, 808));
    ui->setVisible (true); // a hit test answers only on a shown window
    const auto stripIndex = ui->getIndexOfChildComponent (&strip);

    for (auto* c : ui->getChildren())
    {
        // Every other visible child overlapping the open strip, apart from children covering the
        // whole window, must come earlier in child order, so the strip is drawn over it.
        if (c != &strip && c->isVisible() && c->getBounds() != ui->getLocalBounds() && c->getBounds().intersects (strip.getBounds()))
        {
            EXPECT_LT (ui->getIndexOfChildComponent (c), stripIndex) << c->getName() << " lies over the open editor";
        }
    }

    // Three points inside the open strip must all hit the strip or one of its children.
    for (auto at : { juce::Point<int> (1000, 600), juce::Point<int> (500, 250), juce::Point<int> (1200, 800) })
    {
        auto* hit = ui->getComponentAt (at);
        EXPECT_TRUE (hit == &strip || strip.isParentOf (hit)) << at.toString() << " reaches " << (hit != nullptr ? hit->getName() : "nothing");
    }

    strip.getMiniDisplay().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (ui->getSampleLoaderButton().paused);

    // The look and feel belongs to the state, so it is detached before the window is destroyed.
    ui->setLookAndFeel (nullptr);
    ui.reset();

    // No listener of the closed window is left on the pattern.
    EXPECT_TRUE (steps.loadFromXml (xml.get()));
}

} // namespace
