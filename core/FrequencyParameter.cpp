/*
 * Gives the base parameter a logarithmic frequency mapping. The base range stays linear 0..1, and
 * the real value, text and typed input all go through log10 of the minimum and maximum. The
 * default is turned into its normalised position here, after the base class has been built with 0.
 */
#include "core/FrequencyParameter.h"

#include "core/ParameterText.h"

#include <cmath>

namespace quillon
{

FrequencyParameter::FrequencyParameter (const juce::String& id, const juce::String& displayName,
                                        float defaultHz, float minHz, float maxHz, float interval)
    : OrbAudioParameter (id, displayName, 0.0f, 0.0f, 1.0f, interval, 1.0f),
      logMin ((double) std::log10 (minHz)),
      logMax ((double) std::log10 (maxHz)),
      minimumHz (minHz),
      maximumHz (maxHz)
{
    jassert (minHz > 0.0f && maxHz > minHz);

    // For example, with 20..20000 Hz, logMin is about 1.301 and logMax about 4.301. A default of
    // 440 Hz gives (2.643 - 1.301) / 3, about 0.447. setDefaultValue clamps the result, so a
    // default outside the range lands at an end.
    if (logMax > logMin && defaultHz > 0.0f)
        setDefaultValue ((float) (((double) std::log10 (defaultHz) - logMin) / (logMax - logMin)));
}

float FrequencyParameter::getRealValueFor (float normalisedValue) const
{
    const auto v = (double) sanitiseNormalised (normalisedValue);
    // Midway, with 20..20000 Hz, v = 0.5 gives 10 ^ 2.801, about 632.5 Hz.
    const auto hz = (float) std::pow (10.0, logMin + v * (logMax - logMin));
    return juce::jlimit (minimumHz, maximumHz, hz);
}

juce::String FrequencyParameter::getText (float normalisedValue, int) const
{
    return ParameterText::formatFixed (getRealValueFor (normalisedValue), 2) + " hz";
}

float FrequencyParameter::getValueForTypedText (const juce::String& text) const
{
    double number = 0.0;
    juce::String unit;

    if (! ParameterText::parseNumber (text, number, unit))
        return getValue();

    // "1.2 kHz" and "1.2k" both become 1200 Hz.
    if (unit == "khz" || unit == "k")
        number *= 1000.0;
    else if (! (unit.isEmpty() || unit == "hz"))
        return getValue();

    // Zero or a negative frequency gives the bottom of the range, not the current value.
    if (number <= 0.0 || logMax <= logMin)
        return 0.0f;

    // Frequencies outside the range are clamped: 5 Hz on a 20..20000 Hz range gives a negative
    // position, which becomes 0.
    return sanitiseNormalised ((float) ((std::log10 (number) - logMin) / (logMax - logMin)));
}

} // namespace quillon
