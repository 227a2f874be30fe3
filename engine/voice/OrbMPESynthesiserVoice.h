#pragma once

#include "engine/voice/VoiceRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quillon
{

/** Base of the instrument's voice: velocity, glide and pitch-bend ramps on top of JUCE's MPE voice.
    The synthesiser feeds the bend (setBend) and hands out the shared glide and note state
    (connectToSynthesiser); the derived voice calls startGlide() at every note start and
    getNextPitch() once per rendered sample.

    [audio thread] Everything else.
    [message thread] connectToSynthesiser() (construction).
    [any thread] setCurrentSampleRate() (prepareToPlay), under the processor's callback lock.
*/
class OrbMPESynthesiserVoice : public juce::MPESynthesiserVoice
{
public:
    OrbMPESynthesiserVoice();
    ~OrbMPESynthesiserVoice() override;

    /** Links the voice to the synthesiser's glide time (seconds), one-voice flag and the
        instrument's key-down (legato) flag. All three must outlive the voice; null pointers read
        as 0 s, mono and not legato. */
    void connectToSynthesiser (const std::atomic<float>* portamentoSeconds,
                               const bool* monoFlag, const bool* keyDownFlag) noexcept;

    /** Rate in Hz; 0 or less is ignored. Sets the ramp lengths: velocity 10 ms, bend 20 ms,
        glide 0, with no ramp running. */
    void setCurrentSampleRate (double newRate) override;

    //==============================================================================
    /** At every note start: velocity target, glide from the previous pitch on a legato note (a
        jump otherwise), bend ramp at the present bend. */
    void startGlide() noexcept;

    /** Pitch of the next sample in semitones on the MIDI note scale: glide + bend. Inline: the
        voice reads it at every sample. */
    float getNextPitch() noexcept
    {
        const float g = glideRamp.getNext();
        lastBendValue = bendRamp.getNext();
        lastPitch = g + lastBendValue;
        return lastPitch;
    }

    /** Velocity gain of the next sample, 0 to 1. */
    float getNextVelocityGain() noexcept { return velocityRamp.getNext(); }

    /** A new pitch-wheel bend in semitones; the bend ramp heads for it over its length (20 ms). */
    void setBend (float semitones) noexcept;

    float getBend() const noexcept { return bend; }
    float getLastPitch() const noexcept { return lastPitch; }
    double getSampleRate() const noexcept { return currentSampleRate; }

    //==============================================================================
    /** Sample retrigger: true asks the sample player to restart the sample with a crossfade; set
        by the synthesiser's voice finding and by the voice, cleared by the player. */
    bool sampleRetrigger = false;

    /** Set by a hard stop and at construction: the next note restarts phases and the sample. */
    bool stopped = true;

protected:
    bool isMono() const noexcept { return mono == nullptr || *mono; }
    bool isKeyDown() const noexcept { return keyDown != nullptr && *keyDown; }

    float getPortamentoSeconds() const noexcept
    {
        const float t = portamentoTime != nullptr ? portamentoTime->load (std::memory_order_relaxed) : 0.0f;
        return std::isfinite (t) && t > 0.0f ? t : 0.0f;
    }

    VoiceRamp velocityRamp, glideRamp, bendRamp;
    float lastPitch = 0.0f;
    float lastBendValue = 0.0f;
    float bend = 0.0f;

private:
    const std::atomic<float>* portamentoTime = nullptr;
    const bool* mono = nullptr;
    const bool* keyDown = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbMPESynthesiserVoice)
};

} // namespace quillon
