/*
 * Runs the sequencer editor. The constructor builds the knobs, buttons and a viewport around the
 * grid, and setUp() binds them to one plug-in state and its pattern. Listener callbacks then keep
 * knobs, pattern and grid in step: knob moves write speed and step count into the pattern, and a
 * pattern change coming back moves the knobs, directly on the message thread or through an async
 * update otherwise. A 66 ms timer repaints when the playing step changes. Saving runs through an
 * async file chooser, a name cleanup, an optional replace prompt and the file write, with failures
 * shown in alerts.
 */
#include "ui/main/sequencer/StepSequencerUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

namespace
{
const juce::Colour lightGrey { 0xffd3d3d3 };

/** A parameter's value in the units of its bound slider. */
double sliderValueOf (quillon::PluginState& state, const juce::String& parameterID)
{
    // The parameter's normalised 0..1 value is mapped back through its range, giving the value a
    // bound slider shows.
    auto* parameter = state.getParameter (parameterID);
    return (double) parameter->getNormalisableRange().convertFrom0to1 (parameter->getValue());
}
} // namespace

//==============================================================================
StepSequencerUI::StepSequencerUI()
{
    const auto smallKnobs = quillon::ProductImages::get (quillon::ProductImages::smallKnobStrip);

    speedKnob = std::make_unique<quillon::Knob>();
    stepsKnob = std::make_unique<quillon::Knob>();

    // Both knobs share style, image and listener, so every move of either one reaches
    // sliderValueChanged().
    for (auto* knob : { speedKnob.get(), stepsKnob.get() })
    {
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 40, 10);
        knob->addListener (this);
        knob->setKnobImage (smallKnobs, true);
        addAndMakeVisible (*knob);
    }

    speedKnob->setTooltip ("Set the speed of the sequencer. First number represents the number of bars and the second "
                           "number represents beats. So for instance 1/4 means 4 beats per bar. The T in 1/4T stands for "
                           "triplets while the D in 1/4D dotted timings. ");
    stepsKnob->setTooltip ("Set the number of steps this sequence will loop over.");

    speedLabel = std::make_unique<juce::Label> ("speedLabel", "Speed");
    stepsLabel = std::make_unique<juce::Label> ("stepsLabel", "Steps");

    for (auto* label : { speedLabel.get(), stepsLabel.get() })
    {
        label->setFont (juce::Font (25.0f));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, lightGrey);
        // The labels let clicks pass to whatever lies beneath them.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    lockButton = std::make_unique<quillon::ImageToggleButton>();
    clearButton = std::make_unique<quillon::ImageToggleButton>();
    saveButton = std::make_unique<quillon::ImageToggleButton>();
    lockButton->setButtonText ("Lock");
    clearButton->setButtonText ("Clear Notes");
    saveButton->setButtonText ("Save...");
    // Clear and Save act as momentary buttons; only Lock keeps a toggle state.
    clearButton->setClickingTogglesState (false);
    saveButton->setClickingTogglesState (false);

    lockButton->setTooltip ("Lock the sequencer during preset change. When lock is enabled the sequencer will keep its "
                            "current settings when changing preset. So any settings from another preset will be ignored. "
                            "Useful when you have a nice sequence going and want to change the sound only. ");
    clearButton->setTooltip ("Clear all the notes in the sequencer.");
    saveButton->setTooltip ("Save a custom sequencer preset. Defaults to the current expansion folder being used. But can "
                            "be saved to another expansion by browsing to the other expansions Sequencer folder.");

    // Every button reports clicks to buttonClicked(), which tells them apart by pointer.
    for (auto* button : { lockButton.get(), clearButton.get(), saveButton.get() })
    {
        button->getProperties().set ("Colour2", true);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    grid = std::make_unique<SequencerDisplay>();
    viewport = std::make_unique<juce::Viewport>();
    // With false, the viewport shows the grid without owning it; the unique_ptr member keeps
    // ownership.
    viewport->setViewedComponent (grid.get(), false);
    // There are no scroll bars, so scrolling happens only through the auto-scroll in
    // noteDragged().
    viewport->setScrollBarsShown (false, false);
    addAndMakeVisible (*viewport);

    // The timer runs from construction, but timerCallback() returns at once until setUp() supplies
    // a state.
    startTimer (timerIntervalMs);
}

StepSequencerUI::~StepSequencerUI()
{
    // The timer and any queued async update are stopped first, so no callback reaches members that
    // are being torn down.
    stopTimer();
    cancelPendingUpdate();

    if (sequencerSteps != nullptr)
        sequencerSteps->removeListener (this);

    grid->removeListener (this);
    // The grid, which the viewport does not own, is detached before either object is destroyed.
    viewport->setViewedComponent (nullptr, false);
}

//==============================================================================
void StepSequencerUI::setUp (quillon::PluginState& state, std::atomic<bool>* sequencerLocked)
{
    pluginState = &state;
    // The processor flag is kept so the Lock switch can write it as well; it may be null.
    processorLock = sequencerLocked;

    if (processorLock != nullptr)
        lockButton->setToggleState (processorLock->load(), juce::dontSendNotification);

    sequencerSteps = &state.getSequencerSteps();
    // The grid gets the same pattern and state pointers, so it reads exactly what this editor
    // writes.
    grid->sequencerSteps = sequencerSteps;
    grid->pluginState = pluginState;
    grid->addListener (this);
    sequencerSteps->addListener (this);

    state.attachSlider (ParameterIDs::seqSpeed, *speedKnob);
    state.attachSlider (ParameterIDs::seqSteps, *stepsKnob);

    // The pattern carries the knobs' speed from the start, so a pattern drawn now and saved
    // reloads at the speed it was drawn at.
    sequencerSteps->setSpeed (speedKnob->getValue());
    setLengthsValue ((float) stepsKnob->getValue());
}

void StepSequencerUI::setLengthsValue (float stepCount)
{
    // The synchronous notification runs sliderValueChanged() before this returns, so the parameter
    // and the pattern have already taken the knob's value.
    stepsKnob->setValue ((double) stepCount, juce::sendNotificationSync);

    // Once bound, the knob holds what the sequencer plays (its range may be narrower than the
    // pattern's); the grid must shade the same steps.
    const auto count = pluginState != nullptr ? stepsKnob->getValue() : (double) stepCount;

    if (sequencerSteps != nullptr)
        sequencerSteps->setStepCount ((int) (count + 0.499));

    repaint();
}

//==============================================================================
void StepSequencerUI::buttonClicked (juce::Button* button)
{
    if (button == lockButton.get())
    {
        // The switch has already toggled when the click arrives, so its state is the new lock
        // value.
        const auto locked = lockButton->getToggleState();

        // The state's flag and the processor's flag are both written so they cannot disagree.
        if (pluginState != nullptr)
            pluginState->sequenceLocked.store (locked);

        if (processorLock != nullptr)
            processorLock->store (locked);
    }
    else if (button == clearButton.get())
    {
        if (sequencerSteps != nullptr)
            sequencerSteps->clearSteps();

        // Clearing changes the notes without any knob move, so the grid is told directly.
        grid->sendSequenceChanged();
        repaint();
    }
    else if (button == saveButton.get())
    {
        showSaveDialog();
    }
}

void StepSequencerUI::sliderValueChanged (juce::Slider* slider)
{
    // Knob moves that arrive before setUp() are ignored.
    if (sequencerSteps == nullptr)
        return;

    if (slider == speedKnob.get())
    {
        sequencerSteps->setSpeed (speedKnob->getValue());
    }
    else if (slider == stepsKnob.get())
    {
        sequencerSteps->setStepCount ((int) (stepsKnob->getValue() + 0.499));
        // The grid shades the played steps, so it repaints whenever their count changes.
        grid->repaint();
    }
}

void StepSequencerUI::stepsChanged()
{
    // A host may load a state on a thread of its own: the knobs move on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshFromPattern();
    else
        triggerAsyncUpdate();
}

void StepSequencerUI::handleAsyncUpdate()
{
    refreshFromPattern();
}

void StepSequencerUI::refreshFromPattern()
{
    if (sequencerSteps == nullptr)
        return;

    // With async notifications, the knobs' sliderValueChanged() calls run later from the message
    // loop, and only if the values changed. Those calls write the same values back into the
    // pattern.
    speedKnob->setValue (sequencerSteps->getSpeed(), juce::sendNotificationAsync);
    stepsKnob->setValue ((double) sequencerSteps->getStepCount(), juce::sendNotificationAsync);
    repaint();
}

void StepSequencerUI::timerCallback()
{
    if (pluginState == nullptr)
        return;

    // A relaxed load is enough, since only this one value is read and no other data depends on it.
    const auto step = pluginState->currentStep.load (std::memory_order_relaxed);

    // lastStep starts at -1, so the first step read after setUp() always triggers a repaint.
    if (step != lastStep)
    {
        lastStep = step;
        repaint();
        grid->sendSequenceChanged();
    }
}

void StepSequencerUI::noteDragged (int, const juce::MouseEvent& event)
{
    // Scrolls only while the pointer is above or below the viewport.
    const auto e = event.getEventRelativeTo (viewport.get());
    // The mouse x is fixed at 5, inside the viewport, so only vertical scrolling can happen. The
    // speed is one row height per drag event, and at least 1 pixel.
    viewport->autoScroll (5, e.y, 0, juce::jmax (1, rowHeight));
}

void StepSequencerUI::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The bottom 90 pixels hold the knobs and buttons, and the rest is split into 25 rows: for
    // example 590 pixels high gives rows of 20. A window shorter than 90 pixels clamps the row
    // height to 0.
    rowHeight = juce::jmax (0, (h - 90) / 25);

    grid->setSize (juce::jmax (0, w - 14), SequencerDisplay::rows * rowHeight);
    viewport->setBounds (gridMargin, gridMargin, juce::jmax (0, w - 14), SequencerDisplay::rows * rowHeight);
    viewport->setScrollBarsShown (false, false);

    // The controls sit at fixed x positions and are placed by their distance from the bottom edge.
    speedKnob->setBounds (610, h - 92, 50, 50);
    speedLabel->setBounds (596, h - 49, 78, 40);
    stepsKnob->setBounds (682, h - 92, 50, 50);
    stepsLabel->setBounds (670, h - 49, 78, 40);
    lockButton->setBounds (76, h - 64, 90, 32);
    clearButton->setBounds (176, h - 64, 140, 32);
    saveButton->setBounds (362, h - 64, 140, 32);
}

//==============================================================================
juce::File StepSequencerUI::getSequencesFolder() const
{
    if (pluginState == nullptr)
        return {};

    // Before setUp() this returns File(), and showSaveDialog() then creates no folder.
    return pluginState->getDataFolder().getChildFile (sequencesFolderName);
}

juce::File StepSequencerUI::patternFileFor (const juce::File& chosen)
{
    // A cancelled choice, File(), maps to File().
    if (chosen == juce::File())
        return {};

    // The dialog's answer is a full path; only its last part is a name, and it may not climb out
    // of the folder or carry separators of another system.
    auto name = juce::File::createLegalFileName (chosen.getFileName()).trim();

    // The extension is dropped in any capitals, and trimEnd() removes a space left before it. For
    // example "Groove .SEQ" becomes "Groove", while a bare ".seq" leaves an empty name.
    if (name.endsWithIgnoreCase (patternExtension))
        name = name.dropLastCharacters (juce::String (patternExtension).length()).trimEnd();

    // An empty name, or one the folder listing would hide, names no pattern.
    if (name.isEmpty() || name.startsWithChar ('.'))
        return {};

    // Only the chosen folder is kept from the dialog's path, and the name always gets the pattern
    // extension.
    return chosen.getParentDirectory().getChildFile (name + patternExtension);
}

void StepSequencerUI::showSaveDialog()
{
    auto folder = getSequencesFolder();

    if (folder != juce::File())
        folder.createDirectory();

    // The chooser is a member so it stays alive while the async dialog is open; starting a new
    // save replaces it.
    saveChooser = std::make_unique<juce::FileChooser> ("Save...", folder, "*.seq", true);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis = SafePointer<StepSequencerUI> (this)] (const juce::FileChooser& chooser) {
                                  // If the editor has been destroyed by the time the dialog ends,
                                  // the SafePointer is null and the choice is dropped.
                                  if (safeThis != nullptr)
                                      safeThis->saveDialogFinished (chooser.getResult());
                              });
}

void StepSequencerUI::saveDialogFinished (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto file = patternFileFor (chosen);

    if (file == juce::File())
    {
        showSaveFailure (juce::Result::fail ("\"" + chosen.getFileName() + "\" is no usable pattern name."));
        return;
    }

    // The dialog warned about the name it was given, not about the one completed here.
    if (file != chosen && file.exists())
    {
        // This prompt only appears when the name was changed and the changed file exists. When
        // file equals chosen, the dialog's own overwrite warning already covered it.
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                          .withTitle ("Save...")
                                          .withMessage ("\"" + file.getFileName() + "\" already exists. Do you want to replace it?")
                                          .withButton ("Replace")
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (this),
                                      [safeThis = SafePointer<StepSequencerUI> (this), file] (int result) {
                                          // With two buttons, result 1 is the first one,
                                          // "Replace"; "Cancel" or closing the alert writes
                                          // nothing.
                                          if (safeThis != nullptr && result == 1)
                                              safeThis->writePatternFile (file);
                                      });
        return;
    }

    writePatternFile (file);
}

juce::Result StepSequencerUI::writePatternFile (const juce::File& file)
{
    if (sequencerSteps == nullptr)
        return juce::Result::fail ("No pattern");

    // The parameters may have moved (automation) since the knobs last told the pattern.
    if (pluginState != nullptr)
    {
        // Reads the parameters through their ranges instead of the knobs, with the same rounding
        // the knob path uses.
        sequencerSteps->setSpeed (sliderValueOf (*pluginState, ParameterIDs::seqSpeed));
        sequencerSteps->setStepCount ((int) (sliderValueOf (*pluginState, ParameterIDs::seqSteps) + 0.499));
    }

    // Checked before writing, so the alert can say that an existing file was left unchanged.
    const auto existed = file.existsAsFile();
    const auto result = sequencerSteps->saveToFile (file);

    if (result.failed())
        showSaveFailure (existed ? juce::Result::fail (result.getErrorMessage() + " The earlier file is unchanged.") : result);

    return result;
}

void StepSequencerUI::showSaveFailure (const juce::Result& result)
{
    // Shown asynchronously with no callback, since the alert only informs and nothing depends on
    // its answer.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Save...")
                                      .withMessage ("The pattern was not saved. " + result.getErrorMessage())
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}
