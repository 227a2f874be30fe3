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
    floatArrayLists.clear();
    floatArrays.clear();
    effectRackOrders.clear();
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

    if (auto* existing = findStringProperty (name))
        existing->value = value;
    else
        stringProperties.add (new StringProperty (name, value));
}

StringProperty* PluginState::findStringProperty (const juce::String& name) const
{
    const juce::ScopedLock sl (stringPropertyLock);

    for (auto* p : stringProperties)
        if (p->name == name)
            return p;

    return nullptr;
}

void PluginState::addEffectRackOrder (EffectRackOrder* order)
{
    effectRackOrders.add (order);
}

EffectRackOrder* PluginState::getEffectRackOrder (const juce::String& name) const
{
    for (auto* o : effectRackOrders)
        if (o->getName() == name)
            return o;

    return nullptr;
}

void PluginState::addFloatArrayProperty (FloatArrayProperty* property)
{
    floatArrays.add (property);
}

FloatArrayProperty* PluginState::getFloatArrayProperty (const juce::String& name) const
{
    for (auto* a : floatArrays)
        if (a->getName() == name)
            return a;

    return nullptr;
}

void PluginState::addFloatArrayListProperty (FloatArrayListProperty* property)
{
    floatArrayLists.add (property);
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
void PluginState::findSubFolders (const juce::File& folder, juce::StringArray& names)
{
    if (! folder.isDirectory())
        return;

    names.clear();

    for (const auto& f : folder.findChildFiles (juce::File::findDirectories, false))
        names.add (f.getFileName());

    names.sortNatural();
}

static juce::Array<juce::File> sortedChildFiles (const juce::File& folder, int type, const juce::String& wildcard)
{
    auto files = folder.findChildFiles (type, false, wildcard);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });

    return files;
}

void PluginState::findFilesRecursively (const juce::File& folder, juce::StringArray& paths, const juce::String& wildcard)
{
    if (! folder.isDirectory())
        return;

    paths.clear();

    for (const auto& sub : sortedChildFiles (folder, juce::File::findDirectories, "*"))
        for (const auto& f : sortedChildFiles (sub, juce::File::findFiles, wildcard))
            paths.add (f.getFullPathName());

    for (const auto& f : sortedChildFiles (folder, juce::File::findFiles, wildcard))
        paths.add (f.getFullPathName());
}

void PluginState::scanWavetableFiles (const juce::File& folder, const juce::String& wildcard)
{
    wavetableFolder = folder.getFullPathName();

    if (folder.isDirectory())
        for (const auto& f : sortedChildFiles (folder, juce::File::findFiles, wildcard))
            wavetableNames.add (f.getFileNameWithoutExtension());
}

void PluginState::scanWavetableTextFiles (const juce::File& folder, const juce::String& wildcard)
{
    wavetableTextFolder = folder.getFullPathName();

    if (folder.isDirectory())
        for (const auto& f : sortedChildFiles (folder, juce::File::findFiles, wildcard))
            wavetableTextNames.add (f.getFileNameWithoutExtension());
}

void PluginState::setPresetFolder (const juce::File& folder, const juce::String& extension)
{
    if (! folder.exists())
        folder.createDirectory();

    presetExtension = extension;
    presetFolder = folder.getFullPathName();
    scanPresets();
    loadInitPreset();
}

void PluginState::scanPresets()
{
    findFilesRecursively (getPresetFolder(), presetFiles, "*." + presetExtension);
}

static juce::String presetNameOf (const juce::File& file)
{
    // Everything before the last dot, so a name that holds a dot of its own keeps it.
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

bool PluginState::loadPreset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    juce::String error;
    std::unique_ptr<juce::XmlElement> xml;

    if (file.getSize() > maxPresetFileBytes)
        error = "file too large";
    else
        xml = OrbAudioProcessor::parseXmlStrictly (file.loadFileAsString(), &error);

    // A file that parses but holds something other than a state would otherwise be reported as
    // loaded while nothing was applied.
    if (xml != nullptr && ! xml->hasTagName ("PluginState"))
    {
        error = "root element is " + xml->getTagName() + ", not PluginState";
        xml.reset();
    }

    if (xml == nullptr)
    {
        const auto dataRoot = getDataFolder();
        dataRoot.createDirectory();
        dataRoot.getChildFile ("Preset Debug.txt").replaceWithText (error, false, false, nullptr);
        return false;
    }

    currentPresetFile = file.getFullPathName();
    setStateFromXml (xml.get());
    presetName = presetNameOf (file);
    bankName = file.getParentDirectory().getFileName();
    return true;
}

bool PluginState::loadInitPreset()
{
    if (! loadPreset (getPresetFolder().getChildFile ("Init." + presetExtension)))
        return false;

    currentPresetFile = {};
    presetName = "Init";
    return true;
}

bool PluginState::savePreset (const juce::File& file)
{
    auto xml = createXml();

    if (xml == nullptr || file.getFullPathName().isEmpty())
        return false;

    file.getParentDirectory().createDirectory();

    if (! xml->writeTo (file))
        return false;

    scanPresets();
    currentPresetFile = file.getFullPathName();
    presetName = presetNameOf (file);
    bankName = file.getParentDirectory().getFileName();
    return true;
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
