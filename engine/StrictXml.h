#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillon
{

/** The one reader of XML text from outside (state chunks, presets, pattern files, the editor's
    size file, the standalone program's settings). JUCE's parser trusts its input: a document
    type declaration lets an entity refer to itself (endless recursion) or expand a long text
    thousands of times, deep nesting recurses until the stack overflows, and its handling of some
    malformed text hands back part of a document or never returns. So every text is first checked
    here in one linear pass over a narrow form, the form the product writes, and JUCE's parser
    only ever sees text that passed:

    - well-formed UTF-8 (for the byte entry points);
    - an optional XML declaration, then one element, with white space and comments around it and
      character data sections inside it;
    - no document type declaration, no entity declaration and no processing instruction after
      the declaration;
    - no entity reference other than the five predefined ones and numeric references to Unicode
      scalar values;
    - tags in the plain form: a name, attributes with quoted values free of '<', then '>' or
      "/>"; closing tags a name and '>';
    - at most maxElementDepth nested elements and maxAttributesPerElement attributes in one
      element, and a bound on the work that character references in attribute values cost JUCE's
      parser (it grows the value's string by exactly the bytes it needs at each reference).

    [any thread] Every call works on its own arguments only.
*/
class StrictXml
{
public:
    /** Deepest nesting of elements accepted; the product's files nest four deep at most. */
    static constexpr int maxElementDepth = 128;

    /** Most attributes in one element; a state element holds a few hundred. */
    static constexpr int maxAttributesPerElement = 4096;

    /** Bound on the sum, over attribute values, of references times value length in bytes: JUCE's
        parser copies the value so far at each reference. A few hundred milliseconds of copying at
        the very most; a name written entirely in references stays far below it. */
    static constexpr juce::int64 maxReferenceWork = (juce::int64) 1 << 26;

    /** True when the bytes are well-formed UTF-8 in its strict form (every lead byte followed by
        its continuation bytes, no overlong or out-of-range sequence). JUCE's strings step past the
        end of malformed text, so file text is checked first. */
    static bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept;

    /** Parses XML text strictly: text outside the narrow form above, an element cut short, a
        parse error or text without an element yields nothing, and the reason goes to
        errorMessage when one is given. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                                    juce::String* errorMessage = nullptr);

    /** As parse(), from bytes that must be well-formed UTF-8 (a UTF-8 byte-order mark at the
        start is skipped); the text ends at the first zero byte. */
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t numBytes,
                                                        juce::String* errorMessage = nullptr);

    /** Checks text against the narrow form without parsing it: an empty string when it passes,
        else the reason. */
    static juce::String findFault (const juce::String& text);
};

} // namespace quillon
