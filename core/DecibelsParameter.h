#pragma once

#include "core/OrbAudioParameter.h"

namespace quillon
{

/** A level in decibels, shown as "-3.00 dB", "+0.00 dB", or "-INF dB" at or below the
    minus-infinity floor.

    [any thread] As OrbAudioParameter: the conversions and the text on any thread, the rest on the
    message thread.
*/
class DecibelsParameter : public OrbAudioParameter
{
public:
    /** Range and default in dB. The floor is -95 dB, or the range minimum when that lies below
        -45 dB.
    */
    DecibelsParameter (const juce::String& parameterID, const juce::String& name,
                       float defaultValue, float minValue, float maxValue, float interval, float skew);

    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads "-3", "-3 dB", "+3.00 dB" or "-INF" (the range minimum); other text answers the
        current value.
    */
    float getValueForTypedText (const juce::String& text) const override;

    /** The level (dB) at or below which the text reads "-INF dB". */
    float getMinusInfinityDb() const noexcept { return minusInfinityDb; }

private:
    float minusInfinityDb = -95.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecibelsParameter)
};

} // namespace quillon
