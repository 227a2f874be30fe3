#pragma once

#include "core/_Vorlune2AudioProcessor.h"

#include <vector>

namespace vorlune::test
{

/** A note to play: start and length in samples, MIDI note and velocity (1 to 127). */
struct Note
{
    int startSample = 0;
    int lengthInSamples = 0;
    int noteNumber = 60;
    int velocity = 100;
};

/** A play head that answers a fixed tempo and time signature and advances with each block. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    bool playing = true;
    juce::int64 timeInSamples = 0;
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override;
};

/** Renders audio through the real processor, block by block, with MIDI notes. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512);

    _Vorlune2AudioProcessor& processor() noexcept { return *proc; }

    /** A MIDI message at an absolute sample position. */
    using TimedMessage = std::pair<int, juce::MidiMessage>;

    /** Renders numSamples of stereo audio; notes and other messages are placed by absolute
        sample position. */
    juce::AudioBuffer<float> render (int numSamples, const std::vector<Note>& notes = {},
                                     const std::vector<TimedMessage>& messages = {});

    /** Sets a parameter by its value in real units. */
    void setParameter (const juce::String& parameterID, float realValue);

    /** Attaches a play head for the following renders (nullptr removes it). */
    void setPlayHead (TestPlayHead* playHead);

    double sampleRate;
    int blockSize;

private:
    std::unique_ptr<_Vorlune2AudioProcessor> proc;
    juce::int64 renderedSamples = 0;
    TestPlayHead* playHead = nullptr;
};

/** Sets a parameter of a processor by its value in real units. */
void setParameter (quillon::OrbAudioProcessor& processor, const juce::String& parameterID, float realValue);

//==============================================================================
/** Peak absolute value over a channel range. */
float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1);

/** RMS over a channel range. */
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1);

/** Writes audio to a 24-bit WAV file (replacing any file there); answers false when the file
    could not be written. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** A stereo 24-bit, 44.1 kHz WAV of gain x sin (phaseStep x i x (channel + 1)); answers the file. */
juce::File writeStereoSineWav (const juce::File& file, int numSamples, float gain, double phaseStep);

/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);

/** Fundamental frequency by normalised autocorrelation with parabolic interpolation, searched
    between minHz and maxHz; suits bass tones. Returns 0 when no period is found. */
double estimatePitch (const float* data, int numSamples, double sampleRate,
                      double minHz = 20.0, double maxHz = 2000.0);

} // namespace vorlune::test
