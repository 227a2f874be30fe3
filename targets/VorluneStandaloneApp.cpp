#include "VorluneStandaloneApp.h"

namespace quillon
{

VorluneStandaloneApp::VorluneStandaloneApp()
{
    const auto options = getSettingsOptions();

#if JUCE_LINUX || JUCE_BSD
    // Earlier versions left the file directly in ~/.config.
    adoptEarlierSettingsFile (juce::File ("~/.config").getChildFile (options.applicationName + options.filenameSuffix),
                              options.getDefaultFile());
#endif

    appProperties.setStorageParameters (options);
}

const juce::String VorluneStandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String VorluneStandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void VorluneStandaloneApp::initialise (const juce::String&)
{
    mainWindow = createWindow (appProperties.getUserSettings());

#if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
    juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
#endif

    mainWindow->setVisible (true);
}

void VorluneStandaloneApp::shutdown()
{
    // JUCE quits on Ctrl+C without asking the application first: save here too, so no way out
    // loses the sound the user made.
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void VorluneStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

//==============================================================================
juce::Array<juce::StandalonePluginHolder::PluginInOuts> VorluneStandaloneApp::getChannelConfiguration()
{
    return { juce::StandalonePluginHolder::PluginInOuts { 0, 2 } };
}

juce::PropertiesFile::Options VorluneStandaloneApp::getSettingsOptions()
{
    const juce::String title (juce::CharPointer_UTF8 (JucePlugin_Name));

    juce::PropertiesFile::Options options;
    options.applicationName = title;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    // An absolute folder: every platform then uses <application data>/<title>/<title>.settings.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile (title)
                             .getFullPathName();
    return options;
}

bool VorluneStandaloneApp::adoptEarlierSettingsFile (const juce::File& earlierFile, const juce::File& settingsFile)
{
    if (settingsFile.exists() || ! earlierFile.existsAsFile())
        return false;

    return settingsFile.getParentDirectory().createDirectory().wasOk() && earlierFile.moveFileTo (settingsFile);
}

std::unique_ptr<juce::StandaloneFilterWindow> VorluneStandaloneApp::createWindow (juce::PropertySet* settings)
{
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    return std::make_unique<juce::StandaloneFilterWindow> (juce::CharPointer_UTF8 (JucePlugin_Name),
                                                           background,
                                                           settings,
                                                           false,
                                                           juce::String(),
                                                           nullptr,
                                                           getChannelConfiguration());
}

} // namespace quillon
