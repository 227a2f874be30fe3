#include "OrbAudioProcessor.h"

namespace quillon
{

OrbAudioProcessor::OrbAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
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
        suspendProcessing (false);
}

double OrbAudioProcessor::convertLegacyParameterValue (const juce::String&, double value)
{
    return value;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> OrbAudioProcessor::parseXmlStrictly (const juce::String& text,
                                                                       juce::String* errorMessage)
{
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

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                              juce::jmin (sizeInBytes - 8, stringLength));
    return parseXmlStrictly (text);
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
