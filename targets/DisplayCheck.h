#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Finds out, before JUCE opens any window, whether an X display can be reached. JUCE falls back to
    ":0.0" when DISPLAY is unset and, when that fails too, goes on to make windows without a
    connection and crashes; the standalone program asks here first and stops with this message.

    Threads: [any thread]; it opens and closes its own connection.
*/
class DisplayCheck
{
public:
    /** Empty when the X display named by displayName (the value of DISPLAY, null when unset) accepts
        a connection; otherwise a message for the terminal that starts with "no display: ", says
        what is missing and how to run the tests instead, and ends with a new line. */
    static juce::String describeProblem (const char* displayName);
};

} // namespace quillon
