/*
 * Carries out JUCE's legacy-mode note handling over a fixed, oldest-first array of sounding notes,
 * and keeps a press-ordered stack of held keys for mono legato. noteOn and noteOff update the
 * stack and the legato flags, then startNote and stopNote change the store. Controller, pedal and
 * reset events arrive through the overrides, which take the lock and end in the same store. Every
 * start, change and release is reported to the note receiver through JUCE's listener callbacks,
 * and the held count goes to the note listener after each key. New notes take their bend,
 * pressure, timbre and sustain from the last values seen on their channel.
 */
#include "engine/voice/OrbMPEInstrument.h"

namespace quillon
{

OrbMPEInstrument::OrbMPEInstrument()
{
    // Each channel starts neutral, so a note played before any controller arrives has centred bend
    // and timbre and no pressure.
    for (int ch = 0; ch < 16; ++ch)
    {
        lastPitchbend[ch] = juce::MPEValue::centreValue();
        lastPressure[ch] = juce::MPEValue::minValue();
        lastTimbre[ch] = juce::MPEValue::centreValue();
    }
}

OrbMPEInstrument::~OrbMPEInstrument() = default;

//==============================================================================
int OrbMPEInstrument::getHeldKey (int index) const noexcept
{
    // Any index outside 0..numHeldKeys - 1 answers -1, which no MIDI key number equals.
    return juce::isPositiveAndBelow (index, numHeldKeys) ? heldKeys[index] : -1;
}

bool OrbMPEInstrument::isHeld (int note) const noexcept
{
    for (int i = 0; i < numHeldKeys; ++i)
        if (heldKeys[i] == note)
            return true;

    return false;
}

// Removes the first match and shifts the later keys down one place, keeping press order. A key
// that is not in the stack leaves it unchanged.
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

// Only the key stack and the flags are reset. Sounding notes stay in the store until they are
// released, which is why turnOffAllVoices releases them before calling this.
void OrbMPEInstrument::clearHeldNotes() noexcept
{
    numHeldKeys = 0;
    keyDown = false;
    returnToHeld = false;
}

//==============================================================================
void OrbMPEInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    // Each press decides return-to-held anew, so a flag armed by an earlier key never carries
    // over. A key already in the stack is not pushed twice.
    returnToHeld = false;

    // Note numbers are 0..127, so the fixed stack can never overflow.
    if (! isHeld (midiNoteNumber) && numHeldKeys < maxHeldKeys)
        heldKeys[numHeldKeys++] = midiNoteNumber;

    if (mono)
    {
        lastVelocity = midiNoteOnVelocity;

        // Arms only when another key is still held and the previous note-on is more than 4096
        // samples old: 4097 arms and 4096 does not. A null counter reads as 0, so it never arms.
        if (numHeldKeys >= 2)
            returnToHeld = (samplesSinceNoteOn != nullptr ? *samplesSinceNoteOn : 0) > 4096;
    }

    // lastNote changes only here. A key restarted by noteOff therefore leaves it pointing at the
    // key pressed last.
    lastNote = midiNoteNumber;

    // Because a repeated key is not pushed again, the count reported here can equal the previous
    // one.
    if (noteListener != nullptr)
        noteListener->heldNotesIncreased (numHeldKeys);

    // keyDown still holds its value from before this key, so the voice sees a legato note exactly
    // when another key was already down.
    startNote (midiChannel, midiNoteNumber, midiNoteOnVelocity);

    keyDown = true;

    // This is set after startNote, so voice selection during this note-on still sees the flag
    // worked out above. The override only changes what the next release does.
    if (alwaysReturnToHeld)
        returnToHeld = true;
}

void OrbMPEInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    // In polyphonic mode the note only ends: the held stack, the legato flags and the note
    // listener are left as they are.
    if (! mono)
    {
        stopNote (midiChannel, midiNoteNumber, midiNoteOffVelocity);
        return;
    }

    // The released key stops before any restart, so the receiver hears its release first.
    stopNote (midiChannel, midiNoteNumber, midiNoteOffVelocity);

    removeHeld (midiNoteNumber);

    if (numHeldKeys > 0 && returnToHeld)
    {
        // Example: keys 60 then 64 are held and lastNote is 64. Releasing 64 leaves newest 60,
        // which differs from both, so 60 restarts at lastVelocity. Releasing 60 instead leaves
        // newest 64, which equals lastNote and is already sounding, so nothing restarts.
        const int newest = heldKeys[numHeldKeys - 1];

        if (newest != midiNoteNumber && newest != lastNote)
            startNote (midiChannel, newest, lastVelocity);
    }

    // With no key left, the next note-on is not legato.
    if (numHeldKeys == 0)
    {
        keyDown = false;
        returnToHeld = false;
    }

    if (noteListener != nullptr)
        noteListener->heldNotesDecreased (numHeldKeys);
}

//==============================================================================
void OrbMPEInstrument::processNextMidiEvent (const juce::MidiMessage& message)
{
    // JUCE's handling of these walks its own (empty) list; the store's notes of the channel end here.
    if (message.isResetAllControllers() || message.isAllNotesOff())
        releaseChannel (message.getChannel());

    // The base dispatch still runs for these two messages, after the channel's notes have been
    // taken out of the store.
    juce::MPEInstrument::processNextMidiEvent (message);
}

void OrbMPEInstrument::pitchbend (int midiChannel, juce::MPEValue value)
{
    // The lock covers the whole store update, including the receiver callback.
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, Dimension::pitchbend, value);
}

void OrbMPEInstrument::pressure (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, Dimension::pressure, value);
}

void OrbMPEInstrument::timbre (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, Dimension::timbre, value);
}

void OrbMPEInstrument::polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value)
{
    // This changes only notes that match both channel and key, and leaves lastPressure alone, so
    // it never sets the pressure of later notes. An unchanged value sends no callback.
    const juce::ScopedLock sl (lock);

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        if (note.midiChannel == midiChannel && note.initialNote == midiNoteNumber && note.pressure != value)
        {
            note.pressure = value;

            if (noteReceiver != nullptr)
                noteReceiver->notePressureChanged (note);
        }
    }
}

void OrbMPEInstrument::sustainPedal (int midiChannel, bool isDown)
{
    // handleSustainOrSostenuto takes no lock of its own and relies on this one.
    const juce::ScopedLock sl (lock);
    handleSustainOrSostenuto (midiChannel, isDown, false);
}

void OrbMPEInstrument::sostenutoPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    handleSustainOrSostenuto (midiChannel, isDown, true);
}

void OrbMPEInstrument::releaseAllNotes()
{
    {
        const juce::ScopedLock sl (lock);

        // The notes are released newest first, each reported with velocity 64. The count is then
        // zeroed in one step, without shifting.
        for (int i = numNotes; --i >= 0;)
        {
            auto& note = notes[(size_t) i];
            note.keyState = juce::MPENote::off;
            note.noteOffVelocity = juce::MPEValue::from7BitInt (64);

            if (noteReceiver != nullptr)
                noteReceiver->noteReleased (note);
        }

        numNotes = 0;
    }

    // The base call runs after the lock is let go and reaches only JUCE's own note list.
    juce::MPEInstrument::releaseAllNotes();
}

juce::MPENote OrbMPEInstrument::getSoundingNote (int index) const noexcept
{
    // A default-constructed note answers for any index out of range.
    return juce::isPositiveAndBelow (index, numNotes) ? notes[(size_t) index] : juce::MPENote();
}

//==============================================================================
void OrbMPEInstrument::startNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    // A note on a channel outside the legacy range, or with a number outside 0..127, is ignored
    // before anything changes.
    if (! isUsingChannel (midiChannel) || ! juce::isPositiveAndBelow (midiNoteNumber, 128))
        return;

    const int ch = midiChannel - 1;
    // The note starts from the channel's last bend, pressure and timbre. It is already sustained
    // if the sustain pedal is down on that channel.
    juce::MPENote newNote (midiChannel, midiNoteNumber, velocity,
                           lastPitchbend[ch], lastPressure[ch], lastTimbre[ch],
                           channelSustained[ch] ? juce::MPENote::keyDownAndSustained : juce::MPENote::keyDown);

    const juce::ScopedLock sl (lock);
    // The total bend is set before the receiver hears of the note.
    updateTotalPitchbend (newNote);

    // A second note-on for a sounding key retriggers it: the old note ends first.
    const int existing = findNote (midiChannel, midiNoteNumber);

    // The receiver sees the old note released before the new one is added, and the store never
    // holds two notes with the same channel and key.
    if (existing >= 0)
        releaseNote (existing);

    // When the store is full, the new note is dropped silently; the old one has already ended.
    if (numNotes >= maxNotes)
        return;

    // Appending keeps the store in oldest-first order.
    notes[(size_t) numNotes++] = newNote;

    if (noteReceiver != nullptr)
        noteReceiver->noteAdded (newNote);
}

void OrbMPEInstrument::stopNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    const juce::ScopedLock sl (lock);

    if (numNotes == 0 || ! isUsingChannel (midiChannel))
        return;

    const int index = findNote (midiChannel, midiNoteNumber);

    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    // A key under the sustain pedal keeps sounding as sustained until the pedal lifts. Any other
    // key goes off, and tellKeyState removes it.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained
                                                                        : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    tellKeyState (index);
}

//==============================================================================
bool OrbMPEInstrument::isUsingChannel (int midiChannel) const noexcept
{
    // Example: channel 0 gives -1 and fails the first test, as does channel 17, before the legacy
    // range is consulted.
    return juce::isPositiveAndBelow (midiChannel - 1, 16) && getLegacyModeChannelRange().contains (midiChannel);
}

int OrbMPEInstrument::findNote (int midiChannel, int midiNoteNumber) const noexcept
{
    // Answers the oldest match. The retrigger in startNote keeps it to at most one.
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i].midiChannel == midiChannel && notes[(size_t) i].initialNote == midiNoteNumber)
            return i;

    return -1;
}

int OrbMPEInstrument::findLastNotePlayed (int midiChannel) const noexcept
{
    // Searches newest first and skips notes held only by the pedal. Bend or pressure sent after a
    // release therefore moves the latest key still down, not a ringing note.
    for (int i = numNotes; --i >= 0;)
    {
        const auto& note = notes[(size_t) i];

        if (note.midiChannel == midiChannel
            && (note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained))
            return i;
    }

    return -1;
}

// The index must be below numNotes; later notes shift down one place.
void OrbMPEInstrument::removeNote (int index) noexcept
{
    // Order is kept: the newest note is always the last.
    for (int i = index + 1; i < numNotes; ++i)
        notes[(size_t) (i - 1)] = notes[(size_t) i];

    --numNotes;
}

void OrbMPEInstrument::releaseNote (int index)
{
    // Notes ended without a note-off get a middling release velocity.
    auto& note = notes[(size_t) index];
    note.keyState = juce::MPENote::off;
    note.noteOffVelocity = juce::MPEValue::from7BitInt (64);

    // The receiver hears of the note before it leaves the store, so it still sees the note's
    // channel and key.
    if (noteReceiver != nullptr)
        noteReceiver->noteReleased (note);

    removeNote (index);
}

void OrbMPEInstrument::tellKeyState (int index)
{
    const auto& note = notes[(size_t) index];

    // An off note is reported and removed at once. Callers that loop over the store run from the
    // end, so the shift never makes them skip a note.
    if (note.keyState == juce::MPENote::off)
    {
        if (noteReceiver != nullptr)
            noteReceiver->noteReleased (note);

        removeNote (index);
    }
    else if (noteReceiver != nullptr)
    {
        noteReceiver->noteKeyStateChanged (note);
    }
}

void OrbMPEInstrument::releaseChannel (int midiChannel)
{
    const juce::ScopedLock sl (lock);

    if (! isUsingChannel (midiChannel))
        return;

    // The loop runs backwards because each releaseNote shifts the later entries down.
    for (int i = numNotes; --i >= 0;)
        if (notes[(size_t) i].midiChannel == midiChannel)
            releaseNote (i);
}

void OrbMPEInstrument::handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto)
{
    if (! isUsingChannel (midiChannel))
        return;

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        if (note.midiChannel != midiChannel)
            continue;

        // Pedal down turns held keys into keyDownAndSustained. Pedal up turns notes kept only by
        // the pedal off, which removes them, and takes the sustain from keys still down. Every
        // note on the channel is reported, whether it changed or not.
        if (note.keyState == juce::MPENote::keyDown && isDown)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! isDown)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! isDown)
            note.keyState = juce::MPENote::keyDown;

        tellKeyState (i);
    }

    // Only sustain marks the channel, so notes started later begin sustained under sustain but not
    // under sostenuto.
    if (! isSostenuto)
        channelSustained[midiChannel - 1] = isDown;
}

void OrbMPEInstrument::updateDimension (int midiChannel, Dimension dimension, juce::MPEValue value)
{
    if (! isUsingChannel (midiChannel))
        return;

    const int ch = midiChannel - 1;
    auto& last = dimension == Dimension::pitchbend  ? lastPitchbend[ch]
                 : dimension == Dimension::pressure ? lastPressure[ch]
                                                    : lastTimbre[ch];
    // The channel value is stored even when no note is down, so the next note on that channel
    // starts from it.
    last = value;

    // Each channel's value follows the note played last on it.
    const int index = findLastNotePlayed (midiChannel);

    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    auto& noteValue = dimension == Dimension::pitchbend  ? note.pitchbend
                      : dimension == Dimension::pressure ? note.pressure
                                                         : note.timbre;
    // An unchanged value sends no callback.
    if (noteValue == value)
        return;

    noteValue = value;

    if (dimension == Dimension::pitchbend)
        updateTotalPitchbend (note);

    if (noteReceiver == nullptr)
        return;

    switch (dimension)
    {
        case Dimension::pitchbend:
            noteReceiver->notePitchbendChanged (note);
            break;
        case Dimension::pressure:
            noteReceiver->notePressureChanged (note);
            break;
        case Dimension::timbre:
            noteReceiver->noteTimbreChanged (note);
            break;
    }
}

void OrbMPEInstrument::updateTotalPitchbend (juce::MPENote& note) const noexcept
{
    // asSignedFloat spans -1..1. With a 2-semitone range, full bend up gives 2 semitones and
    // centre gives 0.
    note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) getLegacyModePitchbendRange();
}

} // namespace quillon
