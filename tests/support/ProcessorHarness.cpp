/*
 * Drives the processor the way a host would, for tests. The constructor fixes it at two channels
 * in and out, at the given rate and block size. render turns notes and timed messages into
 * per-block MIDI and passes each block through processBlock. Before each block it moves any
 * attached TestPlayHead to the running sample count. renderedSamples carries over from one render
 * call to the next, so every event position is compared with that absolute running total.
 */
#include "ProcessorHarness.h"

#include <cmath>

namespace vorlune::test
{

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { numerator, denominator });
    info.setIsPlaying (playing);
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds ((double) timeInSamples / sampleRate);
    // Quarter notes elapsed are the seconds times the beats per second: at 120 bpm and 48000 Hz,
    // sample 24000 is 0.5 s and a ppq of 1.0.
    info.setPpqPosition ((double) timeInSamples / sampleRate * bpm / 60.0);
    return info;
}

ProcessorHarness::ProcessorHarness (double rate, int block)
    : sampleRate (rate), blockSize (block), proc (std::make_unique<_Vorlune2AudioProcessor>())
{
    // The layout is set to stereo before preparing, to match the two-channel blocks that render
    // passes in.
    proc->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    proc->prepareToPlay (sampleRate, blockSize);
}

void ProcessorHarness::setPlayHead (TestPlayHead* newPlayHead)
{
    playHead = newPlayHead;
    proc->setPlayHead (newPlayHead);

    // The play head takes the harness's rate, so the seconds and ppq it answers match the samples
    // that are actually rendered.
    if (playHead != nullptr)
        playHead->sampleRate = sampleRate;
}

void ProcessorHarness::setParameter (const juce::String& parameterID, float realValue)
{
    vorlune::test::setParameter (*proc, parameterID, realValue);
}

void setParameter (quillon::OrbAudioProcessor& processor, const juce::String& parameterID, float realValue)
{
    processor.getPluginState().getParameter (parameterID)->setRealValue (realValue);
}

juce::AudioBuffer<float> ProcessorHarness::render (int numSamples, const std::vector<Note>& notes,
                                                   const std::vector<TimedMessage>& messages)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    // The notes as timed messages (a note of length 0 has no note-off), then the other messages:
    // at the same sample they reach the processor in this order.
    std::vector<TimedMessage> events;

    for (const auto& note : notes)
    {
        events.push_back ({ note.startSample, juce::MidiMessage::noteOn (1, note.noteNumber, (juce::uint8) note.velocity) });

        if (note.lengthInSamples > 0)
            events.push_back ({ note.startSample + note.lengthInSamples, juce::MidiMessage::noteOff (1, note.noteNumber) });
    }

    events.insert (events.end(), messages.begin(), messages.end());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    forEachBlock (numSamples, blockSize, [&] (int pos, int n) {
        // Only the last, shorter block changes size; avoidReallocating keeps the existing storage,
        // and the clear that follows wipes whatever the previous block left.
        block.setSize (2, n, false, false, true);
        block.clear();
        // Picks the events in [renderedSamples, renderedSamples + n): with 512-sample blocks, a
        // note at 600 lands in the second block at offset 88.
        fillBlockMidi (midi, events, renderedSamples, n);

        // Set before processBlock, so the processor reads the position of this block's first
        // sample.
        if (playHead != nullptr)
            playHead->timeInSamples = renderedSamples;

        proc->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);

        // Never reset, so a later render continues where this one stopped.
        renderedSamples += n;
    });

    return out;
}

juce::Result loadSineSample (_Vorlune2AudioProcessor& processor, const juce::File& wavFile, double seconds, double sampleRate)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i % 100000) * (float) (ch + 1)));

    if (! writeWav (wavFile, audio, sampleRate))
        return juce::Result::fail ("the WAV file could not be written");

    const auto loaded = processor.sampleSlot.loadSample (wavFile, false);
    wavFile.deleteFile();
    return loaded ? juce::Result::ok() : juce::Result::fail (processor.sampleSlot.getLastLoadError());
}

} // namespace vorlune::test
