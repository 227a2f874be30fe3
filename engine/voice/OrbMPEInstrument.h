#pragma once

#include "engine/voice/NoteListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace quillon
{

/** JUCE's MPE instrument with monophonic legato: it keeps the stack of held keys, lets a new key
    take over the sounding voice, and on release of the newest key goes back to the newest key
    still held.

    The sounding notes are kept here, in a fixed store, instead of in JUCE's own note list: that
    list grows and shrinks its heap storage with every note event, which must not happen on the
    audio thread. Every note event JUCE's instrument handles in legacy mode (notes, pitch wheel,
    channel pressure, timbre, sustain and sostenuto pedals, all-notes-off and reset-all-controllers)
    is handled here over that store and told to the note receiver (the synthesiser) exactly as
    JUCE would tell its listeners; JUCE's list stays empty. Only legacy mode is handled: the
    product never leaves it.

    [audio thread] The note handling, inside the synthesiser's MIDI handling. Nothing here
    allocates.
    [any thread] clearHeldNotes() and releaseAllNotes(), under the processor's callback lock, so
    they never overlap a block.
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

    /** Reset-all-controllers and all-notes-off release the notes of their channel from the store;
        everything else goes through JUCE's dispatch, which calls the overrides below. */
    void processNextMidiEvent (const juce::MidiMessage& message) override;

    void pitchbend (int midiChannel, juce::MPEValue value) override;
    void pressure (int midiChannel, juce::MPEValue value) override;
    void timbre (int midiChannel, juce::MPEValue value) override;
    void polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value) override;
    void sustainPedal (int midiChannel, bool isDown) override;
    void sostenutoPedal (int midiChannel, bool isDown) override;

    /** Releases every sounding note (the receiver hears each one end) and empties the store.
        JUCE's own releaseAllNotes() only reaches its empty list, so the synthesiser calls this one
        wherever JUCE would release the notes. [any thread] On the audio thread or under the
        callback lock. */
    void releaseAllNotes();

    /** Forgets every held key and clears the legato flags ("seqOn" switched). */
    void clearHeldNotes() noexcept;

    /** Where note starts, stops and changes are told (the synthesiser); may be null. */
    void setNoteReceiver (juce::MPEInstrument::Listener* receiver) noexcept { noteReceiver = receiver; }

    /** Number of sounding notes in the store (keys down, sustained, or both). */
    int getNumSoundingNotes() const noexcept { return numNotes; }

    /** Sounding note i (0 = the oldest), or an invalid note outside 0..getNumSoundingNotes() - 1. */
    juce::MPENote getSoundingNote (int index) const noexcept;

    //==============================================================================
    /** Number of keys held, 0 to 128. */
    int getNumHeldKeys() const noexcept { return numHeldKeys; }

    /** Held key i (0 = the oldest), or -1 outside 0..getNumHeldKeys() - 1. */
    int getHeldKey (int index) const noexcept;

    /** Counter of samples rendered since the last note-on (the synthesiser's); may be null, which
        reads as 0. Only a return-to-held decision without alwaysReturnToHeld reads it. */
    void setSamplesSinceNoteOnSource (const juce::int64* counter) noexcept { samplesSinceNoteOn = counter; }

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
    enum class Dimension
    {
        pitchbend,
        pressure,
        timbre
    };

    bool isHeld (int note) const noexcept;
    void removeHeld (int note) noexcept;

    // The store's equivalents of JUCE's note-on and note-off.
    void startNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity);
    void stopNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity);

    bool isUsingChannel (int midiChannel) const noexcept;
    int findNote (int midiChannel, int midiNoteNumber) const noexcept;
    int findLastNotePlayed (int midiChannel) const noexcept;
    void removeNote (int index) noexcept;
    void releaseNote (int index);
    void tellKeyState (int index);
    void releaseChannel (int midiChannel);
    void handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto);
    void updateDimension (int midiChannel, Dimension dimension, juce::MPEValue value);
    void updateTotalPitchbend (juce::MPENote& note) const noexcept;

    static constexpr int maxHeldKeys = 128;
    int heldKeys[maxHeldKeys] {};
    int numHeldKeys = 0;
    const juce::int64* samplesSinceNoteOn = nullptr;

    // A note is identified by channel and key, and a second note-on for one replaces it, so the
    // store can never hold more than 16 x 128 notes.
    static constexpr int maxNotes = 16 * 128;
    std::array<juce::MPENote, maxNotes> notes {};
    int numNotes = 0;

    juce::MPEInstrument::Listener* noteReceiver = nullptr;

    // Last values received per channel: a new note starts from them.
    juce::MPEValue lastPitchbend[16], lastPressure[16], lastTimbre[16];
    bool channelSustained[16] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbMPEInstrument)
};

} // namespace quillon
