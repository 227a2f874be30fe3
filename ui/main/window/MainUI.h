#pragma once

#include "ui/main/browser/ArchiveChooser.h"
#include "ui/main/tabs/BottomTabbedScreen.h"
#include "ui/main/rack/EffectRackGUI.h"
#include "ui/main/overlays/InfoScreen.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/main/window/EngineReferences.h"
#include "ui/main/window/SampleLoaderButton.h"
#include "ui/main/overlays/SavePresetComponent.h"
#include "ui/main/sequencer/SequencerComponent.h"
#include "ui/main/window/VAStateFilterDisplay.h"
#include "ui/main/browser/ZipListener.h"
#include "ui/main/overlays/ZipSuccessComponent.h"
#include "ui/main/browser/ZipThread.h"
#include "core/PluginState.h"
#include "engine/effects/LevelMeter.h"
#include "ui/toolkit/CurveSlider.h"
#include "ui/toolkit/ImageToggleButton.h"
#include "ui/toolkit/Knob.h"
#include "ui/toolkit/NumberDragSlider.h"
#include "ui/toolkit/SafeGlowEffect.h"
#include "ui/toolkit/WaveDisplaySelector.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

/** The whole content of the editor: one component of 2048 x 1229 design pixels holding every
    panel, control, meter and overlay of the instrument over one background picture. The editor
    shell scales it as one piece; it never lays itself out again.

    Every control is bound to its parameter through the plug-in state (a bound control carries its
    parameter's display name as component name, which drag-to-modulate matches against the
    modulation destinations). The window also runs the sample menu, the bank export and import,
    the output and reduction meters, the refresh after a state load, and drag-to-modulate: a drag
    from a modulation destination button (component properties "Row" and "Source", the window as
    its mouse listener) onto a control named like a modulation destination routes that row there.

    The panels (preset browser, bottom tabs, effect rack, sequencer strip, wave selectors) are
    children like the controls, created in the table's order, so the sequencer strip, the last of
    them, lies over the panels beneath it when it opens; the save-preset and info overlays, added
    after every child, cover the whole window.

    Threads: [message thread] for everything, except stateLoaded(), which a host's state load may
    call on its own thread: the refresh it asks for then runs on the next timer tick.
*/
class MainUI : public juce::Component,
               public PresetBrowser::Listener,
               public quillon::PluginState::Listener,
               public juce::Timer,
               public ZipListener,
               public quillon::LevelMeter::Listener,
               public juce::Button::Listener
{
public:
    /** Builds the window on the state; the panels that drive the engine directly get their parts
        from the references (the editor hands the processor's). */
    explicit MainUI (quillon::PluginState& state, const EngineReferences& engine = {});
    ~MainUI() override;

    static constexpr int designWidth = 2048;
    static constexpr int designHeight = 1229;

    /** The maker's web site behind the logo. */
    static constexpr const char* websiteAddress = "https://www.quillonaudio.example";

    //==============================================================================
    // Drag-to-modulate: the destination buttons' mouse events arrive here with the button as the
    // event's component; the window's own events are ignored.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The background picture under everything. */
    void paint (juce::Graphics&) override;

    /** The modulation cable while a drag runs. */
    void paintOverChildren (juce::Graphics&) override;

    //==============================================================================
    /** The sample field opens the sample menu; the four file buttons export, open the presets
        folder, import and show the info screen; the retrig switch (also bound to its parameter)
        does nothing here. */
    void buttonClicked (juce::Button*) override;

    /** Every 50 ms: the side-chain reduction meter while "sideOn" is on, and the refresh a state
        load on another thread asked for. */
    void timerCallback() override;

    /** The output meters follow the level meter "Meter". */
    void peakLevelsChanged (float left, float right) override;

    /** After a state or preset load: the sample field shows the slot's sample again and the
        preset browser the loaded bank and preset. */
    void stateLoaded() override;

    /** A bank export or import has finished (see ZipListener). */
    void zipFinished (const ZipListener::Outcome& outcome) override;

    /** The preset browser asks to save under the name of the preset already selected: the
        save-preset overlay offers Override or a new name. */
    void savePresetRequested (const juce::String& bank, const juce::String& presetName, const juce::String& extension) override;

    /** The browser loads and shows banks and presets itself: nothing to do here. */
    void bankChanged (const juce::File&) override {}
    void presetChanged (const juce::File&) override {}

    //==============================================================================
    /** The sample menu of a folder: a sub-menu per sub-folder (sorted) listing its files that
        match the wildcard, then the folder's own matching files, each named without its
        extension and ticked when that name equals currentName. Item id i + 1 stands for entry i
        of getSampleFiles(), which this rebuilds from the same listing, so a chosen item always
        loads its own file. A missing folder gives an empty menu and no files. */
    juce::PopupMenu buildSampleFolderMenu (const juce::File& folder, const juce::String& currentName, const juce::String& wildcard);

    /** Opens the sample menu of "<data folder>/Samples" for "*.wav" files at the sample field,
        asynchronously; the choice goes to sampleMenuItemChosen(). */
    void showSampleMenu();

    /** A sample-menu choice: id 1 or more loads that entry of getSampleFiles() into the sample
        slot at once (block processing held off while the sample changes) and shows it in the
        field; a file that fails to load leaves the slot's sample in place and shown, and the field
        says why. 0 (dismissed) or an unknown id changes nothing. Answers whether a sample was
        loaded. */
    bool sampleMenuItemChosen (int itemId);

    /** The files behind the last sample menu's items, full paths. */
    const juce::StringArray& getSampleFiles() const noexcept { return sampleFiles; }

    /** The id of the last ticked item of the last sample menu built (kept visible), 0 if none. */
    int getTickedSampleItemId() const noexcept { return tickedSampleItemId; }

    /** "<data folder>/Samples". */
    juce::File getSamplesFolder() const;

    //==============================================================================
    /** The folder "Open Folder" shows: the presets root when it is an existing folder whose path
        can go to the system's file browser as one quoted word; otherwise File() and the button
        does nothing. Nothing typed by the user ever goes there. */
    juce::File getOpenFolderTarget() const;

    /** The import chooser's result: starts an import of that archive (an empty path or a failure
        to start tells the user why). Should files of the archive already be in the presets
        folder, nothing is written and the user is asked once, asynchronously, whether to replace
        them, keep both or cancel; the answer goes to importAnswered(). */
    void importChosen (const juce::File& archive);

    /** The answers to that question, as its buttons give them. */
    enum ImportAnswer
    {
        cancelImport = 0,
        replaceExisting = 1,
        keepBoth = 2
    };

    /** The user's answer for an archive whose files are already in the presets folder: imports
        it again replacing them, or keeping both (the imported ones take numbered names); cancel
        changes nothing. */
    void importAnswered (const juce::File& archive, int answer);

    /** The import dialog the Import button opened, while it is open; null otherwise. */
    ArchiveChooser* getImportChooser() const;

    /** Starts an export of the current bank: the progress bar shows until it reports. */
    void exportCurrentBank();

    //==============================================================================
    /** Drag-to-modulate state, for the cable and tests. */
    bool isDragging() const noexcept { return dragging; }
    bool isCableShown() const noexcept { return cableShown; }
    int getDragSourceIndex() const noexcept { return dragSourceIndex; }
    juce::Point<int> getDragStart() const noexcept { return dragStart; }
    juce::Point<float> getDragEnd() const noexcept { return dragEnd; }

    /** The controls that carry the highlight now, each once. */
    juce::Array<juce::Component*> getGlowingComponents() const;

    /** The cable from start to end as drawn: a dot at each end and a curve that sags downwards. */
    static juce::Path makeCablePath (juce::Point<float> start, juce::Point<float> end);

    //==============================================================================
    SampleLoaderButton& getSampleLoaderButton() noexcept { return *sampleLoaderButton; }
    VAStateFilterDisplay& getFilterDisplay() noexcept { return *filterDisplay; }
    quillon::Knob& getLeftMeter() noexcept { return *leftMeter; }
    quillon::Knob& getRightMeter() noexcept { return *rightMeter; }
    quillon::Knob& getReductionMeter() noexcept { return *reductionMeter; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    ZipThread& getZipThread() noexcept { return zipThread; }
    ZipSuccessComponent* getZipSuccessScreen() const noexcept { return zipSuccessScreen.get(); }
    EffectRackGUI& getEffectRack() noexcept { return *effectRack; }
    juce::Component& getBottomTabs() noexcept { return *bottomTabs; }
    InfoScreen& getInfoScreen() noexcept { return *infoScreen; }
    SavePresetComponent& getSavePresetScreen() noexcept { return *savePresetScreen; }
    PresetBrowser& getPresetBrowser() noexcept { return *presetBrowser; }
    SequencerComponent& getSequencerStrip() noexcept { return *sequencerStrip; }

private:
    //==============================================================================
    void createChildren();
    void bindParameters();
    void loadImages();
    void deleteChildren();
    void refreshAfterStateLoad();
    void startImport (const juce::File& archive, BankArchive::OnExisting onExisting);
    void askBeforeReplacing (const ZipListener::Outcome& outcome);

    void clearGlows();
    void addGlow (juce::Component& component);
    int destinationIndexOf (const juce::Component* component) const;
    bool isDestinationButton (const juce::Component* component) const;

    template <typename ComponentType>
    ComponentType* addChild (std::unique_ptr<ComponentType>& member, const juce::String& name, juce::Rectangle<int> bounds);

    quillon::Knob* addKnob (std::unique_ptr<quillon::Knob>& member, const juce::String& name, juce::Rectangle<int> bounds);

    //==============================================================================
    double zipProgress = 0.0; // before the bar, which reads it when it is made
    juce::ProgressBar progressBar { zipProgress };
    std::unique_ptr<SavePresetComponent> savePresetScreen;
    std::unique_ptr<InfoScreen> infoScreen;
    std::unique_ptr<ZipSuccessComponent> zipSuccessScreen;
    ZipThread zipThread;
    juce::Array<juce::Component::SafePointer<juce::Component>> glowingComponents;
    juce::Path cablePath;
    juce::AudioFormatManager formatManager;
    quillon::OrbAudioProcessor* processor = nullptr; // the plug-in state's back pointer
    EngineReferences engine;
    quillon::PluginState* state = nullptr;
    juce::StringArray sampleFiles;
    int tickedSampleItemId = 0;
    std::unique_ptr<quillon::SafeGlowEffect> glowEffect;
    juce::Rectangle<int> lastCableBounds;
    bool dragging = false, cableShown = false;
    juce::Point<float> dragEnd;
    int dragSourceIndex = -1;
    juce::Point<int> dragStart;
    juce::Image background;
    juce::Component::SafePointer<juce::DialogWindow> importDialog;
    std::atomic<bool> stateLoadPending { false };

    //==============================================================================
    // The children, in the order they are created, stacked and deleted.
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<quillon::Knob> sampleDriveKnob, sampleGainKnob, samplePitchKnob;
    std::unique_ptr<quillon::WaveDisplaySelector> osc1WaveSelector, osc2WaveSelector;
    std::unique_ptr<quillon::Knob> osc1OctaveKnob;
    std::unique_ptr<quillon::ImageToggleButton> sampleOnButton, sampleBypassFxButton;
    std::unique_ptr<quillon::Knob> osc2OctaveKnob, osc1GainKnob, subOctaveKnob;
    std::unique_ptr<quillon::ImageToggleButton> subOnButton, subBypassFxButton;
    std::unique_ptr<quillon::Knob> subDriveKnob, subGainKnob;
    std::unique_ptr<quillon::ImageToggleButton> subFatButton;
    std::unique_ptr<VAStateFilterDisplay> filterDisplay;
    std::unique_ptr<quillon::Knob> filterDriveKnob, filterCutoffKnob, filterResonanceKnob;
    std::unique_ptr<quillon::Knob> portamentoKnob, slideOctavesKnob;
    std::unique_ptr<CurveSlider> slideCurveSlider;
    std::unique_ptr<quillon::Knob> masterGainKnob, leftMeter, rightMeter;
    std::unique_ptr<quillon::ImageToggleButton> osc1OnButton;
    std::unique_ptr<SampleLoaderButton> sampleLoaderButton;
    std::unique_ptr<NumberDragSlider> pitchBendRangeSlider;
    std::unique_ptr<quillon::ImageToggleButton> osc2OnButton;
    std::unique_ptr<quillon::Knob> osc2GainKnob;
    std::unique_ptr<quillon::ImageToggleButton> followPitchButton;
    std::unique_ptr<quillon::Knob> slideTimeKnob;
    std::unique_ptr<BottomTabbedScreen> bottomTabs;
    std::unique_ptr<quillon::Knob> sideThresholdKnob, sideReleaseKnob;
    std::unique_ptr<quillon::ImageToggleButton> sideOnButton, velocityButton;
    std::unique_ptr<quillon::ImageToggleButton> exportButton, openFolderButton, importButton, infoButton;
    std::unique_ptr<juce::HyperlinkButton> websiteLink;
    std::unique_ptr<quillon::Knob> reductionMeter;
    std::unique_ptr<EffectRackGUI> effectRack;
    std::unique_ptr<quillon::ImageToggleButton> retrigButton, loopButton;
    std::unique_ptr<SequencerComponent> sequencerStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainUI)
};
