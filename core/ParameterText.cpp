#include "core/ParameterText.h"

#include "engine/NumberText.h"

#include <cmath>

namespace quillon
{

bool ParameterText::parseNumber (const juce::String& text, double& number, juce::String& unit)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    juce::String digits;
    bool anyDigit = false;

    if (*p == '-' || *p == '+')
        digits << (juce::juce_wchar) p.getAndAdvance();

    while (p.isDigit())
    {
        digits << (juce::juce_wchar) p.getAndAdvance();
        anyDigit = true;
    }

    // A comma is taken as the decimal point too, so "0,5" typed in a comma locale reads as 0.5.
    if ((*p == '.' || *p == ',') && (anyDigit || juce::CharacterFunctions::isDigit (p[1])))
    {
        ++p;
        digits << '.';

        while (p.isDigit())
        {
            digits << (juce::juce_wchar) p.getAndAdvance();
            anyDigit = true;
        }
    }

    if (! anyDigit)
        return false;

    if ((*p == 'e' || *p == 'E')
        && (juce::CharacterFunctions::isDigit (p[1])
            || ((p[1] == '-' || p[1] == '+') && juce::CharacterFunctions::isDigit (p[2]))))
    {
        digits << 'e';
        ++p;

        if (*p == '-' || *p == '+')
            digits << (juce::juce_wchar) p.getAndAdvance();

        while (p.isDigit())
            digits << (juce::juce_wchar) p.getAndAdvance();
    }

    const auto result = NumberText::readDouble (digits);

    if (! std::isfinite (result))
        return false;

    number = result;
    unit = juce::String (p).trim().toLowerCase();
    return true;
}

double ParameterText::roundToDecimals (double value, int decimals)
{
    const auto scale = std::pow (10.0, (double) decimals);
    const auto rounded = std::round (value * scale) / scale;
    return rounded == 0.0 ? 0.0 : rounded;
}

juce::String ParameterText::formatFixed (double value, int decimals)
{
    // Written digit by digit: juce::String (double, int) formats through a stream that follows the
    // process's global C++ locale, which a host may have set to one with a decimal comma.
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "inf";

    decimals = juce::jlimit (0, 9, decimals);

    juce::int64 scale = 1;

    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    const auto scaled = std::llround (std::abs (value) * (double) scale);
    const auto whole = (juce::int64) scaled / scale;
    const auto fraction = (juce::int64) scaled % scale;

    juce::String text;

    if (value < 0.0 && scaled != 0)
        text << '-';

    text << juce::String (whole);

    if (decimals > 0)
        text << '.' << juce::String (fraction).paddedLeft ('0', decimals);

    return text;
}

} // namespace quillon
