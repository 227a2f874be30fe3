#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The dialog that picks a bank archive to import: JUCE's file browser showing folders and
    "*.zip" files, with Open and Cancel, shown asynchronously in a dialog window of its own.

    JUCE's own chooser cannot open an archive whose name starts with '~' (an exported bank named
    "~Sub" gives "~Sub.zip"): its browser reads a listed name as a path, "~Sub.zip" as a file
    under a user's home folder, finds no such file and keeps Open disabled. This dialog takes the
    row highlighted in the list and finds its file in the folder the browser shows (resolve()).
    The name field cannot be typed into, so nothing typed is ever read as a path.

    Threads: [message thread]
*/
class ArchiveChooser : public juce::Component,
                       private juce::FileBrowserListener
{
public:
    /** Called with the chosen archive; not called when the dialog is cancelled or closed. */
    using Callback = std::function<void (const juce::File&)>;

    /** A chooser that starts in startFolder (the user's home folder when that does not exist). */
    ArchiveChooser (const juce::File& startFolder, Callback whenChosen);
    ~ArchiveChooser() override;

    /** Shows a chooser in a dialog window centred over parent (which may be null), without
        waiting; the window deletes itself when it closes. */
    static juce::DialogWindow* launch (juce::Component* parent, const juce::File& startFolder, Callback whenChosen);

    /** The archive highlighted in the list, File() when none or when it is no existing file. */
    juce::File getChosenFile() const;

    /** The file a row of shownFolder stands for, from the file JUCE's browser reports for it. */
    static juce::File resolve (const juce::File& shownFolder, const juce::File& reported);

    /** Opens the selected archive (as the Open button does); nothing when none is selected. */
    void openSelected();

    juce::FileBrowserComponent& getBrowser() noexcept { return browser; }
    juce::Button& getOpenButton() noexcept { return openButton; }

    void resized() override;

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override;
    void close();

    juce::WildcardFileFilter filter { "*.zip", "*", "Zip archives" };
    juce::FileBrowserComponent browser;
    juce::TextButton openButton { "Open" };
    juce::TextButton cancelButton { "Cancel" };
    Callback chosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveChooser)
};
