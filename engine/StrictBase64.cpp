#include "engine/StrictBase64.h"

#include <limits>

namespace quillon
{

bool StrictBase64::isWellFormed (const juce::String& text, juce::uint64 maxBytes)
{
    const auto* p = text.toRawUTF8();
    juce::uint64 numBytes = 0;
    int numCountDigits = 0;

    // The count: at most 12 digits, so it cannot overflow on the way to the cap.
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (++numCountDigits > 12)
            return false;

        numBytes = numBytes * 10u + (juce::uint64) (*p - '0');
    }

    // JUCE's decoder reads the count as an int.
    if (numCountDigits == 0 || *p != '.' || numBytes > maxBytes || numBytes > (juce::uint64) std::numeric_limits<int>::max())
        return false;

    ++p;
    juce::uint64 numChars = 0;

    for (; *p != 0; ++p, ++numChars)
    {
        const auto c = *p;

        if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+'))
            return false;
    }

    return numChars == (numBytes * 8u + 5u) / 6u;
}

bool StrictBase64::decode (const juce::String& text, juce::MemoryBlock& destination, juce::uint64 maxBytes)
{
    if (! isWellFormed (text, maxBytes))
        return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text))
        return false;

    destination.swapWith (decoded);
    return true;
}

} // namespace quillon
