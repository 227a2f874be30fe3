// JUCE's X11 declarations (its display connection, lock and Xlib entry points) come with its GUI
// headers only when asked for before they are first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "PendingWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
    // The entry a plug-in host calls when JUCE's connection becomes readable (JUCE's VST3 wrapper
    // includes it the same way).
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
#endif

/** True while Xlib holds events of JUCE's connection that JUCE has not read. */
bool eventsAreWaiting()
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = juceDisplay();

    if (display == nullptr)
        return false;

    // QueuedAlready counts what Xlib holds without reading from the connection or waiting.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
#else
    return false;
#endif
}

/** Has JUCE handle every event Xlib holds for its connection, now. The handlers may do anything a
    window event does, delete the editor included. */
void deliverWaitingEvents()
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* display = juceDisplay())
    {
        // JUCE's own callback for a readable connection: it reads and handles events until Xlib
        // holds none.
        const auto connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    }
#endif
}
} // namespace

PendingWindowEvents::PendingWindowEvents (juce::Component& editor)
    : vBlank (&editor, [this] {
          if (eventsAreWaiting())
              triggerAsyncUpdate();
      })
{
}

PendingWindowEvents::~PendingWindowEvents()
{
    cancelPendingUpdate();
}

void PendingWindowEvents::handleAsyncUpdate()
{
    // From a message of its own, not from inside the window's vertical blank: an event may close
    // the window or delete the editor, and nothing of this object is used after.
    deliverWaitingEvents();
}
