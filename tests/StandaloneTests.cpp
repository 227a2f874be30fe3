#include "targets/VorluneStandaloneApp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using quillon::VorluneStandaloneApp;

void ignoreXErrors();

namespace
{

const char* const feedbackBanner = "Audio input is muted to avoid feedback loop";

// A label with this text that is visible, in visible parents, inside the window (the window stays
// off the screen).
bool showsLabel (const juce::Component& component, const juce::String& text)
{
    if (! component.isVisible())
        return false;

    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        if (label->getText() == text)
            return true;

    for (auto* child : component.getChildren())
        if (showsLabel (*child, text))
            return true;

    return false;
}

juce::File settingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quillon Vorlune II");
}

} // namespace

// The instrument only generates: the processor has no input bus, and the window asks for no input
// and shows no feedback banner.
TEST (StandaloneWindow, OpensWithoutAudioInputOrFeedbackBanner)
{
    ignoreXErrors();
    juce::PropertiesFile settings (VorluneStandaloneApp::getSettingsOptions());

    {
        auto window = VorluneStandaloneApp::createWindow (&settings);
        window->setVisible (true);
        const auto& holder = *window->pluginHolder;

        EXPECT_EQ (holder.getNumInputChannels(), 0);
        EXPECT_EQ (holder.getNumOutputChannels(), 2);
        EXPECT_FALSE (holder.getProcessorHasPotentialFeedbackLoop());
        EXPECT_FALSE (showsLabel (*window, feedbackBanner));
        EXPECT_NE (window->getAudioProcessor()->getActiveEditor(), nullptr);

        EXPECT_EQ (window->getAudioProcessor()->getBusCount (true), 0);
    }

    // A window that asks for two inputs shows the banner: the check above can see it.
    juce::StandaloneFilterWindow withInput ("with input", juce::Colours::black, &settings, false, {}, nullptr,
                                            { juce::StandalonePluginHolder::PluginInOuts { 2, 2 } });
    withInput.setVisible (true);
    EXPECT_TRUE (showsLabel (withInput, feedbackBanner));
}

TEST (StandaloneSettings, FileIsNamedAfterTheProductInItsOwnFolder)
{
    const auto options = VorluneStandaloneApp::getSettingsOptions();
    EXPECT_EQ (options.getDefaultFile(), settingsFolder().getChildFile ("Quillon Vorlune II.settings"));
}

TEST (StandaloneSettings, AnEarlierFileMovesInButNeverReplacesOne)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-", "", false);
    const auto earlier = root.getChildFile ("Quillon Vorlune II.settings");
    const auto current = root.getChildFile ("Quillon Vorlune II").getChildFile ("Quillon Vorlune II.settings");

    struct Case
    {
        const char* name;
        const char* earlierText; // null: no such file
        const char* currentText;
        bool moves;
        const char* expectedCurrent;
    };

    const Case cases[] = {
        { "only an earlier file", "earlier", nullptr, true, "earlier" },
        { "both files", "earlier", "current", false, "current" },
        { "no file", nullptr, nullptr, false, nullptr },
    };

    for (const auto& c : cases)
    {
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory().wasOk());

        if (c.earlierText != nullptr)
        {
            ASSERT_TRUE (earlier.replaceWithText (c.earlierText));
        }

        if (c.currentText != nullptr)
        {
            ASSERT_TRUE (current.getParentDirectory().createDirectory().wasOk() && current.replaceWithText (c.currentText));
        }

        EXPECT_EQ (VorluneStandaloneApp::adoptEarlierSettingsFile (earlier, current), c.moves) << c.name;
        EXPECT_EQ (current.existsAsFile(), c.expectedCurrent != nullptr) << c.name;

        if (c.expectedCurrent != nullptr)
        {
            EXPECT_EQ (current.loadFileAsString(), c.expectedCurrent) << c.name;
        }

        EXPECT_EQ (earlier.existsAsFile(), c.earlierText != nullptr && ! c.moves) << c.name;
    }

    root.deleteRecursively();
}

// JUCE's settings class parses the settings file, the device setup in it and every value that
// looks like XML with JUCE's trusting parser, and decodes the saved state at the size it claims.
// The program's own file passes the check; a hostile one is set aside before JUCE reads it.
TEST (StandaloneSettings, TheProgramsOwnFilePassesAndHostileOnesAreSetAside)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("hostile-settings-", "", false);
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto file = root.getChildFile ("Quillon Vorlune II.settings");
    EXPECT_TRUE (VorluneStandaloneApp::checkSettingsFile (file).wasOk()) << "no file yet";

    {
        auto options = VorluneStandaloneApp::getSettingsOptions();
        options.folderName = root.getFullPathName();
        juce::PropertiesFile settings (options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 512);
        setup.setAttribute ("audioDeviceOutChans", "11");
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("filterState", juce::MemoryBlock ("E.808 state", 11).toBase64Encoding());
        settings.setValue ("windowX", -120);
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("lastStateFile", "/home/user/Songs/Deep 808.xml");
        ASSERT_TRUE (settings.saveIfNeeded());
        ASSERT_EQ (options.getDefaultFile(), file);
    }

    const auto own = VorluneStandaloneApp::checkSettingsFile (file);
    EXPECT_TRUE (own.wasOk()) << own.getErrorMessage() << "\n"
                              << file.loadFileAsString();

    const auto value = [] (const char* name, const juce::String& val) {
        return "<PROPERTIES><VALUE name=\"" + juce::String (name) + "\" val=\"" + val + "\"/></PROPERTIES>";
    };

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        { "recursive entity in the file", "<!DOCTYPE PROPERTIES [<!ENTITY a \"&xa;\">]><PROPERTIES><VALUE name=\"windowX\" val=\"&a;\"/></PROPERTIES>" },
        { "recursive entity in the device setup", value ("audioSetup", "&lt;!DOCTYPE a [&lt;!ENTITY a &quot;&amp;xa;&quot;&gt;]&gt;&lt;a b=&quot;&amp;a;&quot;/&gt;") },
        { "deep nesting in the device setup", value ("audioSetup", juce::String::repeatedString ("&lt;a&gt;", 200) + juce::String::repeatedString ("&lt;/a&gt;", 200)) },
        { "saved state with a huge count", value ("filterState", "1999999999.AAAA") },
        { "saved state as an element", "<PROPERTIES><VALUE name=\"filterState\"><a/></VALUE></PROPERTIES>" },
        { "window position that overflows", value ("windowX", "-2147483648") },
        { "device rate whose exponent overflows", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceRate=\"1e99999999999\"/></VALUE></PROPERTIES>" },
        { "binary settings", "PROP\x01" },
        { "another root", "<OTHER/>" },
    };

    for (const auto& c : cases)
    {
        root.getChildFile (file.getFileName() + ".refused").deleteFile();
        ASSERT_TRUE (file.replaceWithText (c.text)) << c.name;

        EXPECT_TRUE (VorluneStandaloneApp::checkSettingsFile (file).failed()) << c.name;
        EXPECT_TRUE (VorluneStandaloneApp::setAsideRefusedSettingsFile (file)) << c.name;
        EXPECT_FALSE (file.exists()) << c.name;
        EXPECT_EQ (root.getChildFile (file.getFileName() + ".refused").loadFileAsString(), c.text) << c.name;
    }

    // A named pipe in its place is refused unread (reading it would wait for a writer).
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (VorluneStandaloneApp::checkSettingsFile (file).failed());
    EXPECT_TRUE (VorluneStandaloneApp::setAsideRefusedSettingsFile (file));
    EXPECT_FALSE (file.exists());

    root.deleteRecursively();
}

//==============================================================================
// The test display has no window manager, so atoms JUCE looks up without creating them are missing
// and some of its window properties are refused. The program itself runs with JUCE's error handler,
// which lets that pass; this test program gets the same. (Xlib's names clash with JUCE's: it comes
// last.)
#include <X11/Xlib.h>

void ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
