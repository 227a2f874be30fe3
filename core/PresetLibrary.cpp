/*
 * Validates bank and preset names, maps them to folders, preset files and bank archives under a
 * root, and lists what lies on disk. checkName is the strict rule for names a user types, and
 * isPlainName is the looser test for one path component found on disk or inside an archive. Each
 * path getter returns File() when the root is missing or a test fails, so callers compare with
 * File() rather than read a flag. Listings all go through getPresetsIn, which sorts with
 * comesBefore and breaks ties by full path, so the same disk gives the same order every time.
 */
#include "PresetLibrary.h"

#include "ChildOf.h"
#include "engine/RegularFile.h"

#include <algorithm>

namespace quillon
{

namespace
{
    constexpr int maxFileNameBytes = 255;

    // Typed names keep this much further below the file system's limit than their suffix needs: the
    // room earlier versions kept for a temporary file named after the whole name. Kept, so a name
    // is accepted or refused as it always was (the writer's temporary names are bounded now).
    constexpr int temporaryFileExtraBytes = 1 + 5 + 8;

    int maxNameBytes (const juce::String& suffix)
    {
        // Example: for ".808Preset" (10 bytes) a preset name may hold at most 255 - 14 - 10 = 231
        // UTF-8 bytes; for ".zip" a bank name may hold at most 237.
        return maxFileNameBytes - temporaryFileExtraBytes - (int) suffix.getNumBytesAsUTF8();
    }

    bool isControlCharacter (juce::juce_wchar c)
    {
        // Covers the C0 controls, DEL, the C1 range and the Unicode line and paragraph separators.
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
    }

    bool hasControlCharacter (const juce::String& name)
    {
        for (auto c : name)
            if (isControlCharacter (c))
                return true;

        return false;
    }

    /** An entry name as it may appear in a message: quoted, and short. */
    juce::String shown (const juce::String& name)
    {
        // The cut is at 80 characters, not bytes, so a message stays short whatever the entry
        // holds.
        return (name.length() > 80 ? name.substring (0, 80) + "..." : name).quoted();
    }
} // namespace

//==============================================================================
PresetLibrary::PresetLibrary (juce::File presetsRoot, juce::String presetExtension)
    : root (std::move (presetsRoot)), extension (std::move (presetExtension))
{
}

//==============================================================================
juce::Result PresetLibrary::checkName (const juce::String& name, const juce::String& suffix)
{
    // The rules run in this order, so a name that breaks several gets the first reason. The length
    // rule comes last and counts UTF-8 bytes, so a name of two-byte letters reaches it at half as
    // many characters.
    if (name.trim().isEmpty())
        return juce::Result::fail ("A name needs more than spaces.");

    if (name.containsAnyOf ("/\\"))
        return juce::Result::fail ("A name cannot contain / or \\.");

    if (name.startsWithChar ('.'))
        return juce::Result::fail ("A name cannot start with a dot.");

    if (hasControlCharacter (name))
        return juce::Result::fail ("A name cannot contain control characters.");

    const auto maxBytes = maxNameBytes (suffix);

    if ((int) name.getNumBytesAsUTF8() > maxBytes)
        return juce::Result::fail ("That name is too long (at most " + juce::String (maxBytes) + " bytes).");

    return juce::Result::ok();
}

juce::Result PresetLibrary::checkBankName (const juce::String& bank)
{
    return checkName (bank, archiveExtension);
}

juce::Result PresetLibrary::checkPresetName (const juce::String& name) const
{
    return checkName (name, extension);
}

bool PresetLibrary::isPlainName (const juce::String& name)
{
    // Unlike checkName, this allows a leading dot (other than "." and "..") and a name of only
    // spaces, and it allows the full 255 bytes with no room kept for a suffix.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\") && ! hasControlCharacter (name)
           && (int) name.getNumBytesAsUTF8() <= maxFileNameBytes;
}

//==============================================================================
juce::File PresetLibrary::getBankFolder (const juce::String& bank) const
{
    if (root == juce::File() || (bank.isNotEmpty() && ! isPlainName (bank)))
        return {};

    return childOf (root, bank);
}

juce::File PresetLibrary::getPresetFile (const juce::String& bank, const juce::String& name) const
{
    const auto folder = getBankFolder (bank);

    // The test covers the name together with the extension, so the two must fit in 255 bytes.
    if (folder == juce::File() || ! isPlainName (name + extension))
        return {};

    return childOf (folder, name + extension);
}

juce::File PresetLibrary::getArchiveFile (const juce::String& bank) const
{
    if (root == juce::File() || bank.isEmpty() || ! isPlainName (bank + archiveExtension))
        return {};

    return childOf (root, bank + archiveExtension);
}

juce::String PresetLibrary::presetNameOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    // Using dot > 0 keeps a leading dot in the name: ".hidden" stays ".hidden", and
    // "Deep.Sub.808Preset" gives "Deep.Sub".
    return dot > 0 ? name.substring (0, dot) : name;
}

//==============================================================================
bool PresetLibrary::comesBefore (const juce::String& a, const juce::String& b)
{
    const auto c = a.compareIgnoreCase (b);
    // Case is ignored first; only on a tie does the exact comparison decide, so "bass" and "Bass"
    // always land in the same relative order.
    return c != 0 ? c < 0 : a.compare (b) < 0;
}

void PresetLibrary::sortNames (juce::StringArray& names)
{
    std::sort (names.begin(), names.end(), comesBefore);
}

juce::StringArray PresetLibrary::getBanks() const
{
    juce::StringArray banks;

    if (root.isDirectory())
        for (const auto& folder : root.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            banks.add (folder.getFileName());

    sortNames (banks);
    return banks;
}

std::vector<PresetLibrary::Preset> PresetLibrary::getPresetsIn (const juce::File& folder, bool searchSubFolders) const
{
    std::vector<Preset> found;

    if (folder.isDirectory())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, searchSubFolders,
                                                       "*" + extension, juce::File::FollowSymlinks::noCycles))
            if (RegularFile::exists (file)) // a named pipe would block whoever opens it
                found.push_back ({ presetNameOf (file), file });

    std::sort (found.begin(), found.end(), [] (const Preset& a, const Preset& b) {
        if (a.name != b.name)
            return comesBefore (a.name, b.name);

        return a.file.getFullPathName() < b.file.getFullPathName();
    });

    return found;
}

std::vector<PresetLibrary::Preset> PresetLibrary::getPresets (const juce::String& bank) const
{
    const auto folder = getBankFolder (bank);
    // Only the favourites bank searches sub-folders, because its copies lie one level down, in a
    // folder per bank.
    return folder == juce::File() ? std::vector<Preset>() : getPresetsIn (folder, bank == favouritesBank);
}

juce::StringArray PresetLibrary::getAllPresetFiles() const
{
    juce::StringArray paths;

    for (const auto& bank : getBanks())
        for (const auto& preset : getPresetsIn (childOf (root, bank), false))
            paths.add (preset.file.getFullPathName());

    for (const auto& preset : getPresetsIn (root, false))
        paths.add (preset.file.getFullPathName());

    return paths;
}

//==============================================================================
juce::Result PresetLibrary::checkArchiveEntry (const juce::String& path)
{
    // A trailing '/' marks a folder entry. It is dropped before splitting so that the last part is
    // the folder's own name.
    const auto isFolder = path.endsWithChar ('/');
    juce::StringArray parts;
    parts.addTokens (isFolder ? path.dropLastCharacters (1) : path, "/", "");

    if (parts.isEmpty())
        return juce::Result::fail ("The archive holds an entry without a name.");

    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return juce::Result::fail ("The archive holds an entry whose name leaves its folder, " + shown (path) + ".");

    // A single part passes only as a folder, which is the bank itself: "Drums/" passes, while a
    // top-level "Kick.808Preset" fails.
    if (parts.size() == 1 && ! isFolder)
        return juce::Result::fail ("The archive holds a file outside a bank folder, " + shown (path) + ".");

    // The first part gets the typed-name rule, with room kept for ".zip", rather than the
    // plain-name test that deeper parts get.
    if (const auto bank = checkBankName (parts[0]); bank.failed())
        return juce::Result::fail ("The archive holds a bank whose name is refused, " + shown (parts[0]) + ": " + bank.getErrorMessage());

    for (const auto& part : parts)
        if (! isPlainName (part))
            return juce::Result::fail ("The archive holds an entry whose name cannot be a file name, " + shown (path) + ".");

    return juce::Result::ok();
}

bool PresetLibrary::isPresetEntry (const juce::String& path)
{
    // A '/' is required, so a file at the top level is never a preset entry. The test uses
    // productExtension, not this library's extension.
    return path.endsWith (productExtension) && path.containsChar ('/');
}

juce::String PresetLibrary::nameForCopy (const juce::String& fileName, int number)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto suffix = dot > 0 ? fileName.substring (dot) : juce::String();
    const auto counter = " (" + juce::String (number) + ")";
    auto stem = dot > 0 ? fileName.substring (0, dot) : fileName;
    const auto maxBytes = maxNameBytes (suffix);

    // Characters are dropped from the stem until stem plus counter fits. Example: a 231-byte ASCII
    // stem with ".808Preset" and number 2 loses 4 characters, since " (2)" is 4 bytes. When the
    // stem empties, only the counter and the suffix remain.
    while (stem.isNotEmpty() && (int) (stem + counter).getNumBytesAsUTF8() > maxBytes)
        stem = stem.dropLastCharacters (1);

    return stem + counter + suffix;
}

} // namespace quillon
