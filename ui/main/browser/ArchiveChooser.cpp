#include "ui/main/browser/ArchiveChooser.h"

#include "core/ChildOf.h"
#include "core/PresetLibrary.h"
#include "ui/toolkit/EditorAnchor.h"

namespace
{
constexpr int browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::filenameBoxIsReadOnly;

// Names 18 pixels high, sizes and dates 13 (JUCE draws them at 0.7 and 0.5 of the row).
constexpr int rowHeight = 26;

juce::File existingFolderOr (const juce::File& folder)
{
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

ArchiveChooser::ArchiveChooser (const juce::File& startFolder, Callback whenChosen)
    : browser (browserFlags, existingFolderOr (startFolder), &filter, nullptr),
      chosen (std::move (whenChosen))
{
    browser.addListener (this);
    addAndMakeVisible (browser);

    // JUCE's rows of 22 pixels write the names 15 pixels high and the sizes and dates 11.
    if (auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent()))
        list->setRowHeight (rowHeight);

    // JUCE's browser starts reading the folder before its list view listens: when the read ends
    // first (a loaded machine), no view ever hears of the files and the dialog shows an empty
    // folder. Reading it again now, with the view listening, always ends in the message it needs.
    browser.refresh();

    openButton.onClick = [this] { openSelected(); };
    cancelButton.onClick = [this] { close(); };
    openButton.setEnabled (false);
    addAndMakeVisible (openButton);
    addAndMakeVisible (cancelButton);

    setSize (600, 500);
}

ArchiveChooser::~ArchiveChooser()
{
    browser.removeListener (this);
}

juce::DialogWindow* ArchiveChooser::launch (juce::Component* parent, const juce::File& startFolder, Callback whenChosen)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new ArchiveChooser (startFolder, std::move (whenChosen)));
    options.dialogTitle = "Import...";
    // The window takes the scale of the component it is centred around: the editor's, not that of
    // the scaled content inside it, so it keeps the size it is laid out for.
    options.componentToCentreAround = EditorAnchor::find (parent);
    options.dialogBackgroundColour = juce::Colour (0xff252426);
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;
    return options.launchAsync();
}

juce::File ArchiveChooser::resolve (const juce::File& shownFolder, const juce::File& reported)
{
    // JUCE builds the row's file with getChildFile, which takes a leading '~' for a home folder
    // and leaves the bare name: the name, joined to the folder as text, is the file.
    const auto path = reported.getFullPathName();

    if (reported.getParentDirectory() != shownFolder && quillon::PresetLibrary::isPlainName (path))
        return quillon::childOf (shownFolder, path);

    return reported;
}

juce::File ArchiveChooser::getChosenFile() const
{
    // The browser itself refuses such a row as a file that does not exist; the list still
    // highlights it.
    const auto file = resolve (browser.getRoot(), browser.getHighlightedFile());
    return file.existsAsFile() ? file : juce::File();
}

void ArchiveChooser::openSelected()
{
    const auto file = getChosenFile();

    if (file == juce::File())
        return;

    const auto whenChosen = chosen;
    close();

    if (whenChosen != nullptr)
        whenChosen (file);
}

void ArchiveChooser::close()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void ArchiveChooser::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto buttons = area.removeFromBottom (32);
    area.removeFromBottom (8);
    browser.setBounds (area);
    cancelButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (8);
    openButton.setBounds (buttons.removeFromRight (100));
}

void ArchiveChooser::selectionChanged()
{
    openButton.setEnabled (getChosenFile() != juce::File());
}

void ArchiveChooser::fileDoubleClicked (const juce::File&)
{
    openSelected();
}

void ArchiveChooser::browserRootChanged (const juce::File&)
{
    openButton.setEnabled (false);
}
