#pragma once

#include "ui/toolkit/SafeGlowEffect.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillon
{
class PluginState;
}

/** Drag-to-modulate in the main window: a drag from a modulation destination button (component
    properties "Row" and "Source", the window as its mouse listener) draws a glowing cable from
    the press to the pointer, highlights the control under the pointer when it is a modulation
    destination (a control named like one of the matrix's destinations), and on release over such
    a control routes the button's matrix row there, from the button's source. Hovering a
    destination button highlights the control its row targets.

    The window owns the drag's state (its members, named as the design names them) and this does
    the work on it, so the window's mouse handlers and painting only hand their events over.
    [message thread]
*/
class ModulationDrag
{
public:
    /** The window's drag state this works on. */
    struct State
    {
        juce::Array<juce::Component::SafePointer<juce::Component>>& glowingComponents;
        juce::Path& cablePath;
        std::unique_ptr<quillon::SafeGlowEffect>& glowEffect;
        juce::Rectangle<int>& lastCableBounds;
        bool& dragging;
        bool& cableShown;
        juce::Point<float>& dragEnd;
        int& dragSourceIndex;
        juce::Point<int>& dragStart;
    };

    /** Drags in window, routing rows of the state's modulation matrix. */
    ModulationDrag (juce::Component& window, quillon::PluginState& state, State dragState);

    /** The pointer entered a destination button: its row's target glows. */
    void buttonEntered (const juce::MouseEvent&);

    /** A press on a destination button: the drag starts there, from the button's source. */
    void buttonPressed (const juce::MouseEvent&);

    /** The pointer moved with the button held: the cable follows, the destination under it glows. */
    void buttonDragged (const juce::MouseEvent&);

    /** The button was released: over a destination the row is routed there; the drag ends. */
    void buttonReleased (const juce::MouseEvent&);

    /** Draws the cable while a drag shows it. */
    void paintCable (juce::Graphics&);

    /** Takes the highlight off every control that carries it. */
    void clearGlows();

    /** The controls that carry the highlight now, each once. */
    juce::Array<juce::Component*> getGlowingComponents() const;

    /** The cable from start to end as drawn: a dot at each end and a curve that sags downwards. */
    static juce::Path makeCablePath (juce::Point<float> start, juce::Point<float> end);

private:
    void addGlow (juce::Component& component);
    int destinationIndexOf (const juce::Component* component) const;
    bool isDestinationButton (const juce::Component* component) const;

    juce::Component& window;
    quillon::PluginState& state;
    State drag;

    JUCE_DECLARE_NON_COPYABLE (ModulationDrag)
};
