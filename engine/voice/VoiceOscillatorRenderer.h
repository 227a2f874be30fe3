#pragma once

#include "engine/effects/LadderFilter.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "engine/voice/VoiceLayerInputs.h"
#include "engine/voice/VoiceTuning.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <limits>

/** Renders the voice's oscillator layer: oscillators 1 and 2 on the played pitch with their
    octaves, the slide and the octave modulation, each times its gain and the velocity, summed and
    passed through the ladder low-pass, whose cut-off, resonance and drive follow their modulation
    rows sample by sample. The filter runs at every sample, even with both oscillators off.

    While an oscillator sounds, the oscillators, their gains and the filter run in one loop (see
    renderFused()); otherwise each oscillator runs in a pass of its own, then the filter. Both
    give the same samples.

    Works on the voice's oscillator and filter members, bound at construction (not owned; they must
    outlive this object): it reads the settings once per render and runs the oscillators and the
    filter.

    [audio thread] render().
    [any thread] forgetCutoff(), from the voice's setCurrentSampleRate (under the processor's
    callback lock, with no render running). The constructor allocates, on the thread that builds
    the voice.
*/
class VoiceOscillatorRenderer
{
public:
    /** One of the voice's oscillators with its settings. */
    struct Oscillator
    {
        quillon::WavetableOscillator oscillator;
        std::atomic<bool> on { false };
        std::atomic<float> gain { 0.0f };   // linear
        std::atomic<float> octave { 0.0f }; // semitones
    };

    /** cutoffNote: semitones; resonance: 0 to 0.99; filterDrive: 1 to 5 (see the voice's setters). */
    VoiceOscillatorRenderer (Oscillator (&oscillators)[2], quillon::LadderFilter& filter,
                             const std::atomic<float>& cutoffNote, const std::atomic<float>& resonance,
                             const std::atomic<float>& filterDrive, VoiceTuning& tuning);

    /** Writes the layer over the inputs' range into left and right (the voice's oscillator-layer
        buffers; both get the same samples). */
    void render (const VoiceLayerInputs& inputs, float* left, float* right) noexcept;

    /** Forgets the cut-off last sent to the filter; call after the filter was prepared again. */
    void forgetCutoff() noexcept { sentCutoffNote = std::numeric_limits<float>::quiet_NaN(); }

private:
    //==============================================================================
    /** The layer's settings for one render; index 0 is oscillator 1. */
    struct Settings
    {
        bool on[2];
        float gain[2];
        float octave[2];
        const float* mGain[2];
        const float* mOctave[2];
    };

    /** The filter's settings for one render: the parameters and their modulation rows. */
    struct FilterSettings
    {
        float cutoff, resonance, drive;
        const float *mCut, *mRes, *mDrive;
        const float* unmodulatedRow;

        /** True when no row moves within start to end - 1. */
        bool holdOver (int start, int end) const noexcept;
    };

    /** One oscillator's note at each sample: played pitch + octave + slide + octave modulation. */
    struct NoteSource
    {
        const float *pitch, *slide, *mOctave;
        float octave;

        float at (int i) const noexcept { return ((pitch[i] + octave) + slide[i]) + mOctave[i] * 12.0f; }

        /** True when the note is the same at every sample from start to end - 1. */
        bool holdsOver (int start, int end) const noexcept;
    };

    /** The per-sample values the fused loop needs, worked out ahead for a stretch of samples. */
    struct Stretch;

    static float fastCutoffHz (float cutoffNote) noexcept;
    void setFilterAt (int i, const FilterSettings& settings) noexcept;
    float cutoffHzAt (int i, const FilterSettings& settings) noexcept;

    bool renderFused (const VoiceLayerInputs& inputs, const Settings& settings, const FilterSettings& filterSettings,
                      float* left, float* right) noexcept;
    void tuneSteadyNotes (const NoteSource notes[2], const bool on[2], int start, int end, bool retune[2]) noexcept;
    void workOutNotes (Stretch& stretch, const NoteSource notes[2], const bool on[2], const bool retune[2], int from, int n) noexcept;
    void workOutFilterSettings (Stretch& stretch, const FilterSettings& settings, int from, int n) noexcept;

    void renderSeparately (const VoiceLayerInputs& inputs, const Settings& settings, const FilterSettings& filterSettings,
                           float* left, float* right) noexcept;
    void renderOscillator (int index, const NoteSource& notes, int start, int end) noexcept;
    void renderFilter (int start, int end, const FilterSettings& settings, float* left, float* right) noexcept;

    //==============================================================================
    Oscillator (&oscillators)[2];
    quillon::LadderFilter& filter;
    const std::atomic<float>& cutoffNote;
    const std::atomic<float>& resonance;
    const std::atomic<float>& filterDrive;
    VoiceTuning& tuning;

    float lastNotes[2] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    float sentCutoffNote = std::numeric_limits<float>::quiet_NaN(), cutoffHzForNote = 20000.0f;
    juce::HeapBlock<float, true> oscSamples[2]; // each oscillator's own samples, for the separate passes

    JUCE_DECLARE_NON_COPYABLE (VoiceOscillatorRenderer)
};
