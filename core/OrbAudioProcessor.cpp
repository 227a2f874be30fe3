#include "OrbAudioProcessor.h"

namespace quillon
{

OrbAudioProcessor::OrbAudioProcessor (PluginState::LookAndFeelFactory createDefaultLookAndFeel)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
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
bool OrbAudioProcessor::isWellFormedUtf8 (const void* data, size_t numBytes) noexcept
{
    // The strict form (no overlong or out-of-range sequences): JUCE re-encodes what it decodes, so
    // any other form changes length on the way and its string copies overrun.
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i++];

        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint8 low = 0x80, high = 0xbf; // range of the first continuation byte

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
        {
            extra = 2;
            low = 0xa0;
        }
        else if (lead == 0xed)
        {
            extra = 2;
            high = 0x9f;
        }
        else if (lead >= 0xe1 && lead <= 0xef)
            extra = 2;
        else if (lead == 0xf0)
        {
            extra = 3;
            low = 0x90;
        }
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
        {
            extra = 3;
            high = 0x8f;
        }
        else
            return false;

        if (numBytes - i < (size_t) extra || bytes[i] < low || bytes[i] > high)
            return false;

        for (int k = 0; k < extra; ++k)
            if ((bytes[i++] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> OrbAudioProcessor::parseXmlStrictly (const juce::String& text,
                                                                       juce::String* errorMessage)
{
    // JUCE's parser loops for ever on a processing instruction followed by text inside an element
    // ("<a><??>x</a>"); the product's files hold none after the XML declaration.
    auto body = text.trimStart();

    if (body.startsWith ("<?"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (body.contains ("<?"))
    {
        if (errorMessage != nullptr)
            *errorMessage = "unexpected processing instruction";

        return {};
    }

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    auto error = document.getLastParseError();

    // JUCE's parser hands back what it read before the end of the text, so an element cut off
    // after a complete attribute would look whole without this check.
    if (error.isEmpty() && ! text.trimEnd().endsWithChar ('>'))
        error = "unexpected end of input";

    if (xml == nullptr && error.isEmpty())
        error = "no element found";

    if (error.isNotEmpty())
    {
        if (errorMessage != nullptr)
            *errorMessage = error;

        return {};
    }

    return xml;
}

std::unique_ptr<juce::XmlElement> OrbAudioProcessor::readStateChunk (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (stringLength <= 0)
        return {};

    // Malformed UTF-8 makes JUCE's string functions step past the end of the text: refuse it whole.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, stringLength));

    if (! isWellFormedUtf8 (text, numBytes))
        return {};

    return parseXmlStrictly (juce::String::fromUTF8 (text, (int) numBytes));
}

//==============================================================================
void OrbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (uiWidth > 0)
    {
        pluginState.addStringProperty ("UIWidth", juce::String (uiWidth));
        pluginState.addStringProperty ("UIHeight", juce::String (uiHeight));
    }

    if (auto xml = pluginState.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    bool applied = false;
    int newWidth = 0, newHeight = 0;

    {
        const juce::ScopedLock sl (getCallbackLock());

        if (data != nullptr && sizeInBytes > 0)
        {
            if (auto xml = readStateChunk (data, sizeInBytes))
            {
                applied = pluginState.setStateFromXml (xml.get());

                if (applied)
                {
                    newWidth = xml->getStringAttribute ("UIWidth").getIntValue();
                    newHeight = xml->getStringAttribute ("UIHeight").getIntValue();
                }
            }
        }
    }

    if (applied)
    {
        // A size from a damaged or foreign state must not open an editor of absurd size.
        const bool sane = newWidth >= 100 && newWidth <= 16384 && newHeight >= 60 && newHeight <= 16384;
        uiWidth = sane ? newWidth : 0;
        uiHeight = sane ? newHeight : 0;
    }
}

} // namespace quillon
