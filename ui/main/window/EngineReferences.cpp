/*
 * Fills an EngineReferences from the processor: the sample player and sequencer lock are always
 * set, while the oscillator ducker and equaliser are set only when the voice and effect rack
 * exist.
 */
#include "ui/main/window/EngineReferences.h"

#include "core/_Vorlune2AudioProcessor.h"

EngineReferences EngineReferences::of (_Vorlune2AudioProcessor& processor)
{
    EngineReferences references;
    references.samplePlayer = &processor.samplePlayer;
    references.sequencerLocked = &processor.sequencerLocked;

    if (processor.voice != nullptr)
        references.oscillatorDucker = &processor.voice->getOscillatorDucker();

    if (processor.effectRack != nullptr)
        references.equaliser = &processor.effectRack->getEqualiser();

    return references;
}
