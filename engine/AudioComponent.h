#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quillon
{

class ModulationMatrix;

/** Base of every DSP unit: a generator asked for its next sample, a per-sample processor, or a block
    processor over one or two channels, plus sample-rate set-up and a link to the voice's
    modulation rows.

    [audio thread] Everything but the set-up; it must not allocate, lock or throw.
    [any thread] setSampleRate() and prepare(), under the processor's callback lock (prepareToPlay).
*/
class AudioComponent
{
public:
    AudioComponent() = default;
    virtual ~AudioComponent() = default;

    /** Processes a buffer in place: two channels through processStereo(), one through
        processMono(); any other channel count is left untouched. */
    virtual void process (juce::AudioBuffer<float>& buffer);

    /** Per-sample processing of both channels, left then right for each index; a stateful unit
        shares one state between the channels unless it overrides this. */
    virtual void processStereo (float* left, float* right, int numSamples);

    virtual void processMono (float* samples, int numSamples);

    /** A generator's next output sample. */
    virtual float getNextSample() { return 0.0f; }

    /** One input sample in, one out. */
    virtual float processSample (float) { return 0.0f; }

    /** Sets the sample rate, then stores the channel count and block size. */
    virtual void prepare (double newSampleRate, int newBlockSize, int newNumChannels);

    /** Sample rate in Hz (above 0); subclasses recompute their coefficients here. */
    virtual void setSampleRate (double newSampleRate) { sampleRate = newSampleRate; }

    /** The voice's modulation rows this unit reads from (not owned; may be null). */
    virtual void setModulationMatrix (ModulationMatrix* matrix) { modulationMatrix = matrix; }

    //==============================================================================
    juce::String name;
    std::atomic<bool> enabled { false }; // switched from any thread, read by the audio thread
    ModulationMatrix* modulationMatrix = nullptr;
    int numChannels = 2;
    int blockSize = 0;
    double sampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioComponent)
};

} // namespace quillon
