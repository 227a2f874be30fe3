#pragma once

#include "engine/AudioComponent.h"
#include "engine/effects/LadderFilter.h"
#include "engine/modulation/ModulationMatrix.h"

#include <atomic>

/** The effect rack's "lowHigh" unit: a 24 dB/octave ladder low-pass followed by a 24 dB/octave
    ladder high-pass, each with its cut-off and resonance pushed per sample by rows of the voice's
    modulation matrix. A row value r adds 440 × 2^((135 r − 69) / 12) Hz (MIDI note 135 r) to the
    set cut-off, so with a matrix even an unmodulated cut-off sits about 8.18 Hz above its setting.

    [audio thread] processStereo(), the only caller of the filters.
    [any thread] The four setters, from whichever thread sets the parameters (they store atomics);
    setSampleRate() and reset() under the processor's callback lock.
*/
class LowpassHighpass : public quillon::AudioComponent
{
public:
    LowpassHighpass();
    ~LowpassHighpass() override;

    //==============================================================================
    /** "lpCut": low-pass cut-off in Hz, 20 to 20000. Non-finite values are ignored. [any thread] */
    void setLowpassCutoff (float hz) noexcept;

    /** "hpCut": high-pass cut-off in Hz, 1 to 20000. Non-finite values are ignored. [any thread] */
    void setHighpassCutoff (float hz) noexcept;

    /** "lpRes": low-pass resonance, 0 to 1 (stored × 0.99). [any thread] */
    void setLowpassResonance (float value) noexcept;

    /** "hpRes": high-pass resonance, 0 to 1 (stored × 0.99). [any thread] */
    void setHighpassResonance (float value) noexcept;

    //==============================================================================
    /** Prepares both filters for two channels at this rate (Hz, above 0) and clears them. */
    void setSampleRate (double newSampleRate) override;

    /** Clears both filters and snaps their cut-off and resonance glides to the current settings. */
    void reset() noexcept;

    /** Filters both channels in place. [audio thread] */
    void processStereo (float* left, float* right, int numSamples) override;

    //==============================================================================
    /** Destination rows of the voice's matrix (0 to 129; 129 = never modulated); set by the rack
        before playback. */
    int lowpassCutoffRow = quillon::ModulationMatrix::noModulationRow;
    int lowpassResonanceRow = quillon::ModulationMatrix::noModulationRow;
    int highpassCutoffRow = quillon::ModulationMatrix::noModulationRow;
    int highpassResonanceRow = quillon::ModulationMatrix::noModulationRow;

private:
    //==============================================================================
    /** Remembers the last row value turned into Hz, so the exponential runs only when it changes. */
    struct NoteToHz
    {
        float rowValue = 0.0f;
        float hz = 0.0f;

        float operator() (float newRowValue) noexcept;
    };

    /** The filters and the note caches as a chunk found them. */
    struct Checkpoint
    {
        quillon::LadderFilter lowpass, highpass;
        NoteToHz lowpassNote, highpassNote;
    };

    static constexpr int maxChunk = quillon::ModulationMatrix::rowLength;

    void processChunk (float* left, float* right, int offset, int numSamples) noexcept;

    /** The cut-off and resonance rows of a chunk (each valid for the first numModulated
        samples), and the stored settings. */
    struct RowPointers
    {
        const float *lowpassCutoff, *highpassCutoff, *lowpassResonance, *highpassResonance;
    };

    struct StoredSettings
    {
        float lowpassHz, highpassHz, lowpassResonance, highpassResonance;
    };

    /** Fills settingsAhead with every sample's settings and glide targets, one sample at a time
        with the library's exponentials: exact, and the way without a matrix. */
    template <typename SettingsFor>
    void workOutSettings (int numSamples, SettingsFor&& settingsFor) noexcept;

    /** The same from the matrix's rows, the exponentials four samples at a time through the
        engine's approximations (within 3e-7 of the library's). */
    void workOutRowSettings (const RowPointers& rows, int numModulated, int numSamples, const StoredSettings& stored) noexcept;

    /** The filters with the settings in settingsAhead, which move from sample to sample. The
        filters' loop calls no library function (each call would send their state through memory). */
    void processModulated (float* left, float* right, int numSamples) noexcept;

    static bool allFiniteIn (const float* left, const float* right, int numSamples) noexcept;

    /** Runs a chunk again sample by sample from how it found the filters, restarting them at the
        first sample that comes out non-finite. */
    template <typename SettingsAt>
    void restartFrom (const Checkpoint& before, const float* inLeft, const float* inRight, float* left, float* right,
                      int numSamples, SettingsAt&& settingsAt) noexcept;
    /** Hands the cut-offs (kept above 0 Hz, which the ladder's maths needs) and the resonances to
        the filters; each recomputes only what changed. Inline: it runs for every sample. */
    void applySettings (float lpHz, float hpHz, float lpRes, float hpRes) noexcept
    {
        lowpass.setCutoffFrequencyHz (juce::jmax (minimumCutoffHz, lpHz));
        highpass.setCutoffFrequencyHz (juce::jmax (minimumCutoffHz, hpHz));
        lowpass.setResonance (lpRes);
        highpass.setResonance (hpRes);
    }

    // A cut-off must stay above 0 Hz for the ladder's coefficient maths.
    static constexpr float minimumCutoffHz = 0.01f;

    void clearFilters() noexcept;

    std::atomic<float> lowpassCutoff { 20000.0f }, highpassCutoff { 5.0f };
    std::atomic<float> lowpassResonance { 0.5f }, highpassResonance { 0.5f };

    // Each recomputes its coefficients only when a setting it is given changes.
    quillon::LadderFilter lowpass, highpass;
    NoteToHz lowpassNote, highpassNote;
    juce::AudioBuffer<float> inputCopy { 2, maxChunk };

    // A chunk's settings worked out ahead: low-pass and high-pass cut-off, resonance, glide target.
    juce::AudioBuffer<float> settingsAhead { 6, maxChunk };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowpassHighpass)
};
