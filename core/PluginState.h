#pragma once

#include "BPMAndTimeSignature.h"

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

    /** The product's data folder. */
    juce::File getDataFolder() const;
    void setDataFolder (const juce::File& folder);

    BPMAndTimeSignature& getTempo() noexcept { return tempo; }

    /** Index of the step the step sequencer plays; written by the audio thread every block. */
    std::atomic<int> currentStep { 0 };

    OrbAudioProcessor& getProcessor() noexcept { return processor; }

private:
    struct StringProperty
    {
        juce::String name, value, defaultValue;
    };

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
};

} // namespace quillon
