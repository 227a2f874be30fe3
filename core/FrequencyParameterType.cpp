/*
 * Applies the same log10 mapping as a type a parameter can carry instead of its own range. Its
 * text conversion reports success or failure, so the caller decides what to keep. The bounds are
 * taken from the minimum and maximum, and the default is clamped into 0..1.
 */
#include "core/FrequencyParameterType.h"

#include "core/ParameterText.h"

#include <cmath>

namespace quillon
{

FrequencyParameterType::FrequencyParameterType (float defaultHz, float minHz, float maxHz)
    : logMin ((double) std::log10 (minHz)),
      logMax ((double) std::log10 (maxHz)),
      minimumHz (minHz),
      maximumHz (maxHz)
{
    jassert (minHz > 0.0f && maxHz > minHz);

    // A default at or below 0 (which covers -1) or a collapsed range leaves defaultValue at 0. A
    // default above the maximum becomes 1.
    if (defaultHz != -1.0f && defaultHz > 0.0f && logMax > logMin)
        defaultValue = juce::jlimit (0.0f, 1.0f, (float) (((double) std::log10 (defaultHz) - logMin) / (logMax - logMin)));
}

juce::String FrequencyParameterType::convertToText (float normalisedValue) const
{
    return ParameterText::formatFixed (convertToRealValue (normalisedValue), 2) + " hz";
}

float FrequencyParameterType::convertToRealValue (float normalisedValue) const
{
    // The input is not clamped here. A value outside 0..1 produces a frequency outside the range,
    // which jlimit then pulls back to the nearest end.
    const auto hz = (float) std::pow (10.0, (logMax - logMin) * (double) normalisedValue + logMin);
    return juce::jlimit (minimumHz, maximumHz, hz);
}

bool FrequencyParameterType::convertFromText (const juce::String& text, float& normalisedValue) const
{
    double number = 0.0;
    juce::String unit;

    if (! ParameterText::parseNumber (text, number, unit))
        return false;

    if (unit == "khz" || unit == "k")
        number *= 1000.0;
    else if (! (unit.isEmpty() || unit == "hz"))
        return false;

    // With a collapsed range there is no position to compute. The caller's getValueForTypedText
    // then keeps the current value.
    if (logMax <= logMin)
        return false;

    // Zero or negative hertz is accepted and selects the bottom of the range.
    normalisedValue = number <= 0.0 ? 0.0f
                                    : juce::jlimit (0.0f, 1.0f, (float) ((std::log10 (number) - logMin) / (logMax - logMin)));
    return true;
}

} // namespace quillon
