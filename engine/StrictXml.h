#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillon
{

/** Reads XML text from outside (state chunks, presets, pattern files) with the checks JUCE's own
    reader leaves out: malformed UTF-8 is refused before any string is made of it, and text that
    does not parse whole yields nothing, where JUCE's parser may hand back what it read up to a cut
    or loop for ever on a processing instruction inside an element.

    [any thread] Every call works on its own arguments only.
*/
class StrictXml
{
public:
    /** True when the bytes are well-formed UTF-8 in its strict form (every lead byte followed by
        its continuation bytes, no overlong or out-of-range sequence). JUCE's strings step past the
        end of malformed text, so file text is checked first. */
    static bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept;

    /** Parses XML text strictly: a processing instruction after the XML declaration, an element
        cut short, a parse error or text without an element yields nothing, and the reason goes to
        errorMessage when one is given. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                                    juce::String* errorMessage = nullptr);
};

} // namespace quillon
