/*
 * Keeps units in an owned array where each unit's index is its insertion position, and plays them
 * in the sequence an EffectRackOrder gives, looking up each slot through that order. Set-up calls
 * reach every unit in array order, enabled or not, while processing reaches only enabled units
 * that the order names. Adding units and switching them take the rack's lock.
 */
#include "EffectRack.h"

namespace quillon
{

EffectRack::EffectRack (EffectRackOrder& playingOrder)
    : order (playingOrder)
{
}

EffectRack::~EffectRack() = default;

void EffectRack::addEffect (const juce::String& effectName, AudioComponent* unit)
{
    const juce::ScopedLock sl (rackLock);
    unit->name = effectName;
    effects.add (unit);
    ++effectCount;
}

AudioComponent* EffectRack::unitForSlot (int slot) const
{
    const int unitIndex = order.get (slot); // takes the order's lock for this one entry
    // An index outside 0 to effectCount - 1 gives nullptr, so with 3 units an order entry of 5 or
    // -1 leaves that slot doing nothing.
    return juce::isPositiveAndBelow (unitIndex, effectCount) ? effects.getUnchecked (unitIndex) : nullptr;
}

void EffectRack::process (juce::AudioBuffer<float>& buffer)
{
    // One slot per unit, so the order is consulted for slots 0 to effectCount - 1 only.
    for (int i = 0; i < effectCount; ++i)
        if (auto* unit = unitForSlot (i))
            if (unit->enabled)
                unit->process (buffer);
}

void EffectRack::processStereo (float* left, float* right, int numSamples)
{
    for (int i = 0; i < effectCount; ++i)
        if (auto* unit = unitForSlot (i))
            if (unit->enabled)
                unit->processStereo (left, right, numSamples);
}

void EffectRack::prepare (double newSampleRate, int newBlockSize, int newNumChannels)
{
    for (auto* unit : effects)
        unit->prepare (newSampleRate, newBlockSize, newNumChannels);
}

void EffectRack::setSampleRate (double newSampleRate)
{
    for (auto* unit : effects)
        unit->setSampleRate (newSampleRate);
}

bool EffectRack::setEffectEnabled (const juce::String& effectName, bool shouldBeEnabled)
{
    const juce::ScopedLock sl (rackLock);

    for (auto* unit : effects)
    {
        if (unit->name == effectName)
        {
            unit->enabled = shouldBeEnabled;
            return true;
        }
    }

    return false;
}

} // namespace quillon
