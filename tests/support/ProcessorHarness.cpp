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
    info.setPpqPosition ((double) timeInSamples / sampleRate * bpm / 60.0);
    return info;
}

ProcessorHarness::ProcessorHarness (double rate, int block)
    : sampleRate (rate), blockSize (block), proc (std::make_unique<_Vorlune2AudioProcessor>())
{
    proc->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    proc->prepareToPlay (sampleRate, blockSize);
}

void ProcessorHarness::setPlayHead (TestPlayHead* newPlayHead)
{
    playHead = newPlayHead;
    proc->setPlayHead (newPlayHead);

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

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - pos);
        block.setSize (2, n, false, false, true);
        block.clear();
        midi.clear();

        const auto blockStart = renderedSamples;
        const auto blockEnd = renderedSamples + n;

        for (const auto& note : notes)
        {
            const juce::int64 on = note.startSample;
            const juce::int64 off = (juce::int64) note.startSample + note.lengthInSamples;

            if (on >= blockStart && on < blockEnd)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.noteNumber, (juce::uint8) note.velocity),
                               (int) (on - blockStart));

            if (note.lengthInSamples > 0 && off >= blockStart && off < blockEnd)
                midi.addEvent (juce::MidiMessage::noteOff (1, note.noteNumber), (int) (off - blockStart));
        }

        for (const auto& [when, message] : messages)
            if (when >= blockStart && when < blockEnd)
                midi.addEvent (message, (int) (when - blockStart));

        if (playHead != nullptr)
            playHead->timeInSamples = blockStart;

        proc->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);

        renderedSamples = blockEnd;
    }

    return out;
}

//==============================================================================
static juce::Range<int> clampRange (const juce::AudioBuffer<float>& b, int start, int num)
{
    const int end = num < 0 ? b.getNumSamples() : juce::jmin (b.getNumSamples(), start + num);
    return { juce::jlimit (0, b.getNumSamples(), start), juce::jmax (start, end) };
}

float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int num)
{
    const auto r = clampRange (buffer, start, num);
    return r.getLength() > 0 ? buffer.getMagnitude (channel, r.getStart(), r.getLength()) : 0.0f;
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int num)
{
    const auto r = clampRange (buffer, start, num);
    return r.getLength() > 0 ? buffer.getRMSLevel (channel, r.getStart(), r.getLength()) : 0.0f;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* d = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (d[i]))
                return false;
    }

    return true;
}

double estimatePitch (const float* data, int numSamples, double sampleRate, double minHz, double maxHz)
{
    const int minLag = juce::jmax (2, (int) std::floor (sampleRate / maxHz));
    const int maxLag = juce::jmin (numSamples / 2, (int) std::ceil (sampleRate / minHz));

    if (maxLag <= minLag + 2)
        return 0.0;

    std::vector<double> corr ((size_t) maxLag + 2, 0.0);
    const int window = numSamples - maxLag - 1;

    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double num = 0.0, e0 = 0.0, e1 = 0.0;

        for (int i = 0; i < window; ++i)
        {
            num += (double) data[i] * data[i + lag];
            e0 += (double) data[i] * data[i];
            e1 += (double) data[i + lag] * data[i + lag];
        }

        corr[(size_t) lag] = (e0 > 0.0 && e1 > 0.0) ? num / std::sqrt (e0 * e1) : 0.0;
    }

    // The first lag whose correlation is a local maximum close to the best one avoids octave errors.
    double best = 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
        best = juce::jmax (best, corr[(size_t) lag]);

    if (best < 0.5)
        return 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double c = corr[(size_t) lag];

        if (c >= 0.9 * best && c >= corr[(size_t) lag - 1] && c >= corr[(size_t) lag + 1])
        {
            const double a = corr[(size_t) lag - 1], b = c, d = corr[(size_t) lag + 1];
            const double denom = a - 2.0 * b + d;
            const double shift = denom != 0.0 ? 0.5 * (a - d) / denom : 0.0;
            return sampleRate / ((double) lag + shift);
        }
    }

    return 0.0;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::File writeStereoSineWav (const juce::File& file, int numSamples, float gain, double phaseStep)
{
    juce::AudioBuffer<float> audio (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, gain * (float) std::sin (phaseStep * i * (ch + 1)));

    writeWav (file, audio, 44100.0);
    return file;
}

} // namespace vorlune::test
