#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace quillon
{

/** The preset files on disk: which names a bank and a preset may have, which folder and file a
    bank and a preset name stand for, and the catalogue of the banks and presets under a presets
    root. The plug-in state, the preset browser, the save overlay, the bank archive and its job
    all ask here, so what one of them lets a user make, the others read, list, export and import.

    A presets root holds one folder per bank (hidden folders are none: an import works in one);
    a bank holds its presets directly, each a file named after the preset with the preset
    extension. The bank "Favourites" holds a folder per bank with copies of its favourites, and
    lists them all.

    Names are joined to folders as text (childOf), never read as paths: a name starting with '~'
    is a name like any other.

    A library is a small value (a root and an extension) that keeps nothing from one call to the
    next; every listing reads the disk afresh. [any thread]
*/
class PresetLibrary
{
public:
    /** A library of the presets under root whose files end with extension (which starts with
        its dot, ".808Preset"). */
    PresetLibrary (juce::File presetsRoot, juce::String presetExtension);

    //==============================================================================
    /** The one rule for a bank or preset name that is to become a folder or file: not empty or
        only spaces, not starting with '.', no '/', '\\' or control character, and short enough
        that the longest file made from it (the hidden temporary file written beside it and
        renamed over it, with the suffix) fits the file system's 255 bytes. Fails with a sentence
        for the user. */
    static juce::Result checkName (const juce::String& name, const juce::String& suffix);

    /** The rule for a bank name, whose archive "<bank>.zip" lies beside the bank. */
    static juce::Result checkBankName (const juce::String& bank);

    /** The rule for a preset name, whose file carries this library's extension. */
    juce::Result checkPresetName (const juce::String& name) const;

    /** True when the name stands for one file or folder directly inside a folder: not empty, not
        "." or "..", no '/', '\\' or control character, at most 255 bytes. What a name found on
        disk, or a deeper part of an archive entry, has to be. */
    static bool isPlainName (const juce::String& name);

    //==============================================================================
    juce::File getRoot() const { return root; }
    const juce::String& getExtension() const noexcept { return extension; }

    /** A bank's folder: the root itself for the empty name (the presets lying directly in the
        root); File() without a root or for a name that is not plain. */
    juce::File getBankFolder (const juce::String& bank) const;

    /** A preset's file in a bank (see getBankFolder()); File() when the name with the extension
        is not plain. */
    juce::File getPresetFile (const juce::String& bank, const juce::String& name) const;

    /** A bank's archive, "<bank>.zip" beside the bank folder; File() without a root or for an
        empty name or one that is not plain. */
    juce::File getArchiveFile (const juce::String& bank) const;

    /** A preset's name: its file name up to the last dot, so a name with a dot of its own keeps it. */
    static juce::String presetNameOf (const juce::File& file);

    //==============================================================================
    struct Preset
    {
        juce::String name;
        juce::File file;
    };

    /** The banks: the names of the root's folders that are not hidden, sorted (sortNames()). */
    juce::StringArray getBanks() const;

    /** The presets directly in a folder, or in it and all its sub-folders, sorted by name
        (comesBefore()) and then by path; hidden files are left out. */
    std::vector<Preset> getPresetsIn (const juce::File& folder, bool searchSubFolders) const;

    /** The presets of a bank as the browser lists them: those of "Favourites" from all its
        folders, those of any other bank directly in it. */
    std::vector<Preset> getPresets (const juce::String& bank) const;

    /** Every preset file, full paths: each bank's own presets in bank order, then those lying
        directly in the root. */
    juce::StringArray getAllPresetFiles() const;

    /** Without regard to case; names that differ only in case keep one fixed order. */
    static bool comesBefore (const juce::String& a, const juce::String& b);
    static void sortNames (juce::StringArray& names);

    //==============================================================================
    /** The rule for an entry of a bank archive, given as its relative path with '/' between the
        parts (a folder's ends with '/'): every file lies inside a bank folder, the first part is
        a bank name (checkBankName()) and every further part a plain name. Fails with a sentence
        that names the entry. */
    static juce::Result checkArchiveEntry (const juce::String& path);

    /** True for an archive entry that is a preset file: a file whose name ends with the
        product's extension. */
    static bool isPresetEntry (const juce::String& path);

    /** The file name an imported copy takes beside an existing file of the same name, numbered
        from 2: "Deep Sub.808Preset" gives "Deep Sub (2).808Preset". The part before the
        extension is shortened where needed, so the name keeps to checkName(). */
    static juce::String nameForCopy (const juce::String& fileName, int number);

    //==============================================================================
    /** The bank that lists every favourite. */
    static constexpr const char* favouritesBank = "Favourites";

    /** The product's preset extension and a bank archive's. */
    static constexpr const char* productExtension = ".808Preset";
    static constexpr const char* archiveExtension = ".zip";

private:
    juce::File root;
    juce::String extension;
};

} // namespace quillon
