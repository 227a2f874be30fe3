#pragma once

#include "core/EffectRackOrder.h"
#include "engine/AudioComponent.h"

namespace quillon
{

/** A named list of units visited in the order of an EffectRackOrder, skipping units that are
    switched off. Units run in series on the same buffer.

    [audio thread] process().
    [message thread] addEffect(), while the processor is built.
    [any thread] setEffectEnabled(), on whichever thread sets a switch parameter.
*/
class EffectRack : public AudioComponent
{
public:
    explicit EffectRack (EffectRackOrder& playingOrder);
    ~EffectRack() override;

    /** Names the unit, appends it (the rack owns it) and counts it; its index is its position. */
    void addEffect (const juce::String& effectName, AudioComponent* unit);

    /** Runs the enabled units in the order's sequence. An order entry that names no unit (from a
        hand-edited state) is skipped. */
    void process (juce::AudioBuffer<float>& buffer) override;
    void processStereo (float* left, float* right, int numSamples) override;

    void prepare (double newSampleRate, int newBlockSize, int newNumChannels) override;
    void setSampleRate (double newSampleRate) override;

    /** Switches the first unit of that name; answers false when there is none. */
    bool setEffectEnabled (const juce::String& effectName, bool shouldBeEnabled);

    int getNumEffects() const noexcept { return effectCount; }
    AudioComponent* getEffect (int index) const noexcept { return effects[index]; }

protected:
    EffectRackOrder& order;
    int effectCount = 0;
    juce::CriticalSection rackLock;
    juce::OwnedArray<AudioComponent> effects;

private:
    AudioComponent* unitForSlot (int slot) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRack)
};

} // namespace quillon
