#pragma once

#include "ui/main/sequencer/SequencerDisplay.h"
#include "engine/sequencer/SequencerSteps.h"
#include "ui/toolkit/ImageToggleButton.h"
#include "ui/toolkit/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace quillon
{
class PluginState;
}

/** The full sequencer editor that the sequencer strip reveals when it opens: the piano-roll grid
    in a viewport, the "Speed" and "Steps" knobs (bound to "seqSpeed" and "seqSteps"), the "Lock"
    switch that keeps the pattern and the sequencer settings across preset loads, "Clear Notes"
    and "Save...", which writes the pattern as a ".seq" file.

    Threads: [message thread] for everything. A pattern loaded on another thread (a host's state
    load) reaches the knobs through a message. The 66 ms timer reads the playing step lock-free.
*/
class StepSequencerUI : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public quillon::SequencerSteps::Listener,
                        public juce::Timer,
                        public SequencerDisplay::Listener,
                        private juce::AsyncUpdater
{
public:
    /** Builds the children and starts the timer. */
    StepSequencerUI();
    ~StepSequencerUI() override;

    static constexpr int timerIntervalMs = 66;

    /** Left and top margin of the grid's viewport, in pixels. */
    static constexpr int gridMargin = 8;

    /** The extension of pattern files, and the folder of the data folder that holds them. */
    static constexpr const char* patternExtension = quillon::SequencerSteps::fileExtension;
    static constexpr const char* sequencesFolderName = "Sequences";

    //==============================================================================
    /** Called once, after the strip got the pattern: takes the plug-in state's pattern, joins the
        grid's and the pattern's listeners, binds the knobs and sets the "Lock" switch from the
        processor's sequencer lock, which the switch sets from then on (when one is given). The
        pattern's speed and step count follow the knobs from here on. */
    void setUp (quillon::PluginState& state, std::atomic<bool>* sequencerLocked = nullptr);

    /** The "Steps" knob takes the step count (with a synchronous notification, so "seqSteps"
        follows) and so does the pattern: the knob's value once it is bound, since the parameter's
        range decides what the sequencer plays. */
    void setLengthsValue (float stepCount);

    //==============================================================================
    /** "Save...": creates the data folder's "Sequences" folder when missing and opens the save
        dialog there, asynchronously; the choice goes to saveDialogFinished(). */
    void showSaveDialog();

    /** The end of the save dialog: File() (cancelled) does nothing. Otherwise the pattern is saved
        as patternFileFor (chosen); when that completed name is not the one the dialog confirmed
        and the file exists, the user is asked first. */
    void saveDialogFinished (const juce::File& chosen);

    /** Writes the pattern (with the knobs' speed and step count) to the file; a failure is shown
        in an alert and answered. */
    juce::Result writePatternFile (const juce::File& file);

    /** The file a dialog choice stands for: its name made a legal plain file name inside the
        chosen folder, with ".seq" appended when missing (an extension in other capitals is
        replaced). File() when no usable name is left. */
    static juce::File patternFileFor (const juce::File& chosen);

    /** The plug-in state's data folder's "Sequences" folder (File() before setUp). */
    juce::File getSequencesFolder() const;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void stepsChanged() override;
    void timerCallback() override;
    void noteDragged (int, const juce::MouseEvent&) override;
    void resized() override;

    //==============================================================================
    SequencerDisplay& getGrid() noexcept { return *grid; }
    juce::Viewport& getViewport() noexcept { return *viewport; }
    quillon::Knob& getSpeedKnob() noexcept { return *speedKnob; }
    quillon::Knob& getStepsKnob() noexcept { return *stepsKnob; }
    quillon::ImageToggleButton& getLockButton() noexcept { return *lockButton; }
    quillon::ImageToggleButton& getClearButton() noexcept { return *clearButton; }
    quillon::ImageToggleButton& getSaveButton() noexcept { return *saveButton; }
    juce::Label& getSpeedLabel() noexcept { return *speedLabel; }
    juce::Label& getStepsLabel() noexcept { return *stepsLabel; }

private:
    void handleAsyncUpdate() override;
    void refreshFromPattern();
    void showSaveFailure (const juce::Result& result);

    std::unique_ptr<SequencerDisplay> grid;
    std::unique_ptr<juce::Viewport> viewport;
    int lastStep = -1;
    quillon::SequencerSteps* sequencerSteps = nullptr;
    quillon::PluginState* pluginState = nullptr;
    std::atomic<bool>* processorLock = nullptr;
    std::unique_ptr<quillon::Knob> speedKnob, stepsKnob;
    std::unique_ptr<quillon::ImageToggleButton> lockButton, clearButton, saveButton;
    std::unique_ptr<juce::Label> speedLabel, stepsLabel;
    int rowHeight = 0;
    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerUI)
};
