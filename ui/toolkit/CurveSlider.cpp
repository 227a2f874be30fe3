/*
 * Draws a slider's value as a bent curve: createCurvePath samples a rational curve whose bend
 * follows the value, and paint strokes it in the accent colour over a glow shown while hovered or
 * dragged.
 */
#include "CurveSlider.h"

#include "VexmoorDefaultLookAndFeel.h"

#include <cmath>

CurveSlider::CurveSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1.0, 0.01);
}

juce::Path CurveSlider::createCurvePath() const
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    // Any direction other than 0 draws the falling curve, which runs from top to bottom and uses
    // the inverted value.
    const bool rising = curveDirection == 0;

    const float x0 = 2.0f, x1 = width - 4.0f;
    const float y0 = rising ? height - 4.0f : 4.0f;
    const float y1 = rising ? 2.0f : height - 4.0f;
    const auto v = rising ? getValue() : 1.0 - getValue();

    // A NaN value draws the straight line, and the clamp keeps 1/e finite; for example value 0.5
    // gives bend -1, so the denominator is 1 and y moves linearly with t.
    const auto e = juce::jlimit (0.005, 0.999, std::isnan (v) ? 0.5 : v);
    const auto bend = 1.0 - 1.0 / e;
    const auto w = x1 - x0;

    juce::Path path;
    path.startNewSubPath (x0, y0);

    for (int k = 1; (float) k < w; ++k)
    {
        const auto t = (double) k / (double) w;
        path.lineTo (x0 + (float) k, y0 + (y1 - y0) * (float) (t / ((t - 1.0) * bend + t)));
    }

    path.lineTo (x1, y1);
    return path;
}

void CurveSlider::paint (juce::Graphics& g)
{
    const auto colour = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    if (isMouseOverOrDragging (true))
    {
        const int w = getWidth(), h = getHeight();
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (w / 2), (float) (h / 2),
                                                 juce::Colour (0x00ffffff), (float) w * 0.9f, (float) h * 0.8f, true));
        g.fillRect (getLocalBounds());
    }

    g.setColour (colour);
    g.strokePath (createCurvePath(), juce::PathStrokeType (2.0f));
}
