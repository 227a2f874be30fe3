#pragma once

#include "engine/oscillators/Wavetable.h"
#include "engine/samples/SampleSlot.h"
#include "engine/sequencer/SequencerSteps.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quillon
{

/** The checks a state element must pass before any part of it is applied, in one place: a state
    load (PluginState::setStateFromXml()) reads the parts of its own slots, tables and pattern
    through them, and a bank import (BankArchive) runs them all over a preset it only looks at,
    with no processor to load it into, so that it never unpacks a preset the product would refuse.

    [any thread] Not the audio thread. Every call works on its own arguments only.
*/
class StateCheck
{
public:
    /** The tag of a state element. */
    static constexpr const char* stateTag = "PluginState";

    /** A preset file's element holds a state: fails with the reason when its tag is another. */
    static juce::Result checkRoot (const juce::XmlElement& xml);

    /** Reads a stored sample into prepared with the slot that is to hold it
        (SampleSlot::prepareFromXml()). */
    static juce::Result readSample (SampleSlot& slot, const juce::XmlElement& element, SampleSlot::Prepared& prepared,
                                    const std::function<bool()>& shouldStop = {});

    /** Decodes the stored wavetable of the table slot of that name (Wavetable::decodeXml()). */
    static juce::Result readWavetable (const juce::String& slotName, const juce::XmlElement& element, Wavetable::Decoded& decoded);

    /** Reads the stored pattern, a "SeqPreset" element (SequencerSteps::readXml()). */
    static juce::Result readPattern (const juce::XmlElement& element, SequencerSteps::Pattern& pattern);

    /** Everything PluginState::loadPreset() refuses in the parsed element of a preset of this
        product, checked without applying it: its tag, the sample of the slot
        ParameterIDs::curTran, the wavetables of the table slots (ParameterIDs::wavetableSlots) and
        the pattern. Stricter than a load where the receiving state would skip a part (a pattern
        while the sequence is locked): a preset passes only when every state would take it. Each
        part is read and let go before the next. A part that does not fit in the memory left fails
        with RegularFile::notEnoughMemory; nothing is thrown. shouldStop (when given) is asked
        between the parts and the steps of the sample's decode: once it answers true the check
        ends as cancelled. */
    static juce::Result checkPreset (const juce::XmlElement& xml, const std::function<bool()>& shouldStop = {});

    /** What checkPreset() answers when it was stopped. */
    static const juce::Result cancelled;
};

} // namespace quillon
