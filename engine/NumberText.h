#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Numbers as text for states, presets, patterns and settings files, in exactly the forms JUCE
    writes them in the classic "C" locale. JUCE's own conversions format through a stream that
    takes the process's global C++ locale, so a host or another plug-in that sets one with a
    decimal comma would make them write "0,25", which every reader takes as 0; these never follow it.

    The readers take numbers from files as JUCE's do, with the bounds JUCE's lack: its double
    reader accumulates an exponent of any length in an int (signed overflow), and its integer
    reader negates the value it wrapped (signed overflow again for "-2147483648").

    [any thread] Pure functions.
*/
struct NumberText
{
    /** JUCE's default text of a number (`juce::String (double)`): six significant digits, as
        "0.25", "0.123457", "1e-07", "1.23457e+06". */
    static juce::String defaultText (double value);

    /** Fixed-point text with the given number of decimals (`juce::String (double, decimals)`),
        as "0.50000". */
    static juce::String fixed (double value, int decimals);

    /** JUCE's XML form of a double (`juce::XmlElement::setAttribute` with a double): "2.0",
        "0.5859375", "1.5e-6". */
    static juce::String xmlDouble (double value);

    /** The shortest text that reads back to exactly the same float ("0.3", "1", "1e-07"). */
    static juce::String shortest (float value);

    //==============================================================================
    /** Longest number text readDouble() takes, sign, digits, point and exponent together. */
    static constexpr int maxNumberLength = 64;

    /** Most significant digits (leading zeros aside) in an exponent readDouble() takes. */
    static constexpr int maxExponentDigits = 4;

    /** Reads a number at the start of the text as juce::String::getDoubleValue() does (leading
        blanks, a sign, digits with one point, an exponent; "nan" and "inf"; 0 when no number
        starts the text), and advances text past what it read. A number longer than
        maxNumberLength characters or with an exponent of more than maxExponentDigits digits is
        not read by JUCE at all: the answer is then NaN, which every reader already treats as
        "not a number". */
    static double readDouble (juce::String::CharPointerType& text) noexcept;

    /** As above, for the start of a whole string. */
    static double readDouble (const juce::String& text) noexcept;

    /** True when the number at the start of the text is one readDouble() reads (within
        maxNumberLength and maxExponentDigits): text that JUCE's own readers may be given. */
    static bool isBounded (const juce::String& text) noexcept;

    /** Reads an integer as C's atoi does (leading blanks, a sign, decimal digits; 0 without
        digits), stopping at the first other character, and saturates at the type's range instead
        of overflowing. */
    static int readInt (const juce::String& text) noexcept;
    static juce::int64 readInt64 (const juce::String& text) noexcept;

    /** Hands visit each piece of a comma-separated list in order, as juce::StringArray::addTokens
        splits it at ",": a text without a comma is one piece, an empty text none, and empty
        pieces are kept. Stops as soon as visit answers false. The text is walked in place, so a
        list of any length (a stored one may be hostile: millions of commas) costs no more memory
        than its longest piece, where a juce::StringArray would hold every piece at once. */
    template <typename Visit>
    static void forEachListPiece (const juce::String& text, Visit&& visit)
    {
        if (text.isEmpty())
            return;

        for (auto p = text.getCharPointer();; ++p)
        {
            const auto pieceStart = p;

            while (! p.isEmpty() && *p != ',')
                ++p;

            if (! visit (juce::String (pieceStart, p)) || p.isEmpty())
                return;
        }
    }
};

} // namespace quillon
