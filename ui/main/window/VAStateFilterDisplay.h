#pragma once

#include "core/OrbAudioParameter.h"
#include "ui/toolkit/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{
class PluginState;
}

/** The picture of the main low-pass filter: a stylised magnitude response drawn from the cut-off
    ("filCut", Hz) and resonance ("filRes", 0 to 1) that follows the live cut-off modulation. A
    drag sets both: across, the cut-off (the whole width sweeps its whole normalised range); up,
    the resonance. Each drag is one change gesture per parameter, so hosts record it as automation.
    A crosshair marks the pointer while it is over the display.

    Threads: [message thread]. The 40 ms timer reads the modulation value, which the audio thread
    writes, with one atomic load; parameter changes arrive through parameterChanged().
*/
class VAStateFilterDisplay : public juce::Component,
                             public quillon::OrbAudioParameter::Listener,
                             public juce::Timer
{
public:
    VAStateFilterDisplay();
    ~VAStateFilterDisplay() override;

    /** Looks up "filCut" and "filRes", attaches to both and takes their current values. Calling it
        again moves the display to another state's parameters. */
    void setUp (quillon::PluginState& state);

    /** The live modulation value of the destination "filCut" (the modulation-matrix state's
        display value); null draws the cut-off unmodulated. Set by the main window. */
    const std::atomic<float>* cutoffModulation = nullptr;

    //==============================================================================
    /** The response's gain in dB at frequency f (Hz) for a cut-off fc (Hz), on a fixed 44.1 kHz
        scale; q is in pixels, height (1 - resonance) / 2, and its effect scales with the
        display's height. 0 when the display has no height. */
    float lowpassMagnitude (float fc, float f, float q) const;

    /** The cut-off the curve is drawn at, in Hz: the parameter's value plus 15000 Hz per unit of
        modulation, kept within 40 to 18000 Hz. */
    float getDrawnCutoff() const;

    /** The vertical offset of each column of the last paint from height / 2 (positive is down). */
    const juce::Array<float>& getCurvePoints() const noexcept { return curvePoints; }

    float getCutoffHz() const noexcept { return cutoffHz; }
    float getResonance() const noexcept { return resonance; }
    bool isHovering() const noexcept { return hovering; }

    /** The point the crosshair marks: the drag position while a button is down, else the last
        hover position. */
    juce::Point<int> getCrosshairPosition() const noexcept { return buttonDown ? dragPosition : hoverPosition; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Takes the new cut-off or resonance; the attachments call it after each change. */
    void parameterChanged (quillon::OrbAudioParameter* parameter) override;
    void timerCallback() override;

private:
    void detachParameters();
    void buildCurve();

    quillon::OrbAudioParameter* cutoffParameter = nullptr;
    quillon::OrbAudioParameter* resonanceParameter = nullptr;
    juce::Array<float> curvePoints;
    bool changed = false;
    bool hovering = false;
    juce::Point<int> hoverPosition;
    juce::Point<int> dragPosition;
    bool modulationShown = false;
    float resonance = 0.1f;
    float cutoffHz = 20.0f;
    juce::Path responsePath;

    bool buttonDown = false;

    /** What a drag sets and what tells the display of every change, whoever made it. */
    std::unique_ptr<quillon::ParameterAttachment> cutoffAttachment, resonanceAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAStateFilterDisplay)
};
