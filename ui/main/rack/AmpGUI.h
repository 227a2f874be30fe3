#pragma once

#include "ui/main/rack/RackComponent.h"
#include "ui/toolkit/Knob.h"

namespace quillon
{
class PluginState;
}

/** The amp unit's page (effect index 0): the overdrive and distortion knobs.
    Each knob is bound to its parameter with its modulation ring, so it is also a drop target of
    drag-to-modulate; the switch is bound to "AmpOn".

    Threads: [message thread]
*/
class AmpGUI : public RackComponent
{
public:
    static constexpr int moduleHeight = 228;

    explicit AmpGUI (quillon::PluginState* state);
    ~AmpGUI() override;

    /** The module's background picture, opaque, covering the whole module. */
    void paint (juce::Graphics&) override;

    quillon::Knob& getDriveKnob() noexcept { return *driveKnob; }
    quillon::Knob& getDistortionKnob() noexcept { return *distortionKnob; }

private:
    std::unique_ptr<quillon::Knob> driveKnob;
    std::unique_ptr<quillon::Knob> distortionKnob;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpGUI)
};
