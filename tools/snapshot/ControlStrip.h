#pragma once

#include "ui/toolkit/CurveSlider.h"
#include "ui/toolkit/ImageToggleButton.h"
#include "ui/toolkit/Knob.h"
#include "ui/toolkit/NumberDragSlider.h"
#include "ui/toolkit/OrbComboBox.h"

#include <atomic>
#include <memory>
#include <vector>

/** A strip of every interface control in its states, for the snapshot tool's "controls" view:
    knobs at min, mid and max without and with a modulation ring, a disabled knob, the small and
    effect knobs, the meters, image toggles on, off and hovered, the look-and-feel toggle, combo
    boxes, number and curve sliders. Each control has a caption under it.

    Threads: [message thread]
*/
class ControlStrip : public juce::Component
{
public:
    static constexpr int designWidth = 1180;
    static constexpr int designHeight = 560;

    ControlStrip();
    ~ControlStrip() override;

    /** Runs one tick of every knob's timer, so the rings are drawn before a picture is taken. */
    void drawRings();

    void paint (juce::Graphics&) override;

private:
    /** Places a control and its caption. */
    void place (juce::Component& control, int x, int y, int w, int h, const juce::String& caption);

    struct Caption
    {
        juce::Rectangle<int> area;
        juce::String text;
    };

    /** Paints a picture toggle's over picture as the button shows it while hovered (an offscreen
        picture has no mouse). */
    struct HoverPreview : public juce::Component
    {
        juce::Image image;
        void paint (juce::Graphics& g) override;
    };

    std::vector<std::unique_ptr<juce::Component>> controls;
    std::vector<Caption> captions;
    std::atomic<float> ringUp { 0.3f }, ringDown { -0.25f }, ringOver { 0.8f }, ringNone { 0.0f };
};
