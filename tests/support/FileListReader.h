#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorlune::test
{

/** Tells when a JUCE file list has read a folder and shown it. The list reads on a thread of its
    own and then posts a change message; the first message about a new folder clears the list's
    selection. A file selected as soon as the folder has been read, before that message, loses its
    selection again (a race a loaded machine loses now and then): select only once isShown() holds.
    Make it before the list is given the folder, or before the message loop runs after the list was
    made. [message thread] */
class FileListReader : private juce::ChangeListener
{
public:
    FileListReader (juce::FileListComponent& listToWatch, const juce::File& folderToShow)
        : view (&listToWatch), list (listToWatch.directoryContentsList), folder (folderToShow)
    {
        list.addChangeListener (this);
    }

    // The list may have gone first, with the dialog that owned it (a chosen file closes it).
    ~FileListReader() override
    {
        if (view != nullptr)
            list.removeChangeListener (this);
    }

    /** Whether the list has read the folder and every view of it has heard so. */
    bool isShown() const noexcept { return shown; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // The list's views hear the same message in the same call.
        shown = list.getDirectory() == folder && ! list.isStillLoading();
    }

    juce::Component::SafePointer<juce::FileListComponent> view;
    juce::DirectoryContentsList& list;
    const juce::File folder;
    bool shown = false;
};

} // namespace vorlune::test
