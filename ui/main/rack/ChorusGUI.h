#pragma once

#include "ui/main/rack/RackComponent.h"
#include "ui/toolkit/Knob.h"

namespace quillon
{
class PluginState;
}

/** The chorus's page (effect index 3): the dry band's low-pass, rate, depth and mix.
    Each knob is bound to its parameter with its modulation ring, so it is also a drop target of
    drag-to-modulate; the switch is bound to "ChorusOn".

    Threads: [message thread]
*/
class ChorusGUI : public RackComponent
{
public:
    static constexpr int moduleHeight = 207;

    explicit ChorusGUI (quillon::PluginState* state);
    ~ChorusGUI() override;

    /** The module's background picture, opaque, covering the whole module. */
    void paint (juce::Graphics&) override;

    quillon::Knob& getLowpassKnob() noexcept { return *lowpassKnob; }
    quillon::Knob& getRateKnob() noexcept { return *rateKnob; }
    quillon::Knob& getDepthKnob() noexcept { return *depthKnob; }
    quillon::Knob& getMixKnob() noexcept { return *mixKnob; }

private:
    std::unique_ptr<quillon::Knob> lowpassKnob;
    std::unique_ptr<quillon::Knob> rateKnob;
    std::unique_ptr<quillon::Knob> depthKnob;
    std::unique_ptr<quillon::Knob> mixKnob;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusGUI)
};
