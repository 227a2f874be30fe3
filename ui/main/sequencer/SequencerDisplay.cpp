/*
 * Draws the sequencer pattern as a piano-roll grid and turns mouse gestures into edits of it. Each
 * read copies the notes out of the pattern under its lock into short-lived Note values, so
 * painting, hit tests and gestures work on a snapshot and never draw while holding the lock.
 * mouseDown() decides what a gesture is (stretch, move, paint or erase) and records it in
 * resizeIndex, pickedNote and paintMode; mouseDrag() carries it on, and mouseUp() ends a stretch.
 * Cell sizes come from resized(), and until it has run the gesture handlers return early.
 */
#include "ui/main/sequencer/SequencerDisplay.h"

#include "core/PluginState.h"
#include "engine/sequencer/SequencerSteps.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

namespace
{
const juce::Colour lineGrey { 0xff808080 };
const juce::Colour darkGrey { 0xff555555 };

// This rounds toward minus infinity, unlike plain division. Example: -5 / 16 gives quotient 0 with
// remainder -5, so the result is -1, a column left of the grid rather than column 0.
int floorDivide (int value, int divisor) noexcept
{
    const auto quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}
} // namespace

//==============================================================================
SequencerDisplay::SequencerDisplay() = default;

SequencerDisplay::~SequencerDisplay() = default;

//==============================================================================
std::vector<SequencerDisplay::Note> SequencerDisplay::readNotes() const
{
    std::vector<Note> notes;

    if (sequencerSteps == nullptr)
        return notes;

    // Room is made before the lock is taken, so the audio thread never waits for an allocation.
    notes.reserve ((size_t) sequencerSteps->getNumSteps() + 8);

    const juce::ScopedLock sl (sequencerSteps->getLock());

    // A step that getStep() does not return is skipped, so indexes here follow only the steps it
    // returns.
    for (int i = 0; i < sequencerSteps->getNumSteps(); ++i)
        if (auto* step = sequencerSteps->getStep (i))
            notes.push_back ({ step->column, step->row, step->length.load (std::memory_order_relaxed) });

    return notes;
}

bool SequencerDisplay::covers (const Note& note, int column, int row) noexcept
{
    // Example: column 3, length 2.0 covers 3 + (int) 1.9999, so columns 3 and 4. Length 0.5 covers
    // column 3 alone. The 0.0001 keeps a length of exactly 2 from reaching column 5.
    return note.row == row && column >= note.column && column <= note.column + (int) (note.length - 0.0001f);
}

int SequencerDisplay::noteIndexAt (int column, int row) const
{
    const auto notes = readNotes();

    for (size_t i = 0; i < notes.size(); ++i)
        if (covers (notes[i], column, row))
            return (int) i;

    return -1;
}

int SequencerDisplay::rightEdgeOf (const Note& note) const noexcept
{
    // Example: with columnWidth 30, column 3 and length 1.5 give 90 + 45 = 135.
    return (int) ((float) (columnWidth * note.column) + (float) columnWidth * note.length);
}

juce::Point<int> SequencerDisplay::getCellAt (int x, int y) const noexcept
{
    // Before resized() both sizes are 0, and (-1, -1) lies outside the grid.
    if (columnWidth <= 0 || rowHeight <= 0)
        return { -1, -1 };

    return { floorDivide (x, columnWidth), floorDivide (y, rowHeight) };
}

bool SequencerDisplay::isInsideGrid (juce::Point<int> cell) noexcept
{
    return juce::isPositiveAndBelow (cell.x, columns) && juce::isPositiveAndBelow (cell.y, rows);
}

int SequencerDisplay::playingStep() const noexcept
{
    // Without a state, -1 matches no column, so no step is highlighted.
    return pluginState != nullptr ? pluginState->currentStep.load (std::memory_order_relaxed) : -1;
}

void SequencerDisplay::sendSequenceChanged()
{
    listeners.call ([] (Listener& l) { l.sequenceChanged(); });
}

//==============================================================================
void SequencerDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto x = juce::roundToInt (e.position.x);
    const auto y = juce::roundToInt (e.position.y);

    // A stretch measures from the press point; each drag then moves lastX on.
    lastX = x;
    resizeIndex = -1;
    pickedNote = -1;
    paintMode = false;

    if (sequencerSteps == nullptr || columnWidth <= 0 || rowHeight <= 0)
        return;

    const auto cell = getCellAt (x, y);
    const auto notes = readNotes();

    if (e.mods.isLeftButtonDown())
    {
        // The stretch grab is tested before the cell, first match in pattern order. Example with
        // width 30: a note at column 3, length 1 ends at 120 and grabs 112 to 120, so a press on
        // pixel 120, the first pixel of column 4, stretches instead of adding.
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto edge = rightEdgeOf (notes[i]);

            if (notes[i].row == cell.y && x >= edge - resizeGrabWidth && x <= edge)
            {
                resizeIndex = (int) i;
                return;
            }
        }

        if (isInsideGrid (cell))
        {
            const auto index = noteIndexAt (cell.x, cell.y);

            if (index >= 0)
            {
                // The start cell is recorded so that the drag can find the note again by its
                // position.
                pickedNote = index;
                moveRow = cell.y;
                moveColumn = cell.x;
            }
            else
            {
                // The new note takes the current noteLength, and the drag that follows keeps
                // painting.
                sequencerSteps->addStep (cell.x, cell.y, noteLength, false);
                paintMode = true;
                sendSequenceChanged();
            }
        }
    }
    else if (e.mods.isRightButtonDown() && isInsideGrid (cell))
    {
        // A right press erases the first note that covers the cell.
        const auto index = noteIndexAt (cell.x, cell.y);

        if (index >= 0)
        {
            sequencerSteps->removeStep (index);
            sendSequenceChanged();
        }
    }

    repaint();
}

void SequencerDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // The threshold is the distance from the press, so once the pointer is 3 pixels away every
    // drag event acts.
    if (e.getDistanceFromDragStart() < dragThreshold || sequencerSteps == nullptr || columnWidth <= 0 || rowHeight <= 0)
        return;

    const auto x = e.x;
    auto cell = getCellAt (x, e.y);
    // A pointer left of or above the grid is clamped to column or row 0.
    cell = { juce::jmax (0, cell.x), juce::jmax (0, cell.y) };

    if (e.mods.isLeftButtonDown())
    {
        if (resizeIndex != -1)
        {
            // Past the last column the note stops growing.
            if (cell.x >= columns)
                return;

            const auto notes = readNotes();

            if (! juce::isPositiveAndBelow (resizeIndex, (int) notes.size()))
                return;

            // Example: columnWidth 30, length 1.0, pointer 15 pixels right of lastX gives 1.0 +
            // 0.5 = 1.5, clamped to 0.2 to 16.
            const auto length = juce::jlimit (minResizeLength, maxResizeLength,
                                              notes[(size_t) resizeIndex].length - (float) (lastX - x) / (float) columnWidth);

            // One whole value, under the pattern's lock: the sequencer reads it while it plays.
            sequencerSteps->setStepLength (resizeIndex, length);
            noteLength = length;
            // lastX moves on, so the next event adds only the new movement.
            lastX = x;
            repaint();
            sendSequenceChanged();
            return;
        }

        // A moved note waits until the pointer has left the cells it covers, and never lands on
        // another note; painting skips covered cells.
        if (noteIndexAt (cell.x, cell.y) >= 0)
            return;

        if (paintMode)
        {
            // Cells clamped beyond the right or bottom edge add nothing.
            if (isInsideGrid (cell))
            {
                sequencerSteps->addStep (cell.x, cell.y, noteLength, false);
                sendSequenceChanged();
            }

            repaint();
            return;
        }

        if (pickedNote != -1)
        {
            if (isInsideGrid (cell) && (cell.x != moveColumn || cell.y != moveRow))
            {
                // The note is found again by its current cell, not by pickedNote, because the
                // remove and add below can change the indexes.
                const auto index = noteIndexAt (moveColumn, moveRow);

                if (index >= 0)
                {
                    // The moved note keeps its length.
                    const auto length = readNotes()[(size_t) index].length;
                    sequencerSteps->removeStep (index);
                    sequencerSteps->addStep (cell.x, cell.y, length, false);
                }

                moveColumn = cell.x;
                moveRow = cell.y;
            }

            // The first argument is always 0.
            listeners.call ([&e] (Listener& l) { l.noteDragged (0, e); });
            sendSequenceChanged();
            repaint();
        }

        return;
    }

    if (e.mods.isRightButtonDown())
    {
        if (isInsideGrid (cell) && ! paintMode)
        {
            const auto index = noteIndexAt (cell.x, cell.y);

            if (index >= 0)
            {
                sequencerSteps->removeStep (index);
                sendSequenceChanged();
            }
        }

        repaint();
    }
}

void SequencerDisplay::mouseUp (const juce::MouseEvent&)
{
    // The other gesture fields are reset by the next mouseDown().
    resizeIndex = -1;
}

void SequencerDisplay::mouseMove (const juce::MouseEvent& e)
{
    auto cursor = juce::MouseCursor::NormalCursor;

    if (rowHeight > 0)
    {
        // The row comes from truncating division, with anything above the grid clamped to row 0.
        const auto row = juce::jmax (0, e.y / rowHeight);

        for (const auto& note : readNotes())
        {
            if (note.row != row)
                continue;

            const auto edge = rightEdgeOf (note);

            // When notes in a row overlap, the last one in pattern order decides the cursor.
            if (e.x >= edge - resizeGrabWidth && e.x <= edge)
                cursor = juce::MouseCursor::RightEdgeResizeCursor;
            else if ((float) edge - (float) columnWidth * note.length < (float) e.x && e.x < edge - resizeGrabWidth)
                cursor = juce::MouseCursor::DraggingHandCursor;
        }
    }

    setMouseCursor (cursor);
}

//==============================================================================
void SequencerDisplay::resized()
{
    // Truncating: a grid 810 wide gives columns of 50, and the last 10 pixels are left outside the
    // grid.
    columnWidth = (int) ((float) getWidth() / (float) columns);
    rowHeight = (int) ((float) getHeight() / (float) rows);
}

void SequencerDisplay::paint (juce::Graphics& g)
{
    // Lines and shading stop at the grid's own extent, not at the component's edge.
    const auto gw = columns * columnWidth;
    const auto gh = rows * rowHeight;
    // The accent colour is read on every paint, so a change of look-and-feel shows at the next
    // repaint.
    accentColour = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    g.setColour (lineGrey);
    g.drawRect (0, 0, gw - 1, gh, 1);

    // The octaves.
    g.setColour (darkGrey.withAlpha ((juce::uint8) 0x66));

    // Rows 0, 12 and 24 are the offsets +12, 0 and -12.
    for (auto r : { 0, 12, 24 })
        g.fillRect (0, r * rowHeight, gw, rowHeight);

    g.setColour (lineGrey);
    g.setFont (juce::Font (20.0f));

    for (int i = 1; i <= rows; ++i)
    {
        const auto row = i - 1;
        // Row 0 is labelled "+12", row 12 "0" and row 24 "-12".
        const auto offset = 12 - row;
        g.fillRect (0, i * rowHeight, gw, 1);
        g.drawText (offset > 0 ? "+" + juce::String (offset) : juce::String (offset),
                    2, row * rowHeight - 2, 46, 20, juce::Justification::centredRight, false);
    }

    // Each channel is scaled to 5/6 of the accent, so a red of 240 becomes 200; alpha is kept.
    const auto barColour = juce::Colour ((juce::uint8) (accentColour.getRed() * 0.8333333),
                                         (juce::uint8) (accentColour.getGreen() * 0.8333333),
                                         (juce::uint8) (accentColour.getBlue() * 0.8333333),
                                         accentColour.getAlpha());
    const auto playing = playingStep();

    for (int i = 0; i < columns; ++i)
    {
        // The darker lines at columns 4, 8 and 12 mark every fourth step.
        g.setColour ((i == 4 || i == 8 || i == 12) ? barColour : lineGrey);
        g.fillRect (i * columnWidth, 0, 1, gh);

        if (i == playing)
        {
            g.setColour (accentColour.withAlpha (0.25f));
            g.fillRect (i * columnWidth, 0, columnWidth, gh);
        }
    }

    for (const auto& note : readNotes())
    {
        // The width is truncated, and the fill sits 1 pixel inside the outline.
        const auto width = (int) ((float) columnWidth * note.length);
        g.setColour (accentColour);
        g.fillRect (columnWidth * note.column + 1, rowHeight * note.row + 1, width - 1, rowHeight - 2);
        g.setColour (darkGrey);
        g.drawRect (columnWidth * note.column, rowHeight * note.row, width, rowHeight, 1);
    }

    if (sequencerSteps != nullptr)
    {
        // Example: a step count of 12 shades columns 12 to 15. The count is clamped, so 0 shades
        // the whole grid and 20 shades nothing.
        const auto stepCount = juce::jlimit (0, columns, sequencerSteps->getStepCount());
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (columnWidth * stepCount, 0, columnWidth * (columns - stepCount), gh);
    }
}
