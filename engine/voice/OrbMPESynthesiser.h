#pragma once

#include "engine/voice/NoteListener.h"
#include "engine/voice/OrbMPEInstrument.h"

#include <atomic>

namespace quillon
{

class OrbMPESynthesiserVoice;

namespace detail
{
    /** Holds the instrument so that it is fully built before JUCE's synthesiser base, whose
        constructor registers itself as the instrument's listener (base-from-member). */
    struct OrbMPEInstrumentHolder
    {
        OrbMPEInstrument orbInstrument;
    };
} // namespace detail

/** JUCE's MPE synthesiser in legacy mode with a single voice: every new note takes the one voice,
    the pitch wheel is mapped by the synthesiser itself onto every voice's bend ramp, polyphonic
    aftertouch is dropped, and voice finding decides whether the sample layer restarts.

    [audio thread] Everything else, inside the processor's block.
    [message thread] Adding voices, before playback.
    [any thread] The setters the parameter callbacks use (portamento time, bend range,
    clearHeldNotes), under the processor's callback lock, so they never overlap a block.
*/
class OrbMPESynthesiser : private detail::OrbMPEInstrumentHolder,
                          public juce::MPESynthesiser,
                          public NoteListener
{
public:
    OrbMPESynthesiser();
    ~OrbMPESynthesiser() override;

    /** Pitch wheel goes to the voices' bend ramps, polyphonic aftertouch is dropped, everything
        else goes to JUCE. [audio thread] */
    void handleMidiEvent (const juce::MidiMessage& message) override;

    /** Turns every voice off (JUCE) and forgets the held keys and the legato state, which would
        otherwise outlive the notes JUCE has just dropped. [any thread] On the audio thread or
        under the callback lock. */
    void turnOffAllVoices (bool allowTailOff) override;

    /** JUCE's legacy-mode setters release every note before they change anything; the notes live
        in the instrument's own store, so these release them there first. They hide JUCE's
        non-virtual setters of the same names. [any thread] On the message thread or under the
        callback lock. */
    void enableLegacyMode (int pitchbendRange = 2, juce::Range<int> channelRange = juce::Range<int> (1, 17));
    void setLegacyModePitchbendRange (int pitchbendRange);
    void setLegacyModeChannelRange (juce::Range<int> channelRange);

    /** Hook for the 14-bit pitch-wheel value (0 to 16383); does nothing here. [audio thread] */
    virtual void pitchWheelMoved (int value14Bit);

    //==============================================================================
    /** Adds a voice (the synthesiser owns it) and connects it to the shared glide and note state;
        with exactly one voice the one-voice flag and the instrument's mono flag are set.
        [message thread] Before playback. */
    void addOrbVoice (OrbMPESynthesiserVoice* newVoice);

    /** Glide time in seconds, 0 or more (negative and non-finite values count as 0).
        [any thread] The "porta" callback holds the callback lock. */
    void setPortamentoTime (float seconds) noexcept;
    float getPortamentoTime() const noexcept { return portamentoTime.load (std::memory_order_relaxed); }

    /** Forgets the held keys and the legato state ("seqOn"). [any thread] Under the callback lock. */
    void clearHeldNotes() noexcept { orbInstrument.clearHeldNotes(); }

    OrbMPEInstrument& getOrbInstrument() noexcept { return orbInstrument; }

    /** Samples rendered since the last note-on (counted per sub-block). */
    juce::int64 getSamplesSinceNoteOn() const noexcept { return samplesSinceNoteOn; }

    //==============================================================================
    /** Voice finding sets the sample retrigger flag from the key-down flag (not legato) when on,
        from the return-to-held flag otherwise. */
    bool retriggerByLegato = false;

    /** Every note-on arms the return to the newest key still held. */
    void setAlwaysReturnToHeld (bool shouldReturn) noexcept { orbInstrument.alwaysReturnToHeld = shouldReturn; }

    /** True while the synthesiser has exactly one voice; the voice reads it as "mono". */
    bool oneVoice = true;

protected:
    //==============================================================================
    juce::MPESynthesiserVoice* findFreeVoice (juce::MPENote noteToFindVoiceFor,
                                              bool stealIfNoneAvailable) const override;
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const override;

    /** Counted by every rendered sub-block, reset at every note-on. */
    juce::int64 samplesSinceNoteOn = 0;

    /** The voice handed out last by voice finding. */
    mutable juce::MPESynthesiserVoice* currentVoice = nullptr;

    /** Guards voice finding and the pitch wheel; taken after JUCE's voice lock. */
    mutable juce::CriticalSection lock;

    std::atomic<float> portamentoTime { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbMPESynthesiser)
};

} // namespace quillon
