/*
 * Drives the preset browser, the save overlay, the info screen and bank archive export and import
 * against the processor harness's real plug-in state, with the presets root set to a scratch
 * folder. PresetBrowserTest builds a bare browser, wires a Recorder as its listener and reads the
 * results back from the disk with tree(), from the recorded events, from the plug-in state and
 * from component snapshots. WindowBrowserTest extends it to open the real editor and drive the
 * browser and overlays the main window owns, and to restore host state chunks built by song().
 * Bank selections, loads and zip work finish on the message loop, so almost every action is
 * followed by runMessagesFor or runMessagesUntil before anything is checked.
 */
#include "support/FileListReader.h"
#include "support/MessageLoop.h"
#include "support/PresetNames.h"
#include "support/ProcessorHarness.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SyntheticMouse.h"

#include "core/BankArchive.h"
#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/main/overlays/InfoScreen.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/main/overlays/SavePresetComponent.h"
#include "ui/toolkit/TypedNameNote.h"
#include "ui/main/browser/ZipThread.h"
#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

using namespace vorlune::test;

// The preset browser and the save and info overlays on the real processor's plug-in state, with
// a presets root in a scratch folder: everything a click writes is read back from the disk.
namespace
{

// Looks only at the direct children of parent, returning the first whose name matches and whose
// dynamic type is Type; a child with the right name but another type is skipped and the search
// goes on, so two children may share a name as long as only one has the asked type.
template <typename Type>
Type& child (juce::Component& parent, const juce::String& name)
{
    // Direct children only: a control nested inside another child component is not found here and
    // needs a child() call on its own parent.
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            if (auto* typed = dynamic_cast<Type*> (c))
                return *typed;

    // ADD_FAILURE alone would let the function run on, but a reference has to be returned, so the
    // exception ends the test body instead; the failure message is already recorded and names the
    // missing child.
    ADD_FAILURE() << "no child named " << name;
    throw std::runtime_error ("missing child");
}

/** Every file and folder under a folder, relative paths, sorted; files carry their size. */
juce::String tree (const juce::File& folder)
{
    juce::StringArray entries;

    // Recursive listing that skips hidden entries and does not follow symlinks; each folder
    // becomes its relative path plus "/" and each file its relative path, a space and its size in
    // bytes, so a bank folder with one preset yields the lines "Trap/" and "Trap/Deep.808Preset
    // 1234".
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*",
                                                juce::File::FollowSymlinks::no))
        entries.add (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : " " + juce::String (f.getSize())));

    // Sorting makes the text independent of the order the file system returns entries in. Two
    // snapshots compare names and sizes only, so a file rewritten with the same length but other
    // content shows no difference here; tests that care about content read the file itself.
    entries.sort (false);
    return entries.joinIntoString ("\n");
}

// Names a file by its parent folder and its base name: root/Trap/Deep.808Preset gives "Trap/Deep",
// and a favourite copy in Favourites/Bass/Sub.808Preset gives "Bass/Sub", not a name that starts
// with "Favourites".
juce::String nameOf (const juce::File& f) { return f.getParentDirectory().getFileName() + "/" + f.getFileNameWithoutExtension(); }

/** What the browser told its listener, one line per call. */
struct Recorder final : PresetBrowser::Listener
{
    // Only the bank folder's own name is recorded, so "bank Trap" is the same whatever the presets
    // root is.
    void bankChanged (const juce::File& bank) override { events.add ("bank " + bank.getFileName()); }
    void presetChanged (const juce::File& preset) override { events.add ("preset " + nameOf (preset)); }

    void savePresetRequested (const juce::String& bank, const juce::String& preset, const juce::String& extension) override
    {
        // The three strings are joined with "|" exactly as the browser passes them, extension
        // included with its dot, giving for example "save Trap|Deeper|.808Preset".
        events.add ("save " + bank + "|" + preset + "|" + extension);
    }

    // Tests compare these lines as text, so the x and y values are turned into strings here in the
    // form juce::String gives them.
    void presetListScrolled (double x, double y) override { events.add ("scroll " + juce::String (x) + "," + juce::String (y)); }

    // Picks out the load events and strips their prefix, so the result is a list like "Trap/B" in
    // call order; bank, save and scroll events are ignored, which lets tests count loads without
    // clearing other events first.
    juce::StringArray loadedPresets() const
    {
        juce::StringArray loaded;

        for (auto& e : events)
            if (e.startsWith ("preset "))
                loaded.add (e.fromFirstOccurrenceOf ("preset ", false, false));

        return loaded;
    }

    // Every listener call in the order it arrived; openBrowser clears it after the asynchronous
    // start-up selection, and tests clear it again before the steps they check.
    juce::StringArray events;
};

// Each of red, green, blue and alpha may differ by at most tolerance on the 0 to 255 scale, so
// with the default of 8 an alpha of 0x33 against 0x38 still counts as near, but 0x33 against 0x3c
// does not.
bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Counts the pixels in area for which matches returns true; the rectangle is half-open, so a 1 by
// 6 area at x 180 covers only column 180 and rows y to y + 5.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> matches)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += matches (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

} // namespace

//==============================================================================
// Each test gets a folder holding "Preset Banks" and nothing else, so anything written outside
// the presets root shows up in the folder around it.
class PresetBrowserTest : public ::testing::Test
{
protected:
    // Builds a fresh folder per test and points the plug-in state at a presets root inside it
    // before any browser exists, so every path the browser derives lies in this folder.
    void SetUp() override
    {
        // getNonexistentChildFile picks a name that does not exist yet (adding a suffix when
        // "browser" is taken) but creates nothing; the createDirectory call two lines down makes
        // both folders at once.
        around = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("browser", "", false);
        root = around.getChildFile ("Preset Banks");
        // ASSERT in SetUp stops the test before its body runs when the scratch folder cannot be
        // made.
        ASSERT_TRUE (root.createDirectory().wasOk());
        // The extension is given without its leading dot here, while preset files are written and
        // expected with ".808Preset".
        state().setPresetFolder (root, "808Preset");
        // The state's XML as it stands after SetUp; writePreset puts exactly this text in every
        // preset it writes, so all those presets hold the same sound and the same size, and tests
        // compare archive entries and file contents against it.
        presetText = state().createXml()->toString();
    }

    // The browser is destroyed before its folder is deleted, so nothing it shows or refers to
    // outlives the files.
    void TearDown() override
    {
        closeBrowser();
        around.deleteRecursively();
    }

    quillon::PluginState& state() { return h.processor().getPluginState(); }

    // A path such as "beta/Bass" becomes root/beta/Bass.808Preset with its folder made on the way;
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    juce::File writePreset (const juce::String& bankAndName)
    {
        const auto file = root.getChildFile (bankAndName + ".808Preset");
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (presetText));
        return file;
    }

    // Replaces any earlier browser, so a test can open several in a row; the wanted bank and
    // preset go to the constructor, and empty strings ask for no particular one.
    PresetBrowser& openBrowser (const juce::String& bank = {}, const juce::String& preset = {})
    {
        closeBrowser();
        // The favourites folder is a folder inside the presets root, which is why it shows up as a
        // bank named "Favourites" once it exists and the banks are refreshed.
        browser = std::make_unique<PresetBrowser> (root.getFullPathName(), root.getChildFile ("Favourites").getFullPathName(),
                                                   quillon::ProductImages::get (quillon::ProductImages::starIcon), bank, preset);
        browser->setLookAndFeel (state().getLookAndFeel());
        // The same size the main window gives its browser, so row positions and pixel coordinates
        // used by the tests match the real layout.
        browser->setBounds (0, 0, 368, 1144);
        // Set after construction but before the message loop runs, so the asynchronous start-up
        // bank selection already finds the plug-in state to tell.
        browser->pluginState = &state();
        browser->addListener (&recorder);

        // The constructor's bank selection arrives asynchronously.
        runMessagesFor (40);
        // Whatever the start-up selection reported is dropped here, so each test sees only the
        // events its own actions cause.
        recorder.events.clear();
        return *browser;
    }

    // Safe to call when no browser is open; both openBrowser and TearDown rely on that.
    void closeBrowser()
    {
        if (browser == nullptr)
            return;

        // Undoes showOnDesktop, if it was called, while the component still exists.
        browser->removeFromDesktop();
        // The look-and-feel belongs to the plug-in state, so the browser is detached from it
        // before being destroyed.
        browser->setLookAndFeel (nullptr);
        browser.reset();
    }

    /** Puts the browser in a window of its own, so its fields can take the keyboard focus. */
    void showOnDesktop()
    {
        // No window style flags: a bare desktop window, enough for the fields to take the keyboard
        // focus.
        browser->addToDesktop (0);
        browser->setVisible (true);
        // Pumped so the new window is shown and can hand out focus before the test types or
        // clicks.
        runMessagesFor (40);
    }

    BrowserSection& list() { return *browser->getPresetList(); }

    // Rows are components that exist only while on screen; this returns the list itself when row r
    // has none, after the EXPECT has already recorded the failure, so callers always get something
    // to click.
    juce::Component& row (int r)
    {
        auto* component = list().getRowComponent (r);
        EXPECT_NE (component, nullptr) << "row " << r << " is not on screen";
        return component != nullptr ? static_cast<juce::Component&> (*component) : list();
    }

    void clickRow (int r)
    {
        // Rows are 34 pixels tall, so a point at y 10 lies well inside row r, and x 40 is clear of
        // the star area at the row's left.
        SyntheticMouse (row (r)).click ({ 40, 10 });
    }

    // A right-button press without a release is what the favourite toggling reacts to in these
    // tests.
    void rightClickRow (int r) { SyntheticMouse (row (r)).press ({ 40, 10 }, rightButton); }

    void click (const juce::String& buttonName)
    {
        // Buttons are found by component name and clicked programmatically; the pump afterwards
        // lets asynchronous selections, loads and notes arrive before anything is checked.
        child<juce::Button> (*browser, buttonName).triggerClick();
        runMessagesFor (40);
    }

    ProcessorHarness h;
    juce::File around, root;
    juce::String presetText;
    Recorder recorder;
    std::unique_ptr<PresetBrowser> browser;
};

//==============================================================================
TEST_F (PresetBrowserTest, ListsBanksAndPresetsSortedWithoutRegardToCase)
{
    // ".hidden" is made to check that hidden folders are not banks, and "Alpha" beside "alpha" to
    // check that names differing only in case are both listed.
    for (auto bank : { "beta", "Alpha", "Gamma", "alpha", ".hidden" })
        root.getChildFile (bank).createDirectory();

    // A file in the root, even a zip, is not a bank: only folders are.
    root.getChildFile ("Trap.zip").replaceWithText ("not a bank");
    writePreset ("beta/Bass 2");
    writePreset ("beta/Bass");
    writePreset ("beta/bass");
    writePreset ("beta/acid");
    writePreset ("beta/Lead.v2");
    // The hidden preset, the .txt file, the sub-folder and the preset inside it are all expected
    // to be left out of the preset list.
    writePreset ("beta/.Hidden");
    root.getChildFile ("beta/notes.txt").replaceWithText ("not a preset");
    root.getChildFile ("beta/Sub").createDirectory();
    writePreset ("beta/Sub/Deeper");

    auto& b = openBrowser ("beta", "Bass");
    // Sorting ignores case and keeps both spellings: "Alpha" comes before "alpha", and "Gamma"
    // after "beta" although it starts with a capital.
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "Alpha|alpha|beta|Gamma");
    // "Lead.v2" keeps the dot in its name because only the extension is cut off; "Bass 2" sorts
    // after both spellings of "bass" as the longer name.
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "acid|Bass|bass|Bass 2|Lead.v2");
    EXPECT_EQ (b.getCurrentBank(), "beta");
    EXPECT_EQ (b.getCurrentPreset(), "Bass");
    EXPECT_EQ (child<juce::ComboBox> (b, "bankCombo").getText(), "beta");
    EXPECT_EQ (child<juce::TextEditor> (b, "presetNameEditor").getText(), "Bass");
    // Row 1 is "Bass" in acid, Bass, bass, Bass 2, Lead.v2, so the case-exact name picked the
    // right row.
    EXPECT_EQ (list().getSelectedRow(), 1);

    // The asynchronous bank selection told the plug-in state, and loaded nothing.
    EXPECT_EQ (state().getBankName(), "beta");
    // An empty juce::File means no preset file is loaded yet: opening the browser selects without
    // loading.
    EXPECT_EQ (state().getCurrentPresetFile(), juce::File());

    // Clicking Bass loads the file of Bass, not Bass 2 or bass.
    clickRow (1);
    EXPECT_EQ (state().getCurrentPresetFile(), root.getChildFile ("beta/Bass.808Preset"));
    EXPECT_EQ (state().getPresetName(), "Bass");

    // A bank or preset that is not there falls back to the first of each.
    auto& fallback = openBrowser ("Missing", "Nothing");
    EXPECT_EQ (fallback.getCurrentBank(), "Alpha");
    EXPECT_EQ (fallback.getCurrentPreset(), "");
    EXPECT_EQ (fallback.getPresets().size(), 0);
}

TEST_F (PresetBrowserTest, PresetsRootWithoutBanksListsItsOwnPresetsAndCannotExport)
{
    writePreset ("Loose");
    // The asked bank and preset do not exist and there are no bank folders at all, so the presets
    // listed are the root's own files.
    auto& b = openBrowser ("Arps", "Init");
    EXPECT_TRUE (b.getBanks().isEmpty());
    EXPECT_EQ (b.getCurrentBank(), "");
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Loose");
    EXPECT_EQ (b.getCurrentBankFolder(), juce::File());

    // start takes a path, whether to import (true) or export (false), and the presets root, and
    // reports in its Result whether it could begin.
    ZipThread zipThread;
    // Exporting from the empty bank folder, an empty path, is refused, and so is exporting the
    // presets root itself.
    EXPECT_TRUE (zipThread.start (b.getCurrentBankFolder().getFullPathName(), false, b.getPresetsRoot()).failed());
    EXPECT_TRUE (zipThread.start (root.getFullPathName(), false, b.getPresetsRoot()).failed());
    // The tree holds only the loose preset, so neither refused export wrote an archive.
    EXPECT_EQ (tree (root), "Loose.808Preset " + juce::String (root.getChildFile ("Loose.808Preset").getSize()));
}

TEST_F (PresetBrowserTest, SecondClickOnTheLoadedRowDoesNotReloadIt)
{
    for (auto name : { "A", "B", "C" })
        writePreset (juce::String ("Trap/") + name);

    openBrowser ("Trap", "B");

    // openBrowser selected B without loading it, so this first click loads it and the second click
    // on the same row does nothing.
    clickRow (1);
    clickRow (1);
    EXPECT_EQ (recorder.loadedPresets().joinIntoString (","), "Trap/B") << "the first click loads, the second does not";

    clickRow (2);
    // Once another preset has been loaded, clicking B again loads it again.
    clickRow (1);
    EXPECT_EQ (recorder.loadedPresets().joinIntoString (","), "Trap/B,Trap/C,Trap/B");

    clickRow (1);
    // Only three rows of 34 pixels exist, ending at y 102, so a point at y 800 lies on the list
    // itself and not on any row.
    ASSERT_EQ (list().getComponentAt (40, 800), &list()) << "a press below the rows reaches the list itself";
    // A press on the empty part of the list is expected to re-arm loading, so the next click on
    // the already loaded row loads it once more.
    SyntheticMouse (list()).press ({ 40, 800 });
    clickRow (1);
    EXPECT_EQ (recorder.loadedPresets().joinIntoString (","), "Trap/B,Trap/C,Trap/B,Trap/B")
        << "a click below the rows arms the reload";
    EXPECT_EQ (state().getCurrentPresetFile(), root.getChildFile ("Trap/B.808Preset"));
}

// A preset file the plug-in state refuses (over its size cap, or not a preset) leaves the sound,
// the selection and the name field as they were, and the note names the refused file.
TEST_F (PresetBrowserTest, RefusedPresetFileKeepsTheLoadedPresetSelectedAndNamesTheFile)
{
    writePreset ("A/Good");
    writePreset ("B/Deep");
    ASSERT_TRUE (root.getChildFile ("B/Broken.808Preset").replaceWithText ("this is not xml <<<"));
    const auto huge = writePreset ("B/Huge");
    // resize_file pads the file past the state's cap by one byte, so the refusal comes from the
    // size limit and not from bad content.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) quillon::PluginState::maxPresetFileBytes + 1);

    auto& b = openBrowser ("A", "Good");
    // Row 0 is the only preset of bank A, and this click is the one load the rest of the test
    // starts from.
    clickRow (0);
    ASSERT_EQ (recorder.loadedPresets().joinIntoString (","), "A/Good");
    // Changed after the load, so the value stands for unsaved edits that a refused load must not
    // overwrite.
    state().getParameter (ParameterIDs::filCut)->setValue (0.3f); // the sound playing now

    // Checks every place a refused load could show through: the browser's bank and preset, the
    // selected row, the name field, the plug-in state's names, the cut-off and the absence of load
    // events.
    const auto expectNothingMoved = [&] (const juce::String& bank, const juce::String& preset, int row) {
        EXPECT_EQ (b.getCurrentBank(), bank);
        EXPECT_EQ (b.getCurrentPreset(), preset);
        EXPECT_EQ (list().getSelectedRow(), row);
        EXPECT_EQ (child<juce::TextEditor> (b, "presetNameEditor").getText(), preset);
        EXPECT_EQ (state().getBankName() + "/" + state().getPresetName(), bank + "/" + preset);
        EXPECT_NEAR (state().getParameter (ParameterIDs::filCut)->getValue(), 0.3f, 1.0e-6f);
        EXPECT_EQ (recorder.loadedPresets().size(), 0);
    };

    // Stepping on from the last preset of A into B's first, which is refused: back in A.
    recorder.events.clear();
    // Good is A's last preset, so stepping on goes to B's first in sorted order, which is Broken;
    // the load is refused and the browser goes back to A with Good still selected.
    click ("nextPresetButton");
    expectNothingMoved ("A", "Good", 0);
    EXPECT_EQ (child<juce::ComboBox> (b, "bankCombo").getText(), "A");
    EXPECT_TRUE (b.getLoadProblem().contains ("\"Broken.808Preset\"")) << b.getLoadProblem();

    // Clicking refused rows of B while B/Deep is loaded.
    b.selectBank ("B");
    b.selectPreset ("Deep", true);
    state().getParameter (ParameterIDs::filCut)->setValue (0.3f);
    recorder.events.clear();
    // Sorted rows give Broken at 0, Deep at 1 and Huge at 2, which the refused cases and the final
    // row 1 click depend on.
    ASSERT_EQ (b.getPresets().joinIntoString ("|"), "Broken|Deep|Huge");

    // Only the start of each note is compared; the size refusal must also say why, while the text
    // after "was not loaded" for the broken file is not checked.
    const std::vector<std::pair<int, juce::String>> refused { { 2, "\"Huge.808Preset\" was not loaded: it is larger than" },
                                                              { 0, "\"Broken.808Preset\" was not loaded" } };

    for (const auto& [row, message] : refused)
    {
        SCOPED_TRACE (message.toStdString());
        clickRow (row);
        expectNothingMoved ("B", "Deep", 1);
        EXPECT_TRUE (b.getLoadProblem().startsWith (message)) << b.getLoadProblem();
        // A load problem is kept apart from a name problem, though the same "nameProblem" note
        // shows it.
        EXPECT_EQ (b.getNameProblem(), "");
        EXPECT_TRUE (child<TypedNameNote> (b, "nameProblem").isVisible());
    }

    // The next preset that loads takes the note away.
    clickRow (1);
    b.selectPreset ("Deep", true);
    EXPECT_EQ (b.getLoadProblem(), "");
    EXPECT_EQ (recorder.loadedPresets().joinIntoString (","), "B/Deep");
}

TEST_F (PresetBrowserTest, SteppingRunsOnIntoTheNeighbouringBanksAndWrapsInTheFirstAndLast)
{
    // Three banks with two, two and one presets, so stepping crosses bank borders in both
    // directions and meets a single-preset bank at the end.
    for (auto name : { "A/a1", "A/a2", "B/b1", "B/b2", "C/c1" })
        writePreset (name);

    openBrowser ("A", "a2");

    for (int i = 0; i < 4; ++i)
        click ("nextPresetButton");

    // Four steps from A/a2: into B for b1, then b2, then C's only preset c1; the fourth step has
    // nowhere further to go and loads c1 again.
    EXPECT_EQ (recorder.loadedPresets().joinIntoString (","), "B/b1,B/b2,C/c1,C/c1")
        << "down from the last preset of the last bank stays in that bank";
    EXPECT_EQ (browser->getCurrentBank(), "C");
    EXPECT_EQ (state().getBankName(), "C");

    recorder.events.clear();

    for (int i = 0; i < 5; ++i)
        click ("previousPresetButton");

    // Five steps back from c1 give b2, b1, a2 and a1, and the fifth, from the first preset of the
    // first bank, wraps to that bank's last, a2.
    EXPECT_EQ (recorder.loadedPresets().joinIntoString (","), "B/b2,B/b1,A/a2,A/a1,A/a2")
        << "up from the first preset of the first bank loads that bank's last";
    EXPECT_EQ (child<juce::ComboBox> (*browser, "bankCombo").getText(), "A");
    EXPECT_EQ (list().getSelectedRow(), 1);
    EXPECT_EQ (state().getCurrentPresetFile(), root.getChildFile ("A/a2.808Preset"));

    // The bank arrows select banks without loading, and stop at the ends.
    recorder.events.clear();
    click ("nextBankButton");
    click ("nextBankButton");
    click ("nextBankButton");
    click ("previousBankButton");
    // A to B to C, a third step stays on the last bank C, and one step back gives B; the loaded
    // preset file is untouched throughout.
    EXPECT_EQ (browser->getCurrentBank(), "B");
    EXPECT_TRUE (recorder.loadedPresets().isEmpty());
    EXPECT_EQ (state().getCurrentPresetFile(), root.getChildFile ("A/a2.808Preset"));
}

TEST_F (PresetBrowserTest, SelectedRowIsScrolledIntoViewAndScrollingIsReported)
{
    // Padding to two digits makes the name order p00 to p59 also the numeric order, so row n holds
    // preset n.
    for (int i = 0; i < 60; ++i)
        writePreset ("Many/p" + juce::String (i).paddedLeft ('0', 2));

    openBrowser ("Many", "p59");
    const auto view = list().getViewport()->getViewArea();
    // With 34-pixel rows the bottom of row 59 is at 60 times 34, 2040, and the view is scrolled so
    // that row just fits at its bottom.
    EXPECT_EQ (view.getBottom(), 60 * 34) << "the last row's bottom is at the view's bottom";

    browser->selectPreset ("p10", false);
    // p10 lies above the view, so selecting it puts its top, 10 times 34 = 340, at the top of the
    // view; the false argument is passed where the start-up selection used a name.
    EXPECT_EQ (list().getViewport()->getViewPositionY(), 10 * 34) << "a row above the view goes to its top";

    // Moving the scroll bar stands in for the user scrolling; the listener then gets the new view
    // position, x 0 and y 100.
    list().getVerticalScrollBar().setCurrentRangeStart (100.0);
    runMessagesFor (40);
    EXPECT_TRUE (recorder.events.contains ("scroll 0,100")) << recorder.events.joinIntoString ("; ");
}

//==============================================================================
TEST_F (PresetBrowserTest, SavingUnderANewNameWritesListsSelectsAndLoadsIt)
{
    writePreset ("Trap/Deep");
    auto& b = openBrowser ("Trap", "Deep");
    auto& field = child<juce::TextEditor> (b, "presetNameEditor");

    // Set before the save so the written file can be told apart from the preset it was saved from.
    state().getParameter (ParameterIDs::filCut)->setValue (0.25f);
    field.setText ("Deeper", false);
    click ("savePresetButton");

    const auto saved = root.getChildFile ("Trap/Deeper.808Preset");
    ASSERT_TRUE (saved.existsAsFile());
    // Saved presets are XML whose attributes carry the parameter values by parameter ID, so the
    // cut-off is read straight off the file.
    EXPECT_NEAR (juce::parseXML (saved)->getDoubleAttribute (ParameterIDs::filCut), 0.25, 1.0e-6);
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep|Deeper");
    EXPECT_EQ (b.getCurrentPreset(), "Deeper");
    EXPECT_EQ (list().getSelectedRow(), 1);
    // Saving under a new name also loads the new file, which the listener hears as a preset
    // change.
    EXPECT_EQ (recorder.loadedPresets().joinIntoString ("; "), "Trap/Deeper");
    EXPECT_EQ (state().getCurrentPresetFile(), saved);

    // Under the selected preset's name nothing is written: the listeners are asked instead.
    const auto before = tree (around);
    recorder.events.clear();
    click ("savePresetButton");
    EXPECT_EQ (recorder.events.joinIntoString ("; "), "save Trap|Deeper|.808Preset");
    EXPECT_EQ (tree (around), before);

    // A name that differs only in case is another preset.
    field.setText ("deeper", false);
    click ("savePresetButton");
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep|Deeper|deeper");
    EXPECT_EQ (b.getCurrentPreset(), "deeper");
}

// Every typed name becomes a file or folder name inside the presets root, or nothing at all.
TEST_F (PresetBrowserTest, TypedNamesNeverLeaveTheirFolder)
{
    writePreset ("Trap/Deep");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // typedNames() comes from the test support header; each case carries a name and whether it is
    // accepted as a bank name and as a preset name.
    for (const auto& c : typedNames())
    {
        SCOPED_TRACE (c.name.quoted().toStdString());

        // Every name is tried once as a bank and once as a preset, each time in a freshly opened
        // browser so no earlier note or selection carries over.
        for (const bool bank : { false, true })
        {
            SCOPED_TRACE (bank ? "bank" : "preset");
            auto& b = openBrowser ("Trap", "Deep");
            // Needed for the focus check in the refused branch, since a component off the desktop
            // cannot take the keyboard focus.
            showOnDesktop();
            auto& field = child<juce::TextEditor> (b, bank ? "bankNameEditor" : "presetNameEditor");
            const auto before = tree (around);
            // The whole home folder is also snapshotted, since an escaping name could land there
            // rather than next to the presets root.
            const auto homeBefore = tree (home);

            field.setText (c.name, false);
            click (bank ? "createBankButton" : "savePresetButton");

            // Joined as text: getChildFile would take "~" for the home folder.
            const auto expected = juce::File (root.getFullPathName() + (bank ? "/" + c.name : "/Trap/" + c.name + ".808Preset"));

            if (bank ? c.bankAccepted : c.presetAccepted)
            {
                EXPECT_TRUE (bank ? expected.isDirectory() : expected.existsAsFile()) << expected.getFullPathName();
                EXPECT_EQ (b.getNameProblem(), "");
                EXPECT_EQ (bank ? b.getCurrentBank() : b.getCurrentPreset(), c.name);

                if (bank)
                    EXPECT_EQ (state().getBankName(), c.name);
                else
                    EXPECT_EQ (state().getCurrentPresetFile(), expected);

                // The accepted file or folder is removed again, so the next name starts from the
                // same disk and the tree comparison proves nothing else was made.
                bank ? expected.deleteRecursively() : expected.deleteFile();
                EXPECT_EQ (tree (around), before) << "nothing else was written";
            }
            else
            {
                EXPECT_EQ (tree (around), before);
                EXPECT_NE (b.getNameProblem(), "") << "the refusal says why";
                // A refused name leaves the field focused so the user can correct it straight
                // away.
                EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &field) << "the field keeps the focus";
                EXPECT_EQ (b.getCurrentBank(), "Trap");
                EXPECT_EQ (b.getCurrentPreset(), "Deep");
            }

            EXPECT_EQ (tree (home), homeBefore) << "nothing was written outside the presets root";
        }
    }
}

TEST_F (PresetBrowserTest, EmptyNamesTakeTheFocusAndCreatingABankReusesOrReports)
{
    writePreset ("Trap/Deep");
    auto& b = openBrowser ("Trap", "Deep");
    showOnDesktop();
    const auto before = tree (around);
    auto& bankField = child<juce::TextEditor> (b, "bankNameEditor");
    auto& presetField = child<juce::TextEditor> (b, "presetNameEditor");

    // An empty name does nothing but move the focus to the field concerned, with no note, no file
    // and no event.
    presetField.setText ("", false);
    click ("savePresetButton");
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &presetField);
    click ("createBankButton");
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &bankField);
    EXPECT_EQ (b.getNameProblem(), "") << "an empty field needs no explanation";
    EXPECT_EQ (tree (around), before);
    EXPECT_TRUE (recorder.events.isEmpty());

    // Return in the field creates the bank; an existing folder is reused with its presets.
    bankField.setText ("Trap", false);
    // keyPressed is called on the field directly, so Return is handled as the field's own key
    // without a desktop window taking part.
    bankField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessagesFor (40);
    // Trap already exists, so creating it writes nothing and just selects that bank with its
    // preset.
    EXPECT_EQ (tree (around), before);
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep");
    EXPECT_TRUE (recorder.events.contains ("bank Trap"));

    bankField.setText ("New Bank", false);
    bankField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessagesFor (40);
    EXPECT_TRUE (root.getChildFile ("New Bank").isDirectory());
    // The new folder is listed at once and sorted before Trap, and the bank selector shows it.
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "New Bank|Trap");
    EXPECT_EQ (child<juce::ComboBox> (b, "bankCombo").getText(), "New Bank");
    EXPECT_EQ (bankField.getText(), "New Bank") << "the typed text stays";

    // A file in the way of the folder is reported and left alone.
    root.getChildFile ("Taken").replaceWithText ("a file");
    bankField.setText ("Taken", false);
    click ("createBankButton");
    EXPECT_TRUE (root.getChildFile ("Taken").existsAsFile());
    EXPECT_NE (b.getNameProblem(), "");
    EXPECT_EQ (b.getCurrentBank(), "New Bank");

    // Typing again takes the note away.
    bankField.insertTextAtCaret ("2");
    runMessagesFor (40);
    EXPECT_EQ (b.getNameProblem(), "");
}

//==============================================================================
TEST_F (PresetBrowserTest, RightClicksCopyAndRemoveFavourites)
{
    const auto deep = writePreset ("Trap/Deep");
    writePreset ("Trap/Low");
    writePreset ("Bass/Sub");
    // The appended comment makes this file differ from every other preset, so the comparison below
    // shows that the favourite is a byte copy of this file and not a fresh save of the state.
    deep.appendText ("<!-- the favourite copy is this exact file -->");

    auto& b = openBrowser ("Trap", "Deep");
    // Favourites are kept per bank in a folder of the bank's name under Favourites.
    const auto folder = root.getChildFile ("Favourites/Trap");

    rightClickRow (0);
    ASSERT_TRUE (folder.getChildFile ("Deep.808Preset").existsAsFile());
    EXPECT_EQ (folder.getChildFile ("Deep.808Preset").loadFileAsString(), deep.loadFileAsString());
    EXPECT_EQ (b.getFavourites().joinIntoString ("|"), "Deep");
    EXPECT_TRUE (recorder.events.isEmpty()) << "a right-click loads nothing";
    EXPECT_EQ (list().getSelectedRow(), 0) << "nor does it move the selection";

    // Right-clicks toggle: row 1 adds Low, then row 0 removes Deep again.
    rightClickRow (1);
    rightClickRow (0);
    EXPECT_FALSE (folder.getChildFile ("Deep.808Preset").exists());
    EXPECT_TRUE (folder.getChildFile ("Low.808Preset").existsAsFile());
    EXPECT_EQ (b.getFavourites().joinIntoString ("|"), "Low");

    // Removing the last favourite of a bank also removes that bank's now-empty folder.
    rightClickRow (1);
    EXPECT_FALSE (folder.exists()) << "the last favourite takes its empty folder with it";
    EXPECT_TRUE (b.getFavourites().isEmpty());

    // A folder holding something else than favourites is kept.
    rightClickRow (0);
    folder.getChildFile ("keep.txt").replaceWithText ("not a favourite");
    rightClickRow (0);
    EXPECT_TRUE (folder.isDirectory());
    folder.getChildFile ("keep.txt").deleteFile();

    // The favourites of every bank, listed in the bank "Favourites", where right-clicks do nothing.
    rightClickRow (0);
    b.selectBank ("Bass");
    rightClickRow (0);
    EXPECT_EQ (b.getFavourites().joinIntoString ("|"), "Sub");
    // The Favourites folder now exists inside the root, so refreshing lists it as a bank and
    // selects it.
    b.refreshBanks ("Favourites");
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "Bass|Favourites|Trap");
    EXPECT_EQ (b.getCurrentBank(), "Favourites");
    // The Favourites bank flattens every bank's favourites into one list: Deep from Trap and Sub
    // from Bass.
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep|Sub");

    const auto before = tree (around);
    rightClickRow (0);
    rightClickRow (1);
    // Right-clicks inside the Favourites bank change nothing on the disk.
    EXPECT_EQ (tree (around), before);

    clickRow (1);
    // The load comes from the copy in the favourites folder, not from the bank's own file.
    EXPECT_EQ (state().getCurrentPresetFile(), root.getChildFile ("Favourites/Bass/Sub.808Preset"));
    EXPECT_FALSE (b.favouritesHint);

    // An empty favourites bank shows how to fill it.
    root.getChildFile ("Favourites/Bass/Sub.808Preset").deleteFile();
    root.getChildFile ("Favourites/Trap/Deep.808Preset").deleteFile();
    b.rescan();
    EXPECT_TRUE (b.favouritesHint);
}

TEST_F (PresetBrowserTest, RowsPaintSelectionHoverAndFavouriteStar)
{
    for (auto name : { "A", "B", "C" })
        writePreset (juce::String ("Trap/") + name);

    openBrowser ("Trap", "A");
    // Row 2, preset C, becomes a favourite so its row should carry the star.
    rightClickRow (2);
    // Set directly to stand in for a hover over row 1 without moving a mouse.
    list().rowUnderMouse = 1;

    // The true argument includes child components, so the snapshot shows the rows as they paint
    // themselves.
    const auto image = list().createComponentSnapshot (list().getLocalBounds(), true, 1.0f);
    const auto accent = list().findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId).withAlpha (1.0f);

    // y 17 is the middle of row 0, the selected preset A, drawn in the opaque accent colour.
    EXPECT_TRUE (near (image.getPixelAt (300, 17), accent)) << "the selected row is filled in the accent";
    // Row 1 lies 34 to 67, so y 51 is its middle: the hovered row carries the accent at alpha
    // 0x33.
    EXPECT_TRUE (near (image.getPixelAt (300, 34 + 17), accent.withAlpha ((juce::uint8) 0x33)))
        << "the row under the mouse is tinted: " << image.getPixelAt (300, 34 + 17).toDisplayString (true);
    // Row 2 is neither selected nor hovered, so its background at x 300 stays fully transparent.
    EXPECT_EQ (image.getPixelAt (300, 68 + 17).getAlpha(), 0) << "other rows are clear";

    const auto isStar = [] (juce::Colour c) { return c.getAlpha() > 128; };
    // The star sits in an 18 by 18 square 8 pixels in from row 2's top-left corner; more than 40
    // mostly opaque pixels there count as the star being drawn.
    EXPECT_GT (countPixels (image, { 8, 68 + 8, 18, 18 }, isStar), 40) << "the favourite carries the star";
    // The same square in row 1 must show only the hover tint, so any other pixel would mean a
    // stray star.
    EXPECT_EQ (countPixels (image, { 8, 34 + 8, 18, 18 }, [&] (juce::Colour c) { return ! near (c, accent.withAlpha ((juce::uint8) 0x33)); }), 0)
        << "a row that is no favourite has no star";
}

//==============================================================================
TEST_F (PresetBrowserTest, SaveOverlayOverridesTheSelectedPresetOrSavesANewOne)
{
    const auto deep = writePreset ("Trap/Deep");
    auto& b = openBrowser ("Trap", "Deep");

    // An overlay of its own, not placed in a window, wired to the bare browser and told the bank,
    // preset and extension the save is about.
    SavePresetComponent overlay;
    overlay.setLookAndFeel (state().getLookAndFeel());
    overlay.presetBrowser = &b;
    overlay.setPresetInfo (&state(), "Trap", "Deep", ".808Preset");
    overlay.setVisible (true);
    auto& nameField = child<juce::TextEditor> (overlay, "nameEditor");

    // Override writes exactly the selected preset's file.
    state().getParameter (ParameterIDs::filCut)->setValue (0.125f);
    // The override target is exactly the selected preset's existing file.
    EXPECT_EQ (overlay.getOverrideFile(), deep);
    child<juce::Button> (overlay, "Override").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (overlay.isVisible());
    // Override writes the current state, so the file now holds the cut-off set just before, and no
    // new row appears.
    EXPECT_NEAR (juce::parseXML (deep)->getDoubleAttribute (ParameterIDs::filCut), 0.125, 1.0e-6);
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep");

    // Save with an empty name, a refused name, then Return with a good one.
    const auto before = tree (around);
    overlay.setVisible (true);
    child<juce::Button> (overlay, "Save").triggerClick();
    runMessagesFor (40);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getNameProblem(), "");

    // A path that leaves the bank is refused with a note and writes nothing.
    nameField.setText ("../Escape", false);
    nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessagesFor (40);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_NE (overlay.getNameProblem(), "");
    EXPECT_EQ (tree (around), before);

    // The true argument sends the change notification, which clears the earlier note before Return
    // saves.
    nameField.setText ("Fresh", true);
    nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessagesFor (40);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (root.getChildFile ("Trap/Fresh.808Preset").existsAsFile());
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep|Fresh");
    EXPECT_EQ (b.getCurrentPreset(), "Fresh");
    EXPECT_EQ (list().getSelectedRow(), 1);
    // A new preset saved from the overlay is selected in the browser without any preset change
    // reaching the listeners.
    EXPECT_TRUE (recorder.loadedPresets().isEmpty()) << "selected without telling the listeners";
    EXPECT_EQ (nameField.getText(), "Fresh") << "the typed text stays for the next time";

    // Cancel only hides.
    const auto after = tree (around);
    overlay.setVisible (true);
    child<juce::Button> (overlay, "Cancel").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (tree (around), after);

    // A save that fails keeps the overlay open and says so.
    root.getChildFile ("Trap/Blocked.808Preset").createDirectory();
    overlay.setVisible (true);
    nameField.setText ("Blocked", false);
    child<juce::Button> (overlay, "Save").triggerClick();
    runMessagesFor (40);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_NE (overlay.getNameProblem(), "");
    EXPECT_TRUE (root.getChildFile ("Trap/Blocked.808Preset").isDirectory());
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    EXPECT_TRUE (modal.getModalComponent (0)->getDescription().contains ("a folder is in the way")) << modal.getModalComponent (0)->getDescription();
    // Dismissed here so no alert is left over for later tests.
    modal.cancelAllModalComponents();
    runMessagesFor (20);

    overlay.setLookAndFeel (nullptr);
}

// A save that runs out of room partway is told with its reason where the user started it, and
// nothing shows the preset as saved: the overlay stays open, the list and selection stay.
TEST_F (PresetBrowserTest, SavesThatRunOutOfRoomAreToldAndNotShownAsSaved)
{
    const auto deep = writePreset ("Trap/Deep");
    auto& b = openBrowser ("Trap", "Deep");
    // Taken before any save attempt so each case can show that a failed save leaves the loaded
    // file and name as they were.
    const auto presetFileBefore = state().getCurrentPresetFile();
    const auto nameBefore = state().getPresetName();

    SavePresetComponent overlay;
    overlay.setLookAndFeel (state().getLookAndFeel());
    overlay.presetBrowser = &b;
    overlay.setPresetInfo (&state(), "Trap", "Deep", ".808Preset");
    child<juce::TextEditor> (overlay, "nameEditor").setText ("Fresh", false);
    child<juce::TextEditor> (b, "presetNameEditor").setText ("Typed", false);

    auto& modal = *juce::ModalComponentManager::getInstance();
    state().getParameter (ParameterIDs::filCut)->setValue (0.125f);
    // The number of bytes a new file of the current state would need, with the cut-off just set;
    // the size limit below is one byte short of it.
    const auto newSize = state().createXml()->toString().getNumBytesAsUTF8();
    const auto before = tree (around);

    struct Case
    {
        // name labels the case in traces, save performs it, message is the alert's expected
        // ending, and fromOverlay says whether the overlay is shown during the save.
        const char* name;
        std::function<void()> save;
        const char* message;
        bool fromOverlay = true;
    };

    const Case cases[] = {
        { "Override", [&] { child<juce::Button> (overlay, "Override").triggerClick(); },
          "The preset \"Deep\" could not be saved: there is not enough room on the disk. The earlier file is unchanged." },
        { "Save as new", [&] { child<juce::Button> (overlay, "Save").triggerClick(); },
          "The preset \"Fresh\" could not be saved: there is not enough room on the disk." },
        { "the browser's own Save", [&] { click ("savePresetButton"); },
          "The preset \"Typed\" could not be saved: there is not enough room on the disk.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        overlay.setVisible (c.fromOverlay);

        {
            // Room for all but the new file's last byte.
            vorlune::test::ScopedFileSizeLimit room (newSize - 1);
            // The limit has to be in force, or the save could succeed and the case would test
            // nothing.
            ASSERT_TRUE (room.isActive());
            c.save();
            // Pending messages run inside the scope, so any part of the save that finishes on the
            // message loop still meets the limit.
            runPendingMessages();
        }

        // Exactly one alert, and its text must end with the case's reason; Override also has to
        // say that the earlier file is unchanged.
        ASSERT_EQ (modal.getNumModalComponents(), 1) << "nothing told the user";
        EXPECT_TRUE (modal.getModalComponent (0)->getDescription().endsWith (c.message)) << modal.getModalComponent (0)->getDescription();
        modal.cancelAllModalComponents();
        runMessagesFor (40);

        // The overlay stays as it was: open when the save started from it, hidden for the
        // browser's own Save.
        EXPECT_EQ (overlay.isVisible(), c.fromOverlay) << "the overlay went as if the preset were saved";
        EXPECT_EQ (tree (around), before);
        EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep");
        EXPECT_EQ (b.getCurrentPreset(), "Deep");
        EXPECT_EQ (state().getCurrentPresetFile(), presetFileBefore);
        EXPECT_EQ (state().getPresetName(), nameBefore);
    }

    // After every attempt, including the Override, the original preset still holds its first text.
    EXPECT_EQ (deep.loadFileAsString(), presetText);
    overlay.setLookAndFeel (nullptr);
}

TEST_F (PresetBrowserTest, OverlaysDarkenTheWindowAndDrawTheirPanels)
{
    SavePresetComponent save;
    InfoScreen info;
    save.setLookAndFeel (state().getLookAndFeel());
    info.setLookAndFeel (state().getLookAndFeel());
    // Both overlays cover the whole window size from the start, before being added anywhere.
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229));
    EXPECT_EQ (info.getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229));
    const auto accent = save.findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    const auto saveImage = save.createComponentSnapshot (save.getLocalBounds(), false, 1.0f);
    // Outside its panel the save overlay darkens the window with black at alpha 0x9c; the info
    // screen uses 0x8a.
    EXPECT_TRUE (near (saveImage.getPixelAt (1000, 200), juce::Colour (0x9c000000)));
    EXPECT_TRUE (near (saveImage.getPixelAt (20, 700), juce::Colour (0xff252426))) << "the panel over the browser";
    // The 1-pixel outline straddles a pixel edge: half its colour on two rows.
    const auto goldish = [] (juce::Colour c) { return c.getRed() > 0x70 && c.getBlue() * 2 < c.getRed() && c.getAlpha() == 0xff; };
    EXPECT_GT (countPixels (saveImage, { 180, 654, 1, 6 }, goldish), 0) << "its outline";

    const auto infoImage = info.createComponentSnapshot (info.getLocalBounds(), false, 1.0f);
    EXPECT_TRUE (near (infoImage.getPixelAt (100, 100), juce::Colour (0x8a000000)));
    EXPECT_TRUE (near (infoImage.getPixelAt (600, 1000 - 100), juce::Colour (0xff252426)));
    // The check looks for at least one pixel in the column at x 1024 from y 305 to 309 in the
    // opaque accent colour.
    EXPECT_GT (countPixels (infoImage, { 1024, 305, 1, 5 }, [&] (juce::Colour c) { return near (c, accent.withAlpha (1.0f)); }), 0);
    // At least 1500 pixels brighter than 0.9 in that 350 by 73 area stand for the white lettering.
    EXPECT_GT (countPixels (infoImage, { 840, 360, 350, 73 }, [] (juce::Colour c) { return c.getBrightness() > 0.9f; }), 1500)
        << "the logo's white lettering";

    // The link's URL, tooltip and text are checked against one and the same address.
    auto& link = child<juce::HyperlinkButton> (info, "websiteLink");
    EXPECT_EQ (link.getURL().toString (false), "https://www.quillonaudio.example");
    EXPECT_EQ (link.getTooltip(), "https://www.quillonaudio.example");
    EXPECT_TRUE (link.getButtonText().contains ("www.quillonaudio.example"));

    info.setVisible (true);
    // Close... only hides the info screen.
    child<juce::Button> (info, "Close...").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (info.isVisible());

    save.setLookAndFeel (nullptr);
    info.setLookAndFeel (nullptr);
}

//==============================================================================
// The bank export packs the browser's current bank; an import shows up in the bank list.
TEST_F (PresetBrowserTest, BankArchivesFollowTheBrowser)
{
    // A bank name with a dot, and a preset two folders deep inside it; the separate Trap bank must
    // not get into Trap.v2's archive.
    writePreset ("Trap.v2/Deep");
    writePreset ("Trap.v2/Sub/Inner/Low");
    writePreset ("Trap/Other");
    auto& b = openBrowser ("Trap.v2", "Deep");

    // Stands in for the main window: it records each outcome and, after a successful import,
    // refreshes the banks to the first imported bank.
    struct Window final : ZipListener
    {
        void zipFinished (const Outcome& outcome) override
        {
            outcomes.push_back (outcome);

            if (outcome.importMode && outcome.succeeded)
                browser->refreshBanks (outcome.banks[0]);
        }

        PresetBrowser* browser = nullptr;
        std::vector<Outcome> outcomes;
    } window;

    window.browser = &b;
    ZipThread zipThread;
    zipThread.setListener (&window);

    // The export writes next to the bank folders, as root/Trap.v2.zip, named after the bank.
    ASSERT_TRUE (zipThread.start (b.getCurrentBankFolder().getFullPathName(), false, b.getPresetsRoot()).wasOk());
    ASSERT_TRUE (runMessagesUntil ([&] { return window.outcomes.size() == 1; }));
    ASSERT_TRUE (window.outcomes[0].succeeded) << window.outcomes[0].message;

    juce::ZipFile zip (root.getChildFile ("Trap.v2.zip"));
    // Entries are sorted first so the checks do not depend on the order they were packed in.
    zip.sortEntriesByFilename();
    ASSERT_EQ (zip.getNumEntries(), 2);
    // Entry names start with the bank folder's name and use forward slashes, the nested preset
    // keeping its sub-folders.
    EXPECT_EQ (zip.getEntry (0)->filename, "Trap.v2/Deep.808Preset");
    EXPECT_EQ (zip.getEntry (1)->filename, "Trap.v2/Sub/Inner/Low.808Preset");

    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        // Each entry holds the preset bytes as written.
        EXPECT_EQ (in->readEntireStreamAsString(), presetText);
    }

    // An archive of another bank, imported: the browser lists and shows it.
    const auto elsewhere = around.getChildFile ("elsewhere/Imported");
    elsewhere.getChildFile ("Wide.808Preset").create();
    elsewhere.getChildFile ("Wide.808Preset").replaceWithText (presetText);
    const auto archive = around.getChildFile ("Imported.zip");
    // The archive is built from a folder outside the presets root, so only the import can bring
    // Imported into the bank list.
    ASSERT_TRUE (BankArchive::exportBank (elsewhere, archive).wasOk());

    ASSERT_TRUE (zipThread.start (archive.getFullPathName(), true, b.getPresetsRoot()).wasOk());
    ASSERT_TRUE (runMessagesUntil ([&] { return window.outcomes.size() == 2; }));
    ASSERT_TRUE (window.outcomes[1].succeeded) << window.outcomes[1].message;
    runMessagesFor (40);

    // The imported bank is listed, selected, shown in the selector, and told to the plug-in state.
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "Imported|Trap|Trap.v2");
    EXPECT_EQ (b.getCurrentBank(), "Imported");
    EXPECT_EQ (child<juce::ComboBox> (b, "bankCombo").getText(), "Imported");
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Wide");
    EXPECT_EQ (state().getBankName(), "Imported");
}

//==============================================================================
// The browser and its overlays as the real editor's main window holds and wires them.
class WindowBrowserTest : public PresetBrowserTest
{
protected:
    // The editor is closed and any alert dismissed before the base TearDown deletes the folder the
    // window may still refer to.
    void TearDown() override
    {
        closeEditor();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessagesFor (40);
        PresetBrowserTest::TearDown();
    }

    /** Opens the editor; pumped, the browser's first bank selection has arrived. */
    MainUI& openEditor (bool pumped = true)
    {
        // Any editor from an earlier call is closed first, so a test can reopen the window.
        closeEditor();
        editor = std::make_unique<_Vorlune2AudioProcessorEditor> (h.processor());
        window = dynamic_cast<MainUI*> (editor->getContent());
        EXPECT_NE (window, nullptr) << "the editor's content is the main window";

        // With pumped false the window is left before its asynchronous first bank selection has
        // arrived.
        if (pumped)
            runMessagesFor (40);

        return *window;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;

        // The processor is told that its editor goes before the editor is destroyed.
        h.processor().editorBeingDeleted (editor.get());
        editor.reset();
        window = nullptr;
    }

    PresetBrowser& windowBrowser() { return window->getPresetBrowser(); }

    /** A preset told apart by its filter cut-off (normalised). */
    juce::File savePresetWith (const juce::String& bankAndName, float cutoff)
    {
        // The cut-off is set on the live state before saving, so each file is told apart by it;
        // the state keeps that value afterwards.
        state().getParameter (ParameterIDs::filCut)->setValue (cutoff);
        const auto file = root.getChildFile (bankAndName + ".808Preset");
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (state().savePreset (file));
        return file;
    }

    float cutoff() { return state().getParameter (ParameterIDs::filCut)->getValue(); }

    // Gives -1 when the file cannot be parsed or lacks the attribute, a value outside the
    // normalised range, so a comparison with a real cut-off fails.
    static float cutoffIn (const juce::File& preset)
    {
        const auto xml = juce::parseXML (preset);
        return xml != nullptr ? (float) xml->getDoubleAttribute (ParameterIDs::filCut, -1.0) : -1.0f;
    }

    void clickWindowRow (int r)
    {
        auto* rowComponent = windowBrowser().getPresetList()->getRowComponent (r);
        ASSERT_NE (rowComponent, nullptr) << "row " << r << " is not on screen";
        SyntheticMouse (*rowComponent).click ({ 40, 10 });
    }

    /** The state as a host saves it, with a bank, preset and cut-off of its own. */
    juce::MemoryBlock song (const juce::String& bank, const juce::String& preset, float songCutoff)
    {
        // The live bank, preset and cut-off are saved and put back around getStateInformation, so
        // only the returned chunk carries the song's values.
        const auto keptBank = state().getBankName(), keptPreset = state().getPresetName();
        const auto keptCutoff = cutoff();
        state().setBankName (bank);
        state().setPresetName (preset);
        state().getParameter (ParameterIDs::filCut)->setValue (songCutoff);

        juce::MemoryBlock chunk;
        h.processor().getStateInformation (chunk);

        state().setBankName (keptBank);
        state().setPresetName (keptPreset);
        state().getParameter (ParameterIDs::filCut)->setValue (keptCutoff);
        return chunk;
    }

    void restore (const juce::MemoryBlock& chunk) { h.processor().setStateInformation (chunk.getData(), (int) chunk.getSize()); }

    std::unique_ptr<_Vorlune2AudioProcessorEditor> editor;
    MainUI* window = nullptr;
};

TEST_F (WindowBrowserTest, ChoosingAPresetLoadsItAndAHostLoadShowsItsBankAndPreset)
{
    // Three presets with different cut-offs, so a reading of the cut-off shows which file was
    // loaded last.
    savePresetWith ("Bass/Low", 0.2f);
    savePresetWith ("Bass/High", 0.8f);
    savePresetWith ("Keys/Bell", 0.5f);
    state().setBankName ("Bass");
    state().setPresetName ("Low");

    openEditor();
    auto& b = windowBrowser();
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 0, 368, 1144));
    EXPECT_EQ (b.getCurrentBank(), "Bass") << "the state's bank and preset when the window opens";
    EXPECT_EQ (b.getCurrentPreset(), "Low");
    // Bass's presets sort as High then Low, so row 0 is High.
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "High|Low");
    EXPECT_EQ (child<juce::TextEditor> (b, "presetNameEditor").getText(), "Low");

    // A click loads the preset into the processor; stepping on runs into the next bank.
    clickWindowRow (0);
    EXPECT_NEAR (cutoff(), 0.8f, 1.0e-6f);
    EXPECT_EQ (state().getBankName() + "/" + state().getPresetName(), "Bass/High");
    EXPECT_EQ (b.getPresetList()->getSelectedRow(), 0);

    // Two steps from High: Low, then on into Keys for Bell at 0.5.
    child<juce::Button> (b, "nextPresetButton").triggerClick();
    runMessagesFor (40);
    child<juce::Button> (b, "nextPresetButton").triggerClick();
    runMessagesFor (40);
    EXPECT_NEAR (cutoff(), 0.5f, 1.0e-6f);
    EXPECT_EQ (b.getCurrentBank() + "/" + b.getCurrentPreset(), "Keys/Bell");
    EXPECT_EQ (state().getBankName() + "/" + state().getPresetName(), "Keys/Bell");

    // A favourite picked in the "Favourites" bank loads, and the browser stays in that bank
    // although the file lies in a folder named after its own bank.
    b.selectBank ("Bass");
    // Marks Bass's row 0, High, as a favourite by calling the list's right-click handler directly.
    windowBrowser().getPresetList()->rowRightClicked (0);
    b.selectBank ("Favourites");
    ASSERT_EQ (b.getPresets().joinIntoString ("|"), "High");
    clickWindowRow (0);
    EXPECT_NEAR (cutoff(), 0.8f, 1.0e-6f);
    EXPECT_EQ (b.getCurrentBank() + "/" + b.getCurrentPreset(), "Favourites/High");
    EXPECT_EQ (b.getPresetList()->getSelectedRow(), 0);
    b.selectBank ("Keys");

    // A host restores a song saved on Bass/High with the sound changed since: the browser shows
    // that preset and loads nothing, so the song's sound stays; a click then loads the file.
    const auto highSong = song ("Bass", "High", 0.33f);
    restore (highSong);
    EXPECT_NEAR (cutoff(), 0.33f, 1.0e-6f);
    EXPECT_EQ (b.getCurrentBank() + "/" + b.getCurrentPreset(), "Bass/High");
    EXPECT_EQ (b.getPresetList()->getSelectedRow(), 0);
    EXPECT_EQ (child<juce::ComboBox> (b, "bankCombo").getText(), "Bass");
    EXPECT_EQ (child<juce::TextEditor> (b, "presetNameEditor").getText(), "High");
    runMessagesFor (40);
    EXPECT_NEAR (cutoff(), 0.33f, 1.0e-6f) << "nothing loaded afterwards either";
    // The click loads the file itself and brings back its 0.8.
    clickWindowRow (0);
    EXPECT_NEAR (cutoff(), 0.8f, 1.0e-6f);

    // A bank made on disk since the window opened, named by a song, is found.
    savePresetWith ("Later/Pad", 0.1f);
    restore (song ("Later", "Pad", 0.4f));
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "Bass|Favourites|Keys|Later");
    EXPECT_EQ (b.getCurrentBank() + "/" + b.getCurrentPreset(), "Later/Pad");

    // A song from another machine: the bank shown stays, no row is selected, the field shows the
    // song's preset, and the song's own names are kept for its next save.
    restore (song ("Elsewhere", "Gone", 0.6f));
    EXPECT_EQ (b.getCurrentBank(), "Later");
    EXPECT_EQ (b.getPresetList()->getSelectedRow(), -1);
    EXPECT_EQ (child<juce::TextEditor> (b, "presetNameEditor").getText(), "Gone");
    runMessagesFor (40);
    // The song's own names stay in the state after the browser has updated.
    EXPECT_EQ (state().getBankName() + "/" + state().getPresetName(), "Elsewhere/Gone");

    // A host restoring on its own thread: shown on the message thread soon after.
    std::thread host ([&] { restore (highSong); });
    host.join();
    EXPECT_EQ (b.getCurrentBank(), "Later") << "nothing touched off the message thread";
    EXPECT_TRUE (runMessagesUntil ([&] { return b.getCurrentBank() + "/" + b.getCurrentPreset() == "Bass/High"; }, 5000));
}

// The note on a refused bank name lies over the bank selector and its arrows: it goes at the next
// press anywhere but on its field, and that press still reaches the control under it. A note that
// a press brings (a preset that fails to load) outlives that press. The presses arrive through
// the editor's window as the window system delivers a user's.
TEST_F (WindowBrowserTest, NameNoteGoesAtTheNextPressElsewhere)
{
    savePresetWith ("A/Low", 0.2f);
    savePresetWith ("B/High", 0.8f);
    ASSERT_TRUE (root.getChildFile ("B/Broken.808Preset").replaceWithText ("not a preset"));
    state().setBankName ("A");
    openEditor();
    auto& b = windowBrowser();
    ASSERT_EQ (b.getCurrentBank(), "A");

    // A plain component holding the editor is put on the desktop, so presses go through a real
    // peer as they do for a user.
    juce::Component host;
    host.setSize (editor->getWidth(), editor->getHeight());
    host.addAndMakeVisible (*editor);
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_TRUE (runMessagesUntil ([&] { return host.getPeer() != nullptr && host.isShowing(); }));

    // Each press and release gets a later timestamp than the one before.
    auto time = juce::Time::currentTimeMillis();
    const auto pressOn = [&] (juce::Component& target) {
        // The target's centre in the host's coordinates; the hit check makes sure nothing else
        // lies over that point before pressing it.
        const auto at = host.getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        auto* hit = host.getComponentAt (at.roundToInt());
        EXPECT_TRUE (hit == &target || target.isParentOf (hit)) << target.getName() << " is under its own centre";
        // A left-button press then a release with no buttons, delivered to the peer as from a real
        // mouse.
        host.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, leftButton, 1.0f, 0.0f, time += 200);
        host.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, noButtons, 0.0f, 0.0f, time += 50);
        runMessagesFor (40);
    };

    auto& note = child<TypedNameNote> (b, "nameProblem");
    auto& field = child<juce::TextEditor> (b, "bankNameEditor");
    auto& combo = child<juce::ComboBox> (b, "bankCombo");
    // Types a name into the bank field and presses the create button through the peer; each name
    // used is expected to be refused with a visible note.
    const auto refuse = [&] (const juce::String& name) {
        field.setText (name, false);
        pressOn (child<juce::Button> (b, "createBankButton"));
        EXPECT_TRUE (note.isVisible()) << name;
        EXPECT_NE (b.getNameProblem(), "") << name;
    };

    refuse ("x/y");
    // The note overlaps both the bank selector and the next-bank arrow, which is what the presses
    // below test.
    EXPECT_TRUE (note.getBounds().intersects (combo.getBounds())) << "the note lies over the bank selector";
    EXPECT_TRUE (note.getBounds().intersects (child<juce::Component> (b, "nextBankButton").getBounds()));

    pressOn (field);
    EXPECT_TRUE (note.isVisible()) << "a press on the field it explains keeps it";

    // The press on the arrow both takes the note away and moves from A to B.
    pressOn (child<juce::Component> (b, "nextBankButton"));
    EXPECT_FALSE (note.isVisible()) << "a press elsewhere takes it away";
    EXPECT_EQ (b.getCurrentBank(), "B") << "and reaches the arrow under it";

    refuse ("..");
    pressOn (child<juce::Component> (b, "previousBankButton"));
    EXPECT_FALSE (note.isVisible());
    EXPECT_EQ (b.getCurrentBank(), "A");

    refuse (".hidden");
    // Pressing the selector opens its popup menu, closed again right after so later presses are
    // not caught by it.
    pressOn (combo);
    EXPECT_FALSE (note.isVisible());
    juce::PopupMenu::dismissAllActiveMenus();
    runMessagesFor (40);

    // A preset that fails to load: the note comes with the press on its row and stays after it.
    b.selectBank ("B");
    // Broken sorts before High, so row 0 is the file that fails to load.
    ASSERT_EQ (b.getPresets().joinIntoString ("|"), "Broken|High");
    auto* brokenRow = b.getPresetList()->getRowComponent (0);
    ASSERT_NE (brokenRow, nullptr);
    pressOn (*brokenRow);
    EXPECT_TRUE (b.getLoadProblem().contains ("Broken.808Preset")) << b.getLoadProblem();
    // A press on the bank field, outside the preset name field, removes the load note.
    pressOn (field);
    EXPECT_EQ (b.getLoadProblem(), "") << "a press outside the preset name field takes it away";

    // Detaches the editor before the host goes out of scope; the editor itself stays owned by the
    // fixture and is closed in TearDown.
    host.removeChildComponent (editor.get());
}

TEST_F (WindowBrowserTest, SaveAndInfoOverlaysOpenFromTheWindowWriteAndClose)
{
    // The only preset in Bass, so the window opens on Bass/Low.
    const auto low = savePresetWith ("Bass/Low", 0.2f);
    openEditor();
    auto& b = windowBrowser();
    auto& overlay = window->getSavePresetScreen();
    ASSERT_EQ (b.getCurrentBank() + "/" + b.getCurrentPreset(), "Bass/Low");
    ASSERT_FALSE (overlay.isVisible());

    // Save Preset... under the loaded preset's name asks first; Override writes that file.
    state().getParameter (ParameterIDs::filCut)->setValue (0.6f);
    // Saving under the loaded preset's name makes the window show the save overlay instead of
    // writing at once.
    child<juce::Button> (b, "savePresetButton").triggerClick();
    runMessagesFor (40);
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getOverrideFile(), low);
    // The overlay lies over the spot of the browser's own Save Preset button, so that button
    // cannot be pressed again while it is open.
    EXPECT_EQ (window->getComponentAt (150, 1110), &overlay) << "over the browser's Save Preset... button";
    child<juce::Button> (overlay, "Override").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_NEAR (cutoffIn (low), 0.6f, 1.0e-6f);

    // Save As New: written into the bank, listed, selected.
    child<juce::Button> (b, "savePresetButton").triggerClick();
    runMessagesFor (40);
    ASSERT_TRUE (overlay.isVisible());
    child<juce::TextEditor> (overlay, "nameEditor").setText ("Fresh", false);
    child<juce::Button> (overlay, "Save").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_NEAR (cutoffIn (root.getChildFile ("Bass/Fresh.808Preset")), 0.6f, 1.0e-6f);
    // Fresh sorts before Low, so it becomes row 0.
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Fresh|Low");
    EXPECT_EQ (b.getCurrentPreset(), "Fresh");
    EXPECT_EQ (b.getPresetList()->getSelectedRow(), 0);

    // Cancel writes nothing.
    const auto before = tree (around);
    child<juce::Button> (b, "savePresetButton").triggerClick();
    runMessagesFor (40);
    ASSERT_TRUE (overlay.isVisible());
    child<juce::Button> (overlay, "Cancel").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (tree (around), before);

    // Settings opens the info screen over everything; Close... hides it.
    auto& info = window->getInfoScreen();
    child<juce::Button> (*window, "infoButton").triggerClick();
    runMessagesFor (40);
    ASSERT_TRUE (info.isVisible());
    EXPECT_EQ (window->getComponentAt (1800, 100), &info);
    child<juce::Button> (info, "Close...").triggerClick();
    runMessagesFor (40);
    EXPECT_FALSE (info.isVisible());
    // Once hidden, the info screen no longer catches the point; the window itself does.
    EXPECT_EQ (window->getComponentAt (1800, 100), window);
}

TEST_F (WindowBrowserTest, BankArchivesFollowTheWindowsBrowser)
{
    writePreset ("Trap/Hit");
    writePreset ("Trap.v2/Deep");
    state().setBankName ("Trap");
    openEditor();
    auto& b = windowBrowser();

    // Export packs the bank the browser shows, also when a song from another machine named a
    // bank that is not here.
    child<juce::Button> (b, "nextBankButton").triggerClick();
    runMessagesFor (40);
    // The song names a bank that is not here, so the plug-in state now says Elsewhere while the
    // browser still shows Trap.v2.
    restore (song ("Elsewhere", "Gone", 0.5f));
    ASSERT_EQ (b.getCurrentBank(), "Trap.v2");
    ASSERT_EQ (state().getBankName(), "Elsewhere");
    // The export packs the bank the browser shows, not the one the state names.
    child<juce::Button> (*window, "exportButton").triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return window->getZipSuccessScreen() != nullptr; }));
    EXPECT_EQ (window->getZipSuccessScreen()->getZipPath(), root.getChildFile ("Trap.v2.zip").getFullPathName());
    juce::ZipFile zip (root.getChildFile ("Trap.v2.zip"));
    ASSERT_EQ (zip.getNumEntries(), 1);
    EXPECT_EQ (zip.getEntry (0)->filename, "Trap.v2/Deep.808Preset");

    // The import dialog opens where the export went and lists it: the presets root lies in a
    // hidden folder, and the dialog shows no hidden folders to click through.
    window->buttonClicked (&child<juce::Button> (*window, "importButton"));
    auto* chooser = window->getImportChooser();
    ASSERT_NE (chooser, nullptr);
    auto* files = dynamic_cast<juce::FileListComponent*> (chooser->getBrowser().getDisplayComponent());
    ASSERT_NE (files, nullptr);
    vorlune::test::FileListReader reader (*files, root);
    // The chooser starts in the presets root.
    EXPECT_EQ (chooser->getBrowser().getRoot().getFullPathName(), root.getFullPathName());
    // The listing fills asynchronously, so the reader waits up to five seconds for it before its
    // entries are checked.
    ASSERT_TRUE (runMessagesUntil ([&] { return reader.isShown(); }, 5000));
    EXPECT_TRUE (files->directoryContentsList.contains (root.getChildFile ("Trap.v2.zip")));
    // Ending the chooser's modal state closes it; the window then drops its pointer to it.
    chooser->getTopLevelComponent()->exitModalState (0);
    ASSERT_TRUE (runMessagesUntil ([&] { return window->getImportChooser() == nullptr; }));

    // An imported bank appears in the browser and is shown.
    const auto elsewhere = around.getChildFile ("elsewhere/Imported");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("Wide.808Preset").replaceWithText (presetText));
    const auto archive = around.getChildFile ("Imported.zip");
    ASSERT_TRUE (BankArchive::exportBank (elsewhere, archive).wasOk());

    // The archive is handed to the window directly, skipping the dialog.
    window->importChosen (archive);
    ASSERT_TRUE (runMessagesUntil ([&] { return b.getBanks().contains ("Imported"); }));
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "Imported|Trap|Trap.v2");
    EXPECT_EQ (b.getCurrentBank(), "Imported");
    EXPECT_EQ (child<juce::ComboBox> (b, "bankCombo").getText(), "Imported");
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Wide");

    // An archive that fails to import leaves the banks alone and tells the user.
    const auto notAnArchive = around.getChildFile ("Broken.zip");
    ASSERT_TRUE (notAnArchive.replaceWithText ("not a zip"));
    window->importChosen (notAnArchive);
    ASSERT_TRUE (runMessagesUntil ([&] { return ! window->getZipThread().isBusy(); }));
    runMessagesFor (40);
    EXPECT_EQ (b.getBanks().joinIntoString ("|"), "Imported|Trap|Trap.v2");
    EXPECT_EQ (b.getCurrentBank(), "Imported");
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "a message says why";
}

// An archive holding a preset the product would not load (here a document type declaration after
// the XML declaration, which the preset reader refuses) is refused whole from the window: nothing is
// unpacked, no bank appears, and the message names the preset and the reason.
TEST_F (WindowBrowserTest, AnArchiveWithAPresetThatWouldNotLoadIsRefusedWholeAndTold)
{
    writePreset ("Trap/Hit");
    const auto incoming = around.getChildFile ("elsewhere/Flood");
    ASSERT_TRUE (incoming.createDirectory().wasOk());
    ASSERT_TRUE (incoming.getChildFile ("Good.808Preset").replaceWithText (presetText));
    // Puts a document type declaration straight after the XML declaration.
    const auto withDoctype = presetText.replace ("?>", "?>\r\n<!DOCTYPE PluginState []>");
    // Proves the replacement happened, so the archive really holds a preset with a declaration.
    ASSERT_NE (withDoctype, presetText);
    ASSERT_TRUE (incoming.getChildFile ("Doctype.808Preset").replaceWithText (withDoctype));
    const auto archive = around.getChildFile ("Flood.zip");
    // The archive holds one good preset and one that would be refused.
    ASSERT_TRUE (BankArchive::exportBank (incoming, archive).wasOk());

    openEditor();
    auto& b = windowBrowser();
    const auto banksBefore = b.getBanks().joinIntoString ("|");

    window->importChosen (archive);
    ASSERT_TRUE (runMessagesUntil ([&] { return ! window->getZipThread().isBusy(); }));
    runMessagesFor (40);

    EXPECT_EQ (b.getBanks().joinIntoString ("|"), banksBefore);
    // No Flood folder means not even the good preset was unpacked.
    EXPECT_FALSE (root.getChildFile ("Flood").exists()) << "the archive was unpacked";
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1) << "a message says why";
    const auto told = modal.getModalComponent (0)->getDescription();
    EXPECT_TRUE (told.contains ("Doctype.808Preset")) << told;
    EXPECT_TRUE (told.contains ("declarations are not accepted")) << told;
    modal.cancelAllModalComponents();
    runMessagesFor (20);
}

// An import never replaces a preset unasked: the window asks once, and the answer (cancel, keep
// both, replace) decides; an archive without presets is not reported as imported.
TEST_F (WindowBrowserTest, ImportAsksOnceBeforeReplacingAndSaysWhenThereIsNothingToImport)
{
    const auto deep = savePresetWith ("Arps/Deep Sub", 0.2f);
    const auto own = deep.loadFileAsString();
    const auto incoming = around.getChildFile ("elsewhere/Arps");
    ASSERT_TRUE (incoming.createDirectory().wasOk());
    // A short preset text of its own, so the imported copy can be told apart from the user's
    // preset by content.
    const juce::String incomingText ("<PluginState preset=\"incoming\"/>");
    ASSERT_TRUE (incoming.getChildFile ("Deep Sub.808Preset").replaceWithText (incomingText));
    ASSERT_TRUE (incoming.getChildFile ("New.808Preset").replaceWithText (presetText));
    const auto archive = around.getChildFile ("Arps.zip");
    // The archive's Deep Sub clashes with the user's preset; New does not.
    ASSERT_TRUE (BankArchive::exportBank (incoming, archive).wasOk());

    openEditor();
    auto& b = windowBrowser();
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Counts only a single modal that is an AlertWindow; two modals, or another kind, give null.
    const auto shownAlert = [&modal]() -> juce::AlertWindow* {
        return modal.getNumModalComponents() == 1 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
    };
    // Starts an import, waits until a modal is shown and the zip thread is idle, then checks there
    // is exactly one modal.
    const auto askAbout = [&] (const juce::File& zip) {
        window->importChosen (zip);
        EXPECT_TRUE (runMessagesUntil ([&] { return modal.getNumModalComponents() > 0 && ! window->getZipThread().isBusy(); }));
        runMessagesFor (40);
        EXPECT_EQ (modal.getNumModalComponents(), 1) << "one question, however many files are in the way";
        return shownAlert();
    };
    const auto dismiss = [&] {
        modal.cancelAllModalComponents();
        runMessagesFor (40);
    };

    // The first time through the Import button's dialog, as a user picks the archive.
    const auto before = tree (around);
    child<juce::Button> (*window, "importButton").triggerClick();
    runMessagesFor (40);
    auto* chooser = window->getImportChooser();
    ASSERT_NE (chooser, nullptr);
    auto* files = dynamic_cast<juce::FileListComponent*> (chooser->getBrowser().getDisplayComponent());
    ASSERT_NE (files, nullptr);
    vorlune::test::FileListReader reader (*files, around);
    // The reader is set up before the root moves to the scratch folder, where the archive lies.
    chooser->getBrowser().setRoot (around);
    ASSERT_TRUE (runMessagesUntil ([&] { return reader.isShown(); }));
    // The list fills on a thread and may drop its selection when more rows arrive: choose until the
    // dialog holds the file, then press Open before any other message can change that.
    ASSERT_TRUE (runMessagesUntil ([&] {
        files->setSelectedFile (archive);
        return chooser->getChosenFile() == archive && chooser->getOpenButton().isEnabled();
    }));
    // Runs the Open button's handler directly, in the same step that saw the file chosen.
    chooser->getOpenButton().onClick();
    // The chooser closes, the conflict question appears and the zip thread goes idle before
    // anything is checked.
    EXPECT_TRUE (runMessagesUntil ([&] { return window->getImportChooser() == nullptr && shownAlert() != nullptr && ! window->getZipThread().isBusy(); }));
    auto* question = shownAlert();
    ASSERT_NE (question, nullptr);
    // Three buttons: replace, keep both and cancel.
    EXPECT_EQ (question->getNumButtons(), 3);
    EXPECT_TRUE (question->getDescription().contains ("Arps/Deep Sub.808Preset")) << question->getDescription();
    EXPECT_TRUE (question->getDescription().contains ("holds 1 file that is already")) << question->getDescription();
    EXPECT_TRUE (question->getDescription().endsWith ("Replace it, keep both (the imported one gets a numbered name), or cancel the import?"))
        << question->getDescription();
    EXPECT_EQ (tree (around), before) << "nothing is written before the answer";

    // Answering cancel through the window, then dismissing the alert, must leave the disk exactly
    // as before.
    window->importAnswered (archive, MainUI::cancelImport);
    dismiss();
    runMessagesFor (100);
    EXPECT_FALSE (window->getZipThread().isBusy());
    EXPECT_EQ (tree (around), before);

    askAbout (archive);
    // Keep both: the incoming Deep Sub is written as "Deep Sub (2)", the user's own file is
    // unchanged, and New comes in beside them.
    window->importAnswered (archive, MainUI::keepBoth);
    dismiss();
    ASSERT_TRUE (runMessagesUntil ([&] { return b.getPresets().contains ("Deep Sub (2)"); }));
    EXPECT_EQ (deep.loadFileAsString(), own) << "the user's preset is kept";
    EXPECT_EQ (root.getChildFile ("Arps/Deep Sub (2).808Preset").loadFileAsString(), incomingText);
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep Sub|Deep Sub (2)|New");

    // Replace, clicked on the question itself; both files of the archive are there now.
    question = askAbout (archive);
    ASSERT_NE (question, nullptr);
    // Both archive files now clash, Deep Sub and New, so the question counts two and uses the
    // plural wording.
    EXPECT_TRUE (question->getDescription().contains ("holds 2 files that are already")) << question->getDescription();
    EXPECT_TRUE (question->getDescription().endsWith ("Replace them, keep both (the imported ones get numbered names), or cancel the import?"))
        << question->getDescription();
    // Replace clicked on the alert itself; Deep Sub then takes the incoming text, while Deep Sub
    // (2), not in the archive, keeps what it held.
    question->triggerButtonClick ("Replace");
    ASSERT_TRUE (runMessagesUntil ([&] { return deep.loadFileAsString() == incomingText && ! window->getZipThread().isBusy(); }));
    runMessagesFor (40);
    EXPECT_EQ (modal.getNumModalComponents(), 0);
    EXPECT_EQ (root.getChildFile ("Arps/Deep Sub (2).808Preset").loadFileAsString(), incomingText);
    EXPECT_EQ (b.getPresets().joinIntoString ("|"), "Deep Sub|Deep Sub (2)|New");

    // An archive without presets.
    const auto empty = around.getChildFile ("Empty.zip");
    // The folder "no bank" is never made, and exporting it is expected to succeed with an archive
    // that holds no presets.
    ASSERT_TRUE (BankArchive::exportBank (around.getChildFile ("no bank"), empty).wasOk());
    const auto banks = b.getBanks();
    const auto emptyBefore = tree (around);
    auto* message = askAbout (empty);
    ASSERT_NE (message, nullptr);
    // A single-button message saying there is nothing to import, with no banks or files changed.
    EXPECT_EQ (message->getNumButtons(), 1);
    EXPECT_TRUE (message->getDescription().contains ("nothing to import")) << message->getDescription();
    EXPECT_EQ (b.getBanks(), banks);
    EXPECT_EQ (tree (around), emptyBefore);
}

TEST_F (WindowBrowserTest, ReopeningTheEditorShowsTheStateAndLeavesNothingOfTheOldBrowser)
{
    savePresetWith ("Bass/Low", 0.2f);
    savePresetWith ("Keys/Bell", 0.5f);
    const auto elsewhere = around.getChildFile ("elsewhere/Imported");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("Wide.808Preset").replaceWithText (presetText));
    const auto archive = around.getChildFile ("Imported.zip");
    ASSERT_TRUE (BankArchive::exportBank (elsewhere, archive).wasOk());

    // The plug-in state's listener count before any window exists; each closed window must bring
    // it back to this number.
    const auto stateListeners = state().getNumListeners();

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        state().setBankName ("Keys");
        state().setPresetName ("Bell");

        // Closed before its first bank selection arrives, in four states: plain, with the save
        // overlay open, with an import running, and with the import dialog open.
        openEditor (false);
        EXPECT_EQ (windowBrowser().getCurrentBank() + "/" + windowBrowser().getCurrentPreset(), "Keys/Bell");
        EXPECT_GT (state().getNumListeners(), stateListeners);

        // Round 0 closes a plain window, round 1 one with the save overlay open, round 2 one with
        // an import running, and round 3 one with the import dialog open.
        if (round == 1)
            window->savePresetRequested ("Keys", "Bell", ".808Preset");
        else if (round == 2)
            window->importChosen (archive);
        else if (round == 3)
            window->buttonClicked (&child<juce::Button> (*window, "importButton"));

        EXPECT_EQ (window->getImportChooser() != nullptr, round == 3);

        closeEditor();
        // Closing removes every listener the window added to the state.
        EXPECT_EQ (state().getNumListeners(), stateListeners);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no dialog outlives the window";

        // Nothing of the old window acts any more: its pending bank selection, a state load.
        state().setBankName ("Other");
        runMessagesFor (100);
        EXPECT_EQ (state().getBankName(), "Other");
        // A restore after closing must keep the song's cut-off: no part of the old window loads a
        // preset in response.
        restore (song ("Bass", "Low", 0.3f));
        runMessagesFor (40);
        EXPECT_NEAR (cutoff(), 0.3f, 1.0e-6f);
    }

    // The next window works as the first did.
    state().setBankName ("Bass");
    state().setPresetName ("Low");
    openEditor();
    auto& b = windowBrowser();
    EXPECT_EQ (b.getCurrentBank() + "/" + b.getCurrentPreset(), "Bass/Low");
    // Row 0 is Low, Bass's only preset, so the new window loads its 0.2 as the first one did.
    clickWindowRow (0);
    EXPECT_NEAR (cutoff(), 0.2f, 1.0e-6f);
}
