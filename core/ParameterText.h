#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Locale-independent reading and writing of parameter value texts.

    [any thread] Allocates only for the strings it returns.
*/
class ParameterText
{
public:
    /** Reads a leading number (optional sign, digits with "." or "," as the decimal point, optional
        exponent) after any blanks. On success number holds the finite value and unit the rest of
        the text, trimmed and lower-cased. Fails on text without digits, and on infinite or NaN
        results.
    */
    static bool parseNumber (const juce::String& text, double& number, juce::String& unit);

    /** The value with the given number of decimals; a value that rounds to zero never shows a
        minus sign ("0.00", not "-0.00").
    */
    static juce::String formatFixed (double value, int decimals);

    /** The value rounded to the given number of decimals, as formatFixed() would show it. */
    static double roundToDecimals (double value, int decimals);

private:
    ParameterText() = delete;
};

} // namespace quillon
