/*
 * A preset browser built on two PresetLibrary views: one of the presets root, where each bank is a
 * folder of preset files, and one of a separate favourites root that holds copies of presets under
 * the same bank names. scanBanks and scanPresets fill banks and the parallel arrays presets and
 * presetFiles, which the BrowserSection reads through a pointer. Loading and saving go through
 * pluginState, which the owner sets after construction, and the result is then shown in the list
 * and the name field. Listeners hear of bank and preset changes, save requests for the current
 * preset, and scrolling. A single note component reports either a bad typed name or a refused
 * load.
 */
#include "ui/main/browser/PresetBrowser.h"

#include "core/PluginState.h"
#include "core/PresetLibrary.h"
#include "engine/SafeFileWriter.h"
#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <utility>

namespace
{
/** A folder given as a path string; File() unless the path is absolute. */
juce::File folderAt (const juce::String& path)
{
    // For example, "presets" or an empty path gives File(), and any library built on it finds
    // nothing.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void styleNameField (juce::TextEditor& field, const juce::String& emptyText)
{
    field.setMultiLine (false);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xffebd351));
    field.setFont (juce::Font (24.0f));
    field.setTextToShowWhenEmpty (emptyText, juce::Colour (0xff808080));
}
} // namespace

//==============================================================================
PresetBrowser::PresetBrowser (juce::String presetsRootPath, juce::String favouritesRootPath, juce::Image favouriteIconImage,
                              juce::String currentBankName, juce::String currentPresetName)
{
    // The extension is set before the first scan because library() builds each library with it.
    extension = ".808Preset";
    presetsRoot = std::move (presetsRootPath);
    scanBanks (folderAt (presetsRoot));
    favouritesRoot = std::move (favouritesRootPath);

    // An unknown bank name falls back to the first bank, or to an empty name when there are no
    // banks.
    currentBank = banks.contains (currentBankName) ? currentBankName : banks[0];
    // The list is not built yet, so only the arrays are filled here.
    scanPresets (library().getBankFolder (currentBank), false);
    currentPreset = presets.contains (currentPresetName) ? currentPresetName : presets[0];

    favouriteIcon = std::move (favouriteIconImage);
    // This needs currentBank and favouritesRoot, both set above.
    scanFavourites();

    // Children, in the order they are drawn.
    bankCombo = std::make_unique<quillon::OrbComboBox>();
    bankCombo->setName ("bankCombo");
    bankCombo->setTooltip ("Select a bank of presets.");
    bankCombo->drawOutline = false;
    fillBankCombo();
    bankCombo->addListener (this);
    addAndMakeVisible (*bankCombo);

    // Buttons do not toggle; every click goes to buttonClicked.
    const auto makeButton = [this] (const char* name, const juce::String& text, const juce::String& tooltip,
                                    const quillon::ProductImages::SetNames& images) {
        auto button = std::make_unique<quillon::ImageToggleButton>();
        button->setName (name);
        button->setButtonText (text);
        button->setTooltip (tooltip);
        button->setClickingTogglesState (false);
        button->setImages (images);
        button->addListener (this);
        addAndMakeVisible (*button);
        return button;
    };

    nextBankButton = makeButton ("nextBankButton", ">", "Next bank", quillon::ProductImages::browserNext);
    previousBankButton = makeButton ("previousBankButton", "<", "Previous Bank", quillon::ProductImages::browserPrevious);
    nextPresetButton = makeButton ("nextPresetButton", ">", "Next Preset", quillon::ProductImages::browserNext);
    previousPresetButton = makeButton ("previousPresetButton", "<", "Previous Preset", quillon::ProductImages::browserPrevious);
    savePresetButton = makeButton ("savePresetButton", "Save Preset...", "Save a custom preset.", quillon::ProductImages::savePreset);

    // The list keeps a pointer to presets and reads it live, so each rescan shows once
    // updateContent runs.
    presetList = std::make_unique<BrowserSection> (this, &presets);
    presetList->setName ("presetList");
    presetList->setRowHeight (34);
    presetList->getViewport()->setSingleStepSizes (20, 34);
    presetList->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    presetList->favouritesEnabled = true;
    presetList->setTooltip ("Select your preset. Right click an preset to add to it your Favorites.");
    addAndMakeVisible (*presetList);

    bankNameEditor = std::make_unique<juce::TextEditor> ("bankNameEditor");
    styleNameField (*bankNameEditor, "Bank Name...");
    bankNameEditor->addListener (this);
    addAndMakeVisible (*bankNameEditor);

    presetNameEditor = std::make_unique<juce::TextEditor> ("presetNameEditor");
    styleNameField (*presetNameEditor, "Preset Name...");
    presetNameEditor->addListener (this);
    addAndMakeVisible (*presetNameEditor);

    createBankButton = makeButton ("createBankButton", "Create Bank", "Create bank, enter a name in the input.",
                                   quillon::ProductImages::createBank);

    nameProblemNote.setName ("nameProblem");
    // Added hidden; showNote places it and makes it visible.
    addChildComponent (nameProblemNote);

    // The selection arrives asynchronously, after the owner has set pluginState.
    for (int i = 0; i < bankCombo->getNumItems(); ++i)
        if (bankCombo->getItemText (i) == currentBank)
            bankCombo->setSelectedItemIndex (i, juce::sendNotificationAsync);

    presetList->selectRowByName (currentPreset);
    presetList->getVerticalScrollBar().addListener (this);
    // No change message is sent, so setting the text does not trigger textEditorTextChanged and
    // hide a note.
    presetNameEditor->setText (currentPreset, false);
}

PresetBrowser::~PresetBrowser()
{
    presetList->getVerticalScrollBar().removeListener (this);
    bankCombo->removeListener (this);
    bankNameEditor->removeListener (this);
    presetNameEditor->removeListener (this);

    for (auto* button : { nextBankButton.get(), previousBankButton.get(), nextPresetButton.get(),
                          previousPresetButton.get(), savePresetButton.get(), createBankButton.get() })
        button->removeListener (this);
}

void PresetBrowser::addListener (Listener* listener)
{
    // Null is ignored and each listener is held at most once.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PresetBrowser::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void PresetBrowser::callListeners (Call&& call)
{
    // Calls run on a copy, and the contains check skips any listener removed by an earlier call in
    // the same round.
    const auto toCall = listeners;

    for (auto* listener : toCall)
        if (listeners.contains (listener))
            call (*listener);
}

//==============================================================================
quillon::PresetLibrary PresetBrowser::library() const
{
    // The library is rebuilt on each call from the stored path.
    return { folderAt (presetsRoot), extension };
}

void PresetBrowser::scanBanks (const juce::File& root)
{
    // Presets are cleared with the banks, so a bank has to be selected or shown after each
    // scanBanks.
    presets.clear();
    presetFiles.clear();
    banks = quillon::PresetLibrary (root, extension).getBanks();

    // An empty root whose folder bears the favourites bank name shows the hint in place of banks.
    rootIsEmptyFavourites = root.getFileName() == quillon::PresetLibrary::favouritesBank && banks.isEmpty();
    favouritesHint = rootIsEmptyFavourites;
    repaint();
}

void PresetBrowser::scanPresets (const juce::File& bankFolder, bool refreshList)
{
    presets.clear();
    presetFiles.clear();

    const bool isFavouritesBank = bankFolder.getFileName() == quillon::PresetLibrary::favouritesBank;

    for (const auto& preset : library().getPresetsIn (bankFolder, isFavouritesBank))
    {
        presets.add (preset.name);
        presetFiles.add (preset.file);
    }

    // The hint shows when the root is an empty favourites root, or when the favourites bank holds
    // no presets.
    favouritesHint = rootIsEmptyFavourites || (isFavouritesBank && presets.isEmpty());
    repaint();

    if (refreshList && presetList != nullptr)
    {
        presetList->updateContent();
        presetList->selectRowByName (currentPreset);
        presetList->repaint();
    }
}

void PresetBrowser::scanFavourites()
{
    favourites.clear();

    const auto favouritesFolder = folderAt (favouritesRoot);

    // Only names are gathered, from the favourites folder of the current bank; these names mark
    // the starred rows.
    if (keepsFavourites() && favouritesFolder.exists())
        for (const auto& preset : favouritesLibrary().getPresetsIn (favouritesLibrary().getBankFolder (currentBank), false))
            favourites.add (preset.name);
}

bool PresetBrowser::keepsFavourites() const
{
    // A favourites root equal to the presets root, ignoring case, would copy each preset onto
    // itself.
    return favouritesRoot.isNotEmpty() && ! favouritesRoot.equalsIgnoreCase (presetsRoot);
}

//==============================================================================
void PresetBrowser::selectBank (const juce::String& bank)
{
    currentBank = bank;

    for (int i = 0; i < bankCombo->getNumItems(); ++i)
    {
        if (bankCombo->getItemText (i) == bank)
        {
            bankCombo->setSelectedItemIndex (i, juce::sendNotificationAsync);
            break;
        }
    }

    // The presets are rescanned with the list refreshed, then the favourites of the new bank are
    // loaded.
    const auto bankFolder = library().getBankFolder (bank);
    scanPresets (bankFolder, true);
    scanFavourites();

    if (pluginState != nullptr)
        pluginState->setBankName (bank);

    callListeners ([&bankFolder] (Listener& l) { l.bankChanged (bankFolder); });
}

void PresetBrowser::nextBank()
{
    // A bank missing from the list gives -1 here, and nothing happens.
    const auto index = banks.indexOf (currentBank);

    if (index >= 0 && index + 1 < banks.size())
        selectBank (banks[index + 1]);
}

void PresetBrowser::previousBank()
{
    const auto index = banks.indexOf (currentBank);

    // At the first bank nothing happens.
    if (index > 0)
        selectBank (banks[index - 1]);
}

void PresetBrowser::selectPreset (const juce::String& name, bool notify)
{
    loadAndSelectPreset (name, notify);
}

bool PresetBrowser::loadAndSelectPreset (const juce::String& name, bool notify)
{
    // An unknown name, including the empty name of an empty bank, returns true, so
    // selectPresetByIndex keeps the bank it moved to.
    const auto index = presets.indexOf (name);

    if (index < 0)
        return true;

    const auto file = presetFiles[index];

    // A file the plug-in state refuses leaves the sound, and so the selection and the name field,
    // as they were.
    if (pluginState != nullptr)
    {
        // While this is set, showLoadedPreset, which the load may call back, leaves the browser
        // alone.
        const juce::ScopedValueSetter<bool> loading (loadingPreset, true);

        if (! pluginState->loadPreset (file))
        {
            // A cursor step has already moved the row, so it is put back on the preset still
            // playing.
            presetList->selectRowByName (currentPreset);
            showLoadProblem (file, pluginState->getLastPresetError());
            return false;
        }
    }

    currentPreset = name;
    presetList->selectRowByName (name);
    presetNameEditor->setText (name, false);

    if (nameProblemNote.isVisible())
        hideNameProblem();

    if (notify)
        callListeners ([&file] (Listener& l) { l.presetChanged (file); });

    return true;
}

void PresetBrowser::rescan()
{
    scanPresets (library().getBankFolder (currentBank), true);
}

void PresetBrowser::presetSavedAsNew (const juce::String& name)
{
    // The new file is listed and selected without telling the listeners.
    rescan();
    selectPreset (name, false);
}

void PresetBrowser::selectPresetByIndex (BrowserSection* list, const juce::String& name, int index)
{
    // Steps from any list but the browser's own are ignored.
    if (list == nullptr || list != presetList.get())
        return;

    const auto bankBefore = currentBank;
    auto chosen = name;

    // Past the last row the step moves to the next bank's first preset; at the last bank nextBank
    // does nothing and the step wraps to the first preset of the same bank.
    if (index >= list->getNumRows())
    {
        nextBank();
        chosen = presets[0];
    }
    else if (index < 0)
    {
        // Before the first row the step moves to the previous bank's last preset, or wraps within
        // the first bank.
        previousBank();
        chosen = presets[presets.size() - 1];
    }

    // A refused preset of the neighbouring bank leaves the browser in the bank it was in.
    if (! loadAndSelectPreset (chosen, true) && currentBank != bankBefore)
        selectBank (bankBefore);
}

void PresetBrowser::toggleFavourite (const juce::String& name)
{
    // The favourites bank lists the copies themselves, so it has nothing to toggle.
    if (currentBank == quillon::PresetLibrary::favouritesBank)
        return;

    const auto source = library().getPresetFile (currentBank, name);
    const auto folder = favouritesLibrary().getBankFolder (currentBank);
    const auto target = favouritesLibrary().getPresetFile (currentBank, name);

    // The folders made here, innermost last, so a failed copy can take them away again.
    juce::Array<juce::File> madeFolders;

    // Missing folders are collected from the bank folder upward, each inserted at the front. For
    // example, a missing favourites root with a missing "Bass" gives [root, root/Bass]. The loop
    // stops at the filesystem root, whose parent is itself.
    for (auto f = folder; f.getFullPathName().isNotEmpty() && ! f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        madeFolders.insert (0, f);

    // JUCE's createDirectory also makes the missing parent folders collected above.
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        folder.createDirectory();

    if (! favourites.contains (name))
    {
        // When there is no source file, or the source is the target itself, the name is marked
        // without copying.
        if (! source.getFullPathName().equalsIgnoreCase (target.getFullPathName()) && source.getFullPathName().isNotEmpty()
            && source.existsAsFile() && target != juce::File())
        {
            // Copied whole or not at all: a copy cut short by a full disk would list as a favourite
            // that does not load.
            if (const auto copied = quillon::SafeFileWriter::copyFile (source, target); copied.failed())
            {
                // Deleting runs from the last entry, innermost first, so each folder is empty when
                // it is removed.
                for (int i = madeFolders.size(); --i >= 0;)
                    madeFolders.getReference (i).deleteFile();

                showFavouriteFailure (name, copied);
                return;
            }
        }

        favourites.add (name);
    }
    else
    {
        // Removal deletes the copy and drops the name from the list, whatever the result of the
        // delete.
        target.deleteFile();
        favourites.removeString (name);

        // Removes the folder only when it is empty.
        if (favourites.isEmpty() && folder.isDirectory())
            folder.deleteFile();
    }
}

void PresetBrowser::showFavouriteFailure (const juce::String& name, const juce::Result& result)
{
    // A message only, with no callback and nothing to undo.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Favourites")
                                      .withMessage ("The preset " + name.quoted() + " could not be added to the favourites: "
                                                    + result.getErrorMessage() + ".")
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

quillon::PresetLibrary PresetBrowser::favouritesLibrary() const
{
    return { folderAt (favouritesRoot), extension };
}

//==============================================================================
void PresetBrowser::refreshBanks (const juce::String& bankToShow)
{
    // The bank passed in comes first, then the bank shown before, then the first bank.
    const auto previous = currentBank;
    scanBanks (folderAt (presetsRoot));
    fillBankCombo();

    if (bankToShow.isNotEmpty() && banks.contains (bankToShow))
        selectBank (bankToShow);
    else if (banks.contains (previous))
        selectBank (previous);
    else
        selectBank (banks[0]);
}

void PresetBrowser::showLoadedPreset (const juce::String& bank, const juce::String& preset)
{
    // A load started by this browser has already set the selection itself.
    if (loadingPreset)
        return;

    const auto shownBank = currentBank;
    scanBanks (folderAt (presetsRoot));
    fillBankCombo();
    // showBank moves the combo without a notification and tells neither listeners nor pluginState,
    // because the bank and preset came from the state itself.
    showBank (banks.contains (bank) ? bank : banks.contains (shownBank) ? shownBank
                                                                        : banks[0]);

    // The row is selected only when the preset is in the bank now shown; otherwise no row is
    // selected.
    currentPreset = currentBank == bank && presets.contains (preset) ? preset : juce::String();
    presetList->selectRowByName (currentPreset);

    // The sound now playing may differ from the file: a click on its row loads the file again.
    presetList->reloadArmed = true;
    // The name field shows the preset even when no row matches it.
    presetNameEditor->setText (preset, false);
    hideNameProblem();
}

void PresetBrowser::showBank (const juce::String& bank)
{
    currentBank = bank;
    bankCombo->setSelectedItemIndex (banks.indexOf (bank), juce::dontSendNotification);
    scanPresets (library().getBankFolder (bank), true);
    scanFavourites();
}

juce::File PresetBrowser::getCurrentBankFolder() const
{
    return currentBank.isEmpty() ? juce::File() : library().getBankFolder (currentBank);
}

void PresetBrowser::fillBankCombo()
{
    // Items take ids 1 to n in the order of banks, and clearing sends no change.
    bankCombo->clear (juce::dontSendNotification);
    bankCombo->addItemList (banks, 1);
}

juce::String PresetBrowser::getNameProblem() const
{
    // The one note serves both purposes, and noteIsLoadProblem tells which text it holds.
    return nameProblemNote.isVisible() && ! noteIsLoadProblem ? nameProblemNote.getText() : juce::String();
}

juce::String PresetBrowser::getLoadProblem() const
{
    return nameProblemNote.isVisible() && noteIsLoadProblem ? nameProblemNote.getText() : juce::String();
}

void PresetBrowser::showNameProblem (juce::TextEditor& field, const juce::String& text)
{
    showNote (field, text, false);

    if (field.isShowing())
        field.grabKeyboardFocus();
}

void PresetBrowser::showLoadProblem (const juce::File& file, const juce::String& reason)
{
    const auto why = reason.trimCharactersAtEnd (".");
    // Trailing dots are trimmed from the reason so the sentence ends with exactly one, for example
    // "X.808Preset" was not loaded: bad data.
    showNote (*presetNameEditor, file.getFileName().quoted() + " was not loaded" + (why.isNotEmpty() ? ": " + why : juce::String()) + ".", true);
}

void PresetBrowser::showNote (juce::TextEditor& field, const juce::String& text, bool isLoadProblem)
{
    const auto w = getWidth();
    // The note goes below the bank name field and above the preset name field. For example, a
    // field at y 1030 puts the 58-pixel note at y 968, which leaves a gap of 4 pixels.
    const auto below = &field == bankNameEditor.get();

    noteIsLoadProblem = isLoadProblem;
    nameProblemNote.setText (text);
    nameProblemNote.setBounds (below ? juce::Rectangle<int> (8, field.getBottom() + 4, w - 16, 58)
                                     : juce::Rectangle<int> (8, field.getY() - 62, w - 16, 58));
    // Laid over the bank selector or the last rows of the list, the note goes at the next press
    // elsewhere, so that it is read but never stays in the way.
    nameProblemNote.goOnPressesOutside (&field);
    nameProblemNote.setVisible (true);
    nameProblemNote.toFront (false);
}

void PresetBrowser::hideNameProblem()
{
    nameProblemNote.setVisible (false);
}

//==============================================================================
void PresetBrowser::createBank()
{
    // An empty name only moves the focus to the field.
    const auto typed = bankNameEditor->getText();

    if (typed.isEmpty())
    {
        if (bankNameEditor->isShowing())
            bankNameEditor->grabKeyboardFocus();

        return;
    }

    if (const auto check = quillon::PresetLibrary::checkBankName (typed); check.failed())
    {
        showNameProblem (*bankNameEditor, check.getErrorMessage());
        return;
    }

    const auto folder = library().getBankFolder (typed);

    // The library gives File() when the presets root is not an absolute path.
    if (folder == juce::File())
    {
        showNameProblem (*bankNameEditor, "There is no presets folder to make the bank in.");
        return;
    }

    if (const auto made = folder.createDirectory(); made.failed())
    {
        showNameProblem (*bankNameEditor, "The bank folder could not be made: " + made.getErrorMessage());
        return;
    }

    hideNameProblem();
    // The banks are rescanned so the new folder is listed and in the combo before it is selected.
    scanBanks (folderAt (presetsRoot));
    fillBankCombo();
    selectBank (typed);
}

void PresetBrowser::savePreset()
{
    const auto typed = presetNameEditor->getText();

    if (typed.isEmpty())
    {
        if (presetNameEditor->isShowing())
            presetNameEditor->grabKeyboardFocus();

        return;
    }

    // Keeping the current name asks the listeners to save over that preset, with no name check
    // here.
    if (typed == currentPreset)
    {
        // Copies are made so the lambda captures values that stay fixed while the listeners run.
        const auto bank = currentBank, preset = currentPreset, ext = extension;
        callListeners ([&] (Listener& l) { l.savePresetRequested (bank, preset, ext); });
        return;
    }

    if (const auto check = library().checkPresetName (typed); check.failed())
    {
        showNameProblem (*presetNameEditor, check.getErrorMessage());
        return;
    }

    // Without a plug-in state there is nothing to save from.
    if (pluginState == nullptr)
        return;

    const auto file = library().getPresetFile (currentBank, typed);

    // This is read before saving so the failure message can tell whether an earlier file existed
    // under that name.
    const auto hadEarlierFile = file.existsAsFile();

    // A name the library maps to no file fails without writing anything.
    if (const auto saved = file == juce::File() ? juce::Result::fail ("the name is not allowed") : pluginState->savePreset (file);
        saved.failed())
    {
        showNameProblem (*presetNameEditor, "The preset could not be saved.");
        SavePresetComponent::showSaveFailure (this, typed, hadEarlierFile, saved);
        return;
    }

    hideNameProblem();
    // The list is rescanned first so the new name exists; selecting it then loads the saved file
    // and tells the listeners.
    rescan();
    selectPreset (typed, true);
}

//==============================================================================
void PresetBrowser::paintOverChildren (juce::Graphics& g)
{
    if (! favouritesHint)
        return;

    g.setColour (findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId));
    g.setFont (juce::Font (30.0f));
    // The hint is drawn over the children, in the upper half of the browser.
    g.drawFittedText ("Right Click a preset to add it to your favorites...", 0, 0, getWidth(), getHeight() / 2,
                      juce::Justification::centred, 2);
}

void PresetBrowser::resized()
{
    const auto w = getWidth(), h = getHeight();

    bankNameEditor->setBounds (8, 20, w - 120, 40);
    createBankButton->setBounds (261, 19, 100, 44);
    bankCombo->setBounds (54, 82, w - 160, 40);
    nextBankButton->setBounds (313, 80, 48, 44);
    previousBankButton->setBounds (262, 80, 48, 44);
    // For example, with h at 1140 the list spans y 168 to 1002, ending above the fixed row at y
    // 1026.
    presetList->setBounds (10, 168, w - 20, h - 306);
    nextPresetButton->setBounds (313, 1026, 48, 44);
    previousPresetButton->setBounds (262, 1026, 48, 44);
    presetNameEditor->setBounds (9, 1030, w - 120, 40);
    savePresetButton->setBounds (6, 1089, 116, 44);

    presetList->getViewport()->setScrollBarThickness (15);
}

void PresetBrowser::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // Only the list's vertical bar is reported.
    if (bar != &presetList->getVerticalScrollBar())
        return;

    callListeners ([newRangeStart] (Listener& l) { l.presetListScrolled (0.0, newRangeStart); });
}

void PresetBrowser::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != bankCombo.get())
        return;

    // The bank is taken from the combo's text before selectBank rescans it.
    currentBank = bankCombo->getText();
    selectBank (currentBank);
}

void PresetBrowser::buttonClicked (juce::Button* button)
{
    if (button == nextBankButton.get())
        nextBank();
    else if (button == previousBankButton.get())
        previousBank();
    else if (button == nextPresetButton.get())
        presetList->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    else if (button == previousPresetButton.get())
        presetList->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    else if (button == createBankButton.get())
        createBank();
    else if (button == savePresetButton.get())
        savePreset();
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // Any typing in either field hides the note, whether it holds a name problem or a load
    // problem.
    hideNameProblem();
}

void PresetBrowser::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return in a field acts as the button beside it.
    if (&editor == bankNameEditor.get())
        buttonClicked (createBankButton.get());
    else if (&editor == presetNameEditor.get())
        buttonClicked (savePresetButton.get());
}
