#include "engine/sequencer/StepSequencer.h"

#include <cmath>

namespace quillon
{

namespace
{
    constexpr juce::uint8 noteOnStatus = 0x90;
    constexpr juce::uint8 noteOffStatus = 0x80;

    int toMidiVelocity (float velocity) noexcept
    {
        return juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    }
} // namespace

//==============================================================================
StepSequencer::StepSequencer (SequencerSteps& patternToPlay)
    : steps (patternToPlay)
{
    output.ensureSize (outputReserveBytes);
    pending.reserve ((size_t) maxPendingNotes);
    steps.addListener (this);
}

StepSequencer::~StepSequencer()
{
    steps.removeListener (this);
}

//==============================================================================
void StepSequencer::setOn (bool shouldBeOn)
{
    const juce::ScopedLock sl (lock);
    on.store (shouldBeOn, std::memory_order_relaxed);
    heldKeys.clear();
    playingStep.store (-1, std::memory_order_relaxed);

    // Left in the list, these note-offs would fire whenever the sequencer next runs and cut
    // whatever note then sounds; they go out at the start of the next block instead.
    flushRequested = ! pending.empty();
}

void StepSequencer::setStepRate (double rateHz)
{
    if (! (std::isfinite (rateHz) && rateHz > 0.0))
        return;

    const juce::ScopedLock sl (lock);
    stepRateHz = rateHz;
    rateTempo = blockTempo;
    rateDenominator = blockDenominator;
    updateSamplesPerStep();
}

void StepSequencer::setNumberOfSteps (double stepsValue)
{
    if (std::isnan (stepsValue))
        return;

    const auto count = (int) std::nearbyint (juce::jlimit (1.0, (double) SequencerSteps::numColumns, stepsValue));

    {
        const juce::ScopedLock sl (lock);
        numSteps = count;
    }

    steps.setStepCount (count);
}

int StepSequencer::getNumberOfSteps() const
{
    const juce::ScopedLock sl (lock);
    return numSteps;
}

void StepSequencer::setSampleRate (double newSampleRate)
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        return;

    const juce::ScopedLock sl (lock);
    sampleRate = juce::jlimit (1000.0, 1536000.0, newSampleRate);
    updateSamplesPerStep();
}

double StepSequencer::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

int StepSequencer::getSamplesPerStep() const
{
    const juce::ScopedLock sl (lock);
    return samplesPerStep;
}

//==============================================================================
void StepSequencer::trackTempo (const juce::AudioPlayHead::CurrentPositionInfo& position)
{
    auto tempo = blockTempo;
    auto denominator = blockDenominator;

    if (std::isfinite (position.bpm) && position.bpm > 0.0)
        tempo = juce::jlimit (minTempo, maxTempo, position.bpm);

    if (position.timeSigDenominator > 0)
        denominator = juce::jlimit (1, 64, position.timeSigDenominator);

    if (tempo != blockTempo || denominator != blockDenominator)
    {
        blockTempo = tempo;
        blockDenominator = denominator;
        updateSamplesPerStep();
    }
}

void StepSequencer::updateSamplesPerStep()
{
    // The rate was given at rateTempo and rateDenominator; at another tempo or beat unit the same
    // note value runs proportionally faster or slower. At the rate's own tempo both factors are
    // exactly 1, so the step length is exactly trunc (sampleRate * 0.25 / rate + 0.4999).
    const auto rate = stepRateHz * (blockTempo / rateTempo) * ((double) rateDenominator / (double) blockDenominator);
    const auto length = sampleRate * 0.25 / rate + 0.4999;

    if (std::isfinite (length))
        samplesPerStep = (int) juce::jlimit (1.0, (double) maxSamplesPerStep, length);
}

//==============================================================================
int StepSequencer::processBlock (juce::MidiBuffer& midi,
                                 const juce::AudioPlayHead::CurrentPositionInfo& position,
                                 int numSamples)
{
    const juce::ScopedLock sl (lock);

    // The tempo is followed while off too, so a rate set meanwhile is read at the right tempo.
    trackTempo (position);

    numSamples = juce::jmax (0, numSamples);

    if (! on.load (std::memory_order_relaxed))
    {
        if (flushRequested)
        {
            output.clear();
            sendAllNoteOffsNow();

            for (const auto metadata : midi)
                output.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

            midi.swapWith (output);
            output.ensureSize (outputReserveBytes);
        }

        return getPlayingStep();
    }

    output.clear();

    if (flushRequested)
        sendAllNoteOffsNow();

    // Each event takes effect at its own sample, the clock having run up to it first: a step due
    // before a release plays with the keys held then, so the notes are those that blocks of one
    // sample give, whatever the host's block size. An event at the same sample as a step comes first.
    for (const auto metadata : midi)
    {
        if (metadata.samplePosition < 0)
            continue;

        if (metadata.samplePosition >= numSamples)
            break;

        // Other events pass at their own sample whatever the clock does, so only notes wait for it.
        if (isNoteEvent (metadata.data, metadata.numBytes))
            runClockUntil (metadata.samplePosition);

        handleMidiEvent (metadata.data, metadata.numBytes, metadata.samplePosition, 0);
    }

    runClockUntil (numSamples);
    endBlock (numSamples);

    // Events at or after the block's end (a host should send none) are applied after the clock, in
    // the time frame of the next block.
    for (const auto metadata : midi)
        if (metadata.samplePosition >= numSamples)
            handleMidiEvent (metadata.data, metadata.numBytes, metadata.samplePosition, numSamples);

    midi.swapWith (output);

    // After the swap this buffer is the caller's old one: keep its room so later blocks do not
    // allocate.
    output.ensureSize (outputReserveBytes);

    return getPlayingStep();
}

bool StepSequencer::isNoteEvent (const juce::uint8* data, int numBytes) noexcept
{
    const auto status = numBytes >= 3 ? (juce::uint8) (data[0] & 0xf0) : (juce::uint8) 0;
    return status == noteOnStatus || status == noteOffStatus;
}

void StepSequencer::handleMidiEvent (const juce::uint8* data, int numBytes, int time, int frameOffset)
{
    const auto status = numBytes > 0 ? (juce::uint8) (data[0] & 0xf0) : (juce::uint8) 0;
    const bool isNoteOn = status == noteOnStatus && numBytes >= 3 && data[2] > 0;
    const bool isNoteOff = (status == noteOffStatus || status == noteOnStatus) && numBytes >= 3 && ! isNoteOn;

    if (isNoteOn)
    {
        if (heldKeys.add (data[1]) && heldKeys.size() == 1)
        {
            // A new run: the first step falls exactly at the key's time.
            currentStep = 0;
            stepCounter = (time - frameOffset) - samplesPerStep;
            runVelocity = (float) data[2] / 127.0f;
        }
    }
    else if (isNoteOff)
    {
        heldKeys.removeFirst (data[1]);

        if (heldKeys.isEmpty())
            flushNotes (time, frameOffset);
    }
    else if (numBytes > 0)
    {
        output.addEvent (data, numBytes, time);
    }
}

void StepSequencer::runClockUntil (int time)
{
    if (heldKeys.isEmpty())
    {
        sendNoteOffsBefore (time);
        currentStep = 0;
        playingStep.store (-1, std::memory_order_relaxed);
        return;
    }

    // A step that fell due while the step length shrank plays at once instead of in the past.
    auto t = juce::jmax (0, stepCounter + samplesPerStep);

    while (t < time)
    {
        // Earlier notes end before the step's own notes start, so a repeated note is never cut.
        sendNoteOffsBefore (t + 1);

        stepCounter = t;
        triggerStep();
        playingStep.store (currentStep, std::memory_order_relaxed);

        if (++currentStep >= numSteps)
            currentStep = 0;

        t = stepCounter + samplesPerStep;
    }

    sendNoteOffsBefore (time);
}

void StepSequencer::endBlock (int numSamples)
{
    // Only a running clock counts on; idle, it would wrap after hours, and the next key press sets
    // it afresh anyway.
    if (! heldKeys.isEmpty())
        stepCounter -= numSamples;

    for (auto& note : pending)
        note.offTime -= numSamples;
}

void StepSequencer::triggerStep()
{
    const auto baseKey = heldKeys[currentStep % heldKeys.size()];
    const auto velocity = toMidiVelocity (runVelocity);

    const juce::ScopedLock sl (steps.getLock());

    for (int i = 0; i < steps.getNumSteps(); ++i)
    {
        auto* step = steps.getStep (i);

        if (step == nullptr || step->column != currentStep)
            continue;

        const auto note = baseKey + 12 * octaveOffset - step->row;

        if (note < 1 || note > 127)
            continue;

        if ((int) pending.size() >= maxPendingNotes)
            break;

        auto length = step->length.load (std::memory_order_relaxed);

        if (! (length >= 0.0f))
            length = 0.0f;

        length = juce::jmin (length, SequencerSteps::maxLength);

        step->note = note;
        step->startTime = stepCounter;
        step->offTime = stepCounter + (int) (0.95f * length * (float) samplesPerStep);
        step->velocity = runVelocity;

        const juce::uint8 noteOn[] = { noteOnStatus, (juce::uint8) note, (juce::uint8) velocity };
        output.addEvent (noteOn, 3, stepCounter);

        pending.push_back ({ note, step->offTime, runVelocity });
    }
}

void StepSequencer::addNoteOff (int note, int velocity, int time)
{
    const juce::uint8 noteOff[] = { noteOffStatus, (juce::uint8) note, (juce::uint8) velocity };
    output.addEvent (noteOff, 3, time);
}

void StepSequencer::sendNoteOffsBefore (int time)
{
    size_t kept = 0;

    for (size_t i = 0; i < pending.size(); ++i)
    {
        if (pending[i].offTime < time)
            addNoteOff (pending[i].note, 0, pending[i].offTime);
        else
            pending[kept++] = pending[i];
    }

    pending.resize (kept);
}

void StepSequencer::sendAllNoteOffsNow()
{
    for (const auto& note : pending)
        addNoteOff (note.note, 0, 0);

    pending.clear();
    flushRequested = false;
}

void StepSequencer::flushNotes (int time, int frameOffset)
{
    // A note-off that was due before the release still goes out at its own time.
    for (const auto& note : pending)
        addNoteOff (note.note, toMidiVelocity (note.velocity), juce::jmin (time, note.offTime + frameOffset));

    pending.clear();

    const juce::uint8 allNotesOff[] = { 0xb0, 0x7b, 0x00 };
    output.addEvent (allNotesOff, 3, time);
}

} // namespace quillon
