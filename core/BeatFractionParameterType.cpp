/*
 * Turns a normalised parameter value into a note length from a fixed table of 33 values, its name,
 * and a rate that follows the tempo model. Mode 0 spans table indices 8 to 28 ("1/1D" to "1/64")
 * in 20 steps, and mode 1 spans indices 0 to 32 in 32 steps; any other mode gives empty text, zero
 * or false. The constructor copies the table and listens to the tempo model. detach() stops
 * listening, and tempoChanged() reruns the parameter's callbacks so that its rate picks up the new
 * tempo.
 */
#include "core/BeatFractionParameterType.h"

#include "core/OrbAudioParameter.h"

#include <cmath>

namespace quillon
{

namespace
{
    struct NoteValue
    {
        const char* name;
        double length; // in whole notes
    };

    // Longest first; a dotted value is 1.5 times, a triplet 2/3 of the plain one.
    const NoteValue noteTable[BeatFractionParameterType::numNoteValues] = {
        { "8/1D", 12.0 },
        { "8/1", 8.0 },
        { "4/1D", 6.0 },
        { "8/1T", 16.0 / 3.0 },
        { "4/1", 4.0 },
        { "2/1D", 3.0 },
        { "4/1T", 8.0 / 3.0 },
        { "2/1", 2.0 },
        { "1/1D", 1.5 },
        { "2/1T", 4.0 / 3.0 },
        { "1/1", 1.0 },
        { "1/2D", 0.75 },
        { "1/1T", 2.0 / 3.0 },
        { "1/2", 0.5 },
        { "1/4D", 0.375 },
        { "1/2T", 1.0 / 3.0 },
        { "1/4", 0.25 },
        { "1/8D", 0.1875 },
        { "1/4T", 1.0 / 6.0 },
        { "1/8", 0.125 },
        { "1/16D", 0.09375 },
        { "1/8T", 1.0 / 12.0 },
        { "1/16", 0.0625 },
        { "1/32D", 0.046875 },
        { "1/16T", 1.0 / 24.0 },
        { "1/32", 0.03125 },
        { "1/64D", 0.0234375 },
        { "1/32T", 1.0 / 48.0 },
        { "1/64", 0.015625 },
        { "1/128D", 0.01171875 },
        { "1/64T", 1.0 / 96.0 },
        { "1/128", 0.0078125 },
        { "1/256", 0.00390625 }
    };

    constexpr int firstIndexOfMode0 = 8; // "1/1D"
    constexpr int lastIndexOfMode0 = 28; // "1/64"
} // namespace

//==============================================================================
BeatFractionParameterType::BeatFractionParameterType (int modeToUse, BPMAndTimeSignature& tempoModel, float defaultNormalised)
    : tempo (&tempoModel),
      mode (modeToUse)
{
    for (int i = 0; i < numNoteValues; ++i)
    {
        noteLengths[i] = noteTable[i].length;
        noteNames.add (noteTable[i].name);
    }

    // A default of -1 or NaN leaves defaultValue as it was; any other default is clamped to 0..1.
    if (defaultNormalised != -1.0f && ! std::isnan (defaultNormalised))
        defaultValue = juce::jlimit (0.0f, 1.0f, defaultNormalised);

    tempoModel.addListener (this);
}

//==============================================================================
int BeatFractionParameterType::getIndexFor (float normalisedValue) const noexcept
{
    float x = 0.0f;

    // Mode 0 example: 0.5 gives x = 18.0, which becomes index 18, "1/4". A value of 1 gives index
    // 28, "1/64".
    if (mode == 0)
        x = normalisedValue * 20.0f + 8.0f;
    else if (mode == 1)
        x = normalisedValue * 32.0f;
    else
        return -1;

    // Rounds by adding just under a half and truncating, in single precision: an exact half
    // rounds down.
    const float shifted = x + 0.4999f;
    // Example: x = 18.5 becomes 18.9999 and truncates to 18. Values outside 0..1 can produce
    // indices outside the table, and getNoteLength() and getNoteName() turn those into 0 and empty
    // text.
    return (int) shifted;
}

float BeatFractionParameterType::getNormalisedValueForIndex (int index) const noexcept
{
    if (mode == 0)
        return juce::jlimit (0.0f, 1.0f, (float) (index - firstIndexOfMode0) / 20.0f);

    if (mode == 1)
        return juce::jlimit (0.0f, 1.0f, (float) index / 32.0f);

    return 0.0f;
}

double BeatFractionParameterType::getNoteLength (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numNoteValues) ? noteLengths[index] : 0.0;
}

juce::String BeatFractionParameterType::getNoteName (int index) const
{
    return juce::isPositiveAndBelow (index, numNoteValues) ? noteNames[index] : juce::String();
}

//==============================================================================
juce::String BeatFractionParameterType::convertToText (float normalisedValue) const
{
    if (mode != 0 && mode != 1)
        return {};

    return getNoteName (getIndexFor (normalisedValue));
}

float BeatFractionParameterType::convertToRealValue (float normalisedValue) const
{
    if (mode != 0 && mode != 1)
        return 0.0f;

    const auto length = getNoteLength (getIndexFor (normalisedValue));

    if (length <= 0.0)
        return 0.0f;

    double bpm = 120.0;
    int denominator = 4;

    // After detach() the pointer is null, and the rate falls back to 120 bpm with a denominator of
    // 4.
    if (auto* t = tempo.load())
    {
        bpm = t->getBpm();
        denominator = t->getDenominator();
    }

    // A host may report a tempo of 0, a negative one or NaN, or a broken time signature: the rate
    // must stay finite and positive for the units that divide by it.
    if (! (std::isfinite (bpm) && bpm > 0.0))
        bpm = 120.0;

    if (denominator <= 0)
        denominator = 4;

    // The rate is one over the note's duration in seconds, taking a beat as 60/bpm seconds and a
    // whole note as denominator beats. Example: "1/4" at 120 bpm in 4/4 gives 0.5 × 4 × 0.25 = 0.5
    // s, so the rate is 2.
    return (float) (1.0 / ((60.0 / bpm) * (double) denominator * length));
}

bool BeatFractionParameterType::convertFromText (const juce::String& text, float& normalisedValue) const
{
    if (mode != 0 && mode != 1)
        return false;

    const auto trimmed = text.trim();
    // Only names inside the mode's range are accepted, so "1/128" fails in mode 0. The comparison
    // ignores case, so "1/4t" matches "1/4T".
    const int first = mode == 0 ? firstIndexOfMode0 : 0;
    const int last = mode == 0 ? lastIndexOfMode0 : numNoteValues - 1;

    for (int i = first; i <= last; ++i)
    {
        if (noteNames[i].equalsIgnoreCase (trimmed))
        {
            normalisedValue = getNormalisedValueForIndex (i);
            return true;
        }
    }

    return false;
}

//==============================================================================
void BeatFractionParameterType::detach()
{
    // exchange() clears the pointer in one step, so calling detach() a second time finds null and
    // does not remove the listener again.
    if (auto* t = tempo.exchange (nullptr))
        t->removeListener (this);
}

void BeatFractionParameterType::tempoChanged (double, int, int)
{
    auto* p = parameter;

    // Nothing runs when no parameter is set, when the parameter has since been given another type,
    // or when reruns are turned off.
    if (p == nullptr || p->getParameterType() != this || ! rerunsCallbacksOnTempoChange)
        return;

    // The rate follows the new tempo; the value, the controls and the host stay as they are.
    const juce::ScopedLock sl (p->getCallbackLock());
    p->callCallbacks();
}

} // namespace quillon
