#pragma once

#include "Signals.h"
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

    using TimedMessage = vorlune::test::TimedMessage;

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

/** Loads seconds of a stereo sine (half scale, its two channels an octave apart) at the sample
    rate into the processor's sample slot, through a WAV file written to wavFile and removed again.
    Ok, or why the sample did not load. */
juce::Result loadSineSample (_Vorlune2AudioProcessor& processor, const juce::File& wavFile, double seconds, double sampleRate);

/** Sets a parameter of a processor by its value in real units. */
void setParameter (quillon::OrbAudioProcessor& processor, const juce::String& parameterID, float realValue);

} // namespace vorlune::test
