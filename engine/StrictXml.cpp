/*
 * Checks untrusted XML text in cheap stages before juce::XmlDocument ever sees it, so that a text
 * past its limits or outside the narrow form is refused with a reason instead of being parsed. A
 * Budget counts bytes, '<' and '=' as the text arrives; FormCheck then walks the zero-terminated
 * text once, counting elements and attributes exactly and refusing declarations, undeclared
 * entities and deep nesting; only then does parseText run JUCE's parser. The byte entry points
 * trim the block, count it, check its UTF-8 and copy it into a string, and parseCounted lets the
 * caller's block go before parsing. Allocation failures are caught and turned into refusals.
 */
#include "engine/StrictXml.h"

#include "engine/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace quillon
{

// Each lead byte fixes how many continuation bytes follow and narrows the range of the first one;
// for example E0 needs A0..BF next, so the overlong E0 80 80 is refused, ED allows only 80..9F (no
// surrogates) and F4 only 80..8F (nothing past U+10FFFF).
bool StrictXml::isWellFormedUtf8 (const void* data, size_t numBytes) noexcept
{
    // The strict form (no overlong or out-of-range sequences): JUCE re-encodes what it decodes, so
    // any other form changes length on the way and its string copies overrun.
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i++];

        // ASCII bytes stand alone.
        if (lead < 0x80)
            continue;

        int extra = 0;
        // The default range; only E0, ED, F0 and F4 narrow it below.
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

        // The length is checked before bytes[i] is read, so a lead byte at the very end (C3 as the
        // last byte: 0 bytes left, 1 needed) is refused without reading past the block.
        if (numBytes - i < (size_t) extra || bytes[i] < low || bytes[i] > high)
            return false;

        // Every continuation byte, the first included, must have the form 10xxxxxx.
        for (int k = 0; k < extra; ++k)
            if ((bytes[i++] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

namespace
{
    const char* const declarationFault = "document type and entity declarations are not accepted";
    const char* const endOfInputFault = "unexpected end of input";

    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    // Bytes a tag or attribute name may hold: anything but controls, white space and the
    // characters that delimit markup. Wider than JUCE's names, so JUCE refuses what it reads
    // differently.
    bool isNameByte (char c) noexcept
    {
        // Cast to unsigned so bytes from 0x80 up compare as large values rather than negative
        // chars.
        const auto b = (unsigned char) c;

        // Every byte of a multi-byte UTF-8 sequence counts as a name byte.
        if (b >= 0x80)
            return true;

        if (b <= 0x20 || b == 0x7f)
            return false;

        // b is above 0x20 here, so c is never the zero byte, which strchr would otherwise report
        // as found at the set's terminator.
        return std::strchr ("<>/=\"'&!?", c) == nullptr;
    }

    // Answers -1 for any byte that is not a digit of the base, which ends the digit loop in
    // readReference; letters count only when hex is true.
    int digitValue (char c, bool hex) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }

    juce::String tooManyElements (const StrictXml::Limits& limits)
    {
        return "it holds more than " + juce::String (limits.maxElements) + " elements";
    }

    juce::String tooManyAttributes (const StrictXml::Limits& limits)
    {
        return "it holds more than " + juce::String (limits.maxAttributes) + " attributes";
    }

    // One linear pass over the text; it never recurses, so nesting costs it nothing. It counts the
    // elements JUCE's parser would make (text that is more than white space between two tags makes
    // one too) and the attributes.
    class FormCheck
    {
    public:
        // Keeps a reference to the limits, so they must outlive the check; p must point into
        // zero-terminated text because every scan stops at the terminator.
        FormCheck (const char* textToCheck, const StrictXml::Limits& limitsToKeep) noexcept
            : p (textToCheck), limits (limitsToKeep)
        {
        }

        // Answers an empty string when the text passes, else the first fault found; p only ever
        // moves forward.
        juce::String run()
        {
            skipSpace();

            // JUCE's parser skips one leading declaration (or any instruction) on its own.
            if (startsWith ("<?"))
            {
                // strstr starts past "<?", so "<?>" does not close itself; the declaration's
                // contents are not checked here.
                const auto* end = std::strstr (p + 2, "?>");

                if (end == nullptr)
                    return endOfInputFault;

                p = end + 2;
            }

            bool rootSeen = false;

            for (;;)
            {
                skipSpace();

                // The end of the text is a pass only once a root element has been read.
                if (*p == 0)
                    return rootSeen ? juce::String() : juce::String ("no element found");

                if (startsWith ("<!--"))
                {
                    if (! skipComment())
                        return "unterminated comment";

                    continue;
                }

                // After the root, only white space and comments may follow.
                if (rootSeen)
                    return "text after the root element";

                if (*p != '<')
                    return "text before the root element";

                if (p[1] == '!')
                    return declarationFault;

                if (p[1] == '?')
                    return "unexpected processing instruction";

                // readElement consumes the root and everything inside it, leaving p just past its
                // end.
                if (auto fault = readElement(); fault.isNotEmpty())
                    return fault;

                rootSeen = true;
            }
        }

    private:
        bool startsWith (const char* prefix) const noexcept
        {
            // strncmp stops at the text's terminator, so a prefix longer than what is left never
            // reads past it.
            return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
        }

        void skipSpace() noexcept
        {
            while (isSpace (*p))
                ++p;
        }

        bool skipComment() noexcept
        {
            // The search starts past "<!--", so "<!-->" is not closed by its own dashes and needs
            // a later "-->".
            const auto* end = std::strstr (p + 4, "-->");

            if (end == nullptr)
                return false;

            p = end + 3;
            return true;
        }

        // Counts one more element: a tag, or the text before it.
        bool countElement() noexcept
        {
            // Once numElements passes the limit every later call also answers false.
            return ++numElements <= limits.maxElements;
        }

        // Text before a tag becomes an element of its own unless it is only white space.
        bool endTextRun() noexcept
        {
            // Example: in "<a> x <b/>", the text " x " is pending when <b/> is reached, so it is
            // counted first and then the tag, two elements after the root.
            const bool counted = ! textPending || countElement();
            textPending = false;
            return counted;
        }

        void noteText (const char* start, const char* end) noexcept
        {
            // Stops at the first byte that is not white space; textPending stays true until
            // endTextRun clears it.
            for (auto* c = start; c < end && ! textPending; ++c)
                textPending = ! isSpace (*c);
        }

        // The root element and everything inside it, p at its '<'.
        juce::String readElement()
        {
            // depth counts start tags not yet closed; the root makes it 1.
            int depth = 0;

            for (;;)
            {
                bool empty = false;

                // Each pass of this loop reads one start tag: any text pending before it is
                // counted first, then the tag itself.
                if (! endTextRun() || ! countElement())
                    return tooManyElements (limits);

                if (auto fault = readStartTag (empty); fault.isNotEmpty())
                    return fault;

                if (empty)
                {
                    // An empty root ("<a/>") is the whole element.
                    if (depth == 0)
                        return {};
                }
                else if (++depth > StrictXml::maxElementDepth)
                {
                    return "elements nested more than " + juce::String (StrictXml::maxElementDepth) + " deep";
                }

                // Content up to the next start tag, or to the end of the root element.
                for (;;)
                {
                    const auto* textStart = p;
                    // Skips plain text up to the next '<', '&' or the terminator, noting whether
                    // any of it is more than white space.
                    p += std::strcspn (p, "<&");
                    noteText (textStart, p);

                    if (*p == 0)
                        return endOfInputFault;

                    if (*p == '&')
                    {
                        // A reference always yields a character, so the run counts as text even if
                        // the rest is white space.
                        textPending = true;

                        if (auto fault = readReference(); fault.isNotEmpty())
                            return fault;

                        continue;
                    }

                    if (startsWith ("<!--"))
                    {
                        if (! skipComment())
                            return "unterminated comment";

                        continue;
                    }

                    if (startsWith ("<![CDATA["))
                    {
                        const auto* end = std::strstr (p + 9, "]]>");

                        if (end == nullptr)
                            return "unterminated character data";

                        // Character data counts as text even when the section is empty.
                        textPending = true;
                        p = end + 3;
                        continue;
                    }

                    if (p[1] == '!')
                        return declarationFault;

                    if (p[1] == '?')
                        return "unexpected processing instruction";

                    // A child's start tag goes back to the outer loop, which counts and reads it.
                    if (p[1] != '/')
                        break;

                    // Text before a closing tag is counted as its own element too.
                    if (! endTextRun())
                        return tooManyElements (limits);

                    if (auto fault = readEndTag(); fault.isNotEmpty())
                        return fault;

                    // The root's closing tag ends the element; run() then checks what follows.
                    // Closing names are not matched against start tags here.
                    if (--depth == 0)
                        return {};
                }
            }
        }

        // p at '<'; sets empty for "/>" and answers with p just past the tag.
        juce::String readStartTag (bool& empty)
        {
            ++p;

            if (! isNameByte (*p))
                return "malformed tag";

            while (isNameByte (*p))
                ++p;

            int numAttributes = 0;

            for (;;)
            {
                skipSpace();

                if (*p == '>')
                {
                    ++p;
                    empty = false;
                    return {};
                }

                if (*p == '/' && p[1] == '>')
                {
                    p += 2;
                    empty = true;
                    return {};
                }

                if (*p == 0)
                    return endOfInputFault;

                if (! isNameByte (*p))
                    return "malformed tag";

                while (isNameByte (*p))
                    ++p;

                skipSpace();

                if (*p != '=')
                    return *p == 0 ? endOfInputFault : "attribute without a value";

                ++p;
                skipSpace();
                const auto quote = *p;

                if (quote != '"' && quote != '\'')
                    return quote == 0 ? endOfInputFault : "attribute value without quotes";

                // Both the per-element count and the document total are checked before the value
                // is scanned.
                if (++numAttributes > StrictXml::maxAttributesPerElement)
                    return "more than " + juce::String (StrictXml::maxAttributesPerElement) + " attributes in one element";

                if (++totalAttributes > limits.maxAttributes)
                    return tooManyAttributes (limits);

                // The set for strcspn: the opening quote, '<', '&', and the terminator, which ends
                // the array as a C string.
                const char stops[] = { quote, '<', '&', 0 };
                const auto* valueStart = ++p;
                juce::int64 numReferences = 0;

                for (;;)
                {
                    p += std::strcspn (p, stops);

                    if (*p == quote)
                        break;

                    if (*p == 0)
                        return endOfInputFault;

                    if (*p == '<')
                        return "'<' inside an attribute value";

                    if (auto fault = readReference(); fault.isNotEmpty())
                        return fault;

                    // Checked as the value grows, so a huge value is refused early.
                    if (referenceWork + ++numReferences * (juce::int64) (p - valueStart) > StrictXml::maxReferenceWork)
                        return "too many character references";
                }

                // Adds references times the value's final length; example: a 60-byte value with 3
                // references adds 180, while the check above used the length so far at each
                // reference.
                referenceWork += numReferences * (juce::int64) (p - valueStart);
                ++p;
            }
        }

        juce::String readEndTag()
        {
            // Skips "</".
            p += 2;

            if (! isNameByte (*p))
                return "malformed closing tag";

            while (isNameByte (*p))
                ++p;

            // White space is allowed between the closing name and '>'.
            skipSpace();

            if (*p != '>')
                return *p == 0 ? endOfInputFault : "malformed closing tag";

            ++p;
            return {};
        }

        // p at '&': one of the five predefined entities or a numeric reference to a Unicode
        // scalar value; no other entity exists without a document type declaration.
        juce::String readReference()
        {
            // Past the '&'.
            ++p;

            for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (name))
                {
                    p += std::strlen (name);
                    return {};
                }
            }

            if (*p != '#')
                return "reference to an undeclared entity";

            ++p;
            const bool hex = (*p == 'x' || *p == 'X');

            if (hex)
                ++p;

            juce::uint32 value = 0;
            int numDigits = 0;

            // At most 8 digits, so the value cannot overflow 32 bits: 99999999 decimal and
            // FFFFFFFF hex both fit.
            for (int digit; (digit = digitValue (*p, hex)) >= 0; ++p)
            {
                if (++numDigits > 8)
                    return "malformed character reference";

                value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
            }

            if (numDigits == 0 || *p != ';')
                return "malformed character reference";

            ++p;

            // Zero, values past U+10FFFF and the surrogates D800..DFFF are not Unicode scalar
            // values.
            if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return "character reference to no character";

            return {};
        }

        const char* p;
        const StrictXml::Limits& limits;
        // Summed over every attribute value of the whole document, against maxReferenceWork.
        juce::int64 referenceWork = 0;
        // numElements counts the root, child tags and counted text runs; totalAttributes counts
        // all attributes of the document.
        int numElements = 0, totalAttributes = 0;
        bool textPending = false;
    };

    // Always answers nothing; the reason is written only when a place for it was given.
    std::unique_ptr<juce::XmlElement> refuse (juce::String* errorMessage, const juce::String& reason)
    {
        if (errorMessage != nullptr)
            *errorMessage = reason;

        return {};
    }

    // The form check, the budget first unless the bytes were counted as they came, then JUCE's
    // parser; its own errors still count.
    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, const StrictXml::Limits& limits,
                                                 juce::String* errorMessage, bool countBudget)
    {
        // Copies, the parser and the fault strings may allocate; a failed allocation becomes a
        // refusal rather than an exception out of the call.
        try
        {
            juce::String error;

            // Skipped when the bytes were already counted as they arrived, so they are not counted
            // twice.
            if (countBudget)
            {
                StrictXml::Budget budget (limits);

                if (! budget.add (text.toRawUTF8(), text.getNumBytesAsUTF8()))
                    error = budget.getFault();
            }

            if (error.isEmpty())
                error = FormCheck (text.toRawUTF8(), limits).run();

            std::unique_ptr<juce::XmlElement> xml;

            if (error.isEmpty())
            {
                juce::XmlDocument document (text);
                xml = document.getDocumentElement();
                error = document.getLastParseError();

                // JUCE's parser may answer nothing without an error; that is still a refusal.
                if (xml == nullptr && error.isEmpty())
                    error = "no element found";
            }

            if (error.isNotEmpty())
                return refuse (errorMessage, error);

            return xml;
        }
        catch (const std::bad_alloc&)
        {
            return refuse (errorMessage, RegularFile::notEnoughMemory);
        }
    }

    // Bytes within the budget, cut at their first zero byte and past a byte-order mark: checked,
    // copied into a string, let go (when they are the reader's own) and parsed.
    std::unique_ptr<juce::XmlElement> parseCountedUtf8 (const char* bytes, size_t numBytes, juce::MemoryBlock* ownedBytes,
                                                        const StrictXml::Limits& limits, juce::String* errorMessage)
    {
        // juce::String::fromUTF8 takes an int length.
        if (numBytes > (size_t) std::numeric_limits<int>::max())
            return refuse (errorMessage, "the text is too large");

        // Malformed UTF-8 makes JUCE's string functions step past the end of the text.
        if (! StrictXml::isWellFormedUtf8 (bytes, numBytes))
            return refuse (errorMessage, "the text is not well-formed UTF-8");

        try
        {
            auto text = juce::String::fromUTF8 (bytes, (int) numBytes);

            // The caller's block is let go as soon as the string holds the text, so the bytes, the
            // string and the parsed tree are never all held at once.
            if (ownedBytes != nullptr)
                ownedBytes->reset();

            return parseText (text, limits, errorMessage, false);
        }
        catch (const std::bad_alloc&)
        {
            return refuse (errorMessage, RegularFile::notEnoughMemory);
        }
    }

    // Where the text of a block ends: at its first zero byte; and where it starts: past a UTF-8
    // byte-order mark.
    void trimText (const char*& bytes, size_t& numBytes) noexcept
    {
        // The text ends at the first zero byte, as the zero-terminated scans in FormCheck would
        // end there anyway.
        if (const auto* zero = std::memchr (bytes, 0, numBytes))
            numBytes = (size_t) (static_cast<const char*> (zero) - bytes);

        // The byte-order mark is skipped after the cut, so a block that starts with a zero byte is
        // empty whether or not a mark would follow.
        if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        {
            bytes += 3;
            numBytes -= 3;
        }
    }
} // namespace

//==============================================================================
StrictXml::Budget::Budget (const Limits& limitsToKeep) noexcept : limits (limitsToKeep) {}

namespace
{
    juce::int64 maxMarkupOf (const StrictXml::Limits& limits) noexcept
    {
        // Example: 1000 elements allow 2064 '<' bytes.
        return 2 * (juce::int64) limits.maxElements + 64;
    }

    juce::int64 maxEqualsSignsOf (const StrictXml::Limits& limits) noexcept
    {
        // Example: 500 attributes allow 5096 '=' bytes.
        return 2 * (juce::int64) limits.maxAttributes + 4096;
    }
} // namespace

bool StrictXml::Budget::isWithinLimits() const noexcept
{
    return bytes <= limits.maxBytes && markup <= maxMarkupOf (limits) && equalsSigns <= maxEqualsSignsOf (limits);
}

bool StrictXml::Budget::add (const void* data, size_t numBytes) noexcept
{
    // Counted a stretch at a time, so a long text in one piece is refused at the first stretch
    // past the limits.
    constexpr size_t stretch = 1 << 16;
    const auto* bytesToCount = static_cast<const char*> (data);

    // Stops at the first stretch that takes a count past its bound, so the rest of the piece is
    // never scanned, and a Budget already past the limits counts nothing more.
    for (size_t start = 0; isWithinLimits() && start < numBytes; start += stretch)
    {
        const auto end = std::min (numBytes, start + stretch);
        juce::int64 newMarkup = 0, newEqualsSigns = 0;

        for (auto i = start; i < end; ++i)
        {
            newMarkup += bytesToCount[i] == '<' ? 1 : 0;
            newEqualsSigns += bytesToCount[i] == '=' ? 1 : 0;
        }

        bytes += (juce::int64) (end - start);
        markup += newMarkup;
        equalsSigns += newEqualsSigns;
    }

    return isWithinLimits();
}

// Reports the first exceeded bound in the order bytes, markup, '='.
juce::String StrictXml::Budget::getFault() const
{
    if (bytes > limits.maxBytes)
        return "it is larger than " + juce::File::descriptionOfSizeInBytes (limits.maxBytes);

    if (markup > maxMarkupOf (limits))
        return "it holds more tags and comments than a document of " + juce::String (limits.maxElements) + " elements";

    if (equalsSigns > maxEqualsSignsOf (limits))
        return "it holds more '=' than a document of " + juce::String (limits.maxAttributes) + " attributes";

    return {};
}

// The same checks as parse() in the same order, without JUCE's parser.
juce::String StrictXml::findFault (const juce::String& text, const Limits& limits)
{
    Budget budget (limits);

    if (! budget.add (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return budget.getFault();

    return FormCheck (text.toRawUTF8(), limits).run();
}

std::unique_ptr<juce::XmlElement> StrictXml::parse (const juce::String& text, const Limits& limits, juce::String* errorMessage)
{
    // JUCE's parser sees only text in the narrow form and within the limits.
    return parseText (text, limits, errorMessage, true);
}

std::unique_ptr<juce::XmlElement> StrictXml::parseUtf8 (const void* data, size_t numBytes, const Limits& limits,
                                                        juce::String* errorMessage)
{
    // Nothing to read answers like a text without an element.
    if (data == nullptr || numBytes == 0)
        return refuse (errorMessage, "no element found");

    const auto* bytes = static_cast<const char*> (data);
    // The budget counts only the trimmed text, past the mark and up to the first zero byte.
    trimText (bytes, numBytes);

    // Counted before anything is copied: a flood costs no more than this pass.
    Budget budget (limits);

    if (! budget.add (bytes, numBytes))
        return refuse (errorMessage, budget.getFault());

    // nullptr: the bytes belong to the caller and are not let go.
    return parseCountedUtf8 (bytes, numBytes, nullptr, limits, errorMessage);
}

juce::Result StrictXml::readCounted (const juce::File& file, const Limits& limits, juce::MemoryBlock& destination)
{
    Budget budget (limits);
    // Each piece is counted as it is read; a piece that takes the text past the limits answers a
    // failure with the budget's reason.
    return RegularFile::read (file, limits.maxBytes, destination, [&budget] (const void* piece, size_t numBytes) {
        return budget.add (piece, numBytes) ? juce::Result::ok() : juce::Result::fail (budget.getFault());
    });
}

std::unique_ptr<juce::XmlElement> StrictXml::readFile (const juce::File& file, const Limits& limits, juce::String* errorMessage)
{
    juce::MemoryBlock data;

    if (const auto read = readCounted (file, limits, data); read.failed())
        return refuse (errorMessage, read.getErrorMessage());

    return parseCounted (data, limits, errorMessage);
}

std::unique_ptr<juce::XmlElement> StrictXml::parseCounted (juce::MemoryBlock& countedBytes, const Limits& limits,
                                                           juce::String* errorMessage)
{
    // An empty block is refused before trimming.
    if (countedBytes.isEmpty())
        return refuse (errorMessage, "no element found");

    const auto* bytes = static_cast<const char*> (countedBytes.getData());
    auto numBytes = countedBytes.getSize();
    trimText (bytes, numBytes);
    // The block is passed as the owner so it is let go right after the copy into a string.
    auto xml = parseCountedUtf8 (bytes, numBytes, &countedBytes, limits, errorMessage);
    // Also covers refusals before the copy (too large, malformed UTF-8), so the block is empty
    // whatever the outcome.
    countedBytes.reset();
    return xml;
}

} // namespace quillon
