#pragma once

#include "ui/toolkit/ImageToggleButton.h"

namespace quillon
{
class PluginState;
class SequencerSteps;
} // namespace quillon

/** The miniature of the note pattern in the sequencer strip: the notes, the playing step, a
    downward chevron and the pattern's name. It is a toggle whose state says whether the sequencer
    editor is open; a click opens or closes it.

    Threads: [message thread]. The pattern is read under its lock, the playing step lock-free.
*/
class SequencerMiniDisplay : public quillon::ImageToggleButton
{
public:
    SequencerMiniDisplay();
    ~SequencerMiniDisplay() override;

    /** The plug-in state (the playing step) and the pattern drawn; both outlive the miniature. */
    quillon::PluginState* pluginState = nullptr;
    quillon::SequencerSteps* sequencerSteps = nullptr;

    /** The text drawn over the notes; repaints. */
    void setPatternName (const juce::String& name);
    const juce::String& getPatternName() const noexcept { return patternName; }

    static constexpr int columns = 16;
    static constexpr int rows = 25;

    /** Height of a drawn note in pixels, at least. */
    static constexpr int minNoteHeight = 3;

    void resized() override;

protected:
    /** Draws the miniature in place of the image button's pictures. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String patternName;
    int margin = 0;
    int columnWidth = 0, rowHeight = 0;
    juce::Colour noteColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerMiniDisplay)
};
