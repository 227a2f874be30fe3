#include "engine/StrictXml.h"

namespace quillon
{

bool StrictXml::isWellFormedUtf8 (const void* data, size_t numBytes) noexcept
{
    // The strict form (no overlong or out-of-range sequences): JUCE re-encodes what it decodes, so
    // any other form changes length on the way and its string copies overrun.
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i++];

        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint8 low = 0x80, high = 0xbf; // range of the first continuation byte

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
        {
            extra = 2;
            low = 0xa0;
        }
        else if (lead == 0xed)
        {
            extra = 2;
            high = 0x9f;
        }
        else if (lead >= 0xe1 && lead <= 0xef)
            extra = 2;
        else if (lead == 0xf0)
        {
            extra = 3;
            low = 0x90;
        }
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
        {
            extra = 3;
            high = 0x8f;
        }
        else
            return false;

        if (numBytes - i < (size_t) extra || bytes[i] < low || bytes[i] > high)
            return false;

        for (int k = 0; k < extra; ++k)
            if ((bytes[i++] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> StrictXml::parse (const juce::String& text, juce::String* errorMessage)
{
    // JUCE's parser loops for ever on a processing instruction followed by text inside an element
    // ("<a><??>x</a>"); the product's files hold none after the XML declaration.
    auto body = text.trimStart();

    if (body.startsWith ("<?"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (body.contains ("<?"))
    {
        if (errorMessage != nullptr)
            *errorMessage = "unexpected processing instruction";

        return {};
    }

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    auto error = document.getLastParseError();

    // JUCE's parser hands back what it read before the end of the text, so an element cut off
    // after a complete attribute would look whole without this check.
    if (error.isEmpty() && ! text.trimEnd().endsWithChar ('>'))
        error = "unexpected end of input";

    if (xml == nullptr && error.isEmpty())
        error = "no element found";

    if (error.isNotEmpty())
    {
        if (errorMessage != nullptr)
            *errorMessage = error;

        return {};
    }

    return xml;
}

} // namespace quillon
