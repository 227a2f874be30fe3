#include "SampleInputSource.h"

#include "engine/samples/SampleSlot.h"

#include <algorithm>
#include <cstring>

namespace quillon
{

SampleInputSource::SampleInputSource (const SampleSlot* slotToServe)
    : slot (slotToServe),
      hash (slotToServe != nullptr ? hashSample (*slotToServe) : 0)
{
}

juce::InputStream* SampleInputSource::createInputStream()
{
    return writeWavToMemory().release();
}

juce::InputStream* SampleInputSource::createInputStreamFor (const juce::String&)
{
    return writeWavToMemory().release();
}

std::unique_ptr<juce::MemoryInputStream> SampleInputSource::writeWavToMemory() const
{
    if (slot == nullptr)
        return {};

    // An exception would leave JUCE's thumbnail half made, or end its thread.
    try
    {
        juce::MemoryBlock image;

        if (! slot->writeWavImage (image))
            return {};

        return std::make_unique<juce::MemoryInputStream> (std::move (image));
    }
    catch (...)
    {
        return {};
    }
}

juce::int64 SampleInputSource::hashSample (const SampleSlot& slot)
{
    const juce::ScopedLock sl (slot.getLock());

    // FNV-1a steps over the name's own 64-bit hash, the length, the rate and up to 64 evenly
    // spaced samples of each channel: cheap enough for the message thread, and enough to tell
    // apart samples that merely share a name.
    auto h = (juce::uint64) slot.getDisplayName().hashCode64();

    const auto mix = [&h] (juce::uint64 value) {
        for (int i = 0; i < 8; ++i)
        {
            h ^= (value >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    };

    const auto* audio = slot.getAudio();
    const auto length = audio != nullptr ? std::min (slot.getLength(), audio->getNumSamples()) : 0;
    mix ((juce::uint64) length);

    const auto rate = slot.getSampleRate();
    juce::uint64 rateBits = 0;
    std::memcpy (&rateBits, &rate, sizeof (rateBits));
    mix (rateBits);

    if (length > 0)
    {
        constexpr int numProbes = 64;

        for (int channel = 0; channel < audio->getNumChannels(); ++channel)
        {
            for (int i = 0; i < numProbes; ++i)
            {
                const auto value = audio->getSample (channel, (int) ((juce::int64) i * (length - 1) / (numProbes - 1)));
                juce::uint32 bits = 0;
                std::memcpy (&bits, &value, sizeof (bits));
                mix (bits);
            }
        }
    }

    return (juce::int64) h;
}

} // namespace quillon
