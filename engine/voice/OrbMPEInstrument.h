#pragma once

#include "engine/voice/NoteListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillon
{

/** JUCE's MPE instrument with monophonic legato: it keeps the stack of held keys, lets a new key
    take over the sounding voice, and on release of the newest key goes back to the newest key
    still held.

    Threads: noteOn/noteOff run on the audio thread inside the synthesiser's MIDI handling.
    clearHeldNotes() is called by the "seqOn" callback under the processor's callback lock, so it
    never overlaps a block. The held-key stack is a fixed array: nothing here allocates.
*/
class OrbMPEInstrument : public juce::MPEInstrument
{
public:
    OrbMPEInstrument();
    ~OrbMPEInstrument() override;

    /** Mono note-on: remembers the key and the legato state, then starts the note. */
    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity) override;

    /** Mono note-off: stops the note, forgets the key and returns to the newest key still held. */
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity) override;

    /** Forgets every held key and clears the legato flags ("seqOn" switched). */
    void clearHeldNotes() noexcept;

    //==============================================================================
    /** Number of keys held, 0 to 128. */
    int getNumHeldKeys() const noexcept                 { return numHeldKeys; }

    /** Held key i (0 = the oldest), or -1 outside 0..getNumHeldKeys() - 1. */
    int getHeldKey (int index) const noexcept;

    /** Counter of samples rendered since the last note-on (the synthesiser's); may be null, which
        reads as 0. Only a return-to-held decision without alwaysReturnToHeld reads it. */
    void setSamplesSinceNoteOnSource (const juce::int64* counter) noexcept   { samplesSinceNoteOn = counter; }

    //==============================================================================
    /** The synthesiser has a single voice. */
    bool mono = true;

    /** Legato as the voice sees it: set at the end of every note-on, cleared when the last key is
        released and by clearHeldNotes(). The voice reads it through a pointer during noteStarted. */
    bool keyDown = false;

    /** Releasing the newest key returns to the newest key still held. */
    bool returnToHeld = false;

    /** When set, every note-on arms returnToHeld; otherwise only a mono note-on with two or more
        keys held and more than 4096 samples since the previous note-on does. */
    bool alwaysReturnToHeld = false;

    /** MIDI note number (0 to 127) of the last note-on. */
    int lastNote = 0;

    /** Velocity of the last mono note-on (14-bit, 8192 by default), used to restart a held key. */
    juce::MPEValue lastVelocity { juce::MPEValue::from14BitInt (8192) };

    /** Told the held count after every note-on and note-off; not owned, may be null. */
    NoteListener* noteListener = nullptr;

private:
    bool isHeld (int note) const noexcept;
    void removeHeld (int note) noexcept;

    static constexpr int maxHeldKeys = 128;
    int heldKeys[maxHeldKeys] {};
    int numHeldKeys = 0;
    const juce::int64* samplesSinceNoteOn = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbMPEInstrument)
};

} // namespace quillon
