#include "StandaloneSettingsWriter.h"

#include "engine/SafeFileWriter.h"

#include <cstdio>
#include <new>

namespace quillon
{

namespace
{
    // Made before memory can run out: answering that it did must not need memory of its own (a
    // result's text is shared when it is copied).
    const juce::Result notEnoughMemoryToSave = juce::Result::fail ("there is not enough memory to save them");
} // namespace

juce::PropertiesFile::Options StandaloneSettingsWriter::withoutJuceSaving (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}

StandaloneSettingsWriter::StandaloneSettingsWriter (juce::PropertiesFile& settingsToWrite)
    : settings (settingsToWrite)
{
    settings.addChangeListener (this);
}

StandaloneSettingsWriter::~StandaloneSettingsWriter()
{
    settings.removeChangeListener (this);
}

std::unique_ptr<juce::XmlElement> StandaloneSettingsWriter::createDocument (juce::PropertySet& values)
{
    // As juce::PropertiesFile::saveAsXml builds it.
    auto document = std::make_unique<juce::XmlElement> ("PROPERTIES");
    const juce::ScopedLock sl (values.getLock());
    const auto& properties = values.getAllProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* entry = document->createNewChildElement ("VALUE");
        entry->setAttribute ("name", properties.getAllKeys()[i]);

        if (auto nested = juce::parseXML (properties.getAllValues()[i]))
            entry->addChildElement (nested.release());
        else
            entry->setAttribute ("val", properties.getAllValues()[i]);
    }

    return document;
}

juce::Result StandaloneSettingsWriter::save()
{
    stopTimer();

    // Called from a timer and on the way out, where nothing may be thrown: memory running out is
    // a failed save, and the earlier file stays as it was.
    try
    {
        const auto& file = settings.getFile();

        if (file == juce::File())
            return juce::Result::fail ("there is no settings file");

        if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
            return juce::Result::fail ("its folder could not be made: " + made.getErrorMessage());

        const auto document = createDocument (settings);
        const auto written = SafeFileWriter::replaceWithXml (file, *document);

        if (written.wasOk())
            settings.setNeedsToBeSaved (false);

        return written;
    }
    catch (...)
    {
        return notEnoughMemoryToSave;
    }
}

juce::Result StandaloneSettingsWriter::saveIfNeeded()
{
    return settings.needsToBeSaved() ? save() : juce::Result::ok();
}

void StandaloneSettingsWriter::changeListenerCallback (juce::ChangeBroadcaster*)
{
    startTimer (millisecondsBeforeSaving);
}

void StandaloneSettingsWriter::timerCallback()
{
    // Tried again at the next change and on the way out, where a failure is reported.
    if (const auto saved = saveIfNeeded(); saved.failed())
        std::fprintf (stderr, "The settings could not be saved to %s: %s. The earlier file is unchanged.\n",
                      settings.getFile().getFullPathName().toRawUTF8(), saved.getErrorMessage().toRawUTF8());
}

} // namespace quillon
