#include "BankArchive.h"

#include "ChildOf.h"
#include "StateCheck.h"
#include "engine/RegularFile.h"
#include "engine/SafeFileWriter.h"
#include "engine/StrictXml.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <new>
#include <set>
#include <vector>

namespace
{

constexpr juce::uint32 localHeaderSignature = 0x04034b50;
constexpr juce::uint32 centralHeaderSignature = 0x02014b50;
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
constexpr int endOfDirectorySize = 22;
constexpr int maxCommentSize = 65535;
constexpr int centralHeaderSize = 46;
constexpr int localHeaderSize = 30;
constexpr int copyBlockSize = 65536;
constexpr int compressionLevel = 5;

// Unix file types in the upper half of an entry's external attributes.
constexpr juce::uint32 fileTypeMask = 0170000;
constexpr juce::uint32 regularFileType = 0100000;
constexpr juce::uint32 folderType = 0040000;
constexpr juce::uint32 symbolicLinkType = 0120000;

juce::uint32 read32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 read16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }

juce::uint32 updateCrc (juce::uint32 crc, const void* data, size_t numBytes)
{
    static const auto table = [] {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto c = i;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[i] = c;
        }

        return t;
    }();

    crc = ~crc;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);

    return ~crc;
}

/** An entry name as it may appear in a message: quoted, and short. */
juce::String shown (const juce::String& name)
{
    return (name.length() > 80 ? name.substring (0, 80) + "..." : name).quoted();
}

juce::Result damaged (const juce::String& detail)
{
    return juce::Result::fail ("The archive is damaged (" + detail + ").");
}

juce::Result couldNotWrite (const juce::Result& reason)
{
    return juce::Result::fail ("The presets folder could not be written: " + reason.getErrorMessage() + ".");
}

bool shouldStop (const BankArchive::ExitCheck& shouldExit) { return shouldExit != nullptr && shouldExit(); }

// Made before memory can run out: answering that it did must not need memory of its own (a result's
// text is shared when it is copied).
const juce::Result notEnoughMemoryToCheck = juce::Result::fail (
    "There is not enough memory to check its presets before they are unpacked; free some memory and try again.");
const juce::Result importCancelled = juce::Result::fail ("The import was cancelled.");
const juce::Result notEnoughMemoryToImport = juce::Result::fail ("There is not enough memory to import it; free some memory and try again.");
const juce::Result notEnoughMemoryToExport = juce::Result::fail (
    "There is not enough memory to export the bank; the earlier archive, if any, is unchanged.");

void report (BankArchive::Progress* progress, juce::int64 done, juce::int64 total)
{
    if (progress != nullptr)
        progress->store (total > 0 ? juce::jlimit (0.0, 1.0, (double) done / (double) total) : 0.0);
}

//==============================================================================
/** Reads one file of a bank for the archive writer: opened only when the writer reaches it (a
    bank may hold more files than a process may keep open), read up to the length it had when
    opened, and answering a read error or a request to stop with -1, which fails the write. */
class BankFileStream : public juce::InputStream
{
public:
    BankFileStream (const juce::File& f, juce::int64& done, juce::int64 total, BankArchive::Progress* p,
                    const BankArchive::ExitCheck& exitCheck)
        : file (f), bytesDone (done), bytesTotal (total), progress (p), shouldExit (exitCheck)
    {
    }

    juce::int64 getTotalLength() override { return open() ? length : -1; }
    bool isExhausted() override { return open() && stream->getPosition() >= length; }
    juce::int64 getPosition() override { return open() ? stream->getPosition() : 0; }
    bool setPosition (juce::int64 newPosition) override { return open() && stream->setPosition (newPosition); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (! open() || shouldStop (shouldExit))
            return -1;

        const auto wanted = (int) juce::jmin ((juce::int64) maxBytesToRead, length - stream->getPosition());

        if (wanted <= 0)
            return 0;

        const auto numRead = stream->read (destBuffer, wanted);

        if (numRead <= 0 || stream->getStatus().failed())
            return -1;

        bytesDone += numRead;
        report (progress, bytesDone, bytesTotal);
        return numRead;
    }

private:
    bool open()
    {
        if (stream == nullptr && ! failed)
        {
            stream = std::make_unique<juce::FileInputStream> (file);
            failed = stream->failedToOpen();
            length = failed ? 0 : stream->getTotalLength();
        }

        return ! failed;
    }

    juce::File file;
    std::unique_ptr<juce::FileInputStream> stream;
    juce::int64 length = 0;
    bool failed = false;
    juce::int64& bytesDone;
    juce::int64 bytesTotal;
    BankArchive::Progress* progress;
    const BankArchive::ExitCheck& shouldExit;
};

/** Removes a folder with everything in it when it goes out of scope. */
struct ScopedFolder
{
    ~ScopedFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

} // namespace

//==============================================================================
juce::Result BankArchive::exportBank (const juce::File& bankFolder, const juce::File& archive, Progress* progress,
                                      const ExitCheck& shouldExit)
{
    // Memory running out fails the export like any other failure: the temporary file goes with the
    // writer, and the earlier archive stays.
    try
    {
        return exportWhole (bankFolder, archive, progress, shouldExit);
    }
    catch (...)
    {
        return notEnoughMemoryToExport;
    }
}

juce::Result BankArchive::exportWhole (const juce::File& bankFolder, const juce::File& archive, Progress* progress,
                                       const ExitCheck& shouldExit)
{
    report (progress, 0, 1);
    const auto hadArchive = archive.existsAsFile();
    const auto failure = [&archive, hadArchive] (const juce::String& reason) {
        return juce::Result::fail ("Could not write " + archive.getFileName().quoted() + ": " + reason + "."
                                   + (hadArchive ? " The earlier archive is unchanged." : ""));
    };

    // Links are left out: one may point anywhere on the machine, and an import refuses them. So are
    // named pipes and devices, which would block the export when it opens them.
    juce::Array<juce::File> files;

    for (const auto& file : bankFolder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (! file.isSymbolicLink() && quillon::RegularFile::exists (file))
            files.add (file);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName() < b.getFullPathName();
    });

    // The writer keeps sizes and offsets in 32 bits and the entry count in 16.
    constexpr juce::int64 maxZipBytes = 0xfffffffe;

    if (files.size() > 0xfffe)
        return failure ("the bank holds more files than a zip archive can");

    juce::int64 bytesTotal = 0;

    for (const auto& file : files)
        bytesTotal += file.getSize();

    if (bytesTotal > maxZipBytes)
        return failure ("the bank is larger than a zip archive can hold");

    juce::int64 bytesDone = 0;
    juce::ZipFile::Builder builder;

    for (const auto& file : files)
    {
        const auto storedName = bankFolder.getFileName() + juce::File::getSeparatorString() + file.getRelativePathFrom (bankFolder);
        builder.addEntry (new BankFileStream (file, bytesDone, bytesTotal, progress, shouldExit),
                          compressionLevel, storedName, file.getLastModificationTime());
    }

    if (archive.isDirectory())
        return failure (quillon::SafeFileWriter::describeError (EISDIR));

    // Written beside the archive and moved over it only once every byte is on the disk, so a failed
    // or cut-off write keeps the old one.
    quillon::SafeFileWriter out (archive);

    if (out.getStatus().failed())
        return failure (out.getStatus().getErrorMessage());

    const auto written = builder.writeToStream (out, nullptr);

    if (shouldStop (shouldExit))
        return failure ("the export was cancelled");

    if (out.getStatus().failed())
        return failure (out.getStatus().getErrorMessage());

    if (! written)
        return failure ("a file of the bank could not be read");

    if (const auto committed = out.commit(); committed.failed())
        return failure (committed.getErrorMessage());

    report (progress, 1, 1);
    return juce::Result::ok();
}

//==============================================================================
juce::Result BankArchive::checkEntryName (const char* bytes, size_t numBytes, juce::String& safeName)
{
    safeName.clear();

    if (numBytes == 0)
        return juce::Result::fail ("The archive holds an entry without a name.");

    if (std::memchr (bytes, 0, numBytes) != nullptr)
        return juce::Result::fail ("The archive holds an entry whose name contains a NUL character.");

    if (numBytes > 0xffff || ! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return juce::Result::fail ("The archive holds an entry whose name is not valid text.");

    const auto name = juce::String::fromUTF8 (bytes, (int) numBytes).replaceCharacter ('\\', '/');

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return juce::Result::fail ("The archive holds an entry whose name contains control characters.");

    const auto isDrive = name.length() >= 2 && name[1] == ':' && juce::CharacterFunctions::isLetter (name[0]);

    if (name.startsWithChar ('/') || isDrive)
        return juce::Result::fail ("The archive holds an entry with an absolute name, " + shown (name) + ".");

    if (const auto allowed = quillon::PresetLibrary::checkArchiveEntry (name); allowed.failed())
        return allowed;

    safeName = name;
    return juce::Result::ok();
}

juce::Result BankArchive::readEntries (juce::InputStream& archive, juce::Array<Entry>& entries, const Limits& limits)
{
    entries.clear();
    const auto length = archive.getTotalLength();

    if (length > limits.maxArchiveBytes)
        return juce::Result::fail ("The archive is larger than " + juce::File::descriptionOfSizeInBytes (limits.maxArchiveBytes) + ".");

    if (length < endOfDirectorySize)
        return juce::Result::fail ("The file is not a zip archive.");

    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    const auto tailSize = (int) juce::jmin (length, (juce::int64) (endOfDirectorySize + maxCommentSize));
    const auto tailStart = length - tailSize;
    juce::MemoryBlock tail ((size_t) tailSize);

    if (! archive.setPosition (tailStart) || archive.read (tail.getData(), tailSize) != tailSize)
        return juce::Result::fail ("The archive could not be read.");

    const auto* t = static_cast<const char*> (tail.getData());
    int end = -1;

    for (int i = tailSize - endOfDirectorySize; i >= 0; --i)
    {
        if (read32 (t + i) == endOfDirectorySignature && i + endOfDirectorySize + (int) read16 (t + i + 20) <= tailSize)
        {
            end = i;
            break;
        }
    }

    if (end < 0)
        return juce::Result::fail ("The file is not a zip archive.");

    const auto* e = t + end;
    const auto numEntries = (int) read16 (e + 10);
    const auto directorySize = (juce::int64) read32 (e + 12);
    const auto directoryStart = (juce::int64) read32 (e + 16);

    if (read16 (e + 4) != 0 || read16 (e + 6) != 0 || read16 (e + 8) != read16 (e + 10))
        return juce::Result::fail ("The archive is split over several files, which is not supported.");

    if (numEntries == 0xffff || directorySize == 0xffffffff || directoryStart == 0xffffffff)
        return juce::Result::fail ("The archive is in the ZIP64 format, which is not supported.");

    if (numEntries > limits.maxEntries)
        return juce::Result::fail ("The archive holds more than " + juce::String (limits.maxEntries) + " entries.");

    if (directoryStart + directorySize > tailStart + end || directorySize > std::numeric_limits<int>::max())
        return damaged ("its directory lies outside the file");

    juce::MemoryBlock directory ((size_t) directorySize);

    if (! archive.setPosition (directoryStart) || archive.read (directory.getData(), (int) directorySize) != (int) directorySize)
        return juce::Result::fail ("The archive could not be read.");

    const auto* d = static_cast<const char*> (directory.getData());
    std::set<juce::String> names;
    std::vector<juce::int64> headerOffsets;
    juce::int64 declaredTotal = 0;
    juce::int64 pos = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        if (pos + centralHeaderSize > directorySize || read32 (d + pos) != centralHeaderSignature)
            return damaged ("its directory is cut short");

        const auto* h = d + pos;
        const auto madeBy = read16 (h + 4) >> 8;
        const auto flags = read16 (h + 8);
        const auto method = (int) read16 (h + 10);
        const auto compressedSize = (juce::int64) read32 (h + 20);
        const auto uncompressedSize = (juce::int64) read32 (h + 24);
        const auto nameSize = (int) read16 (h + 28);
        const auto recordSize = centralHeaderSize + nameSize + (int) read16 (h + 30) + (int) read16 (h + 32);
        const auto attributes = read32 (h + 38);
        const auto headerOffset = (juce::int64) read32 (h + 42);

        if (pos + recordSize > directorySize)
            return damaged ("its directory is cut short");

        Entry entry;
        const auto nameCheck = checkEntryName (h + centralHeaderSize, (size_t) nameSize, entry.name);

        if (nameCheck.failed())
            return nameCheck;

        const auto type = (attributes >> 16) & fileTypeMask;
        const auto madeOnUnix = madeBy == 3 || madeBy == 19;

        if (type == symbolicLinkType)
            return juce::Result::fail ("The archive holds a symbolic link, " + shown (entry.name) + ".");

        if (madeOnUnix && type != 0 && type != regularFileType && type != folderType)
            return juce::Result::fail ("The archive holds a special file, " + shown (entry.name) + ".");

        if ((flags & 0x41) != 0)
            return juce::Result::fail ("The archive is encrypted.");

        if (method != 0 && method != 8)
            return juce::Result::fail ("The archive uses a compression method that is not supported.");

        if (compressedSize == 0xffffffff || uncompressedSize == 0xffffffff || headerOffset == 0xffffffff)
            return juce::Result::fail ("The archive is in the ZIP64 format, which is not supported.");

        if (read16 (h + 34) != 0)
            return juce::Result::fail ("The archive is split over several files, which is not supported.");

        if ((entry.isFolder() && uncompressedSize != 0) || (method == 0 && compressedSize != uncompressedSize))
            return damaged ("the sizes of " + shown (entry.name) + " disagree");

        if (uncompressedSize > limits.maxEntryBytes)
            return juce::Result::fail ("The archive holds " + shown (entry.name) + ", which unpacks to more than "
                                       + juce::File::descriptionOfSizeInBytes (limits.maxEntryBytes) + ", more than a preset can be.");

        if (uncompressedSize > limits.maxTotalBytes - declaredTotal)
            return juce::Result::fail ("The archive unpacks to more than "
                                       + juce::File::descriptionOfSizeInBytes (limits.maxTotalBytes) + ".");

        if (! names.insert (entry.name).second)
            return juce::Result::fail ("The archive holds " + shown (entry.name) + " twice.");

        declaredTotal += uncompressedSize;
        headerOffsets.push_back (headerOffset);
        entry.compressedSize = compressedSize;
        entry.uncompressedSize = uncompressedSize;
        entry.crc = read32 (h + 16);
        entry.method = method;
        entries.add (entry);
        pos += recordSize;
    }

    // Each entry's data must lie between its local header and the directory.
    for (int i = 0; i < entries.size(); ++i)
    {
        auto& entry = entries.getReference (i);
        const auto headerOffset = headerOffsets[(size_t) i];
        char header[localHeaderSize];

        if (headerOffset + localHeaderSize > directoryStart || ! archive.setPosition (headerOffset)
            || archive.read (header, localHeaderSize) != localHeaderSize || read32 (header) != localHeaderSignature)
            return damaged ("the header of " + shown (entry.name) + " is missing");

        entry.dataOffset = headerOffset + localHeaderSize + read16 (header + 26) + read16 (header + 28);

        if (entry.dataOffset + entry.compressedSize > directoryStart)
            return damaged ("the data of " + shown (entry.name) + " lies outside the file");
    }

    return juce::Result::ok();
}

//==============================================================================
juce::Result BankArchive::importArchive (const juce::File& archive, const juce::File& presetsRoot,
                                         juce::StringArray* importedBanks, Progress* progress,
                                         const ExitCheck& shouldExit, const Limits& limits,
                                         OnExisting onExisting, juce::StringArray* existingFiles)
{
    if (importedBanks != nullptr)
        importedBanks->clear();

    if (existingFiles != nullptr)
        existingFiles->clear();

    // Memory running out fails the import like any other failure: the work folder goes, and a
    // move that had begun puts back what it replaced (moveIntoPlace()).
    try
    {
        return importWhole (archive, presetsRoot, importedBanks, progress, shouldExit, limits, onExisting, existingFiles);
    }
    catch (...)
    {
        if (existingFiles != nullptr)
            existingFiles->clear();

        return notEnoughMemoryToImport;
    }
}

juce::Result BankArchive::importWhole (const juce::File& archive, const juce::File& presetsRoot, juce::StringArray* importedBanks,
                                       Progress* progress, const ExitCheck& shouldExit, const Limits& limits,
                                       OnExisting onExisting, juce::StringArray* existingFiles)
{
    report (progress, 0, 1);
    juce::FileInputStream in (archive);

    if (in.failedToOpen() || archive.isDirectory())
        return juce::Result::fail ("The archive could not be opened.");

    juce::Array<Entry> entries;
    const auto listed = readEntries (in, entries, limits);

    if (listed.failed())
        return listed;

    if (std::none_of (entries.begin(), entries.end(), [] (const Entry& e) { return quillon::PresetLibrary::isPresetEntry (e.name); }))
        return juce::Result::fail ("The archive holds no presets: there is nothing to import.");

    // Every preset and pattern goes through every check its reader makes (the strict reader's
    // budget, form and parse within the document's limits, then the state's root, stored sample,
    // wavetables and pattern, or the pattern file's root and steps), one entry at a time, before
    // anything is unpacked: a preset that would not load must not land in a bank, and a small
    // archive may hold gigabytes of markup that each later load would pay for.
    // Progress counts the checks' bytes, then the unpacking's.
    juce::int64 bytesTotal = 0, bytesDone = 0;

    for (const auto& entry : entries)
        bytesTotal += entry.uncompressedSize + (isCheckedEntry (entry) ? entry.uncompressedSize : 0);

    for (const auto& entry : entries)
    {
        if (shouldStop (shouldExit))
            return importCancelled;

        if (const auto readable = checkEntryText (in, entry, shouldExit, bytesDone, bytesTotal, progress); readable.failed())
            return readable;
    }

    if (! presetsRoot.isDirectory() && presetsRoot.createDirectory().failed())
        return juce::Result::fail ("The presets folder could not be created.");

    const ScopedFolder work { presetsRoot.getNonexistentChildFile (workFolderPrefix, "", false) };
    const auto unpacked = work.folder.getChildFile ("new");
    const auto replaced = work.folder.getChildFile ("old");

    if (unpacked.createDirectory().failed() || replaced.createDirectory().failed())
        return juce::Result::fail ("The presets folder could not be written.");

    for (const auto& entry : entries)
    {
        if (shouldStop (shouldExit))
            return importCancelled;

        const auto target = quillon::childOf (unpacked, entry.name);

        if (! target.isAChildOf (unpacked))
            return juce::Result::fail ("The archive holds an entry whose name leaves its folder, " + shown (entry.name) + ".");

        const auto folder = entry.isFolder() ? target : target.getParentDirectory();

        if (folder.createDirectory().failed())
            return juce::Result::fail ("A file and a folder in the archive share a name, " + shown (entry.name) + ".");

        if (! entry.isFolder())
        {
            const auto unpackedEntry = unpackEntry (in, entry, target, bytesDone, bytesTotal, progress, shouldExit);

            if (unpackedEntry.failed())
                return unpackedEntry;
        }
    }

    // Asked only about an archive that would otherwise import whole.
    const auto destinations = chooseDestinations (entries, presetsRoot, onExisting);

    if (destinations.isEmpty())
    {
        if (existingFiles != nullptr)
            for (const auto& entry : entries)
                if (! entry.isFolder() && quillon::childOf (presetsRoot, entry.name).existsAsFile())
                    existingFiles->add (entry.name);

        return juce::Result::fail ("Files of the archive are already in the presets folder.");
    }

    // Named before anything moves: once the files are in place nothing may fail.
    juce::StringArray banks;

    for (const auto& entry : entries)
        banks.addIfNotAlreadyThere (entry.name.upToFirstOccurrenceOf ("/", false, false));

    banks.sort (true);

    const auto moved = moveIntoPlace (entries, destinations, unpacked, replaced, presetsRoot);

    if (moved.failed())
        return moved;

    if (importedBanks != nullptr)
        importedBanks->swapWith (banks);

    report (progress, 1, 1);
    return juce::Result::ok();
}

std::unique_ptr<juce::InputStream> BankArchive::openEntryData (juce::InputStream& archive, const Entry& entry)
{
    auto region = std::make_unique<juce::SubregionStream> (&archive, entry.dataOffset, entry.compressedSize, false);

    if (entry.method != 8)
        return region;

    return std::make_unique<juce::GZIPDecompressorInputStream> (region.release(), true, juce::GZIPDecompressorInputStream::deflateFormat,
                                                                entry.uncompressedSize);
}

bool BankArchive::isCheckedEntry (const Entry& entry)
{
    return quillon::PresetLibrary::isPresetEntry (entry.name)
           || (! entry.isFolder() && entry.name.endsWith (quillon::SequencerSteps::fileExtension));
}

juce::Result BankArchive::checkEntryText (juce::InputStream& archive, const Entry& entry, const ExitCheck& shouldExit,
                                          juce::int64& bytesDone, juce::int64 bytesTotal, Progress* progress)
{
    if (! isCheckedEntry (entry))
        return juce::Result::ok();

    const bool isPreset = quillon::PresetLibrary::isPresetEntry (entry.name);
    const auto& limits = isPreset ? quillon::DocumentLimits::state : quillon::DocumentLimits::pattern;

    const auto refuse = [&] (const juce::String& reason) {
        // Memory running out says nothing about the entry: the archive may import when there is
        // more of it.
        if (reason == quillon::RegularFile::notEnoughMemory)
            return notEnoughMemoryToCheck;

        return juce::Result::fail ("The archive holds " + shown (entry.name) + ", " + (isPreset ? "a preset" : "a pattern")
                                   + " the product would not read: " + reason.trimCharactersAtEnd (".") + ".");
    };

    if (entry.uncompressedSize > limits.maxBytes)
        return refuse ("it is larger than " + juce::File::descriptionOfSizeInBytes (limits.maxBytes));

    try
    {
        // Read as its reader reads a file: counted piece by piece before it is kept, so a flood is
        // refused after a few kilobytes, with room for the declared size taken at once. Damaged
        // data is reported as such, not as whatever its damage makes the reader say.
        quillon::StrictXml::Budget budget (limits);
        juce::MemoryBlock text;
        text.ensureSize ((size_t) entry.uncompressedSize);
        size_t kept = 0;

        const auto read = readEntryData (archive, entry, shouldExit, bytesDone, bytesTotal, progress, [&] (const char* piece, size_t numBytes) {
            if (! budget.add (piece, numBytes))
                return refuse (budget.getFault());

            text.copyFrom (piece, (int) kept, numBytes);
            kept += numBytes;
            return juce::Result::ok();
        });

        if (read.failed())
            return read;

        // The reader's own checks, in its order: the text's form and its parse (the bytes let go
        // first), then what the preset's or the pattern's loader refuses in the element. Each step
        // of a large preset takes a while: a request to stop is heard between them.
        if (shouldStop (shouldExit))
            return importCancelled;

        juce::String fault;
        const auto xml = quillon::StrictXml::parseCounted (text, limits, &fault);

        if (shouldStop (shouldExit))
            return importCancelled;

        if (xml == nullptr)
            return refuse (fault);

        if (isPreset)
        {
            if (const auto checked = quillon::StateCheck::checkPreset (*xml, [&shouldExit] { return shouldStop (shouldExit); });
                checked.failed())
                return shouldStop (shouldExit) ? importCancelled : refuse (checked.getErrorMessage());
        }
        else
        {
            quillon::SequencerSteps::Pattern pattern;

            if (const auto checked = quillon::SequencerSteps::readFileElement (*xml, pattern); checked.failed())
                return refuse (checked.getErrorMessage());
        }
    }
    catch (...)
    {
        return notEnoughMemoryToCheck;
    }

    return juce::Result::ok();
}

juce::StringArray BankArchive::chooseDestinations (const juce::Array<Entry>& entries, const juce::File& presetsRoot,
                                                   OnExisting onExisting)
{
    juce::StringArray destinations;
    std::set<juce::String> taken;

    for (const auto& entry : entries)
        taken.insert (entry.name);

    for (const auto& entry : entries)
    {
        const auto exists = ! entry.isFolder() && quillon::childOf (presetsRoot, entry.name).existsAsFile();

        if (! exists || onExisting == OnExisting::replace)
        {
            destinations.add (entry.name);
            continue;
        }

        if (onExisting == OnExisting::ask)
            return {};

        // Numbered beside the existing file, clear of the files on disk and of the archive's own.
        const auto folder = entry.name.upToLastOccurrenceOf ("/", true, false);
        const auto fileName = entry.name.fromLastOccurrenceOf ("/", false, false);
        juce::String copy;

        for (int number = 2;; ++number)
        {
            copy = folder + quillon::PresetLibrary::nameForCopy (fileName, number);

            if (taken.count (copy) == 0 && ! quillon::childOf (presetsRoot, copy).exists())
                break;
        }

        taken.insert (copy);
        destinations.add (copy);
    }

    return destinations;
}

juce::Result BankArchive::readEntryData (juce::InputStream& archive, const Entry& entry, const ExitCheck& shouldExit,
                                         juce::int64& bytesDone, juce::int64 bytesTotal, Progress* progress,
                                         const std::function<juce::Result (const char*, size_t)>& take)
{
    const auto source = openEntryData (archive, entry);
    juce::HeapBlock<char, true> buffer (copyBlockSize);
    juce::int64 read = 0;
    juce::uint32 crc = 0;

    for (;;)
    {
        if (shouldStop (shouldExit))
            return importCancelled;

        // One byte more than declared is asked for, so data that runs on past its size shows.
        const auto wanted = (int) juce::jmin ((juce::int64) copyBlockSize, entry.uncompressedSize - read + 1);
        const auto numRead = source->read (buffer, wanted);

        if (numRead <= 0)
            break;

        if (read + numRead > entry.uncompressedSize)
            return juce::Result::fail ("The archive holds " + shown (entry.name) + ", which unpacks to more than it declares.");

        if (const auto taken = take (buffer, (size_t) numRead); taken.failed())
            return taken;

        crc = updateCrc (crc, buffer, (size_t) numRead);
        read += numRead;
        bytesDone += numRead;
        report (progress, bytesDone, bytesTotal);
    }

    if (read != entry.uncompressedSize || crc != entry.crc)
        return damaged (shown (entry.name) + " does not match its checksum");

    return juce::Result::ok();
}

juce::Result BankArchive::unpackEntry (juce::InputStream& archive, const Entry& entry, const juce::File& target,
                                       juce::int64& bytesDone, juce::int64 bytesTotal, Progress* progress,
                                       const ExitCheck& shouldExit)
{
    // Checked write by write and in full before it is named: an entry cut short by a full disk must
    // never be moved over a preset.
    quillon::SafeFileWriter out (target);

    if (out.getStatus().failed())
        return target.isDirectory() ? juce::Result::fail ("A file and a folder in the archive share a name, " + shown (entry.name) + ".")
                                    : couldNotWrite (out.getStatus());

    const auto read = readEntryData (archive, entry, shouldExit, bytesDone, bytesTotal, progress, [&out] (const char* piece, size_t numBytes) {
        return out.write (piece, numBytes) ? juce::Result::ok() : couldNotWrite (out.getStatus());
    });

    if (read.failed())
        return read;

    if (const auto committed = out.commit(); committed.failed())
        return target.isDirectory() ? juce::Result::fail ("A file and a folder in the archive share a name, " + shown (entry.name) + ".")
                                    : couldNotWrite (committed);

    return juce::Result::ok();
}

juce::Result BankArchive::moveIntoPlace (const juce::Array<Entry>& entries, const juce::StringArray& destinations,
                                         const juce::File& unpacked, const juce::File& replaced, const juce::File& presetsRoot)
{
    // First make sure every entry can go where it belongs: no folder where a file goes or file
    // where a folder goes, and no symbolic link on the way that could lead out of the root.
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference (i);
        const auto target = quillon::childOf (presetsRoot, destinations[i]);

        for (auto p = target.getParentDirectory(); p != presetsRoot; p = p.getParentDirectory())
        {
            if (p == p.getParentDirectory())
                return juce::Result::fail ("The archive holds an entry whose name leaves its folder, " + shown (entry.name) + ".");

            if (p.isSymbolicLink())
                return juce::Result::fail (shown (p.getRelativePathFrom (presetsRoot)) + " in the presets folder is a symbolic link.");

            if (p.existsAsFile())
                return juce::Result::fail (shown (p.getRelativePathFrom (presetsRoot)) + " in the presets folder is a file, not a folder.");
        }

        if (entry.isFolder() ? target.existsAsFile() : target.isDirectory())
            return juce::Result::fail (shown (target.getRelativePathFrom (presetsRoot))
                                       + " in the presets folder is in the way of a " + (entry.isFolder() ? "folder" : "file") + " of the archive.");
    }

    // Then move, keeping what each step replaced so that a failure can put it all back.
    struct Step
    {
        juce::File target, backup;
    };

    // Room for every step before the first move, so that a step is always recorded once its
    // file has moved.
    std::vector<Step> done;
    done.reserve ((size_t) entries.size());
    juce::Array<juce::File> createdFolders;

    const auto makeFolder = [&createdFolders, &presetsRoot] (const juce::File& folder) {
        juce::Array<juce::File> missing;

        for (auto p = folder; p != presetsRoot && ! p.exists(); p = p.getParentDirectory())
            missing.insert (0, p);

        for (const auto& f : missing)
        {
            if (f.createDirectory().failed())
                return false;

            createdFolders.add (f);
        }

        return true;
    };

    const auto undo = [&done, &createdFolders] (const juce::String& message) {
        for (auto step = done.rbegin(); step != done.rend(); ++step)
        {
            step->target.deleteFile();

            if (step->backup != juce::File())
                step->backup.moveFileTo (step->target);
        }

        for (int i = createdFolders.size(); --i >= 0;)
            createdFolders.getReference (i).deleteFile();

        return juce::Result::fail (message);
    };

    try
    {
        for (int i = 0; i < entries.size(); ++i)
        {
            const auto& entry = entries.getReference (i);
            const auto target = quillon::childOf (presetsRoot, destinations[i]);
            const auto couldNotMove = "Could not write " + shown (target.getRelativePathFrom (presetsRoot)) + " in the presets folder.";

            if (! makeFolder (entry.isFolder() ? target : target.getParentDirectory()))
                return undo (couldNotMove);

            if (entry.isFolder())
                continue;

            Step step { target, {} };

            if (target.exists())
            {
                step.backup = quillon::childOf (replaced, destinations[i]);

                if (step.backup.getParentDirectory().createDirectory().failed() || ! target.moveFileTo (step.backup))
                    return undo (couldNotMove);
            }
            else if (target.isSymbolicLink() && ! target.deleteFile())
            {
                return undo (couldNotMove);
            }

            done.push_back (step);

            if (! quillon::childOf (unpacked, entry.name).moveFileTo (target))
                return undo (couldNotMove);
        }
    }
    catch (...)
    {
        // Memory ran out between two moves: what was replaced goes back before the work folder,
        // which holds it, is removed.
        return undo (notEnoughMemoryToImport.getErrorMessage());
    }

    return juce::Result::ok();
}
