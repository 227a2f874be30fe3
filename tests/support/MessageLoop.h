#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorlune::test
{

/** Runs the message loop until done() holds or timeoutMs has passed; returns done(). The timeout is
    a limit for a machine too busy to run the loop on time, never the time a test expects to wait.
    [message thread] */
bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = 20000);

/** Runs the message loop for a fixed time, for a check that something does not happen within it
    (a second notice, a late repaint). To wait for something that should happen, runMessagesUntil
    is sturdier: a busy machine may need longer than any fixed time.
    [message thread] */
void runMessagesFor (int milliseconds);

/** Runs the message loop until every message posted before the call has been handled (a click from
    Button::triggerClick, a component's command message, an AsyncUpdater's update): JUCE handles
    them in the order they were posted, so this waits for a message posted last. What those
    messages post in turn may still be waiting. Returns false after timeoutMs.
    [message thread] */
bool runPendingMessages (int timeoutMs = 20000);

/** Whether a popup menu (or another modal component) is open. */
bool isModalComponentOpen();

/** JUCE keeps a popup menu open only while it counts its process as the foreground application:
    otherwise the menu's timer closes it within about 50 ms, whatever a test is doing. Under a bare
    X server nothing makes a test program the foreground one, and a program that has had the keyboard
    focus loses that state when another program on the shared display takes it. This makes the
    program the foreground application again, as a window manager does when the user clicks one of
    its windows, without taking the keyboard focus from anyone, and waits at most timeoutMs for JUCE
    to see it (the display server may be slow to answer under load). Returns whether JUCE now
    counts the program as the foreground one: false without a display.
    [message thread] */
bool becomeForegroundApplication (int timeoutMs = 20000);

} // namespace vorlune::test
