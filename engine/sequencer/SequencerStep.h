#pragma once

#include <atomic>

namespace quillon
{

/** One note of the step sequencer's pattern.

    Column, row, length and flag belong to the pattern and are saved with it; note, startTime,
    offTime and velocity are playback fields that the sequencer writes on the audio thread (under
    the pattern's lock) and that are never saved.

    Every field changes only under the pattern's lock (the editor stretches a note through
    SequencerSteps::setStepLength); the length is also an atomic float, so a reader that does not
    hold the lock still sees a whole value.

    [audio thread] The sequencer writes the playback fields, under the pattern's lock.
    [message thread] The editor writes the saved fields under the pattern's lock.
*/
class SequencerStep
{
public:
    SequencerStep (int stepColumn, int stepRow, float stepLength, bool stepFlag) noexcept
        : column (stepColumn), row (stepRow), length (stepLength), flag (stepFlag)
    {
    }

    SequencerStep (const SequencerStep& other) noexcept
        : note (other.note),
          startTime (other.startTime),
          offTime (other.offTime),
          column (other.column),
          row (other.row),
          length (other.length.load (std::memory_order_relaxed)),
          velocity (other.velocity),
          flag (other.flag)
    {
    }

    SequencerStep& operator= (const SequencerStep& other) noexcept
    {
        note = other.note;
        startTime = other.startTime;
        offTime = other.offTime;
        column = other.column;
        row = other.row;
        length.store (other.length.load (std::memory_order_relaxed), std::memory_order_relaxed);
        velocity = other.velocity;
        flag = other.flag;
        return *this;
    }

    /** Playback: MIDI note last played for this step, 0 to 127. */
    int note = 0;

    /** Playback: sample offset of the last note-on within the block that played it. */
    int startTime = 0;

    /** Playback: sample offset of that note's note-off, counted from the same block start. */
    int offTime = 0;

    /** Step index in the loop, 0 to SequencerSteps::numColumns - 1. */
    int column = 0;

    /** Pitch row, 0 to SequencerSteps::numRows - 1: the note played is the held key + 24 - row. */
    int row = 0;

    /** Note length in steps (1 = one whole step), 0 to SequencerSteps::maxLength. */
    std::atomic<float> length { 0.5f };

    /** Playback: velocity of the last note played, 0 to 1. */
    float velocity = 1.0f;

    /** Stored and restored with the pattern; nothing else reads it. */
    bool flag = false;
};

} // namespace quillon
