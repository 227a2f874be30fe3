#pragma once

#include "core/OrbAudioParameter.h"

namespace quillon
{

/** A time in milliseconds: from 1000 ms up shown as seconds with 2 decimals ("1.50 sec"), below
    with one decimal ("150.0 ms").

    [any thread] As OrbAudioParameter: the conversions and the text on any thread, the rest on the
    message thread.
*/
class MilliSecondsParameter : public OrbAudioParameter
{
public:
    /** Range and default in milliseconds. */
    MilliSecondsParameter (const juce::String& parameterID, const juce::String& name,
                           float defaultValue, float minValue, float maxValue, float interval, float skew);

    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads milliseconds ("150", "150 ms") or seconds ("1.5 s", "1.50 sec"); other text answers
        the current value.
    */
    float getValueForTypedText (const juce::String& text) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MilliSecondsParameter)
};

} // namespace quillon
