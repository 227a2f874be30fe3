#include "ui/main/browser/ZipThread.h"

#include "core/PresetLibrary.h"

namespace
{
// Made before memory can run out: telling that it did must not need memory of its own.
const juce::String notEnoughMemoryToTell ("There was not enough memory to tell how the export or import ended: look at the banks "
                                          "and archives to see.");
} // namespace

ZipThread::ZipThread()
    : juce::ThreadPoolJob ("Zip Thread"),
      pool (std::make_unique<juce::ThreadPool> (1))
{
}

ZipThread::~ZipThread()
{
    // A running job is asked to stop (the archive work checks between blocks and between the steps
    // of a preset's check) and waited for as long as it takes: JUCE's pool gives up after a few
    // seconds and kills the thread, which would leave it running into this object once it is gone.
    pool->removeAllJobs (true, -1);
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
    ZipListener::Outcome result;
    result.importMode = importMode;

    // Nothing may leave a pool's thread by an exception. The archive work throws nothing and is
    // whole or nothing; only the words about it can still run out of memory.
    try
    {
        result = importMode ? runImport() : runExport();
    }
    catch (...)
    {
        result.message = notEnoughMemoryToTell;
    }

    {
        const juce::ScopedLock sl (outcomeLock);
        outcome = std::move (result);
    }

    triggerAsyncUpdate();
    return jobHasFinished;
}

ZipListener::Outcome ZipThread::runExport() const
{
    ZipListener::Outcome result;
    result.importMode = false;

    const quillon::PresetLibrary library (juce::File (banksRoot), quillon::PresetLibrary::productExtension);
    const auto bankFolder = library.getBankFolder (bankName);
    const auto archive = library.getArchiveFile (bankName);
    result.zipPath = archive.getFullPathName();

    const auto written = BankArchive::exportBank (bankFolder, archive, &progressValue, [this] { return shouldExit(); });
    result.succeeded = written.wasOk();

    try
    {
        result.message = written.wasOk() ? "The bank " + bankName.quoted() + " was exported to " + archive.getFileName().quoted() + "."
                                         : "The bank " + bankName.quoted() + " could not be exported. " + written.getErrorMessage();
    }
    catch (...)
    {
        result.message = written.wasOk() ? juce::String() : written.getErrorMessage();
    }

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

    try
    {
        result.message = imported.wasOk() ? archive.getFileName().quoted() + " was imported."
                                          : archive.getFileName().quoted() + " could not be imported, and nothing was changed. "
                                                + imported.getErrorMessage();
    }
    catch (...)
    {
        result.message = imported.wasOk() ? juce::String() : imported.getErrorMessage();
    }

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
