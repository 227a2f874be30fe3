#pragma once

#include "core/BankArchive.h"
#include "ui/main/browser/ZipListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillon
{
class PluginState;
}

class ArchiveChooser;
class PresetBrowser;
class ZipSuccessComponent;
class ZipThread;

/** What the main window's Export Bank and Import Bank buttons start and what it does when the zip
    job reports: an export of the bank the preset browser shows with the progress bar up until it
    reports, then the success overlay; an import chosen in an ArchiveChooser, with the question
    whether to replace files the archive would overwrite, after which the browser lists the
    imported bank. Failures are told in an alert over the window.

    MainUI owns it; the zip job, the progress bar and the success overlay stay the window's.
    [message thread]
*/
class BankZipActions
{
public:
    /** Works for window with its zip job and progress bar; successScreen receives each new
        success overlay, which is added to the window. */
    BankZipActions (juce::Component& window, quillon::PluginState& state, ZipThread& zipThread,
                    juce::ProgressBar& progressBar, std::unique_ptr<ZipSuccessComponent>& successScreen);
    ~BankZipActions();

    /** Starts an export of the bank the browser shows: the progress bar shows until it reports.
        A bank name that is no folder name, or a job still running, starts nothing and says why. */
    void exportBank (const PresetBrowser& browser);

    /** Opens the import dialog (closing one still open) in the presets root, where exports are
        written; its choice goes to importChosen(). */
    void openImportChooser();

    /** The import dialog while it is open; null otherwise. */
    ArchiveChooser* getImportChooser() const;

    /** Closes the import dialog, which lives on the desktop, when it is open. */
    void closeImportChooser();

    /** Starts an import of that archive (an empty path or a failure to start tells the user why).
        Should files of the archive already be in the presets folder, nothing is written and the
        user is asked once, asynchronously, whether to replace them, keep both or cancel; the
        answer goes to importAnswered(). */
    void importChosen (const juce::File& archive);

    /** The answers to that question, as its buttons give them. */
    enum ImportAnswer
    {
        cancelImport = 0,
        replaceExisting = 1,
        keepBoth = 2
    };

    /** Imports the archive again replacing the existing files, or keeping both (the imported ones
        take numbered names); cancel changes nothing. */
    void importAnswered (const juce::File& archive, int answer);

    /** The zip job reported: the progress bar goes; an export shows the success overlay, an
        import lists its bank in the browser or asks about existing files; a failure is told. */
    void zipFinished (const ZipListener::Outcome& outcome, PresetBrowser& browser);

private:
    void startImport (const juce::File& archive, BankArchive::OnExisting onExisting);
    void askBeforeReplacing (const ZipListener::Outcome& outcome);

    juce::Component& window;
    quillon::PluginState& state;
    ZipThread& zipThread;
    juce::ProgressBar& progressBar;
    std::unique_ptr<ZipSuccessComponent>& successScreen;
    juce::Component::SafePointer<juce::DialogWindow> importDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BankZipActions)
    JUCE_DECLARE_NON_COPYABLE (BankZipActions)
};
