#include "engine/WavHeaderCheck.h"

namespace quillon
{

namespace
{
    constexpr juce::uint32 chunkName (const char (&name)[5]) noexcept
    {
        return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
               | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
    }

    // The format chunk's fields, p at its start: true when the reader may see them.
    bool isAcceptableFormat (juce::InputStream& stream, juce::uint32 length, int maxChannels)
    {
        const auto start = stream.getPosition();

        // The reader takes these fields whatever length the chunk claims.
        const auto format = (juce::uint16) stream.readShort();
        const auto numChannels = (int) (juce::uint16) stream.readShort();
        stream.skipNextBytes (10); // sample rate, bytes per second, block alignment
        const auto bitsPerSample = (int) (juce::uint16) stream.readShort();

        if (numChannels > maxChannels || bitsPerSample > 64)
            return false;

        if (format == 0xfffe && length >= 40)
        {
            stream.setPosition (start + 20); // past the extension size and the valid bits
            const auto mask = (juce::uint32) stream.readInt();

            if ((mask & ~WavHeaderCheck::namedChannelMask) != 0)
                return false;
        }

        return true;
    }
} // namespace

bool WavHeaderCheck::isAcceptable (juce::InputStream& stream, int maxChannels)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();

    const auto result = [&] {
        const auto riff = (juce::uint32) stream.readInt();
        const bool isRF64 = riff == chunkName ("RF64");
        juce::uint64 end = 0;
        juce::int64 rf64DataLength = 0;

        if (isRF64)
            stream.skipNextBytes (4); // the size is -1 in RF64 files
        else if (riff == chunkName ("RIFF"))
            end = (juce::uint64) (juce::uint32) stream.readInt() + (juce::uint64) stream.getPosition();
        else
            return true;

        const auto startOfRiff = stream.getPosition();

        if ((juce::uint32) stream.readInt() != chunkName ("WAVE"))
            return true;

        if (isRF64)
        {
            // The sizes of an RF64 file are in its first chunk; without one the reader reads nothing.
            if ((juce::uint32) stream.readInt() != chunkName ("ds64"))
                return true;

            const auto length = (juce::uint32) stream.readInt();

            if (length < 28)
                return true;

            const auto chunkEnd = stream.getPosition() + length + (length & 1);
            end = (juce::uint64) stream.readInt64() + (juce::uint64) startOfRiff;
            rf64DataLength = stream.readInt64();

            if (! stream.setPosition (chunkEnd))
                return true;
        }

        // The chunks in the order and at the places the reader visits them.
        while ((juce::uint64) stream.getPosition() < end && stream.getPosition() + 8 <= total)
        {
            const auto id = (juce::uint32) stream.readInt();
            const auto length = (juce::uint32) stream.readInt();
            const auto position = stream.getPosition();
            auto chunkEnd = position + length + (length & 1);

            if (id == chunkName ("fmt "))
            {
                if (! isAcceptableFormat (stream, length, maxChannels))
                    return false;
            }
            else if (id == chunkName ("data"))
            {
                // An RF64 file's data size is in its first chunk; one beyond the file ends the walk.
                if (isRF64 && rf64DataLength > 0)
                    chunkEnd = rf64DataLength < total - position ? position + rf64DataLength + (rf64DataLength & 1) : total;
            }
            else if (id == chunkName ("bext") || id == chunkName ("smpl") || id == chunkName ("inst")
                     || id == chunkName ("INST") || id == chunkName ("cue "))
            {
                if ((juce::int64) length > total - position)
                    return false;
            }
            else if (id == chunkName ("LIST") || id == chunkName ("acid") || id == chunkName ("Trkn")
                     || id == chunkName ("axml") || id == chunkName ("iXML"))
            {
                // Read by the reader with bounds of its own.
            }
            else if (length == 0)
            {
                break; // the reader stops at an empty chunk it does not know
            }

            if (chunkEnd >= total || ! stream.setPosition (chunkEnd))
                break;
        }

        return true;
    }();

    stream.setPosition (start);
    return result;
}

} // namespace quillon
