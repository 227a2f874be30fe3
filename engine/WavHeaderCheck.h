#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Looks at a WAV file's chunks before JUCE's reader sees them. JUCE's reader trusts the header:
    it names every channel of the file with a channel-type value (running past that type's range
    on thousands of channels), turns an extensible header's channel mask into channel types
    through a signed integer (whose top bit it negates, which overflows), divides by the sample
    rate when the bits per sample are absurd (which traps for some values), allocates metadata
    chunks at the size they claim, loops for ever in a list chunk that runs past the end of the
    file, and parses XML metadata with JUCE's trusting XML parser. Such headers are refused before
    a reader is made.

    [any thread] The stream belongs to the caller.
*/
class WavHeaderCheck
{
public:
    /** The standard speaker positions of an extensible header's channel mask, front left to top
        back right: the bits JUCE names as channel types of the same meaning. */
    static constexpr juce::uint32 namedChannelMask = 0x3ffff;

    /** False when the stream holds a RIFF or RF64 "WAVE" file with a header the reader must not
        see: a format chunk naming more than maxChannels channels or more than 64 bits per sample,
        an extensible channel mask with bits outside namedChannelMask, a metadata chunk the reader
        reads ("bext", "smpl", "inst", "cue ", "LIST", "acid", "Trkn", "axml", "iXML") claiming more
        bytes than the file holds, or XML metadata ("axml", "iXML") the strict XML reader refuses
        (JUCE's reader parses it with JUCE's parser). Every chunk the reader would meet is checked,
        walked as JUCE's reader walks them. Anything else answers true and is left to the reader to judge. The
        stream is returned to where it was. */
    static bool isAcceptable (juce::InputStream& stream, int maxChannels);
};

} // namespace quillon
