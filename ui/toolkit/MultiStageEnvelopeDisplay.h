#pragma once

#include "engine/modulation/EnvelopeStages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{

/** Draws one breakpoint envelope as filled curve segments between round handles and lets the user
    reshape it: a point dragged sideways changes the time of the segment ending at it, up or down
    its level (point 0 only moves up and down; point 1 and the last point only sideways), and a
    drag inside a segment bends its curve. While the envelope plays, a dot runs along the segment
    being played. Every point edit is reported to the listeners (the envelope panel, which mirrors
    it on its knobs).

    Geometry: the display spans 4 time units across its width (pixelsPerSecond = width / 4 after
    each resize) and levels 0..1 over levelScale pixels; a point's nominal position is
    X(i) = pixelsPerSecond x (times[0] + ... + times[i]), Y(i) = (1 - amps[i]) x levelScale, and it
    is drawn drawOffset pixels right of and below that.

    [message thread] Everything. The play position and the segment being played are written by the
    audio thread and read on the timer as relaxed atomics, as is the envelope's edit count, so the
    display also repaints after edits made on other threads (automation of the ADSR parameters).
    Edits write single values of the model in place and then call its notification.
*/
class MultiStageEnvelopeDisplay : public juce::Component,
                                  public juce::Timer
{
public:
    /** Hears point drags. [message thread] */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** After every drag step on a point: its index, its segment time (time units) and its
            level (0..1). */
        virtual void stageValueChanged (int pointIndex, float time, float level) = 0;
    };

    /** Shows (and edits) the envelope, which must outlive the display. */
    explicit MultiStageEnvelopeDisplay (EnvelopeStages& envelopeToShow);
    ~MultiStageEnvelopeDisplay() override;

    /** Listeners are told last registered first; a listener is added once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The time read-out of a segment time in time units: "1.50 sec" from 1 up, else whole
        milliseconds, truncated ("253 ms"). */
    static juce::String getTimeText (float time);

    /** The first point whose nominal position lies within hitRadius of (x, y) on both axes, else -1. */
    int pointAt (float x, float y) const;

    /** The first segment i (below n - 1) with X(i) + segmentStartMargin < x < X(i + 1) -
        segmentEndMargin; otherwise n - 1, which names no segment. */
    int segmentAt (float x) const;

    /** Nominal position of point i in pixels (0 for an index outside the envelope). */
    float getPointX (int index) const;
    float getPointY (int index) const;

    EnvelopeStages& getEnvelope() const noexcept { return envelope; }

    /** For the envelope panel's scale: pixelsPerSecond becomes half the width of the last resize
        (0 before the first) until the next resize, the scale is kept in displayScale, and the
        display repaints. */
    void setDisplayScale (float scale);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    //==============================================================================
    /** The time read-out, shown while a point is dragged: white, font height 22, at the top right. */
    juce::Label valueLabel;

    /** The segment and the point under the mouse (-1 = none); a press selects from them. */
    int hoverSegment = -1, hoverPoint = -1;

    /** Drag anchors in pixels. */
    float dragLevelY = 0.0f, curveHandleY = 0.0f, lastMouseX = 0.0f, lastMouseY = 0.0f;

    /** The play dot: the segment it runs along (-1 = none), its distance along that segment's
        curve in pixels, and the play position last read. */
    int markerSegment = -1;
    float markerX = 0.0f;
    float lastPosition = 0.0f;

    /** Geometry in pixels, recomputed by resized() (see the class comment). The envelope panel may
        set pixelsPerSecond (and note its scale in displayScale) between resizes. */
    float margin = 2.0f;
    float pointSize = 18.0f;
    float levelScale = 0.0f;
    float pixelsPerSecond = 0.0f;
    float hitRadius = 18.0f;
    float segmentStartMargin = 18.0f;
    float segmentEndMargin = 9.0f;
    float drawOffset = 9.0f;
    float displayScale = 1.0f;

    /** [message thread] Every 66 ms: moves the play dot while the envelope plays, removes it once
        playback has ended, and repaints after edits made elsewhere. */
    void timerCallback() override;

private:
    //==============================================================================
    /** The curve of segment i from (x0, y0) to (x1, y1) in drawing coordinates, one point per
        pixel column (columns right of the display are left out). */
    juce::Path makeSegmentPath (int segment, float x0, float y0, float x1, float y1) const;

    void notifyListeners (int point);

    EnvelopeStages& envelope;
    juce::ListenerList<Listener> listeners;
    juce::uint32 lastEditCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStageEnvelopeDisplay)
};

} // namespace quillon
