#pragma once

#include "PresetLibrary.h"
#include "engine/DocumentLimits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Bounds an archive must keep to be imported (BankArchive::Limits). */
struct BankArchiveLimits
{
    /** Entries in the central directory, folders included. */
    int maxEntries = 10000;
    /** Uncompressed size of one entry, in bytes: no file of a bank is larger than the largest
        preset the product reads. Presets and patterns are held to their readers' own limits
        too (quillon::DocumentLimits). */
    juce::int64 maxEntryBytes = quillon::DocumentLimits::state.maxBytes;
    /** Sum of the uncompressed sizes of all entries, in bytes. */
    juce::int64 maxTotalBytes = juce::int64 (1) << 30;
    /** Size of the archive file itself, in bytes. */
    juce::int64 maxArchiveBytes = juce::int64 (1) << 30;
};

/** One entry of an archive's central directory, checked and ready to unpack (BankArchive::Entry). */
struct BankArchiveEntry
{
    /** The relative path, parts separated by '/' (backslashes of archives made on Windows
        are read as separators); a folder entry ends with '/'. */
    juce::String name;
    /** Where the entry's stored data starts in the archive, in bytes. */
    juce::int64 dataOffset = 0;
    juce::int64 compressedSize = 0;
    juce::int64 uncompressedSize = 0;
    juce::uint32 crc = 0;
    /** 0 stored, 8 deflated. */
    int method = 0;

    bool isFolder() const { return name.endsWithChar ('/'); }
};

//==============================================================================
/** Preset banks packed into and unpacked from zip archives.

    Export writes every regular file of a bank folder (searching its sub-folders, not following or
    storing symbolic links) as "<bank>/<path inside the bank>", deflated at level 5, into a hidden
    temporary file beside the archive, which replaces the archive only when the whole write worked.

    Import treats the archive as hostile. It reads the central directory itself and refuses the
    whole archive when any entry is unsafe or damaged: a symbolic link or other special file, an
    absolute name, a ".." or empty part, a NUL or control character, a file outside a bank folder
    or a bank whose name the preset library refuses (PresetLibrary::checkArchiveEntry()),
    encryption, an unknown compression method, a duplicate name, more entries or more bytes than
    the limits allow (checked against the declared sizes first and enforced again while
    inflating), data that disagrees with its declared size or checksum, or a preset or a pattern
    its reader would refuse. Before anything is unpacked, each preset ("*.808Preset" in a bank
    folder) and each pattern ("*.seq"), one entry at a time, is inflated in pieces counted against
    its reader's limits (quillon::DocumentLimits; refused as soon as they are passed), then passes
    every check its reader makes, or the archive is refused with a message naming the entry and
    the reason: the strict reader's form and parse (quillon::StrictXml: no document type or entity
    declaration, no processing instruction after the declaration, only predefined and numeric
    references, names, nesting, elements and attributes within bounds, well-formed UTF-8, JUCE's
    parser and its errors), then for a preset a "PluginState" root whose stored sample, wavetables
    and pattern decode (quillon::StateCheck::checkPreset(), what PluginState::loadPreset()
    refuses), and for a pattern a "SeqPreset" root whose steps it reads
    (quillon::SequencerSteps::readFileElement(), what SequencerSteps::loadFromFile() refuses). An
    entry takes no more memory than its reader would, and lets it go before the next.

    An archive without a preset is refused as holding nothing to import. Files that would replace
    files already in the presets root are never replaced unasked: the import is refused and names
    them (OnExisting::ask) until the caller says to replace them or to keep both, the incoming ones
    then taking numbered names (PresetLibrary::nameForCopy()). Entries are unpacked into a hidden
    work folder inside the presets root and moved into place only when every one of them is good; a
    failed move puts back what it had replaced. A refused archive leaves the presets root as it
    was.

    Every call works only on the files it is given and keeps no state: [any thread]. The progress
    value and the exit check are how a background job reports and cancels. */
class BankArchive
{
public:
    using Limits = BankArchiveLimits;
    using Entry = BankArchiveEntry;

    /** Written by the calls below as the work goes on, 0 to 1. */
    using Progress = std::atomic<double>;
    /** Asked between blocks of work; answering true abandons the call, which then fails. */
    using ExitCheck = std::function<bool()>;

    //==============================================================================
    /** Writes bankFolder as a zip archive to archive, replacing an older archive only after the
        new one is complete. A bank folder that is missing or holds no files gives an archive
        without entries. */
    static juce::Result exportBank (const juce::File& bankFolder,
                                    const juce::File& archive,
                                    Progress* progress = nullptr,
                                    const ExitCheck& shouldExit = {});

    /** What an import does with an entry whose file already exists in the presets root. */
    enum class OnExisting
    {
        /** Refuse the import, writing nothing, and name the files (the caller then asks the user). */
        ask,
        /** Replace the existing files. */
        replace,
        /** Keep the existing files; the incoming ones take numbered names beside them. */
        keepBoth
    };

    /** Unpacks archive into presetsRoot, all or nothing (see the class comment). On success the
        names of the top-level folders it wrote into (the banks) go to importedBanks, sorted. When
        files of the archive already exist and onExisting is ask, the import fails and their
        relative paths go to existingFiles, in archive order. */
    static juce::Result importArchive (const juce::File& archive,
                                       const juce::File& presetsRoot,
                                       juce::StringArray* importedBanks = nullptr,
                                       Progress* progress = nullptr,
                                       const ExitCheck& shouldExit = {},
                                       const Limits& limits = {},
                                       OnExisting onExisting = OnExisting::ask,
                                       juce::StringArray* existingFiles = nullptr);

    /** Reads and checks the central directory of an archive of the given length; entries are in
        archive order. Fails on the first unsafe or damaged entry. */
    static juce::Result readEntries (juce::InputStream& archive,
                                     juce::Array<Entry>& entries,
                                     const Limits& limits = {});

    /** The safe relative path for an entry's raw name bytes, or a failure that says why the
        name is refused (the preset library's rule for archive entries included). */
    static juce::Result checkEntryName (const char* bytes, size_t numBytes, juce::String& safeName);

    /** Prefix of the hidden folders and files an import or export works in inside the presets
        root; they are gone when the call returns. */
    static constexpr const char* workFolderPrefix = ".vorlune-import";

private:
    /** exportBank() and importArchive() without their guard against memory running out. */
    static juce::Result exportWhole (const juce::File& bankFolder, const juce::File& archive, Progress* progress,
                                     const ExitCheck& shouldExit);
    static juce::Result importWhole (const juce::File& archive, const juce::File& presetsRoot, juce::StringArray* importedBanks,
                                     Progress* progress, const ExitCheck& shouldExit, const Limits& limits, OnExisting onExisting,
                                     juce::StringArray* existingFiles);
    /** The bytes of one entry, as stored or inflated; reads from archive, which must outlive it. */
    static std::unique_ptr<juce::InputStream> openEntryData (juce::InputStream& archive, const Entry& entry);
    /** Inflates a preset or pattern entry and refuses it, naming it and the reason, when its
        reader would (see the class comment); it is let go before the call returns. Other entries
        pass. */
    static juce::Result checkEntryText (juce::InputStream& archive, const Entry& entry, const ExitCheck& shouldExit,
                                        juce::int64& bytesDone, juce::int64 bytesTotal, Progress* progress);
    /** True for the entries checkEntryText() reads: presets and patterns. */
    static bool isCheckedEntry (const Entry& entry);
    /** Reads an entry's data in pieces, handing each to take (a failure there ends the read);
        stops when asked, refuses data that runs on past its declared size and, at the end, data
        whose size or checksum differs from what the archive declares. */
    static juce::Result readEntryData (juce::InputStream& archive, const Entry& entry, const ExitCheck& shouldExit,
                                       juce::int64& bytesDone, juce::int64 bytesTotal, Progress* progress,
                                       const std::function<juce::Result (const char*, size_t)>& take);
    static juce::Result unpackEntry (juce::InputStream& archive, const Entry& entry, const juce::File& target,
                                     juce::int64& bytesDone, juce::int64 bytesTotal, Progress* progress,
                                     const ExitCheck& shouldExit);
    /** Where each entry goes, relative to the presets root, index for index; empty when an entry
        finds its file already there and onExisting is ask. */
    static juce::StringArray chooseDestinations (const juce::Array<Entry>& entries, const juce::File& presetsRoot,
                                                 OnExisting onExisting);
    static juce::Result moveIntoPlace (const juce::Array<Entry>& entries, const juce::StringArray& destinations,
                                       const juce::File& unpacked, const juce::File& replaced, const juce::File& presetsRoot);
};
