/*
 * Paints the sequencer strip's miniature as a toggle button. It draws a tinted column for the
 * playing step, read lock-free from the plug-in state, and the pattern's notes, copied under the
 * pattern's lock. On top come a chevron whose stroke and backdrop change on hover, and the pattern
 * name. resized() fixes the column width that painting uses, so notes land in their columns only
 * after the first layout.
 */
#include "ui/main/sequencer/SequencerMiniDisplay.h"

#include "core/PluginState.h"
#include "engine/sequencer/SequencerSteps.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <vector>

SequencerMiniDisplay::SequencerMiniDisplay()
{
    // Hover changes must repaint the button, since the chevron and the backdrop are drawn
    // differently while hovered.
    setRepaintsOnMouseActivity (true);
}

SequencerMiniDisplay::~SequencerMiniDisplay() = default;

void SequencerMiniDisplay::setPatternName (const juce::String& name)
{
    patternName = name;
    repaint();
}

void SequencerMiniDisplay::resized()
{
    // Integer division over the 16 columns: for example 330 pixels wide gives columns of 20,
    // leaving 10 pixels unused at the right.
    columnWidth = (int) (getWidth() / columns);
    rowHeight = (int) (getHeight() / rows);
}

void SequencerMiniDisplay::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto accent = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    const auto h = (float) height / (float) rows;
    noteColour = accent.withAlpha ((juce::uint8) 230);

    // -1 without a state, which the range check below treats as no playing step, so no column is
    // tinted.
    const auto playing = pluginState != nullptr ? pluginState->currentStep.load (std::memory_order_relaxed) : -1;

    if (juce::isPositiveAndBelow (playing, columns))
    {
        g.setColour (noteColour.withAlpha (0.25f));
        g.fillRect (margin + playing * columnWidth, margin, columnWidth, height);
    }

    if (sequencerSteps != nullptr)
    {
        struct Note
        {
            int column, row;
            float length;
        };

        std::vector<Note> notes;
        // Notes are copied out first so the drawing below runs outside the pattern's lock. The
        // extra 8 only pads the reservation.
        notes.reserve ((size_t) sequencerSteps->getNumSteps() + 8);

        {
            const juce::ScopedLock sl (sequencerSteps->getLock());

            for (int i = 0; i < sequencerSteps->getNumSteps(); ++i)
                if (auto* step = sequencerSteps->getStep (i))
                    notes.push_back ({ step->column, step->row, step->length.load (std::memory_order_relaxed) });
        }

        g.setColour (noteColour);

        // A row is under 2 pixels high here: a note drawn one row tall would all but vanish at the
        // window's default half size.
        const auto noteHeight = juce::jmax ((int) h, minNoteHeight);

        // Notes of the lowest rows are lifted to stay whole inside the miniature.
        const auto lowestTop = juce::jmax (margin, height - margin - noteHeight);

        // Worked example at 50 pixels high: h is 2.0, noteHeight is 3 and lowestTop is 47, so a
        // note on row 24 would start at 49 and is clamped to 47. A note of length 0.5 in 20-pixel
        // columns is 9 pixels wide.
        for (const auto& note : notes)
            g.fillRect (columnWidth * note.column + margin + 1,
                        juce::jmin (margin + (int) ((float) note.row * h) + 1, lowestTop),
                        (int) ((float) columnWidth * note.length) - 1, noteHeight);
    }

    juce::Path chevron;
    chevron.startNewSubPath ((float) (width - 27), (float) (height / 2 - 2));
    chevron.lineTo ((float) (width - 20), (float) (height / 2 + 3));
    chevron.lineTo ((float) (width - 13), (float) (height / 2 - 2));

    if (isHovered())
    {
        g.setColour (accent.withAlpha ((juce::uint8) 76));
        g.fillRect (2, 2, width - 4, height - 4);
        g.setColour (accent.withAlpha ((juce::uint8) 230));
        g.strokePath (chevron, juce::PathStrokeType (5.0f));
    }
    else
    {
        g.setColour (accent.withAlpha ((juce::uint8) 204));
        g.strokePath (chevron, juce::PathStrokeType (4.0f));
    }

    // The name is drawn last so it sits over the notes, the playing column and the chevron.
    g.setColour (juce::Colour (0xffd3d3d3));
    g.setFont (juce::Font (24.0f));
    g.drawText (patternName, 4, 0, width, height, juce::Justification::centredLeft, true);
}
