#pragma once

#include "core/OrbAudioParameter.h"

namespace quillon
{

/** A frequency on a logarithmic scale: real value = 10 ^ (logMin + v x (logMax - logMin)) Hz for
    the normalised value v, kept within the minimum and maximum (the single-precision logarithms
    would otherwise overshoot the top by a few thousandths of a hertz), shown with 2 decimals and " hz" ("0.14 hz"). The range is 0..1 with the
    given interval, so controls move over the normalised value.

    [any thread] As OrbAudioParameter: the conversions and the text on any thread, the rest on the
    message thread.
*/
class FrequencyParameter : public OrbAudioParameter
{
public:
    /** Default, minimum and maximum in Hz (minimum above 0, below the maximum); interval applies
        to the normalised value (0 = continuous).
    */
    FrequencyParameter (const juce::String& parameterID, const juce::String& name,
                        float defaultHz, float minHz, float maxHz, float interval = 0.0f);

    float getRealValueFor (float normalisedValue) const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads "440", "440 hz", "440.00 Hz" or "1.2 kHz"; other text answers the current value. */
    float getValueForTypedText (const juce::String& text) const override;

    double getLogMin() const noexcept { return logMin; }
    double getLogMax() const noexcept { return logMax; }

private:
    double logMin = 0.0, logMax = 1.0;
    float minimumHz = 1.0f, maximumHz = 10.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyParameter)
};

} // namespace quillon
