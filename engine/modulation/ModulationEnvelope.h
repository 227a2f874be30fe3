#pragma once

#include "engine/AudioComponent.h"
#include "engine/modulation/EnvelopeStages.h"

namespace quillon
{

class BPMAndTimeSignature;

/** Plays an EnvelopeStages sample by sample: getNextSample() is the multi-stage player (times in
    units of 60 / tempo x time-signature denominator seconds, so one bar of 4/4), and
    getNextOneShotValue() the one-shot player over the first segment (times in seconds) used for the
    pitch slide.

    [audio thread] The triggers, the players and the output buffer. The model may be edited
    between samples; every index the players read is checked against the model's current list
    sizes.
    [any thread] setSampleRate(), under the processor's callback lock.
*/
class ModulationEnvelope : public AudioComponent
{
public:
    /** Length of the output buffer in samples. */
    static constexpr int bufferLength = 4096;

    ModulationEnvelope();
    ~ModulationEnvelope() override;

    /** Next value of the multi-stage player, mapped by the model's polarity (0: 0..1, 1: -1..0,
        2: -1..1); the last value while finished; 0 without a model. */
    float getNextSample() override;

    /** Next value of the one-shot player (points 0 and 1 only, no polarity mapping). */
    float getNextOneShotValue();

    /** Writes the values of numSamples calls of getNextOneShotValue() to destination and leaves
        the player as those calls would. */
    void renderOneShot (float* destination, int numSamples) noexcept;

    /** When the render flag is set, fills the output buffer from startSample up to endSample
        (0 <= startSample <= endSample <= bufferLength; clipped to that) with getNextSample(). */
    void renderBlock (int startSample, int endSample);

    /** Writes the values of numSamples calls of getNextSample() to destination and leaves the
        player as those calls would (the display position is written once per stretch instead of
        per sample). With stopWhenFinished it stops after the value at which isFinished() turns
        true. Answers the number of values written. */
    int renderSamples (float* destination, int numSamples, bool stopWhenFinished = false) noexcept;

    /** Leaves the player as renderSamples (numSamples) would, display position included, without
        computing the values it would write: for an envelope nobody reads. */
    void advance (int numSamples) noexcept;

    /** Sample rate in Hz (above 0), stored here and in the model. */
    void setSampleRate (double newSampleRate) override;

    //==============================================================================
    /** The model played (not owned; null gives 0). */
    void setEnvelope (EnvelopeStages* newModel);
    EnvelopeStages* getEnvelope() const noexcept { return model; }

    /** The tempo model the multi-stage player reads at every segment start (not owned). Without one,
        120 BPM in 4/4. */
    void setTempo (BPMAndTimeSignature* newTempo) { tempo = newTempo; }

    /** Start trigger set, release trigger cleared. */
    void noteOn() noexcept
    {
        startTrigger = true;
        releaseTrigger = false;
    }

    /** Release trigger set, start trigger cleared. */
    void noteOff() noexcept
    {
        releaseTrigger = true;
        startTrigger = false;
    }

    bool isFinished() const noexcept { return finished; }
    float getOutput() const noexcept { return output; }

    /** The voice's matrix source: bufferLength floats. */
    float* getOutputBuffer() noexcept { return outputBuffer.get(); }

    //==============================================================================
    /** Set by the voice for the modulation envelopes: fill the output buffer. */
    bool renderFlag = false;

    bool startTrigger = false;
    bool releaseTrigger = false;

    /** At the end of a release the model's play position and level are set to 0. */
    bool resetDisplayAtEnd = true;

private:
    void startSegment() noexcept;
    void updateSamplesPerUnit() noexcept;
    float curveValue (float x) const noexcept;
    void writeCurve (float* destination, int count) noexcept;

    template <bool writeValues>
    int playSamples (float* destination, int numSamples, bool stopWhenFinished) noexcept;
    float ampAt (int index) const noexcept;
    int toSamplePosition (double units) const noexcept;

    juce::HeapBlock<float, true> outputBuffer;
    EnvelopeStages* model = nullptr;
    BPMAndTimeSignature* tempo = nullptr;

    bool finished = true;
    bool releasing = false;
    int point = 0;
    int n = 0;
    int totalPosition = 0;
    int loopPosition = 0;
    float output = 0.0f;
    float segmentStart = 0.0f, segmentEnd = 0.0f;
    float segmentLength = 2.0f;
    float step = 0.1f;
    float curveFactor = 1.0f;
    int loopStart = 2, loopEnd = 2;
    double samplesPerUnit = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationEnvelope)
};

} // namespace quillon
