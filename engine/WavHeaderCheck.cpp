#include "engine/WavHeaderCheck.h"

namespace quillon
{

bool WavHeaderCheck::claimsMoreChannelsThan (juce::InputStream& stream, int maxChannels)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();

    const auto result = [&] {
        const auto riff = (juce::uint32) stream.readInt();

        if (riff != juce::ByteOrder::littleEndianInt ("RIFF") && riff != juce::ByteOrder::littleEndianInt ("RF64")
            && riff != juce::ByteOrder::littleEndianInt ("BW64"))
            return false;

        stream.readInt(); // the RIFF size: RF64 files leave it at -1, so it is not relied on

        if ((juce::uint32) stream.readInt() != juce::ByteOrder::littleEndianInt ("WAVE"))
            return false;

        // Chunks are walked by their own sizes, padded to even lengths, until the format chunk.
        while (stream.getPosition() + 8 <= total)
        {
            const auto id = (juce::uint32) stream.readInt();
            const auto size = (juce::int64) (juce::uint32) stream.readInt();

            if (id == juce::ByteOrder::littleEndianInt ("fmt "))
            {
                if (size < 4 || stream.getPosition() + 4 > total)
                    return false;

                stream.readShort(); // format tag
                return (int) (juce::uint16) stream.readShort() > maxChannels;
            }

            const auto next = stream.getPosition() + size + (size & 1);

            if (next > total || ! stream.setPosition (next))
                return false;
        }

        return false;
    }();

    stream.setPosition (start);
    return result;
}

} // namespace quillon
