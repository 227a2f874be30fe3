/*
 * Gives a seconds parameter its text. Values that round to 1000 ms or more show as seconds with
 * two decimals, and smaller values show as whole milliseconds. Typed text is read back as seconds
 * when it has no unit or a seconds unit, and as milliseconds with an "ms" unit.
 */
#include "core/SecondsParameter.h"

#include "core/ParameterText.h"

namespace quillon
{

SecondsParameter::SecondsParameter (const juce::String& id, const juce::String& displayName,
                                    float defaultValue, float minValue, float maxValue, float interval, float skew)
    : OrbAudioParameter (id, displayName, defaultValue, minValue, maxValue, interval, skew)
{
}

juce::String SecondsParameter::getText (float normalisedValue, int) const
{
    const auto seconds = (double) getRealValueFor (normalisedValue);
    // Example: 0.9996 s rounds to 1000 ms and shows "1.00 sec", while 0.0124 s shows "12 ms".
    const auto milliseconds = juce::roundToInt (seconds * 1000.0);

    // Decided on the rounded milliseconds, so a value a hair below 1 s (from the float mapping)
    // shows "1.00 sec" rather than "1000 ms".
    if (milliseconds >= 1000)
        return ParameterText::formatFixed (seconds, 2) + " sec";

    return juce::String (milliseconds) + " ms";
}

float SecondsParameter::getValueForTypedText (const juce::String& text) const
{
    double number = 0.0;
    juce::String unit;

    // Text that does not parse, like a unit that is not listed below, returns the current
    // normalised value, so the parameter keeps its value.
    if (! ParameterText::parseNumber (text, number, unit))
        return getValue();

    if (unit.isEmpty() || unit == "s" || unit == "sec" || unit == "secs" || unit == "second" || unit == "seconds")
        return normaliseRealValue (number);

    if (unit == "ms" || unit == "msec" || unit == "msecs")
        return normaliseRealValue (number / 1000.0);

    return getValue();
}

} // namespace quillon
