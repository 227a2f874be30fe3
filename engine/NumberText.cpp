/*
 * Writes numbers as text in JUCE's own formats but through a stream fixed to the classic locale,
 * and reads them back after measuring them first. xmlDouble() picks scientific or fixed notation
 * by magnitude, then trims the stream's text to JUCE's short form. The double reader refuses
 * over-long text before JUCE's parser sees it, and the integer reader saturates instead of
 * wrapping.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace quillon
{

namespace
{
    enum class Notation
    {
        automatic,
        fixed,
        scientific
    };

    // The stream JUCE uses, with the locale fixed to the classic one on the stream itself.
    juce::String streamed (double value, int decimals, Notation notation)
    {
        std::ostringstream stream;
        // Imbuing the stream itself keeps a global locale with a decimal comma out of the output.
        stream.imbue (std::locale::classic());

        // Automatic leaves the stream's defaults of six significant digits in general notation, as
        // 0.123457.
        if (notation != Notation::automatic)
        {
            stream.setf (notation == Notation::scientific ? std::ios_base::scientific : std::ios_base::fixed);
            stream.precision ((std::streamsize) decimals);
        }

        stream << value;
        return juce::String (stream.str());
    }

    // Drops the zeros JUCE drops from its XML doubles: trailing zeros of the fraction (one digit
    // stays after the point), a '+' and leading zeros of the exponent, and an exponent of zero.
    juce::String shortenFloatText (const juce::String& text)
    {
        auto mantissa = text;
        juce::String exponent;

        if (const auto e = text.indexOfAnyOf ("eE"); e >= 0)
        {
            mantissa = text.substring (0, e);
            auto digits = text.substring (e + 1);
            juce::String sign;

            if (digits.startsWithChar ('-'))
            {
                sign = "-";
                digits = digits.substring (1);
            }
            else if (digits.startsWithChar ('+'))
            {
                digits = digits.substring (1);
            }

            // An exponent of "+06" becomes "6", and "+00" leaves nothing, so the exponent is
            // dropped.
            digits = digits.trimCharactersAtStart ("0");

            if (digits.isNotEmpty())
                exponent = text.substring (e, e + 1) + sign + digits;
        }

        if (const auto point = mantissa.indexOfChar ('.'); point >= 0)
        {
            auto end = mantissa.length();

            // At least one digit stays after the point: "2.000" gives "2.0", and
            // "0.5859375000000000" gives "0.5859375".
            while (end > point + 2 && mantissa[end - 1] == '0')
                --end;

            mantissa = mantissa.substring (0, end);
        }

        return mantissa + exponent;
    }
} // namespace

juce::String NumberText::defaultText (double value)
{
    return streamed (value, 0, Notation::automatic);
}

juce::String NumberText::fixed (double value, int decimals)
{
    return decimals > 0 ? streamed (value, decimals, Notation::fixed) : defaultText (value);
}

juce::String NumberText::xmlDouble (double value)
{
    const auto magnitude = std::abs (value);

    // Zero lands here too: "0.000000000000000e+00" shortens to "0.0". Likewise 1.5e-6 gives
    // "1.500000000000000e-06", then "1.5e-6".
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortenFloatText (streamed (value, 15, Notation::scientific));

    // Below 1e6 a whole value fits in an int, so 2.0 comes out as "2.0".
    if ((double) (int) value == value)
        return streamed (value, 1, Notation::fixed);

    // Each decade band gets sixteen significant digits. 123.456 takes 13 decimals after its 3
    // integer digits, and 0.05 takes 17 decimals after its one leading zero.
    const auto decimals = [magnitude] {
        if (magnitude < 1.0)
        {
            if (magnitude >= 1.0e-3)
            {
                if (magnitude >= 1.0e-1)
                    return 16;

                if (magnitude >= 1.0e-2)
                    return 17;

                return 18;
            }

            return magnitude >= 1.0e-4 ? 19 : 20;
        }

        if (magnitude < 1.0e1)
            return 15;

        if (magnitude < 1.0e2)
            return 14;

        if (magnitude < 1.0e3)
            return 13;

        if (magnitude < 1.0e4)
            return 12;

        return magnitude < 1.0e5 ? 11 : 10;
    }();

    return shortenFloatText (streamed (value, decimals, Notation::fixed));
}

juce::String NumberText::shortest (float value)
{
    char text[32] = {};
    // The last byte of the zeroed buffer is kept out of reach. The length comes from result.ptr,
    // because to_chars writes no terminator.
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value);
    return juce::String (text, (size_t) (result.ptr - text));
}

//==============================================================================
namespace
{
    // Walks the characters JUCE's double reader takes at the start of the text, without reading
    // them: true when they are within the bounds; end is left after them.
    bool measureNumber (juce::String::CharPointerType p, juce::String::CharPointerType& end) noexcept
    {
        // Leading blanks are skipped before start, so they never count toward maxNumberLength.
        p = p.findEndOfWhitespace();
        const auto start = p;

        if (*p == '-' || *p == '+')
            ++p;

        const auto isWord = [] (juce::String::CharPointerType q, char a, char b, char c) {
            return juce::CharacterFunctions::toLowerCase (q[0]) == (juce::juce_wchar) a
                   && juce::CharacterFunctions::toLowerCase (q[1]) == (juce::juce_wchar) b
                   && juce::CharacterFunctions::toLowerCase (q[2]) == (juce::juce_wchar) c;
        };

        // "nan" and "inf" are short and JUCE reads them safely.
        if (isWord (p, 'n', 'a', 'n') || isWord (p, 'i', 'n', 'f'))
        {
            end = p + 3;
            return true;
        }

        bool anyDigit = false;

        // Digits and a single point may come in any order; a second point ends the number.
        for (bool point = false;; ++p)
        {
            if (p.isDigit())
            {
                anyDigit = true;
                continue;
            }

            if (*p == '.' && ! point)
            {
                point = true;
                continue;
            }

            break;
        }

        // JUCE reads no exponent after a number without digits.
        if (anyDigit && (*p == 'e' || *p == 'E'))
        {
            auto q = p + 1;

            if (*q == '-' || *q == '+')
                ++q;

            // Leading zeros of the exponent are skipped before counting, so "1e00005" has one
            // exponent digit. The zeros still count toward the total length through end.
            while (*q == '0')
                ++q;

            int numDigits = 0;

            for (; q.isDigit(); ++q)
                ++numDigits;

            end = q;

            // "1e12345" has five exponent digits and is refused, but end is still past it.
            if (numDigits > NumberText::maxExponentDigits)
                return false;
        }
        else
        {
            end = p;
        }

        // The length runs from the sign, or the first digit, to end, and includes the exponent.
        return end.getAddress() - start.getAddress() <= NumberText::maxNumberLength;
    }
} // namespace

bool NumberText::isBounded (const juce::String& text) noexcept
{
    auto end = text.getCharPointer();
    return measureNumber (text.getCharPointer(), end);
}

double NumberText::readDouble (juce::String::CharPointerType& text) noexcept
{
    auto end = text;

    if (! measureNumber (text, end))
    {
        // Moving text past the refused number lets a caller that walks a list go on to the next
        // piece.
        text = end;
        return std::numeric_limits<double>::quiet_NaN();
    }

    // JUCE's reader advances text past what it reads.
    return juce::CharacterFunctions::readDoubleValue (text);
}

double NumberText::readDouble (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    return readDouble (p);
}

namespace
{
    template <typename IntType>
    IntType readInteger (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = (*p == '-');
            ++p;
        }

        // Accumulated as a negative number, whose range holds the minimum too.
        constexpr auto lowest = std::numeric_limits<IntType>::min();
        IntType value = 0;

        for (; p.isDigit(); ++p)
        {
            const auto digit = (IntType) (*p - '0');

            // For int, after "214748364" the value is -214748364. A digit 8 passes the test, since
            // (lowest + 8) / 10 is -214748364, and gives lowest. A digit 9 fails it, since (lowest
            // + 9) / 10 is -214748363, and saturates. Once the value is saturated, every later
            // digit keeps lowest.
            if (value < (lowest + digit) / 10)
                value = lowest;
            else
                value = (IntType) (value * 10 - digit);
        }

        if (negative)
            return value;

        // A positive text that reached lowest, as "2147483648" does, becomes the maximum, because
        // lowest has no positive counterpart.
        return value == lowest ? std::numeric_limits<IntType>::max() : (IntType) -value;
    }
} // namespace

int NumberText::readInt (const juce::String& text) noexcept
{
    return readInteger<int> (text);
}

juce::int64 NumberText::readInt64 (const juce::String& text) noexcept
{
    return readInteger<juce::int64> (text);
}

} // namespace quillon
