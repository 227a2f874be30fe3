#pragma once

#include "engine/effects/LadderFilter.h"
#include "engine/effects/Overdrive.h"
#include "engine/effects/SideChainCompressor.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationEnvelope.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/oscillators/SineLFO.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "engine/voice/OrbMPESynthesiserVoice.h"
#include "engine/voice/SamplePlayerSource.h"
#include "engine/voice/VoiceLfos.h"
#include "engine/voice/VoiceMixer.h"
#include "engine/voice/VoiceOscillatorRenderer.h"
#include "engine/voice/VoiceSampleRenderer.h"
#include "engine/voice/VoiceSampleSource.h"
#include "engine/voice/VoiceSlide.h"
#include "engine/voice/VoiceSubRenderer.h"
#include "engine/voice/VoiceTuning.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>

namespace quillon
{
class BPMAndTimeSignature;
}

/** The instrument's one voice: a sample layer, two wavetable oscillators through a 24 dB ladder
    low-pass, and a sine sub with an optional octave-down twin, all on one pitch (note, glide, bend
    and a per-note slide). A master envelope shapes the sum; two modulation envelopes and two
    wavetable LFOs feed the modulation matrix, whose rows move thirteen voice settings per sample.
    The sample layer can duck the oscillators and the sub, and the sample and sub layers can go to
    direct-out buffers that bypass the effect rack.

    [audio thread] noteStarted, noteStopped, renderNextBlock, clearBuffers and setHostPosition,
    inside the synthesiser's voice lock or the processor's block.
    [message thread] The binding calls (setModulationMatrixState, setWavetables, setEnvelopes,
    setDestinationIndex), at construction or with block processing held off.
    [any thread] The parameter setters, without a lock: each writes one atomic value that the
    audio thread reads at its next render call. setCurrentSampleRate (prepareToPlay), under the
    processor's callback lock.
*/
class Voice808 : public quillon::OrbMPESynthesiserVoice
{
public:
    /** The longest range one render call covers; also the length of every work buffer. */
    static constexpr int maxBlockSize = 4096;

    /** The voice's modulatable settings, in the order of their destination indices. */
    enum Destination
    {
        filterCutoff = 0,
        filterResonance,
        filterDrive,
        oscillator1Gain,
        oscillator2Gain,
        oscillator1Octave,
        oscillator2Octave,
        samplePitchDestination,
        sampleGainDestination,
        sampleDriveDestination,
        subOctaveDestination,
        subGainDestination,
        subDriveDestination,
        numDestinations
    };

    /** The product's voice on the processor's sample player (not owned; must outlive the voice).
        The tempo model (the plug-in state's; not owned, must outlive the voice) drives the
        envelopes' time units. [message thread] */
    Voice808 (quillon::BPMAndTimeSignature& tempo, SamplePlayer& samplePlayer);

    /** A voice on any sample source; null plays no sample layer. The source is not owned and must
        outlive the voice. [message thread] */
    Voice808 (quillon::BPMAndTimeSignature& tempo, quillon::VoiceSampleSource* sampleSource);
    ~Voice808() override;

    //==============================================================================
    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override {}
    void notePitchbendChanged() override {}
    void noteTimbreChanged() override {}
    void noteKeyStateChanged() override {}

    /** Adds the voice into output channels 0 and 1 over [startSample, startSample + numSamples)
        and writes the direct-out buffers there. A range beyond maxBlockSize, beyond the buffer or
        a buffer with fewer than two channels is cut to what fits. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}

    /** Rate in Hz; 0 or less is ignored. */
    void setCurrentSampleRate (double newRate) override;

    /** Zeroes the direct-out buffers (at least samples 0 to n - 1); the processor calls it at the
        start of every block. */
    void clearBuffers (int numSamples) noexcept;

    /** The host position of this block, or null when the host gave none; it must stay valid while
        the block renders. */
    void setHostPosition (const juce::AudioPlayHead::CurrentPositionInfo* position) noexcept { hostPosition = position; }

    //==============================================================================
    /** Binds the voice's matrix to the routing table (null unbinds); clears every row. */
    void setModulationMatrixState (quillon::ModulationMatrixState* state) { matrix.setState (state); }
    quillon::ModulationMatrix& getModulationMatrix() noexcept { return matrix; }

    /** The tables of oscillator 1, oscillator 2, LFO 1 and LFO 2 (not owned; null gives silence). */
    void setWavetables (quillon::Wavetable* osc1, quillon::Wavetable* osc2,
                        quillon::Wavetable* lfo1, quillon::Wavetable* lfo2);

    /** The models of the master, slide, modulation 1 and modulation 2 envelopes (not owned). */
    void setEnvelopes (quillon::EnvelopeStages* master, quillon::EnvelopeStages* slide,
                       quillon::EnvelopeStages* mod1, quillon::EnvelopeStages* mod2);

    /** Matrix row (0 to 129; 0 = never modulated) read for a setting. */
    void setDestinationIndex (Destination destination, int row) noexcept;
    int getDestinationIndex (Destination destination) const noexcept
    {
        return juce::isPositiveAndBelow ((int) destination, (int) numDestinations) ? destinationRows[destination].load() : 0;
    }

    //==============================================================================
    // Parameter setters: real units. A flag counts as on when its value does not compare equal
    // to 0 (so NaN is on); other non-finite values are ignored.

    void setSampleGainDecibels (float dB) noexcept { storeIfFinite (sampleGain, dB, decibelsToGain (dB)); }               // "tranGain", -48 to 12 dB
    void setSampleOn (float v) noexcept { sampleOn.store (isOn (v), std::memory_order_relaxed); }                         // "tranOn"
    void setSampleDrive (float amount) noexcept { sampleDrive.setAmount (amount); }                                       // "tranDrive", 1 to 4
    void setSampleFollowPitch (float v) noexcept;                                                                         // "tranFolPitch"
    void setSamplePitch (float semitones) noexcept { storeIfFinite (samplePitch, semitones, semitones); }                 // "tranPitch", semitones
    void setSampleDirectOut (float v) noexcept { sampleDirectOut.store (isOn (v), std::memory_order_relaxed); }           // "tranDirect"
    void setSamplePortaRetrigger (float v) noexcept { samplePortaRetrigger.store (isOn (v), std::memory_order_relaxed); } // "tranPortaTrig"
    void setSampleLoop (float v) noexcept;                                                                                // "tranLoop"
    void setSubDirectOut (float v) noexcept { subDirectOut.store (isOn (v), std::memory_order_relaxed); }                 // "subDirect"
    void setSubOctave (float octaves) noexcept { storeIfFinite (subOctave, octaves, 12.0f * octaves); }                   // "subOct", octaves
    void setSubGainDecibels (float dB) noexcept { storeIfFinite (subGain, dB, decibelsToGain (dB)); }                     // "subGain", dB
    void setSubDrive (float amount) noexcept { subDrive.setAmount (amount); }                                             // "subDrive", 1 to 4
    void setSubFat (float v) noexcept { subFat.store (isOn (v), std::memory_order_relaxed); }                             // "subFat"
    void setSubOn (float v) noexcept { subOn.store (isOn (v), std::memory_order_relaxed); }                               // "subOn"
    void setFilterDrive (float drive) noexcept { storeIfFinite (filterDriveAmount, drive, drive); }                       // "filDrive", 1 to 5
    void setFilterCutoffHz (float hz) noexcept;                                                                           // "filCut", 20 to 20000 Hz
    void setFilterResonance (float value) noexcept { storeIfFinite (resonance, value, 0.99f * value); }                   // "filRes", 0 to 1
    void setOscillatorOn (int oscillator, float v) noexcept;                                                              // "o1On"/"o2On"; oscillator 0 or 1
    void setOscillatorOctave (int oscillator, float octaves) noexcept;                                                    // "o1Oct"/"o2Oct"
    void setOscillatorGainDecibels (int oscillator, float dB) noexcept;                                                   // "o1Gain"/"o2Gain"; -48 or below is silence
    void setSlideOctaves (float octaves) noexcept { storeIfFinite (slideAmount, octaves, 12.0f * octaves); }              // "pSlideOct", -2 to 2
    void setSlideTime (float seconds) noexcept { pitchSlide.setTime (seconds); }                                          // "pSlideTime": time of the slide model's point 1
    void setSlideCurve (float curve) noexcept { pitchSlide.setCurve (curve); }                                            // "pSlideCur": curve of the slide model's point 0
    void setLfoRate (int lfo, float hz) noexcept { lfos.setRate (lfo, hz); }                                              // "l1Sp"/"l2Sp", above 0 Hz; lfo 0 or 1
    void setLfoGain (int lfo, float gain) noexcept { lfos.setGain (lfo, gain); }                                          // "l1Ga"/"l2Ga", 0 to 1
    void setLfoRetrigger (int lfo, float v) noexcept { lfos.setRetrigger (lfo, v); }                                      // "l1Re"/"l2Re"
    void setLfoPhase (int lfo, float phase) noexcept { lfos.setPhase (lfo, phase); }                                      // "l1Ph"/"l2Ph", 0 to 1
    void setLfoBipolar (int lfo, float v) noexcept { lfos.setBipolar (lfo, v); }                                          // "l1Bi"/"l2Bi"
    void setLfoSmoothing (int lfo, float amount) noexcept { lfos.setSmoothing (lfo, amount); }                            // "l1Sm"/"l2Sm", 0 to 0.95
    void setSideChainOn (float v) noexcept;                                                                               // "sideOn"
    void setSideChainRelease (float ms) noexcept;                                                                         // "sideRel", ms
    void setSideChainThreshold (float dB) noexcept;                                                                       // "sideThresh", dB
    void setVelocityOn (float v) noexcept { velocityOn.store (isOn (v), std::memory_order_relaxed); }                     // "velocity"

    //==============================================================================
    /** Direct outs: while a flag is on, the layer goes (scaled by the master envelope) to its
        buffers instead of the output; the processor adds them after the effect rack. */
    bool isSampleDirectOut() const noexcept { return sampleDirectOut.load (std::memory_order_relaxed); }
    bool isSubDirectOut() const noexcept { return subDirectOut.load (std::memory_order_relaxed); }
    const float* getSampleDirectOut (int channel) const noexcept { return channel == 0 ? sampleDirectLeft.get() : sampleDirectRight.get(); }
    const float* getSubDirectOut (int channel) const noexcept { return channel == 0 ? subDirectLeft.get() : subDirectRight.get(); }

    /** The ducker of the oscillator layer (its gain reduction feeds the main window's meter). */
    const SideChainCompressor& getOscillatorDucker() const noexcept { return oscillatorDucker; }

    quillon::ModulationEnvelope& getMasterEnvelope() noexcept { return masterEnvelope; }

    /** LFO output buffers (matrix sources 3 and 4), maxBlockSize floats each. An LFO writes its
        buffer while a route reads it or it smooths; otherwise it keeps time without writing. */
    const float* getLfoBuffer (int lfo) const noexcept { return lfos.getBuffer (lfo); }

private:
    //==============================================================================
    static bool isOn (float v) noexcept { return ! (v == 0.0f); }
    static float decibelsToGain (float dB) noexcept { return (float) std::pow (10.0, (double) dB / 20.0); }

    /** Stores converted when the parameter value is finite; other values leave the setting. */
    static void storeIfFinite (std::atomic<float>& setting, float value, float converted) noexcept
    {
        if (std::isfinite (value))
            setting.store (converted, std::memory_order_relaxed);
    }

    void initialise();
    const float* rowFor (Destination destination) const noexcept;

    void renderModulationSources (int start, int end) noexcept;
    void renderLayers (int start, int end) noexcept;
    const float* renderVelocityGains (int start, int end) noexcept;
    bool mixLayers (juce::AudioBuffer<float>& output, int start, int end) noexcept;

    //==============================================================================
    quillon::BPMAndTimeSignature& tempo;
    std::unique_ptr<SamplePlayerSource> ownedSampleSource;
    quillon::VoiceSampleSource* sampleSource = nullptr;
    const juce::AudioPlayHead::CurrentPositionInfo* hostPosition = nullptr;

    // Sample layer
    std::atomic<bool> sampleOn { false }, sampleDirectOut { false }, samplePortaRetrigger { false };
    std::atomic<float> sampleGain { 1.0f }, samplePitch { 0.0f };
    quillon::Overdrive sampleDrive;

    // Oscillators and filter
    VoiceOscillatorRenderer::Oscillator oscillators[2];
    quillon::LadderFilter filter;
    std::atomic<float> cutoffNote { 60.0f }, resonance { 0.5f }, filterDriveAmount { 1.0f };

    // Sub
    std::atomic<bool> subOn { false }, subFat { false }, subDirectOut { false };
    std::atomic<float> subOctave { 0.0f }, subGain { 1.0f };
    quillon::SineLFO subSine, subFatSine;
    quillon::Overdrive subDrive;

    // Envelopes
    quillon::ModulationEnvelope masterEnvelope, slideEnvelope, modEnvelope1, modEnvelope2;
    std::atomic<float> slideAmount { 0.0f };

    // LFOs, on the one tuning that every oscillator of the voice shares
    VoiceTuning tuning;
    VoiceLfos lfos { tuning };

    // Side chain and velocity
    SideChainCompressor oscillatorDucker, subDucker;
    std::atomic<bool> sideChainOn { false };
    std::atomic<bool> velocityOn { false };

    // Modulation
    quillon::ModulationMatrix matrix;
    const float* sourceTable[quillon::ModulationMatrix::numSources] {};
    std::atomic<int> destinationRows[numDestinations] {};

    // The layer switches as the current render read them once for all its passes
    bool blockUsesSample = false, blockUsesSub = false;

    // Work buffers, indexed by the sample's position in the host block
    juce::HeapBlock<float, true> pitch, masterLevels, velocityGains, slideOffsets;
    juce::HeapBlock<float, true> sampleLeft, sampleRight, oscLeft, oscRight, subLeft, subRight;
    juce::HeapBlock<float, true> sampleDirectLeft, sampleDirectRight, subDirectLeft, subDirectRight;

    // The layers' rendering, on the members above
    VoiceSampleRenderer sampleRenderer { sampleGain, samplePitch, sampleDrive };
    VoiceOscillatorRenderer oscillatorRenderer { oscillators, filter, cutoffNote, resonance, filterDriveAmount, tuning };
    VoiceSubRenderer subRenderer { subFat, subOctave, subGain, subSine, subFatSine, subDrive, tuning };
    VoiceSlide pitchSlide { slideEnvelope };
    VoiceMixer mixer { sampleDirectLeft, sampleDirectRight, subDirectLeft, subDirectRight };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Voice808)
};
