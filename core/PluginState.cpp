#include "PluginState.h"

#include "OrbAudioProcessor.h"

namespace quillon
{

PluginState::PluginState (OrbAudioProcessor& owner)
    : processor (owner)
{
    properties.set ("uiRatio", 1.0);
    makerFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("Quillon Audio")
                      .getFullPathName();
    dataFolder = makerFolder;
}

PluginState::~PluginState()
{
    stringProperties.clear();
    listeners.clear();
}

//==============================================================================
void PluginState::setProperty (const juce::String& key, const juce::var& value)
{
    properties.set (key, value);
}

juce::var PluginState::getProperty (const juce::String& key) const
{
    return properties.contains (key) ? properties[key] : juce::var();
}

void PluginState::addStringProperty (const juce::String& name, const juce::String& value)
{
    const juce::ScopedLock sl (stringPropertyLock);

    for (auto* p : stringProperties)
    {
        if (p->name == name)
        {
            p->value = value;
            return;
        }
    }

    stringProperties.add (new StringProperty { name, value, value });
}

juce::String PluginState::getStringProperty (const juce::String& name) const
{
    const juce::ScopedLock sl (stringPropertyLock);

    for (auto* p : stringProperties)
        if (p->name == name)
            return p->value;

    return {};
}

//==============================================================================
void PluginState::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PluginState::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void PluginState::callListeners (bool aboutToLoad)
{
    // Walked from the back so that a listener that removes itself does not make us skip another.
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
        {
            i = listeners.size();
            continue;
        }

        if (aboutToLoad)
            listeners.getUnchecked (i)->stateAboutToLoad();
        else
            listeners.getUnchecked (i)->stateLoaded();
    }
}

void PluginState::setSuspended (bool shouldBeSuspended)
{
    if (shouldBeSuspended)
        processor.beginProcessingHold();
    else
        processor.endProcessingHold();
}

//==============================================================================
juce::File PluginState::getDataFolder() const
{
    const juce::ScopedLock sl (dataFolderLock);
    return juce::File (dataFolder);
}

void PluginState::setDataFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (dataFolderLock);
    dataFolder = folder.getFullPathName();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PluginState::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("PluginState");

    if (presetName.isNotEmpty())
        xml->setAttribute ("preset", presetName);

    if (bankName.isNotEmpty())
        xml->setAttribute ("bank", bankName);

    xml->setAttribute ("PresetVersion", presetVersion);

    {
        const juce::ScopedLock sl (stringPropertyLock);

        for (auto* p : stringProperties)
            xml->setAttribute (p->name, p->value);
    }

    return xml;
}

bool PluginState::setStateFromXml (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName ("PluginState"))
        return false;

    callListeners (true);

    presetName = xml->getStringAttribute ("preset");
    bankName = xml->getStringAttribute ("bank");
    loadedPresetVersion = xml->getIntAttribute ("PresetVersion", 0);

    setSuspended (true);

    {
        const juce::ScopedLock sl (stringPropertyLock);

        for (auto* p : stringProperties)
            p->value = xml->getStringAttribute (p->name, p->defaultValue);
    }

    callListeners (false);
    processor.updateHostDisplay();
    setSuspended (false);
    return true;
}

} // namespace quillon
