#pragma once

#include "core/ParameterType.h"

namespace quillon
{

/** Maps the normalised value v to hertz on a logarithmic scale:
    10 ^ ((logMax - logMin) x v + logMin), kept within the minimum and maximum (the
    single-precision logarithms would otherwise overshoot the top by a few thousandths of a hertz),
    shown with 2 decimals and " hz" ("440.00 hz").

    [any thread] The conversions.
*/
class FrequencyParameterType : public ParameterType
{
public:
    /** Minimum and maximum in Hz (minimum above 0, below the maximum). A default of -1 leaves
        defaultValue at 0: used when the type replaces another on a parameter whose value stays.
    */
    FrequencyParameterType (float defaultHz, float minHz, float maxHz);

    juce::String convertToText (float normalisedValue) const override;
    float convertToRealValue (float normalisedValue) const override;

    /** Reads "440", "440 hz", "440.00 Hz" or "1.2 kHz". */
    bool convertFromText (const juce::String& text, float& normalisedValue) const override;

    /** log10 of the minimum and maximum, computed in single precision. */
    double logMin = 0.0, logMax = 1.0;

private:
    float minimumHz = 1.0f, maximumHz = 10.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyParameterType)
};

} // namespace quillon
