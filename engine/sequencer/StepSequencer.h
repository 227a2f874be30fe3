#pragma once

#include "engine/sequencer/HeldMidiNotesList.h"
#include "engine/sequencer/SequencerSteps.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace quillon
{

/** Turns held keys into the notes of the pattern, in time with the host's tempo.

    While on, processBlock() takes the block's note-ons and note-offs away, keeps its own list of
    held keys and hands back the pattern's notes instead: every step plays the pattern column of
    that step relative to one held key (the keys in the order they were pressed, one per step).
    Every other MIDI event passes through unchanged. While off, the MIDI is left as it came.

    Each incoming event takes effect at its own sample, after the steps due before it and before a
    step due at the same sample, so the notes never depend on how the host cuts the audio into
    blocks: a step due just before a release plays, and a key shorter than a block plays its first
    step until the release.

    Step length: the "seqSpeed" rate in Hz is turned into a note length at the tempo it was
    computed at; every block then works the step length out afresh from that note length, the
    block's tempo and time signature and the prepared sample rate:
        samples per step = trunc (sampleRate * 0.25 / rate + 0.4999)
    A tempo that is not a finite positive number keeps the last good one; others are clamped to
    minTempo..maxTempo, and the step length to 1..maxSamplesPerStep, so no tempo can stall the clock.

    [audio thread] processBlock() holds this sequencer's lock for the whole call; it never
    allocates once warmed up (the output MIDI buffer and the pending note-off list are reserved at
    construction), and it holds the pattern's lock only while it reads a column.
    [any thread] The setters, from the processor's parameter callbacks (under the processor's
    callback lock) and prepareToPlay; they also take this sequencer's lock. getPlayingStep().
*/
class StepSequencer : public SequencerSteps::Listener
{
public:
    /** Row 0 of the pattern lies this many octaves above the held key. */
    static constexpr int octaveOffset = 2;

    /** Tempo range the step clock accepts, in beats per minute: the tempo model's, since the speed's
        rate comes worked out at the model's tempo. */
    static constexpr double minTempo = 1.0;
    static constexpr double maxTempo = 999.0;

    /** Longest step in samples (about 23 minutes at 48 kHz). */
    static constexpr int maxSamplesPerStep = 1 << 26;

    /** Most notes that can wait for their note-off; a step that would exceed it stays silent. */
    static constexpr int maxPendingNotes = 8192;

    /** Bytes reserved for one block of generated MIDI. */
    static constexpr int outputReserveBytes = 16384;

    /** Builds the sequencer on the plug-in state's pattern and registers with it. [message thread] */
    explicit StepSequencer (SequencerSteps& patternToPlay);
    ~StepSequencer() override;

    //==============================================================================
    /** [audio thread] Processes one block of numSamples samples (0 to 4096).

        While on, midi is replaced by the generated notes plus the passed-through events; events
        with a negative time are dropped. The position's tempo and time-signature denominator set
        the step length. Answers the column being played (0 to 15), or -1 when none is.
    */
    int processBlock (juce::MidiBuffer& midi,
                      const juce::AudioPlayHead::CurrentPositionInfo& position,
                      int numSamples);

    //==============================================================================
    /** The "seqOn" setting: switches playing on or off and forgets the held keys. Notes still
        waiting for their note-off get it at the start of the next block.
    */
    void setOn (bool shouldBeOn);
    bool isOn() const noexcept { return on.load (std::memory_order_relaxed); }

    /** The "seqSpeed" setting: the step rate in Hz (above 0) at the tempo and time signature of
        the latest block; values that are not finite positive numbers are ignored.
    */
    void setStepRate (double rateHz);

    /** The "seqSteps" setting: rounded to the nearest integer (ties to even) and clamped to
        1..SequencerSteps::numColumns; also stored as the pattern's step count. NaN is ignored.
    */
    void setNumberOfSteps (double stepsValue);
    int getNumberOfSteps() const;

    /** [prepareToPlay] The sample rate in Hz (1000 to 1536000); the step length follows at once. */
    void setSampleRate (double newSampleRate);
    double getSampleRate() const;

    /** The current step length in samples, 1 to maxSamplesPerStep. */
    int getSamplesPerStep() const;

    /** The column being played, or -1. Any thread. */
    int getPlayingStep() const noexcept { return playingStep.load (std::memory_order_relaxed); }

    /** The pattern was replaced; the sequencer reads it live, so nothing is needed. */
    void stepsChanged() override {}

private:
    struct PendingNoteOff
    {
        int note = 0;
        int offTime = 0; // samples from the start of the current block
        float velocity = 0.0f;
    };

    void handleMidiEvent (const juce::uint8* data, int numBytes, int time, int frameOffset);
    static bool isNoteEvent (const juce::uint8* data, int numBytes) noexcept;
    /** Plays the steps due before time (samples from the block's start) and sends the note-offs
        due before it; with no key held, goes back to the first column. */
    void runClockUntil (int time);

    /** Moves the clock and the pending note-offs into the next block's time frame. */
    void endBlock (int numSamples);

    void triggerStep();
    void flushNotes (int time, int frameOffset);
    void sendNoteOffsBefore (int time);
    void sendAllNoteOffsNow();
    void trackTempo (const juce::AudioPlayHead::CurrentPositionInfo& position);
    void updateSamplesPerStep();
    void addNoteOff (int note, int velocity, int time);

    SequencerSteps& steps;
    juce::CriticalSection lock;

    std::atomic<bool> on { false };
    HeldMidiNotesList heldKeys;
    float runVelocity = 0.0f;
    int stepCounter = 0;
    int currentStep = 0;
    int numSteps = 16;
    double sampleRate = 44100.0;
    int samplesPerStep = 22050;

    // The rate and the tempo it was given at; the defaults make the 22050-sample step at 44.1 kHz.
    double stepRateHz = 0.5;
    double rateTempo = 120.0;
    int rateDenominator = 4;
    double blockTempo = 120.0;
    int blockDenominator = 4;

    std::vector<PendingNoteOff> pending;
    bool flushRequested = false;
    juce::MidiBuffer output;
    std::atomic<int> playingStep { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencer)
};

} // namespace quillon
