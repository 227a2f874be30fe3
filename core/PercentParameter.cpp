/*
 * Converts between a parameter's normalised travel and a percentage text. getText passes the
 * normalised value through sanitiseNormalised, multiplies it by 100 and shows one decimal. Typed
 * text is divided by 100 and sanitised the same way, and the current value is kept when the number
 * or its unit cannot be read.
 */
#include "core/PercentParameter.h"

#include "core/ParameterText.h"

namespace quillon
{

PercentParameter::PercentParameter (const juce::String& id, const juce::String& displayName,
                                    float defaultValue, float minValue, float maxValue, float interval, float skew)
    : OrbAudioParameter (id, displayName, defaultValue, minValue, maxValue, interval, skew)
{
}

juce::String PercentParameter::getText (float normalisedValue, int) const
{
    return ParameterText::formatFixed (sanitiseNormalised (normalisedValue) * 100.0, 1) + "%";
}

float PercentParameter::getValueForTypedText (const juce::String& text) const
{
    double number = 0.0;
    juce::String unit;

    if (ParameterText::parseNumber (text, number, unit) && (unit.isEmpty() || unit == "%"))
        return sanitiseNormalised ((float) (number / 100.0));

    return getValue();
}

} // namespace quillon
