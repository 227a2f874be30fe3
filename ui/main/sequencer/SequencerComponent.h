#pragma once

#include "ui/main/sequencer/SequencerMiniDisplay.h"
#include "ui/main/sequencer/StepSequencerUI.h"

#include <juce_audio_basics/juce_audio_basics.h>

class SampleLoaderButton;

/** The sequencer strip at the top of the main window: the sequencer's on/off switch, the
    miniature of the pattern (a click opens or closes the sequencer editor below it), and "Load",
    "<" and ">", which load pattern files from the data folder's "Sequences" folder from a menu or
    one after the other.

    Opening grows the strip from its closed height to 808 pixels in four 50 ms steps, over the
    panels beneath; closing shrinks it back to 48.

    Threads: [message thread]. A pattern loaded on another thread (a host's state load) reaches
    the strip through a message.
*/
class SequencerComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::Timer,
                           public quillon::SequencerSteps::Listener,
                           public SequencerDisplay::Listener,
                           private juce::AsyncUpdater
{
public:
    /** Builds the children, starts the 50 ms timer; not opaque. */
    SequencerComponent();
    ~SequencerComponent() override;

    static constexpr int collapsedHeight = 48;
    static constexpr int expandedHeight = 808;
    static constexpr int timerIntervalMs = 50;
    static constexpr int animationSteps = 4;

    /** The owner's wiring, once, right after construction: the strip, its editor and its
        miniature take the plug-in state's pattern, the strip listens to the pattern, the editor is
        set up on the state and the processor's sequencer lock (when given), and the switch is
        bound to "seqOn". */
    void setUp (quillon::PluginState& state, std::atomic<bool>* sequencerLocked = nullptr);

    /** The main window's sample field, paused while the editor is open; may stay null. */
    SampleLoaderButton* sampleButton = nullptr;

    //==============================================================================
    /** Refreshes the list of pattern files: the "*.seq" files directly in the data folder's
        "Sequences" folder, sorted by full path. */
    void listSequenceFiles();

    /** The Load menu: lists the files afresh; item k + 1 is the file at k of getPatternFiles(),
        named without folder and extension, ticked when it is the pattern last loaded here. */
    juce::PopupMenu createPatternMenu();

    /** Shows the Load menu at the mouse, asynchronously; the choice goes to patternMenuItemChosen(). */
    void showPatternMenu();

    /** Loads the file behind a menu item; 0 (dismissed) or an unknown id does nothing. */
    bool patternMenuItemChosen (int itemId);

    /** ">" and "<": the next or previous file of the last listed ones, when there is one. */
    bool loadNextPattern();
    bool loadPreviousPattern();

    /** Loads the file at index of getPatternFiles() and shows its name. A file that does not load
        leaves the pattern and the name of the last one, and the miniature says it failed; the
        position still moves to it, so the arrows can step past it. */
    bool loadPatternAt (int index);

    const juce::StringArray& getPatternFiles() const noexcept { return patternFiles; }
    int getPatternIndex() const noexcept { return patternIndex; }
    const juce::String& getCurrentPatternName() const noexcept { return currentPatternName; }

    /** The data folder's "Sequences" folder (File() before setUp). */
    juce::File getSequencesFolder() const;

    /** The editor is open (or opening). */
    bool isExpanded() const noexcept { return expanded; }

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void stepsChanged() override;
    void sequenceChanged() override;
    void noteDragged (int, const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    StepSequencerUI& getEditor() noexcept { return *editor; }
    SequencerMiniDisplay& getMiniDisplay() noexcept { return *miniDisplay; }
    quillon::ImageToggleButton& getOnButton() noexcept { return *onButton; }
    quillon::ImageToggleButton& getLoadButton() noexcept { return *loadButton; }
    quillon::ImageToggleButton& getPreviousButton() noexcept { return *previousButton; }
    quillon::ImageToggleButton& getNextButton() noexcept { return *nextButton; }

private:
    void handleAsyncUpdate() override;
    void refreshFromPattern();
    void showPatternName();

    juce::Rectangle<int> lastArea;
    juce::String currentPatternName { "---" };
    juce::StringArray patternFiles;
    int patternIndex = 0;
    std::unique_ptr<StepSequencerUI> editor;
    quillon::PluginState* pluginState = nullptr;
    quillon::SequencerSteps* sequencerSteps = nullptr;
    bool expanded = false;
    std::unique_ptr<quillon::ImageToggleButton> onButton;
    std::unique_ptr<SequencerMiniDisplay> miniDisplay;
    std::unique_ptr<quillon::ImageToggleButton> loadButton, previousButton, nextButton;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> heightAnimation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerComponent)
};
