#include "targets/VorluneStandaloneApp.h"

#include <gtest/gtest.h>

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
