/*
 * Draws a low-pass response curve for the filter's cut-off and resonance parameters and lets a
 * drag edit both. setUp() attaches to the two parameters; their changes update cached values and
 * set a changed flag. The 40 ms timer turns that flag, and any nonzero cut-off modulation, into
 * repaints. Each paint rebuilds one offset per column from getDrawnCutoff() and
 * lowpassMagnitude(), clamps the offsets into a closed path, then fills and strokes it. The mouse
 * handlers track the hover and drag points for the crosshair and wrap a drag in begin and end
 * gestures on both attachments.
 */
#include "ui/main/window/VAStateFilterDisplay.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <cmath>

namespace
{
// The curve's frequency scale is fixed, whatever rate the host runs at.
constexpr float displaySampleRate = 44100.0f;

// This many Hz are added to the drawn cut-off per unit of modulation: a cut-off of 1000 Hz with
// modulation 0.5 is drawn at 8500 Hz.
constexpr float modulationRangeHz = 15000.0f;
// These bound the drawn cut-off, so the curve stays on the scale whatever the parameter and
// modulation add up to.
constexpr float lowestDrawnCutoffHz = 40.0f;
constexpr float highestDrawnCutoffHz = 18000.0f;
} // namespace

//==============================================================================
VAStateFilterDisplay::VAStateFilterDisplay()
{
    // Parameter callbacks only mark the display changed; this timer folds any number of them into
    // one repaint per 40 ms tick.
    startTimer (40);
}

VAStateFilterDisplay::~VAStateFilterDisplay()
{
    stopTimer();
    // Detaching here releases the cut-off before the resonance; destroying the members in reverse
    // declaration order would release them the other way round.
    detachParameters();
}

void VAStateFilterDisplay::setUp (quillon::PluginState& state)
{
    // Any earlier attachments are dropped first, so after a second call only the new state's
    // parameters call back.
    detachParameters();

    cutoffParameter = state.getParameter (ParameterIDs::filCut);
    resonanceParameter = state.getParameter (ParameterIDs::filRes);
    // Both parameters are dereferenced without a check, so the state must hold both IDs.
    cutoffAttachment = std::make_unique<quillon::ParameterAttachment> (*cutoffParameter, [this] (float) { parameterChanged (cutoffParameter); });
    resonanceAttachment = std::make_unique<quillon::ParameterAttachment> (*resonanceParameter, [this] (float) { parameterChanged (resonanceParameter); });

    // Running the handler once for each makes the cached values and the changed flag match the
    // parameters before any change arrives.
    for (auto* parameter : { cutoffParameter, resonanceParameter })
        parameterChanged (parameter);

    cutoffHz = cutoffParameter->getRealValue();
    resonance = resonanceParameter->getRealValue();
}

void VAStateFilterDisplay::detachParameters()
{
    // Cut-off first: the order in which a host hears the two gestures of a drag end.
    cutoffAttachment.reset();
    resonanceAttachment.reset();
    cutoffParameter = nullptr;
    resonanceParameter = nullptr;
}

void VAStateFilterDisplay::parameterChanged (quillon::OrbAudioParameter* parameter)
{
    if (parameter != nullptr)
    {
        // The parameter is matched by its ID, so any other parameter, or null, only marks the
        // display changed.
        if (parameter->getParameterID() == ParameterIDs::filCut)
            cutoffHz = parameter->getRealValue();
        else if (parameter->getParameterID() == ParameterIDs::filRes)
            resonance = parameter->getRealValue();
    }

    changed = true;
}

void VAStateFilterDisplay::timerCallback()
{
    // While the modulation value is nonzero the display repaints on every tick, since it can move
    // without any parameter change. The first tick at zero repaints once more so the curve returns
    // to the unmodulated cut-off; later ticks at zero do nothing.
    if (cutoffModulation != nullptr)
    {
        if (quillon::ModulationMatrixState::loadDisplayValue (cutoffModulation) != 0.0f)
        {
            repaint();
            modulationShown = true;
        }
        else
        {
            if (modulationShown)
                repaint();

            modulationShown = false;
        }
    }

    if (changed)
    {
        repaint();
        changed = false;
    }
}

//==============================================================================
float VAStateFilterDisplay::lowpassMagnitude (float fc, float f, float q) const
{
    // q is measured in pixels of height, so a display with no height has no response to give.
    const auto height = (float) getHeight();

    if (height <= 0.0f)
        return 0.0f;

    const auto pi = juce::MathConstants<float>::pi;
    // s is the ratio of the two sine-warped frequencies, so at f = fc it is 1 and the result is
    // -10·log10(4 - g): about -6.0 dB at g = 0 and about -1.25 dB at g = 8/3.
    const auto s = std::sin (pi * f / displaySampleRate) / std::sin (pi * fc / displaySampleRate);
    // k falls as q grows against the height: q = 0 (resonance 1) gives 2·e^0.1 ≈ 2.21, clamped to
    // 2, and q = height / 2 (resonance 0) gives 2·e^-0.6 ≈ 1.10.
    const auto k = juce::jlimit (0.0f, 2.0f, 2.0f * std::exp (0.1f - 1.4f * q / height));
    // As k goes from 0 to 2, g goes from 0 to 8/3: k = 1.10 gives about 2.10.
    const auto g = 4.0f * k / (k + 1.0f);
    const auto s2 = s * s;

    // (1 + s^2)^2 - g s^2 stays above 0 for every g up to 8/3, the most the clamp allows.
    return -10.0f * std::log10 ((1.0f + s2) * (1.0f + s2) - g * s2);
}

float VAStateFilterDisplay::getDrawnCutoff() const
{
    auto modulation = quillon::ModulationMatrixState::loadDisplayValue (cutoffModulation);

    // A non-finite modulation value is drawn as no modulation and a non-finite cut-off as the
    // lowest drawn one, so the curve never takes a NaN.
    if (! std::isfinite (modulation))
        modulation = 0.0f;

    const auto fc = std::isfinite (cutoffHz) ? cutoffHz : lowestDrawnCutoffHz;
    // For example, 10000 Hz with modulation 1 gives 25000 Hz, drawn at 18000 Hz, and 100 Hz with
    // modulation -1 gives -14900 Hz, drawn at 40 Hz.
    return juce::jmax (juce::jmin (fc + modulationRangeHz * modulation, highestDrawnCutoffHz), lowestDrawnCutoffHz);
}

void VAStateFilterDisplay::buildCurve()
{
    const auto width = getWidth();
    const auto height = (float) getHeight();
    const auto fc = getDrawnCutoff();
    // q runs from height / 2 at resonance 0 down to 0 at resonance 1: on a 100-pixel display,
    // resonance 0.1 gives 45.
    const auto q = height * (1.0f - resonance) / 2.0f;
    // There is one point for each column but the last; paint() runs the path from the last point
    // to past the right edge.
    const auto numColumns = width - 1;

    curvePoints.clearQuick();

    for (int i = 0; i < numColumns; ++i)
    {
        // Column frequencies are spaced logarithmically from 20 Hz. Dividing by numColumns + 50
        // keeps the last column short of 20 kHz: with 200 columns it reaches 20·1000^(199/250),
        // about 4.9 kHz.
        const auto f = 20.0f * std::pow (1000.0f, (float) i / (float) (numColumns + 50));
        // The gain in dB is multiplied by the height: 0 dB gives an offset of 1, and -6 dB on a
        // 100-pixel display gives 601, which paint() clamps.
        curvePoints.add (1.0f - lowpassMagnitude (fc, f, q) * height);
    }
}

void VAStateFilterDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto centre = height / 2.0f;

    buildCurve();

    // Far past the cut-off the curve drops thousands of pixels; below the bottom nothing shows.
    const auto drawnY = [centre, height] (float offset) { return juce::jlimit (-4.0f, height + 4.0f, centre + offset); };

    responsePath.clear();
    responsePath.setUsingNonZeroWinding (true);
    // The path starts and ends 4 pixels outside the component, so the 2-pixel stroke shows no ends
    // or bottom edge inside it.
    responsePath.startNewSubPath (-4.0f, centre);

    for (int j = 0; j < curvePoints.size(); ++j)
        responsePath.lineTo ((float) j, drawnY (curvePoints.getUnchecked (j)));

    // A display narrower than two pixels has no columns: its edge sits on the pass band's level.
    const auto lastOffset = curvePoints.isEmpty() ? 1.0f : curvePoints.getLast();
    responsePath.lineTo (width + 4.0f, drawnY (lastOffset));
    responsePath.lineTo (width + 4.0f, height + 4.0f);
    responsePath.lineTo (-4.0f, height + 4.0f);
    responsePath.closeSubPath();

    const auto accent = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    // The gradient fill fades from alpha 102 at the top to 10 at the bottom of the display; it is
    // skipped when the path or the clip area is empty.
    if (! responsePath.isEmpty() && ! g.getClipBounds().isEmpty())
    {
        g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 102), 0.0f, 0.0f,
                                                 accent.withAlpha ((juce::uint8) 10), 0.0f, height, false));
        g.fillPath (responsePath);
    }

    g.setColour (accent);
    g.strokePath (responsePath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (hovering)
    {
        // The two crosshair lines are one pixel wide and span the whole component through the
        // marked point.
        const auto at = getCrosshairPosition();
        g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 178));
        g.fillRect (0, at.y, getWidth(), 1);
        g.fillRect (at.x, 0, 1, getHeight());
    }
}

void VAStateFilterDisplay::resized()
{
    // Room for every column, so painting never allocates.
    curvePoints.ensureStorageAllocated (getWidth() + 10);
}

//==============================================================================
void VAStateFilterDisplay::mouseMove (const juce::MouseEvent& event)
{
    // Every move repaints, so the crosshair follows the pointer.
    hoverPosition = event.getPosition();
    repaint();
}

void VAStateFilterDisplay::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void VAStateFilterDisplay::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void VAStateFilterDisplay::mouseDown (const juce::MouseEvent& event)
{
    // The press point is the starting point of the first drag step, and the crosshair's position
    // while the button is down.
    dragPosition = event.getPosition();
    buttonDown = true;
    repaint();
}

void VAStateFilterDisplay::mouseDrag (const juce::MouseEvent& event)
{
    // A press that has not moved yet begins no gesture and changes no value.
    if (! event.mouseWasDraggedSinceMouseDown())
        return;

    // One gesture per parameter for the whole drag, so a host records it as one automation pass.
    for (auto* attachment : { cutoffAttachment.get(), resonanceAttachment.get() })
        if (attachment != nullptr)
            attachment->beginGesture();

    const auto position = event.getPosition();

    if (cutoffParameter != nullptr && getWidth() > 0)
    {
        // The cut-off moves by the dragged fraction of the width in normalised units: on a
        // 300-pixel display, 30 pixels to the right adds 0.1.
        cutoffAttachment->setValue (cutoffParameter->getValue() + (float) (position.x - dragPosition.x) / (float) getWidth());
        cutoffHz = cutoffParameter->getRealValue(); // drawn at once, not after the refresh
        // The reference point moves to the current position, so each event adds only its own step.
        dragPosition.x = position.x;
    }

    if (resonanceParameter != nullptr && getHeight() > 0)
    {
        // The y difference is reversed, so dragging up raises the resonance: 20 pixels up on a
        // 100-pixel display adds 0.2.
        resonanceAttachment->setValue (resonanceParameter->getValue() + (float) (dragPosition.y - position.y) / (float) getHeight());
        resonance = resonanceParameter->getRealValue();
        dragPosition.y = position.y;
    }

    repaint();
}

void VAStateFilterDisplay::mouseUp (const juce::MouseEvent&)
{
    // The down flag is cleared first, so the repaint puts the crosshair back at the hover
    // position.
    buttonDown = false;

    for (auto* attachment : { cutoffAttachment.get(), resonanceAttachment.get() })
        if (attachment != nullptr)
            attachment->endGesture();

    repaint();
}
