/*
 * Wraps JUCE's MPE synthesiser around the mono-legato instrument. It wires itself in as that
 * instrument's note receiver and held-key listener, and shares its sample counter, portamento time
 * and mono and legato flags with each voice. Pitch-wheel messages are turned into semitones and
 * set on every voice before JUCE's normal handling. Changes of mode or range, and a full stop,
 * also release the instrument's own note store, since JUCE's versions reach only their empty list.
 * With a single voice, voice allocation always picks that voice and decides whether its sample
 * restarts.
 */
#include "engine/voice/OrbMPESynthesiser.h"

#include "engine/voice/OrbMPESynthesiserVoice.h"

#include <cmath>

namespace quillon
{

OrbMPESynthesiser::OrbMPESynthesiser()
    : juce::MPESynthesiser (orbInstrument)
{
    // Both pointers refer to this object, so the destructor clears them.
    orbInstrument.noteListener = this;
    orbInstrument.setNoteReceiver (this);
    orbInstrument.setSamplesSinceNoteOnSource (&samplesSinceNoteOn);
}

OrbMPESynthesiser::~OrbMPESynthesiser()
{
    // JUCE's base destructor runs after this one; leave the instrument's listener list first, so
    // nothing can reach a half-destroyed synthesiser.
    orbInstrument.removeListener (this);
    orbInstrument.setNoteReceiver (nullptr);
    orbInstrument.noteListener = nullptr;
}

//==============================================================================
void OrbMPESynthesiser::addOrbVoice (OrbMPESynthesiserVoice* newVoice)
{
    if (newVoice == nullptr)
        return;

    // The voice reads these three values through pointers, so later changes reach it without
    // another call.
    newVoice->connectToSynthesiser (&portamentoTime, &oneVoice, &orbInstrument.keyDown);
    addVoice (newVoice);

    // Worked out again after each add: mono holds only while exactly one voice exists, so adding a
    // second voice turns legato handling off.
    oneVoice = (getNumVoices() == 1);
    orbInstrument.mono = oneVoice;
}

void OrbMPESynthesiser::setPortamentoTime (float seconds) noexcept
{
    // NaN, infinity, zero and negative times all store 0.
    portamentoTime.store (std::isfinite (seconds) && seconds > 0.0f ? seconds : 0.0f,
                          std::memory_order_relaxed);
}

void OrbMPESynthesiser::turnOffAllVoices (bool allowTailOff)
{
    // Voices stop first, then the store's notes are reported released, then the held keys are
    // forgotten so the next key is not legato.
    juce::MPESynthesiser::turnOffAllVoices (allowTailOff);
    orbInstrument.releaseAllNotes();
    orbInstrument.clearHeldNotes();
}

void OrbMPESynthesiser::enableLegacyMode (int pitchbendRange, juce::Range<int> channelRange)
{
    // The store is released only when switching into legacy mode, while the range setters below
    // always release it. A note-off on a channel outside a new range would no longer find its
    // note.
    if (! isLegacyModeEnabled())
        orbInstrument.releaseAllNotes();

    juce::MPESynthesiser::enableLegacyMode (pitchbendRange, channelRange);
}

void OrbMPESynthesiser::setLegacyModePitchbendRange (int pitchbendRange)
{
    orbInstrument.releaseAllNotes();
    juce::MPESynthesiser::setLegacyModePitchbendRange (pitchbendRange);
}

void OrbMPESynthesiser::setLegacyModeChannelRange (juce::Range<int> channelRange)
{
    orbInstrument.releaseAllNotes();
    juce::MPESynthesiser::setLegacyModeChannelRange (channelRange);
}

// Left empty: the bend reaches the voices from handleMidiEvent.
void OrbMPESynthesiser::pitchWheelMoved (int)
{
}

//==============================================================================
void OrbMPESynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const int size = message.getRawDataSize();
    const int status = size > 0 ? (raw[0] & 0xf0) : 0;

    if (status == 0xe0 && size >= 3)
    {
        const int value = ((raw[2] & 0x7f) << 7) | (raw[1] & 0x7f);
        pitchWheelMoved (value);

        const float range = (float) instrument.getLegacyModePitchbendRange();
        // Example with range 2: value 0 gives -2 semitones, 16383 gives +2, and 8192 gives about
        // +0.0001.
        const float semitones = ((float) value / 16383.0f - 0.5f) * range * 2.0f;

        const juce::ScopedLock sl (lock);

        for (auto* voice : voices)
            if (auto* orbVoice = dynamic_cast<OrbMPESynthesiserVoice*> (voice))
                orbVoice->setBend (semitones);
    }

    // Polyphonic aftertouch goes no further. The pitch wheel does continue, so the instrument's
    // per-note bend updates as well.
    if (status == 0xa0)
        return;

    juce::MPESynthesiser::handleMidiEvent (message);

    // JUCE drops every note of the channel on these without a note-off; the held keys follow, or
    // the next note would glide from a phrase that has ended and releases would return to keys
    // that are no longer down.
    if (message.isAllNotesOff() || message.isResetAllControllers())
        orbInstrument.clearHeldNotes();
}

juce::MPESynthesiserVoice* OrbMPESynthesiser::findFreeVoice (juce::MPENote noteToFindVoiceFor,
                                                             bool stealIfNoneAvailable) const
{
    const juce::ScopedLock sl (lock);

    currentVoice = nullptr;

    if (voices.size() == 1)
    {
        auto* voice = voices.getUnchecked (0);

        // When reached from a note-on, keyDown still holds its value from before the key. With
        // retriggerByLegato the sample restarts unless another key was down; otherwise it restarts
        // unless return-to-held is armed.
        if (auto* orbVoice = dynamic_cast<OrbMPESynthesiserVoice*> (voice))
            orbVoice->sampleRetrigger = retriggerByLegato ? ! orbInstrument.keyDown
                                                          : ! orbInstrument.returnToHeld;

        currentVoice = voice;
        return voice;
    }

    return juce::MPESynthesiser::findFreeVoice (noteToFindVoiceFor, stealIfNoneAvailable);
}

juce::MPESynthesiserVoice* OrbMPESynthesiser::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    // Voice stealing is left to JUCE.
    return juce::MPESynthesiser::findVoiceToSteal (noteToStealVoiceFor);
}

} // namespace quillon
