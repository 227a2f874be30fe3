#include "ui/main/browser/ZipThread.h"

#include "core/PresetLibrary.h"

ZipThread::ZipThread()
    : juce::ThreadPoolJob ("Zip Thread"),
      pool (std::make_unique<juce::ThreadPool> (1))
{
}

ZipThread::~ZipThread()
{
    // The pool asks a running job to stop (the archive work checks between blocks) and waits.
    pool.reset();
    cancelPendingUpdate();
    stopTimer();
}

juce::Result ZipThread::start (const juce::String& path, bool shouldImport, const juce::String& presetsRoot,
                               BankArchive::OnExisting onExisting)
{
    if (busy)
        return juce::Result::fail ("An export or import is still running.");

    // The previous job has delivered its result and is returning from runJob now.
    if (pool->contains (this) && ! pool->waitForJobToFinish (this, 1000))
        return juce::Result::fail ("An export or import is still running.");

    if (presetsRoot.isEmpty() || ! juce::File::isAbsolutePath (presetsRoot))
        return juce::Result::fail ("The presets folder is not known.");

    const juce::File root (presetsRoot);

    if (shouldImport)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || juce::File (path).isDirectory())
            return juce::Result::fail ("No archive was chosen.");

        bankName = juce::File (path).getFileNameWithoutExtension();
    }
    else
    {
        // The bank is the folder's whole name: "Trap.v2" exports "Trap.v2.zip".
        const auto bank = path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

        if (bank == juce::File() || bank.getFileName().isEmpty() || bank.getParentDirectory() != root)
            return juce::Result::fail ("No bank is selected.");

        bankName = bank.getFileName();
    }

    importMode = shouldImport;
    whenFilesExist = onExisting;
    sourcePath = path;
    banksRoot = presetsRoot;
    progressValue = 0.0;
    busy = true;

    if (progress != nullptr)
        *progress = 0.0;

    pool->addJob (this, false);
    startTimer (progressIntervalMs);
    return juce::Result::ok();
}

juce::ThreadPoolJob::JobStatus ZipThread::runJob()
{
    auto result = importMode ? runImport() : runExport();

    {
        const juce::ScopedLock sl (outcomeLock);
        outcome = std::move (result);
    }

    triggerAsyncUpdate();
    return jobHasFinished;
}

ZipListener::Outcome ZipThread::runExport() const
{
    const quillon::PresetLibrary library (juce::File (banksRoot), quillon::PresetLibrary::productExtension);
    const auto bankFolder = library.getBankFolder (bankName);
    const auto archive = library.getArchiveFile (bankName);

    ZipListener::Outcome result;
    result.importMode = false;
    result.zipPath = archive.getFullPathName();

    const auto written = BankArchive::exportBank (bankFolder, archive, &progressValue, [this] { return shouldExit(); });
    result.succeeded = written.wasOk();
    result.message = written.wasOk() ? "The bank " + bankName.quoted() + " was exported to " + archive.getFileName().quoted() + "."
                                     : "The bank " + bankName.quoted() + " could not be exported. " + written.getErrorMessage();
    return result;
}

ZipListener::Outcome ZipThread::runImport() const
{
    const juce::File archive (sourcePath);

    ZipListener::Outcome result;
    result.importMode = true;
    result.zipPath = sourcePath;

    const auto imported = BankArchive::importArchive (
        archive, juce::File (banksRoot), &result.banks, &progressValue,
        [this] { return shouldExit(); }, {}, whenFilesExist, &result.existingFiles);
    result.succeeded = imported.wasOk();
    result.message = imported.wasOk() ? archive.getFileName().quoted() + " was imported."
                                      : archive.getFileName().quoted() + " could not be imported, and nothing was changed. "
                                            + imported.getErrorMessage();
    return result;
}

void ZipThread::handleAsyncUpdate()
{
    ZipListener::Outcome finished;

    {
        const juce::ScopedLock sl (outcomeLock);
        finished = outcome;
    }

    stopTimer();
    timerCallback();
    busy = false;

    if (finished.succeeded && ! finished.importMode)
        zipPath = finished.zipPath;

    if (listener != nullptr)
        listener->zipFinished (finished);
}

void ZipThread::timerCallback()
{
    if (progress != nullptr)
        *progress = progressValue.load();
}
