#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quillon
{
class PluginState;
class SequencerSteps;
} // namespace quillon

/** The sequencer editor's piano-roll: 16 columns (steps) by 25 rows (semitone offsets +12 at the top
    down to -12) in which the mouse draws, moves, stretches and erases the notes of the pattern.

    A left press on an empty cell adds a note (and a drag goes on adding along the way), on a note
    picks it up to move it, and on a note's last 8 pixels grabs its end to stretch it; a right
    press or drag erases the notes it touches. The grid shades the steps beyond the pattern's step
    count and highlights the step being played.

    Threads: [message thread] for everything. Every edit and every read of the step list goes
    through the pattern's lock, which the step sequencer holds on the audio thread while it plays;
    the playing step is read lock-free from the plug-in state.
*/
class SequencerDisplay : public juce::Component
{
public:
    /** Told after edits and whenever the playing step moves. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A picked-up note is being dragged (the first argument is always 0). */
        virtual void noteDragged (int, const juce::MouseEvent&) = 0;

        /** The pattern was edited or the playing step moved. */
        virtual void sequenceChanged() {}
    };

    SequencerDisplay();
    ~SequencerDisplay() override;

    static constexpr int columns = 16;
    static constexpr int rows = 25;

    /** Pixels at a note's right end that grab it for stretching. */
    static constexpr int resizeGrabWidth = 8;

    /** Shortest and longest length a stretched note takes, in steps. */
    static constexpr float minResizeLength = 0.2f;
    static constexpr float maxResizeLength = 16.0f;

    /** A press must move this many pixels before a drag acts. */
    static constexpr int dragThreshold = 3;

    //==============================================================================
    /** The pattern edited here and the plug-in state whose playing step is shown; both outlive the
        grid. */
    quillon::SequencerSteps* sequencerSteps = nullptr;
    quillon::PluginState* pluginState = nullptr;

    /** Index (in pattern order) of the first note that covers the cell, else -1. A note with column
        c and length L covers the columns c to c + (int) (L - 0.0001) of its row. */
    int noteIndexAt (int column, int row) const;

    /** Calls sequenceChanged() on every listener, the most recently added first; a listener may
        leave during the call. */
    void sendSequenceChanged();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    /** Length in steps given to new notes: 1 at first, then the length of the last note stretched. */
    float getNoteLength() const noexcept { return noteLength; }

    int getColumnWidth() const noexcept { return columnWidth; }
    int getRowHeight() const noexcept { return rowHeight; }

    /** The cell (column, row) under a point of the grid, by integer division; a column or row
        below 0 stays as it is. */
    juce::Point<int> getCellAt (int x, int y) const noexcept;

    /** True for a cell of the 16 by 25 grid. */
    static bool isInsideGrid (juce::Point<int> cell) noexcept;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** The saved fields of a note, copied out of the pattern under its lock. */
    struct Note
    {
        int column = 0, row = 0;
        float length = 0.0f;
    };

    /** The notes in pattern order. */
    std::vector<Note> readNotes() const;

    /** Right end of a note in pixels: (int) (columnWidth x column + columnWidth x length). */
    int rightEdgeOf (const Note& note) const noexcept;

    static bool covers (const Note& note, int column, int row) noexcept;

    int playingStep() const noexcept;

    juce::ListenerList<Listener> listeners;

    int resizeIndex = -1;
    int lastX = 0;
    float noteLength = 1.0f;
    bool paintMode = false;
    int pickedNote = -1;
    int moveRow = -1, moveColumn = -1;
    int columnWidth = 0, rowHeight = 0;
    juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerDisplay)
};
