/*
 * Holds the plug-in's whole state: the registered parameters, envelopes, wavetables, sample slots,
 * level meters, string, float-array and rack-order properties, the modulation matrix and the
 * sequencer steps. Controls and callbacks bind to parameters by key, and lookups by name answer a
 * dummy parameter or null when nothing matches. The state is written to one "PluginState" XML
 * element and read back in two phases. checkState first reads and checks every refusable part into
 * a CheckedState, and only then does applyCheckedState install it, between listener notifications
 * and a processing hold. loadPreset and savePreset wrap the same paths with file reading, root
 * checks and a replacing writer, and keep the preset's name and bank together under their own
 * lock.
 */
#include "PluginState.h"

#include "engine/NumberText.h"

#include "ModulationDisplayClient.h"
#include "OrbAudioProcessor.h"
#include "ParameterIDs.h"
#include "engine/effects/LevelMeter.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/RegularFile.h"
#include "engine/SafeFileWriter.h"
#include "engine/StrictXml.h"
#include "engine/samples/SampleSlot.h"
#include "ParameterType.h"
#include "StateCheck.h"

#include <cerrno>
#include <functional>
#include <new>
#include <vector>

namespace quillon
{

namespace
{
    // Made before memory can run out: answering that it did must not need memory of its own (a
    // result's text is shared when it is copied).
    const juce::Result notEnoughMemoryToSave = juce::Result::fail ("there is not enough memory to save it");
    // Answered by the guarded work in setStateFromXml for any exception other than std::bad_alloc.
    const juce::Result couldNotLoad = juce::Result::fail ("it could not be loaded");
} // namespace

// Made during static initialisation for the same reason as notEnoughMemoryToSave; the guarded work
// answers it on std::bad_alloc.
const juce::Result PluginState::notEnoughMemoryToLoad = juce::Result::fail ("there is not enough memory to load it");

PluginState::PluginState (OrbAudioProcessor& owner, LookAndFeelFactory createDefaultLookAndFeel)
    : processor (owner)
{
    // Not passed through addParameter, so it is neither handed to the processor nor in parameters:
    // createXml never writes it and the host never sees it.
    dummyParameter = std::make_unique<OrbAudioParameter> (ParameterIDs::dummy, "dum", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    // Reserves capacity up front to spare reallocations; these counts are not limits, and the
    // arrays grow past them.
    presetFiles.ensureStorageAllocated (500);
    parameters.ensureStorageAllocated (300);
    wavetableNames.ensureStorageAllocated (200);

    // A default for the UI ratio that getProperty() answers until setProperty() replaces it.
    properties.set (ParameterIDs::uiRatio, 1.0);

    // The factory may be absent or may return null. The fallback below means lookAndFeel is never
    // null once construction ends.
    if (createDefaultLookAndFeel != nullptr)
        lookAndFeel = createDefaultLookAndFeel (*this);

    if (lookAndFeel == nullptr)
        lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();

    // dataFolder starts as this folder; setDataFolder() later changes dataFolder only.
    makerFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("Quillon Audio")
                      .getFullPathName();
    dataFolder = makerFolder;
}

PluginState::~PluginState()
{
    // Value types that follow the tempo must let go of it before it is destroyed.
    for (auto* p : parameters)
    {
        // Stops this state hearing each parameter before its value types are detached.
        p->removeListener (this);
        p->detachParameterTypes();
    }

    dummyParameter.reset();
    floatArrayLists.clear();
    floatArrays.clear();
    wavetables.clear();
    envelopes.clear();
    effectRackOrders.clear();
    stringProperties.clear();
    modulationMatrix.reset();
    levelMeters.clear();
    lookAndFeel.reset();
    listeners.clear();
}

//==============================================================================
void PluginState::addParameter (OrbAudioParameter* parameter)
{
    // The processor gets it for the host, and parameters keeps it for lookups and saving; the
    // order of parameters is the attribute order createXml writes.
    processor.addParameter (parameter);
    parameters.add (parameter);
    parameter->addListener (this);
    parameter->setRefreshControlsImmediately (false);
}

void PluginState::addModulatableParameter (OrbAudioParameter* parameter)
{
    addParameter (parameter);

    // Only a matrix already set gets the parameter as a destination row, so setModulationMatrix()
    // must come before the parameters meant to be modulated.
    if (modulationMatrix != nullptr)
        parameter->setModulationDestination (modulationMatrix.get(),
                                             modulationMatrix->addDestinationName (parameter->getDisplayName()));
}

OrbAudioParameter* PluginState::getParameter (const juce::String& parameterID) const
{
    // Linear search, first match wins. An unknown key answers the dummy parameter, never null.
    for (auto* p : parameters)
        if (p->getParameterID() == parameterID)
            return p;

    return dummyParameter.get();
}

bool PluginState::isBindableParameterID (const juce::String& parameterID) const
{
    // Example: "velocity" finds only the dummy, but it is in boundToDummy, so true; a mistyped
    // "velocty" is in neither, so false.
    return getParameter (parameterID) != dummyParameter.get() || ParameterIDs::isBoundToDummy (parameterID);
}

OrbAudioParameter* PluginState::getParameterToBind (const juce::String& parameterID)
{
    // An ID that names no parameter binds to the dummy parameter, which neither the host nor the
    // state sees, so a mistyped ID would leave a control or a callback silently cut off. Only the
    // IDs meant for the dummy may reach it.
    jassert (isBindableParameterID (parameterID));
    // Records each distinct key that has ever been bound; binding the same key again adds nothing.
    boundParameterIDs.addIfNotAlreadyThere (parameterID);
    return getParameter (parameterID);
}

void PluginState::attachSlider (const juce::String& parameterID, juce::Slider& slider)
{
    auto* parameter = getParameterToBind (parameterID);
    parameter->attachSlider (slider);

    // The knob's ring follows the display value of the parameter's destination row.
    if (modulationMatrix != nullptr)
        if (auto* client = dynamic_cast<ModulationDisplayClient*> (&slider))
            client->setModulationDisplay (modulationMatrix->getDisplayValue (parameter->getModulationDestination()), true);
}

void PluginState::attachSliderWithoutModulation (const juce::String& parameterID, juce::Slider& slider)
{
    // Same binding check, but no display value is linked even when a matrix exists.
    getParameterToBind (parameterID)->attachSlider (slider);
}

void PluginState::attachButton (const juce::String& parameterID, juce::Button& button)
{
    getParameterToBind (parameterID)->attachButton (button);
}

int PluginState::addParameterCallback (const juce::String& parameterID, OrbAudioParameter::Callback callback)
{
    auto* parameter = getParameterToBind (parameterID);

    // A null callback still records the binding and answers the destination, with no call made.
    if (callback == nullptr)
        return parameter->getModulationDestination();

    parameter->addCallback (callback);
    // Called once at once, on the calling thread, with the current real value, so the receiver
    // starts in step with the parameter.
    callback (parameter->getRealValue());
    return parameter->getModulationDestination();
}

void PluginState::parameterMenuItemChosen (OrbAudioParameter* parameter, int itemId)
{
    // Item 1 asks for MIDI learn and item 2 for unlearn; any other item returns early and leaves
    // midiLearnParameter unchanged. Only flags are set here.
    if (itemId == 1)
        midiLearnRequested = true;
    else if (itemId == 2)
        midiUnlearnRequested = true;
    else
        return;

    midiLearnParameter = parameter;
}

//==============================================================================
void PluginState::addEnvelope (EnvelopeStages* envelope)
{
    if (envelope == nullptr)
        return;

    // Null envelopes are ignored. Each added envelope reads this state's tempo through the
    // pointer.
    envelope->tempo = &tempo;
    envelopes.add (envelope);
}

EnvelopeStages* PluginState::getEnvelope (const juce::String& name) const
{
    for (auto* e : envelopes)
        if (e->name == name)
            return e;

    return nullptr;
}

void PluginState::addWavetable (Wavetable* table)
{
    if (table == nullptr)
        return;

    wavetables.add (table);
    // Every added table starts embedded. Its expansion flag picks which folder and which list of
    // names it is given.
    table->setEmbedded (true);

    if (table->expansion)
    {
        table->setFolder (getWavetableTextFolder());
        table->setSelectableNames (wavetableTextNames);
    }
    else
    {
        table->setFolder (getWavetableFolder());
        table->setSelectableNames (wavetableNames);
    }

    // The table shares the processor's callback lock.
    table->setCallbackLock (&processor.getCallbackLock());
}

Wavetable* PluginState::getWavetable (const juce::String& slotName) const
{
    for (auto* t : wavetables)
        if (t->name == slotName)
            return t;

    return nullptr;
}

void PluginState::addSampleSlot (SampleSlot* slot)
{
    // Null slots are ignored, as are null meters below.
    if (slot != nullptr)
        sampleSlots.add (slot);
}

SampleSlot* PluginState::findSampleSlot (const juce::String& slotId) const
{
    for (auto* slot : sampleSlots)
        if (slot->getId() == slotId)
            return slot;

    return nullptr;
}

void PluginState::addLevelMeter (LevelMeter* meter)
{
    if (meter != nullptr)
        levelMeters.add (meter);
}

LevelMeter* PluginState::getLevelMeter (const juce::String& name) const
{
    for (auto* m : levelMeters)
        if (m->getName() == name)
            return m;

    return nullptr;
}

void PluginState::setModulationMatrix (ModulationMatrixState* state)
{
    // Takes the matrix; parameters added afterwards through addModulatableParameter register as
    // its destinations.
    modulationMatrix.reset (state);
}

//==============================================================================
void PluginState::setProperty (const juce::String& key, const juce::var& value)
{
    properties.set (key, value);
}

juce::var PluginState::getProperty (const juce::String& key) const
{
    // A missing key gives a void var and inserts nothing.
    return properties.contains (key) ? properties[key] : juce::var();
}

void PluginState::addStringProperty (const juce::String& name, const juce::String& value)
{
    // findStringProperty() takes the same lock again; a juce::CriticalSection may be re-entered by
    // the thread holding it.
    const juce::ScopedLock sl (stringPropertyLock);

    // An existing name is updated in place, so names stay unique.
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

    // A copy is taken under the lock. An unknown name gives an empty string, which looks the same
    // as an empty value.
    for (auto* p : stringProperties)
        if (p->name == name)
            return p->value;

    return {};
}

//==============================================================================
void PluginState::callListeners (bool aboutToLoad)
{
    // Last added first; a listener may remove itself or another during the call. Every listener
    // is told even when one before it fails (memory running out): the processor's own, the first
    // added, holds processing off and lets it resume.
    listeners.call ([aboutToLoad] (Listener& l) {
        // Each listener is called in its own try block, so a throw from one does not skip the
        // rest.
        try
        {
            if (aboutToLoad)
                l.stateAboutToLoad();
            else
                l.stateLoaded();
        }
        catch (...)
        {
            jassertfalse;
        }
    });
}

void PluginState::setSuspended (bool shouldBeSuspended)
{
    // Each hold begun must be ended: setStateFromXml pairs a true with a false on every path once
    // the apply has begun.
    if (shouldBeSuspended)
        processor.beginProcessingHold();
    else
        processor.endProcessingHold();
}

//==============================================================================
juce::File PluginState::getDataFolder() const
{
    // The path is kept as a string and read and written under the lock, so another thread never
    // sees half of it.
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
    // A folder that is not a directory leaves names as it was, not cleared.
    if (! folder.isDirectory())
        return;

    names.clear();

    for (const auto& f : folder.findChildFiles (juce::File::findDirectories, false))
        names.add (f.getFileName());

    // Natural order, so "Bank 2" comes before "Bank 10".
    names.sortNatural();
}

static juce::Array<juce::File> sortedChildFiles (const juce::File& folder, int type, const juce::String& wildcard)
{
    auto files = folder.findChildFiles (type, false, wildcard);

    // A named pipe or a device among the files would block whoever opens it.
    if (type == juce::File::findFiles)
        RegularFile::removeIrregularFiles (files);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });

    return files;
}

void PluginState::findFilesRecursively (const juce::File& folder, juce::StringArray& paths, const juce::String& wildcard)
{
    if (! folder.isDirectory())
        return;

    paths.clear();

    // One level deep: the files of each immediate subfolder come first, in order, then the
    // folder's own files; deeper folders are not searched.
    for (const auto& sub : sortedChildFiles (folder, juce::File::findDirectories, "*"))
        for (const auto& f : sortedChildFiles (sub, juce::File::findFiles, wildcard))
            paths.add (f.getFullPathName());

    for (const auto& f : sortedChildFiles (folder, juce::File::findFiles, wildcard))
        paths.add (f.getFullPathName());
}

void PluginState::scanWavetableFiles (const juce::File& folder, const juce::String& wildcard)
{
    wavetableFolder = folder.getFullPathName();

    // Names are appended to the existing list, without the extension.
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

    // Kept without the dot; getPresetLibrary() adds it.
    presetExtension = extension;
    presetFolder = folder.getFullPathName();

    // Done while a host makes the plug-in: a listing that does not fit in memory leaves the list
    // empty, and an "Init" preset that cannot be read leaves the defaults (loadPreset() throws
    // nothing).
    try
    {
        scanPresets();
    }
    catch (const std::bad_alloc&)
    {
        presetFiles.clear();
    }

    // Runs whether or not the scan fitted in memory; its result is discarded.
    loadInitPreset();
}

PresetLibrary PluginState::getPresetLibrary() const
{
    return { getPresetFolder(), "." + presetExtension };
}

void PluginState::scanPresets()
{
    const auto folder = getPresetFolder();

    if (! folder.isDirectory())
        return;

    // A preset folder that is not a directory leaves the earlier list in place.
    presetFiles.clearQuick();
    presetFiles.addArray (getPresetLibrary().getAllPresetFiles());
}

juce::Result PluginState::loadPreset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
    {
        lastPresetError = "the file does not exist";
        return juce::Result::fail ("There is no preset file " + file.getFullPathName());
    }

    // Read in pieces within a state's limits, only from a regular file (a named pipe would wait for
    // ever) and with a bound whatever size the file reports, through the strict reader; a file
    // that does not fit in the memory left is refused like any other.
    juce::String error;
    auto xml = StrictXml::readFile (file, DocumentLimits::state, &error);

    if (xml != nullptr)
    {
        // A file that parsed but fails the root check is treated as unreadable from here on.
        if (const auto root = StateCheck::checkRoot (*xml); root.failed())
        {
            error = root.getErrorMessage();
            xml.reset();
        }
    }

    if (xml != nullptr)
    {
        // Listeners told of the load see the file that is being loaded.
        const auto previousFile = currentPresetFile;
        currentPresetFile = file.getFullPathName();

        if (const auto applied = setStateFromXml (xml.get()); applied.failed())
        {
            // A refused apply restores the earlier file name, so currentPresetFile names only a
            // preset that was loaded.
            currentPresetFile = previousFile;
            error = applied.getErrorMessage();
            xml.reset();
        }
    }

    if (xml == nullptr)
    {
        // Every failure, whether reading, the root check or the apply, ends here with the reason
        // in lastPresetError.
        lastPresetError = error;
        const auto dataRoot = getDataFolder();
        dataRoot.createDirectory();
        // Only for a developer to read: a failure to write it changes nothing for the user.
        SafeFileWriter::replaceWithText (dataRoot.getChildFile ("Preset Debug.txt"), error);
        return juce::Result::fail ("The preset " + file.getFileName() + " was not loaded: " + error);
    }

    lastPresetError.clear();
    // This overrides the preset and bank attributes that setStateFromXml read: the name comes from
    // the file, and the bank is the name of its parent folder, e.g. "Bass" for a preset inside a
    // folder Bass.
    setPresetIdentity (PresetLibrary::presetNameOf (file), file.getParentDirectory().getFileName());
    return juce::Result::ok();
}

juce::Result PluginState::loadInitPreset()
{
    const auto result = loadPreset (getPresetFolder().getChildFile ("Init." + presetExtension));

    if (result.failed())
        return result;

    // A loaded Init preset is named "Init" and is tied to no file; the bank stays as loadPreset
    // set it, the preset folder's name.
    currentPresetFile = {};
    setPresetName ("Init");
    return result;
}

juce::String PluginState::getPresetName() const
{
    const juce::ScopedLock sl (presetIdentityLock);
    return presetName;
}

void PluginState::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (presetIdentityLock);
    presetName = name;
}

juce::String PluginState::getBankName() const
{
    const juce::ScopedLock sl (presetIdentityLock);
    return bankName;
}

void PluginState::setBankName (const juce::String& name)
{
    const juce::ScopedLock sl (presetIdentityLock);
    bankName = name;
}

void PluginState::setPresetIdentity (const juce::String& name, const juce::String& bank)
{
    // Both at once, so a reader never sees one preset's name in another's bank.
    const juce::ScopedLock sl (presetIdentityLock);
    presetName = name;
    bankName = bank;
}

bool PluginState::isValidPresetName (const juce::String& name)
{
    return PresetLibrary::checkName (name, {}).wasOk();
}

juce::File PluginState::getPresetFileFor (const juce::String& bank, const juce::String& name) const
{
    const auto library = getPresetLibrary();

    // Both names are checked before any path is built. A refused name gives a default File, which
    // savePreset() takes as a refusal.
    if (PresetLibrary::checkBankName (bank).failed() || library.checkPresetName (name).failed())
        return {};

    return library.getPresetFile (bank, name);
}

juce::Result PluginState::savePreset (const juce::String& bank, const juce::String& name)
{
    const auto file = getPresetFileFor (bank, name);

    if (file == juce::File())
        return juce::Result::fail ("the name is not allowed");

    return savePreset (file);
}

juce::Result PluginState::savePreset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file was named");

    // The message is the writer's own text for the system's "is a directory" error.
    if (file.isDirectory())
        return juce::Result::fail (SafeFileWriter::describeError (EISDIR));

    // A state too large for the memory left is a failed save like any other, told to the user;
    // the earlier file stays as it was.
    try
    {
        auto xml = createXml();

        if (xml == nullptr)
            return juce::Result::fail ("the state could not be made");

        // The bank folder is made if it is missing, before the write.
        file.getParentDirectory().createDirectory();

        if (const auto written = SafeFileWriter::replaceWithXml (file, *xml); written.failed())
            return written;
    }
    catch (const std::bad_alloc&)
    {
        return notEnoughMemoryToSave;
    }

    // Only after a successful write: the list is rescanned, and the file and the identity are
    // taken as the current preset.
    scanPresets();
    currentPresetFile = file.getFullPathName();
    setPresetIdentity (PresetLibrary::presetNameOf (file), file.getParentDirectory().getFileName());
    return juce::Result::ok();
}

//==============================================================================
juce::String PluginState::formatNumber (float value)
{
    // Written with NumberText::shortest and read back in applyCheckedState through
    // NumberText::readDouble, both free of the locale.
    return NumberText::shortest (value);
}

juce::File PluginState::resolveContentReference (const juce::File& contentFolder, const juce::String& reference)
{
    // Empty and absolute references are refused with a default File.
    if (reference.isEmpty() || juce::File::isAbsolutePath (reference))
        return {};

    const auto file = contentFolder.getChildFile (reference.replaceCharacter ('\\', '/'));

    // A reference from a state or preset must not reach outside its content folder.
    return file.isAChildOf (contentFolder) ? file : juce::File();
}

std::unique_ptr<juce::XmlElement> PluginState::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("PluginState");

    {
        const juce::ScopedLock sl (presetIdentityLock);

        // An empty name or bank is left out; a load then reads it back as empty.
        if (presetName.isNotEmpty())
            xml->setAttribute ("preset", presetName);

        if (bankName.isNotEmpty())
            xml->setAttribute ("bank", bankName);
    }

    xml->setAttribute ("PresetVersion", presetVersion);

    for (auto* p : parameters)
        xml->setAttribute (p->getParameterID(), formatNumber (p->getValue()));

    {
        const juce::ScopedLock sl (stringPropertyLock);

        for (auto* p : stringProperties)
            xml->setAttribute (p->name, p->value);
    }

    for (auto* order : effectRackOrders)
        xml->setAttribute (order->getName(), order->toString());

    // Tables from files are saved as a path attribute here; embedded tables as child elements
    // below.
    for (auto* table : wavetables)
        if (! table->isEmbedded())
            xml->setAttribute (table->name, table->getRelativePath().replaceCharacter ('\\', '/'));

    for (auto* a : floatArrays)
        xml->setAttribute (a->getName(), a->toString());

    for (auto* slot : sampleSlots)
        if (auto child = slot->createXml())
            xml->addChildElement (child.release());

    {
        // Envelope stages are edited under the callback lock (see setStateFromXml); they are small.
        const juce::ScopedLock sl (processor.getCallbackLock());

        for (auto* envelope : envelopes)
            if (auto child = envelope->createXml())
                xml->addChildElement (child.release());
    }

    for (auto* table : wavetables)
        if (table->isEmbedded())
            if (auto child = table->createXml())
                xml->addChildElement (child.release());

    if (modulationMatrix != nullptr)
        if (auto child = modulationMatrix->createXml())
            xml->addChildElement (child.release());

    // The const_cast is needed because SequencerSteps::createXml is not const.
    if (auto child = const_cast<SequencerSteps&> (sequencerSteps).createXml())
        xml->addChildElement (child.release());

    for (auto* list : floatArrayLists)
        if (auto child = list->createXml())
            xml->addChildElement (child.release());

    return xml;
}

//==============================================================================
// The parts of a state element that can be refused, read and checked before any part is applied.
struct PluginState::CheckedState
{
    // A slot without a prepared sample is cleared: a state without its element holds no sample.
    std::vector<std::pair<SampleSlot*, std::unique_ptr<SampleSlot::Prepared>>> samples;
    // Only embedded tables whose child element was present and read without error; other tables
    // have no entry.
    std::vector<std::pair<Wavetable*, Wavetable::Decoded>> tables;
    // Null when the sequence is locked or the state has no "SeqPreset" element; then the steps
    // stay as they are.
    std::unique_ptr<SequencerSteps::Pattern> pattern;
};

juce::Result PluginState::checkState (const juce::XmlElement& xml, CheckedState& checked)
{
    // Every slot gets an entry, with a null Prepared when its element is missing, so applying
    // clears it.
    for (auto* slot : sampleSlots)
    {
        std::unique_ptr<SampleSlot::Prepared> prepared;

        if (auto* child = xml.getChildByName (slot->getId()))
        {
            prepared = std::make_unique<SampleSlot::Prepared>();

            // The first refused part ends the check; nothing read so far is applied, and checked
            // is dropped by the caller.
            if (const auto result = StateCheck::readSample (*slot, *child, *prepared); result.failed())
                return result;
        }

        checked.samples.emplace_back (slot, std::move (prepared));
    }

    for (auto* table : wavetables)
    {
        // Tables from files are not checked here; loadWavetablesFromXml reads them from disk
        // during the apply.
        if (! table->isEmbedded())
            continue;

        if (auto* child = xml.getChildByName (table->name))
        {
            Wavetable::Decoded decoded;

            if (const auto result = StateCheck::readWavetable (table->name, *child, decoded); result.failed())
                return result;

            checked.tables.emplace_back (table, std::move (decoded));
        }
    }

    // While the sequence is locked, a state's pattern is neither read nor refused.
    if (! sequenceLocked)
    {
        if (auto* child = xml.getChildByName ("SeqPreset"))
        {
            auto pattern = std::make_unique<SequencerSteps::Pattern>();

            if (const auto result = StateCheck::readPattern (*child, *pattern); result.failed())
                return result;

            checked.pattern = std::move (pattern);
        }
    }

    return juce::Result::ok();
}

void PluginState::loadWavetablesFromXml (const juce::XmlElement& xml, CheckedState& checked)
{
    const auto root = getDataFolder();

    for (auto* table : wavetables)
    {
        if (table->isEmbedded())
        {
            // An embedded table absent from checked.tables keeps its current contents.
            for (auto& [target, decoded] : checked.tables)
                if (target == table)
                    table->apply (decoded);

            continue;
        }

        const auto reference = xml.getStringAttribute (table->name);
        juce::File folder;

        // Expansion tables, or all tables when the fallback is set, are looked for in the data
        // folder's "Expansions", the rest in its "LFOs".
        if (table->expansion || expansionFolderFallback)
            folder = root.getChildFile ("Expansions");
        else
            folder = root.getChildFile ("LFOs");

        auto file = resolveContentReference (folder, reference);

        // Tables chosen from the wavetable folder are saved relative to it; look there too, so a
        // reloaded state finds the file it was saved with.
        if (! file.existsAsFile())
        {
            const auto inWavetables = resolveContentReference (getWavetableFolder(), reference);

            if (inWavetables.existsAsFile())
            {
                folder = getWavetableFolder();
                file = inWavetables;
            }
        }

        // A refused reference falls back to its bare file name inside the chosen folder:
        // "/x/y/Saw.wav" becomes folder/"Saw.wav".
        if (file == juce::File())
            file = folder.getChildFile (juce::File::createLegalFileName (juce::File (reference).getFileName()));

        // Listeners get a change message only when the table reports a successful load.
        if (table->loadFromFile (file.getFullPathName(), folder))
            table->sendChangeMessage();
    }
}

juce::Result PluginState::setStateFromXml (const juce::XmlElement* xml, bool* applyBegan)
{
    // Stays false on every refusal before the apply, so a caller knows nothing was changed or
    // told.
    if (applyBegan != nullptr)
        *applyBegan = false;

    if (xml == nullptr || ! xml->hasTagName ("PluginState"))
        return juce::Result::fail ("there is no PluginState element");

    // Work that may fail (memory running out) answers its failure instead of throwing. The work is
    // taken as it is, never wrapped in a std::function, whose making could throw outside the guard
    // (once the load has begun, that would leave processing held off).
    const auto guarded = [] (auto&& work) {
        // Work is called directly so that the only throwing code sits inside this try block.
        try
        {
            work();
            return juce::Result::ok();
        }
        catch (const std::bad_alloc&)
        {
            return notEnoughMemoryToLoad;
        }
        catch (...)
        {
            return couldNotLoad;
        }
    };

    // Everything that can be refused is read first: a refused state changes nothing at all.
    CheckedState checked;
    auto result = juce::Result::ok();

    // A throw during the check is answered as a failure, just like a refusal.
    if (const auto read = guarded ([&] { result = checkState (*xml, checked); }); read.failed())
        return read;

    if (result.failed())
        return result;

    // From here on every way out tells the listeners the load ended and resumes processing.
    if (applyBegan != nullptr)
        *applyBegan = true;

    // Listeners hear of the load before the hold begins and before the identity and version
    // change.
    callListeners (true);

    result = guarded ([&] {
        setPresetIdentity (xml->getStringAttribute ("preset"), xml->getStringAttribute ("bank"));
        // A state without a version reads as 0, which sends every parameter value through the
        // legacy conversion below.
        loadedPresetVersion = xml->hasAttribute ("PresetVersion") ? NumberText::readInt (xml->getStringAttribute ("PresetVersion")) : 0;
    });

    setSuspended (true);

    // A failure while reading identity or version skips the whole apply but still runs the steps
    // after it.
    if (result.wasOk())
        result = guarded ([&] { applyCheckedState (*xml, checked); });

    // These last three steps run whatever the apply answered, so listeners always hear the end and
    // processing always resumes.
    callListeners (false);
    // Guarded too, so a throw there cannot skip setSuspended (false); its own result is ignored.
    guarded ([this] { processor.updateHostDisplay(); });
    setSuspended (false);
    return result;
}

void PluginState::applyCheckedState (const juce::XmlElement& xml, CheckedState& checked)
{
    for (auto& [slot, prepared] : checked.samples)
    {
        // Slots whose element was missing are cleared, not left with their old sample.
        if (prepared != nullptr)
            slot->installPrepared (std::move (*prepared));
        else
            slot->clearSample();
    }

    {
        // Parameter callbacks on other threads edit envelope stages under the callback lock too.
        const juce::ScopedLock sl (processor.getCallbackLock());

        for (auto* envelope : envelopes)
            if (auto* child = xml.getChildByName (envelope->name))
                envelope->loadFromXml (*child);
    }

    {
        const juce::ScopedLock sl (stringPropertyLock);

        // A property missing from the state gets its default value, not the value it held before.
        for (auto* p : stringProperties)
            p->value = xml.getStringAttribute (p->name, p->defaultValue);
    }

    // Change notices go out after the lock is released.
    for (auto* p : stringProperties)
        p->sendChange();

    // A loaded order must be a permutation of the rack's units; anything else (a damaged or
    // hand-edited file) gives the default order while the rest of the state loads.
    for (auto* order : effectRackOrders)
    {
        const auto text = xml.getStringAttribute (order->getName());
        // An empty text gives the rack its default order.
        order->setFromString (EffectRackOrder::isPermutation (text, order->size()) ? text : juce::String());
    }

    if (modulationMatrix != nullptr)
        modulationMatrix->loadFromXml (xml.getChildByName ("Matrix"));

    for (auto* p : parameters)
    {
        // A missing attribute gives the default, and an unreadable or infinite one gives 0.
        double value = p->getDefaultValue();

        if (xml.hasAttribute (p->getParameterID()))
        {
            value = NumberText::readDouble (xml.getStringAttribute (p->getParameterID()));

            if (! std::isfinite (value))
                value = 0.0;
        }

        // Applied to every value for a state without a version, defaults included.
        if (loadedPresetVersion == 0)
            value = processor.convertLegacyParameterValue (p->getParameterID(), value);

        p->setValue ((float) value);
    }

    if (checked.pattern != nullptr)
        sequencerSteps.apply (*checked.pattern);

    loadWavetablesFromXml (xml, checked);

    for (auto* a : floatArrays)
    {
        const auto text = xml.getStringAttribute (a->getName());

        // An empty or missing attribute leaves the array as it was.
        if (text.isNotEmpty())
            a->setFromString (text);
    }

    for (auto* list : floatArrayLists)
        if (auto* child = xml.getChildByName (list->getName()))
            list->loadFromXml (*child);
}

} // namespace quillon
