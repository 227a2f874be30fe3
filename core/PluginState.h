#pragma once

#include "BPMAndTimeSignature.h"
#include "EffectRackOrder.h"
#include "FloatArrayListProperty.h"
#include "FloatArrayProperty.h"
#include "StringProperty.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace quillon
{

class OrbAudioProcessor;

/** The one central state object of a processor: every subsystem reaches it through the processor.

    Thread rules: registration and lookups happen on the message thread while the processor is
    built or the editor is open; createXml() may run on the host's thread while audio runs;
    setStateFromXml() runs on the host's thread under the callback lock or on the message thread.
*/
class PluginState
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called before a state or preset is applied. */
        virtual void stateAboutToLoad() {}

        /** Called after a state or preset was applied, before the host is told. */
        virtual void stateLoaded() = 0;
    };

    explicit PluginState (OrbAudioProcessor& owner);
    ~PluginState();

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

    /** Float arrays and lists of them; unknown names answer null. */
    void addFloatArrayProperty (FloatArrayProperty* property);
    FloatArrayProperty* getFloatArrayProperty (const juce::String& name) const;
    void addFloatArrayListProperty (FloatArrayListProperty* property);

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    /** Builds a new "PluginState" element holding the whole state. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Applies a "PluginState" element; null or another tag is ignored. Returns true when applied. */
    bool setStateFromXml (const juce::XmlElement* xml);

    //==============================================================================
    juce::String getPresetName() const       { return presetName; }
    void setPresetName (const juce::String& name)  { presetName = name; }
    juce::String getBankName() const         { return bankName; }
    void setBankName (const juce::String& name)    { bankName = name; }
    int getPresetVersion() const noexcept    { return presetVersion; }
    int getLoadedPresetVersion() const noexcept { return loadedPresetVersion; }

    /** The folder of the maker ("Quillon Audio" in the user's application-data folder). */
    juce::File getMakerFolder() const        { return juce::File (makerFolder); }

    /** [any thread] The product's data folder; swapped whole, so a reader sees the old or the new path. */
    juce::File getDataFolder() const;
    void setDataFolder (const juce::File& folder);

    void setProductFolderName (const juce::String& name)   { productFolderName = name; }
    juce::String getProductFolderName() const               { return productFolderName; }

    /** When set, a file-based wavetable named in a state is looked up under "Expansions". */
    bool expansionFolderFallback = true;

    /** When set, a state load leaves the sequencer pattern alone. */
    bool sequenceLocked = false;

    //==============================================================================
    /** [message thread] Folder scans for wavetables: the names of the matching files directly in the
        folder, without extension, sorted, are appended to the list. */
    void scanWavetableFiles (const juce::File& folder, const juce::String& wildcard);
    void scanWavetableTextFiles (const juce::File& folder, const juce::String& wildcard);
    juce::File getWavetableFolder() const                   { return juce::File (wavetableFolder); }
    juce::File getWavetableTextFolder() const               { return juce::File (wavetableTextFolder); }
    const juce::StringArray& getWavetableNames() const      { return wavetableNames; }
    const juce::StringArray& getWavetableTextNames() const  { return wavetableTextNames; }

    /** [message thread] Sets (and creates) the preset folder and the preset extension (without
        the dot), scans the presets and loads the "Init" preset when present. */
    void setPresetFolder (const juce::File& folder, const juce::String& extension);
    juce::File getPresetFolder() const                      { return juce::File (presetFolder); }
    juce::String getPresetExtension() const                 { return presetExtension; }

    /** Rebuilds the preset list: the presets of each bank folder in name order, then those at the top. */
    void scanPresets();
    const juce::StringArray& getPresetFiles() const         { return presetFiles; }

    /** [message thread] Parses and applies a preset file. A file that is missing, does not parse or
        does not hold a state element changes nothing, writes the reason to "Preset Debug.txt" in the
        data folder (when it was a readable file) and answers false. */
    bool loadPreset (const juce::File& file);

    /** Loads "Init.<extension>" from the preset folder; the preset name becomes "Init". */
    bool loadInitPreset();

    /** [message thread] Writes the state as a preset file (replacing it); false changes nothing. */
    bool savePreset (const juce::File& file);

    juce::File getCurrentPresetFile() const                 { return juce::File (currentPresetFile); }

    /** The largest preset file read; larger files are refused rather than read into memory. */
    static constexpr juce::int64 maxPresetFileBytes = 256 * 1024 * 1024;

    //==============================================================================
    /** Subfolder names of a folder, sorted; the list is cleared first when the folder exists. */
    static void findSubFolders (const juce::File& folder, juce::StringArray& names);

    /** Files matching the wildcard directly in each sub-folder (sub-folders in name order), then
        those directly in the folder; deeper folders are not searched. */
    static void findFilesRecursively (const juce::File& folder, juce::StringArray& paths,
                                      const juce::String& wildcard);

    BPMAndTimeSignature& getTempo() noexcept { return tempo; }

    /** Index of the step the step sequencer plays; written by the audio thread every block. */
    std::atomic<int> currentStep { 0 };

    OrbAudioProcessor& getProcessor() noexcept { return processor; }

private:
    void callListeners (bool aboutToLoad);
    void setSuspended (bool shouldBeSuspended);

    OrbAudioProcessor& processor;
    BPMAndTimeSignature tempo;
    juce::String makerFolder;
    juce::String dataFolder;
    mutable juce::CriticalSection dataFolderLock;
    int presetVersion = 0;
    int loadedPresetVersion = 0;
    juce::HashMap<juce::String, juce::var> properties { 101 };
    juce::String presetName { "Init" };
    juce::String bankName { "Arps" };
    juce::Array<Listener*> listeners;
    juce::OwnedArray<StringProperty> stringProperties;
    mutable juce::CriticalSection stringPropertyLock;
    juce::OwnedArray<EffectRackOrder> effectRackOrders;
    juce::OwnedArray<FloatArrayProperty> floatArrays;
    juce::OwnedArray<FloatArrayListProperty> floatArrayLists;
    juce::String productFolderName;
    juce::String presetExtension { "vexmoor" };
    juce::String presetFolder;
    juce::String currentPresetFile;
    juce::StringArray presetFiles;
    juce::String wavetableFolder, wavetableTextFolder;
    juce::StringArray wavetableNames, wavetableTextNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
};

} // namespace quillon
