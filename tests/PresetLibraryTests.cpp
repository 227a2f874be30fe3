/*
 * Checks the preset library's naming rule, the paths it builds, its catalogue listing and its copy
 * names against real temporary folders. Each typed name from the shared name table goes through
 * the preset and bank checks, and every accepted name is turned into a file whose path must be the
 * root joined with that name as plain text. A folder tree with hidden, nested, stray and
 * differently cased entries is then listed through the library and through the processor's plug-in
 * state, and the two lists must agree. Copy names are checked as plain string functions, including
 * one shortened to fit the name limit.
 */
#include "support/PresetNames.h"

#include "core/PluginState.h"
#include "core/PresetLibrary.h"
#include "core/_Vorlune2AudioProcessor.h"

#include <gtest/gtest.h>

using vorlune::test::typedNames;

// The preset library: the one name rule, the folder and file each name stands for, the catalogue
// of banks and presets, and the names of copies an import keeps beside existing files. That the
// product's own export of every accepted name imports back is in BankZipTests.
namespace
{

// Each call gets a folder under the temp directory that does not exist yet, so runs do not see
// each other's files; the caller deletes it at the end.
juce::File freshFolder (const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
    EXPECT_TRUE (folder.createDirectory().wasOk());
    return folder;
}

} // namespace

//==============================================================================
TEST (PresetLibrary, OneRuleDecidesEveryTypedNameAndItsFileStaysInTheRoot)
{
    const auto root = freshFolder ("library");
    const quillon::PresetLibrary library (root, ".808Preset");

    // Each entry carries a name and whether the preset and bank rules must accept it, so the table
    // alone decides the expected outcome.
    for (const auto& c : typedNames())
    {
        SCOPED_TRACE (c.name.quoted().toStdString());
        const auto asPreset = library.checkPresetName (c.name);
        const auto asBank = quillon::PresetLibrary::checkBankName (c.name);

        EXPECT_EQ (asPreset.wasOk(), c.presetAccepted) << asPreset.getErrorMessage();
        EXPECT_EQ (asBank.wasOk(), c.bankAccepted) << asBank.getErrorMessage();
        EXPECT_TRUE (asPreset.wasOk() || asPreset.getErrorMessage().isNotEmpty()) << "a refusal says why";

        // Joined as text, never read as a path: "~" is no home folder, ".." no parent.
        if (c.presetAccepted)
        {
            // An accepted name goes after the bank folder and before the extension: bank Bass and
            // name Deep give root/Bass/Deep.808Preset.
            EXPECT_EQ (library.getPresetFile ("Bass", c.name), juce::File (root.getFullPathName() + "/Bass/" + c.name + ".808Preset"));
        }

        if (c.bankAccepted)
        {
            EXPECT_EQ (library.getBankFolder (c.name), juce::File (root.getFullPathName() + "/" + c.name));
            // A bank's archive sits beside its folder in the root, with .zip added to the bank
            // name.
            EXPECT_EQ (library.getArchiveFile (c.name), juce::File (root.getFullPathName() + "/" + c.name + ".zip"));
        }
    }

    // Names found on disk need only be plain to be read; what they can never be is a path.
    EXPECT_EQ (library.getBankFolder (""), root) << "the presets lying in the root itself";
    // A parent reference or a separator gives an empty File rather than a path outside the root.
    EXPECT_EQ (library.getBankFolder (".."), juce::File());
    EXPECT_EQ (library.getBankFolder ("a/b"), juce::File());
    // The empty name means the root only for bank folders; an archive needs a real name.
    EXPECT_EQ (library.getArchiveFile (""), juce::File());
    // The preset name is checked here as well, not only the bank name.
    EXPECT_EQ (library.getPresetFile ("Bass", "../x"), juce::File());
    // Blank-looking names are still plain text, so a bank of three spaces is a folder with that
    // name.
    EXPECT_EQ (library.getPresetFile ("   ", "Deep"), juce::File (root.getFullPathName() + "/   /Deep.808Preset"));
    // With no root at all, a lookup comes back empty even for plain names.
    EXPECT_EQ (quillon::PresetLibrary (juce::File(), ".808Preset").getPresetFile ("Bass", "Deep"), juce::File());
    root.deleteRecursively();
}

// The browser, the plug-in state's preset list and the favourites all list from one catalogue.
TEST (PresetLibrary, CatalogueListsBanksPresetsAndFavouritesInOneOrder)
{
    const auto root = freshFolder ("catalogue");
    // Writes each path as its own file content and creates the parent folders first.
    const auto write = [&root] (const juce::String& path) {
        const auto file = juce::File (root.getFullPathName() + "/" + path);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (path));
    };

    // The tree mixes two banks that differ only in case, a stray .txt file, a hidden file, a
    // nested folder, a hidden folder, favourites with a nested copy, and a preset in the root.
    for (const auto* path : { "bass/Sub 2.808Preset", "bass/sub.808Preset", "Bass/Deep.808Preset", "Bass/notes.txt",
                              "Bass/.hidden.808Preset", "Bass/Inner/Deeper.808Preset", "~Tilde/Low.808Preset",
                              ".vorlune-import1/Work.808Preset", "Favourites/Bass/Deep.808Preset", "Favourites/Odd.808Preset",
                              "Top.808Preset" })
        write (path);

    const quillon::PresetLibrary library (root, ".808Preset");
    const auto namesOf = [] (const std::vector<quillon::PresetLibrary::Preset>& presets) {
        juce::StringArray names;

        for (const auto& p : presets)
            names.add (p.name + "=" + p.file.getParentDirectory().getFileName());

        return names.joinIntoString ("|");
    };

    // The test expects banks sorted without regard to case, with the capitalised Bass before bass
    // on the tie, and the hidden folder left out.
    EXPECT_EQ (library.getBanks().joinIntoString ("|"), "Bass|bass|Favourites|~Tilde") << "hidden folders are no banks";
    // sub comes before Sub 2 even though Sub 2 was written first, so the listing is ordered by
    // name, not by creation.
    EXPECT_EQ (namesOf (library.getPresets ("bass")), "sub=bass|Sub 2=bass");
    EXPECT_EQ (namesOf (library.getPresets ("Bass")), "Deep=Bass") << "own presets only, no hidden or deeper files";
    // Favourites also reach into a subfolder, so the copy in Favourites/Bass shows Bass as its
    // parent.
    EXPECT_EQ (namesOf (library.getPresets ("Favourites")), "Deep=Bass|Odd=Favourites") << "every favourite copy";
    // The empty bank is the root, and its presets report the root folder's own name as their
    // parent.
    EXPECT_EQ (namesOf (library.getPresets ("")), "Top=" + root.getFileName());

    juce::StringArray all;

    // The flat list holds each bank's own presets in bank order, with root presets last, and
    // leaves out the favourites' nested copy.
    for (const auto& path : library.getAllPresetFiles())
        all.add (juce::File (path).getRelativePathFrom (root));

    EXPECT_EQ (all.joinIntoString ("|"), "Bass/Deep.808Preset|bass/sub.808Preset|bass/Sub 2.808Preset|Favourites/Odd.808Preset|"
                                         "~Tilde/Low.808Preset|Top.808Preset");

    // The plug-in state's preset list is that catalogue.
    _Vorlune2AudioProcessor processor;
    auto& state = processor.getPluginState();
    // The state is given the extension without its leading dot, yet it must list exactly the same
    // files.
    state.setPresetFolder (root, "808Preset");
    EXPECT_EQ (state.getPresetFiles(), library.getAllPresetFiles());
    root.deleteRecursively();
}

TEST (PresetLibrary, CopiesKeptBesideAnOriginalTakeNumberedNamesWithinTheRule)
{
    // 231 x's already fill the longest stem, so the copy number has to push characters out instead
    // of making the name longer.
    const auto longStem = juce::String::repeatedString ("x", 231);
    const auto copy = quillon::PresetLibrary::nameForCopy (longStem + ".808Preset", 12);

    EXPECT_EQ (quillon::PresetLibrary::nameForCopy ("Deep Sub.808Preset", 2), "Deep Sub (2).808Preset");
    // The number goes before the last dot only, so an inner dot stays part of the name.
    EXPECT_EQ (quillon::PresetLibrary::nameForCopy ("Deep.v2.808Preset", 3), "Deep.v2 (3).808Preset");
    // Without a dot the whole name is the stem, and the number goes at the end.
    EXPECT_EQ (quillon::PresetLibrary::nameForCopy ("notes", 2), "notes (2)");
    EXPECT_TRUE (copy.endsWith (" (12).808Preset")) << copy;
    EXPECT_TRUE (quillon::PresetLibrary::checkName (copy.upToLastOccurrenceOf (".", false, false), ".808Preset").wasOk())
        << "shortened to the longest name a preset may have";
    // 226 x's plus " (12)" make 231 bytes, and ".808Preset" adds 10 more.
    EXPECT_EQ ((int) copy.getNumBytesAsUTF8(), 231 + 10) << "the longest stem, then the extension";
}
