/*
 * Runs one file load as a pool job: construction takes the slot's load hold, runJob() hands
 * decoding to the slot, and destruction releases the hold.
 */
#include "engine/samples/SampleLoader.h"

#include "engine/samples/SampleSlot.h"

SampleLoader::SampleLoader (SampleSlot& slotToLoadInto, const juce::File& fileToLoad, juce::uint32 ticketToUse)
    : juce::ThreadPoolJob ("SampleLoad"),
      slot (slotToLoadInto),
      file (fileToLoad),
      ticket (ticketToUse)
{
    heldOwner = slot.beginLoad();
}

SampleLoader::~SampleLoader()
{
    slot.endLoad (heldOwner);
}

juce::ThreadPoolJob::JobStatus SampleLoader::runJob()
{
    succeeded = slot.performFileLoad (file, ticket, this);
    return jobHasFinished;
}
