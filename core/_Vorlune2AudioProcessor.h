#pragma once

#include "OrbAudioProcessor.h"
#include "engine/LinearRamp.h"
#include "engine/effects/QuillonLimiter.h"
#include "engine/effects/VorluneEffectRack.h"
#include "engine/samples/SamplePlayer.h"
#include "engine/samples/SampleSlot.h"
#include "engine/sequencer/StepSequencer.h"
#include "engine/voice/Synth808.h"
#include "engine/voice/Voice808.h"

namespace quillon
{
class LevelMeter;
class OrbAudioParameter;
class ParameterType;
} // namespace quillon

class EnvelopeParameterBindings;

/** The product's processor: the one place where every deliverable enters the instrument. It owns
    the sound engine and runs the audio road of each block.

    [audio thread] processBlock, under the callback lock.
    [message thread] Construction, editor creation and parameter registration.
    [any thread] prepareToPlay, under the callback lock, on whichever thread the host calls it.
*/
class _Vorlune2AudioProcessor : public quillon::OrbAudioProcessor
{
public:
    _Vorlune2AudioProcessor();
    ~_Vorlune2AudioProcessor() override;

    //==============================================================================
    /** The host's calls throw nothing back to it. A prepare that fails (memory running out) leaves
        the blocks silent until a later one succeeds. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}

    /** [message thread] A new editor on this processor, or null when it cannot be made (JUCE's
        wrappers then show none). Defined with the editor, in the interface toolkit: the core never
        includes the interface. */
    juce::AudioProcessorEditor* createEditor() override;

    /** [message thread] The interface's look-and-feels, each already given the plug-in state;
        defined in the interface toolkit, like createEditor(). The plug-in state makes the
        framework's default first, and the product's replaces it during construction. */
    static std::unique_ptr<juce::LookAndFeel> createDefaultLookAndFeel (quillon::PluginState&);
    static std::unique_ptr<juce::LookAndFeel> createProductLookAndFeel (quillon::PluginState&);

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    /** A stereo main output, with no input (the processor's own layout) or, from hosts that add
        one, a stereo input it ignores: the road writes two channels. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool supportsDoublePrecisionProcessing() const override { return false; }

    //==============================================================================
    void stateAboutToLoad() override;
    void stateLoaded() override;

    /** Releases the sounding note and forgets the held keys of the synthesiser and the sequencer:
        note-offs sent while processing was held off never arrived. [any thread] Under the callback lock. */
    void processingResumed() override;

    /** The longest block the engine renders in one pass; longer host blocks are split. */
    static constexpr int maxBlockSize = 4096;

    /** [any thread] Sets the output gain in dB at once, with no ramp. */
    void setOutputGainDecibels (float decibels) noexcept;

    /** The output gain factor the ramp is heading for. */
    float getOutputGainTarget() const noexcept { return outputGain.getTarget(); }

    /** [message thread] The editor tells the processor while it is open, so the level meter is fed. */
    void setEditorOpen (bool isOpen) noexcept { editorOpen.store (isOpen); }
    bool isEditorOpen() const noexcept { return editorOpen.load(); }

    //==============================================================================
    SampleSlot sampleSlot;
    SamplePlayer samplePlayer;
    Synth808 synth;
    Voice808* voice = nullptr;
    std::unique_ptr<VorluneEffectRack> effectRack;
    quillon::LevelMeter* levelMeter = nullptr;

    /** Set by the sequencer editor's lock toggle: a state load keeps the running sequencer settings.
        [any thread] Written on the message thread, read by a state load on the host's thread. */
    std::atomic<bool> sequencerLocked { false };

    quillon::StepSequencer stepSequencer { getPluginState().getSequencerSteps() };
    QuillonLimiter limiter;

private:
    void createModelsAndParameters();
    void registerCallbacks();
    void renderHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      juce::MidiBuffer& midi, const juce::AudioPlayHead::CurrentPositionInfo* position);
    const juce::AudioPlayHead::CurrentPositionInfo* readHostPosition();
    void setSequencerParametersLocked (bool shouldBeLocked);

    /** [audio thread] Hands each tempo-synced LFO the rate of the tempo just read; the speed's
        callbacks run again (a division and a logarithm per LFO and block). */
    void followTempoWithSyncedLfos();

    std::unique_ptr<EnvelopeParameterBindings> envelopeBindings;
    quillon::LinearRamp outputGain;
    juce::AudioPlayHead::CurrentPositionInfo hostPosition, chunkPosition, defaultPosition;
    juce::MidiBuffer chunkMidi;
    juce::AudioBuffer<float> chunkBuffer;
    std::atomic<bool> editorOpen { false };
    std::atomic<bool> preparationFailed { false }; // written by prepareToPlay, read by processBlock

    /** An LFO's speed parameter and its tempo-synced value type (owned by the parameter). */
    struct SyncedLfoRate
    {
        quillon::OrbAudioParameter* speed = nullptr;
        const quillon::ParameterType* syncedType = nullptr;
    };

    SyncedLfoRate syncedLfoRates[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (_Vorlune2AudioProcessor)
};
