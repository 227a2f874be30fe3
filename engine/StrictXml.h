#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillon
{

/** The one reader of XML text from outside (state chunks, presets, pattern files, the editor's
    size file, the standalone program's settings). JUCE's parser trusts its input: a document
    type declaration lets an entity refer to itself (endless recursion) or expand a long text
    thousands of times, deep nesting recurses until the stack overflows, its handling of some
    malformed text hands back part of a document or never returns, and every element or attribute
    costs it far more memory than its text (a file of "<a/>" about 37 times its size). So every
    text is first checked here, the form the product writes and a budget of bytes, elements and
    attributes for each kind of document (Limits, the values in DocumentLimits), and JUCE's parser
    only ever sees text that passed:

    - at most Limits::maxBytes bytes, and no more markup than Limits allows, counted as the text
      arrives (Budget), before any of it is copied or parsed;
    - well-formed UTF-8 (for the byte entry points);
    - an optional XML declaration, then one element, with white space and comments around it and
      character data sections inside it;
    - no document type declaration, no entity declaration and no processing instruction after
      the declaration;
    - no entity reference other than the five predefined ones and numeric references to Unicode
      scalar values;
    - tags in the plain form: a name, attributes with quoted values free of '<', then '>' or
      "/>"; closing tags a name and '>';
    - at most Limits::maxElements elements (text between tags that JUCE keeps counts as one) and
      Limits::maxAttributes attributes in all, at most maxElementDepth nested elements and
      maxAttributesPerElement attributes in one element, and a bound on the work that character
      references in attribute values cost JUCE's parser (it grows the value's string by exactly
      the bytes it needs at each reference).

    A failed allocation while a text is read or parsed is a refusal like any other: the reader
    answers nothing, with the reason, and throws nothing.

    [any thread] Every call works on its own arguments only.
*/
class StrictXml
{
public:
    /** Bounds on one document; each reader has its own (DocumentLimits). */
    struct Limits
    {
        /** Bytes of text. */
        juce::int64 maxBytes;

        /** Elements, the root included. */
        int maxElements;

        /** Attributes of all elements together. */
        int maxAttributes;
    };

    /** A first look at a text as it arrives, piece by piece, before any of it is kept whole,
        copied or parsed: counts its bytes, its '<' bytes (every tag, comment and character data
        section starts with one) and its '=' bytes (every attribute has one), and refuses as soon
        as a count passes what a document within the limits holds: two '<' per element and 64 more
        (a declaration, comments), and two '=' per attribute and 4096 more ('=' inside names and
        other values). A flood of cheap markup is so refused after a few kilobytes. */
    class Budget
    {
    public:
        explicit Budget (const Limits& limitsToKeep) noexcept;

        /** Counts the next piece of the text; false once the text is past the limits (and from
            then on). */
        bool add (const void* data, size_t numBytes) noexcept;

        /** Why the text was refused; empty while it is within the limits. */
        juce::String getFault() const;

    private:
        bool isWithinLimits() const noexcept;

        Limits limits;
        juce::int64 bytes = 0, markup = 0, equalsSigns = 0;
    };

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

    /** Parses XML text strictly within the limits: text outside the narrow form above, past the
        limits, an element cut short, a parse error or text without an element yields nothing, and
        the reason goes to errorMessage when one is given. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits,
                                                    juce::String* errorMessage = nullptr);

    /** As parse(), from bytes that must be well-formed UTF-8 (a UTF-8 byte-order mark at the
        start is skipped); the text ends at the first zero byte. The budget is counted over the
        bytes before they are copied. */
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t numBytes, const Limits& limits,
                                                        juce::String* errorMessage = nullptr);

    /** As parseUtf8(), from a file read in pieces through the budget (RegularFile::read): a
        file that is no regular file, is larger than the limits allow or holds more markup is
        refused before it is read whole. The bytes are let go before JUCE's parser runs. */
    static std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, const Limits& limits,
                                                       juce::String* errorMessage = nullptr);

    /** Reads a regular file's bytes through the budget, in pieces (RegularFile::read): a file
        that is no regular file, is larger than the limits allow or holds more markup is refused
        with the reason before it is read whole, and destination is left empty. For readers whose
        files hold more than the text (a state chunk's header); readFile() reads with it. */
    static juce::Result readCounted (const juce::File& file, const Limits& limits, juce::MemoryBlock& destination);

    /** As parseUtf8(), from bytes a reader has already counted through a Budget of the same
        limits, piece by piece as they arrived (a file, an entry of an archive), and holds alone:
        the block is let go before JUCE's parser runs, so the bytes and the parsed document are
        never held at once. The block is empty when the call returns. */
    static std::unique_ptr<juce::XmlElement> parseCounted (juce::MemoryBlock& countedBytes, const Limits& limits,
                                                           juce::String* errorMessage = nullptr);

    /** Checks text against the narrow form and the limits (the budget and the exact counts)
        without parsing it: an empty string when it passes, else the reason. */
    static juce::String findFault (const juce::String& text, const Limits& limits);
};

} // namespace quillon
