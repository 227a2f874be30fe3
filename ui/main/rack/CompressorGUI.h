#pragma once

#include "ui/main/rack/RackComponent.h"
#include "ui/toolkit/Knob.h"

namespace quillon
{
class PluginState;
}

/** The compressor's page (effect index 1): threshold, attack, release and make-up gain. The
    input gain ("compInput") has no control here; it keeps its value from the state and automation.
    Each knob is bound to its parameter with its modulation ring, so it is also a drop target of
    drag-to-modulate; the switch is bound to "CompOn".

    Threads: [message thread]
*/
class CompressorGUI : public RackComponent
{
public:
    static constexpr int moduleHeight = 251;

    explicit CompressorGUI (quillon::PluginState* state);
    ~CompressorGUI() override;

    /** The module's background picture, opaque, covering the whole module. */
    void paint (juce::Graphics&) override;

    quillon::Knob& getThresholdKnob() noexcept { return *thresholdKnob; }
    quillon::Knob& getAttackKnob() noexcept { return *attackKnob; }
    quillon::Knob& getReleaseKnob() noexcept { return *releaseKnob; }
    quillon::Knob& getMakeupKnob() noexcept { return *makeupKnob; }

private:
    std::unique_ptr<quillon::Knob> thresholdKnob;
    std::unique_ptr<quillon::Knob> attackKnob;
    std::unique_ptr<quillon::Knob> releaseKnob;
    std::unique_ptr<quillon::Knob> makeupKnob;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorGUI)
};
