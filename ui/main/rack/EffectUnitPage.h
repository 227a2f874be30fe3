#pragma once

#include "ui/main/rack/RackComponent.h"
#include "ui/toolkit/Knob.h"

namespace quillon
{
class PluginState;
}

/** The page of an effect unit that is a plain row of knobs (the amp, the compressor, the chorus,
    the low-pass and high-pass filter): a background picture with the module's captions, the
    switch and arrows of the RackComponent base, and 73 by 73 knobs drawn from the effect knob
    strip. Each knob is bound to its parameter with its modulation ring, so it is also a drop
    target of drag-to-modulate.

    The pages differ only in data, which one table holds: by effect index, the module's height,
    its switch, and each knob's parameter and place.

    Threads: [message thread]
*/
class EffectUnitPage : public RackComponent
{
public:
    /** Builds the page of the effect with that index (0, 1, 3 or 4) from the table. */
    EffectUnitPage (quillon::PluginState* state, int effectIndex);
    ~EffectUnitPage() override;

    /** The module's background picture, opaque, covering the whole module. */
    void paint (juce::Graphics&) override;

    /** The knobs, left to right. */
    int getNumKnobs() const noexcept { return knobs.size(); }
    quillon::Knob* getKnob (int index) const noexcept { return knobs[index]; }

private:
    juce::OwnedArray<quillon::Knob> knobs;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectUnitPage)
};
