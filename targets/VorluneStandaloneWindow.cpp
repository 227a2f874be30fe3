#include "VorluneStandaloneWindow.h"

#include "engine/SafeFileWriter.h"

namespace quillon
{

namespace
{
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
        if (safeThis == nullptr || result == 0)
            return;

        if (result == saveState)
            safeThis->askForStateFile();
        else
            safeThis->handleMenuResult (result);
    });
}

void VorluneStandaloneWindow::askForStateFile()
{
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Save current state"), pluginHolder->getLastFile(),
                                                            juce::StandalonePluginHolder::getFilePatterns ({}));

    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (chooserFlags, [safeThis = SafePointer<VorluneStandaloneWindow> (this)] (const juce::FileChooser& chooser) {
        if (safeThis == nullptr || chooser.getResult() == juce::File())
            return;

        safeThis->pluginHolder->setLastFile (chooser);
        safeThis->saveStateToFile (chooser.getResult());
    });
}

juce::Result VorluneStandaloneWindow::saveStateToFile (const juce::File& file)
{
    auto* processor = getAudioProcessor();

    if (processor == nullptr)
        return juce::Result::fail ("there is no processor");

    const auto hadEarlierFile = file.existsAsFile();
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    const auto result = SafeFileWriter::replaceWithData (file, data.getData(), data.getSize());

    if (result.failed())
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (TRANS ("Error whilst saving"))
                                          .withMessage ("The state could not be saved to " + file.getFileName().quoted() + ": "
                                                        + result.getErrorMessage() + "."
                                                        + (hadEarlierFile ? " The earlier file is unchanged." : ""))
                                          .withButton ("OK")
                                          .withAssociatedComponent (this),
                                      nullptr);

    return result;
}

} // namespace quillon
