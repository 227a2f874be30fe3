#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <utility>
#include <vector>

/** Signal makers, measures and the block loop shared by the tests. Every maker and measure takes the signal first,
    then where it starts and how long it is, then the rest: sine (numSamples, hz, sampleRate,
    amplitude), rms (signal, start, count). */
namespace vorlune::test
{

//==============================================================================
/** The frequency in Hz of a MIDI note number (69 = 440 Hz). */
double noteToHz (double note);

/** Gain to decibels (20 log10) and back. */
double toDb (double gain);
double fromDb (double decibels);

//==============================================================================
/** amplitude x sin (2 pi hz i / sampleRate) for i = 0 to numSamples - 1. */
std::vector<float> sine (int numSamples, double hz, double sampleRate, float amplitude);

/** Uniform white noise in -amplitude..amplitude from a seeded generator. */
std::vector<float> noise (int numSamples, unsigned seed, float amplitude = 0.8f);

/** A buffer holding a copy of each signal as a channel (all of the first one's length). */
juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<float>>& channels);

//==============================================================================
/** RMS of count samples from start (cut at the end of the signal); 0 for none. */
double rms (const std::vector<float>& signal, size_t start = 0, size_t count = std::numeric_limits<size_t>::max());

/** Peak absolute value and RMS over a channel range; num < 0 means to the end. */
float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1);
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1);

/** True when every sample is finite. */
bool allFinite (const std::vector<float>& signal);
bool allFinite (const juce::AudioBuffer<float>& buffer);

/** The largest difference between two buffers of the same size, over every channel. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** Fundamental frequency by normalised autocorrelation with parabolic interpolation, searched
    between minHz and maxHz; suits bass tones. Returns 0 when no period is found. */
double estimatePitch (const float* data, int numSamples, double sampleRate,
                      double minHz = 20.0, double maxHz = 2000.0);

//==============================================================================
/** The one block loop: renderBlock (start, n) for consecutive blocks of blockSize samples (the last
    may be shorter) covering numSamples. */
template <typename RenderBlock>
void forEachBlock (int numSamples, int blockSize, RenderBlock&& renderBlock)
{
    for (int start = 0; start < numSamples; start += blockSize)
        renderBlock (start, juce::jmin (blockSize, numSamples - start));
}

/** A MIDI message at an absolute sample position. */
using TimedMessage = std::pair<int, juce::MidiMessage>;

/** Replaces midi with the messages that fall into the block [blockStart, blockStart + n), placed
    at their offsets in the block. */
void fillBlockMidi (juce::MidiBuffer& midi, const std::vector<TimedMessage>& messages, juce::int64 blockStart, int n);

/** Runs a unit's processStereo over two channels in place, in blocks of blockSize samples. */
template <typename Unit>
void processInBlocks (Unit& unit, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    forEachBlock ((int) left.size(), blockSize, [&] (int start, int n) {
        unit.processStereo (left.data() + start, right.data() + start, n);
    });
}

//==============================================================================
/** Writes audio to a 24-bit WAV file (replacing any file there); answers false when the file
    could not be written. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** A stereo 24-bit, 44.1 kHz WAV of gain x sin (phaseStep x i x (channel + 1)); answers the file. */
juce::File writeStereoSineWav (const juce::File& file, int numSamples, float gain, double phaseStep);

} // namespace vorlune::test
