/*
 * Runs the sequencer strip: it builds the switch, the pattern miniature, the editor and the three
 * pattern-file buttons, and setUp() must then give it the plug-in state before any pattern can
 * load. Clicks arrive in buttonClicked(), which either opens or closes the editor or loads a file
 * through loadPatternAt() from the last listing of the "Sequences" folder. A 50 ms timer steps the
 * strip's height toward its target. Pattern changes arrive through stepsChanged() and update the
 * knob, the step count and the names on the message thread.
 */
#include "ui/main/sequencer/SequencerComponent.h"

#include "ui/main/window/SampleLoaderButton.h"
#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "engine/RegularFile.h"
#include "ui/toolkit/ProductImages.h"

namespace
{
/** The name a pattern file is shown by: its file name without folder and extension. */
juce::String patternNameOf (const juce::String& path)
{
    return juce::File (path).getFileNameWithoutExtension();
}
} // namespace

//==============================================================================
SequencerComponent::SequencerComponent()
{
    onButton = std::make_unique<quillon::ImageToggleButton>();
    onButton->showOnOffText = true;
    onButton->addListener (this);
    addAndMakeVisible (*onButton);

    miniDisplay = std::make_unique<SequencerMiniDisplay>();
    miniDisplay->addListener (this);
    addAndMakeVisible (*miniDisplay);

    editor = std::make_unique<StepSequencerUI>();
    editor->getGrid().addListener (this);
    addAndMakeVisible (*editor);

    previousButton = std::make_unique<quillon::ImageToggleButton>();
    nextButton = std::make_unique<quillon::ImageToggleButton>();
    loadButton = std::make_unique<quillon::ImageToggleButton>();
    previousButton->setButtonText ("<");
    nextButton->setButtonText (">");
    loadButton->setButtonText ("Load");

    for (auto* button : { previousButton.get(), nextButton.get(), loadButton.get() })
    {
        button->setClickingTogglesState (false);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    loadButton->setTooltip ("Load a previously saved sequencer preset.");
    previousButton->setTooltip ("Load the previous sequencer preset from the list of available presets.");
    nextButton->setTooltip ("Load the next sequencer preset from the list of available presets.");

    onButton->setImages (quillon::ProductImages::sequencerSwitch);
    loadButton->setImages (quillon::ProductImages::sequencerLoad);
    previousButton->setImages (quillon::ProductImages::sequencerPrevious);
    nextButton->setImages (quillon::ProductImages::sequencerNext);

    // Linear, one step per timer tick. The value starts at 0, so the first opening goes 202, 404,
    // 606, 808. After a close it starts at 48 and goes 238, 428, 618, 808.
    heightAnimation.reset (animationSteps);
    heightAnimation.setCurrentAndTargetValue (0.0f);

    setOpaque (false);
    // The timer runs for the strip's whole life but only acts while the height is moving.
    startTimer (timerIntervalMs);
}

SequencerComponent::~SequencerComponent()
{
    // The timer and any queued refresh are stopped first, so neither fires while the strip is
    // being taken apart.
    stopTimer();
    cancelPendingUpdate();

    if (sequencerSteps != nullptr)
        sequencerSteps->removeListener (this);

    editor->getGrid().removeListener (this);
}

void SequencerComponent::setUp (quillon::PluginState& state, std::atomic<bool>* sequencerLocked)
{
    sequencerSteps = &state.getSequencerSteps();
    miniDisplay->sequencerSteps = sequencerSteps;
    sequencerSteps->addListener (this);
    pluginState = &state;

    // setUp gives the editor the pattern and sets its step count from the bound "Steps" knob.
    editor->setUp (state, sequencerLocked);
    state.attachButton (ParameterIDs::seqOn, *onButton);
    miniDisplay->pluginState = &state;

    // A reopened window shows the pattern it left.
    showPatternName();
}

//==============================================================================
juce::File SequencerComponent::getSequencesFolder() const
{
    // Before setUp there is no state, so the empty File makes listSequenceFiles() find nothing.
    if (pluginState == nullptr)
        return {};

    return pluginState->getDataFolder().getChildFile (StepSequencerUI::sequencesFolderName);
}

void SequencerComponent::listSequenceFiles()
{
    patternFiles.clear();
    const auto folder = getSequencesFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // A named pipe among them would block the load that chose it.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.seq"))
        if (quillon::RegularFile::exists (file))
            patternFiles.add (file.getFullPathName());

    // Case-sensitive, as the folder listing comes in no fixed order.
    patternFiles.sort (false);
}

juce::PopupMenu SequencerComponent::createPatternMenu()
{
    listSequenceFiles();

    juce::PopupMenu menu;
    // The menu is drawn with the strip's own look-and-feel.
    menu.setLookAndFeel (&getLookAndFeel());

    for (int k = 0; k < patternFiles.size(); ++k)
    {
        const auto name = patternNameOf (patternFiles[k]);
        // Ids start at 1 because the menu reports 0 when it is dismissed. The tick compares names
        // with currentPatternName, which only loadPatternAt() sets, so a pattern that came in from
        // the host is never ticked.
        menu.addItem (k + 1, name, true, name == currentPatternName);
    }

    return menu;
}

void SequencerComponent::showPatternMenu()
{
    // The SafePointer makes a choice that arrives after the strip was deleted do nothing.
    createPatternMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                       [safeThis = SafePointer<SequencerComponent> (this)] (int result) {
                                           if (safeThis != nullptr)
                                               safeThis->patternMenuItemChosen (result);
                                       });
}

bool SequencerComponent::patternMenuItemChosen (int itemId)
{
    // Example: with three files, ids 1 to 3 load indexes 0 to 2, while 0 or 4 returns false.
    if (itemId < 1 || itemId > patternFiles.size())
        return false;

    return loadPatternAt (itemId - 1);
}

bool SequencerComponent::loadNextPattern()
{
    // This works on the last listing, which only the Load menu makes here. Until then the list is
    // empty and the arrows return false.
    if (patternIndex + 1 >= patternFiles.size())
        return false;

    return loadPatternAt (patternIndex + 1);
}

bool SequencerComponent::loadPreviousPattern()
{
    // The second test catches a list that was relisted shorter than the old position: index 4 with
    // two files gives 3 >= 2, so nothing loads.
    if (patternIndex - 1 < 0 || patternIndex - 1 >= patternFiles.size())
        return false;

    return loadPatternAt (patternIndex - 1);
}

bool SequencerComponent::loadPatternAt (int index)
{
    if (sequencerSteps == nullptr || ! juce::isPositiveAndBelow (index, patternFiles.size()))
        return false;

    // The position moves before the load is tried. With files a, b and c at index 0, a failing b
    // still leaves the index at 1, so ">" goes on to c.
    patternIndex = index;
    const auto name = patternNameOf (patternFiles[index]);

    // A file that is gone or damaged leaves the pattern as it was; the name must not claim it.
    if (sequencerSteps->loadFromFile (juce::File (patternFiles[index])).failed())
    {
        miniDisplay->setPatternName ("Could not load " + name);
        repaint();
        return false;
    }

    currentPatternName = name;
    miniDisplay->setPatternName (currentPatternName);
    repaint();
    return true;
}

//==============================================================================
void SequencerComponent::buttonClicked (juce::Button* button)
{
    if (button == miniDisplay.get())
    {
        // The miniature is a toggle button, and its state after the click decides whether the
        // editor opens.
        expanded = miniDisplay->getToggleState();

        // The sample field is paused only while the editor is open.
        if (sampleButton != nullptr)
            sampleButton->paused = expanded;

        heightAnimation.setTargetValue ((float) (expanded ? expandedHeight : collapsedHeight));
    }
    else if (button == loadButton.get())
    {
        showPatternMenu();
    }
    else if (button == nextButton.get())
    {
        loadNextPattern();
    }
    else if (button == previousButton.get())
    {
        loadPreviousPattern();
    }
}

void SequencerComponent::timerCallback()
{
    if (! heightAnimation.isSmoothing())
        return;

    // Each tick takes one step of the animation; x, y and width are kept.
    const auto height = juce::roundToInt (heightAnimation.getNextValue());
    setBounds (getX(), getY(), getWidth(), height);

    const juce::Rectangle<int> area (0, 0, getWidth(), height);
    // The union of the old and new extents, widened by 10 pixels and clipped to the current
    // bounds, repaints both the rows just covered and the rows just left.
    repaint (lastArea.getUnion (area).expanded (10).getIntersection (getLocalBounds()));
    lastArea = area;
}

void SequencerComponent::stepsChanged()
{
    // A host may load a state on a thread of its own: the controls move on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshFromPattern();
    else
        triggerAsyncUpdate();
}

void SequencerComponent::handleAsyncUpdate()
{
    refreshFromPattern();
}

void SequencerComponent::refreshFromPattern()
{
    if (sequencerSteps == nullptr)
        return;

    // The knob's notification drives its attachment, so the loaded speed and step count reach
    // "seqSpeed" and "seqSteps".
    const auto speed = (double) (float) sequencerSteps->getSpeed();
    editor->getSpeedKnob().setValue (speed, juce::sendNotificationSync);
    // The pattern is given the same float-rounded speed, so the pattern and the knob hold one
    // value.
    sequencerSteps->setSpeed (speed);

    // The editor's step count follows the loaded pattern.
    editor->setLengthsValue ((float) sequencerSteps->getStepCount());
    // The Load button's caption becomes the pattern's name.
    loadButton->setButtonText (sequencerSteps->getName());
    showPatternName();
}

void SequencerComponent::showPatternName()
{
    if (sequencerSteps == nullptr)
        return;

    const auto name = sequencerSteps->getName();
    // A pattern named "---" shows as a single space, so the miniature shows no name.
    miniDisplay->setPatternName (name == "---" ? juce::String (" ") : name);
}

void SequencerComponent::sequenceChanged()
{
    // Grid edits and playing-step moves redraw only the miniature.
    miniDisplay->repaint();
}

//==============================================================================
void SequencerComponent::paint (juce::Graphics& g)
{
    // The closed strip shows no panel.
    if (getHeight() < 56)
        return;

    // The panel ends inside the strip, so its lower corners and outline show; the outline is drawn
    // on whole pixels.
    const auto area = juce::Rectangle<float> (0.0f, 57.0f, (float) getWidth(), (float) juce::jmax (getHeight() - 57, 0))
                          .reduced (0.5f);

    g.setColour (juce::Colour (0xff252426));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (area, 8.0f, 1.0f);
}

void SequencerComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    onButton->setBounds (91, 3, 46, 44);
    miniDisplay->setBounds (142, 4, 550, 42);
    // The editor sits below the top row. At the closed height of 48, 48 - 55 is clamped to a
    // height of 0.
    editor->setBounds (4, 55, width - 8, juce::jmax (0, height - 55));
    // Load, "<" and ">" hang off the right edge: on a 900-pixel strip they start at 738, 822 and
    // 856.
    loadButton->setBounds (width - 162, 8, 80, 32);
    previousButton->setBounds (width - 78, 8, 32, 32);
    nextButton->setBounds (width - 44, 8, 32, 32);
}
