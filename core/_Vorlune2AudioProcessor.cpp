#include "_Vorlune2AudioProcessor.h"

#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

_Vorlune2AudioProcessor::_Vorlune2AudioProcessor()
{
    auto& state = getPluginState();

    // The data folder lives under the maker's folder; nothing is created until something is saved.
    state.setDataFolder (state.getMakerFolder().getChildFile ("Vorlune2"));

    state.setProperty ("bottomTab", 0);
    setOutputGainDecibels (-3.0f);
    outputGain.reset (1);

    // Enough room for the MIDI of one sub-block, so splitting a long host block never allocates.
    chunkMidi.ensureSize (8192);
}

_Vorlune2AudioProcessor::~_Vorlune2AudioProcessor() = default;

//==============================================================================
void _Vorlune2AudioProcessor::setOutputGainDecibels (float decibels) noexcept
{
    outputGain.setTarget (juce::Decibels::decibelsToGain (decibels, -1000.0f));
}

void _Vorlune2AudioProcessor::prepareToPlay (double sampleRate, int)
{
    outputGain.reset ((int) (0.04 * sampleRate));
    chunkMidi.ensureSize (8192);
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

    if (const auto bpm = position->getBpm())
        hostPosition.bpm = *bpm;

    if (const auto sig = position->getTimeSignature())
    {
        hostPosition.timeSigNumerator = sig->numerator;
        hostPosition.timeSigDenominator = sig->denominator;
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

    getPluginState().getTempo().setTempoAndSignature (hostPosition.bpm,
                                                      hostPosition.timeSigNumerator,
                                                      hostPosition.timeSigDenominator);
    return &hostPosition;
}

void _Vorlune2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    // Input audio is discarded: the instrument only generates.
    buffer.clear();

    if (buffer.getNumChannels() < 2 || numSamples <= 0)
    {
        midi.clear();
        return;
    }

    const auto* position = readHostPosition();

    if (numSamples <= maxBlockSize)
    {
        renderBlock (buffer, 0, numSamples, midi, position);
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
            renderBlock (buffer, start, n, chunkMidi, position);
        }
    }

    midi.clear();
}

void _Vorlune2AudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                           juce::MidiBuffer& midi,
                                           const juce::AudioPlayHead::CurrentPositionInfo* position)
{
    juce::ignoreUnused (midi, position);

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.getNext();
        left[i] *= g;
        right[i] *= g;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = juce::jlimit (-0.9999f, 0.9999f, left[i]);
        right[i] = juce::jlimit (-0.9999f, 0.9999f, right[i]);
    }
}

//==============================================================================
juce::AudioProcessorEditor* _Vorlune2AudioProcessor::createEditor()
{
    return new _Vorlune2AudioProcessorEditor (*this);
}

void _Vorlune2AudioProcessor::stateAboutToLoad()
{
    beginProcessingHold();
}

void _Vorlune2AudioProcessor::stateLoaded()
{
    endProcessingHold();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new _Vorlune2AudioProcessor();
}
