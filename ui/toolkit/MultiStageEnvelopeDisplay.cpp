/*
 * Draws an envelope as a chain of curved segments under a gradient fill, with its points, its loop
 * start line and a dot that follows the player, and lets the mouse edit the envelope in place. A
 * point's x is its cumulative time times pixelsPerSecond, and its y is (1 - level) times
 * levelScale; resized sets both scales. Dragging a point writes its time and level straight into
 * the envelope's lists, sends the envelope's change message and then tells listeners; dragging
 * between points sets that segment's curve. A 66 ms timer polls the player's segment and position
 * and the envelope's edit count, and repaints only when one of them moved.
 */
#include "MultiStageEnvelopeDisplay.h"

#include "VexmoorDefaultLookAndFeel.h"

#include <cmath>

namespace quillon
{

namespace
{
    const juce::Colour lightGrey { 0xffd3d3d3 };

    // Positions far outside any screen are held there, so a damaged or extreme envelope never
    // puts an infinite coordinate into a path.
    constexpr double farAway = 1.0e7;

    juce::Colour accentOf (const juce::Component& component)
    {
        const int id = VexmoorDefaultLookAndFeel::accentColourId;

        if (component.isColourSpecified (id) || component.getLookAndFeel().isColourSpecified (id))
            return component.findColour (id);

        return juce::Colour (0xffe5cc84);
    }

    // An index out of range or a value that is not finite gives the fallback, so a time that is
    // not a number counts as 0 seconds.
    float valueOr (const EnvelopeStages::FloatList& list, int index, float fallback)
    {
        if (! juce::isPositiveAndBelow (index, list.size()))
            return fallback;

        const auto v = list.getUnchecked (index);
        return std::isfinite (v) ? v : fallback;
    }

    /** The level proportion (0 at the segment's start, 1 at its end) of a curve at t in 0..1. */
    float curveShape (int type, float tension, float t)
    {
        // Any type other than 1, 2 or 3 takes the exponential curve.
        const auto e = 1.0f - tension;
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;

        switch (type)
        {
            case 1: // Stairs
            {
                // The step count is e, clamped, times 25: tension 0.5 makes 12 steps, and t 0.5
                // reads floor (6) / 12 = 0.5.
                const auto m = (float) (int) (juce::jlimit (0.05f, 0.999f, e) * 25.0f);
                return std::floor (t * m) / m;
            }

            case 2: // Sine
            {
                // The count l is whole, so the curve runs l - 0.5 cycles and always ends at 1;
                // tension 0.5 gives l 7 and 6.5 cycles.
                const auto l = (float) (int) std::abs (juce::jlimit (0.05f, 0.999f, e) * 15.0f);
                return 0.5f - 0.5f * std::cos (twoPi * t * (l - 0.5f));
            }

            case 3: // Sine Ramp
            {
                // s runs from -0.9 to 0.9 and its sign picks the direction; tension 0.2 gives e
                // 0.8, s 0.6 and l 9.
                const auto s = 2.0f * (juce::jlimit (0.05f, 0.95f, e) - 0.5f);
                const auto l = (float) (int) std::abs (15.0f * s);

                if (s > 0.0f)
                    return t * (0.5f - 0.5f * std::cos (twoPi * t * (l - 0.5f)));

                // Mirrored: measured back from the end of the segment.
                return 1.0f - (1.0f - t) * (0.5f - 0.5f * std::cos (twoPi * (t + 1.0f) * (l - 0.5f)));
            }

            default: // Exponential, the curve the players use
            {
                // The clamp keeps g below 0, so the curve runs from 0 at t 0 to 1 at t 1. Tension
                // 0.5 gives g -1 and a straight line; tension 0.2 gives g -0.25, so at t 0.5 the
                // curve already reaches 0.5 / 0.625 = 0.8.
                const auto g = 1.0f - 1.0f / juce::jlimit (0.005f, 0.999f, e);
                return t / ((t - 1.0f) * g + t);
            }
        }
    }
} // namespace

//==============================================================================
MultiStageEnvelopeDisplay::MultiStageEnvelopeDisplay (EnvelopeStages& envelopeToShow)
    : envelope (envelopeToShow)
{
    valueLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    valueLabel.setFont (juce::Font (22.0f));
    valueLabel.setJustificationType (juce::Justification::centredRight);
    valueLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (valueLabel);

    lastEditCount = envelope.getEditCount();
    startTimer (66);
}

MultiStageEnvelopeDisplay::~MultiStageEnvelopeDisplay()
{
    stopTimer();
}

void MultiStageEnvelopeDisplay::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void MultiStageEnvelopeDisplay::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::String MultiStageEnvelopeDisplay::getTimeText (float time)
{
    // Values of one second and above are shown in seconds with two decimals, smaller ones in whole
    // milliseconds, truncated: 2.5 gives "2.50 sec" and 0.4567 gives "456 ms".
    if (time >= 1.0f)
        return juce::String (time, 2) + " sec";

    return juce::String ((int) (time * 1000.0f)) + " ms";
}

//==============================================================================
float MultiStageEnvelopeDisplay::getPointX (int index) const
{
    if (! juce::isPositiveAndBelow (index, envelope.getNumPoints()))
        return 0.0f;

    // Times are summed up to and including index, so times[0] already offsets point 0. Example:
    // times 0, 0.5 and 0.3 at 100 pixels per second put point 2 at x 80.
    double sum = 0.0;

    for (int i = 0; i <= index; ++i)
        sum += (double) valueOr (envelope.times, i, 0.0f);

    return (float) juce::jlimit (-farAway, farAway, sum * (double) pixelsPerSecond);
}

float MultiStageEnvelopeDisplay::getPointY (int index) const
{
    if (! juce::isPositiveAndBelow (index, envelope.getNumPoints()))
        return 0.0f;

    // Level 1 sits at the top (0) and level 0 at levelScale; neither coordinate includes
    // drawOffset or margin.
    return (1.0f - valueOr (envelope.amps, index, 0.0f)) * levelScale;
}

int MultiStageEnvelopeDisplay::pointAt (float x, float y) const
{
    const int n = envelope.getNumPoints();

    // The first point within hitRadius on both axes wins, so where points overlap the lower index
    // is picked.
    for (int i = 0; i < n; ++i)
        if (std::abs (x - getPointX (i)) < hitRadius && std::abs (y - getPointY (i)) < hitRadius)
            return i;

    return -1;
}

int MultiStageEnvelopeDisplay::segmentAt (float x) const
{
    const int n = envelope.getNumPoints();

    // A segment is hit only strictly inside its ends, shortened by the two margins. Anywhere else
    // the result is n - 1, the last point's index, which names no segment, and -1 when there are
    // no points.
    for (int i = 0; i < n - 1; ++i)
        if (getPointX (i) + segmentStartMargin < x && getPointX (i + 1) > x + segmentEndMargin)
            return i;

    return n - 1;
}

//==============================================================================
juce::Path MultiStageEnvelopeDisplay::makeSegmentPath (int segment, float x0, float y0, float x1, float y1) const
{
    juce::Path path;
    path.startNewSubPath (x0, y0);

    const auto w = x1 - x0;
    const auto d = y1 - y0;
    // A missing curve type reads as 0 (exponential) and a missing tension as 0.5, which with that
    // type draws a straight line.
    const int type = juce::isPositiveAndBelow (segment, envelope.curveTypes.size()) ? envelope.curveTypes.getUnchecked (segment) : 0;
    const auto tension = valueOr (envelope.curves, segment, 0.5f);

    // One point per pixel column up to just past the right edge; the end point closes the rest.
    const auto lastColumn = (float) getWidth() + 2.0f;

    // A segment 1 pixel wide or less gets no inner points, only the straight line to its end.
    for (int k = 1; (float) k < w && x0 + (float) k < lastColumn; ++k)
        path.lineTo (x0 + (float) k, y0 + d * curveShape (type, tension, (float) k / w));

    path.lineTo (x1, y1);
    return path;
}

void MultiStageEnvelopeDisplay::paint (juce::Graphics& g)
{
    const int n = envelope.getNumPoints();
    const auto c = accentOf (*this);
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // Nominal positions, once.
    float xs[EnvelopeStages::maxPoints], ys[EnvelopeStages::maxPoints];
    {
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
        {
            sum += (double) valueOr (envelope.times, i, 0.0f);
            xs[i] = (float) juce::jlimit (-farAway, farAway, sum * (double) pixelsPerSecond);
            ys[i] = (1.0f - valueOr (envelope.amps, i, 0.0f)) * levelScale;
        }
    }

    const auto bottom = drawOffset + levelScale;

    // The areas under the segments are filled in one pass: separate fills would leave a seam of
    // doubled edge pixels where two segments meet.
    juce::Path area;

    for (int i = 0; i < n - 1; ++i)
    {
        const auto x0 = xs[i] + drawOffset, y0 = ys[i] + drawOffset;
        const auto x1 = xs[i + 1] + drawOffset, y1 = ys[i + 1] + drawOffset;

        if (x0 > width)
            continue;

        auto path = makeSegmentPath (i, x0, y0, x1, y1);
        auto colour = i == hoverSegment ? lightGrey : c.withAlpha ((juce::uint8) 0xcc);

        if (i == markerSegment)
        {
            // The playing segment gets a 12-pixel dot markerX pixels along its path, and the
            // segment itself turns light grey.
            const auto dot = path.getPointAlongPath (markerX, {}, 0.6f);
            g.setColour (c.withAlpha ((juce::uint8) 0xcc));
            g.fillEllipse (dot.x - 6.0f, dot.y - 6.0f, 12.0f, 12.0f);
            colour = lightGrey;
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (3.0f));

        // The stroke is drawn before the path is closed, so the fill's vertical sides and floor
        // are never outlined.
        path.lineTo (x1, bottom);
        path.lineTo (x0, bottom);
        path.closeSubPath();
        area.addPath (path);
    }

    // The accent at alpha 0x99 at the top fades to alpha 0x1a at the component's bottom.
    g.setGradientFill (juce::ColourGradient (c.withAlpha ((juce::uint8) 0x99), 0.0f, 0.0f,
                                             c.withAlpha ((juce::uint8) 0x1a), 0.0f, height, false));
    g.fillPath (area);

    // The dashed line runs from the loop start point down to height - drawOffset whether or not
    // sustainLoop is set; a line shorter than 0.1 pixels is skipped.
    if (juce::isPositiveAndBelow (envelope.loopStart, n))
    {
        const auto x = xs[envelope.loopStart] + drawOffset;
        const juce::Line<float> line (x, ys[envelope.loopStart] + drawOffset, x, height - drawOffset);

        if (line.getLength() >= 0.1f)
        {
            const float dashes[] = { 10.0f, 4.0f };
            g.setColour (lightGrey.withAlpha ((juce::uint8) 0x33));
            g.drawDashedLine (line, dashes, 2, 2.0f);
        }
    }

    // Points are drawn from last to first, so where they overlap the lower index ends on top, the
    // same one pointAt picks.
    for (int i = n; --i >= 0;)
    {
        if (xs[i] > width)
            continue;

        const juce::Rectangle<float> area (xs[i], ys[i], pointSize, pointSize);
        const bool hovered = i == hoverPoint;

        // With a sustain loop, the loop end is an accent square that ignores hover and the loop
        // start is a square; every other point is a circle.
        if (envelope.sustainLoop && i == envelope.loopEnd)
        {
            g.setColour (c);
            g.fillRect (area);
        }
        else if (envelope.sustainLoop && i == envelope.loopStart)
        {
            g.setColour (hovered ? c : lightGrey);
            g.fillRect (area);
        }
        else
        {
            g.setColour (hovered ? c : lightGrey);
            g.fillEllipse (area);
        }
    }
}

void MultiStageEnvelopeDisplay::setDisplayScale (float scale)
{
    displayScale = scale;
    // This is twice the scale resized sets: the width spans 2 seconds instead of 4, until the next
    // resize.
    pixelsPerSecond = (float) getWidth() * 0.5f;
    repaint();
}

void MultiStageEnvelopeDisplay::resized()
{
    levelScale = (float) getHeight() - 2.0f * margin - pointSize;
    pixelsPerSecond = (float) getWidth() * 0.25f;
    valueLabel.setBounds (getWidth() - 90, 2, 90, 30);
}

//==============================================================================
void MultiStageEnvelopeDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto segment = segmentAt (e.position.x);
    const auto point = pointAt (e.position.x, e.position.y);

    if (segment != hoverSegment || point != hoverPoint)
    {
        hoverSegment = segment;
        hoverPoint = point;
        repaint();
    }
}

void MultiStageEnvelopeDisplay::mouseExit (const juce::MouseEvent&)
{
    // The point lights up only under the mouse, so it goes dark with the segment.
    hoverSegment = -1;
    hoverPoint = -1;
    repaint();
}

void MultiStageEnvelopeDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.position.x;
    const auto y = e.position.y;

    // Only a left press picks a point or a segment; any press records the mouse position for the
    // drag deltas.
    if (e.mods.isLeftButtonDown())
    {
        hoverPoint = pointAt (x, y);

        if (hoverPoint >= 0)
            dragLevelY = getPointY (hoverPoint);

        hoverSegment = segmentAt (x);

        if (hoverPoint < 0 && juce::isPositiveAndBelow (hoverSegment, envelope.getNumPoints() - 1))
        {
            const auto s = hoverSegment;
            // The handle height for a curve c is margin + y0 + rise × (1 - c), the inverse of the
            // formula in mouseDrag; curve 0.5 puts it halfway between the two points.
            curveHandleY = margin + getPointY (s) + (getPointY (s + 1) - getPointY (s)) * (1.0f - valueOr (envelope.curves, s, 0.5f));
        }
    }

    lastMouseX = x;
    lastMouseY = y;
    repaint();
}

void MultiStageEnvelopeDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = e.position.x;
    const auto y = e.position.y;
    const int n = envelope.getNumPoints();

    if (! e.mods.isLeftButtonDown())
        return;

    if (hoverPoint >= 0)
    {
        const int p = hoverPoint;

        // A load may have taken points away since the press.
        if (p < n)
        {
            // Point 0's time is never dragged, and no time changes while pixelsPerSecond is 0.
            if (p != 0 && pixelsPerSecond > 0.0f)
            {
                double before = 0.0;

                for (int i = 0; i < p; ++i)
                    before += (double) valueOr (envelope.times, i, 0.0f);

                // Never left of the previous point; later points move along with this one.
                const auto left = (float) (before * (double) pixelsPerSecond);
                // Time is measured from the previous point. At 100 pixels per second with 0.5 s
                // before the point, the mouse at x 80 gives 0.3 s, and anywhere left of x 50 gives
                // 0.
                const auto time = (double) juce::jmax (x, left) / (double) pixelsPerSecond - before;
                envelope.times.set (p, (float) juce::jmax (0.0, time));
                envelope.sendChangeMessage();
                lastMouseX = x;

                valueLabel.setText (getTimeText (envelope.times[p]), juce::dontSendNotification);
                valueLabel.setVisible (true);
            }

            // Point 1 and the last point keep their levels.
            if (p != 1 && p != n - 1 && levelScale > 0.0f)
            {
                // The level follows the vertical mouse delta, clamped to 0..levelScale. lastMouseY
                // is clamped too, so once the mouse has left that range, the point moves again as
                // soon as the mouse comes back in.
                const auto levelY = juce::jlimit (0.0f, levelScale, dragLevelY - (lastMouseY - y));
                envelope.amps.set (p, 1.0f - levelY / levelScale);
                envelope.sendChangeMessage();
                dragLevelY = levelY;
                lastMouseY = juce::jlimit (0.0f, levelScale, y);
            }

            // Listeners hear of every drag event on an existing point, whether or not anything
            // changed.
            notifyListeners (p);
        }
    }
    else if (juce::isPositiveAndBelow (hoverSegment, n - 1))
    {
        const int s = hoverSegment;
        const auto top = margin;
        const auto bottom = margin + levelScale;
        // The handle moves by the vertical mouse delta between margin and margin + levelScale;
        // jmax keeps that range valid when levelScale is negative.
        const auto handleY = juce::jlimit (top, juce::jmax (top, bottom), curveHandleY - (lastMouseY - y));
        const auto rise = getPointY (s + 1) - getPointY (s);

        // A flat segment has no bend to set.
        if (rise != 0.0f && s < envelope.curves.size())
        {
            // Kept within 0..1: the players and the drawing read no more than that anyway.
            const auto curve = 1.0f - (handleY - margin - getPointY (s)) / rise;
            // Example: y0 0, rise 100 and the handle at margin + 25 give curve 1 - 25 / 100 =
            // 0.75.
            envelope.curves.set (s, juce::jlimit (0.0f, 1.0f, curve));
            envelope.sendChangeMessage();
        }

        curveHandleY = handleY;
        lastMouseX = x;
        lastMouseY = juce::jlimit (top, juce::jmax (top, bottom), y);
    }

    repaint();
}

void MultiStageEnvelopeDisplay::mouseUp (const juce::MouseEvent&)
{
    valueLabel.setVisible (false);
}

void MultiStageEnvelopeDisplay::notifyListeners (int point)
{
    // Listeners get the values the envelope holds after the write, with the same fallbacks as the
    // drawing.
    const auto time = valueOr (envelope.times, point, 0.0f);
    const auto level = valueOr (envelope.amps, point, 0.0f);
    listeners.call ([point, time, level] (Listener& l) { l.stageValueChanged (point, time, level); });
}

//==============================================================================
void MultiStageEnvelopeDisplay::timerCallback()
{
    const auto segment = envelope.currentPoint.load (std::memory_order_relaxed);
    const auto position = envelope.playPosition.load (std::memory_order_relaxed);
    bool changed = false;

    // The player marks its end with segment -1. Segment 0 at position 0 is also what a player
    // that has not started yet shows, so the dot appears once the envelope has moved.
    const bool playing = segment >= 0 && std::isfinite (position) && position >= 0.0f
                         && (position > 0.0f || segment > 0);

    if (playing)
    {
        const auto x = position * pixelsPerSecond + 2.0f;

        if (segment != markerSegment || x != markerX)
        {
            markerSegment = segment;
            markerX = x;
            changed = true;
        }
    }
    else if (markerSegment != -1)
    {
        markerSegment = -1;
        markerX = 0.0f;
        changed = true;
    }

    lastPosition = position;

    // A changed edit count repaints, so edits not made through this display still show within a
    // tick.
    const auto editCount = envelope.getEditCount();

    if (editCount != lastEditCount)
    {
        lastEditCount = editCount;
        changed = true;
    }

    if (changed)
        repaint();
}

} // namespace quillon
