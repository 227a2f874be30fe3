#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test program points the user's application-data folder at a fresh temporary folder before
// JUCE starts, so no test ever sees or changes a real user's presets, samples or settings.
int main (int argc, char** argv)
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("vorlune-test-", "", false);
    root.createDirectory();
    setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
