#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Decodes the base-64 form juce::MemoryBlock writes ("<byte count>.<6 bits per character>") from
    state and settings text. JUCE's own decoder sizes the block from the count before it looks at
    the text, so a count of two billion in a 200-byte element allocates two gigabytes (or throws
    std::bad_alloc through the host's call). Here the count and the text are checked first.

    [any thread] Pure functions.
*/
struct StrictBase64
{
    /** True when the text is a count of at most maxBytes bytes, a dot and exactly as many
        characters of JUCE's alphabet as that count needs. */
    static bool isWellFormed (const juce::String& text, juce::uint64 maxBytes);

    /** Decodes well-formed text (see isWellFormed) into destination; anything else answers false
        and leaves destination as it was. */
    static bool decode (const juce::String& text, juce::MemoryBlock& destination, juce::uint64 maxBytes);
};

} // namespace quillon
