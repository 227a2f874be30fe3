#include "support/ProcessScratchFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorlune::test
{

namespace
{
    const char* const lockName = ".owner";

    /** Removes a scratch folder whose owner has ended. A folder without the lock file is still being
    made (or is not one of ours) and stays. */
    void removeIfAbandoned (const juce::File& folder)
    {
        const auto handle = open (folder.getChildFile (lockName).getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

        if (handle < 0)
            return;

        // Held while deleting, so a second process sweeping at the same time leaves the folder alone.
        if (flock (handle, LOCK_EX | LOCK_NB) == 0)
            folder.deleteRecursively();

        close (handle);
    }
} // namespace

ProcessScratchFolder::ProcessScratchFolder (const juce::String& prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (const auto& folder : temp.findChildFiles (juce::File::findDirectories, false, prefix + "*"))
        removeIfAbandoned (folder);

    root = temp.getChildFile (prefix + juce::String ((int) getpid()) + "-" + juce::Uuid().toString());
    root.createDirectory();

    // Locked under another name and then renamed, so no sweeping process ever finds the lock file
    // before its owner holds the lock. Not inherited by programs the tests start, which could
    // otherwise keep the lock after this process has died.
    const auto pending = root.getChildFile (".owner-pending");
    lockHandle = open (pending.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (lockHandle >= 0 && flock (lockHandle, LOCK_EX) == 0)
        pending.moveFileTo (root.getChildFile (lockName));
}

ProcessScratchFolder::~ProcessScratchFolder()
{
    root.deleteRecursively();

    if (lockHandle >= 0)
        close (lockHandle);
}

} // namespace vorlune::test
