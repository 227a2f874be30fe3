#include "FuzzSupport.h"

#include "core/BankArchive.h"

// Bank archives come from anywhere: whatever one holds, an import either refuses it and leaves the
// presets folder empty, or writes exactly its files as regular files inside the presets folder and
// nothing anywhere else.
namespace
{

// Small limits keep every run fast; the checks are the same at any size.
BankArchive::Limits fuzzLimits()
{
    BankArchive::Limits limits;
    limits.maxEntries = 64;
    limits.maxTotalBytes = 1 << 20;
    limits.maxArchiveBytes = 1 << 20;
    return limits;
}

[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "%s: %s\n", what, detail.toRawUTF8());
    std::abort();
}

juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vorlune::fuzz::environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = vorlune::fuzz::environment();
    // The presets folder is alone in a folder of its own, so anything written beside it shows.
    const auto around = env.folder.getChildFile ("bank-import");
    const auto root = around.getChildFile ("Preset Banks");
    around.deleteRecursively();
    root.createDirectory();
    const auto archive = env.writeInput (data, size, "Fuzz.zip");

    const auto limits = fuzzLimits();
    juce::StringArray banks;
    const auto result = BankArchive::importArchive (archive, root, &banks, nullptr, {}, limits);
    const auto found = root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);

    if (childNames (around) != juce::StringArray ("Preset Banks"))
        fail ("the import wrote beside the presets folder", childNames (around).joinIntoString (", "));

    if (result.failed())
    {
        if (! found.isEmpty())
            fail ("a refused archive left files behind", found.getFirst().getFullPathName());

        return 0;
    }

    // Every file of the archive is in place with its declared size, and nothing else is there.
    juce::FileInputStream in (archive);
    juce::Array<BankArchive::Entry> entries;

    if (BankArchive::readEntries (in, entries, limits).failed())
        fail ("an imported archive does not list", archive.getFullPathName());

    int numFiles = 0;

    for (const auto& entry : entries)
    {
        const juce::File target (root.getFullPathName() + "/" + entry.name.trimCharactersAtEnd ("/"));

        if (! target.isAChildOf (root) || target.isSymbolicLink())
            fail ("an entry landed outside the presets folder or as a link", entry.name);

        if (! entry.isFolder())
        {
            ++numFiles;

            if (! target.existsAsFile() || target.getSize() != entry.uncompressedSize)
                fail ("an entry was not written whole", entry.name);
        }
    }

    int filesFound = 0;

    for (const auto& f : found)
    {
        if (f.isSymbolicLink() || f.getFileName().startsWith (BankArchive::workFolderPrefix))
            fail ("the import left a link or its work folder", f.getFullPathName());

        filesFound += f.existsAsFile() ? 1 : 0;
    }

    if (filesFound != numFiles)
        fail ("the presets folder holds other files than the archive", juce::String (filesFound));

    return 0;
}
