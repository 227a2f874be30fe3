#pragma once

#include "core/OrbAudioParameter.h"

namespace quillon
{

/** A parameter shown as a percentage of its travel: the normalised value x 100 with one decimal
    ("30.0%"), whatever the range; a range of 1..10 at 10 shows "100.0%".

    [any thread] As OrbAudioParameter: the conversions and the text on any thread, the rest on the
    message thread.
*/
class PercentParameter : public OrbAudioParameter
{
public:
    /** Range and default in real units, as OrbAudioParameter. */
    PercentParameter (const juce::String& parameterID, const juce::String& name,
                      float defaultValue, float minValue, float maxValue, float interval, float skew);

    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads "30", "30%" or "30.0 %" as 30 % of the travel; other text answers the current value. */
    float getValueForTypedText (const juce::String& text) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PercentParameter)
};

} // namespace quillon
