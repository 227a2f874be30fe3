#pragma once

#include <juce_core/juce_core.h>

/** Told on the message thread when a bank export or import of ZipThread has finished, whether it
    worked or not; the main window implements it. It is never deleted through this interface,
    which therefore has no virtual destructor. [message thread] */
class ZipListener
{
public:
    /** What a finished export or import reports. */
    struct Outcome
    {
        /** false: a bank was exported; true: an archive was imported. */
        bool importMode = false;
        bool succeeded = false;
        /** Export: the archive written (or that could not be written). Import: the archive read. */
        juce::String zipPath;
        /** A sentence for the user: what went wrong, or what was done. */
        juce::String message;
        /** Import: the bank folders the archive wrote into, sorted. */
        juce::StringArray banks;
        /** Import refused because these files of the archive (relative paths) already exist and
            nobody was asked yet whether to replace them: ask, then import again with the answer. */
        juce::StringArray existingFiles;
    };

    /** Export succeeded: show the success overlay for outcome.zipPath. Import succeeded: rescan
        the banks. Import refused over existing files: ask whether to replace them, keep both or
        cancel. Otherwise failed: tell the user outcome.message. Hide the progress bar in every case. */
    virtual void zipFinished (const Outcome& outcome) = 0;

protected:
    ~ZipListener() = default;
};
