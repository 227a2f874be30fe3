#pragma once

#include "engine/ProcessingHold.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

class SampleLoader;

/** The sample layer's loaded sample: stereo float audio of at most one minute, its loop points,
    its name and sample rate, with loading from WAV files and storage in the plug-in state.

    A load decodes the whole file into a new buffer first and hands it over in one step while
    block processing is held off, so a load that fails keeps the previous sample and the audio
    thread never sees a half-built one. The replaced buffer is freed on the loading thread after
    processing has resumed. Every load holds block processing off from its start until its end,
    failed or not (holds nest, see quillon::ProcessingHold).

    [audio thread] getAudio(), getLoopStart(), getLoopEnd(), getSampleRate(), inside processBlock
    (loads never overlap a block); any other thread may call them holding getLock().
    [message thread] loadSample(), loadFromXml(), clearSample(), setOwner(), setId(), or on the
    thread that restores a state; never the audio thread.
    [any thread] getLength(), isLoading(), without a lock (the sample field's timer). Not the audio
    thread: createXml(), writeWavImage(), getDisplayName(), getFilePath(), getLastLoadError() (they
    take getLock()); the loader job, on the slot's thread pool (asynchronous loads) or on the
    caller's thread.
*/
class SampleSlot
{
public:
    SampleSlot();

    /** Stops a running load (its hold ends), then frees the pool and the audio. The owner must
        still exist. */
    ~SampleSlot();

    //==============================================================================
    /** The longest sample kept, in seconds of the file's own rate; longer files are cut. */
    static constexpr int maxSeconds = 60;

    /** Highest file sample rate accepted, in Hz; a header claiming more is refused, so the
        one-minute cap also bounds memory (at most 2 x 60 s x 384 kHz floats). */
    static constexpr double maxFileSampleRate = 384000.0;

    /** Why a load or a stored sample failed when its audio found no memory. */
    static constexpr const char* notEnoughMemory = "There is not enough memory for the sample.";

    /** The most samples kept at a file sample rate (Hz): trunc(rate x 60). */
    static int getMaxLength (double fileSampleRate) noexcept;

    /** The largest WAV image a state element carries, in bytes: a full minute at the highest
        accepted rate, two 32-bit channels, plus room for the header. */
    static constexpr juce::int64 maxImageBytes = (juce::int64) (maxFileSampleRate * maxSeconds) * 2 * 4 + 65536;

    //==============================================================================
    /** [message thread] Key under which the plug-in state finds the slot and tag of its state
        element ("curTran" for the processor's slot); must be a valid XML name to be saved. */
    void setId (const juce::String& newId);
    const juce::String& getId() const noexcept { return id; }

    /** [message thread] Before any load. The block processing (the processor's) that every load
        holds off; not owned. Without an owner, loads hold nothing and the caller must keep the
        player stopped. */
    void setOwner (quillon::ProcessingHold* newOwner) noexcept { owner = newOwner; }
    quillon::ProcessingHold* getOwner() const noexcept { return owner; }

    //==============================================================================
    /** [message thread] Loads a WAV file. The path is remembered; an empty path or a file that
        does not exist changes nothing else and returns false.

        Synchronous: decodes on the calling thread and returns true only when the new sample is
        in place. Asynchronous: queues the work on the slot's thread pool (made on first use)
        and returns true when it was queued; a newer request replaces a queued one, and the
        outcome is then read with getLastLoadError() after waitForLoads().

        A file that cannot be loaded (not a WAV, unsupported encoding, truncated, no audio, a
        header that disagrees with the data) leaves the previous sample in place. */
    bool loadSample (const juce::File& file, bool async);

    /** [message thread] The same with a full path; a relative path counts as missing. */
    bool loadSample (const juce::String& fullPath, bool async);

    /** [message thread] Waits until no load is running or queued; false on timeout (ms). */
    bool waitForLoads (int timeoutMilliseconds) const;

    /** [any thread] True while a load is queued or running. */
    bool isLoading() const noexcept { return loadsInProgress.load() > 0; }

    /** [any thread] Not the audio thread. Why the most recent finished load failed; empty after a success. */
    juce::String getLastLoadError() const;

    //==============================================================================
    /** [any thread] Not the audio thread. The state element: tag = the id, attributes "FileName",
        "LoopStart", "LoopEnd", "Length" and "AudioBuffer" (a 32-bit float stereo WAV image in
        JUCE's base-64 form). Null when the slot holds no audio or has no valid id. Never an
        element without its audio: throws std::bad_alloc when the image cannot be made. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** [any thread] The message thread or the thread that restores a state. Restores the slot from its state element.
        Returns false and keeps the current sample when the element is unusable: missing or
        undecodable "AudioBuffer" (its count and text are checked before anything is allocated),
        no readable WAV image, or a "Length" that is missing, above the one-minute cap or
        different from the image's sample count. */
    bool loadFromXml (const juce::XmlElement& element);

    /** A sample read from a state element and checked, not yet in any slot. */
    class Prepared;

    /** [any thread] Not the audio thread. Reads the slot's state element as loadFromXml() does, into
        prepared, without changing the slot: a state load checks every part before it applies any.
        Fails with the reason loadFromXml() would give, or as cancelled once shouldStop (when
        given) answers true between the steps of the decode. */
    juce::Result prepareFromXml (const juce::XmlElement& element, Prepared& prepared,
                                 const std::function<bool()>& shouldStop = {});

    /** [any thread] The message thread or the thread that restores a state. Installs a sample
        prepared by prepareFromXml() as loadFromXml() would; prepared is used up. */
    bool installPrepared (Prepared&& prepared);

    /** [any thread] The message thread or the thread that restores a state. Drops the sample (a state without this slot's
        element holds no user sample). The file path is kept. */
    void clearSample();

    //==============================================================================
    /** The sample, 2 channels of getLength() samples, or null when none is loaded. See the
        class comment for which threads may call it. */
    const juce::AudioBuffer<float>* getAudio() const noexcept { return audio.get(); }
    bool hasAudio() const noexcept { return audio != nullptr; }

    /** [any thread] Samples loaded, 0 to getMaxLength (getSampleRate()); 0 when the slot is
        empty. One atomic load, so a display may poll it while loads run. */
    int getLength() const noexcept { return length.load (std::memory_order_relaxed); }

    /** First sample of the loop, 0 to getLoopEnd() - 1 (0 when empty). */
    int getLoopStart() const noexcept { return loopStart; }

    /** Index at which playback wraps or ends, 1 to getLength() - 1 (0 when fewer than 2
        samples are loaded). */
    int getLoopEnd() const noexcept { return loopEnd; }

    /** Sample rate of the loaded audio in Hz, 1 to maxFileSampleRate; 44100 before any load. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** MIDI note at which the sample sounds at its own pitch: 60. */
    double getRootNote() const noexcept { return rootNote; }

    /** [any thread] Not the audio thread. Loaded file's name without folder and extension. */
    juce::String getDisplayName() const;

    /** [any thread] Not the audio thread. The file last asked for. */
    juce::String getFilePath() const;

    /** [any thread] Not the audio thread. Writes the sample as a 32-bit float stereo WAV image (no metadata)
        at its sample rate; false when the slot is empty. */
    bool writeWavImage (juce::MemoryBlock& destination) const;

    /** Guards the sample against loads for threads other than the audio thread. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** Opens sample files; only WAV is registered. */
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** Brings loop points from a file or a state into range for a sample of numSamples:
        the end at most numSamples - 1, the start at least 0; a loop that is empty or reversed
        after that covers the whole sample (0 to numSamples - 1). */
    static void limitLoopPoints (juce::int64& start, juce::int64& end, int numSamples) noexcept;

    /** The display name for a path: the text after the last separator, without the part from
        the last dot when at least one character lies between the separator and that dot. */
    static juce::String displayNameForPath (const juce::String& path);

private:
    friend class SampleLoader;

    struct Decoded
    {
        std::unique_ptr<juce::AudioBuffer<float>> audio;
        double sampleRate = 0.0;
        int length = 0;
        juce::StringPairArray metadata;
    };

    struct Contents
    {
        std::unique_ptr<juce::AudioBuffer<float>> audio;
        double sampleRate = 44100.0;
        int length = 0, loopStart = 0, loopEnd = 0;
        juce::String displayName;
    };

    // Takes the decoded audio with loop points read from a file or a state (absent ones span the
    // whole sample), kept inside the sample.
    static Contents makeContents (Decoded&& decoded, const juce::String& loopStartText,
                                  const juce::String& loopEndText, const juce::String& displayName);

    // [any thread] The loading thread. Decodes a whole WAV stream into a new stereo buffer; requiredLength >= 0
    // demands exactly that many samples in the stream. shouldStop, asked between steps, may be empty
    // (nothing cancels).
    juce::Result decodeWav (std::unique_ptr<juce::InputStream> stream, int requiredLength,
                            const std::function<bool()>& shouldStop, Decoded& result);

    // [any thread] The loading thread. The work of one file load; true when its sample is now in place.
    bool performFileLoad (const juce::File& file, juce::uint32 ticket, const juce::ThreadPoolJob* job);

    // Swaps new contents in while processing is held; an older request than the last installed
    // one is dropped. The replaced buffer is freed after the hold ends.
    bool install (Contents&& contents, juce::uint32 ticket);
    bool installPrepared (Prepared&& prepared, juce::uint32 ticket);
    void setLoadResult (const juce::String& error, juce::uint32 ticket);

    // A load's hold on the owner: begun when the load is requested, ended once when it finishes.
    quillon::ProcessingHold* beginLoad();
    void endLoad (quillon::ProcessingHold* held);

    bool writeWavImageLocked (juce::MemoryBlock& destination) const;

    //==============================================================================
    juce::String id, displayName, filePath, lastLoadError;
    int loopStart = 0, loopEnd = 0;
    std::atomic<int> length { 0 };
    std::unique_ptr<juce::AudioBuffer<float>> audio;
    double sampleRate = 44100.0;
    const double rootNote = 60.0;

    juce::AudioFormatManager formatManager;
    quillon::ProcessingHold* owner = nullptr;
    juce::CriticalSection lock;

    std::atomic<int> loadsInProgress { 0 };
    std::atomic<juce::uint32> nextTicket { 0 };
    juce::uint32 installedTicket = 0, resultTicket = 0; // guarded by lock

    std::unique_ptr<juce::ThreadPool> threadPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSlot)
};

//==============================================================================
class SampleSlot::Prepared
{
public:
    Prepared() = default;
    Prepared (Prepared&&) = default;
    Prepared& operator= (Prepared&&) = default;

    /** True until prepareFromXml() has put a sample here. */
    bool isEmpty() const noexcept { return contents.audio == nullptr; }

private:
    friend class SampleSlot;
    Contents contents;

    JUCE_DECLARE_NON_COPYABLE (Prepared)
};
