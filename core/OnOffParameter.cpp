/*
 * Shows a 0..1 parameter as On or Off and reads typed words or numbers back. The range is built
 * continuous, with no interval and a skew of 1.
 */
#include "core/OnOffParameter.h"

#include "core/ParameterText.h"

namespace quillon
{

// The default is 1 for on and 0 for off, on a 0..1 range with interval 0 and skew 1.
OnOffParameter::OnOffParameter (const juce::String& id, const juce::String& displayName, bool defaultOn)
    : OrbAudioParameter (id, displayName, defaultOn ? 1.0f : 0.0f, 0.0f, 1.0f, 0.0f, 1.0f)
{
}

juce::String OnOffParameter::getText (float normalisedValue, int) const
{
    // Any non-zero value reads "On": 0.01 does, and NaN takes the current value's text.
    return sanitiseNormalised (normalisedValue) != 0.0f ? "On" : "Off";
}

float OnOffParameter::getValueForTypedText (const juce::String& text) const
{
    const auto t = text.trim().toLowerCase();

    if (t == "on" || t == "true" || t == "yes")
        return 1.0f;

    if (t == "off" || t == "false" || t == "no")
        return 0.0f;

    double number = 0.0;
    juce::String unit;

    // A bare number goes through the range, so "0.5" stores 0.5, which still reads "On", and "3"
    // is clamped to 1. A number with any unit, such as "1 dB", keeps the current value.
    if (ParameterText::parseNumber (text, number, unit) && unit.isEmpty())
        return normaliseRealValue (number);

    return getValue();
}

} // namespace quillon
