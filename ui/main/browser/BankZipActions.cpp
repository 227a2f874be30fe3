/*
 * Runs the main window's bank export and import on the shared ZipThread and handles what the job
 * reports back. exportBank and startImport start the job: an export shows the progress bar, and an
 * import starts from the choice made in an ArchiveChooser. zipFinished receives each outcome. An
 * import that stopped on existing files leads to askBeforeReplacing, whose answer comes back
 * through importAnswered and starts the job again with a different OnExisting. The async dialog
 * and alert callbacks hold weak references, so they do nothing once this object is gone.
 */
#include "ui/main/browser/BankZipActions.h"

#include "core/PluginState.h"
#include "core/PresetLibrary.h"
#include "ui/main/browser/ArchiveChooser.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/main/browser/ZipThread.h"
#include "ui/main/overlays/ZipSuccessComponent.h"

// Only references are kept, so the window, state, job, bar and overlay slot must outlive this
// object.
BankZipActions::BankZipActions (juce::Component& owningWindow, quillon::PluginState& pluginState, ZipThread& job,
                                juce::ProgressBar& bar, std::unique_ptr<ZipSuccessComponent>& successOverlay)
    : window (owningWindow),
      state (pluginState),
      zipThread (job),
      progressBar (bar),
      successScreen (successOverlay)
{
}

BankZipActions::~BankZipActions()
{
    // The dialog goes with the window that opened it.
    closeImportChooser();
}

//==============================================================================
void BankZipActions::exportBank (const PresetBrowser& browser)
{
    const auto root = state.getPresetFolder().getFullPathName();

    // The bank the browser shows; "root/.." would pass for a folder of the root.
    const auto bankFolder = browser.getCurrentBankFolder();
    // A bank name that fails the check becomes an empty path, and zipThread.start is left to
    // refuse it with a message.
    const auto bankPath = quillon::PresetLibrary::checkBankName (bankFolder.getFileName()).wasOk() ? bankFolder.getFullPathName() : juce::String();
    // The flag is false here and true in startImport; zipFinished tells the two apart by
    // outcome.importMode.
    const auto started = zipThread.start (bankPath, false, root);

    if (started.wasOk())
        progressBar.setVisible (true);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export", started.getErrorMessage(), {}, &window);
}

//==============================================================================
void BankZipActions::openImportChooser()
{
    // Any dialog still open is closed first, so at most one import dialog exists at a time.
    closeImportChooser();

    // Where the exports are: the presets root lies in a hidden folder, and the dialog has no way to
    // show hidden folders, so a user could not click their way there.
    importDialog = ArchiveChooser::launch (&window, state.getPresetFolder(), [safeThis = juce::WeakReference<BankZipActions> (this)] (const juce::File& archive) {
        if (safeThis != nullptr)
            safeThis->importChosen (archive);
    });
}

void BankZipActions::closeImportChooser()
{
    // The SafePointer is null once the window has deleted itself, and deleting null does nothing.
    delete importDialog.getComponent();
}

ArchiveChooser* BankZipActions::getImportChooser() const
{
    // The dialog's content is the ArchiveChooser that launch() created; the cast gives null for
    // any other content.
    return importDialog != nullptr ? dynamic_cast<ArchiveChooser*> (importDialog->getContentComponent()) : nullptr;
}

void BankZipActions::importChosen (const juce::File& archive)
{
    // The first attempt asks, so the job writes nothing when files already exist and reports them
    // instead.
    startImport (archive, BankArchive::OnExisting::ask);
}

void BankZipActions::importAnswered (const juce::File& archive, int answer)
{
    // A cancelImport answer (0), or any value other than the two handled here, starts nothing.
    if (answer == replaceExisting)
        startImport (archive, BankArchive::OnExisting::replace);
    else if (answer == keepBoth)
        startImport (archive, BankArchive::OnExisting::keepBoth);
}

void BankZipActions::startImport (const juce::File& archive, BankArchive::OnExisting onExisting)
{
    const auto started = zipThread.start (archive.getFullPathName(), true, state.getPresetFolder().getFullPathName(), onExisting);

    if (started.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Import", started.getErrorMessage(), {}, &window);
}

// For example, 9 existing files list the first 6 names followed by "and 3 more".
void BankZipActions::askBeforeReplacing (const ZipListener::Outcome& outcome)
{
    const juce::File archive (outcome.zipPath);
    const auto& existing = outcome.existingFiles;
    constexpr int maxListed = 6;

    auto listed = existing;
    // With 6 or fewer files the range is empty and nothing is removed.
    listed.removeRange (maxListed, listed.size());

    if (existing.size() > maxListed)
        listed.add ("and " + juce::String (existing.size() - maxListed) + " more");

    // The wording follows the count: one file gets singular phrasing, any other count plural.
    const bool one = existing.size() == 1;
    const auto message = archive.getFileName().quoted() + " holds " + juce::String (existing.size())
                         + (one ? " file that is" : " files that are") + " already in the presets folder:\n\n"
                         + listed.joinIntoString ("\n") + "\n\n"
                         + (one ? "Replace it, keep both (the imported one gets a numbered name), or cancel the import?"
                                : "Replace them, keep both (the imported ones get numbered names), or cancel the import?");

    // Following JUCE's numbering, Replace, Keep Both and Cancel return 1, 2 and 0, which match
    // replaceExisting, keepBoth and cancelImport.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Import")
                                      .withMessage (message)
                                      .withButton ("Replace")
                                      .withButton ("Keep Both")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (&window),
                                  [safeThis = juce::WeakReference<BankZipActions> (this), archive] (int answer) {
                                      if (safeThis != nullptr)
                                          safeThis->importAnswered (archive, answer);
                                  });
}

//==============================================================================
void BankZipActions::zipFinished (const ZipListener::Outcome& outcome, PresetBrowser& browser)
{
    // The bar goes for every outcome, before any early return.
    progressBar.setVisible (false);

    // An import that failed only because files already exist is a question to ask, not a failure
    // to report.
    if (outcome.importMode && ! outcome.succeeded && ! outcome.existingFiles.isEmpty())
    {
        askBeforeReplacing (outcome);
        return;
    }

    if (! outcome.succeeded)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                outcome.importMode ? "Import failed" : "Export failed", outcome.message, {}, &window);
        return;
    }

    // The imported bank shows at once.
    if (outcome.importMode)
    {
        // The browser rescans its banks and shows the first bank the import reported.
        browser.refreshBanks (outcome.banks[0]);
        return;
    }

    // Assigning a new overlay deletes any earlier one still held in the window's slot.
    successScreen = std::make_unique<ZipSuccessComponent> (outcome.zipPath);
    window.addAndMakeVisible (*successScreen);
}
