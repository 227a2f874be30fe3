#include "VorluneStandaloneWindow.h"

#include "VorluneStandaloneApp.h"

#include "core/OrbAudioProcessor.h"
#include "engine/DocumentLimits.h"
#include "engine/RegularFile.h"
#include "engine/SafeFileWriter.h"
#include "engine/StrictXml.h"

#include <cstdio>
#include <new>

namespace quillon
{

namespace
{
    // Made before memory can run out: answering that it did must not need memory of its own (a
    // result's text is shared when it is copied).
    const juce::Result notEnoughMemoryToSave = juce::Result::fail ("there is not enough memory to save it");
    const juce::Result noProcessor = juce::Result::fail ("there is no processor");
    const char* const notEnoughMemoryToTell = "there was not enough memory to show why a state file was not saved or loaded";

    // The Options menu's items, numbered as JUCE's window numbers them (handleMenuResult()).
    enum MenuItem
    {
        audioSettings = 1,
        saveState = 2,
        loadState = 3,
        resetState = 4
    };
} // namespace

VorluneStandaloneWindow::VorluneStandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                                  juce::PropertySet* settings, const juce::Array<PluginInOuts>& channels)
    : juce::StandaloneFilterWindow (title, backgroundColour, settings, false, juce::String(), nullptr, channels)
{
}

VorluneStandaloneWindow::~VorluneStandaloneWindow() = default;

void VorluneStandaloneWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        juce::StandaloneFilterWindow::closeButtonPressed();
}

void VorluneStandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu m;
    m.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (saveState, TRANS ("Save current state..."));
    m.addItem (loadState, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (resetState, TRANS ("Reset to default state"));

    m.showMenuAsync (juce::PopupMenu::Options(), [safeThis = SafePointer<VorluneStandaloneWindow> (this)] (int result) {
        if (safeThis != nullptr)
            safeThis->menuItemChosen (result);
    });
}

void VorluneStandaloneWindow::menuItemChosen (int item)
{
    if (item == saveState || item == loadState)
        askForStateFile (item == saveState);
    else if (item == resetState)
        resetToDefaultSound();
    else if (item != 0)
        handleMenuResult (item);
}

void VorluneStandaloneWindow::resetToDefaultSound()
{
    // JUCE's reset deletes the processor before it makes the new one. When that cannot be made
    // (memory running out) the window has no processor to go on with: the program ends, keeping the
    // settings saved before, rather than leaving by an exception from a menu's callback.
    try
    {
        resetToDefaultState();
    }
    catch (...)
    {
        if (auto* app = dynamic_cast<VorluneStandaloneApp*> (juce::JUCEApplicationBase::getInstance()))
            app->endWithoutSaving ("there is not enough memory to make the default sound");
        else
            throw;
    }
}

void VorluneStandaloneWindow::askForStateFile (bool toSave)
{
    stateFileChooser = std::make_unique<juce::FileChooser> (toSave ? TRANS ("Save current state") : TRANS ("Load a saved state"),
                                                            pluginHolder->getLastFile(),
                                                            juce::StandalonePluginHolder::getFilePatterns ({}));

    const auto chooserFlags = toSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::warnAboutOverwriting
                                     : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (chooserFlags, [safeThis = SafePointer<VorluneStandaloneWindow> (this), toSave] (const juce::FileChooser& chooser) {
        if (safeThis == nullptr || chooser.getResult() == juce::File())
            return;

        safeThis->pluginHolder->setLastFile (chooser);

        if (toSave)
            safeThis->saveStateToFile (chooser.getResult());
        else
            safeThis->loadStateFromFile (chooser.getResult());
    });
}

void VorluneStandaloneWindow::tellFailure (const char* title, const char* before, const juce::File& file, const char* after,
                                           const juce::Result& reason, const char* closing)
{
    // Called when memory may have run out: a box that cannot be made (nor its words) is told on
    // the standard error instead of leaving by an exception.
    try
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (TRANS (title))
                                          .withMessage (before + file.getFileName().quoted() + after + reason.getErrorMessage() + "."
                                                        + closing)
                                          .withButton ("OK")
                                          .withAssociatedComponent (getMessageBoxAnchor()),
                                      nullptr);
    }
    catch (...)
    {
        std::fprintf (stderr, "%s: %s\n", JucePlugin_Name, notEnoughMemoryToTell);
    }
}

juce::Component* VorluneStandaloneWindow::getMessageBoxAnchor()
{
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            return editor;

    return this;
}

juce::Result VorluneStandaloneWindow::saveStateToFile (const juce::File& file)
{
    auto* processor = getAudioProcessor();

    if (processor == nullptr)
        return noProcessor;

    auto result = juce::Result::ok();
    bool hadEarlierFile = false;

    try
    {
        hadEarlierFile = file.existsAsFile();

        // An empty block is a state that could not be made whole: an empty file would lose the
        // earlier one and load as nothing.
        juce::MemoryBlock data;
        processor->getStateInformation (data);
        result = data.isEmpty() ? notEnoughMemoryToSave : SafeFileWriter::replaceWithData (file, data.getData(), data.getSize());
    }
    catch (...)
    {
        result = notEnoughMemoryToSave;
    }

    if (result.failed())
        tellFailure ("Error whilst saving", "The state could not be saved to ", file, ": ", result,
                     hadEarlierFile ? " The earlier file is unchanged." : "");

    return result;
}

juce::Result VorluneStandaloneWindow::loadStateFromFile (const juce::File& file)
{
    auto* processor = dynamic_cast<OrbAudioProcessor*> (getAudioProcessor());

    if (processor == nullptr)
        return noProcessor;

    auto result = juce::Result::ok();
    bool partlyApplied = false;

    try
    {
        // A state file is a state chunk: eight bytes before the state's text and a zero byte after
        // it. A larger file is refused before it is read, and markup is counted as the file
        // arrives, so a flood is refused long before it is held whole.
        auto limits = DocumentLimits::state;
        limits.maxBytes += 9;
        juce::MemoryBlock data;
        result = StrictXml::readCounted (file, limits, data);

        if (result.wasOk())
            result = processor->loadStateChunk (data.getData(), (int) data.getSize(), &partlyApplied);
    }
    catch (...)
    {
        result = RegularFile::outOfMemory;
    }

    if (result.failed())
        tellFailure ("Error whilst loading", "The state in ", file, " was not loaded: ", result,
                     partlyApplied ? " Memory ran out while it was applied: part of the sound may have changed."
                                   : " The sound is unchanged.");

    return result;
}

} // namespace quillon
