#pragma once

#include "engine/oscillators/Wavetable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillon
{

class PluginState;

/** A small picture of one table: the curve in the accent colour on the popup menu's background,
    lighter when it is the current table or under the mouse. The preview menu of the wave display
    shows one per table.

    [message thread] Everything. tableData must stay valid while the component may paint (the menu
    keeps its preview tables until it has closed).
*/
class WaveformDisplay : public juce::Component
{
public:
    WaveformDisplay() = default;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Samples of the table (not owned; null draws the background only) and their count. */
    int tableSize = 2048;
    const float* tableData = nullptr;

    bool isCurrent = false;
    bool isHovered = false;

    /** Set for a table whose file could not be read ("Name-MISSING"): drawn over the preview. */
    juce::String missingText;
};

//==============================================================================
/** Shows the single-cycle table of an oscillator or LFO as a filled waveform and lets the user pick
    another table: a click opens a menu of small previews of every table in the table folder
    (naturally sorted, the current one marked), and the "<" and ">" arrows that appear under the
    mouse step through the same list from the table last chosen here. It observes its table and
    shows the table's name; hovering darkens the display and names a missing table.

    The list the arrows and the menu use is the table's list of selectable names (the plug-in
    state's folder scan) in natural order; the preview tables are read from the table's folder, or
    the plug-in state's wavetable folder when a state is given.

    [message thread] Everything. A change of the table reported on another thread (a host state
    load) is taken up asynchronously on the message thread. Loading a table swaps its data under
    the processor's callback lock (see Wavetable), so the audio thread never reads a buffer being
    replaced.
*/
class WaveDisplaySelector : public juce::Button,
                            public juce::Button::Listener,
                            public Wavetable::Listener,
                            public juce::Slider::Listener,
                            public juce::Timer,
                            private juce::AsyncUpdater
{
public:
    WaveDisplaySelector();
    ~WaveDisplaySelector() override;

    /** Observes and edits the table (not owned; it must outlive the selector or be replaced
        first). Null is ignored. */
    void setWavetable (Wavetable* table);
    Wavetable* getWavetable() const noexcept { return wavetable; }

    /** The names the arrows step through and the menu lists: the table's selectable names in
        natural order (empty without a table). */
    juce::StringArray getSortedNames() const;

    /** What a preview menu draws: one table and one preview per name. It must outlive the menu. */
    struct PreviewItems
    {
        juce::OwnedArray<Wavetable> tables;
        juce::OwnedArray<WaveformDisplay> displays;
    };

    /** Builds the preview menu: one preview item per name of getSortedNames(), item id =
        position + 1, the item of the current name marked (none when it is not in the list). */
    juce::PopupMenu createPreviewMenu (const juce::String& current, PreviewItems& items);

    /** Reads one preview table per name from the table folder. A file that is missing or damaged
        gives a flat table marked missing and never stops the others. */
    void loadPreviewTables (const juce::StringArray& names, juce::OwnedArray<Wavetable>& previewTables) const;

    /** Opens the preview menu below the display (asynchronously); the choice goes to
        previewMenuItemChosen(). */
    void showPreviewMenu (const juce::String& current);

    /** The action of the preview menu: item id = position in getSortedNames() + 1; 0 (dismissed)
        or an id outside the list changes nothing. Then the hover state is cleared. */
    void previewMenuItemChosen (int itemId);

    /** Loads the named table through the table and tells its listeners. */
    void loadTable (juce::String tableName);

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void wavetableChanged (Wavetable*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    //==============================================================================
    /** The table shown (not owned), null until setWavetable(). */
    Wavetable* wavetable = nullptr;

    /** Set by the owning panel; the preview menu reads its wavetable folder. */
    PluginState* pluginState = nullptr;

    /** The name shown and marked in the menu. */
    juce::String currentName;

    /** Position of the last table chosen here in getSortedNames(); the arrows step from it. */
    float currentIndex = 0.0f;

    juce::TextButton previousButton { "<" }, nextButton { ">" };

    bool hovered = false;

    /** Darken on hover, and name a missing table. */
    bool showNameOnHover = true;

    /** Draw the light-grey rounded frame. */
    bool drawOutline = true;

    /** Ideal size of each preview item in the menu. */
    float previewItemWidth = 200.0f, previewItemHeight = 100.0f;

    /** One-pole smoothing of the drawn curve: 1 is none, smaller values round it more. */
    bool smoothingOn = false;
    float smoothing = 1.0f;

    /** Where in the table the drawing starts, as a proportion of its length. */
    float phaseOffset = 0.0f;

    /** Draw the zero line. */
    bool drawCentreLine = false;

private:
    void handleAsyncUpdate() override;
    void setHovered (bool shouldBeHovered);
    void step (int direction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplaySelector)
};

} // namespace quillon
