/*
 * Tells whether an X display can be reached by opening a connection and closing it at once:
 * success gives an empty string, while a blank name and a refused connection each get their own
 * message with a shared closing hint.
 */
#include "DisplayCheck.h"

#include <X11/Xlib.h>

namespace quillon
{

juce::String DisplayCheck::describeProblem (const char* displayName)
{
    // A null name is treated as empty, so an unset and a blank DISPLAY take the same branch.
    const juce::String name (displayName != nullptr ? displayName : "");
    juce::String problem;

    if (name.trim().isEmpty())
    {
        problem << "no display: DISPLAY is not set, so there is no screen to open the window on"
                << " (a text console or an ssh session without X forwarding).\n"
                << "Start the program from a desktop session, connect with \"ssh -X\", or set DISPLAY"
                << " (e.g. DISPLAY=:0) when a desktop runs on this machine.\n";
    }
    else if (auto* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return {};
    }
    else
    {
        problem << "no display: cannot connect to the X display \"" << name << "\""
                << " (no X server answers there, or it refuses this user).\n"
                << "Start the program from a desktop session or connect with \"ssh -X\".\n";
    }

    return problem << "Without a display, build and run the tests instead: bash scripts/test.sh\n";
}

} // namespace quillon
