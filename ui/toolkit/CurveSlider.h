#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider that shows the shape of a curve whose bend its value sets (the main window's
    pitch-slide curve), glowing while the mouse is over it or drags it. The curve is the same
    rational curve as the envelope display's exponential segments: value 0.5 is a straight line,
    values toward 0 and 1 bend it to either side.

    Threads: [message thread]
*/
class CurveSlider : public juce::Slider
{
public:
    /** Rotary vertical drag, no text box, range 0 to 1 in steps of 0.01, falling curve. */
    CurveSlider();

    /** 0: rising from bottom-left to top-right; 1: falling from top-left to bottom-right with the
        value inverted. */
    int curveDirection = 1;

    /** The curve as drawn for the current size and value: one point per pixel column from its
        start, then its end. */
    juce::Path createCurvePath() const;

    void paint (juce::Graphics&) override;

    /** There is no text box to lay out. */
    void resized() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSlider)
};
