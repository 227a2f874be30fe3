/*
 * Turns a decibel level into text and back, on top of the base parameter's range mapping. Levels
 * at or below a floor read "-INF dB". Text that cannot be read, or that carries another unit,
 * leaves the value where it is.
 */
#include "core/DecibelsParameter.h"

#include "core/ParameterText.h"

namespace quillon
{

// The floor follows the range. With a range of -60..+6 dB the floor is -60, so only the very
// bottom reads "-INF dB". With -40..0 dB the floor stays at -95, so no value in that range ever
// reads "-INF dB".
DecibelsParameter::DecibelsParameter (const juce::String& id, const juce::String& displayName,
                                      float defaultValue, float minValue, float maxValue, float interval, float skew)
    : OrbAudioParameter (id, displayName, defaultValue, minValue, maxValue, interval, skew),
      minusInfinityDb (minValue < -45.0f ? minValue : -95.0f)
{
}

juce::String DecibelsParameter::getText (float normalisedValue, int) const
{
    const auto db = getRealValueFor (normalisedValue);

    // Compared on the real value before rounding. With a floor of -60, a level of -59.999 still
    // prints as "-60.00 dB".
    if (db <= minusInfinityDb)
        return "-INF dB";

    // Signed on the shown value, so a level a hair below 0 dB reads "+0.00 dB", not "-0.00 dB".
    const auto shown = ParameterText::roundToDecimals (db, 2);
    return (shown >= 0.0 ? "+" : "") + ParameterText::formatFixed (shown, 2) + " dB";
}

float DecibelsParameter::getValueForTypedText (const juce::String& text) const
{
    const auto trimmed = text.trim().toLowerCase();

    // Any text that starts with "-inf" (for example "-INF dB" or "-infinity") gives normalised 0,
    // the bottom of the range.
    if (trimmed.startsWith ("-inf"))
        return 0.0f;

    double number = 0.0;
    juce::String unit;

    if (ParameterText::parseNumber (text, number, unit) && (unit.isEmpty() || unit == "db"))
        return normaliseRealValue (number);

    // Text with a unit other than dB, such as "3 ms", lands here, as does text with no number.
    return getValue();
}

} // namespace quillon
