/*
 * Tests a parameter's context menu. flatten turns a PopupMenu into MenuLine records, submenu items
 * carrying their submenu's text as path, so whole menus compare with EXPECT_EQ and a mismatch
 * prints line by line. MenuFixture builds a matrix with the sources "---", Mod Env 1, Mod Env 2,
 * LFO 1 and LFO 2 and the destinations "---", "Filter Cutoff" and "Resonance". It binds the
 * cut-off parameter to "Filter Cutoff" and records the choices its listener hears. Item ids are
 * numbered in menu order, so they shift with the number of routes, and the tests work the expected
 * ids out from that count.
 */
#include "core/OrbAudioParameter.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "support/MessageLoop.h"
#include "support/MinimalProcessor.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <thread>

// A parameter's context menu: its items as a user sees them, and what each choice does to the
// modulation matrix. The menu is read item by item; choices are made by id.
namespace
{

// Values match the positions in the fixture's source list, where index 0 is "---".
enum Sources
{
    modEnv1 = 1,
    modEnv2,
    lfo1,
    lfo2
};

/** One item as the menu shows it: the submenu path, id, text and flags. */
struct MenuLine
{
    // Only the direct submenu's text; a nested submenu would not include its parent's name.
    juce::String path; // "" at the top level, else the submenu's name
    int id;
    juce::String text;
    bool enabled, ticked, header, separator, submenu;

    // Every field is compared, so a changed flag alone fails the test.
    bool operator== (const MenuLine& o) const
    {
        return path == o.path && id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked
               && header == o.header && separator == o.separator && submenu == o.submenu;
    }
};

// Lets gtest print each line readably when two menus differ.
std::ostream& operator<< (std::ostream& os, const MenuLine& l)
{
    return os << "[" << l.path << "] " << l.id << " \"" << l.text << "\"" << (l.enabled ? "" : " disabled")
              << (l.ticked ? " ticked" : "") << (l.header ? " header" : "") << (l.separator ? " separator" : "")
              << (l.submenu ? " submenu" : "");
}

// An ordinary item, neither header, separator nor submenu; header, separator and submenu below all
// use id 0.
MenuLine item (const char* path, int id, const char* text, bool enabled = true, bool ticked = false)
{
    return { path, id, text, enabled, ticked, false, false, false };
}

MenuLine header (const char* text) { return { "", 0, text, true, false, true, false, false }; }
MenuLine separator() { return { "", 0, "", true, false, false, true, false }; }
MenuLine submenu (const char* text, bool enabled = true) { return { "", 0, text, enabled, false, false, false, true }; }

// Depth first: a submenu's own line comes before its items, in the order a user reads them.
void flatten (const juce::PopupMenu& menu, const juce::String& path, std::vector<MenuLine>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        lines.push_back ({ path, i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr });

        if (i.subMenu != nullptr)
            flatten (*i.subMenu, i.text, lines);
    }
}

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    flatten (menu, {}, lines);
    return lines;
}

/** A matrix of the product's shape with one destination, "Filter Cutoff", and its parameter. */
struct MenuFixture : quillon::OrbAudioParameter::Listener
{
    // The matrix is given the processor's callback lock so that menu edits take it, as
    // EditsHoldTheCallbackLock checks. "Filter Cutoff" follows "---" and so is destination 1, and
    // "Resonance" is 2.
    MenuFixture()
    {
        matrix.setCallbackLock (&processor.getCallbackLock());
        const auto destination = matrix.addDestinationName ("Filter Cutoff");
        matrix.addDestinationName ("Resonance");
        cutoff.setModulationDestination (&matrix, destination);
        // Registered so that parameterMenuItemChosen fills chosen.
        cutoff.addListener (this);
    }

    // Unregistered before the parameter and the other members are destroyed.
    ~MenuFixture() override { cutoff.removeListener (this); }

    void parameterChanged (quillon::OrbAudioParameter*) override {}
    void parameterMenuItemChosen (quillon::OrbAudioParameter*, int id) override { chosen.add (id); }

    // The destination defaults to 1, the cut-off. The names are looked up by index so the route
    // shows the same text as the lists.
    void route (int row, int source, int destination = 1)
    {
        matrix.setConnection (row, source, destination, matrix.getSourceNames()[source],
                              matrix.getDestinationNames()[destination]);
    }

    const quillon::ModulationMatrixState::Route& row (int r) const { return matrix.getRoute (r); }

    vorlune::test::MinimalProcessor processor;
    quillon::ModulationMatrixState matrix { { "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, { "---" } };
    quillon::OrbAudioParameter cutoff { "filCut", "Filter Cutoff", 1000.0f, 20.0f, 20000.0f, 0.0f, 1.0f };
    juce::Array<int> chosen;
};

} // namespace

//==============================================================================
TEST (ContextMenu, ParameterWithoutModulationOffersOnlyTheMidiItemsDisabled)
{
    quillon::OrbAudioParameter plain ("mastGain", "Master Gain", 0.0f, -48.0f, 6.0f, 0.0f, 1.0f);

    const std::vector<MenuLine> expected {
        header ("Options"),
        item ("", 1, "Midi Learn", false),
        item ("", 2, "Midi Unlearn", false),
    };
    // A parameter with no modulation destination gets only the header and the two disabled MIDI
    // items.
    EXPECT_EQ (linesOf (plain.createContextMenu (nullptr)), expected);
}

TEST (ContextMenu, DestinationWithoutRoutes)
{
    MenuFixture f;

    const std::vector<MenuLine> expected {
        header ("Options"),
        item ("", 1, "Midi Learn", false),
        item ("", 2, "Midi Unlearn", false),
        separator(),
        submenu ("Add Modulation Source"),
        item ("Add Modulation Source", 3, "Mod Env 1"),
        item ("Add Modulation Source", 4, "Mod Env 2"),
        item ("Add Modulation Source", 5, "LFO 1"),
        item ("Add Modulation Source", 6, "LFO 2"),
        submenu ("Remove Modulation Source", false),
        item ("", 7, "Remove All Modulation Sources", false),
    };
    EXPECT_EQ (linesOf (f.cutoff.createContextMenu (nullptr)), expected);
}

TEST (ContextMenu, TwoRoutesAreListedInRowOrder)
{
    MenuFixture f;
    // Rows are added out of order (8, then 1), and the menu lists them by row, so Mod Env 1 comes
    // first.
    f.route (8, lfo1);
    f.route (1, modEnv1);
    f.route (2, modEnv1, 2); // another parameter's route is not listed
    // Row 8 is disabled, so LFO 1's Disable item is the ticked one.
    f.matrix.setRowEnabled (8, false);

    const std::vector<MenuLine> expected {
        header ("Options"),
        item ("", 1, "Midi Learn", false),
        item ("", 2, "Midi Unlearn", false),
        separator(),
        header ("Modulation Sources"),
        submenu ("Mod Env 1"),
        item ("Mod Env 1", 3, "Enable", true, true),
        item ("Mod Env 1", 4, "Disable", true, false),
        submenu ("LFO 1"),
        item ("LFO 1", 5, "Enable", true, false),
        item ("LFO 1", 6, "Disable", true, true),
        separator(),
        submenu ("Add Modulation Source"),
        item ("Add Modulation Source", 7, "Mod Env 1"),
        item ("Add Modulation Source", 8, "Mod Env 2"),
        item ("Add Modulation Source", 9, "LFO 1"),
        item ("Add Modulation Source", 10, "LFO 2"),
        submenu ("Remove Modulation Source"),
        item ("Remove Modulation Source", 11, "Mod Env 1"),
        item ("Remove Modulation Source", 12, "LFO 1"),
        item ("", 13, "Remove All Modulation Sources"),
    };
    EXPECT_EQ (linesOf (f.cutoff.createContextMenu (nullptr)), expected);
}

//==============================================================================
TEST (ContextMenu, EnableDisableAddAndRemoveEditTheMatrix)
{
    MenuFixture f;
    f.route (8, lfo1);
    f.route (1, modEnv1);

    // With two routes, ids 3 and 4 enable and disable row 1 and ids 5 and 6 do the same for row 8.
    // Each call returns the id it handled.
    EXPECT_EQ (f.cutoff.performContextMenuAction (4), 4);
    EXPECT_FALSE (f.row (1).enabled) << "Disable of the first route (row 1)";
    EXPECT_EQ (f.cutoff.performContextMenuAction (3), 3);
    EXPECT_TRUE (f.row (1).enabled);
    EXPECT_EQ (f.cutoff.performContextMenuAction (6), 6);
    EXPECT_FALSE (f.row (8).enabled) << "Disable of the second route (row 8)";

    // Add LFO 1: its first free row of 8 to 11.
    EXPECT_EQ (f.cutoff.performContextMenuAction (9), 9);
    // Row 8 already routes LFO 1, so the add takes row 9.
    EXPECT_EQ (f.row (9).source, lfo1);
    EXPECT_EQ (f.row (9).destination, 1);
    EXPECT_EQ (f.row (9).sourceName, "LFO 1");
    EXPECT_EQ (f.row (9).destinationName, "Filter Cutoff");
    EXPECT_TRUE (f.row (9).enabled);

    // Now three routes (rows 1, 8, 9): remove ids start at 3 + 6 + 4 = 13; 13 is row 1's.
    EXPECT_EQ (f.cutoff.performContextMenuAction (13), 13);
    // Removing sets the destination back to "---" and disables the row, but keeps its source.
    EXPECT_EQ (f.row (1).destination, 0);
    EXPECT_EQ (f.row (1).destinationName, "---");
    EXPECT_EQ (f.row (1).source, modEnv1) << "a source's own row keeps its source";
    EXPECT_EQ (f.row (1).sourceName, "Mod Env 1");
    EXPECT_FALSE (f.row (1).enabled);

    // Two routes left (8, 9): remove all is 3 + 4 + 4 + 2 = 13.
    EXPECT_EQ (f.cutoff.performContextMenuAction (13), 13);

    // No row may still point at destination 1 after remove-all.
    for (int r = 0; r < f.matrix.getNumRoutes(); ++r)
        EXPECT_NE (f.row (r).destination, 1) << "row " << r;

    // Remove-all keeps the sources, as single removal does.
    EXPECT_EQ (f.row (8).source, lfo1);
    // Id 0 is a dismissed menu; it returns 0.
    EXPECT_EQ (f.cutoff.performContextMenuAction (0), 0) << "dismissed";
}

TEST (ContextMenu, AddingASourceWhoseRowsAreAllTakenChangesNothing)
{
    MenuFixture f;

    // Takes rows 8 to 11, the rows an add of LFO 1 can use.
    for (int r = 8; r < 12; ++r)
        f.route (r, lfo1, 2); // LFO 1's four rows go to another destination

    // No route here: add LFO 1 is id 5. Other sources' rows are free but never borrowed.
    f.cutoff.contextMenuFinished (5);
    EXPECT_TRUE (f.chosen.isEmpty()) << "listeners are not told";

    for (int r = 0; r < f.matrix.getNumRoutes(); ++r)
        EXPECT_NE (f.row (r).destination, 1) << "row " << r;

    // A choice that did something is announced.
    f.cutoff.contextMenuFinished (3);
    EXPECT_EQ (f.chosen, juce::Array<int> ({ 3 }));
    EXPECT_EQ (f.row (0).destination, 1);
}

TEST (ContextMenu, EditsHoldTheCallbackLock)
{
    // Probes the lock from inside each row callback, that is, while the matrix edit is still under
    // way.
    struct LockProbe : quillon::ModulationMatrixState::Listener
    {
        explicit LockProbe (const juce::CriticalSection& l) : lock (l) {}

        void rowChanged (quillon::ModulationMatrixState::Route&, bool) override { probe(); }
        void sourceUsageChanged (int, bool, bool) override {}
        void matrixChanged() override {}
        void rowUpdated (quillon::ModulationMatrixState::Route&) override { probe(); }

        // Another thread (the audio thread's stand-in) must not get the lock during an edit.
        void probe()
        {
            // A second thread is used because a CriticalSection is re-entrant, so tryEnter on the
            // editing thread would succeed anyway.
            std::thread other ([this] {
                if (lock.tryEnter())
                {
                    ++takenDuringEdit;
                    lock.exit();
                }
            });
            other.join();
            ++calls;
        }

        const juce::CriticalSection& lock;
        int calls = 0, takenDuringEdit = 0;
    };

    MenuFixture f;
    f.route (1, modEnv1);
    LockProbe probe (f.processor.getCallbackLock());
    f.matrix.addListener (&probe);

    // With one route, 3 and 4 are its enable and disable and LFO 1's add is 7. After the add there
    // are two routes, so remove-all is 3 + 4 + 4 + 2 = 13.
    for (int id : { 4, 3, 7, 13 }) // disable, enable, add LFO 1, then remove all (two routes)
        f.cutoff.performContextMenuAction (id);

    f.matrix.removeListener (&probe);
    // Makes sure the probe actually ran, so a count of zero below means something.
    EXPECT_GT (probe.calls, 0);
    EXPECT_EQ (probe.takenDuringEdit, 0);
}

TEST (ContextMenu, RightClickShowsTheMenuWithoutBlockingAndDismissingEndsIt)
{
    MenuFixture f;
    juce::Slider slider;
    slider.setSize (60, 60);
    // Attached so that the parameter listens to the slider's mouse.
    f.cutoff.attachSlider (slider);

    // The parameter hears its slider's press as the slider's mouse listener.
    vorlune::test::SyntheticMouse (slider, &f.cutoff).press ({ 10, 10 }, vorlune::test::rightButton);

    // Right-click has returned while the menu is still open, so showing it did not block.
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the menu is open";

    juce::PopupMenu::dismissAllActiveMenus();
    // The menu closes asynchronously, so messages are pumped until no modal component is left.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([] { return ! vorlune::test::isModalComponentOpen(); }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (f.chosen.isEmpty()) << "dismissed: nothing chosen";
    // Detached before the slider, which is declared after the fixture, is destroyed.
    f.cutoff.detachControls();
}
