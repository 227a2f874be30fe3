#include "engine/WavHeaderCheck.h"

#include "engine/DocumentLimits.h"
#include "engine/StrictXml.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace quillon
{

namespace
{
    constexpr juce::uint32 chunkName (const char (&name)[5]) noexcept
    {
        return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
               | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
    }

    bool isMetadataChunk (juce::uint32 id) noexcept
    {
        const juce::uint32 names[] = { chunkName ("bext"), chunkName ("smpl"), chunkName ("inst"), chunkName ("INST"),
                                       chunkName ("cue "), chunkName ("LIST"), chunkName ("acid"), chunkName ("Trkn"),
                                       chunkName ("axml"), chunkName ("iXML") };
        return std::find (std::begin (names), std::end (names), id) != std::end (names);
    }

    // The text of an XML metadata chunk as the reader makes it (up to its first zero byte): none, or
    // well-formed UTF-8 in the strict reader's form and within its limits. One that does not fit
    // in the memory left is refused too.
    bool isAcceptableXmlText (juce::InputStream& stream, juce::uint32 length)
    {
        try
        {
            juce::MemoryBlock text;
            stream.readIntoMemoryBlock (text, (ssize_t) length);
            const auto* bytes = static_cast<const char*> (text.getData());
            auto numBytes = text.getSize();

            if (const auto* zero = numBytes > 0 ? std::memchr (bytes, 0, numBytes) : nullptr)
                numBytes = (size_t) (static_cast<const char*> (zero) - bytes);

            if (! StrictXml::isWellFormedUtf8 (bytes, numBytes))
                return false;

            const auto string = juce::String::fromUTF8 (bytes, (int) numBytes);
            return string.trim().isEmpty() || StrictXml::findFault (string, DocumentLimits::wavMetadata).isEmpty();
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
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
            else if (isMetadataChunk (id))
            {
                // The reader allocates some at the size they claim, and walks the sub-chunks of a
                // list that runs past the end of the file for ever.
                if ((juce::int64) length > total - position)
                    return false;

                // Metadata in XML goes to JUCE's own parser.
                if ((id == chunkName ("axml") || id == chunkName ("iXML")) && ! isAcceptableXmlText (stream, length))
                    return false;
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
