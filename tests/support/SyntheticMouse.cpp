/*
 * Builds JUCE mouse events for a component without a window and keeps the state of one gesture
 * between calls, so later events carry the gesture's earlier data. press() records the press
 * point, buttons and clicks. dragTo() may set the dragged flag, and release() reuses the pressed
 * buttons. Every point given is first mapped from space into the source's coordinates by
 * toSource(), and every event goes to the handler's listener methods. Hover events share the same
 * path but are always built as not dragged.
 */
#include "support/SyntheticMouse.h"

namespace vorlune::test
{

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> at, juce::Point<float> downAt,
                             bool dragged, juce::ModifierKeys mods, int clicks)
{
    // Both the event time and the press time are taken from this one reading.
    const auto now = juce::Time::getCurrentTime();
    // The desktop's main mouse source stands in for the device that made the event.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             downAt,
             now,
             clicks,
             dragged };
}

// A Component is itself a MouseListener, so a null handler sends events to the source's own
// handlers. A null space makes toSource() return points unchanged.
SyntheticMouse::SyntheticMouse (juce::Component& s, juce::MouseListener* h, const juce::Component* sp)
    : source (s), handler (h != nullptr ? *h : s), space (sp != nullptr ? sp : &s)
{
}

void SyntheticMouse::press (juce::Point<float> at, juce::ModifierKeys mods, int numberOfClicks)
{
    // The press point is kept in source coordinates, the ones every event is built in, whatever
    // space the test gives points in.
    downAt = toSource (at);
    pressed = mods;
    clicks = numberOfClicks;
    // Each press starts a new gesture, so the previous gesture's dragged flag is dropped.
    dragged = false;
    hasPressed = true;
    handler.mouseDown (eventAt (at, pressed));
}

void SyntheticMouse::dragTo (juce::Point<float> at)
{
    // The flag sticks and uses an exact comparison. After a press at (10, 10), a drag to (10.5,
    // 10) sets it, and a drag back to (10, 10) leaves it set.
    dragged = dragged || toSource (at) != downAt;
    handler.mouseDrag (eventAt (at, pressed));
}

void SyntheticMouse::release (juce::Point<float> at) { release (at, pressed); }

void SyntheticMouse::release (juce::Point<float> at, juce::ModifierKeys mods) { handler.mouseUp (eventAt (at, mods)); }

// The release holds releaseMods, which is no buttons by default. The press uses a single click.
void SyntheticMouse::click (juce::Point<float> at, juce::ModifierKeys mods, juce::ModifierKeys releaseMods)
{
    press (at, mods);
    release (at, releaseMods);
}

void SyntheticMouse::dragThrough (std::initializer_list<juce::Point<float>> points, juce::ModifierKeys mods)
{
    // The assertion only checks in debug builds. With one point the loop is skipped and the
    // release lands on the press point.
    jassert (points.size() > 1);
    press (*points.begin(), mods);

    for (auto it = points.begin() + 1; it != points.end(); ++it)
        dragTo (*it);

    // The release reuses the buttons of the press.
    release (*(points.end() - 1));
}

void SyntheticMouse::enter (juce::Point<float> at, juce::ModifierKeys mods) { handler.mouseEnter (hoverAt (at, mods)); }

void SyntheticMouse::move (juce::Point<float> at, juce::ModifierKeys mods) { handler.mouseMove (hoverAt (at, mods)); }

void SyntheticMouse::exit (juce::Point<float> at, juce::ModifierKeys mods) { handler.mouseExit (hoverAt (at, mods)); }

juce::MouseEvent SyntheticMouse::eventAt (juce::Point<float> at, juce::ModifierKeys mods) const
{
    return eventAt (at, mods, dragged);
}

juce::MouseEvent SyntheticMouse::eventAt (juce::Point<float> at, juce::ModifierKeys mods, bool wasDragged) const
{
    const auto local = toSource (at);
    // Before the first press, the event's own point stands in for the press point.
    return mouseEvent (source, local, hasPressed ? downAt : local, wasDragged, mods, clicks);
}

juce::Point<float> SyntheticMouse::toSource (juce::Point<float> at) const
{
    // This is a pointer comparison, so only the source itself counts as the same space. Any other
    // component's points are converted by JUCE's getLocalPoint.
    return space == &source ? at : source.getLocalPoint (space, at);
}

juce::MouseEvent SyntheticMouse::hoverAt (juce::Point<float> at, juce::ModifierKeys mods) const
{
    // Hover events are never dragged, but they still carry the last press's point and click count.
    return eventAt (at, mods, false);
}

} // namespace vorlune::test
