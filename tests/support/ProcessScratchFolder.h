#pragma once

#include <juce_core/juce_core.h>

namespace vorlune::test
{

/** A scratch folder that belongs to this process: "<prefix><pid>-<uuid>" in the temporary folder,
    removed with everything in it when the object is destroyed.

    A process that crashes or is killed never gets that far, so the folder also holds a lock that
    lives exactly as long as its process (the kernel releases it when the process ends, however it
    ends). Creating a scratch folder first removes every folder with the same prefix whose lock
    nobody holds any more: whatever a dead test left behind goes the next time a test starts.
    Process ids are never compared, so a reused id or another process namespace cannot make a
    living process's folder look abandoned. */
class ProcessScratchFolder
{
public:
    explicit ProcessScratchFolder (const juce::String& prefix);
    ~ProcessScratchFolder();

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;
    int lockHandle = -1;

    JUCE_DECLARE_NON_COPYABLE (ProcessScratchFolder)
};

} // namespace vorlune::test
