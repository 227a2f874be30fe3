#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands JUCE the window-system events that wait where its event loop does not look.

    On X11, JUCE 7.0.5 reads the X server's events only when its connection to the server has data
    to read: its run loop (or a plug-in host's, which JUCE gives the same connection) polls the
    connection's socket. Every Xlib call that waits for a reply also reads the events the server
    sent before that reply, and keeps them in Xlib's own queue, where the poll cannot see them;
    JUCE never looks at that queue before it waits. When JUCE deletes a window that is still on
    screen (a dialog or message box closing deletes its window at once) it destroys the X window
    and waits with XSync, and the server's Expose events for what the window uncovered arrive
    before the reply. Under a window manager they come later, when the manager destroys its frame;
    without one they wait in Xlib's queue until the server happens to send something else,
    usually when the pointer moves, and the closed window's picture stays on the editor until
    then.

    At each vertical blank of the editor's window this looks into Xlib's queue and, when events
    wait there, has JUCE handle them from a message of its own, as if the connection had become
    readable: the editor repaints what a closed window covered one blank later. Elsewhere than on
    X11 it does nothing.

    Threads: [message thread]
*/
class PendingWindowEvents : private juce::AsyncUpdater
{
public:
    /** Watches at the vertical blanks of the window the editor is on, whichever that is. */
    explicit PendingWindowEvents (juce::Component& editor);
    ~PendingWindowEvents() override;

private:
    void handleAsyncUpdate() override;

    juce::VBlankAttachment vBlank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingWindowEvents)
};
