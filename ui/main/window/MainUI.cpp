/*
 * Builds the editor's whole window and runs it. The constructor walks the rows of MainWindowLayout
 * four times: it creates each row's member, then names, stacks, places and dresses it, then binds
 * its parameter, then gives it its pictures. After that it wires the panels to the state and to
 * the engine parts, and adds the two overlays. Button clicks, the 50 ms timer, level-meter peaks
 * and state loads arrive at the window. The sample menu, the bank export and import, and
 * drag-to-modulate are handed to the three helper members. The destructor takes every binding and
 * listener back before it deletes the children in the table's order. stateLoadPending is the one
 * value shared across threads: stateLoaded() sets it and the timer clears it.
 */
#include "ui/main/window/MainUI.h"

#include "ui/main/rack/EQDisplay.h"
#include "core/OrbAudioProcessor.h"
#include "core/ParameterIDs.h"
#include "engine/effects/SideChainCompressor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/samples/SampleSlot.h"
#include "ui/toolkit/ProductImages.h"

#include <cmath>

using quillon::ProductImages;
using Kind = MainWindowLayout::Kind;

namespace
{
// Sets how often the reduction meter is updated and how long a refresh asked for by a state load
// on another thread can wait.
constexpr int timerIntervalMs = 50;

// The reduction meter's range: 0 dB of ducking shows the bottom frame, 12 dB or more the top one.
constexpr double reductionMeterMinimum = -12.0;

/** A path the system's shell reads as one quoted word (JUCE opens folders with "/bin/sh -c"). */
bool isShellSafe (const juce::String& path)
{
    // Rejects the characters a POSIX shell still interprets inside double quotes, and a leading
    // tilde. For example, "/Users/a$b/Presets" fails the check, so Open Folder does nothing for
    // that path.
    if (path.containsAnyOf ("\"$`\\") || path.startsWithChar ('~'))
        return false;

    // Control characters also fail, because a newline or carriage return inside the path would
    // break the quoted command apart.
    for (auto c : path)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

} // namespace

//==============================================================================
MainUI::MainUI (quillon::PluginState& pluginState, const EngineReferences& engineParts)
    : juce::Component ("MainUI"),
      engine (engineParts),
      sampleMenu (pluginState, sampleFiles),
      bankZip (*this, pluginState, zipThread, progressBar, zipSuccessScreen),
      modulationDrag (*this, pluginState, { glowingComponents, cablePath, glowEffect, lastCableBounds, dragging, cableShown, dragEnd, dragSourceIndex, dragStart })
{
    // Must be set before createChildren(), because createChild() reads the preset folder and the
    // bank and preset names from the state.
    state = &pluginState;

    state->addListener (this);

    // Formats are registered before createChildren() makes the sample field with this manager.
    formatManager.registerBasicFormats();
    processor = &state->getProcessor();
    // The zip thread writes its progress into zipProgress, the value the progress bar was built to
    // read.
    zipThread.setProgressTarget (&zipProgress);

    // Every member used below (sequencer strip, bottom tabs, browser, sample field, meters) exists
    // only after this call.
    createChildren();

    background = ProductImages::get (ProductImages::background);

    startTimer (timerIntervalMs);
    setSize (designWidth, designHeight);
    addChildComponent (progressBar);
    progressBar.setBounds (MainWindowLayout::getProgressBarBounds());

    // The strip, its editor and its miniature take the pattern and the state; its switch is bound
    // to "seqOn".
    sequencerStrip->setUp (*state, engine.sequencerLocked);

    // The pages arrive after the bounds were set.
    bottomTabs->setUp (*state, this);
    bottomTabs->resized();

    // Before control returns to the message loop: the browser's first bank selection arrives
    // asynchronously and writes the state's bank name.
    presetBrowser->pluginState = state;
    presetBrowser->addListener (this);

    sampleLoaderButton->addListener (this);

    // This is null when the window is built on a plug-in state alone; the field then shows no play
    // line.
    sampleLoaderButton->player = engine.samplePlayer;

    // The sequencer strip pauses the field's play line while its editor is open.
    sequencerStrip->sampleButton = sampleLoaderButton.get();

    filterDisplay->setUp (*state);
    // A continuous range from -12 to 0, with an interval of 0. The meter starts at -12, which is
    // the resting bottom frame.
    reductionMeter->setRange (reductionMeterMinimum, 0.0, 0.0);
    reductionMeter->setValue (reductionMeterMinimum, juce::dontSendNotification);

    // The cutoff ring is fed only when the state has a modulation matrix; otherwise
    // cutoffModulation is left as it is.
    if (auto* matrix = state->getModulationMatrix())
        filterDisplay->cutoffModulation = matrix->getDisplayValue (state->getParameter (ParameterIDs::filCut)->getModulationDestination());

    bindParameters();
    loadImages();

    glowEffect = std::make_unique<quillon::SafeGlowEffect>();

    // The same level meter is looked up by the same name in the destructor, to remove this
    // listener again.
    if (auto* meter = state->getLevelMeter ("Meter"))
        meter->addListener (this);

    retrigButton->addListener (this);

    // Finished exports and imports come back to zipFinished(), which passes them on to bankZip.
    zipThread.setListener (this);

    // The overlays lie over everything, hidden until asked for.
    infoScreen = std::make_unique<InfoScreen>();
    infoScreen->setName ("infoScreen");
    addChildComponent (*infoScreen);
    infoScreen->setBounds (0, 0, designWidth, designHeight);

    savePresetScreen = std::make_unique<SavePresetComponent>();
    savePresetScreen->setName ("savePresetScreen");
    addChildComponent (*savePresetScreen);
    savePresetScreen->setBounds (0, 0, designWidth, designHeight);
    savePresetScreen->presetBrowser = presetBrowser.get();
}

MainUI::~MainUI()
{
    // The timer stops first, so no tick can touch the reduction meter or the sample field while
    // they are being deleted.
    stopTimer();
    bankZip.closeImportChooser();

    if (auto* meter = state->getLevelMeter ("Meter"))
        meter->removeListener (this);

    // No parameter may keep a pointer to a control of this window; the dummy parameter holds the
    // velocity switch.
    for (auto* parameter : state->getParameters())
        parameter->detachControls();

    state->getDummyParameter().detachControls();

    // Only the effect-rack page listens to the effect orders, and it goes with the window.
    for (auto* order : state->getEffectRackOrders())
        order->removeAllListeners();

    // From here on, no stateLoaded() call reaches a window that is being torn down.
    state->removeListener (this);

    // Glows are cleared while the glowing children still exist. The glow effect is released only
    // after every child is gone.
    clearGlows();
    deleteChildren();
    glowEffect.reset();
}

//==============================================================================
void MainUI::createChildren()
{
    // Children are added in the table's order, so a later row lies above an earlier one.
    for (auto& row : MainWindowLayout::getRows())
    {
        auto* child = createChild (row);
        // In a release build, a row with no member is skipped rather than added.
        jassert (child != nullptr && child == children.getComponent (row.name)); // every row needs its member

        if (child == nullptr)
            continue;

        child->setName (row.name);
        addAndMakeVisible (*child);
        child->setBounds (row.bounds);
        dressChild (row, *child);
    }
}

juce::Component* MainUI::createChild (const MainWindowLayout::Row& row)
{
    // The children whose constructors take arguments; every other one is made by its member.
    if (row.kind == Kind::presetBrowser)
    {
        // No favourites folder without a presets root: "/Favourites" would lie at the top of the disk.
        const auto presetsRoot = state->getPresetFolder();
        const auto favouritesRoot = presetsRoot == juce::File() ? juce::String() : presetsRoot.getChildFile ("Favourites").getFullPathName();
        presetBrowser = std::make_unique<PresetBrowser> (presetsRoot.getFullPathName(), favouritesRoot,
                                                         ProductImages::get (ProductImages::starIcon), state->getBankName(),
                                                         state->getPresetName());
        return presetBrowser.get();
    }

    if (row.kind == Kind::sampleField)
    {
        sampleLoaderButton = std::make_unique<SampleLoaderButton> (formatManager);
        return sampleLoaderButton.get();
    }

    if (row.kind == Kind::link)
    {
        // A link with no text that opens websiteAddress when clicked.
        websiteLink = std::make_unique<juce::HyperlinkButton> (juce::String(), juce::URL (websiteAddress));
        return websiteLink.get();
    }

    if (row.kind == Kind::effectRack)
    {
        // As tall as its five modules, so the bottom module's last rows are not clipped.
        jassert (row.bounds.getHeight() == EffectRackGUI::columnHeight);
        // The equaliser may be null; the rack then draws an empty grid.
        effectRack = std::make_unique<EffectRackGUI> (state, engine.equaliser);
        return effectRack.get();
    }

    // Every other row is made by the member registered under its name. An unknown name gives null,
    // which trips the assertion in createChildren().
    auto* member = children.find (row.name);
    return member != nullptr ? member->create() : nullptr;
}

void MainUI::dressChild (const MainWindowLayout::Row& row, juce::Component& child)
{
    if (row.kind == Kind::curveSlider || row.kind == Kind::numberSlider)
    {
        // A reference dynamic_cast throws std::bad_cast if the row's kind does not match the type
        // of its member.
        auto& slider = dynamic_cast<juce::Slider&> (child);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }
    else if (row.kind == Kind::pushButton)
    {
        auto& button = dynamic_cast<juce::Button&> (child);
        // Push buttons never latch. Their clicks come to buttonClicked(), which decides what
        // happens by comparing the button pointer.
        button.setClickingTogglesState (false);
        button.addListener (this);
    }
    else if (row.kind == Kind::textToggle)
    {
        auto& button = dynamic_cast<juce::Button&> (child);
        button.setButtonText (row.caption.text);
        button.getProperties().set ("Colour2", true);
    }

    if (row.tooltip != nullptr)
        dynamic_cast<juce::SettableTooltipClient&> (child).setTooltip (row.tooltip);
}

void MainUI::bindParameters()
{
    // Rows without a member or without a parameter stay unbound; this is the case for panels such
    // as the browser or the tabs.
    for (auto& row : MainWindowLayout::getRows())
        if (auto* child = children.getComponent (row.name); child != nullptr && row.parameter != nullptr)
            bindChild (row, *child);
}

void MainUI::bindChild (const MainWindowLayout::Row& row, juce::Component& child)
{
    const auto& id = *row.parameter;

    // Only the kinds listed below are bound. A row of any other kind, such as a push button or a
    // meter, gets nothing here even if it has a parameter.
    if (row.isKnob())
    {
        auto& knob = dynamic_cast<quillon::Knob&> (child);
        state->attachSlider (id, knob);

        // Octave knobs step in whole octaves: a ring would only ever show a fraction of one.
        if (row.kind == Kind::knobWithoutRing)
            knob.setModulationDisplay (nullptr, true);

        // The voice adds a drive's modulation to the drive amount itself, in the knob's own units.
        if (row.kind == Kind::knobInOwnUnits)
            knob.modulationIsNormalised = false;
    }
    else if (row.kind == Kind::curveSlider || row.kind == Kind::numberSlider)
    {
        // Curve and number sliders are attached without modulation, so they show no modulation
        // ring.
        state->attachSliderWithoutModulation (id, dynamic_cast<juce::Slider&> (child));
    }
    else if (row.kind == Kind::toggle || row.kind == Kind::textToggle)
    {
        state->attachButton (id, dynamic_cast<juce::Button&> (child));
    }
    else if (row.kind == Kind::waveSelector)
    {
        // The preview menu needs the state.
        auto& selector = dynamic_cast<quillon::WaveDisplaySelector&> (child);
        selector.pluginState = state;
        // The wavetable is found by the row's parameter id, so each selector shows its own
        // oscillator's table.
        selector.setWavetable (state->getWavetable (id));
        selector.drawOutline = false;
    }
    else if (row.kind == Kind::sampleField)
    {
        // The slot is found by the row's id; refreshAfterStateLoad() sets it again after every
        // load, using curTran.
        dynamic_cast<SampleLoaderButton&> (child).setSample (state->findSampleSlot (id));
    }
}

void MainUI::loadImages()
{
    for (auto& row : MainWindowLayout::getRows())
    {
        auto* child = children.getComponent (row.name);

        if (child == nullptr)
            continue;

        // A filmstrip row must be a Knob, and a picture-set row must be an ImageToggleButton. Rows
        // with neither keep their default look.
        if (row.pictures.hasStrip())
        {
            auto& knob = dynamic_cast<quillon::Knob&> (*child);
            const auto strip = ProductImages::get (row.pictures.strip);

            if (row.kind == Kind::meter)
                knob.setMeterImage (strip);
            else
                knob.setKnobImage (strip, true);
        }
        else if (row.pictures.hasSet())
        {
            dynamic_cast<quillon::ImageToggleButton&> (*child).setImages (row.pictures.set);
        }
    }

    // Peaks between the filmstrip's steps still move the meters.
    leftMeter->setRange (0.0, 1.0, 0.0);
    rightMeter->setRange (0.0, 1.0, 0.0);

    // Used by the effect pages; decoded once here, with the window.
    ProductImages::get (ProductImages::effectKnobStrip);
}

void MainUI::deleteChildren()
{
    // Each member is reset by its row name, in the same order the rows were created.
    for (auto& row : MainWindowLayout::getRows())
        if (auto* member = children.find (row.name))
            member->reset();
}

//==============================================================================
void MainUI::paint (juce::Graphics& g)
{
    // The solid fill shows wherever the centred picture, which keeps its aspect ratio, does not
    // reach the window's edges.
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::black);
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, false);
}

void MainUI::buttonClicked (juce::Button* button)
{
    // The retrig switch, which also reports clicks here, matches none of these branches and is
    // ignored.
    if (button == sampleLoaderButton.get())
    {
        showSampleMenu();
    }
    else if (button == openFolderButton.get())
    {
        // A File() result means the folder is not opened; otherwise the system opens the folder
        // itself.
        if (const auto folder = getOpenFolderTarget(); folder != juce::File())
            folder.startAsProcess();
    }
    else if (button == exportButton.get())
    {
        exportCurrentBank();
    }
    else if (button == importButton.get())
    {
        bankZip.openImportChooser();
    }
    else if (button == infoButton.get())
    {
        infoScreen->setVisible (true);
    }
}

juce::File MainUI::getOpenFolderTarget() const
{
    const auto root = state->getPresetFolder();
    const auto path = root.getFullPathName();

    // Any one failing check gives File(). For example, a root that was deleted from disk fails
    // isDirectory(), even though its path is not empty.
    if (path.isEmpty() || ! root.isDirectory() || ! isShellSafe (path))
        return {};

    return root;
}

//==============================================================================
void MainUI::exportCurrentBank()
{
    // The browser is handed to the helper together with the request; the helper runs the export.
    bankZip.exportBank (*presetBrowser);
}

ArchiveChooser* MainUI::getImportChooser() const
{
    return bankZip.getImportChooser();
}

void MainUI::importChosen (const juce::File& archive)
{
    bankZip.importChosen (archive);
}

void MainUI::importAnswered (const juce::File& archive, int answer)
{
    bankZip.importAnswered (archive, answer);
}

void MainUI::zipFinished (const ZipListener::Outcome& outcome)
{
    bankZip.zipFinished (outcome, *presetBrowser);
}

void MainUI::savePresetRequested (const juce::String& bank, const juce::String& presetName, const juce::String& extension)
{
    // The overlay gets the state and the browser's names before it shows, so that Override or a
    // new name saves through this state.
    savePresetScreen->setPresetInfo (state, bank, presetName, extension);
    savePresetScreen->setVisible (true);
}

//==============================================================================
juce::File MainUI::getSamplesFolder() const
{
    return sampleMenu.getSamplesFolder();
}

juce::PopupMenu MainUI::buildSampleFolderMenu (const juce::File& folder, const juce::String& currentName, const juce::String& wildcard)
{
    return sampleMenu.build (folder, currentName, wildcard);
}

void MainUI::showSampleMenu()
{
    // The menu answers asynchronously; if the window was deleted before the answer arrives, the
    // SafePointer is null and the choice is dropped.
    sampleMenu.show (*sampleLoaderButton, getLookAndFeel(), [safeThis = SafePointer<MainUI> (this)] (int result) {
        if (safeThis != nullptr)
            safeThis->sampleMenuItemChosen (result);
    });
}

bool MainUI::sampleMenuItemChosen (int itemId)
{
    return sampleMenu.choose (itemId, *sampleLoaderButton);
}

//==============================================================================
void MainUI::timerCallback()
{
    // exchange(false) reads and clears the flag in one step, so a load flagged between a separate
    // read and clear could not be lost. Several flags set before one tick lead to a single
    // refresh.
    if (stateLoadPending.exchange (false))
        refreshAfterStateLoad();

    // Without a ducker, the reduction meter stays at its resting value of -12.
    if (engine.oscillatorDucker == nullptr)
        return;

    const auto& ducker = *engine.oscillatorDucker;

    if (ducker.enabled.load())
    {
        // The value is -12 minus the reported reduction. A reported -6 gives -12 - (-6) = -6,
        // half-way up the meter. Values outside -12 to 0 are clamped by the slider to its range.
        const auto value = reductionMeterMinimum - (double) ducker.getGainReduction();

        // A non-finite reading is skipped, and the meter keeps its last value. The meter also
        // keeps its last value while the ducker is disabled, since nothing resets it.
        if (std::isfinite (value))
            reductionMeter->setValue (value, juce::dontSendNotification);
    }
}

void MainUI::peakLevelsChanged (float left, float right)
{
    // The peaks go straight onto the meters' 0 to 1 ranges, without notification, so nothing is
    // written back to any parameter.
    leftMeter->setValue (left, juce::dontSendNotification);
    rightMeter->setValue (right, juce::dontSendNotification);
}

void MainUI::stateLoaded()
{
    // On the message thread, the refresh happens at once. From any other thread, only the flag is
    // set, and the next timer tick (at most about 50 ms later) runs the refresh.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshAfterStateLoad();
    else
        stateLoadPending = true;
}

void MainUI::refreshAfterStateLoad()
{
    // The sample field is pointed at the curTran slot again, so that it shows the sample the load
    // put there.
    sampleLoaderButton->setSample (state->findSampleSlot (ParameterIDs::curTran));
    presetBrowser->showLoadedPreset (state->getBankName(), state->getPresetName());
}

//==============================================================================
// Drag-to-modulate
void MainUI::clearGlows()
{
    // Forwarded so that the destructor and mouseExit() share one way of removing the highlight.
    modulationDrag.clearGlows();
}

juce::Array<juce::Component*> MainUI::getGlowingComponents() const
{
    return modulationDrag.getGlowingComponents();
}

void MainUI::mouseEnter (const juce::MouseEvent& event)
{
    // The helper reads the button the pointer entered from the event's component, and highlights
    // the matching controls.
    modulationDrag.buttonEntered (event);
}

void MainUI::mouseExit (const juce::MouseEvent&)
{
    // Leaving a destination button removes every highlight, whatever caused it.
    clearGlows();
}

void MainUI::mouseDown (const juce::MouseEvent& event)
{
    // A press on a destination button starts the drag in the helper, which records the source row
    // and the start point.
    modulationDrag.buttonPressed (event);
}

void MainUI::mouseDrag (const juce::MouseEvent& event)
{
    // Each drag step updates the cable's end point and its bounds in the helper.
    modulationDrag.buttonDragged (event);
}

void MainUI::mouseUp (const juce::MouseEvent& event)
{
    // On release, the helper routes the row to the control under the pointer, if that control is
    // named like a modulation destination.
    modulationDrag.buttonReleased (event);
}

juce::Path MainUI::makeCablePath (juce::Point<float> start, juce::Point<float> end)
{
    // A static forward, so tests can draw the cable without building a window.
    return ModulationDrag::makeCablePath (start, end);
}

void MainUI::paintOverChildren (juce::Graphics& g)
{
    // Painted over the children, so the cable crosses the controls instead of passing beneath
    // them.
    modulationDrag.paintCable (g);
}
