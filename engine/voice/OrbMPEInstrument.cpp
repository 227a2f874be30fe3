#include "engine/voice/OrbMPEInstrument.h"

namespace quillon
{

OrbMPEInstrument::OrbMPEInstrument() = default;
OrbMPEInstrument::~OrbMPEInstrument() = default;

//==============================================================================
int OrbMPEInstrument::getHeldKey (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numHeldKeys) ? heldKeys[index] : -1;
}

bool OrbMPEInstrument::isHeld (int note) const noexcept
{
    for (int i = 0; i < numHeldKeys; ++i)
        if (heldKeys[i] == note)
            return true;

    return false;
}

void OrbMPEInstrument::removeHeld (int note) noexcept
{
    for (int i = 0; i < numHeldKeys; ++i)
    {
        if (heldKeys[i] == note)
        {
            for (int j = i + 1; j < numHeldKeys; ++j)
                heldKeys[j - 1] = heldKeys[j];

            --numHeldKeys;
            return;
        }
    }
}

void OrbMPEInstrument::clearHeldNotes() noexcept
{
    numHeldKeys = 0;
    keyDown = false;
    returnToHeld = false;
}

//==============================================================================
void OrbMPEInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    returnToHeld = false;

    // Note numbers are 0..127, so the fixed stack can never overflow.
    if (! isHeld (midiNoteNumber) && numHeldKeys < maxHeldKeys)
        heldKeys[numHeldKeys++] = midiNoteNumber;

    if (mono)
    {
        lastVelocity = midiNoteOnVelocity;

        if (numHeldKeys >= 2)
            returnToHeld = (samplesSinceNoteOn != nullptr ? *samplesSinceNoteOn : 0) > 4096;
    }

    lastNote = midiNoteNumber;

    if (noteListener != nullptr)
        noteListener->heldNotesIncreased (numHeldKeys);

    // keyDown still holds its value from before this key, so the voice sees a legato note exactly
    // when another key was already down.
    juce::MPEInstrument::noteOn (midiChannel, midiNoteNumber, midiNoteOnVelocity);

    keyDown = true;

    if (alwaysReturnToHeld)
        returnToHeld = true;
}

void OrbMPEInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    if (! mono)
    {
        juce::MPEInstrument::noteOff (midiChannel, midiNoteNumber, midiNoteOffVelocity);
        return;
    }

    juce::MPEInstrument::noteOff (midiChannel, midiNoteNumber, midiNoteOffVelocity);

    removeHeld (midiNoteNumber);

    if (numHeldKeys > 0 && returnToHeld)
    {
        const int newest = heldKeys[numHeldKeys - 1];

        if (newest != midiNoteNumber && newest != lastNote)
            juce::MPEInstrument::noteOn (midiChannel, newest, lastVelocity);
    }

    if (numHeldKeys == 0)
    {
        keyDown = false;
        returnToHeld = false;
    }

    if (noteListener != nullptr)
        noteListener->heldNotesDecreased (numHeldKeys);
}

} // namespace quillon
