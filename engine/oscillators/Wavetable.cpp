#include "Wavetable.h"

#include "engine/NumberText.h"
#include "engine/RegularFile.h"
#include "engine/StrictBase64.h"
#include "engine/WavHeaderCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon
{

namespace
{
    // Room past the last sample, so a reader one past the end still meets zeros.
    constexpr int guardSamples = 16;

    // RIFF header, the smallest "fmt " chunk and the "data" chunk header.
    constexpr juce::int64 minimalWavHeaderBytes = 44;
} // namespace

//==============================================================================
struct Wavetable::Buffer
{
    explicit Buffer (int numSamples)
        : storage ((size_t) numSamples + guardSamples + 4, true),
          samples (alignedStart (storage.get()))
    {
    }

    static float* alignedStart (float* block) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t> (block);
        return reinterpret_cast<float*> ((address + 15) & ~(std::uintptr_t) 15);
    }

    juce::HeapBlock<float, true> storage; // throws when memory runs out, rather than answering null
    float* samples;
};

//==============================================================================
Wavetable::Wavetable()
    : Wavetable (juce::String())
{
}

Wavetable::Wavetable (const juce::String& slotName)
    : name (slotName)
{
    publish (std::make_shared<Buffer> (defaultSize), false);
    size = defaultSize;
}

Wavetable::~Wavetable()
{
    listeners.clear();
}

//==============================================================================
template <typename Function>
void Wavetable::withAudioHeldOff (Function&& function)
{
    if (callbackLock != nullptr)
    {
        const juce::ScopedLock sl (*callbackLock);
        function();
    }
    else
    {
        function();
    }
}

void Wavetable::publish (std::shared_ptr<Buffer> newBuffer, bool isBorrowed)
{
    jassert (newBuffer != nullptr);
    std::shared_ptr<Buffer> old;

    withAudioHeldOff ([&] {
        old = std::move (buffer);
        buffer = std::move (newBuffer);
        data = buffer->samples;
        borrowed = isBorrowed;
    });

    // old goes out of scope here, after the lock: the audio thread can no longer reach it.
}

void Wavetable::setData (const float* values, int count)
{
    if (count < 0 || count > maxSize)
    {
        jassertfalse;
        return;
    }

    const auto copyInto = [values, count] (float* dest) {
        for (int i = 0; i < count; ++i)
        {
            const auto v = values != nullptr ? values[i] : 0.0f;
            dest[i] = std::isfinite (v) ? v : 0.0f;
        }
    };

    if (buffer == nullptr || count != size || borrowed)
    {
        // Built whole before the swap; a borrowed buffer belongs to another table too, so it is
        // never written through.
        auto fresh = std::make_shared<Buffer> (count);
        copyInto (fresh->samples);

        std::shared_ptr<Buffer> old;

        withAudioHeldOff ([&] {
            old = std::move (buffer);
            buffer = std::move (fresh);
            data = buffer->samples;
            size = count;
            borrowed = false;
        });
    }
    else
    {
        withAudioHeldOff ([&] { copyInto (buffer->samples); });
    }
}

void Wavetable::copyFrom (const Wavetable& other)
{
    if (&other == this)
        return;

    auto shared = other.buffer;
    std::shared_ptr<Buffer> old;

    withAudioHeldOff ([&] {
        old = std::move (buffer);
        buffer = std::move (shared);
        data = buffer->samples;
        size = other.size;
        borrowed = true;
    });

    numFrames = other.numFrames;
    displayName = other.displayName;
    selectableNames = other.selectableNames;
    expansion = other.expansion;
    folder = other.folder;
}

//==============================================================================
void Wavetable::loadByName (const juce::String& tableName)
{
    if (locked)
        return;

    if (folder == juce::File())
        loadFromFile (tableName + ".wav");
    else
        loadFromFile (folder.getChildFile (tableName + ".wav").getFullPathName());
}

juce::String Wavetable::fileNameWithoutExtension (const juce::String& path)
{
    const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    auto fileName = path.substring (separator + 1);
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 ? fileName.substring (0, dot) : fileName;
}

bool Wavetable::loadFromFile (const juce::String& path)
{
    return load (path, folder);
}

bool Wavetable::loadFromFile (const juce::String& path, const juce::File& contentFolder)
{
    return load (path, contentFolder);
}

bool Wavetable::load (const juce::String& path, const juce::File& contentFolder)
{
    if (locked)
        return false;

    // Paths from a state may be anything; juce::File only ever sees absolute ones.
    const bool absolute = path.isNotEmpty() && juce::File::isAbsolutePath (path);
    const auto file = absolute ? juce::File (path) : juce::File();

    const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const auto dot = path.lastIndexOfChar ('.');
    const bool wavExtension = dot > separator && path.substring (dot) == ".wav";

    if (absolute && RegularFile::exists (file) && wavExtension)
    {
        const auto base = contentFolder.getFullPathName();

        if (base.isNotEmpty() && file.isAChildOf (contentFolder))
            relativePath = path.substring (base.length() + 1);
        else
            relativePath = file.getFileName();

        const auto refuse = [this] {
            missing = true;
            sendChangeMessage();
            return false;
        };

        // A file that does not fit in the memory left is refused like any other.
        try
        {
            auto stream = std::make_unique<juce::FileInputStream> (file);

            // A wavetable reads one channel; a header claiming more than any file needs is
            // refused before the reader sees it.
            if (! stream->openedOk() || ! WavHeaderCheck::isAcceptable (*stream, 64))
                return refuse();

            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

            if (reader == nullptr || reader->numChannels < 1 || reader->bitsPerSample < 1)
                return refuse();

            const auto length = reader->lengthInSamples;
            const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) ((reader->bitsPerSample + 7) / 8);

            // The header's length never sizes an allocation on its own: it must fit in the file
            // and under the cap.
            if (length < 0 || length > maxSize || length * frameBytes > file.getSize() - minimalWavHeaderBytes)
                return refuse();

            const auto numSamples = length > shortFileTableSize ? (int) length : shortFileTableSize;
            juce::AudioBuffer<float> samples (1, numSamples);
            samples.clear();

            if (length > shortFileTableSize)
            {
                // read() fills every channel of the buffer; ours has one, so only the first file
                // channel lands in it.
                if (! reader->read (&samples, 0, numSamples, 0, true, false))
                    return refuse();
            }

            setData (samples.getReadPointer (0), numSamples);
        }
        catch (const std::bad_alloc&)
        {
            return refuse();
        }

        displayName = fileNameWithoutExtension (path);
        missing = false;
        return true;
    }

    const auto baseName = fileNameWithoutExtension (path);

    if (baseName.isNotEmpty() && ! (absolute && file.isDirectory()))
    {
        displayName = baseName + "-MISSING";
        missing = true;
        sendChangeMessage();
    }

    return false;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Wavetable::createXml() const
{
    jassert (juce::XmlElement::isValidXmlName (name));
    auto element = std::make_unique<juce::XmlElement> (juce::XmlElement::isValidXmlName (name) ? name : juce::String ("Wavetable"));

    element->setAttribute ("size", size);
    element->setAttribute ("name", displayName);

    const juce::MemoryBlock block (data, (size_t) size * sizeof (float));
    element->setAttribute ("wavetable", block.toBase64Encoding());
    return element;
}

bool Wavetable::decodeXml (const juce::XmlElement& element, Decoded& result)
{
    juce::MemoryBlock block;

    if (! StrictBase64::decode (element.getStringAttribute ("wavetable"), block, (juce::uint64) maxSize * sizeof (float)))
        return false;

    const auto count = element.hasAttribute ("size") ? NumberText::readInt (element.getStringAttribute ("size")) : 0;

    if (count < 0 || count > maxSize || (size_t) count * sizeof (float) > block.getSize())
        return false;

    result.values.assign ((size_t) count, 0.0f);

    // An empty table decodes to an empty block whose data pointer is null, which memcpy may not see.
    if (count > 0)
        std::memcpy (result.values.data(), block.getData(), (size_t) count * sizeof (float));

    result.name = element.getStringAttribute ("name");
    return true;
}

void Wavetable::apply (const Decoded& decoded)
{
    displayName = decoded.name;
    setData (decoded.values.data(), (int) decoded.values.size());
    missing = false;
    sendChangeMessage();
}

bool Wavetable::loadFromXml (const juce::XmlElement& element)
{
    Decoded decoded;

    if (! decodeXml (element, decoded))
        return false;

    apply (decoded);
    return true;
}

//==============================================================================
void Wavetable::sendChangeMessage()
{
    // Last added first; a listener removed by an earlier one is skipped.
    listeners.call ([this] (Listener& l) { l.wavetableChanged (this); });
}

} // namespace quillon
