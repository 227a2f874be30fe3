/*
 * Shows a millisecond parameter as milliseconds below one second and as seconds from there up. It
 * reads typed text in either unit, and every accepted number goes through the base class's
 * clamping and snapping to the range.
 */
#include "core/MilliSecondsParameter.h"

#include "core/ParameterText.h"

namespace quillon
{

MilliSecondsParameter::MilliSecondsParameter (const juce::String& id, const juce::String& displayName,
                                              float defaultValue, float minValue, float maxValue,
                                              float interval, float skew)
    : OrbAudioParameter (id, displayName, defaultValue, minValue, maxValue, interval, skew)
{
}

juce::String MilliSecondsParameter::getText (float normalisedValue, int) const
{
    // For example, 1500 ms reads "1.50 sec" and 150 ms reads "150.0 ms".
    const auto milliseconds = (double) getRealValueFor (normalisedValue);

    // Decided on the shown value, so 999.96 ms reads "1.00 sec" rather than "1000.0 ms".
    if (ParameterText::roundToDecimals (milliseconds, 1) >= 1000.0)
        return ParameterText::formatFixed (milliseconds / 1000.0, 2) + " sec";

    return ParameterText::formatFixed (milliseconds, 1) + " ms";
}

float MilliSecondsParameter::getValueForTypedText (const juce::String& text) const
{
    double number = 0.0;
    juce::String unit;

    if (! ParameterText::parseNumber (text, number, unit))
        return getValue();

    // A bare number counts as milliseconds, so "1.5" means 1.5 ms, not seconds.
    if (unit.isEmpty() || unit == "ms" || unit == "msec" || unit == "msecs")
        return normaliseRealValue (number);

    // Seconds are scaled before normalising. On a 0..5000 ms range, "20 s" becomes 20000 ms, which
    // is clamped to normalised 1.
    if (unit == "s" || unit == "sec" || unit == "secs" || unit == "second" || unit == "seconds")
        return normaliseRealValue (number * 1000.0);

    // Any other unit, such as "1.5 min", keeps the current value.
    return getValue();
}

} // namespace quillon
