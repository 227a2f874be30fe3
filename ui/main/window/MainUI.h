#pragma once

#include "ui/main/browser/ArchiveChooser.h"
#include "ui/main/browser/BankZipActions.h"
#include "ui/main/tabs/BottomTabbedScreen.h"
#include "ui/main/rack/EffectRackGUI.h"
#include "ui/main/overlays/InfoScreen.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/main/window/EngineReferences.h"
#include "ui/main/window/SampleLoaderButton.h"
#include "ui/main/overlays/SavePresetComponent.h"
#include "ui/main/sequencer/SequencerComponent.h"
#include "ui/main/window/MainWindowLayout.h"
#include "ui/main/window/ModulationDrag.h"
#include "ui/main/window/SampleMenu.h"
#include "ui/main/window/VAStateFilterDisplay.h"
#include "ui/main/window/WindowChild.h"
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

    Its children are the rows of MainWindowLayout: the window creates, binds, dresses and deletes
    them by walking that table, each owned by a member of its own type named after its row. Every
    control is bound to its parameter through the plug-in state (a bound control carries its
    parameter's display name as component name, which drag-to-modulate matches against the
    modulation destinations). The panels (preset browser, bottom tabs, effect rack, sequencer
    strip, wave selectors) are children like the controls, stacked in the table's order, so the
    sequencer strip, the last of them, lies over the panels beneath it when it opens; the
    save-preset and info overlays, added after every child, cover the whole window.

    The window runs the output and reduction meters and the refresh after a state load itself, and
    hands three jobs to helpers it owns: the sample menu (SampleMenu), the bank export and import
    (BankZipActions) and drag-to-modulate (ModulationDrag): a drag from a modulation destination
    button (component properties "Row" and "Source", the window as its mouse listener) onto a
    control named like a modulation destination routes that row there.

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

    static constexpr int designWidth = MainWindowLayout::width;
    static constexpr int designHeight = MainWindowLayout::height;

    /** The maker's web site behind the logo. */
    static constexpr const char* websiteAddress = MainWindowLayout::websiteAddress;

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
    int getTickedSampleItemId() const noexcept { return sampleMenu.getTickedItemId(); }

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
    using ImportAnswer = BankZipActions::ImportAnswer;
    static constexpr ImportAnswer cancelImport = BankZipActions::cancelImport;
    static constexpr ImportAnswer replaceExisting = BankZipActions::replaceExisting;
    static constexpr ImportAnswer keepBoth = BankZipActions::keepBoth;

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
    juce::Component* createChild (const MainWindowLayout::Row& row);
    void dressChild (const MainWindowLayout::Row& row, juce::Component& child);
    void bindParameters();
    void bindChild (const MainWindowLayout::Row& row, juce::Component& child);
    void loadImages();
    void deleteChildren();
    void clearGlows();
    void refreshAfterStateLoad();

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
    std::unique_ptr<quillon::SafeGlowEffect> glowEffect;
    juce::Rectangle<int> lastCableBounds;
    bool dragging = false, cableShown = false;
    juce::Point<float> dragEnd;
    int dragSourceIndex = -1;
    juce::Point<int> dragStart;
    juce::Image background;
    std::atomic<bool> stateLoadPending { false };

    //==============================================================================
    // The helpers that do the window's other jobs on its members.
    SampleMenu sampleMenu;
    BankZipActions bankZip;
    ModulationDrag modulationDrag;

    //==============================================================================
    // The children: one member for each row of MainWindowLayout, created, stacked and deleted
    // in the table's order.
    WindowChildren children;

    // The preset browser's column
    WindowChild<PresetBrowser> presetBrowser { children, "presetBrowser" };
    WindowChild<quillon::ImageToggleButton> exportButton { children, "exportButton" }, openFolderButton { children, "openFolderButton" },
        importButton { children, "importButton" }, infoButton { children, "infoButton" };
    WindowChild<juce::HyperlinkButton> websiteLink { children, "websiteLink" };

    // Sampler
    WindowChild<quillon::ImageToggleButton> sampleOnButton { children, "sampleOnButton" }, sampleBypassFxButton { children, "sampleBypassFxButton" },
        followPitchButton { children, "followPitchButton" };
    WindowChild<SampleLoaderButton> sampleLoaderButton { children, "sampleLoaderButton" };
    WindowChild<quillon::ImageToggleButton> loopButton { children, "loopButton" }, retrigButton { children, "retrigButton" };
    WindowChild<quillon::Knob> sampleDriveKnob { children, "sampleDriveKnob" }, sampleGainKnob { children, "sampleGainKnob" },
        samplePitchKnob { children, "samplePitchKnob" };

    // Sub oscillator
    WindowChild<quillon::ImageToggleButton> subOnButton { children, "subOnButton" }, subBypassFxButton { children, "subBypassFxButton" },
        subFatButton { children, "subFatButton" };
    WindowChild<quillon::Knob> subOctaveKnob { children, "subOctaveKnob" }, subDriveKnob { children, "subDriveKnob" },
        subGainKnob { children, "subGainKnob" };

    // Oscillators 1 and 2
    WindowChild<quillon::ImageToggleButton> osc1OnButton { children, "osc1OnButton" }, osc2OnButton { children, "osc2OnButton" };
    WindowChild<quillon::WaveDisplaySelector> osc1WaveSelector { children, "osc1WaveSelector" }, osc2WaveSelector { children, "osc2WaveSelector" };
    WindowChild<quillon::Knob> osc1OctaveKnob { children, "osc1OctaveKnob" }, osc1GainKnob { children, "osc1GainKnob" },
        osc2OctaveKnob { children, "osc2OctaveKnob" }, osc2GainKnob { children, "osc2GainKnob" };

    // Filter
    WindowChild<VAStateFilterDisplay> filterDisplay { children, "filterDisplay" };
    WindowChild<quillon::Knob> filterDriveKnob { children, "filterDriveKnob" }, filterCutoffKnob { children, "filterCutoffKnob" },
        filterResonanceKnob { children, "filterResonanceKnob" };

    // The bottom tabs and the effect rack
    WindowChild<BottomTabbedScreen> bottomTabs { children, "bottomTabs" };
    WindowChild<EffectRackGUI> effectRack { children, "effectRack" };

    // Master and voice
    WindowChild<quillon::Knob> leftMeter { children, "leftMeter" }, rightMeter { children, "rightMeter" },
        masterGainKnob { children, "masterGainKnob" }, portamentoKnob { children, "portamentoKnob" };
    WindowChild<quillon::ImageToggleButton> velocityButton { children, "velocityButton" };
    WindowChild<NumberDragSlider> pitchBendRangeSlider { children, "pitchBendRangeSlider" };

    // Slide
    WindowChild<quillon::Knob> slideTimeKnob { children, "slideTimeKnob" }, slideOctavesKnob { children, "slideOctavesKnob" };
    WindowChild<CurveSlider> slideCurveSlider { children, "slideCurveSlider" };

    // Sidechain
    WindowChild<quillon::ImageToggleButton> sideOnButton { children, "sideOnButton" };
    WindowChild<quillon::Knob> sideThresholdKnob { children, "sideThresholdKnob" }, sideReleaseKnob { children, "sideReleaseKnob" },
        reductionMeter { children, "reductionMeter" };

    // The sequencer strip
    WindowChild<SequencerComponent> sequencerStrip { children, "sequencerStrip" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainUI)
};
