#pragma once

#include "core/OrbAudioParameter.h"

namespace quillon
{

/** A time in seconds: from 1 s up shown with 2 decimals ("1.50 sec"), below as whole
    milliseconds ("10 ms").

    [any thread] As OrbAudioParameter: the conversions and the text on any thread, the rest on the
    message thread.
*/
class SecondsParameter : public OrbAudioParameter
{
public:
    /** Range and default in seconds. */
    SecondsParameter (const juce::String& parameterID, const juce::String& name,
                      float defaultValue, float minValue, float maxValue, float interval, float skew);

    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads seconds ("1.5", "1.5 s", "1.50 sec") or milliseconds ("10 ms"); other text answers
        the current value.
    */
    float getValueForTypedText (const juce::String& text) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SecondsParameter)
};

} // namespace quillon
