#include "_Vorlune2AudioProcessor.h"

#include "BeatFractionParameterType.h"
#include "FrequencyParameterType.h"
#include "ParameterIDs.h"
#include "VorluneParameterTable.h"
#include "bindings/EffectRackBindings.h"
#include "bindings/EnvelopeParameterBindings.h"
#include "bindings/VoiceParameterBindings.h"
#include "engine/OutputGuard.h"
#include "engine/effects/LevelMeter.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/oscillators/Wavetable.h"

#include <cmath>
#include <iterator>

// The base's plug-in state starts with the framework's look-and-feel; the product's replaces it
// below. Both come from the interface toolkit through factories it defines.
_Vorlune2AudioProcessor::_Vorlune2AudioProcessor()
    : quillon::OrbAudioProcessor (&createDefaultLookAndFeel)
{
    auto& state = getPluginState();

    // The product folder under the maker's folder; file-based LFO tables resolve under "LFOs".
    state.setProductFolderName ("Vorlune2");
    state.setDataFolder (state.getMakerFolder().getChildFile ("Vorlune2"));
    state.expansionFolderFallback = false;

    const auto dataFolder = state.getDataFolder();
    state.scanWavetableFiles (dataFolder.getChildFile ("Wavetables"), "*.wav");
    state.scanWavetableTextFiles (dataFolder.getChildFile ("Wavetables"), "*.txt");

    // Only the pattern and the names of an "Init" preset can take effect here: nothing else exists yet.
    state.setPresetFolder (dataFolder.getChildFile ("Preset Banks"), "808Preset");

    state.setLookAndFeel (createProductLookAndFeel (state).release());

    auto* matrixState = new quillon::ModulationMatrixState ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, { "---" });
    state.setModulationMatrix (matrixState);
    matrixState->setCallbackLock (&getCallbackLock());

    createModelsAndParameters();

    effectRack = std::make_unique<VorluneEffectRack> (EffectRackBindings::findOrder (state));
    EffectRackBindings::bind (*effectRack, state);

    sampleSlot.setOwner (this);
    samplePlayer.setSlot (&sampleSlot);

    synth.enableLegacyMode (48, juce::Range<int> (1, 17));
    synth.retriggerByLegato = true;
    synth.setAlwaysReturnToHeld (true);

    voice = new Voice808 (state.getTempo(), samplePlayer);
    synth.addOrbVoice (voice);
    voice->setModulationMatrixState (matrixState);
    VoiceParameterBindings::bind (*voice, state);
    envelopeBindings = std::make_unique<EnvelopeParameterBindings> (state);

    effectRack->setModulationMatrix (&voice->getModulationMatrix());

    limiter.enabled = true;
    limiter.setThreshold (-0.2f);

    registerCallbacks();

    state.setProperty ("bottomTab", 0);

    auto* meter = new quillon::LevelMeter ("Meter");
    state.addLevelMeter (meter);
    levelMeter = meter;

    state.getSequencerSteps().setHumanise (false);

    // Enough room for one sub-block's MIDI, so splitting a long host block never allocates.
    chunkMidi.ensureSize (16384);
}

_Vorlune2AudioProcessor::~_Vorlune2AudioProcessor()
{
    effectRack.reset();
}

void _Vorlune2AudioProcessor::createModelsAndParameters()
{
    auto& state = getPluginState();

    sampleSlot.setId (ParameterIDs::curTran);
    state.addSampleSlot (&sampleSlot);

    state.addEnvelope (new quillon::EnvelopeStages (ParameterIDs::mEnState, 1));
    state.addEnvelope (new quillon::EnvelopeStages (ParameterIDs::mEnv1, 1));
    state.addEnvelope (new quillon::EnvelopeStages (ParameterIDs::mEnv2, 1));
    state.addEnvelope (new quillon::EnvelopeStages (ParameterIDs::pSlideState, 3));

    VorluneParameterTable::addFirstGroup (state);

    const auto wavetableFolder = state.getDataFolder().getChildFile ("Wavetables");
    // One list of slots: a bank import checks a preset's stored tables against the same list.
    const char* const defaultFiles[] = { "808 Blackout.wav", "808 Maybach.wav", "BASIC SINE.wav", "BASIC SINE.wav" };
    static_assert (std::size (defaultFiles) == std::size (ParameterIDs::wavetableSlots));

    juce::OwnedArray<quillon::Wavetable> made;

    for (size_t i = 0; i < std::size (defaultFiles); ++i)
    {
        auto* table = made.add (new quillon::Wavetable (*ParameterIDs::wavetableSlots[i]));
        table->setFolder (wavetableFolder);
        table->loadFromFile (wavetableFolder.getChildFile (defaultFiles[i]).getFullPathName());
    }

    while (! made.isEmpty())
        state.addWavetable (made.removeAndReturn (0));

    VorluneParameterTable::addSecondGroup (state);

    state.addEffectRackOrder (new quillon::EffectRackOrder (ParameterIDs::fxOrder));

    VorluneParameterTable::addThirdGroup (state);
}

void _Vorlune2AudioProcessor::registerCallbacks()
{
    auto& state = getPluginState();

    state.addParameterCallback (ParameterIDs::porta, [this] (float v) {
        const juce::ScopedLock sl (getCallbackLock());
        synth.setPortamentoTime (v);
    });

    state.addParameterCallback (ParameterIDs::mastGain, [this] (float v) {
        const juce::ScopedLock sl (getCallbackLock());
        setOutputGainDecibels (v);
    });

    state.addParameterCallback (ParameterIDs::pBendRange, [this] (float v) {
        const juce::ScopedLock sl (getCallbackLock());

        if (std::isfinite (v))
            synth.setLegacyModePitchbendRange (juce::jlimit (0, 96, (int) std::nearbyint (v)));
    });

    state.addParameterCallback (ParameterIDs::seqOn, [this] (float v) {
        const juce::ScopedLock sl (getCallbackLock());
        synth.turnOffAllVoices (false);
        synth.clearHeldNotes();
        stepSequencer.setOn (v != 0.0f);
    });

    // The sequencer follows the host's tempo itself, block by block, from the rate it was given and
    // the tempo of that moment. The rate is therefore read under the callback lock, where the tempo
    // model and the sequencer hold the same block's tempo; and the tempo model's timer does not hand
    // it a rate again some time later, read at a tempo the sequencer may have left by then.
    auto* speed = state.getParameter (ParameterIDs::seqSpeed);

    if (auto* stepRate = dynamic_cast<quillon::BeatFractionParameterType*> (speed->getParameterType()))
        stepRate->rerunsCallbacksOnTempoChange = false;

    // The pattern carries the speed control's position, so a saved state or pattern file brings
    // back the speed it played at, automation included.
    state.addParameterCallback (ParameterIDs::seqSpeed, [this, speed] (float) {
        const juce::ScopedLock sl (getCallbackLock());
        stepSequencer.setStepRate (speed->getRealValue());
        getPluginState().getSequencerSteps().setSpeed ((double) speed->getNormalisableRange().convertFrom0to1 (speed->getValue()));
    });

    state.addParameterCallback (ParameterIDs::seqSteps, [this] (float v) {
        const juce::ScopedLock sl (getCallbackLock());
        stepSequencer.setNumberOfSteps (v);
    });

    // The route amounts are host-visible and saved: automation and offline renders must reach
    // the matrix whether or not an editor is open.
    if (auto* matrix = state.getModulationMatrix())
        for (int route = 0; route < 16; ++route)
            state.addParameterCallback (ParameterIDs::routeAmount (route),
                                        [matrix, route] (float v) { matrix->setAmount (route, v); });

    const std::pair<const juce::String&, const juce::String&> switches[] = {
        { ParameterIDs::AmpOn, ParameterIDs::amp },
        { ParameterIDs::EqOn, ParameterIDs::eq },
        { ParameterIDs::CompOn, ParameterIDs::compressor },
        { ParameterIDs::ChorusOn, ParameterIDs::chorus },
        { ParameterIDs::lpHpOn, ParameterIDs::lowHigh }
    };

    for (const auto& [parameterID, unitName] : switches)
    {
        const juce::String unit (unitName);
        state.addParameterCallback (parameterID, [this, unit] (float v) {
            effectRack->setEffectEnabled (unit, v != 0.0f);
        });
    }

    // Switching an LFO between free and tempo-synced rates gives its speed parameter the other value
    // type. The switch may come on any thread (automation on the audio thread, a state load on the
    // host's), and the LFO must take the rate from the block in which it changes: both types are made
    // here, once, and the switch only selects one. The stored value stays as it is, and the LFO is
    // given the rate that value now stands for.
    const std::pair<const juce::String&, const juce::String&> lfoSwitches[] = { { ParameterIDs::l1Fr, ParameterIDs::l1Sp },
                                                                                { ParameterIDs::l2Fr, ParameterIDs::l2Sp } };

    for (size_t lfo = 0; lfo < std::size (lfoSwitches); ++lfo)
    {
        const auto& [syncID, speedID] = lfoSwitches[lfo];
        auto& rates = syncedLfoRates[lfo];
        rates.speed = state.getParameter (speedID);

        auto synced = std::make_unique<quillon::BeatFractionParameterType> (1, getPluginState().getTempo(), -1.0f);
        synced->rerunsCallbacksOnTempoChange = false; // renderHostBlock() re-runs them every block
        rates.syncedType = synced.get();

        const int freeChoice = rates.speed->addParameterTypeChoice (new quillon::FrequencyParameterType (-1.0f, 0.04f, 120.0f));
        const int syncedChoice = rates.speed->addParameterTypeChoice (synced.release());
        jassert (freeChoice >= 0 && syncedChoice >= 0);

        state.addParameterCallback (syncID, [speed = rates.speed, freeChoice, syncedChoice] (float v) {
            speed->selectParameterType (v != 0.0f ? syncedChoice : freeChoice);
            speed->callCallbacks();
        });
    }
}

void _Vorlune2AudioProcessor::followTempoWithSyncedLfos()
{
    // Every block, not only when the tempo changes: a rate that another thread worked out from the
    // tempo just before this thread stored a newer one would otherwise stay until the next change.
    for (auto& rates : syncedLfoRates)
        if (rates.speed != nullptr && rates.speed->getParameterType() == rates.syncedType)
            rates.speed->callCallbacks();
}

//==============================================================================
void _Vorlune2AudioProcessor::setOutputGainDecibels (float decibels) noexcept
{
    if (! std::isfinite (decibels))
        return;

    outputGain.setCurrentAndTarget ((float) std::pow (10.0, (double) decibels / 20.0));
}

void _Vorlune2AudioProcessor::prepareToPlay (double sampleRate, int)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    // The host's call: nothing may be thrown back into it. Units that could not be given their
    // buffers for the new rate (memory running out) must not play: blocks stay silent until a
    // later prepare succeeds.
    preparationFailed = true;

    try
    {
        synth.setCurrentPlaybackSampleRate (sampleRate);

        if (voice != nullptr)
            voice->setCurrentSampleRate (sampleRate);

        samplePlayer.prepareToPlay (sampleRate, &sampleSlot);
        limiter.prepare ((float) sampleRate);
        limiter.reset(); // an oversampler filter must never carry a NaN into a new run
        stepSequencer.setSampleRate (sampleRate);

        if (effectRack != nullptr)
            effectRack->setSampleRate (sampleRate);

        outputGain.reset ((int) (0.04 * sampleRate));
        chunkMidi.ensureSize (16384);
        preparationFailed = false;
    }
    catch (...)
    {
        jassertfalse;
    }
}

//==============================================================================
const juce::AudioPlayHead::CurrentPositionInfo* _Vorlune2AudioProcessor::readHostPosition()
{
    hostPosition.resetToDefault();

    auto* hostPlayHead = getPlayHead();

    if (hostPlayHead == nullptr)
        return nullptr;

    const auto position = hostPlayHead->getPosition();

    if (! position.hasValue())
        return nullptr;

    // Only a usable tempo and signature are taken; otherwise the last good ones stay.
    auto& tempo = getPluginState().getTempo();
    hostPosition.bpm = tempo.getBpm();
    hostPosition.timeSigNumerator = tempo.getNumerator();
    hostPosition.timeSigDenominator = tempo.getDenominator();

    if (const auto bpm = position->getBpm())
        if (quillon::BPMAndTimeSignature::isUsableTempo (*bpm))
            hostPosition.bpm = quillon::BPMAndTimeSignature::limitTempo (*bpm);

    if (const auto sig = position->getTimeSignature())
    {
        if (sig->numerator >= 1 && sig->denominator >= 1)
        {
            hostPosition.timeSigNumerator = juce::jmin (sig->numerator, 64);
            hostPosition.timeSigDenominator = juce::jmin (sig->denominator, 64);
        }
    }

    if (const auto samples = position->getTimeInSamples())
        hostPosition.timeInSamples = *samples;

    if (const auto seconds = position->getTimeInSeconds())
        hostPosition.timeInSeconds = *seconds;

    if (const auto ppq = position->getPpqPosition())
        hostPosition.ppqPosition = *ppq;

    if (const auto bar = position->getPpqPositionOfLastBarStart())
        hostPosition.ppqPositionOfLastBarStart = *bar;

    hostPosition.isPlaying = position->getIsPlaying();
    hostPosition.isRecording = position->getIsRecording();
    hostPosition.isLooping = position->getIsLooping();

    tempo.setTempoAndSignature (hostPosition.bpm, hostPosition.timeSigNumerator, hostPosition.timeSigDenominator);
    return &hostPosition;
}

void _Vorlune2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Nothing in the road allocates or throws; the guard keeps it so for the host whatever a unit
    // might do, at no cost to a block that throws nothing.
    try
    {
        renderHostBlock (buffer, midi);
    }
    catch (...)
    {
        buffer.clear();
        midi.clear();
    }
}

void _Vorlune2AudioProcessor::renderHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    // Input audio is discarded: the instrument only generates.
    buffer.clear();

    if (buffer.getNumChannels() < 2 || numSamples <= 0 || preparationFailed)
    {
        midi.clear();
        return;
    }

    const auto* position = readHostPosition();

    // A synced LFO plays at the rate of this block's tempo, however fast the host renders.
    followTempoWithSyncedLfos();

    if (numSamples <= maxBlockSize)
    {
        // The sequencer swaps its output with the buffer it is given: hand it our own preallocated
        // one, so a host buffer with little room never makes the audio thread allocate.
        chunkMidi.clear();
        chunkMidi.addEvents (midi, 0, -1, 0);
        renderBlock (buffer, 0, numSamples, chunkMidi, position);
    }
    else
    {
        // The engine's work buffers hold maxBlockSize samples, so a longer host block is rendered
        // in pieces, each with its own slice of the MIDI.
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            const int n = juce::jmin (maxBlockSize, numSamples - start);
            chunkMidi.clear();
            chunkMidi.addEvents (midi, start, n, -start);

            // Later pieces start later in the song: LFOs locked to the host must see that.
            if (position != nullptr)
            {
                chunkPosition = *position;
                chunkPosition.timeInSamples += start;
                chunkPosition.timeInSeconds += start / getSampleRate();
                chunkPosition.ppqPosition += start / getSampleRate() * chunkPosition.bpm / 60.0;
            }

            renderBlock (buffer, start, n, chunkMidi, position != nullptr ? &chunkPosition : nullptr);
        }
    }

    midi.clear();
}

void _Vorlune2AudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                           juce::MidiBuffer& midi,
                                           const juce::AudioPlayHead::CurrentPositionInfo* position)
{
    // A view of this piece of the host buffer, so every unit sees samples 0 .. numSamples - 1.
    float* channels[2] = { buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample) };
    juce::AudioBuffer<float> block (channels, 2, numSamples);
    auto* left = channels[0];
    auto* right = channels[1];

    voice->clearBuffers (numSamples);
    voice->setHostPosition (position);

    getPluginState().currentStep.store (stepSequencer.processBlock (midi, position != nullptr ? *position : defaultPosition,
                                                                    numSamples));

    synth.renderNextBlock (block, midi, 0, numSamples);

    effectRack->process (block);

    if (voice->isSampleDirectOut())
    {
        juce::FloatVectorOperations::add (left, voice->getSampleDirectOut (0), numSamples);
        juce::FloatVectorOperations::add (right, voice->getSampleDirectOut (1), numSamples);
    }

    if (voice->isSubDirectOut())
    {
        juce::FloatVectorOperations::add (left, voice->getSubDirectOut (0), numSamples);
        juce::FloatVectorOperations::add (right, voice->getSubDirectOut (1), numSamples);
    }

    // A non-finite sample must neither reach the host nor settle in the limiter's filters,
    // whatever went wrong upstream. A settled gain ramp answers its target at every read, so it
    // is read once for the block and the loop runs several samples at a time.
    if (outputGain.isRamping())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = outputGain.getNext();
            quillon::OutputGuard::applyGain (left + i, 1, g);
            quillon::OutputGuard::applyGain (right + i, 1, g);
        }
    }
    else
    {
        const float g = outputGain.getNext();
        quillon::OutputGuard::applyGain (left, numSamples, g);
        quillon::OutputGuard::applyGain (right, numSamples, g);
    }

    limiter.processStereo (left, right, numSamples);

    // Silence through a resting limiter is +0 throughout, which the clip leaves as it is.
    if (! limiter.restedInLastBlock())
    {
        quillon::OutputGuard::clip (left, numSamples, 0.9999f);
        quillon::OutputGuard::clip (right, numSamples, 0.9999f);
    }

    voice->setHostPosition (nullptr);

    if (editorOpen.load (std::memory_order_relaxed) && levelMeter != nullptr)
        levelMeter->pushSamples (block);
}

//==============================================================================
bool _Vorlune2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::disabled();
}

void _Vorlune2AudioProcessor::setSequencerParametersLocked (bool shouldBeLocked)
{
    auto& state = getPluginState();

    for (auto* id : { &ParameterIDs::seqOn, &ParameterIDs::seqSpeed, &ParameterIDs::seqSteps })
        state.getParameter (*id)->setLocked (shouldBeLocked);
}

void _Vorlune2AudioProcessor::stateAboutToLoad()
{
    beginProcessingHold();

    if (effectRack != nullptr)
    {
        const juce::ScopedLock sl (getCallbackLock());
        effectRack->resetFilterStates();
    }

    setSequencerParametersLocked (sequencerLocked);
}

void _Vorlune2AudioProcessor::stateLoaded()
{
    setSequencerParametersLocked (false);
    endProcessingHold();
}

void _Vorlune2AudioProcessor::processingResumed()
{
    // A key released during a load or a preset change would otherwise sound on, and the
    // return to held keys would bring it back after the next note. The note fades with its
    // release rather than stopping with a click.
    synth.turnOffAllVoices (true);
    stepSequencer.setOn (stepSequencer.isOn());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Called by JUCE's wrappers inside the host's own call: nothing may be thrown back into it.
    // What the processor reads while it is made (the "Init" preset, the wavetables) is refused,
    // not thrown, when it does not fit in memory, so only a processor that cannot be made at all
    // ends here (its engine's blocks throw rather than answer null); JUCE's plug-in wrappers
    // expect one and have no way to say that none came. The standalone program makes its
    // processor inside its own start, which hears the failure and ends the program with the
    // reason: JUCE's window would use a null processor at once.
    try
    {
        return new _Vorlune2AudioProcessor();
    }
    catch (...)
    {
        if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
            throw;

        jassertfalse;
        return nullptr;
    }
}
