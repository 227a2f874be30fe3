#pragma once

#include "ui/main/browser/ZipListener.h"
#include "core/BankArchive.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** Exports the selected preset bank as "<bank>.zip" in the presets root, or imports a chosen
    archive into the presets root, on a pool of one thread so the message thread never waits. The
    archive work itself is BankArchive's.

    One job at a time: start() refuses while a job runs or its result has not been delivered yet,
    so a second request never changes the settings of the running one. Every finished job, export
    or import, success or failure, reaches the listener once through an asynchronous update.

    The job's thread writes the progress into an atomic; a timer copies it on the message thread
    into the double the main window's progress bar reads, so that double is only ever touched on
    the message thread.

    start(), the listener, the progress target and the destructor: [message thread]. runJob():
    the pool's thread. */
class ZipThread : public juce::ThreadPoolJob,
                  public juce::AsyncUpdater,
                  private juce::Timer
{
public:
    ZipThread();
    ~ZipThread() override;

    /** The window told when a job finishes; null for nobody. */
    void setListener (ZipListener* newListener) { listener = newListener; }

    /** The double a juce::ProgressBar shows (0 to 1); written only on the message thread while a
        job runs and once when it finishes. Null for none. */
    void setProgressTarget (double* target) { progress = target; }

    /** Starts an export of the bank folder at path (a direct sub-folder of presetsRoot; its whole
        name is the bank name), or an import of the archive at path into presetsRoot, doing with
        files that already exist what onExisting says (by default the import is refused and names
        them, so the user can be asked). Refused, with the reason, when a job is still running or
        the request names no bank or archive. */
    juce::Result start (const juce::String& path, bool importMode, const juce::String& presetsRoot,
                        BankArchive::OnExisting onExisting = BankArchive::OnExisting::ask);

    /** True from an accepted start() until its result has been delivered. */
    bool isBusy() const noexcept { return busy; }

    /** The archive written by the last successful export. */
    juce::String getZipPath() const { return zipPath; }

    /** The running job's progress, 0 to 1. [any thread] */
    double getProgress() const noexcept { return progressValue.load(); }

    /** [pool thread] */
    JobStatus runJob() override;

    /** [message thread] Delivers the finished job's outcome to the listener. */
    void handleAsyncUpdate() override;

private:
    void timerCallback() override;
    ZipListener::Outcome runExport() const;
    ZipListener::Outcome runImport() const;

    juce::String banksRoot;
    juce::String zipPath;
    ZipListener* listener = nullptr;
    double* progress = nullptr;
    juce::String bankName;
    bool importMode = false;
    std::unique_ptr<juce::ThreadPool> pool;
    juce::String sourcePath;
    BankArchive::OnExisting whenFilesExist = BankArchive::OnExisting::ask;

    mutable BankArchive::Progress progressValue { 0.0 };
    bool busy = false;
    juce::CriticalSection outcomeLock;
    ZipListener::Outcome outcome;

    static constexpr int progressIntervalMs = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipThread)
};
