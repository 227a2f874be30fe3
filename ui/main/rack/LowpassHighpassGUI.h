#pragma once

#include "ui/main/rack/RackComponent.h"
#include "ui/toolkit/Knob.h"

namespace quillon
{
class PluginState;
}

/** The filter unit's page (effect index 4): high-pass cut-off and resonance, then low-pass
    cut-off and resonance.
    Each knob is bound to its parameter with its modulation ring, so it is also a drop target of
    drag-to-modulate; the switch is bound to "lpHpOn".

    Threads: [message thread]
*/
class LowpassHighpassGUI : public RackComponent
{
public:
    static constexpr int moduleHeight = 220;

    explicit LowpassHighpassGUI (quillon::PluginState* state);
    ~LowpassHighpassGUI() override;

    /** The module's background picture, opaque, covering the whole module. */
    void paint (juce::Graphics&) override;

    quillon::Knob& getHighpassCutoffKnob() noexcept { return *highpassCutoffKnob; }
    quillon::Knob& getHighpassResonanceKnob() noexcept { return *highpassResonanceKnob; }
    quillon::Knob& getLowpassCutoffKnob() noexcept { return *lowpassCutoffKnob; }
    quillon::Knob& getLowpassResonanceKnob() noexcept { return *lowpassResonanceKnob; }

private:
    std::unique_ptr<quillon::Knob> highpassCutoffKnob;
    std::unique_ptr<quillon::Knob> highpassResonanceKnob;
    std::unique_ptr<quillon::Knob> lowpassCutoffKnob;
    std::unique_ptr<quillon::Knob> lowpassResonanceKnob;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowpassHighpassGUI)
};
