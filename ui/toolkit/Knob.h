#pragma once

#include "DragComponent.h"
#include "core/ModulationDisplayClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace quillon
{

/** The rotary control of every continuous parameter: a juce::Slider drawn by the look-and-feel or
    from a filmstrip of 128 frames, with an optional modulation ring, a thin arc from the knob's
    value to where the modulation currently moves it, drawn with a soft glow.

    The ring follows a value the modulation-matrix state publishes for the knob's parameter (handed
    over by the plug-in state's attachSlider); a 33 ms timer redraws it and its glow into cached
    images while that value is not 0, so paint only blits them.

    The same class shows the level and gain-reduction meters (setMeterImage): they take no mouse
    clicks.

    Threads: [message thread] for everything; the modulation value is written by the audio thread
    and read here once per tick as a relaxed atomic.
*/
class Knob : public juce::Slider,
             public juce::Timer,
             public juce::Slider::Listener,
             public DragComponent,
             public ModulationDisplayClient
{
public:
    static constexpr int timerIntervalMs = 33;

    /** 60 x 60, range 0 to 1 in steps of 0.01, rotary vertical drag, no text box; the timer runs. */
    Knob();
    ~Knob() override;

    /** Draws the knob from a filmstrip of 128 frames: stacked top to bottom (vertical, the knob
        strips) or side by side left to right (horizontal, the meter strips). */
    void setKnobImage (const juce::Image& image, bool vertical = true);

    /** Makes this knob a meter: the horizontal strip, and no mouse clicks (a meter must not be
        dragged) nor hover repaints. */
    void setMeterImage (const juce::Image& strip);

    /** The filmstrip frame the current value shows: (int) (proportion x (frameCount - 1)). */
    int getFrameIndex();

    /** Where the ring runs, radians clockwise from 12 o'clock. */
    struct RingAngles
    {
        float valueAngle = 0.0f;     // the knob's value on the usable arc
        float modulatedAngle = 0.0f; // value + modulation, kept within the usable arc
    };

    /** The ring for the current value and modulation: from the value's angle to the modulated
        angle (backwards for a negative modulation). A modulation value that is not a number moves
        nothing. Both 0 when there is no modulation value. */
    RingAngles getRingAngles();

    //==============================================================================
    void setModulationDisplay (const std::atomic<float>* value, bool isNormalised) override;

    /** Draws the ring for the current value and modulation into ringImage, and its blurred copy
        (the glow) into glowImage. */
    void drawModulationRing();

    //==============================================================================
    /** Inner-circle size of the ring's pie segment, as a proportion of its outer size. */
    float ringInnerProportion = 0.94f;

    /** The ring's outer radius is half the smaller side (integer halves) minus this, in pixels. */
    float ringInset = 3.0f;

    /** The usable arc is the rotary arc shortened by this at both ends, in radians. */
    float ringAngleMargin = 0.2f;

    /** Radius of the ring's glow, in pixels. */
    int glowRadius = 2;

    /** The modulation amount to show; null: no ring. */
    const std::atomic<float>* modulationValue = nullptr;

    /** The amount is a proportion of the range (1 spans the whole arc); otherwise it is in the
        slider's units and first divided by (maximum + |minimum|). */
    bool modulationIsNormalised = true;

    //==============================================================================
    const juce::Image& getFilmstrip() const noexcept { return filmstrip; }
    int getFrameCount() const noexcept { return frameCount; }
    bool isFilmstripVertical() const noexcept { return filmstripVertical; }
    bool usesSliderPaint() const noexcept { return useSliderPaint; }
    const juce::Image& getRingImage() const noexcept { return ringImage; }
    const juce::Image& getGlowImage() const noexcept { return glowImage; }
    bool isRingDrawn() const noexcept { return ringDrawn; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Every 33 ms: draws the ring while the value is not 0 (not a number counts as not 0), clears
        it once when the value returns to 0. */
    void timerCallback() override;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

private:
    float readModulation() const noexcept;

    /** Blurs the ring into glowImage with a Gaussian kernel of glowRadius. */
    void blurRing();

    juce::Image ringImage, glowImage;
    bool ringDrawn = false;
    RingAngles drawnAngles {};
    bool drawnEnabled = true;

    juce::Image filmstrip;
    int frameCount = 128;
    bool filmstripVertical = true;
    bool useSliderPaint = true;

    /** The press that began the current drag was a right-button press: it and its drag and release
        are not the slider's. */
    bool rightButtonPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace quillon
