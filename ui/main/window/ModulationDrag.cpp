/*
 * Does drag-to-modulate on state the window owns, held here only as references. A press records
 * the start point and the button's source index; each drag step moves the cable's end, lights up
 * the destination under the pointer and repaints just the area the cable covers; a release over a
 * destination rewrites the button's matrix row, then resets every drag field and repaints the
 * window. paintCable rebuilds cablePath on every paint, and buttonDragged reads that path to know
 * where the last cable was drawn. One glow effect object is shared by all lit controls, tracked
 * through SafePointers so a control deleted mid-drag is skipped.
 */
#include "ui/main/window/ModulationDrag.h"

#include "core/OrbAudioProcessor.h"
#include "core/PluginState.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <cmath>

namespace
{
// Keys into a button's component properties: having "Row" marks a destination button, and "Source"
// optionally names the matrix source the drag starts from.
const juce::String rowProperty { "Row" };
const juce::String sourceProperty { "Source" };

// Extra pixels around the cable's bounds when repainting, because the stroke (up to 8 pixels wide)
// reaches beyond the path's own geometric bounds.
constexpr int cableRepaintMargin = 50;

// Halves each colour channel and keeps alpha: a channel of 200 becomes 100.
juce::Colour halved (juce::Colour c)
{
    return juce::Colour ((juce::uint8) (c.getRed() * 0.5), (juce::uint8) (c.getGreen() * 0.5),
                         (juce::uint8) (c.getBlue() * 0.5), c.getAlpha());
}

// Pulls each channel toward 255 by shrinking its distance from white: a channel of 100 is 155 from
// white, 155 × 0.7692308 ≈ 119.2, so it becomes 255 − 119.2 = 135.8, truncated to 135.
juce::Colour lightened (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) * 0.7692308); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

} // namespace

// State is a bundle of references, so every field read or written here is the window's own member;
// the window and plugin state must outlive this object.
ModulationDrag::ModulationDrag (juce::Component& dragWindow, quillon::PluginState& pluginState, State dragState)
    : window (dragWindow),
      state (pluginState),
      drag (dragState)
{
}

//==============================================================================
void ModulationDrag::clearGlows()
{
    // A SafePointer reads null once its component has been deleted, so such entries are passed
    // over and dropped by the clear below.
    for (auto& component : drag.glowingComponents)
    {
        if (component == nullptr)
            continue;

        // Only removes the effect if it is still the shared glow, so a control that has since been
        // given some other effect keeps it.
        if (component->getComponentEffect() == drag.glowEffect.get())
            component->setComponentEffect (nullptr);

        component->repaint();
    }

    drag.glowingComponents.clear();
}

void ModulationDrag::addGlow (juce::Component& component)
{
    // Each control is recorded once, so repeated drag events over the same control do not grow the
    // list; the colour is re-read from the window each time, so a changed accent colour shows on
    // the next glow.
    drag.glowingComponents.addIfNotAlreadyThere (&component);
    drag.glowEffect->setGlowProperties (1.0f, window.findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId), {});
    component.setComponentEffect (drag.glowEffect.get());
    component.repaint();
}

// Returns only controls still alive, as raw pointers, valid only as long as those controls exist.
juce::Array<juce::Component*> ModulationDrag::getGlowingComponents() const
{
    juce::Array<juce::Component*> result;

    for (auto& component : drag.glowingComponents)
        if (component != nullptr)
            result.add (component.getComponent());

    return result;
}

// Maps a control to a destination by its component name's position in the matrix's destination
// list; −1 for a null control, no matrix or no matching name. Callers accept only indices of 1 or
// more, so index 0 never counts as a target.
int ModulationDrag::destinationIndexOf (const juce::Component* component) const
{
    auto* matrix = state.getModulationMatrix();

    if (component == nullptr || matrix == nullptr)
        return -1;

    return matrix->getDestinationNames().indexOf (component->getName());
}

bool ModulationDrag::isDestinationButton (const juce::Component* component) const
{
    // The window is excluded because it is the mouse listener, and events on the window itself
    // arrive here too.
    return component != nullptr && component != &window && component->getProperties().contains (rowProperty);
}

//==============================================================================
void ModulationDrag::buttonEntered (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    if (! isDestinationButton (source))
        return;

    // Cleared before any early return, so the previous hover's glow goes away even when this row
    // has no target.
    clearGlows();

    auto* matrix = state.getModulationMatrix();
    const int row = source->getProperties()[rowProperty];

    // The property is converted to int, so a row number outside the matrix's routes is rejected
    // here before getRoute is called.
    if (matrix == nullptr || ! juce::isPositiveAndBelow (row, matrix->getNumRoutes()))
        return;

    const auto destination = matrix->getRoute (row).destination;

    // Destination 0 means the row routes nowhere, so nothing lights up.
    if (destination == 0)
        return;

    // Only the first parameter bound to that destination is used: the break stops the search even
    // when that parameter has no slider.
    for (auto* parameter : state.getParameters())
    {
        if (parameter->getModulationDestination() != destination)
            continue;

        if (auto* slider = parameter->getSlider1())
            addGlow (*slider);

        break;
    }
}

void ModulationDrag::buttonPressed (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    if (! isDestinationButton (source))
        return;

    // Set even without a source, so a plain destination drag still routes; dragSourceIndex keeps
    // its earlier value (0 after a release) when the button has no Source property.
    drag.dragging = true;

    if (source->getProperties().contains (sourceProperty))
    {
        auto* matrix = state.getModulationMatrix();
        // indexOf gives −1 for an unknown source name, which the release treats the same as no
        // source.
        drag.dragSourceIndex = matrix != nullptr ? matrix->getSourceNames().indexOf (source->getProperties()[sourceProperty].toString()) : -1;
    }

    // Stored in window coordinates so the cable is drawn in the window's space whichever button
    // started it.
    drag.dragStart = event.getEventRelativeTo (&window).getPosition();
}

void ModulationDrag::buttonDragged (const juce::MouseEvent& event)
{
    // A press that was never dragged leaves the pressed state standing: only a destination
    // button's own drag may use it, never a drag on the window itself.
    if (! drag.dragging || ! isDestinationButton (event.eventComponent))
        return;

    event.eventComponent->setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    drag.cableShown = true;

    const auto at = event.getEventRelativeTo (&window).getPosition();
    // The cable's end follows the pointer even outside the window; only glowing and hit-testing
    // stop there.
    drag.dragEnd = at.toFloat();

    if (! window.getLocalBounds().contains (at))
        return;

    auto* target = window.getComponentAt (at);

    // Only a component whose name maps to destination index 1 or more glows; anywhere else clears
    // every glow.
    if (destinationIndexOf (target) >= 1)
        addGlow (*target);
    else
        clearGlows();

    // The cable as last painted, the one before it and the one about to be painted: a fast move
    // must not leave part of the new cable outside the repainted area.
    const auto painted = drag.cablePath.getBounds().toNearestInt();
    // Uses the stored end point, which paintCable will also use, so this is exactly the cable the
    // next paint draws.
    const auto next = makeCablePath (drag.dragStart.toFloat(), drag.dragEnd).getBounds().toNearestInt();
    // Example: last stored bounds (100,100)-(200,150), painted (100,100)-(250,180), next
    // (100,100)-(300,220) unite to (100,100)-(300,220), then grow by 50 on each side to
    // (50,50)-(350,270).
    window.repaint (drag.lastCableBounds.getUnion (painted).getUnion (next).expanded (cableRepaintMargin));
    // Kept for the next drag step, so one stale cable outline is always included in its repaint.
    drag.lastCableBounds = painted;
}

void ModulationDrag::buttonReleased (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    // A release with no drag step shows no cable and routes nothing.
    if (! drag.cableShown || ! isDestinationButton (source))
        return;

    source->setMouseCursor (juce::MouseCursor::NormalCursor);

    const auto at = event.getEventRelativeTo (&window).getPosition();
    auto* matrix = state.getModulationMatrix();

    if (window.getLocalBounds().contains (at) && matrix != nullptr)
    {
        auto* target = window.getComponentAt (at);

        // The effect is removed from the drop target directly as well, in case it is not among the
        // tracked controls.
        if (target != nullptr && target->getComponentEffect() == drag.glowEffect.get())
            target->setComponentEffect (nullptr);

        clearGlows();

        if (const auto destination = destinationIndexOf (target); destination >= 1)
        {
            const int row = source->getProperties()[rowProperty];
            const auto& names = matrix->getDestinationNames();

            // No block renders while the route changes. Only an edit holds processing off: ending
            // a hold releases the sounding note, which a drop that changes nothing must not do.
            const quillon::OrbAudioProcessor::ScopedProcessingHold hold (state.getProcessor());

            // A source index below 1 (none, or a name not found) changes only the row's
            // destination; otherwise source and destination are set together, each with its
            // display name.
            if (drag.dragSourceIndex < 1)
                matrix->setDestination (row, destination, names[destination]);
            else
                matrix->setConnection (row, drag.dragSourceIndex, destination, matrix->getSourceNames()[drag.dragSourceIndex], names[destination]);
        }
    }

    // Runs whether or not the drop routed anything; the full-window repaint wipes the cable
    // wherever it was last drawn.
    clearGlows();
    drag.dragSourceIndex = 0;
    drag.dragging = false;
    drag.cableShown = false;
    window.repaint();
}

//==============================================================================
juce::Path ModulationDrag::makeCablePath (juce::Point<float> start, juce::Point<float> end)
{
    juce::Path path;
    path.setUsingNonZeroWinding (true);
    path.addEllipse (start.x - 4.0f, start.y - 4.0f, 8.0f, 8.0f);
    path.startNewSubPath (start);
    // The first control point sits 40% of the way across and drops by 0.6 of the horizontal
    // distance; the second equals the end. From (0,0) to (100,0) the control point is (40,60), so
    // the curve sags 60 pixels down; a purely vertical drag gives a straight line.
    path.cubicTo (start.x + 0.4f * (end.x - start.x), start.y + 0.6f * std::abs (end.x - start.x), end.x, end.y, end.x, end.y);
    path.addEllipse (end.x - 4.0f, end.y - 4.0f, 8.0f, 8.0f);
    return path;
}

// Rebuilds and stores cablePath on each paint, which buttonDragged later reads as the last painted
// cable.
void ModulationDrag::paintCable (juce::Graphics& g)
{
    if (! drag.cableShown)
        return;

    const auto accent = window.findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    g.setColour (accent);

    const auto start = drag.dragStart.toFloat();
    const auto end = drag.dragEnd;
    drag.cablePath = makeCablePath (start, end);

    // Radial gradient centred on the start, reaching its end colour at the pointer.
    const auto strokeWith = [&] (juce::Colour from, juce::Colour to, float width) {
        // A radial gradient needs a radius: with the pointer still on the press point, one colour.
        if (start.getDistanceFrom (end) >= 1.0f)
            g.setGradientFill (juce::ColourGradient (from, start, to, end, true));
        else
            g.setColour (from);

        g.strokePath (drag.cablePath, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    // A wide dark stroke under a narrow bright one: the outer runs from a quarter of the accent to
    // half of it, the inner from the accent to its lightened form.
    const auto dark = halved (accent);
    strokeWith (halved (dark), dark, 8.0f);
    strokeWith (accent, lightened (accent), 3.0f);
}
