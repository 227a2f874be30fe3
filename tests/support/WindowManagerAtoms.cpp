#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <thread>

namespace vorlune::test
{

namespace
{
    // The connection stays open: an X server that loses its last client resets and forgets the atoms.
    // Held for the life of the program (a global, so leak checkers see it in use).
    Display* display = nullptr;

    /** A function of libX11, which is loaded as JUCE loads it, at run time. */
    template <typename Function>
    Function* x11Function (const char* name)
    {
        static auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        return x11 != nullptr ? reinterpret_cast<Function*> (dlsym (x11, name)) : nullptr;
    }

    using ErrorHandler = int (Display*, XErrorEvent*);
    ErrorHandler* defaultErrorHandler = nullptr;

    /** JUCE asks the server which window has the keyboard focus and then about that window's
        parents; on a display shared by many test programs the focused window is often another
        program's, which may close in between. A desktop program's error handler shrugs that off;
        without one, Xlib ends the program. Errors about windows that have gone are ignored here
        (the product itself makes no X calls); any other error still ends the program with Xlib's
        own message. */
    int handleError (Display* errorDisplay, XErrorEvent* error)
    {
        if (error->error_code == BadWindow || defaultErrorHandler == nullptr)
            return 0;

        return defaultErrorHandler (errorDisplay, error);
    }
} // namespace

bool internWindowManagerAtoms()
{
    auto* openDisplay = x11Function<Display*(const char*)> ("XOpenDisplay");
    auto* internAtom = x11Function<Atom (Display*, const char*, Bool)> ("XInternAtom");

    if (openDisplay == nullptr || internAtom == nullptr)
        return false;

    display = openDisplay (nullptr);

    // A virtual server started without -noreset resets when its last client leaves and drops the
    // connections still being set up at that moment; many test programs starting and ending at
    // once meet that now and then. Once this connection is open the server cannot reset under
    // the program any more.
    const auto* displayName = std::getenv ("DISPLAY");

    for (int attempt = 0; display == nullptr && displayName != nullptr && *displayName != 0 && attempt < 50; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        display = openDisplay (nullptr);
    }

    if (display == nullptr)
        return false;

    if (auto* setErrorHandler = x11Function<ErrorHandler*(ErrorHandler*)> ("XSetErrorHandler"))
        defaultErrorHandler = setErrorHandler (handleError);

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, False);

    return true;
}

bool sendFocusInEvent (unsigned long window)
{
    auto* sendEvent = x11Function<Status (Display*, Window, Bool, long, XEvent*)> ("XSendEvent");
    auto* flush = x11Function<int (Display*)> ("XFlush");

    if (display == nullptr || sendEvent == nullptr || flush == nullptr)
        return false;

    XEvent event {};
    event.xfocus.type = FocusIn;
    event.xfocus.display = display;
    event.xfocus.window = window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    const auto sent = sendEvent (display, window, False, FocusChangeMask, &event) != 0;
    flush (display);
    return sent;
}

} // namespace vorlune::test
