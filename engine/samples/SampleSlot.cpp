/*
 * Loads WAV audio into a two-channel float buffer, either from a file (inline, or as a job on a
 * thread pool made on first use) or from a base-64 WAV image in a state element, and writes it
 * back out the same way. Every path goes through decodeWav, which checks the header, rate, format
 * and size before allocating, reads in steps that can be cancelled, and limits float data.
 * makeContents then brings the loop points into range, and install swaps the result in under the
 * owner's processing hold and the lock. Each request takes a number from the atomic nextTicket, so
 * a load that finishes late cannot replace a newer sample or overwrite a newer outcome. beginLoad
 * and endLoad count the loads in progress, which waitForLoads polls.
 */
#include "engine/samples/SampleSlot.h"

#include "engine/samples/SampleLoader.h"
#include "engine/samples/ShortReadCheckingInputStream.h"
#include "engine/NumberText.h"
#include "engine/RegularFile.h"
#include "engine/StrictBase64.h"
#include "engine/WavHeaderCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// More channels than any sample needs; the cap keeps hostile headers (up to 65535 channels)
// away from the WAV reader, whose fixed-size scratch buffer cannot hold such a frame.
constexpr int maxFileChannels = 64;

// Float sample data beyond this (60 dB above full scale) is limited, so that gains and drive
// downstream stay finite.
constexpr float maxSampleMagnitude = 1000.0f;

// Frames read per step of a load; between steps a pool job checks whether it should stop.
constexpr int framesPerReadStep = 65536;

// True only for a count that is positive and fits in an int. For example, 0 and 2^31 both fail, so
// the later cast to int in prepareFromXml keeps its value.
bool isUsableLength (juce::int64 v) noexcept
{
    return v > 0 && v <= (juce::int64) std::numeric_limits<int>::max();
}

} // namespace

//==============================================================================
SampleSlot::SampleSlot()
{
    // WAV is the only registered format, so createReaderFor in decodeWav opens nothing else.
    formatManager.registerFormat (new juce::WavAudioFormat(), true);
}

SampleSlot::~SampleSlot()
{
    // The pool's jobs end their holds as they are deleted, while the owner still exists.
    if (threadPool != nullptr)
    {
        // Interrupts running jobs and waits up to 10000 ms for them before the pool is destroyed.
        threadPool->removeAllJobs (true, 10000);
        threadPool.reset();
    }
}

int SampleSlot::getMaxLength (double fileSampleRate) noexcept
{
    // Written as a negated comparison so that NaN, zero and negative rates all give 0.
    if (! (fileSampleRate > 0.0))
        return 0;

    // Floors rate x 60 in double and caps it at INT_MAX before the cast. For example, 44100 Hz
    // gives 2,646,000 and 384000 Hz gives 23,040,000.
    return (int) std::min ((double) std::numeric_limits<int>::max(), std::floor (fileSampleRate * maxSeconds));
}

void SampleSlot::setId (const juce::String& newId)
{
    const juce::ScopedLock sl (lock);
    id = newId;
}

//==============================================================================
bool SampleSlot::loadSample (const juce::String& fullPath, bool async)
{
    // The path is still recorded, so getFilePath reports what was asked for.
    if (fullPath.isEmpty() || ! juce::File::isAbsolutePath (fullPath))
    {
        {
            const juce::ScopedLock sl (lock);
            filePath = fullPath;
        }

        // A fresh ticket makes this failure newer than any load still running, whose later outcome
        // setLoadResult then ignores.
        setLoadResult ("The file does not exist.", ++nextTicket);
        return false;
    }

    return loadSample (juce::File (fullPath), async);
}

bool SampleSlot::loadSample (const juce::File& file, bool async)
{
    {
        const juce::ScopedLock sl (lock);
        filePath = file.getFullPathName();
    }

    // The ticket is taken before the checks, so the failures below also count as the newest
    // result.
    const auto ticket = ++nextTicket;

    if (file == juce::File() || ! file.exists() || file.isDirectory())
    {
        setLoadResult ("The file does not exist.", ticket);
        return false;
    }

    // Opening a named pipe or a device could wait for ever.
    if (! quillon::RegularFile::exists (file))
    {
        setLoadResult ("The file is not a regular file.", ticket);
        return false;
    }

    if (! async)
    {
        // Runs the loader job inline on the calling thread; success is read from the job
        // afterwards.
        SampleLoader job (*this, file, ticket);
        job.runJob();
        return job.hasSucceeded();
    }

    // The new job takes its hold before older queued ones are removed (ending theirs), so
    // processing stays held off throughout.
    auto job = std::make_unique<SampleLoader> (*this, file, ticket);

    if (threadPool == nullptr)
        threadPool = std::make_unique<juce::ThreadPool>();

    // Drops queued jobs without interrupting or waiting for a running one. That job's older ticket
    // makes install refuse its result if this newer one installs first.
    threadPool->removeAllJobs (false, 0);
    // True hands the job to the pool, which deletes it when it finishes.
    threadPool->addJob (job.release(), true);
    return true;
}

bool SampleSlot::waitForLoads (int timeoutMilliseconds) const
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    // Polls once a millisecond until the count reaches zero or the deadline passes.
    while (loadsInProgress.load() > 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

juce::String SampleSlot::getLastLoadError() const
{
    const juce::ScopedLock sl (lock);
    return lastLoadError;
}

void SampleSlot::setLoadResult (const juce::String& error, juce::uint32 ticket)
{
    const juce::ScopedLock sl (lock);

    // Loads may finish out of order; the outcome reported is that of the newest request.
    if (ticket < resultTicket)
        return;

    // Ticket numbers keep rising. For example, ticket 3 finishing after ticket 5 has reported is
    // ignored, while an equal ticket may report again.
    resultTicket = ticket;
    lastLoadError = error;
}

quillon::ProcessingHold* SampleSlot::beginLoad()
{
    // The count rises before the hold begins, so isLoading is true for the whole hold. The owner
    // is read once and returned, so endLoad releases the same object.
    ++loadsInProgress;
    auto* held = owner;

    if (held != nullptr)
        held->beginProcessingHold();

    return held;
}

void SampleSlot::endLoad (quillon::ProcessingHold* held)
{
    if (held != nullptr)
        held->endProcessingHold();

    // Lowered only after the hold ends, so when waitForLoads returns true no load is still holding
    // processing off.
    --loadsInProgress;
}

//==============================================================================
SampleSlot::Contents SampleSlot::makeContents (Decoded&& decoded, const juce::String& loopStartText,
                                               const juce::String& loopEndText, const juce::String& displayName)
{
    juce::int64 start = loopStartText.isNotEmpty() ? quillon::NumberText::readInt64 (loopStartText) : 0;
    // Missing text spans the whole sample. For example, 1000 samples with no loop text give 0 to
    // 999 before limiting.
    juce::int64 end = loopEndText.isNotEmpty() ? quillon::NumberText::readInt64 (loopEndText) : (juce::int64) decoded.length - 1;
    limitLoopPoints (start, end, decoded.length);

    Contents contents;
    contents.audio = std::move (decoded.audio);
    contents.sampleRate = decoded.sampleRate;
    contents.length = decoded.length;
    // After limiting, both points lie within 0 to length - 1, so the casts to int keep their
    // values.
    contents.loopStart = (int) start;
    contents.loopEnd = (int) end;
    contents.displayName = displayName;
    return contents;
}

juce::Result SampleSlot::decodeWav (std::unique_ptr<juce::InputStream> stream, int requiredLength,
                                    const std::function<bool()>& shouldStop, Decoded& result)
{
    if (stream == nullptr)
        return juce::Result::fail ("The file could not be opened.");

    const auto totalBytes = stream->getTotalLength();

    if (totalBytes <= 0)
        return juce::Result::fail ("The file is empty.");

    // The raw header is checked, with the channel cap, before any reader is built from it.
    if (! quillon::WavHeaderCheck::isAcceptable (*stream, maxFileChannels))
        return juce::Result::fail ("The file's sample format is not supported.");

    // The checker is kept as a raw pointer so it can be queried after each read. The reader owns
    // it and outlives every use here.
    auto* checker = new ShortReadCheckingInputStream (std::move (stream));
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::unique_ptr<juce::InputStream> (checker)));

    if (reader == nullptr)
        return juce::Result::fail ("The file is not a readable WAV file.");

    const auto rate = reader->sampleRate;
    const auto numChannels = (int) reader->numChannels;
    const auto bits = (int) reader->bitsPerSample;

    // The negated range test also rejects a NaN rate.
    if (! (rate >= 1.0 && rate <= maxFileSampleRate))
        return juce::Result::fail ("The file's sample rate is not supported.");

    // Accepts integer data of 8, 16, 24 or 32 bits, and float data only at 32 bits.
    if (numChannels < 1 || numChannels > maxFileChannels
        || ! (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        || (reader->usesFloatingPointData && bits != 32))
        return juce::Result::fail ("The file's sample format is not supported.");

    const auto numFrames = reader->lengthInSamples;

    if (numFrames <= 0)
        return juce::Result::fail ("The file holds no audio.");

    // Checked before anything is allocated: a header may claim far more audio than the file has.
    const auto bytesPerFrame = (juce::int64) numChannels * bits / 8;

    // Dividing instead of multiplying keeps the test clear of overflow.
    if (numFrames > totalBytes / bytesPerFrame)
        return juce::Result::fail ("The file is shorter than its header says.");

    const auto maxLength = getMaxLength (rate);

    // Only state images pass a required length, so a stored sample is never silently cut: it must
    // match exactly and lie within the cap.
    if (requiredLength >= 0 && (numFrames != requiredLength || requiredLength > maxLength))
        return juce::Result::fail ("The stored length does not match the audio.");

    // File loads beyond the cap are cut. For example, 90 s at 48 kHz keeps 2,880,000 frames.
    const auto numToRead = (int) std::min (numFrames, (juce::int64) maxLength);

    if (numToRead <= 0)
        return juce::Result::fail ("The file holds no audio.");

    std::unique_ptr<juce::AudioBuffer<float>> buffer;

    try
    {
        // The buffer always has two channels, whatever the file's count; a failed allocation
        // becomes a result instead of an exception.
        buffer = std::make_unique<juce::AudioBuffer<float>> (2, numToRead);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail (notEnoughMemory);
    }

    buffer->clear();
    checker->arm();

    // Reading 150000 frames takes steps at 0, 65536 and 131072, of 65536, 65536 and 18928 frames,
    // with a stop check before each.
    for (int start = 0; start < numToRead; start += framesPerReadStep)
    {
        if (shouldStop != nullptr && shouldStop())
            return juce::Result::fail ("The load was cancelled.");

        const auto num = std::min (framesPerReadStep, numToRead - start);

        // Each step writes to the same frame offset it reads from. A failed read and a short read
        // seen by the checker both count as truncation.
        if (! reader->read (buffer.get(), start, num, start, true, true) || checker->hasHitShortRead())
            return juce::Result::fail ("The file is shorter than its header says.");
    }

    if (reader->usesFloatingPointData)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* data = buffer->getWritePointer (channel);

            for (int i = 0; i < numToRead; ++i)
                data[i] = std::isfinite (data[i]) ? juce::jlimit (-maxSampleMagnitude, maxSampleMagnitude, data[i])
                                                  : 0.0f;
        }
    }

    result.audio = std::move (buffer);
    result.sampleRate = rate;
    result.length = numToRead;
    // The reader's metadata is kept so performFileLoad can take the loop points from it.
    result.metadata = reader->metadataValues;
    return juce::Result::ok();
}

bool SampleSlot::performFileLoad (const juce::File& file, juce::uint32 ticket, const juce::ThreadPoolJob* job)
{
    Decoded decoded;
    // Only a pool job can cancel; the inline load passes a null job and always runs to the end. -1
    // means any length is accepted.
    const auto result = decodeWav (
        file.createInputStream(), -1, [job] { return job != nullptr && job->shouldExit(); }, decoded);

    if (result.failed())
    {
        setLoadResult (result.getErrorMessage(), ticket);
        return false;
    }

    const auto& metadata = decoded.metadata;
    const auto loopStartText = metadata.containsKey ("Loop0Start") ? metadata.getValue ("Loop0Start", {}) : juce::String();
    // Absent keys become empty text, which makeContents reads as spanning the whole sample.
    const auto loopEndText = metadata.containsKey ("Loop0End") ? metadata.getValue ("Loop0End", {}) : juce::String();
    auto contents = makeContents (std::move (decoded), loopStartText, loopEndText, displayNameForPath (file.getFullPathName()));

    // Fails only when a request with a newer ticket has already installed.
    if (! install (std::move (contents), ticket))
    {
        setLoadResult ("A newer load replaced this one.", ticket);
        return false;
    }

    setLoadResult ({}, ticket);
    return true;
}

bool SampleSlot::install (Contents&& contents, juce::uint32 ticket)
{
    // Declared outside the locked block so that the old buffer is destroyed after both the hold
    // and the lock are released.
    std::unique_ptr<juce::AudioBuffer<float>> replaced;

    {
        // The hold is taken before the lock; both end together at the close of this block.
        const quillon::ProcessingHold::Scoped hold (owner);
        const juce::ScopedLock sl (lock);

        // For example, ticket 4 arriving after ticket 6 was installed changes nothing and returns
        // false.
        if (ticket < installedTicket)
            return false;

        installedTicket = ticket;
        replaced = std::move (audio);
        audio = std::move (contents.audio);
        sampleRate = contents.sampleRate;
        length = contents.length;
        loopStart = contents.loopStart;
        loopEnd = contents.loopEnd;
        displayName = std::move (contents.displayName);
    }

    // 'replaced' is freed here, after processing has resumed, on the loading thread.
    return true;
}

//==============================================================================
void SampleSlot::limitLoopPoints (juce::int64& start, juce::int64& end, int numSamples) noexcept
{
    // With 0 or 1 samples there is no loop, so both points are 0.
    if (numSamples <= 1)
    {
        start = 0;
        end = 0;
        return;
    }

    // For numSamples 1000, start -5 and end 5000 give 0 and 999, while start 700 and end 300
    // reverse and become 0 to 999.
    end = std::min (end, (juce::int64) numSamples - 1);
    start = std::max (start, (juce::int64) 0);

    if (end <= start)
    {
        start = 0;
        end = numSamples - 1;
    }
}

juce::String SampleSlot::displayNameForPath (const juce::String& path)
{
    // With no separator, lastIndexOfChar gives -1, so the whole path is kept. For example,
    // "/a/b/kick.wav" gives "kick", while ".hidden" stays whole because its dot is at index 0.
    const auto name = path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 1 ? name.substring (0, dot) : name;
}

juce::String SampleSlot::getDisplayName() const
{
    const juce::ScopedLock sl (lock);
    return displayName;
}

juce::String SampleSlot::getFilePath() const
{
    const juce::ScopedLock sl (lock);
    return filePath;
}

//==============================================================================
bool SampleSlot::writeWavImage (juce::MemoryBlock& destination) const
{
    const juce::ScopedLock sl (lock);
    return writeWavImageLocked (destination);
}

bool SampleSlot::writeWavImageLocked (juce::MemoryBlock& destination) const
{
    // Emptied first, so the empty-slot return leaves nothing behind.
    destination.reset();

    if (audio == nullptr || length <= 0)
        return false;

    // The whole image is made room for before the writer exists, and the audio goes in in pieces:
    // a block that JUCE's stream had to grow could fail halfway, leave the block without its data
    // and the writer's closing header written into nothing. Here memory running out fails at once,
    // by an exception, with nothing written.
    constexpr int framesPerPiece = 32768;
    constexpr size_t roomForHeader = 4096;
    const auto numFrames = length.load();
    // For example, 48000 frames reserve 48000 x 2 x 4 + 4096 = 388,096 bytes.
    destination.setSize ((size_t) numFrames * 2 * sizeof (float) + roomForHeader);

    juce::WavAudioFormat wav;
    // False makes the stream write from the start of the block instead of appending after the
    // reserved size.
    auto stream = std::make_unique<juce::MemoryOutputStream> (destination, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
    {
        // The writer was not created, so the stream is still owned here; it is deleted before the
        // block is emptied.
        stream.reset();
        destination.reset();
        return false;
    }

    stream.release(); // the writer owns it now
    bool written = true;

    // Writing stops at the first piece that fails.
    for (int start = 0; written && start < numFrames; start += framesPerPiece)
        written = writer->writeFromAudioSampleBuffer (*audio, start, std::min (framesPerPiece, numFrames - start));

    writer.reset(); // completes the header and trims the block to the bytes written
    return written;
}

std::unique_ptr<juce::XmlElement> SampleSlot::createXml() const
{
    const juce::ScopedLock sl (lock);

    // An empty slot or an id that cannot be a tag gives a null element, and no image is built.
    if (audio == nullptr || ! juce::XmlElement::isValidXmlName (id))
        return {};

    juce::MemoryBlock image;

    // A state saved without its sample would be taken for a whole one and lose the user's sound:
    // an image that cannot be made (memory running out) fails the whole state instead.
    if (! writeWavImageLocked (image))
        throw std::bad_alloc();

    auto element = std::make_unique<juce::XmlElement> (id);
    element->setAttribute ("FileName", displayName);
    element->setAttribute ("LoopStart", loopStart);
    element->setAttribute ("LoopEnd", loopEnd);
    element->setAttribute ("Length", length.load());
    element->setAttribute ("AudioBuffer", image.toBase64Encoding());
    return element;
}

juce::Result SampleSlot::prepareFromXml (const juce::XmlElement& element, Prepared& prepared,
                                         const std::function<bool()>& shouldStop)
{
    juce::MemoryBlock image;

    // The cap bounds the decoded size at 384000 x 60 x 2 x 4 + 65536 = 184,385,536 bytes. An image
    // that decodes to nothing also fails.
    if (! quillon::StrictBase64::decode (element.getStringAttribute ("AudioBuffer"), image, (juce::uint64) maxImageBytes)
        || image.getSize() == 0)
        return juce::Result::fail ("The stored sample data does not decode.");

    const auto statedLength = quillon::NumberText::readInt64 (element.getStringAttribute ("Length"));

    // Presence is checked too, so the parsed value counts only when the attribute exists.
    if (! element.hasAttribute ("Length") || ! isUsableLength (statedLength))
        return juce::Result::fail ("The stored length does not match the audio.");

    Decoded decoded;
    // The stream reads the image in place, which outlives the decode. The stated length becomes
    // the required length, so any mismatch fails.
    const auto result = decodeWav (std::make_unique<juce::MemoryInputStream> (image, false),
                                   (int) statedLength, shouldStop, decoded);

    if (result.failed())
        return result;

    prepared.contents = makeContents (std::move (decoded), element.getStringAttribute ("LoopStart"),
                                      element.getStringAttribute ("LoopEnd"), element.getStringAttribute ("FileName"));
    return juce::Result::ok();
}

bool SampleSlot::installPrepared (Prepared&& prepared, juce::uint32 ticket)
{
    if (! install (std::move (prepared.contents), ticket))
    {
        setLoadResult ("A newer load replaced this one.", ticket);
        return false;
    }

    setLoadResult ({}, ticket);
    return true;
}

bool SampleSlot::installPrepared (Prepared&& prepared)
{
    // The public form takes a fresh ticket, so it outranks every earlier request.
    return installPrepared (std::move (prepared), ++nextTicket);
}

bool SampleSlot::loadFromXml (const juce::XmlElement& element)
{
    const auto ticket = ++nextTicket;

    // The decode runs with processing held off and the loading flag set, as every load does.
    struct LoadScope
    {
        // The hold begins in the constructor and ends in the destructor, so every return path,
        // including an exception, ends it exactly once.
        explicit LoadScope (SampleSlot& s) : slot (s), held (s.beginLoad()) {}
        ~LoadScope() { slot.endLoad (held); }

        SampleSlot& slot;
        quillon::ProcessingHold* held;
        JUCE_DECLARE_NON_COPYABLE (LoadScope)
    };

    const LoadScope scope (*this);

    Prepared prepared;
    const auto result = prepareFromXml (element, prepared);

    if (result.failed())
    {
        setLoadResult (result.getErrorMessage(), ticket);
        return false;
    }

    return installPrepared (std::move (prepared), ticket);
}

void SampleSlot::clearSample()
{
    const auto ticket = ++nextTicket;

    // Empty contents with the current rate: after install, audio is null and length is 0 while
    // getSampleRate is unchanged.
    Contents contents;

    {
        const juce::ScopedLock sl (lock);
        contents.sampleRate = sampleRate;
    }

    install (std::move (contents), ticket);
}
