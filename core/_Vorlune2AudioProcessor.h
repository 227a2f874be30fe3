#pragma once

#include "OrbAudioProcessor.h"
#include "engine/LinearRamp.h"

/** The product's processor: the one place where every deliverable enters the instrument. It owns
    the sound engine and runs the audio road of each block.

    Threads: prepareToPlay and processBlock run under the callback lock on the host's audio thread;
    construction, editor creation and parameter registration happen on the message thread.
*/
class _Vorlune2AudioProcessor : public quillon::OrbAudioProcessor
{
public:
    _Vorlune2AudioProcessor();
    ~_Vorlune2AudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}

    juce::AudioProcessorEditor* createEditor() override;

    bool acceptsMidi() const override                                { return true; }
    bool producesMidi() const override                               { return false; }
    bool isMidiEffect() const override                               { return false; }
    bool isInputChannelStereoPair (int) const override               { return true; }
    bool isOutputChannelStereoPair (int) const override              { return true; }
    bool isBusesLayoutSupported (const BusesLayout&) const override  { return true; }
    bool supportsDoublePrecisionProcessing() const override          { return false; }

    //==============================================================================
    void stateAboutToLoad() override;
    void stateLoaded() override;

    /** The longest block the engine renders in one pass; longer host blocks are split. */
    static constexpr int maxBlockSize = 4096;

    /** Set by the sequencer editor's lock toggle: a state load keeps the running sequencer settings. */
    bool sequencerLocked = false;

    /** [any thread] Sets the output gain in dB; the audio thread ramps to it over 40 ms. */
    void setOutputGainDecibels (float decibels) noexcept;

    /** The output gain factor the ramp is heading for. */
    float getOutputGainTarget() const noexcept    { return outputGain.getTarget(); }

private:
    void renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      juce::MidiBuffer& midi, const juce::AudioPlayHead::CurrentPositionInfo* position);
    const juce::AudioPlayHead::CurrentPositionInfo* readHostPosition();

    quillon::LinearRamp outputGain;
    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    juce::MidiBuffer chunkMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (_Vorlune2AudioProcessor)
};
