#include "OrbAudioProcessor.h"

#include "engine/DocumentLimits.h"
#include "engine/NumberText.h"
#include "engine/RegularFile.h"
#include "engine/StrictXml.h"

#include <limits>
#include <new>

namespace quillon
{

OrbAudioProcessor::OrbAudioProcessor (PluginState::LookAndFeelFactory createDefaultLookAndFeel)
    // No audio input: the instrument only generates. An input bus it never reads would cost every
    // block in a VST3 host an allocation (JUCE's wrapper copies each input bus's channel map per
    // block).
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      pluginState (*this, createDefaultLookAndFeel)
{
    pluginState.addListener (this);
}

OrbAudioProcessor::~OrbAudioProcessor()
{
    pluginState.removeListener (this);
}

const juce::String OrbAudioProcessor::getName() const
{
    return "Quillon Vorlune II";
}

const juce::String OrbAudioProcessor::getProgramName (int)
{
    // VST3 hosts refuse a program with an empty name; a state saved without a preset name still
    // leaves the preset name itself empty.
    const auto name = pluginState.getPresetName();
    return name.isNotEmpty() ? name : juce::String ("Init");
}

const juce::String OrbAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String OrbAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

void OrbAudioProcessor::beginProcessingHold()
{
    const juce::ScopedLock sl (getCallbackLock());

    if (processingHolds++ == 0)
        suspendProcessing (true);
}

void OrbAudioProcessor::endProcessingHold()
{
    const juce::ScopedLock sl (getCallbackLock());

    if (processingHolds <= 0)
        return;

    if (--processingHolds == 0)
    {
        processingResumed();
        suspendProcessing (false);
    }
}

double OrbAudioProcessor::convertLegacyParameterValue (const juce::String&, double value)
{
    return value;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> OrbAudioProcessor::readStateChunk (const void* data, int sizeInBytes, juce::String* errorMessage)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
    {
        if (errorMessage != nullptr)
            *errorMessage = "the chunk is not a state";

        return {};
    }

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (stringLength <= 0)
    {
        if (errorMessage != nullptr)
            *errorMessage = "the chunk holds no text";

        return {};
    }

    // The text ends at its terminator or at the end of the chunk, whichever comes first. A host
    // hands over chunks of any size: the state's limits bound what reading one costs.
    return StrictXml::parseUtf8 (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, stringLength),
                                 DocumentLimits::state, errorMessage);
}

//==============================================================================
void OrbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The host's call: nothing may be thrown back into it. A state that does not fit in the
    // memory left gives an empty chunk, which a later load ignores.
    try
    {
        if (uiWidth > 0)
        {
            pluginState.addStringProperty ("UIWidth", juce::String (uiWidth.load()));
            pluginState.addStringProperty ("UIHeight", juce::String (uiHeight.load()));
        }

        if (auto xml = pluginState.createXml())
            writeStateChunk (*xml, destData);
    }
    catch (...)
    {
        destData.reset();
    }
}

namespace
{
    // Counts what would be written, keeping none of it.
    class ByteCounter : public juce::OutputStream
    {
    public:
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return count; }

        bool write (const void*, size_t numBytes) override
        {
            count += (juce::int64) numBytes;
            return true;
        }

        bool writeRepeatedByte (juce::uint8, size_t numBytes) override
        {
            count += (juce::int64) numBytes;
            return true;
        }

    private:
        juce::int64 count = 0;
    };
} // namespace

void OrbAudioProcessor::writeStateChunk (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    // The bytes of JUCE's copyXmlToBinary(), in a block sized before it is written: a block that
    // JUCE's stream grows as it goes is left without its data when growing fails, and the stream
    // then writes into nothing as it closes. Here memory running out fails at once, by an
    // exception, with destData as it was.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    const auto format = juce::XmlElement::TextFormat().singleLine();

    ByteCounter counter;
    xml.writeTo (counter, format);
    const auto textBytes = (size_t) counter.getPosition();

    if (textBytes > (size_t) std::numeric_limits<int>::max() - 9)
        throw std::bad_alloc();

    juce::MemoryBlock chunk (textBytes + 9);

    {
        juce::MemoryOutputStream out (chunk.getData(), chunk.getSize());
        out.writeInt ((int) magicXmlNumber);
        out.writeInt ((int) textBytes);
        xml.writeTo (out, format);
        out.writeByte (0);

        if ((size_t) out.getPosition() != chunk.getSize())
            throw std::bad_alloc();
    }

    destData.swapWith (chunk);
}

void OrbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's call: a refused chunk changes nothing, and a host has no way to hear why.
    try
    {
        loadStateChunk (data, sizeInBytes);
    }
    catch (...)
    {
        jassertfalse;
    }
}

namespace
{
    // Made before memory can run out: answering a failure must not need memory of its own (a
    // result's text is shared when it is copied).
    const juce::Result notLoaded = juce::Result::fail ("it could not be loaded");
} // namespace

juce::Result OrbAudioProcessor::loadStateChunk (const void* data, int sizeInBytes, bool* partlyApplied, bool* outOfMemory)
{
    bool applyBegan = false;

    if (partlyApplied != nullptr)
        *partlyApplied = false;

    if (outOfMemory != nullptr)
        *outOfMemory = false;

    const auto answer = [&] (const juce::Result& result) {
        if (partlyApplied != nullptr)
            *partlyApplied = applyBegan && result.failed();

        if (outOfMemory != nullptr)
            *outOfMemory = result == RegularFile::outOfMemory || result == PluginState::notEnoughMemoryToLoad;

        return result;
    };

    // Nothing may be thrown back to the host or the program. The reader and the state refuse what
    // does not fit in the memory left; the state ends every load it began (setStateFromXml).
    try
    {
        // The text is read and checked before the callback lock is taken: audio keeps running
        // while a large or hostile chunk is looked at.
        juce::String error;
        const auto xml = readStateChunk (data, sizeInBytes, &error);

        if (xml == nullptr)
            return answer (error == RegularFile::notEnoughMemory ? RegularFile::outOfMemory : juce::Result::fail (error));

        auto applied = juce::Result::ok();

        {
            const juce::ScopedLock sl (getCallbackLock());
            applied = pluginState.setStateFromXml (xml.get(), &applyBegan);
        }

        if (applied.failed())
            return answer (applied);

        // A size from a damaged or foreign state must not open an editor of absurd size. The
        // state is in: a size that cannot be read for lack of memory keeps the one before.
        try
        {
            const auto newWidth = NumberText::readInt (xml->getStringAttribute ("UIWidth"));
            const auto newHeight = NumberText::readInt (xml->getStringAttribute ("UIHeight"));
            const bool sane = newWidth >= 100 && newWidth <= 16384 && newHeight >= 60 && newHeight <= 16384;
            uiWidth = sane ? newWidth : 0;
            uiHeight = sane ? newHeight : 0;
        }
        catch (...)
        {
        }

        return juce::Result::ok();
    }
    catch (const std::bad_alloc&)
    {
        return answer (RegularFile::outOfMemory);
    }
    catch (...)
    {
        jassertfalse;
        return answer (notLoaded);
    }
}

} // namespace quillon
