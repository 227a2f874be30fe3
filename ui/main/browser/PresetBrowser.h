#pragma once

#include "ui/main/browser/BrowserSection.h"
#include "ui/main/overlays/SavePresetComponent.h"
#include "ui/toolkit/TypedNameNote.h"
#include "core/PresetLibrary.h"
#include "ui/toolkit/ImageToggleButton.h"
#include "ui/toolkit/OrbComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillon
{
class PluginState;
}

/** The left column of the main window (368 by 1144 design pixels): the preset banks (the folders
    under the presets root) in a drop-down with arrows, the presets of the current bank in a list
    with arrows, a field and button to create a bank, and a field and button to save the sound as
    a preset. Right-clicking a preset copies its file into the favourites root (a folder per bank,
    inside the presets root, so "Favourites" is a bank too, listing every favourite) or removes
    the copy.

    Preset files are read and written by the plug-in state; which names a bank and a preset may
    have, which folder and file they stand for and what the banks and presets are, the preset
    library says (quillon::PresetLibrary). A refused typed name writes nothing, the field keeps
    the keyboard focus and a note under or over it says why. A preset file the plug-in state
    refuses to load leaves the loaded preset selected and its name in the field, and the note
    names the refused file. The note goes when the field is edited, a preset loads, or at the next
    mouse press anywhere but on its field.

    The owner sets pluginState right after construction, before control returns to the message
    loop (the bank selection made by the constructor arrives asynchronously and writes the plug-in
    state's bank name), and adds its listener.

    Threads: [message thread]
*/
class PresetBrowser : public juce::Component,
                      public juce::ScrollBar::Listener,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener,
                      public BrowserSection::Owner,
                      public SavePresetComponent::Listener
{
public:
    /** Told about what the user does in the browser, in the order the listeners were added. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A bank was selected; no preset was loaded. */
        virtual void bankChanged (const juce::File& bankFolder) = 0;

        /** A preset was picked, stepped to or saved under a new name, and loaded. */
        virtual void presetChanged (const juce::File& presetFile) = 0;

        /** Save was pressed with the name of the selected preset: ask whether to override it.
            The extension starts with its dot. */
        virtual void savePresetRequested (const juce::String& bank, const juce::String& presetName,
                                          const juce::String& extension) = 0;

        /** The preset list scrolled: x is always 0, y the list's vertical position in pixels. */
        virtual void presetListScrolled (double x, double y) { juce::ignoreUnused (x, y); }
    };

    /** Scans the banks and presets; shows the given bank and preset when they exist, else the first
        of each. Touches no plug-in state. */
    PresetBrowser (juce::String presetsRootPath, juce::String favouritesRootPath, juce::Image favouriteIconImage,
                   juce::String currentBankName, juce::String currentPresetName);
    ~PresetBrowser() override;

    /** Added once however often it is given; removing during a call is safe. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    /** The banks: the names of root's direct sub-folders (hidden ones left out), sorted without
        regard to case. Also clears the preset list. */
    void scanBanks (const juce::File& root);

    /** The presets of a bank folder (of "Favourites" and its sub-folders for the favourites bank),
        sorted by name without regard to case; refreshList updates the list and its selection. */
    void scanPresets (const juce::File& bankFolder, bool refreshList);

    /** The names of the current bank's favourites. */
    void scanFavourites();

    /** Shows a bank, tells the plug-in state and the listeners; loads no preset. */
    void selectBank (const juce::String& bank);
    void nextBank();
    void previousBank();

    /** Loads and selects a preset of the current bank; nothing when the bank has no such preset.
        A file the plug-in state refuses moves nothing and shows why (getLoadProblem()). */
    void selectPreset (const juce::String& name, bool notify) override;

    /** Scans the current bank again, keeping the selection. */
    void rescan();

    /** The save overlay wrote a preset of that name into the current bank: rescans and selects
        it (loading it) without telling the listeners. */
    void presetSavedAsNew (const juce::String& name) override;

    /** A step of the cursor keys to index: past the last preset into the next bank's first, before
        the first into the previous bank's last (within the bank at the first and last bank). A
        refused preset of the neighbouring bank leaves the browser in its bank. */
    void selectPresetByIndex (BrowserSection* list, const juce::String& name, int index) override;

    /** Copies the current bank's preset into the favourites, or removes the copy. */
    void toggleFavourite (const juce::String& name) override;

    //==============================================================================
    /** The bank folders changed on disk (an archive was imported): scans the banks again and shows
        bankToShow when it is one of them, else the current bank when it still exists, else the
        first. */
    void refreshBanks (const juce::String& bankToShow = {});

    /** A state was loaded from outside the browser (a host's saved song): shows its bank and
        preset without loading anything, and without telling the plug-in state or the listeners.
        The banks and presets are scanned afresh, since the loaded ones may be new on disk. A bank
        that is not on disk leaves the bank shown; a preset that is not in the shown bank leaves
        no row selected, and its name in the field saves as a new preset. Ignored while the
        browser loads a preset itself, whose file may lie in another folder (a favourite). */
    void showLoadedPreset (const juce::String& bank, const juce::String& preset);

    /** The current bank's folder, which a bank export packs; File() when no bank is selected. */
    juce::File getCurrentBankFolder() const;

    /** The note shown for a refused name or a failed write; empty when none is shown. */
    juce::String getNameProblem() const;

    /** The note shown for a preset file the plug-in state refused to load, naming the file;
        empty when none is shown. */
    juce::String getLoadProblem() const;

    //==============================================================================
    const juce::StringArray& getBanks() const noexcept { return banks; }
    const juce::StringArray& getPresets() const noexcept { return presets; }
    const juce::Array<juce::File>& getPresetFiles() const noexcept { return presetFiles; }
    const juce::StringArray& getFavourites() const override { return favourites; }
    const juce::Image& getFavouriteIcon() const override { return favouriteIcon; }
    const juce::String& getCurrentBank() const noexcept { return currentBank; }
    const juce::String& getCurrentPreset() const noexcept { return currentPreset; }
    const juce::String& getPresetsRoot() const noexcept { return presetsRoot; }
    const juce::String& getExtension() const noexcept { return extension; }

    /** The favourites root lies apart from the presets root, so favourites can be kept. */
    bool keepsFavourites() const override;

    BrowserSection* getPresetList() const override { return presetList.get(); }

    //==============================================================================
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    /** Names of the favourites of the current bank. */
    juce::StringArray favourites;
    juce::Image favouriteIcon;
    juce::String presetsRoot;
    juce::String favouritesRoot;
    /** The file of each entry of presets, index for index. */
    juce::Array<juce::File> presetFiles;

public:
    /** Loads and saves presets; set by the owner. Not owned. */
    quillon::PluginState* pluginState = nullptr;

    /** Draws "Right Click a preset to add it to your favorites..." over the browser: set while
        the bank list comes from an empty "Favourites" folder, or the "Favourites" bank is empty. */
    bool favouritesHint = false;

private:
    void createBank();
    void savePreset();
    void fillBankCombo();
    void showBank (const juce::String& bank);
    quillon::PresetLibrary library() const;
    quillon::PresetLibrary favouritesLibrary() const;
    void showFavouriteFailure (const juce::String& name, const juce::Result& result);
    bool loadAndSelectPreset (const juce::String& name, bool notify);
    void showNameProblem (juce::TextEditor& field, const juce::String& text);
    void showLoadProblem (const juce::File& file, const juce::String& reason);
    void showNote (juce::TextEditor& field, const juce::String& text, bool isLoadProblem);
    void hideNameProblem();

    template <typename Call>
    void callListeners (Call&& call);

    juce::Array<Listener*> listeners;
    juce::StringArray banks;
    juce::StringArray presets;
    juce::String currentPreset;
    juce::String currentBank;
    juce::String extension;

    std::unique_ptr<quillon::OrbComboBox> bankCombo;
    std::unique_ptr<quillon::ImageToggleButton> nextBankButton, previousBankButton, nextPresetButton,
        previousPresetButton, savePresetButton;
    std::unique_ptr<BrowserSection> presetList;
    std::unique_ptr<juce::TextEditor> bankNameEditor, presetNameEditor;
    std::unique_ptr<quillon::ImageToggleButton> createBankButton;

    /** The root scanned last was an empty "Favourites" folder. */
    bool rootIsEmptyFavourites = false;

    /** Set while selectPreset() has the plug-in state load a file. */
    bool loadingPreset = false;

    /** The note on a refused name or preset file, laid over the list or the drop-down next to
        its field until the next press elsewhere. */
    TypedNameNote nameProblemNote;
    bool noteIsLoadProblem = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
