#include "support/GraphicsDrivers.h"
#include "support/MessageLoop.h"
#include "support/ProcessScratchFolder.h"
#include "support/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

// Every test program points the user's home at a fresh temporary folder before JUCE starts, so no
// test ever sees or changes a real user's presets, samples or settings.
int main (int argc, char** argv)
{
    // A write to a pipe or socket whose other end has gone (the X server's, for one) must fail with
    // an error the library reports, not end the test program without a word.
    std::signal (SIGPIPE, SIG_IGN);

    // CTest runs many test processes at once: the folder is unique to this process, and every
    // temporary folder a test makes goes inside it (TMPDIR), so no two processes ever share or
    // delete each other's files.
    vorlune::test::ProcessScratchFolder scratch ("vorlune-test-");
    const auto& root = scratch.getRoot();
    const auto temp = root.getChildFile ("tmp");
    temp.createDirectory();

    // JUCE finds the user's application-data folder as "~/.config" (it does not read
    // XDG_CONFIG_HOME), and "~" follows HOME. The XDG folders point into the same scratch home for
    // the libraries that do read them (Mesa keeps its shader cache under XDG_CACHE_HOME).
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);

    // JUCE asks gsettings for the desktop's scale and theme and stops waiting after 200 ms; its
    // settings store would write a cache into the scratch home, even after this program has ended
    // and removed it. In memory it writes nothing.
    setenv ("GSETTINGS_BACKEND", "memory", 1);

    const bool hasDisplay = vorlune::test::internWindowManagerAtoms();

    // Without a display JUCE would connect to ":0", which may be an X server a test starts and ends
    // itself (they take the lowest free number), and losing it ends the program: no display then
    // means a name no server can have.
    if (std::getenv ("DISPLAY") == nullptr)
        setenv ("DISPLAY", ":-1", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);

        // As a click on one of its windows would make it under a window manager; tests that open
        // menus check it again at that moment.
        if (hasDisplay && ! GTEST_FLAG_GET (list_tests) && ! vorlune::test::becomeForegroundApplication())
            std::cerr << "warning: this program did not become the foreground application; JUCE will close its menus at once\n";

        result = RUN_ALL_TESTS();
        vorlune::test::keepGraphicsDriversLoaded();
    }

    return result;
}
