#include "ui/main/window/MainUI.h"

#include "ui/main/rack/EQDisplay.h"
#include "core/OrbAudioProcessor.h"
#include "core/ParameterIDs.h"
#include "core/PresetLibrary.h"
#include "engine/effects/SideChainCompressor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/samples/SampleSlot.h"
#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <cmath>

using quillon::ProductImages;

namespace
{
const juce::String sampleWildcard { "*.wav" };
const juce::String rowProperty { "Row" };
const juce::String sourceProperty { "Source" };

constexpr int timerIntervalMs = 50;
constexpr int cableRepaintMargin = 50;

// The reduction meter's range: 0 dB of ducking shows the bottom frame, 12 dB or more the top one.
constexpr double reductionMeterMinimum = -12.0;

juce::Colour halved (juce::Colour c)
{
    return juce::Colour ((juce::uint8) (c.getRed() * 0.5), (juce::uint8) (c.getGreen() * 0.5),
                         (juce::uint8) (c.getBlue() * 0.5), c.getAlpha());
}

juce::Colour lightened (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) * 0.7692308); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

/** A path the system's shell reads as one quoted word (JUCE opens folders with "/bin/sh -c"). */
bool isShellSafe (const juce::String& path)
{
    if (path.containsAnyOf ("\"$`\\") || path.startsWithChar ('~'))
        return false;

    for (auto c : path)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

} // namespace

//==============================================================================
MainUI::MainUI (quillon::PluginState& pluginState, const EngineReferences& engineParts)
    : juce::Component ("MainUI"), engine (engineParts)
{
    state = &pluginState;

    state->addListener (this);

    formatManager.registerBasicFormats();
    processor = &state->getProcessor();
    zipThread.setProgressTarget (&zipProgress);

    createChildren();

    background = ProductImages::get (ProductImages::background);

    startTimer (timerIntervalMs);
    setSize (designWidth, designHeight);
    addChildComponent (progressBar);
    progressBar.setBounds (127, 1079, 112, 10);

    for (auto* button : { openFolderButton.get(), importButton.get(), exportButton.get(), infoButton.get() })
        button->addListener (this);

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

    sampleLoaderButton->player = engine.samplePlayer;

    // The sequencer strip pauses the field's play line while its editor is open.
    sequencerStrip->sampleButton = sampleLoaderButton.get();

    filterDisplay->setUp (*state);
    reductionMeter->setRange (reductionMeterMinimum, 0.0, 0.0);
    reductionMeter->setValue (reductionMeterMinimum, juce::dontSendNotification);

    if (auto* matrix = state->getModulationMatrix())
        filterDisplay->cutoffModulation = matrix->getDisplayValue (state->getParameter (ParameterIDs::filCut)->getModulationDestination());

    bindParameters();

    for (auto [selector, table] : { std::pair (osc1WaveSelector.get(), &ParameterIDs::osc1Wave),
                                    std::pair (osc2WaveSelector.get(), &ParameterIDs::osc2Wave) })
    {
        selector->pluginState = state;
        selector->setWavetable (state->getWavetable (*table));
        selector->drawOutline = false;
    }

    sampleLoaderButton->setSample (state->findSampleSlot (ParameterIDs::curTran));

    for (auto* button : { exportButton.get(), openFolderButton.get(), importButton.get(), infoButton.get() })
        button->setClickingTogglesState (false);

    loadImages();

    glowEffect = std::make_unique<quillon::SafeGlowEffect>();

    if (auto* meter = state->getLevelMeter ("Meter"))
        meter->addListener (this);

    exportButton->setTooltip ("Export the currently selected Bank as a Zip File.");
    importButton->setTooltip ("Import a Bank.");
    retrigButton->setTooltip ("Set Retrig to ensure the sample will always retrigger, even during overlapping notes.");
    retrigButton->setButtonText ("Retrig");
    loopButton->setButtonText ("Loop");

    for (auto* button : { retrigButton.get(), loopButton.get() })
        button->getProperties().set ("Colour2", true);

    retrigButton->addListener (this);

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
    stopTimer();

    // The import dialog lives on the desktop; it goes with the window that opened it.
    delete importDialog.getComponent();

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

    state->removeListener (this);

    clearGlows();
    deleteChildren();
    glowEffect.reset();
}

//==============================================================================
template <typename ComponentType>
ComponentType* MainUI::addChild (std::unique_ptr<ComponentType>& member, const juce::String& name, juce::Rectangle<int> bounds)
{
    member = std::make_unique<ComponentType>();
    member->setName (name);
    addAndMakeVisible (*member);
    member->setBounds (bounds);
    return member.get();
}

quillon::Knob* MainUI::addKnob (std::unique_ptr<quillon::Knob>& member, const juce::String& name, juce::Rectangle<int> bounds)
{
    return addChild (member, name, bounds);
}

void MainUI::createChildren()
{
    // No favourites folder without a presets root: "/Favourites" would lie at the top of the disk.
    const auto presetsRoot = state->getPresetFolder();
    const auto favouritesRoot = presetsRoot == juce::File() ? juce::String() : presetsRoot.getChildFile ("Favourites").getFullPathName();
    presetBrowser = std::make_unique<PresetBrowser> (presetsRoot.getFullPathName(), favouritesRoot,
                                                     ProductImages::get (ProductImages::starIcon), state->getBankName(),
                                                     state->getPresetName());
    presetBrowser->setName ("presetBrowser");
    addAndMakeVisible (*presetBrowser);
    presetBrowser->setBounds (0, 0, 368, 1144);

    addKnob (sampleDriveKnob, "sampleDriveKnob", { 389, 357, 73, 73 });
    addKnob (sampleGainKnob, "sampleGainKnob", { 542, 357, 73, 73 });
    addKnob (samplePitchKnob, "samplePitchKnob", { 699, 357, 73, 73 });
    addChild (osc1WaveSelector, "osc1WaveSelector", { 378, 524, 186, 116 });
    addChild (osc2WaveSelector, "osc2WaveSelector", { 378, 695, 186, 116 });
    addKnob (osc1OctaveKnob, "osc1OctaveKnob", { 590, 540, 73, 73 });
    addChild (sampleOnButton, "sampleOnButton", { 373, 88, 34, 32 });
    addChild (sampleBypassFxButton, "sampleBypassFxButton", { 373, 133, 208, 42 });
    addKnob (osc2OctaveKnob, "osc2OctaveKnob", { 590, 712, 73, 73 });
    addKnob (osc1GainKnob, "osc1GainKnob", { 698, 540, 73, 73 });
    addKnob (subOctaveKnob, "subOctaveKnob", { 818, 276, 73, 73 });
    addChild (subOnButton, "subOnButton", { 801, 88, 34, 32 });
    addChild (subBypassFxButton, "subBypassFxButton", { 801, 133, 208, 42 });
    addKnob (subDriveKnob, "subDriveKnob", { 973, 276, 73, 73 });
    addKnob (subGainKnob, "subGainKnob", { 1128, 276, 73, 73 });
    addChild (subFatButton, "subFatButton", { 1009, 133, 208, 42 });
    addChild (filterDisplay, "filterDisplay", { 804, 522, 410, 170 });
    addKnob (filterDriveKnob, "filterDriveKnob", { 818, 712, 73, 73 });
    addKnob (filterCutoffKnob, "filterCutoffKnob", { 973, 712, 73, 73 });
    addKnob (filterResonanceKnob, "filterResonanceKnob", { 1128, 712, 73, 73 });
    addKnob (portamentoKnob, "portamentoKnob", { 1824, 545, 73, 73 });
    addKnob (slideOctavesKnob, "slideOctavesKnob", { 1824, 803, 73, 73 });
    addChild (slideCurveSlider, "slideCurveSlider", { 1960, 808, 56, 64 });
    slideCurveSlider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slideCurveSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addKnob (masterGainKnob, "masterGainKnob", { 1824, 345, 73, 73 });
    addKnob (leftMeter, "leftMeter", { 1770, 65, 18, 224 });
    addKnob (rightMeter, "rightMeter", { 1932, 65, 18, 224 });
    addChild (osc1OnButton, "osc1OnButton", { 373, 477, 34, 32 });

    sampleLoaderButton = std::make_unique<SampleLoaderButton> (formatManager);
    sampleLoaderButton->setName ("sampleLoaderButton");
    addAndMakeVisible (*sampleLoaderButton);
    sampleLoaderButton->setBounds (378, 198, 404, 136);

    addChild (pitchBendRangeSlider, "pitchBendRangeSlider", { 1960, 552, 56, 56 });
    pitchBendRangeSlider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    pitchBendRangeSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addChild (osc2OnButton, "osc2OnButton", { 373, 648, 34, 32 });
    addKnob (osc2GainKnob, "osc2GainKnob", { 698, 712, 73, 73 });
    addChild (followPitchButton, "followPitchButton", { 581, 133, 208, 42 });
    addKnob (slideTimeKnob, "slideTimeKnob", { 1696, 803, 73, 73 });
    addChild (bottomTabs, "bottomTabs", { 376, 826, 840, 316 });
    addKnob (sideThresholdKnob, "sideThresholdKnob", { 1700, 1026, 73, 73 });
    addKnob (sideReleaseKnob, "sideReleaseKnob", { 1824, 1026, 73, 73 });
    addChild (sideOnButton, "sideOnButton", { 1679, 951, 34, 32 });
    addChild (velocityButton, "velocityButton", { 1701, 548, 64, 64 });
    addChild (exportButton, "exportButton", { 125, 1089, 116, 44 });
    addChild (openFolderButton, "openFolderButton", { 244, 1089, 116, 44 });
    addChild (importButton, "importButton", { 185, 1170, 98, 44 });
    addChild (infoButton, "infoButton", { 285, 1170, 76, 44 });

    websiteLink = std::make_unique<juce::HyperlinkButton> (juce::String(), juce::URL (websiteAddress));
    websiteLink->setName ("websiteLink");
    websiteLink->setTooltip (websiteAddress);
    addAndMakeVisible (*websiteLink);
    websiteLink->setBounds (16, 1168, 152, 48);

    addKnob (reductionMeter, "reductionMeter", { 1979, 1020, 19, 86 });
    // As tall as its five modules (1152), so the bottom module's last rows are not clipped.
    effectRack = std::make_unique<EffectRackGUI> (state, engine.equaliser);
    effectRack->setName ("effectRack");
    addAndMakeVisible (*effectRack);
    effectRack->setBounds (1223, 1, 449, EffectRackGUI::columnHeight);
    addChild (retrigButton, "retrigButton", { 708, 302, 72, 30 });
    addChild (loopButton, "loopButton", { 632, 302, 72, 30 });
    addChild (sequencerStrip, "sequencerStrip", { 368, 16, 856, 50 });
}

void MainUI::bindParameters()
{
    auto& s = *state;

    s.attachSlider (ParameterIDs::filCut, *filterCutoffKnob);
    s.attachSlider (ParameterIDs::filRes, *filterResonanceKnob);
    s.attachSlider (ParameterIDs::filDrive, *filterDriveKnob);
    s.attachSlider (ParameterIDs::mastGain, *masterGainKnob);
    s.attachSliderWithoutModulation (ParameterIDs::pSlideCur, *slideCurveSlider);
    s.attachSlider (ParameterIDs::pSlideOct, *slideOctavesKnob);
    s.attachSlider (ParameterIDs::pSlideTime, *slideTimeKnob);
    s.attachSliderWithoutModulation (ParameterIDs::pBendRange, *pitchBendRangeSlider);
    s.attachSlider (ParameterIDs::porta, *portamentoKnob);
    s.attachButton (ParameterIDs::velocity, *velocityButton);
    s.attachButton (ParameterIDs::tranOn, *sampleOnButton);
    s.attachSlider (ParameterIDs::tranPitch, *samplePitchKnob);
    s.attachSlider (ParameterIDs::tranGain, *sampleGainKnob);
    s.attachSlider (ParameterIDs::tranDrive, *sampleDriveKnob);
    s.attachButton (ParameterIDs::tranDirect, *sampleBypassFxButton);
    s.attachButton (ParameterIDs::tranFolPitch, *followPitchButton);
    s.attachButton (ParameterIDs::tranPortaTrig, *retrigButton);
    s.attachButton (ParameterIDs::tranLoop, *loopButton);
    s.attachButton (ParameterIDs::sideOn, *sideOnButton);
    s.attachSlider (ParameterIDs::sideRel, *sideReleaseKnob);
    s.attachSlider (ParameterIDs::sideThresh, *sideThresholdKnob);
    s.attachButton (ParameterIDs::subOn, *subOnButton);
    s.attachButton (ParameterIDs::subFat, *subFatButton);
    s.attachSlider (ParameterIDs::subDrive, *subDriveKnob);
    s.attachSlider (ParameterIDs::subOct, *subOctaveKnob);
    s.attachButton (ParameterIDs::subDirect, *subBypassFxButton);
    s.attachSlider (ParameterIDs::subGain, *subGainKnob);
    s.attachButton (ParameterIDs::o1On, *osc1OnButton);
    s.attachButton (ParameterIDs::o2On, *osc2OnButton);
    s.attachSlider (ParameterIDs::o1Gain, *osc1GainKnob);
    s.attachSlider (ParameterIDs::o2Gain, *osc2GainKnob);
    s.attachSlider (ParameterIDs::o1Oct, *osc1OctaveKnob);
    s.attachSlider (ParameterIDs::o2Oct, *osc2OctaveKnob);

    // Octave knobs step in whole octaves: a ring would only ever show a fraction of one.
    for (auto* knob : { osc1OctaveKnob.get(), osc2OctaveKnob.get(), subOctaveKnob.get() })
        knob->setModulationDisplay (nullptr, true);

    // The voice adds a drive's modulation to the drive amount itself, in the knob's own units.
    for (auto* knob : { filterDriveKnob.get(), sampleDriveKnob.get(), subDriveKnob.get() })
        knob->modulationIsNormalised = false;
}

void MainUI::loadImages()
{
    const auto knobStrip = ProductImages::get (ProductImages::knobStrip);

    for (auto* knob : { sampleDriveKnob.get(), sampleGainKnob.get(), samplePitchKnob.get(), osc1OctaveKnob.get(),
                        osc2OctaveKnob.get(), osc1GainKnob.get(), subOctaveKnob.get(), subDriveKnob.get(),
                        subGainKnob.get(), filterDriveKnob.get(), filterCutoffKnob.get(), filterResonanceKnob.get(),
                        portamentoKnob.get(), slideOctavesKnob.get(), masterGainKnob.get(), osc2GainKnob.get(),
                        slideTimeKnob.get(), sideThresholdKnob.get(), sideReleaseKnob.get() })
        knob->setKnobImage (knobStrip, true);

    leftMeter->setMeterImage (ProductImages::get (ProductImages::meterStrip));
    rightMeter->setMeterImage (ProductImages::get (ProductImages::meterStrip));
    reductionMeter->setMeterImage (ProductImages::get (ProductImages::reductionStrip));

    // Peaks between the filmstrip's steps still move the meters.
    leftMeter->setRange (0.0, 1.0, 0.0);
    rightMeter->setRange (0.0, 1.0, 0.0);

    for (auto* button : { sampleOnButton.get(), subOnButton.get(), osc1OnButton.get(), osc2OnButton.get(), sideOnButton.get() })
        button->setImages (ProductImages::power);

    sampleBypassFxButton->setImages (ProductImages::sampleBypassFx);
    subBypassFxButton->setImages (ProductImages::subBypassFx);
    followPitchButton->setImages (ProductImages::followPitch);
    subFatButton->setImages (ProductImages::fat);
    velocityButton->setImages (ProductImages::velocity);
    exportButton->setImages (ProductImages::exportBank);
    openFolderButton->setImages (ProductImages::openFolder);
    importButton->setImages (ProductImages::importBank);
    infoButton->setImages (ProductImages::settings);

    // Used by the effect pages; decoded once here, with the window.
    ProductImages::get (ProductImages::effectKnobStrip);
}

void MainUI::deleteChildren()
{
    presetBrowser.reset();
    sampleDriveKnob.reset();
    sampleGainKnob.reset();
    samplePitchKnob.reset();
    osc1WaveSelector.reset();
    osc2WaveSelector.reset();
    osc1OctaveKnob.reset();
    sampleOnButton.reset();
    sampleBypassFxButton.reset();
    osc2OctaveKnob.reset();
    osc1GainKnob.reset();
    subOctaveKnob.reset();
    subOnButton.reset();
    subBypassFxButton.reset();
    subDriveKnob.reset();
    subGainKnob.reset();
    subFatButton.reset();
    filterDisplay.reset();
    filterDriveKnob.reset();
    filterCutoffKnob.reset();
    filterResonanceKnob.reset();
    portamentoKnob.reset();
    slideOctavesKnob.reset();
    slideCurveSlider.reset();
    masterGainKnob.reset();
    leftMeter.reset();
    rightMeter.reset();
    osc1OnButton.reset();
    sampleLoaderButton.reset();
    pitchBendRangeSlider.reset();
    osc2OnButton.reset();
    osc2GainKnob.reset();
    followPitchButton.reset();
    slideTimeKnob.reset();
    bottomTabs.reset();
    sideThresholdKnob.reset();
    sideReleaseKnob.reset();
    sideOnButton.reset();
    velocityButton.reset();
    exportButton.reset();
    openFolderButton.reset();
    importButton.reset();
    infoButton.reset();
    websiteLink.reset();
    reductionMeter.reset();
    effectRack.reset();
    retrigButton.reset();
    loopButton.reset();
    sequencerStrip.reset();
}

//==============================================================================
void MainUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::black);
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, false);
}

void MainUI::buttonClicked (juce::Button* button)
{
    if (button == sampleLoaderButton.get())
    {
        showSampleMenu();
    }
    else if (button == openFolderButton.get())
    {
        if (const auto folder = getOpenFolderTarget(); folder != juce::File())
            folder.startAsProcess();
    }
    else if (button == exportButton.get())
    {
        exportCurrentBank();
    }
    else if (button == importButton.get())
    {
        delete importDialog.getComponent();
        importDialog = ArchiveChooser::launch (this, {}, [safeThis = SafePointer<MainUI> (this)] (const juce::File& archive) {
            if (safeThis != nullptr)
                safeThis->importChosen (archive);
        });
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

    if (path.isEmpty() || ! root.isDirectory() || ! isShellSafe (path))
        return {};

    return root;
}

void MainUI::exportCurrentBank()
{
    const auto root = state->getPresetFolder().getFullPathName();

    // The bank the browser shows; "root/.." would pass for a folder of the root.
    const auto bankFolder = presetBrowser->getCurrentBankFolder();
    const auto bankPath = quillon::PresetLibrary::checkBankName (bankFolder.getFileName()).wasOk() ? bankFolder.getFullPathName() : juce::String();
    const auto started = zipThread.start (bankPath, false, root);

    if (started.wasOk())
        progressBar.setVisible (true);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export", started.getErrorMessage(), {}, this);
}

ArchiveChooser* MainUI::getImportChooser() const
{
    return importDialog != nullptr ? dynamic_cast<ArchiveChooser*> (importDialog->getContentComponent()) : nullptr;
}

void MainUI::importChosen (const juce::File& archive)
{
    startImport (archive, BankArchive::OnExisting::ask);
}

void MainUI::importAnswered (const juce::File& archive, int answer)
{
    if (answer == replaceExisting)
        startImport (archive, BankArchive::OnExisting::replace);
    else if (answer == keepBoth)
        startImport (archive, BankArchive::OnExisting::keepBoth);
}

void MainUI::startImport (const juce::File& archive, BankArchive::OnExisting onExisting)
{
    const auto started = zipThread.start (archive.getFullPathName(), true, state->getPresetFolder().getFullPathName(), onExisting);

    if (started.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Import", started.getErrorMessage(), {}, this);
}

void MainUI::askBeforeReplacing (const ZipListener::Outcome& outcome)
{
    const juce::File archive (outcome.zipPath);
    const auto& existing = outcome.existingFiles;
    constexpr int maxListed = 6;

    auto listed = existing;
    listed.removeRange (maxListed, listed.size());

    if (existing.size() > maxListed)
        listed.add ("and " + juce::String (existing.size() - maxListed) + " more");

    const auto message = archive.getFileName().quoted() + " holds " + juce::String (existing.size())
                         + (existing.size() == 1 ? " file that is" : " files that are") + " already in the presets folder:\n\n"
                         + listed.joinIntoString ("\n")
                         + "\n\nReplace them, keep both (the imported ones get numbered names), or cancel the import?";

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Import")
                                      .withMessage (message)
                                      .withButton ("Replace")
                                      .withButton ("Keep Both")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [safeThis = SafePointer<MainUI> (this), archive] (int answer) {
                                      if (safeThis != nullptr)
                                          safeThis->importAnswered (archive, answer);
                                  });
}

void MainUI::zipFinished (const ZipListener::Outcome& outcome)
{
    progressBar.setVisible (false);

    if (outcome.importMode && ! outcome.succeeded && ! outcome.existingFiles.isEmpty())
    {
        askBeforeReplacing (outcome);
        return;
    }

    if (! outcome.succeeded)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                outcome.importMode ? "Import failed" : "Export failed", outcome.message, {}, this);
        return;
    }

    // The imported bank shows at once.
    if (outcome.importMode)
    {
        presetBrowser->refreshBanks (outcome.banks[0]);
        return;
    }

    zipSuccessScreen = std::make_unique<ZipSuccessComponent> (outcome.zipPath);
    addAndMakeVisible (*zipSuccessScreen);
}

void MainUI::savePresetRequested (const juce::String& bank, const juce::String& presetName, const juce::String& extension)
{
    savePresetScreen->setPresetInfo (state, bank, presetName, extension);
    savePresetScreen->setVisible (true);
}

//==============================================================================
juce::File MainUI::getSamplesFolder() const
{
    return state->getDataFolder().getChildFile ("Samples");
}

juce::PopupMenu MainUI::buildSampleFolderMenu (const juce::File& folder, const juce::String& currentName, const juce::String& wildcard)
{
    sampleFiles.clear();
    tickedSampleItemId = 0;

    juce::PopupMenu menu;

    if (! folder.isDirectory())
        return menu;

    // One listing serves the items and the files behind them: an item's id is its file's place in
    // sampleFiles plus one, whatever folder it sits in.
    quillon::PluginState::findFilesRecursively (folder, sampleFiles, wildcard);

    const auto addItemsIn = [this, &currentName] (const juce::File& parent, juce::PopupMenu& target) {
        for (int i = 0; i < sampleFiles.size(); ++i)
        {
            const juce::File file (sampleFiles[i]);

            if (file.getParentDirectory() != parent)
                continue;

            const auto name = file.getFileNameWithoutExtension();
            const auto ticked = name == currentName;
            target.addItem (i + 1, name, true, ticked);

            if (ticked)
                tickedSampleItemId = i + 1;
        }
    };

    juce::StringArray subFolders;
    quillon::PluginState::findSubFolders (folder, subFolders);

    for (const auto& name : subFolders)
    {
        juce::PopupMenu subMenu;
        addItemsIn (folder.getChildFile (name), subMenu);
        menu.addSubMenu (name, subMenu, true);
    }

    addItemsIn (folder, menu);
    return menu;
}

void MainUI::showSampleMenu()
{
    auto menu = buildSampleFolderMenu (getSamplesFolder(), sampleLoaderButton->getSampleName(), sampleWildcard);
    menu.setLookAndFeel (&getLookAndFeel());

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (sampleLoaderButton.get())
                            .withItemThatMustBeVisible (tickedSampleItemId),
                        [safeThis = SafePointer<MainUI> (this)] (int result) {
                            if (safeThis != nullptr)
                                safeThis->sampleMenuItemChosen (result);
                        });
}

bool MainUI::sampleMenuItemChosen (int itemId)
{
    auto* slot = state->findSampleSlot (ParameterIDs::curTran);

    if (slot == nullptr || itemId < 1 || itemId > sampleFiles.size())
        return false;

    const auto path = sampleFiles[itemId - 1];

    // The slot holds block processing off from the start of the load until the sample is in place.
    if (slot->loadSample (path, false))
    {
        sampleLoaderButton->setFile (path);
        return true;
    }

    sampleLoaderButton->setSample (slot);
    sampleLoaderButton->showLoadProblem (juce::File (path), slot->getLastLoadError());
    return false;
}

//==============================================================================
void MainUI::timerCallback()
{
    if (stateLoadPending.exchange (false))
        refreshAfterStateLoad();

    if (engine.oscillatorDucker == nullptr)
        return;

    const auto& ducker = *engine.oscillatorDucker;

    if (ducker.enabled.load())
    {
        const auto value = reductionMeterMinimum - (double) ducker.getGainReduction();

        if (std::isfinite (value))
            reductionMeter->setValue (value, juce::dontSendNotification);
    }
}

void MainUI::peakLevelsChanged (float left, float right)
{
    leftMeter->setValue (left, juce::dontSendNotification);
    rightMeter->setValue (right, juce::dontSendNotification);
}

void MainUI::stateLoaded()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshAfterStateLoad();
    else
        stateLoadPending = true;
}

void MainUI::refreshAfterStateLoad()
{
    sampleLoaderButton->setSample (state->findSampleSlot (ParameterIDs::curTran));
    presetBrowser->showLoadedPreset (state->getBankName(), state->getPresetName());
}

//==============================================================================
// Drag-to-modulate
void MainUI::clearGlows()
{
    for (auto& component : glowingComponents)
    {
        if (component == nullptr)
            continue;

        if (component->getComponentEffect() == glowEffect.get())
            component->setComponentEffect (nullptr);

        component->repaint();
    }

    glowingComponents.clear();
}

void MainUI::addGlow (juce::Component& component)
{
    glowingComponents.addIfNotAlreadyThere (&component);
    glowEffect->setGlowProperties (1.0f, findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId), {});
    component.setComponentEffect (glowEffect.get());
    component.repaint();
}

juce::Array<juce::Component*> MainUI::getGlowingComponents() const
{
    juce::Array<juce::Component*> result;

    for (auto& component : glowingComponents)
        if (component != nullptr)
            result.add (component.getComponent());

    return result;
}

int MainUI::destinationIndexOf (const juce::Component* component) const
{
    auto* matrix = state->getModulationMatrix();

    if (component == nullptr || matrix == nullptr)
        return -1;

    return matrix->getDestinationNames().indexOf (component->getName());
}

bool MainUI::isDestinationButton (const juce::Component* component) const
{
    return component != nullptr && component != this && component->getProperties().contains (rowProperty);
}

void MainUI::mouseEnter (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    if (! isDestinationButton (source))
        return;

    clearGlows();

    auto* matrix = state->getModulationMatrix();
    const int row = source->getProperties()[rowProperty];

    if (matrix == nullptr || ! juce::isPositiveAndBelow (row, matrix->getNumRoutes()))
        return;

    const auto destination = matrix->getRoute (row).destination;

    if (destination == 0)
        return;

    for (auto* parameter : state->getParameters())
    {
        if (parameter->getModulationDestination() != destination)
            continue;

        if (auto* slider = parameter->getSlider1())
            addGlow (*slider);

        break;
    }
}

void MainUI::mouseExit (const juce::MouseEvent&)
{
    clearGlows();
}

void MainUI::mouseDown (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    if (! isDestinationButton (source))
        return;

    dragging = true;

    if (source->getProperties().contains (sourceProperty))
    {
        auto* matrix = state->getModulationMatrix();
        dragSourceIndex = matrix != nullptr ? matrix->getSourceNames().indexOf (source->getProperties()[sourceProperty].toString()) : -1;
    }

    dragStart = event.getEventRelativeTo (this).getPosition();
}

void MainUI::mouseDrag (const juce::MouseEvent& event)
{
    // A press that was never dragged leaves the pressed state standing: only a destination
    // button's own drag may use it, never a drag on the window itself.
    if (! dragging || ! isDestinationButton (event.eventComponent))
        return;

    event.eventComponent->setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    cableShown = true;

    const auto at = event.getEventRelativeTo (this).getPosition();
    dragEnd = at.toFloat();

    if (! getLocalBounds().contains (at))
        return;

    auto* target = getComponentAt (at);

    if (destinationIndexOf (target) >= 1)
        addGlow (*target);
    else
        clearGlows();

    // The cable as last painted, the one before it and the one about to be painted: a fast move
    // must not leave part of the new cable outside the repainted area.
    const auto painted = cablePath.getBounds().toNearestInt();
    const auto next = makeCablePath (dragStart.toFloat(), dragEnd).getBounds().toNearestInt();
    repaint (lastCableBounds.getUnion (painted).getUnion (next).expanded (cableRepaintMargin));
    lastCableBounds = painted;
}

void MainUI::mouseUp (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    if (! cableShown || ! isDestinationButton (source))
        return;

    source->setMouseCursor (juce::MouseCursor::NormalCursor);

    const auto at = event.getEventRelativeTo (this).getPosition();
    auto* matrix = state->getModulationMatrix();

    if (getLocalBounds().contains (at) && matrix != nullptr)
    {
        auto* target = getComponentAt (at);

        if (target != nullptr && target->getComponentEffect() == glowEffect.get())
            target->setComponentEffect (nullptr);

        clearGlows();

        if (const auto destination = destinationIndexOf (target); destination >= 1)
        {
            const int row = source->getProperties()[rowProperty];
            const auto& names = matrix->getDestinationNames();

            // No block renders while the route changes. Only an edit holds processing off: ending
            // a hold releases the sounding note, which a drop that changes nothing must not do.
            const quillon::OrbAudioProcessor::ScopedProcessingHold hold (state->getProcessor());

            if (dragSourceIndex < 1)
                matrix->setDestination (row, destination, names[destination]);
            else
                matrix->setConnection (row, dragSourceIndex, destination, matrix->getSourceNames()[dragSourceIndex], names[destination]);
        }
    }

    clearGlows();
    dragSourceIndex = 0;
    dragging = false;
    cableShown = false;
    repaint();
}

juce::Path MainUI::makeCablePath (juce::Point<float> start, juce::Point<float> end)
{
    juce::Path path;
    path.setUsingNonZeroWinding (true);
    path.addEllipse (start.x - 4.0f, start.y - 4.0f, 8.0f, 8.0f);
    path.startNewSubPath (start);
    path.cubicTo (start.x + 0.4f * (end.x - start.x), start.y + 0.6f * std::abs (end.x - start.x), end.x, end.y, end.x, end.y);
    path.addEllipse (end.x - 4.0f, end.y - 4.0f, 8.0f, 8.0f);
    return path;
}

void MainUI::paintOverChildren (juce::Graphics& g)
{
    if (! cableShown)
        return;

    const auto accent = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    g.setColour (accent);

    const auto start = dragStart.toFloat();
    cablePath = makeCablePath (start, dragEnd);

    const auto strokeWith = [&] (juce::Colour from, juce::Colour to, float width) {
        // A radial gradient needs a radius: with the pointer still on the press point, one colour.
        if (start.getDistanceFrom (dragEnd) >= 1.0f)
            g.setGradientFill (juce::ColourGradient (from, start, to, dragEnd, true));
        else
            g.setColour (from);

        g.strokePath (cablePath, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    const auto dark = halved (accent);
    strokeWith (halved (dark), dark, 8.0f);
    strokeWith (accent, lightened (accent), 3.0f);
}
