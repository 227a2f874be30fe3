#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Looks at a WAV file's format chunk before JUCE's reader sees it. JUCE's reader names every
    channel of the file with a channel-type value and runs past the end of that type's range on a
    header claiming thousands of channels, so such a header is refused before a reader is made.

    [any thread] The stream belongs to the caller.
*/
class WavHeaderCheck
{
public:
    /** True when the stream holds a RIFF/RF64/BW64 "WAVE" file whose first "fmt " chunk names more
        than maxChannels channels. Anything else answers false and is left to the reader to judge.
        The stream is returned to where it was. */
    static bool claimsMoreChannelsThan (juce::InputStream& stream, int maxChannels);
};

} // namespace quillon
