// The standalone program's entry. It is compiled into the standalone program alone: the VST3
// carries no application and no main.

#include "DisplayCheck.h"
#include "VorluneStandaloneApp.h"

#include <cstdio>
#include <cstdlib>

// JUCE's standalone wrapper declares this and calls it to make the application.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new quillon::VorluneStandaloneApp();
}

int main (int argc, char* argv[])
{
    // Without a display JUCE would go on to make windows on no connection and crash: say what is
    // missing before anything of JUCE starts.
    const auto problem = quillon::DisplayCheck::describeProblem (std::getenv ("DISPLAY"));

    if (problem.isNotEmpty())
    {
        std::fputs (problem.toRawUTF8(), stderr);
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
