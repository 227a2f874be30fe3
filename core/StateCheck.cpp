#include "StateCheck.h"

#include "ParameterIDs.h"
#include "engine/RegularFile.h"

#include <new>

namespace quillon
{

const juce::Result StateCheck::cancelled = juce::Result::fail ("the check was cancelled");

juce::Result StateCheck::checkRoot (const juce::XmlElement& xml)
{
    // A file that parses but holds something other than a state would otherwise be reported as
    // loaded while nothing was applied.
    if (! xml.hasTagName (stateTag))
        return juce::Result::fail ("root element is " + xml.getTagName() + ", not " + stateTag);

    return juce::Result::ok();
}

juce::Result StateCheck::readSample (SampleSlot& slot, const juce::XmlElement& element, SampleSlot::Prepared& prepared,
                                     const std::function<bool()>& shouldStop)
{
    if (const auto result = slot.prepareFromXml (element, prepared, shouldStop); result.failed())
    {
        // Memory running out says nothing about the sample.
        if (result.getErrorMessage() == SampleSlot::notEnoughMemory)
            return RegularFile::outOfMemory;

        // The slot's reasons are sentences of their own ("The file is empty."): here they go on
        // one, which the caller ends.
        auto reason = result.getErrorMessage().trimCharactersAtEnd (".");
        reason = reason.substring (0, 1).toLowerCase() + reason.substring (1);
        return juce::Result::fail ("the stored sample is unusable: " + reason);
    }

    return juce::Result::ok();
}

juce::Result StateCheck::readWavetable (const juce::String& slotName, const juce::XmlElement& element, Wavetable::Decoded& decoded)
{
    if (! Wavetable::decodeXml (element, decoded))
        return juce::Result::fail ("the stored wavetable " + slotName + " does not decode");

    return juce::Result::ok();
}

juce::Result StateCheck::readPattern (const juce::XmlElement& element, SequencerSteps::Pattern& pattern)
{
    if (! SequencerSteps::readXml (&element, pattern))
        return juce::Result::fail ("the stored pattern holds more than " + juce::String (SequencerSteps::maxNumSteps) + " steps");

    return juce::Result::ok();
}

juce::Result StateCheck::checkPreset (const juce::XmlElement& xml, const std::function<bool()>& shouldStop)
{
    const auto stopped = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };

    try
    {
        if (const auto root = checkRoot (xml); root.failed())
            return root;

        if (auto* child = xml.getChildByName (ParameterIDs::curTran))
        {
            // A slot of its own, never installed into: it lends the check its decoder.
            SampleSlot scratch;
            SampleSlot::Prepared prepared;

            if (const auto sample = readSample (scratch, *child, prepared, shouldStop); sample.failed())
                return stopped() ? cancelled : sample;
        }

        for (const auto* slotName : ParameterIDs::wavetableSlots)
        {
            if (stopped())
                return cancelled;

            if (auto* child = xml.getChildByName (*slotName))
            {
                Wavetable::Decoded decoded;

                if (const auto table = readWavetable (*slotName, *child, decoded); table.failed())
                    return table;
            }
        }

        if (auto* child = xml.getChildByName ("SeqPreset"))
        {
            SequencerSteps::Pattern pattern;

            if (const auto read = readPattern (*child, pattern); read.failed())
                return read;
        }

        return juce::Result::ok();
    }
    catch (...)
    {
        return RegularFile::outOfMemory;
    }
}

} // namespace quillon
