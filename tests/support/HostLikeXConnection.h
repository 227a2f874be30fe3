#pragma once

// For test programs that read the screen from the X server; they link X11 themselves.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace vorlune::test
{

/** The test program's own X connection, made ready as a plug-in host makes it. JUCE leaves two
    things to the host when it is not a standalone program: Xlib's thread support (the OpenGL render
    thread talks to the X server too) and an error handler (without one, Xlib ends the process on
    any error, such as a driver refusing a context). And a bare X server (xvfb-run starts no window
    manager) knows none of the window manager's atoms until a client makes them, where JUCE 7 reads
    and sets window properties named by atom 0; making the atoms JUCE looks up before it connects
    lets the tests put windows on the desktop. The connection stays open, so that the server keeps
    them, and serves to read the screen as the server shows it. Call it first before JUCE connects
    (from a global's initialiser); null without a display. */
inline ::Display* hostLikeXConnection()
{
    static ::Display* const display = [] {
        XInitThreads();
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        auto* opened = XOpenDisplay (nullptr);

        if (opened != nullptr)
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (opened, name, False);

            XSync (opened, False);
        }

        return opened;
    }();

    return display;
}

/** A window's rectangle on the screen, in the display's pixels, as the X server has it; empty when
    the server does not know the window. */
inline juce::Rectangle<int> screenRectangleOf (::Window window)
{
    auto* display = hostLikeXConnection();
    XWindowAttributes attributes;
    int x = 0, y = 0;
    ::Window child = 0;

    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0
        || XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
        return {};

    return { x, y, attributes.width, attributes.height };
}

} // namespace vorlune::test
