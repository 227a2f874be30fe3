#pragma once

#include "engine/modulation/ModulationMatrix.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "engine/voice/VoiceTuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>

/** The voice's two wavetable LFOs, matrix sources 3 and 4: their settings, their oscillators and
    their output buffers. Each LFO plays its table at its rate, times its gain, through a one-pole
    smoothing; with retrigger off it follows the host's song position while the host plays.

    [audio thread] render(), restart(). The constructor allocates, on the thread that builds the
    voice.
    [any thread] The setters, without a lock: each writes atomics that the audio thread reads at its
    next render. setSampleRate() and setWavetables(), under the processor's callback lock.
*/
class VoiceLfos
{
public:
    /** The LFOs tune through the voice's shared tuning (not owned; it must outlive this object). */
    explicit VoiceLfos (VoiceTuning& tuning);

    //==============================================================================
    // Settings of LFO index (0 or 1; other indices and non-finite values are ignored). A flag
    // counts as on when its value does not compare equal to 0.

    void setRate (int index, float hz) noexcept;          // above 0 Hz
    void setGain (int index, float gain) noexcept;        // 0 to 1
    void setRetrigger (int index, float v) noexcept;      // restart the phase on a note from silence
    void setPhase (int index, float phase) noexcept;      // 0 to 1: the jump is made at the next render
    void setBipolar (int index, float v) noexcept;        // -1..1 rather than 0..1
    void setSmoothing (int index, float amount) noexcept; // 0 to 0.95

    /** Sample rate in Hz (above 0). */
    void setSampleRate (double newRate);

    /** The tables of LFO 1 and LFO 2 (not owned; null gives silence). */
    void setWavetables (quillon::Wavetable* lfo1, quillon::Wavetable* lfo2);

    //==============================================================================
    /** A note from silence: the smoothing memories clear, and an LFO with retrigger on restarts
        at its start phase. */
    void restart() noexcept;

    /** Renders both LFOs over samples start to end - 1 of their buffers: first any phase set since
        the last render, then, with the host playing, each LFO with retrigger off locked to the song
        position at start, then the samples. An LFO that no route reads keeps time without writing
        its buffer (unless it smooths, which needs every output). hostPosition may be null. */
    void render (int start, int end, const juce::AudioPlayHead::CurrentPositionInfo* hostPosition, double sampleRate,
                 const quillon::ModulationMatrix& matrix) noexcept;

    /** The output buffer of LFO 1 (index 0) or LFO 2 (any other index), maxBlockSize floats. */
    const float* getBuffer (int index) const noexcept { return index == 0 ? lfos[0].buffer.get() : lfos[1].buffer.get(); }

private:
    struct Lfo
    {
        quillon::WavetableOscillator oscillator;
        std::atomic<float> rateHz { 2.0f };
        std::atomic<float> rateNote { 0.0f };
        std::atomic<float> gain { 0.0f };
        std::atomic<float> phaseOffset { 0.0f };
        std::atomic<float> smoothing { 0.0f };
        std::atomic<bool> retrigger { false };
        std::atomic<bool> bipolar { true };
        std::atomic<bool> phasePending { false };
        float previous = 0.0f; // the smoothing's memory
        float lastNote = std::numeric_limits<float>::quiet_NaN();
        juce::HeapBlock<float, true> buffer;
    };

    void lockPhases (const juce::AudioPlayHead::CurrentPositionInfo& position, int startSample, double sampleRate) noexcept;
    void renderSamples (int start, int end, const quillon::ModulationMatrix& matrix) noexcept;

    Lfo lfos[2];
    VoiceTuning& tuning;

    JUCE_DECLARE_NON_COPYABLE (VoiceLfos)
};
