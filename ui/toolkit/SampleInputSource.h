#pragma once

#include <juce_core/juce_core.h>

class SampleSlot;

namespace quillon
{

/** Serves the sample held in memory by a sample slot (restored from a saved state or loaded
    earlier) as a WAV stream, so a juce::AudioThumbnail can draw it like a file.

    The stream is a 32-bit float WAV image of the whole sample at the slot's sample rate, made
    when a stream is asked for. The hash that keys the thumbnail cache is taken once, when the
    source is made: the sample's name mixed with its length, its sample rate and a fingerprint of
    its audio, so two different samples that share a name never share a cached thumbnail.

    Threads: made on the [message thread]; createInputStream() runs on the thumbnail cache's
    thread while the audio thread may play the slot (the slot's lock guards the copy, which the
    audio thread never takes). The slot must outlive the source.
*/
class SampleInputSource : public juce::InputSource
{
public:
    /** The slot to serve; null serves nothing. */
    explicit SampleInputSource (const SampleSlot* slotToServe);

    /** [any thread but audio] A new stream over the WAV image, or null when the slot is empty or
        the image does not fit in the memory left (the thumbnail then draws nothing). Throws
        nothing: JUCE's thumbnail calls it, on its own thread too, and expects null for a stream
        that cannot be made. */
    juce::InputStream* createInputStream() override;

    /** The same as createInputStream(): a slot has no related items. */
    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override;

    /** The cache key described above; the same sample always gives the same key. */
    juce::int64 hashCode() const override { return hash; }

    /** [any thread but audio] Writes the slot's whole sample as a 32-bit float WAV image (no
        metadata) into memory and answers a stream that owns the bytes; null when the slot holds
        no audio or the image does not fit in the memory left. Throws nothing. */
    std::unique_ptr<juce::MemoryInputStream> writeWavToMemory() const;

    /** [any thread but audio] The cache key of the sample a slot holds now. */
    static juce::int64 hashSample (const SampleSlot& slot);

private:
    const SampleSlot* slot;
    const juce::int64 hash;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleInputSource)
};

} // namespace quillon
