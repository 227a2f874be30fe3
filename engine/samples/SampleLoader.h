#pragma once

#include <juce_core/juce_core.h>

class SampleSlot;

namespace quillon
{
class ProcessingHold;
}

/** One load of a WAV file into a sample slot, as a thread-pool job named "SampleLoad" or run
    directly on the caller's thread.

    The job owns its load's hold on block processing: the constructor marks the slot as loading
    and holds the slot's owner off; the destructor ends both exactly once, whether the
    job ran, failed, was cancelled or was removed from the pool before it started.

    [any thread] Not the audio thread. Constructed on the thread that asks for the load; runJob()
    on a pool thread or on the constructing thread; destroyed by the pool or by the caller.
*/
class SampleLoader : public juce::ThreadPoolJob
{
public:
    /** ticket orders requests: the slot keeps the newest load that succeeded. */
    SampleLoader (SampleSlot& slotToLoadInto, const juce::File& fileToLoad, juce::uint32 ticket);
    ~SampleLoader() override;

    /** Decodes the file and hands the sample to the slot; returns jobHasFinished. */
    JobStatus runJob() override;

    /** True once runJob() has put the new sample in place. */
    bool hasSucceeded() const noexcept { return succeeded; }

private:
    SampleSlot& slot;
    const juce::File file;
    const juce::uint32 ticket;
    quillon::ProcessingHold* heldOwner = nullptr;
    bool succeeded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLoader)
};
