#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Wraps a stream and notices when a read, once armed, returns fewer bytes than asked for.

    A WAV reader fills the missing part of a cut-off file with silence and reports success; the
    sample slot arms this check before reading sample data so that a file whose header promises
    more audio than the file holds is refused instead of loading with a silent tail.

    [any thread] Used by one thread at a time (the thread that loads a sample).
*/
class ShortReadCheckingInputStream : public juce::InputStream
{
public:
    explicit ShortReadCheckingInputStream (std::unique_ptr<juce::InputStream> sourceToUse)
        : source (std::move (sourceToUse))
    {
        jassert (source != nullptr);
    }

    /** From now on, any read that comes back short marks the stream as truncated. */
    void arm() noexcept { armed = true; }

    /** True once an armed read came back short. */
    bool hasHitShortRead() const noexcept { return shortRead; }

    //==============================================================================
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto numRead = source->read (destBuffer, maxBytesToRead);

        if (armed && numRead < maxBytesToRead)
            shortRead = true;

        return numRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false, shortRead = false;

    JUCE_DECLARE_NON_COPYABLE (ShortReadCheckingInputStream)
};
