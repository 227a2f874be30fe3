#include "support/GraphicsDrivers.h"
#include "support/WindowManagerAtoms.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// Every test program points the user's application-data folder at a fresh temporary folder before
// JUCE starts, so no test ever sees or changes a real user's presets, samples or settings.
int main (int argc, char** argv)
{
    // CTest runs many test processes at once: the folder name must be unique to this process,
    // and every temporary folder a test makes goes inside it (TMPDIR), so no two processes ever
    // share or delete each other's files.
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("vorlune-test-" + juce::String ((int) getpid()) + "-" + juce::Uuid().toString());
    root.createDirectory();
    const auto config = root.getChildFile ("config");
    const auto temp = root.getChildFile ("tmp");
    config.createDirectory();
    temp.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1); // JUCE's "~/.config" follows HOME
    setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);

    vorlune::test::internWindowManagerAtoms();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
        vorlune::test::keepGraphicsDriversLoaded();
    }

    root.deleteRecursively();
    return result;
}
