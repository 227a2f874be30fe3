#pragma once

#include "BPMAndTimeSignature.h"
#include "EffectRackOrder.h"
#include "FloatArrayListProperty.h"
#include "FloatArrayProperty.h"
#include "OrbAudioParameter.h"
#include "PresetLibrary.h"
#include "StringProperty.h"
#include "engine/DocumentLimits.h"
#include "engine/sequencer/SequencerSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class SampleSlot;

namespace quillon
{

class OrbAudioProcessor;
class EnvelopeStages;
class Wavetable;
class LevelMeter;
class ModulationMatrixState;

/** The one central state object of a processor: every subsystem reaches it through the processor.
    It holds the parameter registry, binds controls, keeps the engine's shared models (sequencer
    steps, envelopes, wavetables, effect orders, sample slots, the modulation-matrix state, level
    meters), loose and string properties, the preset and bank names and the data folders, and it
    builds and applies the "PluginState" element.

    [message thread] Registration and binding, while the processor is built or the editor is
    open; presets and folder scans.
    [any thread] Parameter callbacks run on whichever thread sets a value; createXml() on the
    host's thread while audio runs; setStateFromXml() on the host's thread under the callback lock
    or on the message thread (presets). Never the audio thread, except the parameter callbacks.
*/
class PluginState : public OrbAudioParameter::Listener
{
public:
    /** Told around every state or preset load. [message thread] Or the host's thread under the
        callback lock, during a host state load. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called before a state or preset is applied. */
        virtual void stateAboutToLoad() {}

        /** Called after a state or preset was applied, before the host is told. */
        virtual void stateLoaded() = 0;
    };

    /** Makes the plug-in state's default look-and-feel for it. The interface toolkit supplies one
        (the core never includes the interface); without one the state holds JUCE's V4. */
    using LookAndFeelFactory = std::unique_ptr<juce::LookAndFeel> (*) (PluginState&);

    explicit PluginState (OrbAudioProcessor& owner, LookAndFeelFactory createDefaultLookAndFeel = nullptr);
    ~PluginState() override;

    //==============================================================================
    /** Registers a host-visible parameter (the processor owns it from then on). */
    void addParameter (OrbAudioParameter* parameter);

    /** As addParameter(), and makes the parameter the next modulation destination: its display
        name is appended to the matrix state's destination list. */
    void addModulatableParameter (OrbAudioParameter* parameter);

    /** The first parameter with this ID, else the unregistered dummy parameter, never null. */
    OrbAudioParameter* getParameter (const juce::String& parameterID) const;

    /** Every registered parameter in registration (host) order. */
    const juce::Array<OrbAudioParameter*>& getParameters() const noexcept { return parameters; }

    OrbAudioParameter& getDummyParameter() noexcept { return *dummyParameter; }

    /** Binds controls to a parameter by ID, named by a ParameterIDs constant. An unknown ID binds
        to the dummy parameter; in a debug build that stops at an assertion unless the ID is one of
        those meant for the dummy (ParameterIDs::isBoundToDummy).
        attachSlider also hands a control that shows modulation (a ModulationDisplayClient, the
        knob) the display value of the parameter's destination row, when a modulation-matrix state
        exists. */
    void attachSlider (const juce::String& parameterID, juce::Slider& slider);
    void attachSliderWithoutModulation (const juce::String& parameterID, juce::Slider& slider);
    void attachButton (const juce::String& parameterID, juce::Button& button);

    /** Appends a callback taking the value in real units and runs it once at once with the current
        value. Answers the parameter's modulation destination index (0 when it has none). The ID
        is checked as for the attach operations. */
    int addParameterCallback (const juce::String& parameterID, OrbAudioParameter::Callback callback);

    /** True when the ID names a registered parameter or is one of the IDs meant for the dummy
        parameter: what a bind site may name. */
    bool isBindableParameterID (const juce::String& parameterID) const;

    /** [message thread] Every ID a callback or a control was bound to so far, once each, in the
        order first bound. */
    const juce::StringArray& getBoundParameterIDs() const noexcept { return boundParameterIDs; }

    void parameterChanged (OrbAudioParameter*) override {}
    void parameterMenuItemChosen (OrbAudioParameter* parameter, int itemId) override;

    /** MIDI-learn requests recorded from a parameter's context menu; nothing acts on them yet. */
    bool midiLearnRequested = false, midiUnlearnRequested = false;
    OrbAudioParameter* midiLearnParameter = nullptr;

    //==============================================================================
    /** Loose settings that are not saved in the state ("uiRatio", "bottomTab", ...). */
    void setProperty (const juce::String& key, const juce::var& value);
    juce::var getProperty (const juce::String& key) const;

    /** Named strings saved as attributes of the state element. Adding a name twice replaces the value. */
    void addStringProperty (const juce::String& name, const juce::String& value);
    juce::String getStringProperty (const juce::String& name) const;
    StringProperty* findStringProperty (const juce::String& name) const;

    /** Effect orders ("fxOrder"); the plug-in state owns them. Unknown names answer null. */
    void addEffectRackOrder (EffectRackOrder* order);
    EffectRackOrder* getEffectRackOrder (const juce::String& name) const;
    const juce::OwnedArray<EffectRackOrder>& getEffectRackOrders() const noexcept { return effectRackOrders; }

    /** Float arrays and lists of them; unknown names answer null. */
    void addFloatArrayProperty (FloatArrayProperty* property);
    FloatArrayProperty* getFloatArrayProperty (const juce::String& name) const;
    void addFloatArrayListProperty (FloatArrayListProperty* property);

    //==============================================================================
    /** Models. Envelopes, wavetables, level meters and the matrix state are owned; sample slots
        are not. Lookups of unknown names answer null. */
    void addEnvelope (EnvelopeStages* envelope);
    EnvelopeStages* getEnvelope (const juce::String& name) const;
    const juce::OwnedArray<EnvelopeStages>& getEnvelopes() const noexcept { return envelopes; }

    /** Appends a table, marks it embedded and gives it its folder, names and the processor. */
    void addWavetable (Wavetable* table);
    Wavetable* getWavetable (const juce::String& slotName) const;
    const juce::OwnedArray<Wavetable>& getWavetables() const noexcept { return wavetables; }

    void addSampleSlot (SampleSlot* slot);
    const juce::Array<SampleSlot*>& getSampleSlots() const noexcept { return sampleSlots; }

    /** The first registered slot with this id ("curTran"), else null. */
    SampleSlot* findSampleSlot (const juce::String& slotId) const;

    void addLevelMeter (LevelMeter* meter);
    LevelMeter* getLevelMeter (const juce::String& name) const;

    /** Takes ownership of the matrix state (replacing any earlier one). */
    void setModulationMatrix (ModulationMatrixState* state);
    ModulationMatrixState* getModulationMatrix() const noexcept { return modulationMatrix.get(); }

    SequencerSteps& getSequencerSteps() noexcept { return sequencerSteps; }

    //==============================================================================
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    int getNumListeners() const noexcept { return listeners.size(); }

    //==============================================================================
    /** Builds a new "PluginState" element holding the whole state, never a part of it: when a
        part cannot be made (memory running out, the stored sample's image among them), throws
        std::bad_alloc and nothing is returned. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Applies a "PluginState" element whole, or nothing of it. Every part that can be refused
        (the stored sample, the stored wavetables, the pattern) is read and checked before anything
        changes; null, another tag or a refused part fail with the reason and leave the state as it
        was, listeners untold. Values that are merely damaged fall back while the rest applies, as
        they always have: a number that is not one gives 0, an order that is no permutation the
        default order, a route naming nothing is switched off, an envelope its own reader refuses
        keeps its previous shape. A part that does not fit in the memory left is refused like any
        other. Should applying fail partway (memory running out), the parts applied so far stay,
        the listeners are still told that the load ended, processing resumes, and the failure is
        answered. Throws nothing. When applyBegan is given, it tells whether the checks passed and
        the parts began to be applied (a failure then may have left some of them applied). A part
        that does not fit in the memory left is answered with notEnoughMemoryToLoad or
        RegularFile::outOfMemory. */
    juce::Result setStateFromXml (const juce::XmlElement* xml, bool* applyBegan = nullptr);

    /** What a load answers when memory ran out while it applied a state: nothing is said of the
        state itself. */
    static const juce::Result notEnoughMemoryToLoad;

    //==============================================================================
    /** [any thread but audio] A host may restore a state on its own thread while the window reads
        the loaded preset's name, so the name and bank are only touched under their own lock. */
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    juce::String getBankName() const;
    void setBankName (const juce::String& name);
    void setPresetIdentity (const juce::String& name, const juce::String& bank);
    int getPresetVersion() const noexcept { return presetVersion; }
    int getLoadedPresetVersion() const noexcept { return loadedPresetVersion.load(); }

    /** The folder of the maker ("Quillon Audio" in the user's application-data folder). */
    juce::File getMakerFolder() const { return juce::File (makerFolder); }

    /** [any thread] The product's data folder; swapped whole, so a reader sees the old or the new path. */
    juce::File getDataFolder() const;
    void setDataFolder (const juce::File& folder);

    void setProductFolderName (const juce::String& name) { productFolderName = name; }
    juce::String getProductFolderName() const { return productFolderName; }

    /** When set, a file-based wavetable named in a state is looked up under "Expansions". */
    bool expansionFolderFallback = true;

    /** When set, a state load leaves the sequencer pattern alone. [any thread] Written by the
        sequencer editor, read by a state load on the host's thread. */
    std::atomic<bool> sequenceLocked { false };

    /** The editor's last scale factor. */
    float uiScale = 1.0f;

    //==============================================================================
    /** [message thread] Folder scans for wavetables: the names of the matching files directly in the
        folder, without extension, sorted, are appended to the list. */
    void scanWavetableFiles (const juce::File& folder, const juce::String& wildcard);
    void scanWavetableTextFiles (const juce::File& folder, const juce::String& wildcard);
    juce::File getWavetableFolder() const { return juce::File (wavetableFolder); }
    juce::File getWavetableTextFolder() const { return juce::File (wavetableTextFolder); }
    const juce::StringArray& getWavetableNames() const { return wavetableNames; }
    const juce::StringArray& getWavetableTextNames() const { return wavetableTextNames; }

    /** [message thread] Sets (and creates) the preset folder and the preset extension (without
        the dot), scans the presets and loads the "Init" preset when present. */
    void setPresetFolder (const juce::File& folder, const juce::String& extension);
    juce::File getPresetFolder() const { return juce::File (presetFolder); }
    juce::String getPresetExtension() const { return presetExtension; }

    /** The presets under the preset folder with the preset extension: the names they may have,
        their files, the catalogue. */
    PresetLibrary getPresetLibrary() const;

    /** Rebuilds the preset list from the library's catalogue: the presets of each bank folder in
        name order, then those at the top. */
    void scanPresets();
    const juce::StringArray& getPresetFiles() const { return presetFiles; }

    /** [message thread] Parses and applies a preset file. A file that is missing, is no regular
        file (a named pipe), is refused by the strict reader within a state's limits (StrictXml,
        DocumentLimits::state: larger than maxPresetFileBytes, more elements or attributes than a
        state holds, not in the product's form), does not fit in the memory left, does not hold a
        state element or holds a part the state refuses changes nothing, writes the reason to
        "Preset Debug.txt" in the data folder (unless there was no file) and fails with a message
        naming the file and the reason. */
    juce::Result loadPreset (const juce::File& file);

    /** [message thread] Why the last loadPreset() refused its file, for the user; empty after a load
        that worked. */
    const juce::String& getLastPresetError() const noexcept { return lastPresetError; }

    /** Loads "Init.<extension>" from the preset folder; the preset name becomes "Init". */
    juce::Result loadInitPreset();

    /** [message thread] Writes the state as a preset file, replacing an earlier file only once the
        new one is complete on the disk (SafeFileWriter). A failure says why for the user ("there is
        not enough room on the disk") and changes nothing: the earlier file, the preset list and the
        names stay as they were. */
    juce::Result savePreset (const juce::File& file);

    /** [message thread] Saves under a bank and preset name a user typed: the preset folder's child
        bank/name.<extension>. Names that could leave the preset folder are refused. */
    juce::Result savePreset (const juce::String& bank, const juce::String& name);

    /** The file a bank and preset name stand for, or File() when the preset library refuses
        either name (PresetLibrary::checkBankName(), checkPresetName()). */
    juce::File getPresetFileFor (const juce::String& bank, const juce::String& name) const;

    /** The preset library's name rule (PresetLibrary::checkName()), without a suffix. */
    static bool isValidPresetName (const juce::String& name);

    juce::File getCurrentPresetFile() const { return juce::File (currentPresetFile); }

    /** The largest preset file read; larger files are refused rather than read into memory. */
    static constexpr juce::int64 maxPresetFileBytes = DocumentLimits::state.maxBytes;

    //==============================================================================
    /** Subfolder names of a folder, sorted; the list is cleared first when the folder exists. */
    static void findSubFolders (const juce::File& folder, juce::StringArray& names);

    /** Files matching the wildcard directly in each sub-folder (sub-folders in name order), then
        those directly in the folder; deeper folders are not searched. */
    static void findFilesRecursively (const juce::File& folder, juce::StringArray& paths,
                                      const juce::String& wildcard);

    /** A float as locale-independent text that reads back exactly. */
    static juce::String formatNumber (float value);

    /** Resolves a saved wavetable reference ("Folder/Name.wav") below a content folder; answers
        File() for references that would leave the folder. */
    static juce::File resolveContentReference (const juce::File& contentFolder, const juce::String& reference);

    //==============================================================================
    BPMAndTimeSignature& getTempo() noexcept { return tempo; }

    /** Index of the step the step sequencer plays; written by the audio thread every block. */
    std::atomic<int> currentStep { 0 };

    OrbAudioProcessor& getProcessor() noexcept { return processor; }

    juce::LookAndFeel* getLookAndFeel() const noexcept { return lookAndFeel.get(); }

    /** Replaces the look-and-feel (the old one is deleted). */
    void setLookAndFeel (juce::LookAndFeel* newLookAndFeel) { lookAndFeel.reset (newLookAndFeel); }

private:
    OrbAudioParameter* getParameterToBind (const juce::String& parameterID);
    void callListeners (bool aboutToLoad);
    void setSuspended (bool shouldBeSuspended);
    struct CheckedState;
    juce::Result checkState (const juce::XmlElement& xml, CheckedState& checked);
    void applyCheckedState (const juce::XmlElement& xml, CheckedState& checked);
    void loadWavetablesFromXml (const juce::XmlElement& xml, CheckedState& checked);

    OrbAudioProcessor& processor;
    BPMAndTimeSignature tempo;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    juce::Array<OrbAudioParameter*> parameters;
    juce::Array<SampleSlot*> sampleSlots;
    juce::String makerFolder;
    juce::String dataFolder;
    mutable juce::CriticalSection dataFolderLock;
    int presetVersion = 0;
    std::atomic<int> loadedPresetVersion { 0 };
    juce::String productFolderName;
    SequencerSteps sequencerSteps;
    juce::OwnedArray<LevelMeter> levelMeters;
    juce::HashMap<juce::String, juce::var> properties { 101 };
    juce::String currentPresetFile;
    juce::String lastPresetError;
    juce::StringArray presetFiles;
    juce::String wavetableFolder, wavetableTextFolder;
    juce::StringArray wavetableNames, wavetableTextNames;
    std::unique_ptr<ModulationMatrixState> modulationMatrix;
    juce::String presetName { "Init" };
    juce::String bankName { "Arps" };
    mutable juce::CriticalSection presetIdentityLock;
    juce::ListenerList<Listener> listeners;
    juce::String presetFolder;
    juce::String presetExtension { "vexmoor" };
    juce::OwnedArray<StringProperty> stringProperties;
    mutable juce::CriticalSection stringPropertyLock;
    juce::OwnedArray<EffectRackOrder> effectRackOrders;
    juce::OwnedArray<EnvelopeStages> envelopes;
    juce::OwnedArray<Wavetable> wavetables;
    juce::OwnedArray<FloatArrayProperty> floatArrays;
    juce::OwnedArray<FloatArrayListProperty> floatArrayLists;
    std::unique_ptr<OrbAudioParameter> dummyParameter;
    juce::StringArray boundParameterIDs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
};

} // namespace quillon
