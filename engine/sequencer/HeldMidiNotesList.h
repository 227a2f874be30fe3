#pragma once

#include <array>
#include <cstddef>

namespace quillon
{

/** The keys held now, in the order they were pressed; a key pressed twice is held twice.

    Fixed capacity, so the audio thread never allocates: a key pressed while the list is full is
    not added (a host that sends note-ons without note-offs cannot make it grow).

    [audio thread] Everything, inside the owner's MIDI handling.
*/
class HeldMidiNotesList
{
public:
    /** Most keys held at once. */
    static constexpr int capacity = 256;

    /** Appends a note number (0 to 127); answers false when the list is full. */
    bool add (int noteNumber) noexcept
    {
        if (numNotes >= capacity)
            return false;

        notes[(std::size_t) numNotes++] = noteNumber;
        return true;
    }

    /** Removes the first entry with that note number; answers false when there was none. */
    bool removeFirst (int noteNumber) noexcept
    {
        for (int i = 0; i < numNotes; ++i)
        {
            if (notes[(std::size_t) i] == noteNumber)
            {
                for (int j = i + 1; j < numNotes; ++j)
                    notes[(std::size_t) (j - 1)] = notes[(std::size_t) j];

                --numNotes;
                return true;
            }
        }

        return false;
    }

    void clear() noexcept { numNotes = 0; }
    int size() const noexcept { return numNotes; }
    bool isEmpty() const noexcept { return numNotes == 0; }

    /** The note at index, 0 to size() - 1. */
    int operator[] (int index) const noexcept { return notes[(std::size_t) index]; }

private:
    std::array<int, capacity> notes {};
    int numNotes = 0;
};

} // namespace quillon
