#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Finds the component a window opened over the editor (a message box, a dialog) takes its scale
    and its place from.

    JUCE draws such a window at the scale of the component it is opened for, and inside the editor
    that includes the content's own scale transform: at the default half size a box laid out for
    its fonts in pixels came out at half size, its text 6 to 7 pixels high. The editor itself
    carries only the scale of the host or the desktop, which is what the window should take.

    Threads: [message thread].
*/
struct EditorAnchor
{
    /** The plug-in editor that holds the component (or is it); the component's top-level
        component when no editor holds it; null for null. */
    static juce::Component* find (juce::Component* insideEditor);
};
