/*
 * Counts the samples rendered since the newest note-on and renders each active voice under JUCE's
 * voice lock.
 */
#include "engine/voice/Synth808.h"

Synth808::Synth808() = default;
Synth808::~Synth808() = default;

void Synth808::heldNotesIncreased (int)
{
    samplesSinceNoteOn = 0;
}

void Synth808::heldNotesDecreased (int)
{
}

void Synth808::renderNextSubBlock (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    // Counted before rendering, so every sub-block adds its length even when no voice is active.
    samplesSinceNoteOn += numSamples;

    const juce::ScopedLock sl (voicesLock);

    for (auto* voice : voices)
        if (voice->isActive())
            voice->renderNextBlock (outputAudio, startSample, numSamples);
}
