#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace vorlune::test
{

/** The buttons a synthetic mouse event holds. */
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys noButtons {};

/** A mouse event of a component, as JUCE hands one to the handlers of the component under the
    mouse (the component is both the event's and the originating one), made without a window or a
    display. at and downAt (the gesture's press) are in the component's own coordinates; both times
    are now; pressure and tilt are the ones JUCE gives a plain mouse.
    [message thread] */
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> at, juce::Point<float> downAt,
                             bool dragged, juce::ModifierKeys mods = leftButton, int clicks = 1);

/** One mouse over one component, sending its events straight to handlers the way the mouse would,
    for tests that drive a control without a desktop window: a press, drags and a release make a
    gesture whose press point, buttons and "dragged" flag follow into every later event, as JUCE's
    own mouse source keeps them.

    The events are the source component's; they go to the handlers of handler (a window or a
    parameter listening to the source, or the source itself), and every point is given in the
    coordinates of space (a window whose coordinates a test knows, or the source itself).

    @code
    SyntheticMouse mouse (knob);
    mouse.press ({ 30, 30 }, rightButton);
    mouse.dragTo ({ 30, 0 });
    mouse.release ({ 30, 0 }, noButtons);

    SyntheticMouse onWindow (destinationButton, window, window); // window points, window's handlers
    onWindow.dragThrough ({ pressPoint, knobCentre });
    @endcode
    [message thread] */
class SyntheticMouse
{
public:
    /** handler and space are the source itself when null; both must outlive this. */
    explicit SyntheticMouse (juce::Component& source, juce::MouseListener* handler = nullptr,
                             const juce::Component* space = nullptr);

    /** Presses the buttons at a point: the gesture's press, not yet dragged. */
    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton, int clicks = 1);

    /** Drags the pressed mouse to a point; once away from the press, the gesture counts as dragged. */
    void dragTo (juce::Point<float> at);

    /** Releases the buttons at a point; the event holds the pressed buttons, as JUCE's does, unless
        mods says otherwise. */
    void release (juce::Point<float> at);
    void release (juce::Point<float> at, juce::ModifierKeys mods);

    /** A press and a release at one point; the release holds mods. */
    void click (juce::Point<float> at, juce::ModifierKeys mods = leftButton, juce::ModifierKeys releaseMods = noButtons);

    /** A press at the first point, a drag through each of the others and the release at the last. */
    void dragThrough (std::initializer_list<juce::Point<float>> points, juce::ModifierKeys mods = leftButton);

    /** The mouse coming over, moving over and leaving the source, with mods held: not dragged, the
        press point the last press's (the event's own before any press). */
    void enter (juce::Point<float> at, juce::ModifierKeys mods = noButtons);
    void move (juce::Point<float> at, juce::ModifierKeys mods = noButtons);
    void exit (juce::Point<float> at, juce::ModifierKeys mods = noButtons);

    /** The event the mouse would send at a point now, with the gesture's press (the event's own
        point before any press), dragged state and clicks. */
    juce::MouseEvent eventAt (juce::Point<float> at, juce::ModifierKeys mods) const;

private:
    juce::MouseEvent eventAt (juce::Point<float> at, juce::ModifierKeys mods, bool wasDragged) const;
    juce::Point<float> toSource (juce::Point<float> at) const;
    juce::MouseEvent hoverAt (juce::Point<float> at, juce::ModifierKeys mods) const;

    juce::Component& source;
    juce::MouseListener& handler;
    const juce::Component* space;

    juce::Point<float> downAt;
    juce::ModifierKeys pressed;
    int clicks = 1;
    bool dragged = false, hasPressed = false;
};

} // namespace vorlune::test
