/*
 * Test tools for making and measuring signals: sine and seeded-noise makers, level measures on
 * vectors and buffers that clamp their ranges, the MIDI picker used by the block loop, an
 * autocorrelation pitch estimator and WAV writers. None of the functions shares state; each call
 * works from its arguments alone.
 */
#include "Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vorlune::test
{

double noteToHz (double note)
{
    // Note 81 is twelve semitones above 69, so it gives 880 Hz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

double toDb (double gain)
{
    // A gain of 0.5 gives about -6.02 dB; a gain of 0 gives negative infinity.
    return 20.0 * std::log10 (gain);
}

double fromDb (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

//==============================================================================
std::vector<float> sine (int numSamples, double hz, double sampleRate, float amplitude)
{
    // A negative count gives an empty vector, and the loop below then does not run.
    std::vector<float> out ((size_t) juce::jmax (0, numSamples));

    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);

    return out;
}

std::vector<float> noise (int numSamples, unsigned seed, float amplitude)
{
    // The engine's sequence is fixed by its seed; how the distribution maps it to floats may
    // differ between standard libraries.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> out ((size_t) juce::jmax (0, numSamples));

    for (auto& v : out)
        v = distribution (generator);

    return out;
}

juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<float>>& channels)
{
    // The length comes from the first channel; the others must match, which only debug builds
    // assert.
    const int length = channels.empty() ? 0 : (int) channels.front().size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), length);

    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        jassert ((int) channels[ch].size() == length);
        buffer.copyFrom ((int) ch, 0, channels[ch].data(), length);
    }

    return buffer;
}

void fillBlockMidi (juce::MidiBuffer& midi, const std::vector<TimedMessage>& messages, juce::int64 blockStart, int n)
{
    midi.clear();

    // Scans every message for each block, adding those at the same position in vector order; a
    // position outside every block is never delivered.
    for (const auto& [when, message] : messages)
        if (when >= blockStart && when < blockStart + n)
            midi.addEvent (message, (int) (when - blockStart));
}

//==============================================================================
double rms (const std::vector<float>& signal, size_t start, size_t count)
{
    // Clamps start to the size, then count to what remains: size 10, start 8 and count 5 give [8,
    // 10), and the default count cannot overflow.
    const auto from = std::min (start, signal.size());
    const auto to = from + std::min (count, signal.size() - from);

    if (to == from)
        return 0.0;

    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) signal[i] * signal[i];

    return std::sqrt (sum / (double) (to - from));
}

bool allFinite (const std::vector<float>& signal)
{
    return std::all_of (signal.begin(), signal.end(), [] (float v) { return std::isfinite (v); });
}

static juce::Range<int> clampRange (const juce::AudioBuffer<float>& b, int start, int num)
{
    // A negative num runs to the end; otherwise start + num is cut at the buffer's length, so 100
    // samples with start 90 and num 20 give [90, 100).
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

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    jassert (a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples());
    float worst = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return worst;
}

double estimatePitch (const float* data, int numSamples, double sampleRate, double minHz, double maxHz)
{
    // Lag bounds come from the period range: at 48000 Hz with 20 to 2000 Hz, minLag is 24 and
    // maxLag 2400, capped at half the samples.
    const int minLag = juce::jmax (2, (int) std::floor (sampleRate / maxHz));
    const int maxLag = juce::jmin (numSamples / 2, (int) std::ceil (sampleRate / minHz));

    // Too few lags to search while still keeping neighbours for the interpolation.
    if (maxLag <= minLag + 2)
        return 0.0;

    // Lags minLag - 1 to maxLag + 1 are filled, so every candidate has both neighbours; minLag is
    // at least 2, so index minLag - 1 is never negative.
    std::vector<double> corr ((size_t) maxLag + 2, 0.0);
    // The window is the same at every lag, and at lag maxLag + 1 the last index read is numSamples
    // - 1.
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

        // Normalising by both segments' energies makes the value independent of level and at most
        // 1 in magnitude; silence gives 0.
        corr[(size_t) lag] = (e0 > 0.0 && e1 > 0.0) ? num / std::sqrt (e0 * e1) : 0.0;
    }

    // The first lag whose correlation is a local maximum close to the best one avoids octave errors.
    double best = 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
        best = juce::jmax (best, corr[(size_t) lag]);

    // A weak best correlation means no clear period.
    if (best < 0.5)
        return 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double c = corr[(size_t) lag];

        if (c >= 0.9 * best && c >= corr[(size_t) lag - 1] && c >= corr[(size_t) lag + 1])
        {
            const double a = corr[(size_t) lag - 1], b = c, d = corr[(size_t) lag + 1];
            const double denom = a - 2.0 * b + d;
            // The vertex of the parabola through the three points: a 0.8, b 1.0 and d 0.9 give a
            // denom of -0.3 and a shift of about 0.167, towards the larger neighbour.
            const double shift = denom != 0.0 ? 0.5 * (a - d) / denom : 0.0;
            return sampleRate / ((double) lag + shift);
        }
    }

    return 0.0;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Deleted first, because a FileOutputStream on an existing file writes from its end.
    file.deleteFile();
    // 24 bits per sample, with no metadata.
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
