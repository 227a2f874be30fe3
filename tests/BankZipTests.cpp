/*
 * Exercises export and import of preset-bank zip archives against a "Preset Banks" folder that
 * sits alone inside a fresh scratch folder, so a stray write anywhere near it changes a snapshot
 * of the scratch folder. A hand-rolled zip writer (RawEntry, crc32, rawDeflate, buildZip,
 * writeZip) produces archives with any name, mode, declared size or checksum. The tree helper
 * snapshots folders before and after each import to show a refused archive changes nothing. Most
 * tests call BankArchive directly. Others start a ZipThread, whose outcomes reach
 * RecordingListener only while the message loop is pumped, and the last tests drive the archive
 * chooser and the success overlay.
 */
#include "support/FileListReader.h"
#include "support/MessageLoop.h"
#include "support/PresetNames.h"
#include "support/ProcessorHarness.h"
#include "support/SanitizerBuild.h"
#include "support/Signals.h"
#include "support/WorkCost.h"

#include "core/BankArchive.h"
#include "core/StateCheck.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/DocumentLimits.h"
#include "engine/StrictXml.h"
#include "ui/main/browser/ArchiveChooser.h"
#include "ui/main/overlays/ZipSuccessComponent.h"
#include "ui/main/browser/ZipThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

// Bank archives in a temporary presets folder: exports reopened with juce::ZipFile, imports of
// good archives and of hostile ones written byte by byte here, the one-job-at-a-time rule of the
// background job, and the success overlay.
namespace
{

//==============================================================================
// A zip writer that writes whatever it is told: names JUCE's builder would never store, symbolic
// links, sizes and checksums that lie.
struct RawEntry
{
    // Defaults to a stored entry with no mode bits; its true size and CRC are computed by buildZip
    // unless declaring or checksum override them.
    RawEntry (std::string entryName, std::string content, bool deflated = false)
        : name (std::move (entryName)), data (std::move (content)), deflate (deflated)
    {
    }

    // Returns a changed copy, so an entry can be built and adjusted inside one braced list, e.g.
    // RawEntry (...).attributes (...).checksum (...). The value goes to the central record only,
    // where the upper 16 bits carry a Unix mode when madeBy names a Unix host.
    RawEntry attributes (juce::uint32 a) const
    {
        auto e = *this;
        e.externalAttributes = a;
        return e;
    }
    // Overrides only the uncompressed size written in both headers; the bytes actually stored stay
    // the real ones, so the declaration can understate what the entry inflates to.
    RawEntry declaring (juce::uint32 size) const
    {
        auto e = *this;
        e.declaredSize = size;
        return e;
    }
    // Overrides the CRC-32 written in both headers; without it buildZip writes the true CRC of the
    // uncompressed data.
    RawEntry checksum (juce::uint32 c) const
    {
        auto e = *this;
        e.crc = c;
        return e;
    }

    std::string name;
    // Uncompressed content: the CRC and the default declared size are taken from it, never from
    // the stored bytes.
    std::string data;
    // Chooses method 8 (raw deflate) over method 0 (stored) in buildZip.
    bool deflate = false;
    juce::uint32 externalAttributes = 0;
    // Empty means the real length of data is declared.
    std::optional<juce::uint32> declaredSize;
    // Empty means crc32 (data) is written.
    std::optional<juce::uint32> crc;
    // The high byte of "version made by" names the host, which decides how externalAttributes is
    // read.
    juce::uint16 madeBy = 0x0314; // Unix
};

// Bitwise CRC-32 as zip stores it: the register starts at all ones, each byte is shifted through
// eight times against the reflected polynomial, and the result is inverted. No lookup table, which
// is fine at fixture sizes.
juce::uint32 crc32 (const std::string& data)
{
    juce::uint32 crc = 0xffffffff;

    for (auto byte : data)
    {
        // The cast through uint8 keeps a negative char from sign-extending into the upper 24 bits
        // of the register.
        crc ^= (juce::uint8) byte;

        // When the bit shifted out is 1 the polynomial is folded in; otherwise the register is
        // only shifted.
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }

    return ~crc;
}

// Produces bare deflate data with no zlib or gzip header, which is the form a method-8 zip entry
// stores; level 9 keeps floods of one repeated byte small.
std::string rawDeflate (const std::string& data)
{
    juce::MemoryOutputStream compressed;

    {
        // The inner scope destroys the compressor, which flushes its last block into compressed
        // before the bytes are copied out.
        juce::GZIPCompressorOutputStream deflater (compressed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflater.write (data.data(), data.size());
    }

    return std::string (static_cast<const char*> (compressed.getData()), compressed.getDataSize());
}

// Lays out a single-disk zip in order: every local header followed by its data, then one central
// record per entry, then the end record. offsets remembers where each local header starts so its
// central record can point back at it, and stored keeps the compressed bytes so both headers
// report the same compressed size.
juce::MemoryBlock buildZip (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out;
    std::vector<juce::uint32> offsets;
    std::vector<std::string> stored;

    // After their own leading fields, local and central headers share the same run of fields up to
    // the extra-field length, so one lambda writes that run for both. JUCE's writeShort and
    // writeInt write little-endian, as zip requires.
    const auto writeCommon = [&out] (const RawEntry& e, const std::string& data) {
        out.writeShort (20);                // version needed
        out.writeShort (0x0800);            // UTF-8 names
        out.writeShort (e.deflate ? 8 : 0); // method
        out.writeShort (0);                 // time
        out.writeShort (0x21);              // date: 1980-01-01
        // CRC and uncompressed size come from e.data, the compressed size from the stored bytes,
        // so a deflated entry reports both sizes as a real archiver would unless overridden.
        out.writeInt ((int) e.crc.value_or (crc32 (e.data)));
        out.writeInt ((int) data.size());
        out.writeInt ((int) e.declaredSize.value_or ((juce::uint32) e.data.size()));
        // Length in bytes of the std::string, so a name holding a NUL keeps every byte after it.
        out.writeShort ((short) e.name.size());
        out.writeShort (0); // extra field
    };

    for (const auto& e : entries)
    {
        // Compressed once and kept, so the central pass reuses the very same bytes.
        stored.push_back (e.deflate ? rawDeflate (e.data) : e.data);
        // Taken before the signature is written: the central record must point at the start of the
        // local header.
        offsets.push_back ((juce::uint32) out.getPosition());
        out.writeInt (0x04034b50);
        writeCommon (e, stored.back());
        out.write (e.name.data(), e.name.size());
        out.write (stored.back().data(), stored.back().size());
    }

    const auto directoryStart = (juce::uint32) out.getPosition();

    // Central records follow in the same order as the local headers, each with its own madeBy and
    // attributes.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        out.writeInt (0x02014b50);
        out.writeShort ((short) e.madeBy);
        writeCommon (e, stored[i]);
        out.writeShort (0); // comment
        out.writeShort (0); // disk
        out.writeShort (0); // internal attributes
        // The mode bits set by attributes reach the reader only here, since the local header has
        // no such field.
        out.writeInt ((int) e.externalAttributes);
        out.writeInt ((int) offsets[i]);
        out.write (e.name.data(), e.name.size());
    }

    const auto directoryEnd = (juce::uint32) out.getPosition();
    // End record: two zero disk numbers, the entry count on this disk and in total, the
    // directory's size and offset, and a zero comment length. A reader finds the directory through
    // this record, which is why cutting bytes off the end breaks the archive.
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) (directoryEnd - directoryStart));
    out.writeInt ((int) directoryStart);
    out.writeShort (0);
    return out.getMemoryBlock();
}

// Overwrites whatever file is there and returns that same file, so the result can be passed
// straight into an import.
juce::File writeZip (const juce::File& file, const std::vector<RawEntry>& entries)
{
    const auto data = buildZip (entries);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

//==============================================================================
/** The text of a preset the product reads, told apart from others by the marker it carries (and
    any more attributes, written as they are). */
std::string preset (const std::string& marker, const std::string& moreAttributes = {})
{
    // The marker and extra attributes are pasted in unescaped, so callers pass text already valid
    // inside an attribute; e.g. preset ("low") ends in <PluginState preset="low"/> after the
    // declaration, with CRLF line ends.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PluginState preset=\"" + marker + "\"" + moreAttributes + "/>\r\n";
}

// Creates missing parent folders first, so one call can place a file at a nested path such as
// "Trap/Sub/notes.txt".
void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

/** Every file, folder and link under a folder (hidden ones too), with each file's content. */
std::map<juce::String, juce::String> tree (const juce::File& folder)
{
    // Keyed by path relative to folder; std::map keeps keys sorted, so two snapshots compare equal
    // whatever order the scan returned.
    std::map<juce::String, juce::String> result;

    // Recursive, with links not followed: a link is listed as itself and whatever it points at is
    // neither walked nor read.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto path = f.getRelativePathFrom (folder);

        // Tested before isDirectory so a link to a folder is recorded as a link, with its target,
        // and a link that appears or changes target alters the snapshot.
        if (f.isSymbolicLink())
            result[path] = "<link to " + f.getLinkedTarget().getFullPathName() + ">";
        else if (f.isDirectory())
            result[path] = "<folder>";
        else
            result[path] = f.loadFileAsString();
    }

    return result;
}

// Keeps every outcome in arrival order, so a caller can wait for the count to grow and read the
// newest one.
struct RecordingListener final : ZipListener
{
    void zipFinished (const Outcome& outcome) override { outcomes.push_back (outcome); }
    std::vector<Outcome> outcomes;
};

} // namespace

//==============================================================================
// Each test gets a folder holding "Preset Banks" and nothing else, so anything that escapes the
// presets root shows up in the folder around it.
class BankZipTest : public ::testing::Test
{
protected:
    // A fresh, nonexistent name under the temp folder each run keeps one test's leftovers from
    // reaching another, and root is its only child. The listener and progress target are wired
    // before any job starts.
    void SetUp() override
    {
        around = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bankzip", "", false);
        root = around.getChildFile ("Preset Banks");
        root.createDirectory();
        zipThread.setListener (&listener);
        // Starts at -1 so a test can tell the job wrote to it; a finished export sets it to 1.0.
        zipThread.setProgressTarget (&progress);
    }

    // Removes root and everything beside it, including anything an import wrongly wrote outside
    // root.
    void TearDown() override { around.deleteRecursively(); }

    // Starts one job, pumps messages until the listener holds one more outcome, then checks that
    // exactly one came and the thread is idle. A refused start or a timed-out wait returns a
    // default Outcome, so the caller's own checks fail on it instead of reading an earlier result.
    ZipListener::Outcome runJob (const juce::String& path, bool importMode,
                                 BankArchive::OnExisting onExisting = BankArchive::OnExisting::ask)
    {
        const auto before = listener.outcomes.size();
        const auto started = zipThread.start (path, importMode, root.getFullPathName(), onExisting);
        EXPECT_TRUE (started.wasOk()) << started.getErrorMessage();

        // Outcomes are delivered through the message loop, so it must be pumped here; otherwise
        // the listener never hears of the finished job.
        if (started.failed() || ! vorlune::test::runMessagesUntil ([&] { return listener.outcomes.size() > before; }))
            return {};

        EXPECT_EQ (listener.outcomes.size(), before + 1);
        EXPECT_FALSE (zipThread.isBusy());
        return listener.outcomes.back();
    }

    // around is the scratch folder; root is around/Preset Banks, the presets root every job is
    // given.
    juce::File around, root;
    RecordingListener listener;
    double progress = -1.0;
    // Declared last so it is destroyed first, before the listener and the progress value it points
    // at.
    ZipThread zipThread;
};

TEST_F (BankZipTest, ExportStoresEveryFileOfTheBankUnderItsWholeName)
{
    // A bank name with a dot shows the archive is named Trap.v2.zip, not Trap.zip with the last
    // part taken as an extension.
    const auto bank = root.getChildFile ("Trap.v2");
    // 3000 bytes from a fixed seed make a binary file that must come back unchanged; seed 7 makes
    // every run store the same bytes.
    juce::MemoryBlock binary (3000);
    juce::Random random (7);

    for (size_t i = 0; i < binary.getSize(); ++i)
        binary[i] = (char) random.nextInt (256);

    writeText (bank.getChildFile ("Deep.808Preset"), "<PluginState deep/>");
    bank.getChildFile ("Sub/Inner").createDirectory();
    bank.getChildFile ("Sub/Inner/Low.808Preset").replaceWithData (binary.getData(), binary.getSize());
    writeText (bank.getChildFile ("Sub/notes.txt"), "notes");
    bank.getChildFile ("Empty").createDirectory();
    writeText (around.getChildFile ("secret.txt"), "not for the archive");
    // A link inside the bank to a file beside root; the expected entries leave it out, so the
    // export neither stores the link nor the file behind it.
    around.getChildFile ("secret.txt").createSymbolicLink (bank.getChildFile ("Sub/secret.txt"), true);
    // A named pipe would block the export when opened: it is left out like the link.
    ASSERT_EQ (mkfifo (bank.getChildFile ("Sub/Pipe.808Preset").getFullPathName().toRawUTF8(), 0600), 0);
    // A sibling bank whose name is a prefix of Trap.v2; none of its files may enter the archive.
    writeText (root.getChildFile ("Trap/Other.808Preset"), "other bank");
    // An archive already at the target path; the export must replace it.
    writeText (root.getChildFile ("Trap.v2.zip"), "an older archive");

    const auto outcome = runJob (bank.getFullPathName(), false);

    const auto archive = root.getChildFile ("Trap.v2.zip");
    ASSERT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_FALSE (outcome.importMode);
    EXPECT_EQ (outcome.zipPath, archive.getFullPathName());
    EXPECT_EQ (zipThread.getZipPath(), archive.getFullPathName());
    EXPECT_EQ (progress, 1.0);

    // Read back with JUCE's own reader; sorting by name lines the entries up with the sorted
    // expected map.
    juce::ZipFile zip (archive);
    zip.sortEntriesByFilename();
    // Three entries only: no folder entries, no empty folder, no link and no pipe, and each name
    // starts with the bank folder's own name.
    const std::map<juce::String, juce::MemoryBlock> expected {
        { "Trap.v2/Deep.808Preset", juce::MemoryBlock ("<PluginState deep/>", 19) },
        { "Trap.v2/Sub/Inner/Low.808Preset", binary },
        { "Trap.v2/Sub/notes.txt", juce::MemoryBlock ("notes", 5) },
    };
    ASSERT_EQ (zip.getNumEntries(), (int) expected.size());

    int index = 0;

    for (const auto& [name, content] : expected)
    {
        const auto* entry = zip.getEntry (index);
        EXPECT_EQ (entry->filename, name);
        EXPECT_FALSE (entry->isSymbolicLink);

        // The index is advanced here, after getEntry used it, so entry and stream refer to the
        // same item.
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index++));
        juce::MemoryBlock read;
        in->readIntoMemoryBlock (read);
        EXPECT_TRUE (read == content) << name;
    }

    // The old archive was replaced in place; no second archive, no temporary file left over.
    auto names = juce::StringArray();

    // Non-recursive listing of root itself.
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());

    // Case-sensitive sort; with these names it gives "Trap|Trap.v2|Trap.v2.zip".
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "Trap|Trap.v2|Trap.v2.zip");
}

TEST_F (BankZipTest, ImportOfAnExportRestoresTheBankAndReplacesSameNamedFiles)
{
    const auto bank = root.getChildFile ("Trap");
    writeText (bank.getChildFile ("Deep.808Preset"), preset ("deep v1"));
    writeText (bank.getChildFile ("Sub/Low.808Preset"), preset ("low"));

    const auto archive = around.getChildFile ("Trap.zip");
    // Exported directly, outside root, so only the later import writes into root.
    ASSERT_TRUE (BankArchive::exportBank (bank, archive).wasOk());

    // After the export one file changes, one folder goes and one file is added, so the import
    // shows what it replaces, restores and keeps.
    writeText (bank.getChildFile ("Deep.808Preset"), preset ("deep v2"));
    bank.getChildFile ("Sub").deleteRecursively();
    writeText (bank.getChildFile ("Extra.808Preset"), preset ("kept"));

    // Nothing is replaced unasked: the job names the file that is in the way and writes nothing.
    const auto before = tree (root);
    // Default OnExisting::ask.
    const auto asked = runJob (archive.getFullPathName(), true);

    EXPECT_FALSE (asked.succeeded);
    // Only Deep is in the way: Sub/Low was deleted, so restoring it collides with nothing.
    EXPECT_EQ (asked.existingFiles, juce::StringArray ("Trap/Deep.808Preset"));
    EXPECT_EQ (tree (root), before);

    // Same archive, now with permission to replace.
    const auto outcome = runJob (archive.getFullPathName(), true, BankArchive::OnExisting::replace);

    ASSERT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_TRUE (outcome.importMode);
    EXPECT_TRUE (outcome.existingFiles.isEmpty());
    EXPECT_EQ (outcome.banks, juce::StringArray ("Trap"));
    // Extra survives: the import adds and overwrites but removes nothing the archive lacks.
    EXPECT_EQ (tree (root), (std::map<juce::String, juce::String> {
                                { "Trap", "<folder>" },
                                { "Trap/Deep.808Preset", preset ("deep v1") },
                                { "Trap/Extra.808Preset", preset ("kept") },
                                { "Trap/Sub", "<folder>" },
                                { "Trap/Sub/Low.808Preset", preset ("low") },
                            }));
}

TEST_F (BankZipTest, ImportAcceptsArchivesOfOtherToolsAndPlatforms)
{
    // Entries as other archivers write them: a backslash separator, an explicit folder entry,
    // stored and deflated data, a Unix mode, and a bank folder literally named "~".
    const auto archive = writeZip (around.getChildFile ("mixed.zip"),
                                   {
                                       { "Win\\Bass.808Preset", preset ("bass"), true },
                                       { "Win/Empty/", "" },
                                       { "Stored/a.txt", "stored as is" },
                                       RawEntry ("Stored/Init.808Preset", preset ("init"), true).attributes (0x81a40000), // a regular file, rw-r--r--
                                       { "~/Home.808Preset", preset ("a bank named ~") },
                                   });

    juce::StringArray banks;
    // Synchronous call with the default limits and OnExisting.
    const auto result = BankArchive::importArchive (archive, root, &banks);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // Each bank appears once and in sorted order, not in the archive's order of Win, Stored, ~.
    EXPECT_EQ (banks.joinIntoString ("|"), "Stored|Win|~");
    EXPECT_EQ (tree (root), (std::map<juce::String, juce::String> {
                                { "Stored", "<folder>" },
                                { "Stored/Init.808Preset", preset ("init") },
                                { "Stored/a.txt", "stored as is" },
                                { "Win", "<folder>" },
                                { "Win/Bass.808Preset", preset ("bass") },
                                { "Win/Empty", "<folder>" },
                                { "~", "<folder>" },
                                { "~/Home.808Preset", preset ("a bank named ~") },
                            }));
    // JUCE reads a leading "~/" as the user's home folder, so this checks nothing was written
    // there.
    EXPECT_FALSE (juce::File ("~/Home.808Preset").exists()) << "a bank named ~ is no home folder";
}

TEST_F (BankZipTest, HostileOrDamagedArchivesLeaveEverythingAsItWas)
{
    // A file the good entries would overwrite; after every refused import it must still hold
    // "original".
    writeText (root.getChildFile ("Trap/Deep.808Preset"), "original");

    // Small limits keep the fixtures small; the defaults work the same way.
    BankArchive::Limits limits;
    // The archives below hold 2 good entries plus the refused ones, so tooMany gives 19 entries
    // against this cap of 16.
    limits.maxEntries = 16;
    // A 48 KiB entry passes this per-entry cap of 40 KiB only in its compressed form, so the check
    // has to use the uncompressed size.
    limits.maxEntryBytes = 40 * 1024;
    // Two 36 KiB entries are each under the 40 KiB cap but total 72 KiB, past this 64 KiB cap.
    limits.maxTotalBytes = 64 * 1024;

    const auto absoluteName = around.getChildFile ("absolute.808Preset").getFullPathName().toStdString();
    // One MiB of zeros deflates to a few kilobytes; it feeds the entry that declares only 100
    // bytes.
    const std::string zeros (1 << 20, '\0');

    std::vector<RawEntry> tooMany;

    // 17 entries, each a valid preset in one bank, so only their count can be refused.
    for (int i = 0; i < 17; ++i)
        tooMany.push_back ({ "Many/" + std::to_string (i) + ".808Preset", preset ("x") });

    struct Case
    {
        const char* what;
        const char* reason; // a phrase of the message the user is shown
        std::vector<RawEntry> hostile;
        // Bytes cut off the end of the built archive.
        int truncateBy = 0;
        bool alone = false; // without the good entries before it
    };

    // In the inflating case the CRC of the first 100 bytes matches the declared 100, so only the
    // size gives it away. "A name twice" repeats Fresh/new.808Preset, which the good entries
    // already hold. The cut-off case removes 40 bytes: the whole 22-byte end record and part of
    // the central directory. The empty archive holds just an end record.
    const std::vector<Case> cases {
        { "a \"../\" entry", "leaves its folder", { { "../escape.808Preset", "escaped" } } },
        { "a \"..\" inside a bank", "leaves its folder", { { "Trap/../../escape.808Preset", "escaped" } } },
        { "a \"..\\\" entry", "leaves its folder", { { "..\\escape.808Preset", "escaped" } } },
        { "an absolute entry", "absolute name", { { absoluteName, "escaped" } } },
        { "a preset outside a bank folder", "outside a bank folder", { { "Init.808Preset", "<PluginState/>" } } },
        { "a hidden bank", "cannot start with a dot", { { ".vorlune-import/x.808Preset", "hidden" } } },
        { "an entry larger than a preset can be", "more than a preset can be", { { "Big/huge.808Preset", std::string (48 * 1024, 'x'), true } } },
        { "an empty archive", "nothing to import", {}, 0, true },
        { "an archive without a preset", "nothing to import", { { "Bank/", "" }, { "Bank/notes.txt", "notes" } }, 0, true },
        { "a symbolic link", "symbolic link", { RawEntry ("Trap/link", around.getFullPathName().toStdString()).attributes (0xa1ffu << 16) } },
        { "a NUL in a name", "NUL", { { std::string ("Trap/a\0b.808Preset", 18), "nul" } } },
        { "too many entries", "more than 16 entries", tooMany },
        { "entries larger than the total cap", "unpacks to more than 64", { { "Big/zeros.bin", std::string (36 * 1024, '\0'), true }, { "Big/more.bin", std::string (36 * 1024, '\0'), true } } },
        { "an entry that inflates past its declared size", "more than it declares", { RawEntry ("Big/bomb.bin", zeros, true).declaring (100).checksum (crc32 (zeros.substr (0, 100))) } },
        { "a wrong checksum", "checksum", { RawEntry ("Trap/Bad.808Preset", preset ("abc"), true).checksum (1234) } },
        { "a name twice", "twice", { { "Fresh/new.808Preset", preset ("again") } } },
        { "a cut-off file", "not a zip archive", {}, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Good entries first: they must not be left behind when a later one is refused.
        std::vector<RawEntry> entries;

        // One deflated entry replacing Trap/Deep and one stored entry in a new bank, so both
        // methods are read before the refused entry.
        if (! c.alone)
            entries = { { "Trap/Deep.808Preset", preset ("replaced"), true }, { "Fresh/new.808Preset", preset ("new") } };

        entries.insert (entries.end(), c.hostile.begin(), c.hostile.end());

        auto data = buildZip (entries);
        // truncateBy is 0 in most cases, leaving the archive whole.
        data.setSize (data.getSize() - (size_t) c.truncateBy);
        const auto archive = around.getChildFile ("hostile.zip");
        archive.replaceWithData (data.getData(), data.getSize());
        // Taken after the archive is written, so the archive is in both snapshots and only the
        // import's effects differ.
        const auto before = tree (around);

        // Starts non-empty to prove a failed import clears the list instead of leaving old names
        // in it.
        juce::StringArray banks { "stale" };
        // Replace mode, so Trap/Deep being in the way cannot be the reason for the failure; the
        // refused entry must be.
        const auto result = BankArchive::importArchive (archive, root, &banks, nullptr, {}, limits, BankArchive::OnExisting::replace);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_TRUE (banks.isEmpty());
        EXPECT_EQ (tree (around), before);
    }
}

// A preset or a pattern its reader would refuse is found before anything is unpacked, whatever
// check of the reader refuses it: the strict reader's form, its limits and JUCE's parser, then
// what the preset's or the pattern's loader refuses in the element.
TEST_F (BankZipTest, PresetsAndPatternsTheirReadersRefuseAreRefusedBeforeAnythingIsUnpacked)
{
    writeText (root.getChildFile ("Trap/Deep.808Preset"), preset ("original"));

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    // Concatenates piece times times, e.g. ("<a>", 3) gives "<a><a><a>".
    const auto repeated = [] (const std::string& piece, int times) {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += piece;

        return text;
    };
    // Writes count attributes named by consecutive numbers from first, e.g. (4, 2) gives a4="1"
    // a5="1", so two runs never share a name.
    const auto attributes = [] (int first, int count) {
        std::string text;

        for (int i = first; i < first + count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";

        return text;
    };

    std::string steps;

    // Runs maxNumSteps + 1 times, one step past the sequencer's limit; each step is four
    // comma-separated values.
    for (int i = 0; i <= quillon::SequencerSteps::maxNumSteps; ++i)
        steps += (i > 0 ? "," : "") + std::string ("1,1,1.00000,0");

    const auto tooManySteps = "<SeqPreset Version=\"2\" Seq=\"" + steps + "\"/>";
    const auto& limits = quillon::DocumentLimits::state;
    const auto depth = quillon::StrictXml::maxElementDepth;
    // Sixteen zeroed bytes, later declared as a table of size 64.
    juce::MemoryBlock shortTable (16, true);

    struct Case
    {
        const char* what;
        std::string name, text;
        std::string reason; // a phrase of the message the user is shown
    };

    // Limits are passed by one: the element case holds maxElements <a/> under the root, one more
    // element in all, and the attribute case puts 4000 on the root and maxAttributes - 4000 + 1 on
    // a child, so only the document total passes the limit. The depth case nests depth <a> levels
    // inside PluginState.
    const std::vector<Case> cases {
        { "a document type after the declaration", "Flood/Doctype.808Preset",
          declaration + "<!DOCTYPE PluginState []>\n<PluginState preset=\"doctype\"/>", "document type" },
        { "an entity declaration", "Flood/Entity.808Preset",
          declaration + "<!DOCTYPE PluginState [<!ENTITY bass \"808\">]>\n<PluginState preset=\"&bass;\"/>", "entity declarations" },
        { "a reference to an undeclared entity", "Flood/Reference.808Preset", declaration + "<PluginState preset=\"&bass;\"/>", "undeclared entity" },
        { "a processing instruction after the declaration", "Flood/Instruction.808Preset",
          declaration + "<?render fast?>\n<PluginState/>", "processing instruction" },
        { "malformed UTF-8", "Flood/Bytes.808Preset", declaration + "<PluginState preset=\"\xc3\x28\"/>", "UTF-8" },
        { "a name JUCE's parser refuses", "Flood/Name.808Preset", declaration + "<PluginState a+b=\"1\"/>", "expected '=' after attribute" },
        { "nesting deeper than the reader goes", "Flood/Deep.808Preset",
          declaration + "<PluginState>" + repeated ("<a>", depth) + repeated ("</a>", depth) + "</PluginState>",
          "nested more than" },
        { "more elements than a state holds", "Flood/Elements.808Preset",
          declaration + "<PluginState>" + repeated ("<a/>", limits.maxElements) + "</PluginState>",
          "more than " + std::to_string (limits.maxElements) + " elements" },
        { "more attributes than a state holds", "Flood/Attributes.808Preset",
          declaration + "<PluginState" + attributes (0, 4000) + "><a" + attributes (4000, limits.maxAttributes - 4000 + 1)
              + "/></PluginState>",
          "more than " + std::to_string (limits.maxAttributes) + " attributes" },
        { "another root", "Flood/Root.808Preset", declaration + "<SeqPreset Version=\"2\" Seq=\"\"/>", "not PluginState" },
        { "a preset cut off mid-element", "Flood/Cut.808Preset", declaration + "<PluginState preset=\"cut\" bank=\"Tr", "end of input" },
        { "text that is no XML", "Flood/Text.808Preset", "a preset, honestly", "text before the root element" },
        { "an empty preset", "Flood/Empty.808Preset", "", "no element found" },
        { "a stored sample that does not decode", "Flood/Sample.808Preset",
          declaration + "<PluginState><curTran FileName=\"a.wav\" Length=\"10\" AudioBuffer=\"12.!!\"/></PluginState>",
          "stored sample is unusable" },
        { "a stored wavetable that does not decode", "Flood/Table.808Preset",
          declaration + "<PluginState><osc2Wave wavetable=\"not base 64\" size=\"64\"/></PluginState>", "wavetable osc2Wave does not decode" },
        { "a stored wavetable shorter than its size", "Flood/Short.808Preset",
          declaration + "<PluginState><lfo2WT wavetable=\"" + shortTable.toBase64Encoding().toStdString() + "\" size=\"64\"/></PluginState>",
          "wavetable lfo2WT does not decode" },
        { "a stored pattern the pattern refuses", "Flood/Steps.808Preset",
          declaration + "<PluginState>" + tooManySteps + "</PluginState>", "stored pattern holds more than 1024 steps" },
        { "a pattern with a document type", "Fresh/Doctype.seq", declaration + "<!DOCTYPE SeqPreset []>\n<SeqPreset/>", "document type" },
        { "a pattern of another root", "Fresh/Preset.seq", preset ("a preset"), "not SeqPreset" },
        { "a pattern the pattern refuses", "Fresh/Long.seq", declaration + tooManySteps, "more than 1024 steps" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Good presets and a good pattern first: none of them may be left behind.
        const auto archive = writeZip (around.getChildFile ("refused.zip"), {
                                                                                { "Trap/Deep.808Preset", preset ("replaced"), true },
                                                                                { "Fresh/new.808Preset", preset ("new") },
                                                                                { "Fresh/Good.seq", declaration + "<SeqPreset Version=\"2\" Seq=\"0,1,1.00000,0\"/>" },
                                                                                { c.name, c.text, true },
                                                                            });
        const auto before = tree (around);

        juce::StringArray banks { "stale" };
        // Default limits ({}) and replace mode, so the text of the refused entry is the only cause
        // of failure.
        const auto result = BankArchive::importArchive (archive, root, &banks, nullptr, {}, {}, BankArchive::OnExisting::replace);

        EXPECT_TRUE (result.failed());
        // The message names the quoted entry and which reader would refuse it, chosen by whether
        // the name contains ".seq".
        const auto kind = c.name.find (".seq") != std::string::npos ? ", a pattern the product would not read: " : ", a preset the product would not read: ";
        EXPECT_TRUE (result.getErrorMessage().contains (juce::String (c.name).quoted() + kind)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (juce::String (c.reason))) << result.getErrorMessage();
        EXPECT_TRUE (banks.isEmpty());
        EXPECT_EQ (tree (around), before) << "nothing unpacked, no work folder left";
    }
}

// A large preset that would be refused costs the import no more memory than its reader would pay
// for it, one entry at a time, and writes nothing: here a flood of text within a state's limits,
// which reads, and then a preset of as much text behind a document type, each deflated to a few
// kilobytes.
TEST_F (BankZipTest, ALargeRefusedPresetCostsWhatItsReaderWouldAndWritesNothing)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the address sanitizer swells every allocation, so peak memory says nothing here; the Release build runs this test";

    // 64 MiB of text per preset, 128 MiB across the two large ones.
    constexpr int textBytes = 64 << 20;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    // Within a state's limits, so the reader accepts it; the doctype copy of the same size is
    // refused.
    const auto flood = declaration + "<PluginState preset=\"flood\">" + std::string (textBytes, 'x') + "</PluginState>";
    const auto doctype = declaration + "<!DOCTYPE PluginState []>\n<PluginState preset=\"doctype\">" + std::string (textBytes, 'x') + "</PluginState>";

    // What the preset reader itself pays for each, read from a file.
    double readerMegabytes = 0.0;

    // The larger of the two peaks the reader reaches alone is the yardstick for the import.
    for (const auto* text : { &flood, &doctype })
    {
        const auto file = around.getChildFile ("reference.808Preset");
        ASSERT_TRUE (file.replaceWithData (text->data(), text->size()));
        // costOf reports the peak memory growth while the lambda runs.
        const auto cost = vorlune::test::costOf ([&] { quillon::StrictXml::readFile (file, quillon::DocumentLimits::state); });
        readerMegabytes = juce::jmax (readerMegabytes, cost.peakGrowthMegabytes);
        ASSERT_TRUE (file.deleteFile());
    }

    // The small preset and the accepted flood come before the refused one, so the import has
    // already inflated and released each before it reaches Doctype.
    const auto archive = writeZip (around.getChildFile ("large.zip"), {
                                                                          { "Flood/Small.808Preset", preset ("small"), true },
                                                                          { "Flood/Text.808Preset", flood, true },
                                                                          { "Flood/Doctype.808Preset", doctype, true },
                                                                      });
    // The text deflates to under 1 MiB, so any large peak comes from inflating, not from the
    // archive.
    ASSERT_LT (archive.getSize(), 1 << 20);
    const auto before = tree (around);

    juce::Result result = juce::Result::ok();
    // Default limits and OnExisting.
    const auto cost = vorlune::test::costOf ([&] { result = BankArchive::importArchive (archive, root); });

    // Printed for reading; only the checks below decide the test.
    std::printf ("archive of %lld bytes holding two presets of %d MiB: import took %.2f s and %.0f MB more at the peak (the reader: %.0f MB)\n",
                 (long long) archive.getSize(), textBytes >> 20, cost.seconds, cost.peakGrowthMegabytes, readerMegabytes);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("\"Flood/Doctype.808Preset\", a preset")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("document type")) << result.getErrorMessage();
    // A 16 MB allowance above the reader's own peak: holding two inflated texts at once would go
    // far past it.
    EXPECT_LT (cost.peakGrowthMegabytes, readerMegabytes + 16.0) << "one entry at a time, held no longer than its reader holds it";
    EXPECT_EQ (tree (around), before);
}

// The product's own presets, as a musician makes them (a stored sample, a pattern, the tables the
// state holds) and a pattern file, exported and imported again: all of it passes and comes back
// byte for byte, and every file loads.
TEST_F (BankZipTest, AnExportOfTheProductsOwnPresetsAndPatternsImports)
{
    _Vorlune2AudioProcessor processor;
    auto& state = processor.getPluginState();
    const auto bank = around.getChildFile ("elsewhere/Factory");
    ASSERT_TRUE (bank.createDirectory().wasOk());
    // Saved before the pattern has steps; Arp is saved after, so the two presets differ.
    ASSERT_TRUE (state.savePreset (bank.getChildFile ("Plain.808Preset")).wasOk());

    auto& steps = state.getSequencerSteps();
    // Two steps, one of them with the last flag set, so the pattern file has something to restore.
    steps.addStep (0, 12, 1.0f, false);
    steps.addStep (2, 15, 0.5f, true);
    ASSERT_TRUE (steps.saveToFile (bank.getChildFile ("Bounce.seq")).wasOk());
    ASSERT_TRUE (state.savePreset (bank.getChildFile ("Arp.808Preset")).wasOk());

    {
        const auto wav = around.getChildFile ("click.wav");
        // 4800 stereo frames at 48 kHz, a tenth of a second of decaying sine, written below as
        // 24-bit WAV.
        juce::AudioBuffer<float> audio (2, 4800);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i) * std::exp (-0.001f * (float) i));

        juce::WavAudioFormat format;
        // On success the writer owns the FileOutputStream; resetting it flushes and closes the
        // file before loadSample opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        writer.reset();
        ASSERT_TRUE (processor.sampleSlot.loadSample (wav, false));
        // The WAV is deleted, so the later loads can only use the sample stored inside the preset.
        ASSERT_TRUE (wav.deleteFile());
    }

    // The third preset carries the sample and sits in a subfolder of the bank.
    ASSERT_TRUE (state.savePreset (bank.getChildFile ("Sub/With Sample.808Preset")).wasOk());
    const auto archive = around.getChildFile ("Factory.zip");
    // Exported from outside root, so root holds nothing but what the import writes.
    ASSERT_TRUE (BankArchive::exportBank (bank, archive).wasOk());

    juce::StringArray banks;
    const auto result = BankArchive::importArchive (archive, root, &banks);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (banks, juce::StringArray ("Factory"));
    // Every file and folder of the bank comes back with the same content.
    EXPECT_EQ (tree (root.getChildFile ("Factory")), tree (bank));
    // The one extra key is the Factory folder itself.
    EXPECT_EQ (tree (root).size(), tree (bank).size() + 1) << "the bank's folder and nothing else";

    for (const auto* name : { "Plain.808Preset", "Arp.808Preset", "Sub/With Sample.808Preset" })
    {
        // Loaded through the same state; With Sample is last, so its sample is the one in the slot
        // afterwards.
        const auto loaded = state.loadPreset (root.getChildFile ("Factory").getChildFile (name));
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    }

    // The slot still holds audio after the WAV was deleted, so it came from the imported preset.
    EXPECT_TRUE (processor.sampleSlot.hasAudio());
    const auto pattern = steps.loadFromFile (root.getChildFile ("Factory/Bounce.seq"));
    EXPECT_TRUE (pattern.wasOk()) << pattern.getErrorMessage();
    // The imported pattern restores both steps added earlier.
    EXPECT_EQ (steps.getNumSteps(), 2);
}

// An archive whose files are already in the presets folder: refused and named until the user
// answers, then replaced, or kept beside the old ones under numbered names.
TEST_F (BankZipTest, ExistingFilesAreReplacedOrKeptBothOnlyWhenAsked)
{
    writeText (root.getChildFile ("Arps/Deep Sub.808Preset"), "the user's own");
    // An older "(2)" already on disk, so keep both must go on to "(3)" for Wide.
    writeText (root.getChildFile ("Arps/Wide (2).808Preset"), "an older copy");
    writeText (root.getChildFile ("Arps/Wide.808Preset"), "wide");
    writeText (root.getChildFile ("Arps/Other.808Preset"), "untouched");

    // The archive itself holds "Deep Sub (2)", so a kept incoming Deep Sub cannot take that number
    // either.
    const auto archive = writeZip (around.getChildFile ("Arps.zip"), {
                                                                         { "Arps/", "" },
                                                                         { "Arps/Deep Sub.808Preset", preset ("incoming deep"), true },
                                                                         { "Arps/Wide.808Preset", preset ("incoming wide") },
                                                                         { "Arps/Deep Sub (2).808Preset", preset ("incoming second") },
                                                                         { "Arps/New.808Preset", preset ("new") },
                                                                     });
    // The starting files, restored before each case.
    const auto original = tree (root);
    using Files = std::map<juce::String, juce::String>;

    struct Case
    {
        const char* answer;
        BankArchive::OnExisting onExisting;
        bool imported;
        Files expected;
    };

    // Ask writes nothing and names the two colliding files; New and Deep Sub (2) collide with
    // nothing. Keep both leaves the user's files and numbers each incoming collision with the
    // first free number. Replace overwrites the two and leaves Wide (2) and Other untouched.
    const std::vector<Case> cases {
        { "not asked yet", BankArchive::OnExisting::ask, false, original },
        { "keep both", BankArchive::OnExisting::keepBoth, true, {
                                                                    { "Arps", "<folder>" },
                                                                    { "Arps/Deep Sub.808Preset", "the user's own" },
                                                                    { "Arps/Deep Sub (3).808Preset", preset ("incoming deep") }, // (2) comes in itself
                                                                    { "Arps/Deep Sub (2).808Preset", preset ("incoming second") },
                                                                    { "Arps/Wide.808Preset", "wide" },
                                                                    { "Arps/Wide (2).808Preset", "an older copy" },
                                                                    { "Arps/Wide (3).808Preset", preset ("incoming wide") },
                                                                    { "Arps/New.808Preset", preset ("new") },
                                                                    { "Arps/Other.808Preset", "untouched" },
                                                                } },
        { "replace", BankArchive::OnExisting::replace, true, {
                                                                 { "Arps", "<folder>" },
                                                                 { "Arps/Deep Sub.808Preset", preset ("incoming deep") },
                                                                 { "Arps/Deep Sub (2).808Preset", preset ("incoming second") },
                                                                 { "Arps/Wide.808Preset", preset ("incoming wide") },
                                                                 { "Arps/Wide (2).808Preset", "an older copy" },
                                                                 { "Arps/New.808Preset", preset ("new") },
                                                                 { "Arps/Other.808Preset", "untouched" },
                                                             } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Each case starts again from the original files; writeText recreates folders, so the
        // "<folder>" keys are skipped.
        root.deleteRecursively();

        for (const auto& [path, content] : original)
            if (content != "<folder>")
                writeText (root.getChildFile (path), content);

        // existing starts with a stale name to show a successful import clears it.
        juce::StringArray banks, existing { "stale" };
        const auto result = BankArchive::importArchive (archive, root, &banks, nullptr, {}, {}, c.onExisting, &existing);

        EXPECT_EQ (result.wasOk(), c.imported) << result.getErrorMessage();
        EXPECT_EQ (tree (root), c.expected);
        EXPECT_EQ (banks, c.imported ? juce::StringArray ("Arps") : juce::StringArray());
        // Colliding files are named relative to root, in archive order.
        EXPECT_EQ (existing, c.imported ? juce::StringArray() : juce::StringArray ("Arps/Deep Sub.808Preset", "Arps/Wide.808Preset"));
    }
}

// Whatever bank or preset name the product takes, its own export imports back byte for byte, and
// the import dialog opens the archive.
TEST_F (BankZipTest, EveryAcceptedNameSurvivesExportDeleteAndImport)
{
    // A preset the product reads, made of random bytes all the same.
    juce::MemoryBlock noise (3750);
    // 3750 random bytes from a fixed seed, base64-encoded into an attribute: the file has no
    // structure yet is still a preset the product reads.
    juce::Random (11).fillBitsRandomly (noise.getData(), noise.getSize());
    const auto text = preset ("Deep", " noise=\"" + noise.toBase64Encoding().toStdString() + "\"");
    const juce::MemoryBlock content (text.data(), text.size());
    // Maps bank and preset names to files and folders under root with the .808Preset extension.
    const quillon::PresetLibrary library (root, ".808Preset");
    const auto moved = around.getChildFile ("moved.zip");

    // Each typed name says whether the product accepts it as a bank name, a preset name, or both;
    // only accepted uses are tried.
    for (const auto& c : vorlune::test::typedNames())
    {
        for (const bool asBank : { false, true })
        {
            if (! (asBank ? c.bankAccepted : c.presetAccepted))
                continue;

            SCOPED_TRACE ((c.name.quoted() + (asBank ? " as a bank" : " as a preset")).toStdString());
            // The name under test is the bank, holding "Deep", or a preset inside the bank "Bass".
            const auto bank = asBank ? c.name : juce::String ("Bass");
            const auto preset = library.getPresetFile (bank, asBank ? juce::String ("Deep") : c.name);
            ASSERT_TRUE (preset.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (preset.replaceWithData (content.getData(), content.getSize()));
            // Root before the export; after the round trip it must look exactly like this.
            const auto made = tree (root);

            // The export through the thread lands in root, named after the bank plus ".zip".
            const auto exported = runJob (library.getBankFolder (bank).getFullPathName(), false);
            ASSERT_TRUE (exported.succeeded) << exported.message;
            EXPECT_EQ (exported.zipPath, root.getFullPathName() + "/" + bank + ".zip");
            // Moved out of root, so after the bank is deleted root is empty again and the import
            // alone restores it.
            ASSERT_TRUE (juce::File (exported.zipPath).moveFileTo (moved));
            ASSERT_TRUE (library.getBankFolder (bank).deleteRecursively());

            const auto imported = runJob (moved.getFullPathName(), true);
            EXPECT_TRUE (imported.succeeded) << imported.message;
            EXPECT_EQ (imported.banks, juce::StringArray (bank));
            EXPECT_EQ (tree (root), made) << "the bank is back, and nothing else is there";
            juce::MemoryBlock back;
            EXPECT_TRUE (preset.loadFileAsData (back) && back == content) << "byte for byte";

            // Clears the bank so the next name starts from an empty root.
            ASSERT_TRUE (library.getBankFolder (bank).deleteRecursively());
        }
    }

    // JUCE's own chooser reads "~Sub.zip" as a file in a user's home folder and keeps Open disabled.
    const juce::File tilde (around.getFullPathName() + "/~Sub.zip");
    // The last archive of the loop is reused under a name starting with "~".
    ASSERT_TRUE (moved.moveFileTo (tilde));
    juce::File opened;
    // The callback records which file the dialog opens.
    ArchiveChooser chooser (around, [&opened] (const juce::File& f) { opened = f; });
    auto* list = dynamic_cast<juce::FileListComponent*> (chooser.getBrowser().getDisplayComponent());
    ASSERT_NE (list, nullptr);
    // Reports once the list shows the folder's contents.
    vorlune::test::FileListReader reader (*list, around);
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return reader.isShown(); }, 20000));
    // The selection is set again on every poll, since the list may drop it while still filling;
    // the file is made from the browser's root as the list names it.
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] {
        list->setSelectedFile (chooser.getBrowser().getRoot().getChildFile ("~Sub.zip")); // as JUCE lists it
        return chooser.getChosenFile() == tilde && chooser.getOpenButton().isEnabled();
    }))
        << chooser.getChosenFile().getFullPathName();
    // Pressed at once: the list, still filling on its thread, may drop the selection again later.
    chooser.getOpenButton().onClick();
    // Clicking Open must deliver exactly the "~Sub.zip" path, not one under a home folder.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return opened == tilde; }, 2000));
}

// JUCE's browser begins reading its folder before its list listens; a dialog must still show the
// archives, however the reading thread and the dialog's construction interleave.
TEST_F (BankZipTest, ImportDialogAlwaysListsTheArchivesOfItsFolder)
{
    // One archive in around for each dialog to list.
    const auto archive = writeZip (around.getChildFile ("Basses.zip"), { { "Basses/a.808Preset", "a" } });

    // Thirty fresh dialogs give the browser's reading thread many chances to finish before, during
    // or after construction.
    for (int opening = 0; opening < 30; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        ArchiveChooser chooser (around, nullptr);
        auto* list = dynamic_cast<juce::FileListComponent*> (chooser.getBrowser().getDisplayComponent());
        ASSERT_NE (list, nullptr);
        vorlune::test::FileListReader reader (*list, around);
        ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return reader.isShown(); }, 10000));
        // The archive is listed in every opening, whichever came first.
        EXPECT_TRUE (list->directoryContentsList.contains (archive));
    }
}

TEST_F (BankZipTest, ImportNeverWritesThroughALinkOrOverAFolder)
{
    const auto outside = around.getChildFile ("outside");
    outside.createDirectory();
    // A link named Linked inside root to a folder outside it; writing through it would leave the
    // presets root.
    outside.createSymbolicLink (root.getChildFile ("Linked"), true);
    // A folder sits where the entry Trap/Deep.808Preset would be written as a file.
    root.getChildFile ("Trap/Deep.808Preset").createDirectory();

    const std::vector<std::pair<const char*, std::string>> cases {
        { "a bank folder that is a link", "Linked/escape.808Preset" },
        { "a folder where a file goes", "Trap/Deep.808Preset" },
    };

    for (const auto& [what, name] : cases)
    {
        SCOPED_TRACE (what);
        // A good entry first, so a refusal must also leave that one unwritten.
        const auto archive = writeZip (around.getChildFile ("in-the-way.zip"), { { "Fresh/new.808Preset", preset ("new") }, { name, preset ("x") } });
        const auto before = tree (around);

        // Default ask mode: neither case is a plain collision with an existing file.
        const auto result = BankArchive::importArchive (archive, root);

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (tree (around), before);
    }
}

TEST_F (BankZipTest, ImportFailureAndRefusedRequestsReachTheWindow)
{
    // Declares nearly 4 GiB: refused by the default limits before anything is written.
    const auto archive = writeZip (around.getChildFile ("huge.zip"), { RawEntry ("Huge/a.bin", "tiny").declaring (0xfffffffe) });
    const auto before = tree (around);

    const auto outcome = runJob (archive.getFullPathName(), true);

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_TRUE (outcome.importMode);
    // The failure message names the archive file.
    EXPECT_TRUE (outcome.message.contains ("huge.zip")) << outcome.message;
    EXPECT_EQ (tree (around), before);

    // Requests that name no bank or archive are refused at once and never reach the listener.
    const std::vector<std::tuple<const char*, juce::String, bool>> refused {
        { "no bank selected", root.getFullPathName(), false },
        { "empty bank path", "", false },
        { "a folder outside the presets root", around.getFullPathName(), false },
        { "a relative bank path", "Trap", false },
        { "no archive chosen", "", true },
    };

    for (const auto& [what, path, importMode] : refused)
    {
        SCOPED_TRACE (what);
        // Refused at once, with no thread left busy and no outcome sent.
        EXPECT_TRUE (zipThread.start (path, importMode, root.getFullPathName()).failed());
        EXPECT_FALSE (zipThread.isBusy());
    }

    // Pumping messages for 50 ms gives any stray outcome time to arrive; only the failed import's
    // one may be there.
    vorlune::test::runMessagesFor (50);
    EXPECT_EQ (listener.outcomes.size(), 1u);
    EXPECT_EQ (tree (around), before);
}

TEST_F (BankZipTest, FailedExportIsReportedAndKeepsWhatWasThere)
{
    writeText (root.getChildFile ("Trap/Deep.808Preset"), "deep");
    // A folder named Trap.zip sits where the archive's file would go, so the export cannot write
    // it and must leave the folder as it is.
    writeText (root.getChildFile ("Trap.zip/keep.txt"), "a folder in the archive's place");
    const auto before = tree (around);

    const auto outcome = runJob (root.getChildFile ("Trap").getFullPathName(), false);

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_FALSE (outcome.importMode);
    EXPECT_TRUE (outcome.message.contains ("Trap")) << outcome.message;
    // No archive path is kept after a failed export.
    EXPECT_EQ (zipThread.getZipPath(), juce::String());
    EXPECT_EQ (tree (around), before);
}

TEST_F (BankZipTest, SecondRequestWhileAJobRunsIsRefusedAndLeavesItAlone)
{
    writeText (root.getChildFile ("Trap/Deep.808Preset"), "deep");
    writeText (root.getChildFile ("Other/Low.808Preset"), "low");
    const auto archive = writeZip (around.getChildFile ("import.zip"), { { "Imported/a.808Preset", preset ("a") } });

    // Starts and returns at once; the export runs on the thread.
    ASSERT_TRUE (zipThread.start (root.getChildFile ("Trap").getFullPathName(), false, root.getFullPathName()).wasOk());
    EXPECT_TRUE (zipThread.isBusy());

    // Until its result has reached the window, the first job owns the thread's settings.
    EXPECT_TRUE (zipThread.start (root.getChildFile ("Other").getFullPathName(), false, root.getFullPathName()).failed());
    EXPECT_TRUE (zipThread.start (archive.getFullPathName(), true, root.getFullPathName()).failed());

    // Waits for the first outcome, then pumps 50 ms more, so a second outcome from a refused
    // request would show up.
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return ! listener.outcomes.empty(); }));
    vorlune::test::runMessagesFor (50);

    ASSERT_EQ (listener.outcomes.size(), 1u);
    EXPECT_TRUE (listener.outcomes[0].succeeded);
    EXPECT_EQ (listener.outcomes[0].zipPath, root.getChildFile ("Trap.zip").getFullPathName());
    // Neither refused request wrote anything.
    EXPECT_FALSE (root.getChildFile ("Other.zip").exists());
    EXPECT_FALSE (root.getChildFile ("Imported").exists());

    // Once it has, the next request runs.
    const auto next = runJob (root.getChildFile ("Other").getFullPathName(), false);
    EXPECT_TRUE (next.succeeded) << next.message;
    EXPECT_TRUE (root.getChildFile ("Other.zip").existsAsFile());
}

TEST_F (BankZipTest, ClosingTheWindowMidExportStopsTheJobAndKeepsTheOldArchive)
{
    // Enough incompressible data that the export is still running when the window goes.
    juce::MemoryBlock noise (32 << 20);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    root.getChildFile ("Trap").createDirectory();
    root.getChildFile ("Trap/Big.808Preset").replaceWithData (noise.getData(), noise.getSize());
    writeText (root.getChildFile ("Trap.zip"), "the archive of an earlier export");
    const auto before = tree (around);

    // A separate thread with no listener, so it can be destroyed while working.
    auto job = std::make_unique<ZipThread>();
    ASSERT_TRUE (job->start (root.getChildFile ("Trap").getFullPathName(), false, root.getFullPathName()).wasOk());
    // Waits until the export has started writing.
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return job->getProgress() > 0.0; }, 10000));
    EXPECT_LT (job->getProgress(), 1.0);

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the ZipThread stops the running export and waits for it.
    job.reset();

    // Under 500 ms, against roughly a second for the whole export, shows it stopped early rather
    // than running to its end.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u); // the whole export takes about a second
    // The earlier archive is untouched and no partial file is left beside it.
    EXPECT_EQ (tree (around), before);
}

// A request to stop is heard between the steps of a preset's check, not only while its text is
// inflated: here the preset holds a sample and, after it, a damaged wavetable, so a check that ran
// on to its end would name the preset as refused instead of stopping.
TEST_F (BankZipTest, AnImportAskedToStopMidCheckStopsAtTheNextStep)
{
    _Vorlune2AudioProcessor processor;
    // A one-second sine at 48 kHz loaded into the sample slot, so the state holds a sample to
    // decode before the table.
    ASSERT_TRUE (vorlune::test::loadSineSample (processor, around.getChildFile ("short.wav"), 1.0, 48000.0).wasOk());
    auto xml = processor.getPluginState().createXml();
    auto* table = xml->getChildByName ("osc1Wave");

    // Created if the state has no osc1Wave element, so the damaged table is always there.
    if (table == nullptr)
        table = xml->createNewChildElement ("osc1Wave");

    table->setAttribute ("wavetable", "12.not base 64");
    const auto text = xml->toString().toStdString();

    // Unasked, the check runs to the damaged table.
    const auto unasked = quillon::StateCheck::checkPreset (*xml);
    ASSERT_TRUE (unasked.getErrorMessage().contains ("osc1Wave does not decode")) << unasked.getErrorMessage();

    // Asked to stop, it stops in the sample's decode, before the table.
    EXPECT_EQ (quillon::StateCheck::checkPreset (*xml, [] { return true; }).getErrorMessage(),
               quillon::StateCheck::cancelled.getErrorMessage());

    // Through an import: stopped once the text is in (progress counts the check's bytes first).
    const auto archive = writeZip (around.getChildFile ("stop.zip"), { { "Stop/Damaged.808Preset", text, true } });
    const auto before = tree (around);
    // Progress the import writes and the stop callback reads.
    BankArchive::Progress done { 0.0 };
    // The callback asks to stop once progress reaches a half, i.e. once the text is inflated, so
    // the stop lands during the check, before any unpacking.
    const auto result = BankArchive::importArchive (archive, root, nullptr, &done, [&done] { return done.load() >= 0.5; });

    // Cancelled, not refused: the preset is never named as damaged.
    EXPECT_EQ (result.getErrorMessage(), "The import was cancelled.");
    EXPECT_EQ (tree (around), before);
}

// Closing the window while an import checks a large preset (here one with a ten-second sample at
// 384 kHz) once its text is inflated, while it is parsed and its sample decoded: the job stops at
// the next step and is waited for, never killed midway, and nothing is unpacked.
TEST_F (BankZipTest, ClosingTheWindowMidImportStopsTheCheckAndWritesNothing)
{
    // The bank is built outside root, so root stays empty until an import.
    const auto bank = around.getChildFile ("elsewhere/Big");
    ASSERT_TRUE (bank.createDirectory().wasOk());

    {
        _Vorlune2AudioProcessor processor;
        // Ten seconds at 384 kHz, 3.84 million frames per channel, make a preset whose check takes
        // a while.
        const auto loaded = vorlune::test::loadSineSample (processor, around.getChildFile ("long.wav"), 10.0, 384000.0);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        // The processor goes out of scope with this block, once the preset is saved.
        ASSERT_TRUE (processor.getPluginState().savePreset (bank.getChildFile ("Long.808Preset")).wasOk());
    }

    const auto archive = around.getChildFile ("Big.zip");
    // Exported outside root, so only an import could write into root.
    ASSERT_TRUE (BankArchive::exportBank (bank, archive).wasOk());
    const auto before = tree (around);

    // Progress counts the check's bytes, then the unpacking's: past a half, the text is inflated.
    auto job = std::make_unique<ZipThread>();
    ASSERT_TRUE (job->start (archive.getFullPathName(), true, root.getFullPathName()).wasOk());
    // Waits until the check has passed a half, i.e. the text is inflated and the check is under
    // way.
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return job->getProgress() >= 0.5; }, 60000)) << "the check reports its progress";

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the ZipThread asks the job to stop and waits for it.
    job.reset();
    const auto waited = juce::Time::getMillisecondCounter() - start;

    // A step of this preset takes a few hundred milliseconds here, several times that in the
    // address-checking build.
    std::printf ("closed mid-check after waiting %u ms\n", waited);
    // Three seconds, or ten in the address sanitizer build, allow for finishing the step in
    // progress, not the whole check.
    EXPECT_LT (waited, vorlune::test::addressSanitizerBuild ? 10000u : 3000u) << "stopped at the next step";
    // The check was stopped before unpacking: around is unchanged.
    EXPECT_EQ (tree (around), before);
}

//==============================================================================
TEST_F (BankZipTest, SuccessOverlayLayoutPaintAndClose)
{
    const auto archive = root.getChildFile ("Trap.zip");
    // The overlay is given the path of a file that exists.
    writeText (archive, "zip");

    juce::LookAndFeel_V4 lookAndFeel;
    // Set red here; the ring's pixel is expected to be this red below.
    lookAndFeel.setColour (0xd56d, juce::Colours::red);
    ZipSuccessComponent overlay (archive.getFullPathName());
    overlay.setLookAndFeel (&lookAndFeel);

    // Sizes itself to 2048 by 1229 with no parent to fit.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229));

    std::map<juce::String, juce::Component*> children;

    // Keyed by label text or button text; three children are expected.
    for (auto* child : overlay.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
            children[label->getText()] = child;
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            children[button->getButtonText()] = child;
    }

    ASSERT_EQ (children.size(), 3u);
    EXPECT_EQ (children["Export to Zip Successful!"]->getBounds(), juce::Rectangle<int> (736, 552, 516, 107));
    EXPECT_EQ (children["Take me to the Zip file!"]->getBounds(), juce::Rectangle<int> (632, 688, 304, 104));
    EXPECT_EQ (children["Close screen..."]->getBounds(), juce::Rectangle<int> (1056, 688, 304, 104));

    // A scale of 1 keeps snapshot pixels at the component's own coordinates.
    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xc4000000));   // the darkened window
    EXPECT_EQ (image.getPixelAt (700, 820), juce::Colour (0xff252426)); // the panel
    EXPECT_EQ (image.getPixelAt (967, 450), juce::Colours::white);      // inside the tick
    EXPECT_EQ (image.getPixelAt (856, 396), juce::Colours::red);        // the ring's left side

    // Only the close button is clicked: the other one starts the system's file browser.
    overlay.setVisible (true);
    // The overlay hides itself when Close is clicked, on a later message.
    dynamic_cast<juce::Button*> (children["Close screen..."])->triggerClick();
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return ! overlay.isVisible(); }, 2000));
    // Cleared so the overlay keeps no pointer to the LookAndFeel when either is destroyed.
    overlay.setLookAndFeel (nullptr);
}

TEST_F (BankZipTest, SuccessOverlayRevealsOnlyAFolderTheShellCannotMisread)
{
    const auto normal = root.getChildFile ("Trap.zip");
    // The folder name holds shell substitution syntax and a double quote.
    const auto risky = around.getChildFile ("a$(touch pwned)\"b").getChildFile ("Trap.zip");
    writeText (normal, "zip");
    writeText (risky, "zip");

    // A plain path reveals the archive's parent folder; the risky path, a missing folder and an
    // empty path each give an empty File, with nothing to reveal.
    EXPECT_EQ (ZipSuccessComponent (normal.getFullPathName()).getRevealFolder(), root);
    EXPECT_EQ (ZipSuccessComponent (risky.getFullPathName()).getRevealFolder(), juce::File());
    EXPECT_EQ (ZipSuccessComponent (around.getChildFile ("missing/Trap.zip").getFullPathName()).getRevealFolder(), juce::File());
    EXPECT_EQ (ZipSuccessComponent ("").getRevealFolder(), juce::File());
}
