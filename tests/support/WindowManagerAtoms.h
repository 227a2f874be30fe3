#pragma once

namespace vorlune::test
{

/** Test programs run under a bare virtual X server with no window manager. JUCE puts top-level
    windows (alerts, popup menus, tooltips, bubbles) on the desktop and sets window-manager
    properties on them with atoms such a server lacks; outside a standalone application JUCE installs
    no X error handler, so X would end the program. This interns the atoms first, as a window manager
    would, and installs an X error handler that forgives errors about windows that have gone, as a
    desktop program's does. Call it before JUCE's GUI starts, with SIGPIPE ignored (a connection the server drops
    while it resets then fails instead of ending the program, and is tried again for a few
    seconds); without a display it does nothing and returns false. */
bool internWindowManagerAtoms();

/** Sends the window (an X window id) a focus event, as a window manager does when the user brings an
    application to the front; JUCE takes it to mean that this process is the foreground one. Under a
    bare server nothing ever does, so JUCE treats a test program as a background application and
    closes every popup menu at the menu's first timer tick, about 50 ms after it opened: a race with
    every test that looks at a menu while it is open. The keyboard focus itself stays where it is, so
    test programs sharing a display take nothing from each other. Returns false without a display. */
bool sendFocusInEvent (unsigned long window);

} // namespace vorlune::test
