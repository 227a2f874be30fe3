#pragma once

#include "PluginState.h"
#include "engine/ProcessingHold.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace quillon
{

/** The framework's processor base: fixes the bus layout (one stereo output, no audio input), owns
    the plug-in state, answers the host's name and program questions and turns the plug-in state
    into the host's state chunk and back.

    [message thread] Construction and the editor size.
    [any thread] The host's state and program calls, on whichever thread the host makes them; the
    processing holds, never on the audio thread.
*/
class OrbAudioProcessor : public juce::AudioProcessor,
                          public ProcessingHold,
                          public PluginState::Listener
{
public:
    /** The plug-in state makes its default look-and-feel with the factory (JUCE's V4 without one). */
    explicit OrbAudioProcessor (PluginState::LookAndFeelFactory createDefaultLookAndFeel = nullptr);
    ~OrbAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;

    /** [any thread] Writes the "PluginState" element as JUCE's binary XML chunk, whole, never a
        state with a part left out: when the state cannot be made in the memory left the block is
        empty. The standalone program and its state files take an empty block for a failed save; a
        host cannot be told (JUCE's VST3 wrapper still reports the save as done, and the project
        then reopens with the default sound), so this is the one save that cannot keep the earlier
        sound. Throws nothing. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** The bytes juce::AudioProcessor::copyXmlToBinary() writes for the element (the magic number,
        the text's length with its terminator, the text on one line and a zero byte), into a block
        sized before anything is written. Throws std::bad_alloc when it does not fit, leaving
        destData as it was. */
    static void writeStateChunk (const juce::XmlElement& xml, juce::MemoryBlock& destData);

    /** [any thread] Reads a chunk within a state's limits (DocumentLimits::state), then applies it
        under the callback lock; a damaged or refused chunk, or one that does not fit in the memory
        left, changes nothing. Throws nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** [any thread] setStateInformation() with the outcome: ok when the chunk was applied, else
        why it was refused. A refused chunk changed nothing, unless memory ran out partway through
        applying it: then partlyApplied (when given) is set, some parts may stay applied, and the
        load still ended and processing resumed. outOfMemory (when given) tells a chunk that could
        not be read or applied for lack of memory, which says nothing about the chunk, from one
        refused for what it holds. Throws nothing. */
    juce::Result loadStateChunk (const void* data, int sizeInBytes, bool* partlyApplied = nullptr, bool* outOfMemory = nullptr);

    //==============================================================================
    void stateAboutToLoad() override {}
    void stateLoaded() override {}

    /** Maps a parameter value saved by an older version (preset version 0) to today's meaning. */
    virtual double convertLegacyParameterValue (const juce::String& parameterID, double value);

    /** Reads JUCE's binary XML chunk through the strict reader within a state's limits
        (StrictXml, DocumentLimits::state): text it refuses, an element cut short or with a parse
        error, a text past the limits or one that does not fit in the memory left yields nothing,
        with the reason in errorMessage when one is given, where JUCE's own reader may return what
        it read up to the cut, or never return. */
    static std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, int sizeInBytes,
                                                             juce::String* errorMessage = nullptr);

    //==============================================================================
    /** [any thread] Not the audio thread. Holds block processing off: the wrapper outputs silence
        and does not call processBlock until the last hold ends. Holds nest, so a sample load
        inside a state load resumes only when the outer load ends. Takes the callback lock, so a
        block that is running completes first. */
    void beginProcessingHold() override;

    /** Ends one hold; processing resumes when no hold is left (processingResumed() is called
        first, under the callback lock). Unbalanced calls are ignored. */
    void endProcessingHold() override;

    /** Called under the callback lock as the last hold ends, before blocks run again, on the
        thread that ended it. Hosts drop the MIDI that arrives while processing is held off. */
    virtual void processingResumed() {}

    /** The number of holds in force. */
    int getProcessingHoldCount() const noexcept { return processingHolds; }

    /** Holds processing off for its lifetime. */
    using ScopedProcessingHold = ProcessingHold::Scoped;

    PluginState& getPluginState() noexcept { return pluginState; }
    const PluginState& getPluginState() const noexcept { return pluginState; }

    /** The editor's size as last recorded, in pixels; 0 when none was recorded. Atomic: the host
        saves and restores it on its own thread while the editor records it on the message thread. */
    std::atomic<int> uiWidth { 0 };
    std::atomic<int> uiHeight { 0 };

private:
    int processingHolds = 0; // guarded by the callback lock
    PluginState pluginState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbAudioProcessor)
};

} // namespace quillon
