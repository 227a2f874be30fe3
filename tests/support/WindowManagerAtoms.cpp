#include "support/WindowManagerAtoms.h"

#include <dlfcn.h>
#include <initializer_list>

namespace vorlune::test
{

// The connection stays open: an X server that loses its last client resets and forgets the atoms.
// libX11 is loaded as JUCE loads it, at run time.
void internWindowManagerAtoms()
{
    using Display = void;
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return;

    auto* openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
    auto* internAtom = reinterpret_cast<unsigned long (*) (Display*, const char*, int)> (dlsym (x11, "XInternAtom"));

    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    // Held for the life of the program (a global, so leak checkers see it in use).
    static Display* display = nullptr;
    display = openDisplay (nullptr);

    if (display != nullptr)
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
}

} // namespace vorlune::test
