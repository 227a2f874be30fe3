#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedSmallDisk.h"

#include "core/BankArchive.h"
#include "core/PluginState.h"
#include "engine/SafeFileWriter.h"
#include "engine/sequencer/SequencerSteps.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/toolkit/ProductImages.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

using quillon::SafeFileWriter;
using vorlune::test::ScopedFileSizeLimit;
using vorlune::test::ScopedSmallDisk;

// Every kind of file the product writes for the user, saved when the room runs out partway: the
// save fails and says so, and the earlier file is byte-identical, with no temporary file left.
// Each case runs twice: with the process's file-size limit (a write falls short and the next one
// fails with EFBIG, as on a full disk; no root needed), and on a real tmpfs filled until the new
// file no longer fits (where the test may mount one; skipped with the reason otherwise). The
// bytes of every file written with room are in the SafeFileWriter tests at the end.
namespace
{

enum class Room
{
    fileSizeLimit,
    smallDisk
};

std::string nameOf (const ::testing::TestParamInfo<Room>& info)
{
    return info.param == Room::fileSizeLimit ? "FileSizeLimit" : "SmallDisk";
}

juce::MemoryBlock noise (size_t numBytes, juce::int64 seed)
{
    juce::MemoryBlock block (numBytes);
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

/** A preset the product reads, of exactly numBytes bytes: random text in an attribute fills it. */
juce::MemoryBlock presetOfSize (size_t numBytes, juce::int64 seed)
{
    const juce::String start ("<PluginState preset=\"incoming\" noise=\""), end ("\"/>");
    const auto filler = noise (numBytes, seed).toBase64Encoding().substring (0, (int) numBytes - start.length() - end.length());
    const auto text = start + filler + end;
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Every file and folder under a folder, hidden ones too, with each file's bytes; the filler that
    makes a small disk full is left out. */
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> result;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto path = f.getRelativePathFrom (folder);

        if (path.startsWith (".filler-"))
            continue;

        result[path] = f.isDirectory() ? juce::MemoryBlock ("<folder>", 8) : contentOf (f);
    }

    return result;
}

/** What differs between two snapshots, for a failure message; empty when they are the same. */
std::string differences (const std::map<juce::String, juce::MemoryBlock>& before, const std::map<juce::String, juce::MemoryBlock>& after)
{
    std::string text;

    for (const auto& [path, data] : before)
    {
        const auto now = after.find (path);

        if (now == after.end())
            text += "gone: " + path.toStdString() + "\n";
        else if (now->second != data)
            text += "changed: " + path.toStdString() + " (" + std::to_string (data.getSize()) + " -> "
                    + std::to_string (now->second.getSize()) + " bytes)\n";
    }

    for (const auto& [path, data] : after)
        if (before.count (path) == 0)
            text += "new: " + path.toStdString() + " (" + std::to_string (data.getSize()) + " bytes)\n";

    return text;
}

constexpr const char* noRoom = "there is not enough room on the disk";

//==============================================================================
class FullDisk : public ::testing::TestWithParam<Room>
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("full-disk-", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        if (GetParam() == Room::smallDisk)
        {
            disk = std::make_unique<ScopedSmallDisk> (folder.getFullPathName().toStdString(), 1024 * 1024);

            if (! disk->isMounted())
                GTEST_SKIP() << "no small disk to fill: " << disk->getProblem();
        }
    }

    void TearDown() override
    {
        limit.reset();
        disk.reset();
        folder.deleteRecursively();
    }

    /** How much of a new file of numBytes fits: all but its last byte under the file-size limit;
        on the small disk, the whole pages below its end. Either way the write starts, most of the
        file is written, and the room runs out within the last write a buffered writer makes. */
    size_t fitOf (size_t numBytes) const
    {
        return disk != nullptr ? (numBytes - 1) / pageSize * pageSize : numBytes - 1;
    }

    /** From here on new files take at most about this many bytes before the room runs out (the
        limit holds for each file, the small disk for all of them). Write every file the test starts
        from first. */
    void runOutOfRoomAfter (size_t bytes)
    {
        if (disk != nullptr)
        {
            ASSERT_TRUE (disk->leaveFree (bytes)) << disk->getFreeBytes() << " bytes free";
        }
        else
        {
            limit = std::make_unique<ScopedFileSizeLimit> (bytes);
            ASSERT_TRUE (limit->isActive());
        }
    }

    /** Lifts the limit, or empties the small disk of its filler. */
    void makeRoomAgain()
    {
        limit.reset();

        for (const auto& filler : folder.findChildFiles (juce::File::findFiles, false, ".filler-*"))
            filler.deleteFile();
    }

    /** Runs a save that cannot fit and checks that it failed for want of room and changed nothing
        under the folder (the earlier files byte-identical, no temporary file left); then makes room
        again. */
    void expectRefusedWithoutChange (size_t bytesThatFit, const std::function<juce::Result()>& save)
    {
        const auto before = snapshot (folder);
        runOutOfRoomAfter (bytesThatFit);

        if (HasFatalFailure())
            return;

        const auto result = save();
        const auto after = snapshot (folder);
        makeRoomAgain();

        EXPECT_TRUE (result.failed()) << "the save reported success";
        EXPECT_TRUE (result.getErrorMessage().contains (noRoom)) << result.getErrorMessage();
        EXPECT_EQ (differences (before, after), "");
    }

    const size_t pageSize = (size_t) sysconf (_SC_PAGESIZE);

    juce::File folder;
    std::unique_ptr<ScopedSmallDisk> disk;
    std::unique_ptr<ScopedFileSizeLimit> limit;
};

INSTANTIATE_TEST_SUITE_P (Room, FullDisk, ::testing::Values (Room::fileSizeLimit, Room::smallDisk), nameOf);

} // namespace

//==============================================================================
// The writer itself, through each way in.
TEST_P (FullDisk, EveryWayOfWritingKeepsTheEarlierFile)
{
    const auto target = folder.getChildFile ("target.bin");
    const auto source = folder.getChildFile ("source.bin");
    ASSERT_TRUE (target.replaceWithData (noise (30000, 1).getData(), 30000));
    ASSERT_TRUE (source.replaceWithData (noise (20000, 2).getData(), 20000));

    juce::XmlElement xml ("Big");
    xml.setAttribute ("text", juce::String::repeatedString ("wide ", 4000)); // about 20000 bytes, as every way below

    const std::pair<const char*, std::function<juce::Result()>> ways[] = {
        { "bytes", [&] { const auto data = noise (20000, 3); return SafeFileWriter::replaceWithData (target, data.getData(), data.getSize()); } },
        { "text", [&] { return SafeFileWriter::replaceWithText (target, juce::String::repeatedString (juce::CharPointer_UTF8 ("Tr\xc3\xa4ger\n"), 2500)); } },
        { "XML", [&] { return SafeFileWriter::replaceWithXml (target, xml); } },
        { "copy", [&] { return SafeFileWriter::copyFile (source, target); } },
        { "stream", [&] {
             SafeFileWriter writer (target);

             for (int i = 0; i < 100; ++i)
                 writer.write (juce::String::repeatedString ("x", 200).toRawUTF8(), 200);

             return writer.commit();
         } },
    };

    for (const auto& [name, save] : ways)
    {
        SCOPED_TRACE (name);
        expectRefusedWithoutChange (fitOf (20000), save);
    }
}

// A preset saved over an existing one: the file, the preset list and the names stay; once there is
// room again the same save works.
TEST_P (FullDisk, PresetSavedOverAnExistingOneStaysWholeAndTheNamesStay)
{
    vorlune::test::ProcessorHarness h;
    auto& state = h.processor().getPluginState();
    const auto mine = folder.getChildFile ("Bank").getChildFile ("Mine.808Preset");
    const auto other = folder.getChildFile ("Bank").getChildFile ("Other.808Preset");
    ASSERT_TRUE (state.savePreset (other).wasOk());
    ASSERT_TRUE (state.savePreset (mine).wasOk());
    ASSERT_GT (other.getSize(), 8192);
    const auto presetsBefore = state.getPresetFiles();

    state.getParameter ("filCut")->setValue (0.125f);
    const auto newSize = state.createXml()->toString().getNumBytesAsUTF8();
    expectRefusedWithoutChange (fitOf (newSize), [&] { return state.savePreset (other); });
    EXPECT_EQ (state.getPresetName(), "Mine") << "shown as saved";
    EXPECT_EQ (state.getCurrentPresetFile(), mine);
    EXPECT_EQ (state.getPresetFiles(), presetsBefore);

    ASSERT_TRUE (state.savePreset (other).wasOk());
    EXPECT_EQ (state.getPresetName(), "Other");
    EXPECT_NEAR (juce::parseXML (other)->getDoubleAttribute ("filCut"), 0.125, 1.0e-6);
}

TEST_P (FullDisk, PatternSavedOverAnExistingOneStaysWhole)
{
    quillon::SequencerSteps pattern;

    for (int i = 0; i < 600; ++i)
        pattern.addStep (i % 16, i % 25, 1.0f, i % 2 == 0);

    const auto file = folder.getChildFile ("Rolling.seq");
    ASSERT_TRUE (pattern.saveToFile (file).wasOk());
    ASSERT_GT (file.getSize(), 8192);

    pattern.addStep (3, 3, 2.0f, false);
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    const auto newSize = pattern.createXml()->toString (format).getNumBytesAsUTF8();
    expectRefusedWithoutChange (fitOf (newSize), [&] { return pattern.saveToFile (file); });
}

// The parse-error note is replaced whole or not at all, like every other file. It is smaller than a
// page of a small disk: only the file-size limit can cut it short.
TEST (FullDiskNote, PresetDebugNoteStaysWhole)
{
    vorlune::test::ProcessorHarness h;
    auto& state = h.processor().getPluginState();
    const auto broken = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Broken", ".808Preset", false);
    ASSERT_TRUE (broken.replaceWithText ("<PluginState"));
    ASSERT_TRUE (state.loadPreset (broken).failed());
    const auto note = state.getDataFolder().getChildFile ("Preset Debug.txt");
    const auto earlier = contentOf (note);
    ASSERT_GT (earlier.getSize(), 12u);

    ASSERT_TRUE (broken.replaceWithText ("not XML at all"));
    {
        ScopedFileSizeLimit limited (8);
        ASSERT_TRUE (limited.isActive());
        EXPECT_TRUE (state.loadPreset (broken).failed());
    }

    EXPECT_EQ (contentOf (note), earlier);
    EXPECT_EQ (note.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";
}

TEST_P (FullDisk, BankExportKeepsTheEarlierArchive)
{
    const auto root = folder.getChildFile ("Preset Banks");
    const auto bank = root.getChildFile ("Trap");
    const auto archive = root.getChildFile ("Trap.zip");
    ASSERT_TRUE (bank.createDirectory().wasOk());
    ASSERT_TRUE (bank.getChildFile ("Deep.808Preset").replaceWithData (noise (40000, 4).getData(), 40000));
    ASSERT_TRUE (BankArchive::exportBank (bank, archive).wasOk());

    // A buffered writer writes the archive's directory, its last hundred-odd bytes, at the very end:
    // the new archive is sized so that the last page of the small disk ends inside it.
    const auto probe = folder.getChildFile ("probe.zip");
    size_t newSize = 0;

    for (size_t extra = 20000, attempt = 0; attempt < 20; ++attempt)
    {
        ASSERT_TRUE (bank.getChildFile ("Low.808Preset").replaceWithData (noise (extra, 5).getData(), extra));
        ASSERT_TRUE (BankArchive::exportBank (bank, probe).wasOk());
        newSize = (size_t) probe.getSize();
        const auto intoLastPage = newSize % pageSize;

        if (intoLastPage >= 20 && intoLastPage <= 60)
            break;

        extra += (pageSize + 40 - intoLastPage) % pageSize;
    }

    ASSERT_TRUE (probe.deleteFile());
    ASSERT_GE (newSize % pageSize, 20u);
    ASSERT_LE (newSize % pageSize, 60u);

    expectRefusedWithoutChange (fitOf (newSize), [&] { return BankArchive::exportBank (bank, archive); });
}

// An import whose files do not fit leaves every bank file as it was, and says why.
TEST_P (FullDisk, BankImportLeavesEveryBankFileAsItWas)
{
    const auto root = folder.getChildFile ("Preset Banks");
    ASSERT_TRUE (root.getChildFile ("Trap").createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("Trap/Deep.808Preset").replaceWithText ("the user's own Deep"));
    ASSERT_TRUE (root.getChildFile ("Trap/Low.808Preset").replaceWithText ("the user's own Low"));

    // Made outside the folder that fills up, from presets small enough to stay in the writer's
    // buffer until the end: the last write is the one that falls short.
    const auto staging = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("staging-", "", false);
    const auto incoming = staging.getChildFile ("Trap");
    ASSERT_TRUE (incoming.createDirectory().wasOk());
    ASSERT_TRUE (incoming.getChildFile ("Deep.808Preset").replaceWithText ("<PluginState preset=\"incoming Deep\"/>"));
    ASSERT_TRUE (incoming.getChildFile ("Low.808Preset").replaceWithData (presetOfSize (10000, 6).getData(), 10000));
    const auto archive = staging.getChildFile ("Trap.zip");
    ASSERT_TRUE (BankArchive::exportBank (incoming, archive).wasOk());

    // Deep is unpacked first: on the small disk it takes a page of the room.
    const auto room = disk != nullptr ? pageSize + fitOf (10000) : fitOf (10000);
    expectRefusedWithoutChange (room, [&] { return BankArchive::importArchive (archive, root, nullptr, nullptr, {}, {}, BankArchive::OnExisting::replace); });
    staging.deleteRecursively();
}

// A favourite is a copy of the preset: one cut short would list as a favourite that does not load.
TEST_P (FullDisk, FavouriteIsCopiedWholeOrNotAddedAndTheUserIsTold)
{
    vorlune::test::ProcessorHarness h;
    auto& state = h.processor().getPluginState();
    const auto root = folder.getChildFile ("Preset Banks");
    state.setPresetFolder (root, "808Preset");
    ASSERT_TRUE (state.savePreset (root.getChildFile ("Trap/Deep.808Preset")).wasOk());

    PresetBrowser browser (root.getFullPathName(), root.getChildFile ("Favourites").getFullPathName(),
                           quillon::ProductImages::get (quillon::ProductImages::starIcon), "Trap", "Deep");
    browser.pluginState = &state;
    vorlune::test::runMessagesFor (40);

    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto presetSize = (size_t) root.getChildFile ("Trap/Deep.808Preset").getSize();
    expectRefusedWithoutChange (fitOf (presetSize), [&] {
        browser.toggleFavourite ("Deep");
        return modal.getNumModalComponents() == 1 ? juce::Result::fail (modal.getModalComponent (0)->getDescription())
                                                  : juce::Result::ok();
    });
    EXPECT_TRUE (browser.getFavourites().isEmpty());
    modal.cancelAllModalComponents();
    vorlune::test::runMessagesFor (40);
}

// The content installer counts a file the user already has as theirs at every later install: a
// copy cut short would never be replaced.
TEST_P (FullDisk, ContentInstallerCopiesWholeFilesOrNoneAndFails)
{
    const auto build = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getParentDirectory().getParentDirectory();
    const auto content = build.getChildFile ("content");
    ASSERT_TRUE (content.getChildFile ("Preset Banks").isDirectory()) << content.getFullPathName();

    // The installer finds the data folder through HOME.
    const auto home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    const auto dataFolder = home.getChildFile (".config/Quillon Audio/Vorlune2");
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    runOutOfRoomAfter (16384);
    ASSERT_FALSE (HasFatalFailure());
    juce::ChildProcess installer;
    ASSERT_TRUE (installer.start (juce::StringArray { build.getChildFile ("resources/VorluneContent").getFullPathName(), "--install",
                                                      content.getFullPathName() }));
    const auto output = installer.readAllProcessOutput();
    installer.waitForProcessToFinish (60000);
    makeRoomAgain();
    setenv ("HOME", previousHome.toRawUTF8(), 1);

    EXPECT_NE (installer.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains (noRoom)) << output;

    int installed = 0;

    for (const auto& f : dataFolder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        const auto relative = f.getRelativePathFrom (dataFolder);
        EXPECT_EQ (contentOf (f), contentOf (content.getChildFile (relative))) << relative << " is not a whole copy";
        ++installed;
    }

    EXPECT_LT (installed, content.findChildFiles (juce::File::findFiles, true, "*").size() - 1) << "everything fitted";
}

//==============================================================================
// With room, every file is byte for byte what JUCE's own writers produce from the same content.
TEST (SafeFileWriter, WritesTheBytesJucesWritersWrite)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("same-bytes-", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto ours = folder.getChildFile ("ours.txt"), theirs = folder.getChildFile ("theirs.txt");

    juce::XmlElement xml ("PluginState");
    xml.setAttribute ("name", juce::CharPointer_UTF8 ("Tr\xc3\xa4ger & <Bass>"));
    xml.setAttribute ("long", juce::String::repeatedString ("0.125 ", 40));
    xml.createNewChildElement ("SeqPreset")->setAttribute ("Seq", "1,2,1.00000,0");

    juce::XmlElement::TextFormat pattern;
    pattern.lineWrapLength = 60;
    pattern.newLineChars = "\r\n";

    const auto text = juce::String (juce::CharPointer_UTF8 ("line one\nline two\r\nTr\xc3\xa4ger\n"));
    const auto data = noise (100000, 7);
    const auto source = folder.getChildFile ("source.wav");
    ASSERT_TRUE (source.replaceWithData (data.getData(), data.getSize()));

    const std::tuple<const char*, std::function<juce::Result()>, std::function<bool()>> cases[] = {
        { "XML, default format", [&] { return SafeFileWriter::replaceWithXml (ours, xml); }, [&] { return xml.writeTo (theirs); } },
        { "XML, pattern format", [&] { return SafeFileWriter::replaceWithXml (ours, xml, pattern); }, [&] { return xml.writeTo (theirs, pattern); } },
        { "text as it is", [&] { return SafeFileWriter::replaceWithText (ours, text); }, [&] { return theirs.replaceWithText (text, false, false, nullptr); } },
        { "bytes", [&] { return SafeFileWriter::replaceWithData (ours, data.getData(), data.getSize()); }, [&] { return theirs.replaceWithData (data.getData(), data.getSize()); } },
        { "copy", [&] { return SafeFileWriter::copyFile (source, ours); }, [&] { return source.copyFileTo (theirs); } },
    };

    for (const auto& [name, write, juceWrite] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (ours.replaceWithText ("an earlier, longer file of the same name"));
        ASSERT_TRUE (write().wasOk());
        ASSERT_TRUE (juceWrite());
        EXPECT_EQ (contentOf (ours), contentOf (theirs));
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";
    folder.deleteRecursively();
}

TEST (SafeFileWriter, SaysWhyWhenTheTargetCannotBeWritten)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("unwritable-", "", false);
    ASSERT_TRUE (folder.getChildFile ("Taken.seq").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("plain.txt").replaceWithText ("x"));

    const std::pair<juce::File, const char*> cases[] = {
        { folder.getChildFile ("Taken.seq"), "a folder is in the way" },
        { folder.getChildFile ("missing/x.seq"), "the folder does not exist" },
        { folder.getChildFile ("plain.txt/x.seq"), "a file is in the way of its folder" },
        { juce::File(), "no file was named" },
    };

    for (const auto& [target, reason] : cases)
    {
        const auto result = SafeFileWriter::replaceWithText (target, "x");
        EXPECT_TRUE (result.failed()) << target.getFullPathName();
        EXPECT_TRUE (result.getErrorMessage().startsWith (reason)) << result.getErrorMessage();
    }

    EXPECT_TRUE (folder.getChildFile ("Taken.seq").isDirectory());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary file was left";
    folder.deleteRecursively();
}

// The files the product writes stay what they were: a preset as JUCE's writer writes its element,
// a pattern with its own line ends and wrap, an archive as JUCE's zip builder writes it.
TEST (SafeFileWriter, PresetPatternAndArchiveKeepTheirFormat)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("formats-", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    vorlune::test::ProcessorHarness h;
    auto& state = h.processor().getPluginState();
    ASSERT_TRUE (state.savePreset (folder.getChildFile ("Mine.808Preset")).wasOk());
    ASSERT_TRUE (state.createXml()->writeTo (folder.getChildFile ("juce.808Preset"))); // named "Mine" now, as the next save
    ASSERT_TRUE (state.savePreset (folder.getChildFile ("Mine.808Preset")).wasOk());
    EXPECT_EQ (contentOf (folder.getChildFile ("Mine.808Preset")), contentOf (folder.getChildFile ("juce.808Preset")));

    quillon::SequencerSteps pattern;
    pattern.addStep (1, 2, 1.5f, true);
    pattern.setName ("Walk");
    ASSERT_TRUE (pattern.saveToFile (folder.getChildFile ("Walk.seq")).wasOk());
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    ASSERT_TRUE (pattern.createXml()->writeTo (folder.getChildFile ("juce.seq"), format));
    EXPECT_EQ (contentOf (folder.getChildFile ("Walk.seq")), contentOf (folder.getChildFile ("juce.seq")));

    const auto bank = folder.getChildFile ("Trap");
    ASSERT_TRUE (bank.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (bank.getChildFile ("Deep.808Preset").replaceWithData (noise (30000, 8).getData(), 30000));
    ASSERT_TRUE (bank.getChildFile ("Sub/Low.808Preset").replaceWithText ("low"));
    ASSERT_TRUE (BankArchive::exportBank (bank, folder.getChildFile ("Trap.zip")).wasOk());

    juce::ZipFile::Builder builder;

    for (const auto* name : { "Deep.808Preset", "Sub/Low.808Preset" })
    {
        const auto file = bank.getChildFile (name);
        builder.addFile (file, 5, "Trap/" + juce::String (name));
    }

    juce::MemoryOutputStream expected;
    ASSERT_TRUE (builder.writeToStream (expected, nullptr));
    EXPECT_TRUE (contentOf (folder.getChildFile ("Trap.zip")) == expected.getMemoryBlock());

    folder.deleteRecursively();
}

// Every name the file system takes can be saved under: the temporary file beside it is named from
// at most a few dozen bytes of the name, cut between two characters, so four-byte characters at the
// 255-byte limit fit too. Through the writer itself and through a bank import, which unpacks with it.
TEST (SafeFileWriter, NamesAtTheFileSystemsLimitAreWritten)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("long-names-", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto keys = [] (int count) { return juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9"), count); };
    const juce::String names[] = {
        keys (61) + ".808Preset",  // 254 bytes
        keys (61) + "x.808Preset", // 255 bytes
        "a" + keys (63) + "b",     // 254 bytes, the cut falls inside the 16th character
        juce::String::repeatedString ("n", 255),
    };

    const auto source = folder.getChildFile ("source.bin");
    ASSERT_TRUE (source.replaceWithData (noise (5000, 4).getData(), 5000));

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        ASSERT_LE (name.getNumBytesAsUTF8(), 255u);
        const auto target = folder.getChildFile (name);

        const auto written = SafeFileWriter::replaceWithText (target, "first");
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), "first");

        const auto copied = SafeFileWriter::copyFile (source, target);
        ASSERT_TRUE (copied.wasOk()) << copied.getErrorMessage();
        EXPECT_EQ (contentOf (target), contentOf (source));
    }

    // A bank whose preset has the longest name the import accepts comes in whole.
    vorlune::test::ProcessorHarness h;
    const auto bank = folder.getChildFile ("Bank");
    const auto preset = bank.getChildFile (names[0]);
    ASSERT_TRUE (h.processor().getPluginState().savePreset (preset).wasOk());
    const auto archive = folder.getChildFile ("Bank.zip");
    ASSERT_TRUE (BankArchive::exportBank (bank, archive).wasOk());
    const auto presetsRoot = folder.getChildFile ("Preset Banks");
    const auto imported = BankArchive::importArchive (archive, presetsRoot);
    ASSERT_TRUE (imported.wasOk()) << imported.getErrorMessage();
    EXPECT_EQ (contentOf (presetsRoot.getChildFile ("Bank").getChildFile (names[0])), contentOf (preset));

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary file was left";
    folder.deleteRecursively();
}

// A preset or pattern that is a symbolic link into a shared library elsewhere: saving over it
// replaces the file the link leads to, with its temporary file beside that file, and the link stays.
// A link that leads nowhere is replaced by the new file, as any name would be.
TEST (SafeFileWriter, ALinkedPresetOrPatternIsSavedWhereTheLinkLeads)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("linked-", "", false);
    const auto library = folder.getChildFile ("Shared Library");
    const auto bank = folder.getChildFile ("Preset Banks/Mine");
    ASSERT_TRUE (library.createDirectory().wasOk());
    ASSERT_TRUE (bank.createDirectory().wasOk());

    const auto isLink = [] (const juce::File& f) {
        struct stat info;
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    };

    vorlune::test::ProcessorHarness h;
    auto& state = h.processor().getPluginState();
    auto* cutoff = state.getParameter ("filCut");

    quillon::SequencerSteps pattern;
    pattern.setName ("Walk");
    pattern.addStep (1, 2, 1.0f, false);

    struct Case
    {
        const char* what;
        juce::File real, link;
        std::function<juce::Result()> save;
        std::function<bool (const juce::File&)> holdsTheNewSave;
    };

    const Case cases[] = {
        { "preset", library.getChildFile ("Deep.808Preset"), bank.getChildFile ("Deep.808Preset"),
          [&] { cutoff->setValue (0.25f); return state.savePreset (bank.getChildFile ("Deep.808Preset")); },
          [] (const juce::File& f) { auto xml = juce::parseXML (f); return xml != nullptr && std::abs (xml->getDoubleAttribute ("filCut") - 0.25) < 1.0e-6; } },
        { "pattern", library.getChildFile ("Walk.seq"), folder.getChildFile ("Sequences/Walk.seq"),
          [&] { pattern.addStep (5, 7, 1.0f, false); return pattern.saveToFile (folder.getChildFile ("Sequences/Walk.seq")); },
          [] (const juce::File& f) { return f.loadFileAsString().contains ("5,7,"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.real.replaceWithText ("the earlier sound"));
        ASSERT_TRUE (c.link.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (c.real.createSymbolicLink (c.link, true));

        const auto saved = c.save();
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        EXPECT_TRUE (isLink (c.link)) << "the link was replaced by a file";
        EXPECT_EQ (c.link.getLinkedTarget().getFullPathName(), c.real.getFullPathName());
        EXPECT_TRUE (c.holdsTheNewSave (c.real)) << c.real.loadFileAsString().substring (0, 200);

        // A save that fails there says where the link leads, and keeps both.
        const auto before = contentOf (c.real);
        juce::Result failed = juce::Result::ok();

        {
            vorlune::test::ScopedFileSizeLimit room (16);
            ASSERT_TRUE (room.isActive());
            failed = c.save();
        }

        EXPECT_TRUE (failed.failed());
        EXPECT_TRUE (failed.getErrorMessage().contains ("it is a link to " + c.real.getFullPathName().quoted())) << failed.getErrorMessage();
        EXPECT_TRUE (isLink (c.link));
        EXPECT_TRUE (contentOf (c.real) == before);

        // Pointing nowhere: the name takes the new file.
        ASSERT_TRUE (c.real.deleteFile());
        ASSERT_TRUE (c.save().wasOk());
        EXPECT_FALSE (isLink (c.link));
        EXPECT_TRUE (c.holdsTheNewSave (c.link));
        EXPECT_FALSE (c.real.exists());
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary file was left";
    folder.deleteRecursively();
}
