/*
 * Keeps a breakpoint envelope's four parallel lists (times, levels, curve types, curves) with its
 * loop and mode switches, builds the default shapes, edits points while moving the loop indices
 * along, and saves and loads the model as XML. The constructor reserves maxPoints entries per
 * list, and later edits clear with clearQuick or add only while under that count. loadFromXml
 * parses and checks everything into local lists before it clears and refills the model, then
 * derives the switches from the mode. Point edits and loads end in sendChangeMessage, which raises
 * the edit count before calling the listeners; setAdsrValue raises the count alone.
 */
#include "EnvelopeStages.h"

#include "engine/NumberText.h"

#include <cmath>
#include <type_traits>

namespace quillon
{

namespace
{
    // Splits "a,b,c" and parses each entry strictly: only the characters of a decimal number, and a
    // finite result. Empty entries are skipped. Returns false on anything else.
    template <typename ListType, typename ValueType>
    bool parseList (const juce::String& text, ListType& out, int maxEntries)
    {
        // ok starts true, so a text with no entries, or only empty ones, parses as an empty list.
        bool ok = true;

        NumberText::forEachListPiece (text, [&] (const juce::String& raw) {
            const auto entry = raw.trim();

            if (entry.isEmpty())
                return true;

            const auto value = NumberText::readDouble (entry);
            // The character test refuses words such as "nan" or "inf"; the size test runs before
            // the add, so with maxEntries 152 the 153rd entry fails.
            ok = entry.containsOnly ("0123456789+-.eE") && std::isfinite (value) && out.size() < maxEntries;

            if constexpr (std::is_integral_v<ValueType>)
            {
                // The range is tested on the double reading; the stored value is readInt of the
                // same text, so "3e9" is refused rather than wrapped.
                ok = ok && value >= (double) std::numeric_limits<int>::min() && value <= (double) std::numeric_limits<int>::max();

                if (ok)
                    out.add ((ValueType) NumberText::readInt (entry));
            }
            else
            {
                // Values beyond float's range are refused instead of turning into infinity on the
                // cast, e.g. "1e39".
                ok = ok && std::abs (value) <= (double) std::numeric_limits<float>::max();

                if (ok)
                    out.add ((ValueType) value);
            }

            return ok;
        });

        return ok;
    }

    // A missing attribute reads as 0, not as an error, so a missing "LoopStart" loads as loop
    // start 0.
    int readIntAttribute (const juce::XmlElement& element, const char* name)
    {
        return element.hasAttribute (name) ? NumberText::readInt (element.getStringAttribute (name)) : 0;
    }

    // Leaves a list's storage at exactly maxPoints entries. juce::Array grows a reservation by half
    // again and then trims it back to its minimum size at the first removal, which would move the
    // storage under a running player; one add and remove here does that trim up front. From then on
    // neither growth up to maxPoints nor any removal reallocates.
    template <typename ListType>
    void reserveFixedStorage (ListType& list)
    {
        list.ensureStorageAllocated (EnvelopeStages::maxPoints);
        list.add ({});
        list.remove (list.size() - 1);
    }

    template <typename ListType>
    juce::String joinList (const ListType& list)
    {
        juce::StringArray parts;

        for (const auto& v : list)
        {
            // Floats go through NumberText::defaultText and ints through juce::String, joined with
            // the commas that parseList splits on.
            if constexpr (std::is_floating_point_v<std::decay_t<decltype (v)>>)
                parts.add (NumberText::defaultText ((double) v));
            else
                parts.add (juce::String (v));
        }

        return parts.joinIntoString (",");
    }
} // namespace

//==============================================================================
EnvelopeStages::EnvelopeStages (const juce::String& envelopeName, int shape)
    : name (envelopeName)
{
    reserveFixedStorage (times);
    reserveFixedStorage (amps);
    reserveFixedStorage (curveTypes);
    reserveFixedStorage (curves);

    // shapeType keeps the requested value even when applyShape knows neither shape and leaves the
    // lists empty.
    shapeType = shape;
    applyShape (shape);
}

EnvelopeStages::~EnvelopeStages()
{
    listeners.clear();
}

void EnvelopeStages::clearLists()
{
    // clearQuick keeps the storage, so a player never sees the lists move.
    times.clearQuick();
    amps.clearQuick();
    curveTypes.clearQuick();
    curves.clearQuick();
}

void EnvelopeStages::applyShape (int shape)
{
    // Clearing first means an unknown shape leaves all four lists empty and the loop settings
    // untouched.
    clearLists();

    if (shape == adsrShape)
    {
        // Four points at levels 0, 1, 1, 0; curves gets five entries, one more than the points,
        // which loadFromXml also accepts. With loop start and end both at 2 and the hold on, the
        // player stays at point 2's level until a release, then plays the 0.01 segment down to 0.
        for (auto t : { 0.0f, 0.01f, 0.2f, 0.01f })
            times.add (t);
        for (auto a : { 0.0f, 1.0f, 1.0f, 0.0f })
            amps.add (a);
        for (auto c : { 0.6f, 0.5f, 0.2f, 0.1f, 0.5f })
            curves.add (c);
        for (int i = 0; i < 4; ++i)
            curveTypes.add (0);

        loopStart = 2;
        loopEnd = 2;
        releaseEnabled = true;
        holdAtLoopEnd = true;

        // What mode 3 gives on every load: holding at the loop end already keeps the sustain loop
        // from acting, so this only keeps a saved and reloaded envelope byte for byte the same.
        sustainLoop = false;
    }
    else if (shape == slideShape)
    {
        // Two points falling from 1 to 0 over 0.1 time units; with both loop indices -1 and no
        // release it plays once.
        for (auto t : { 0.0f, 0.1f })
            times.add (t);
        for (auto a : { 1.0f, 0.0f })
            amps.add (a);
        for (auto c : { 0.2f, 0.5f })
            curves.add (c);
        for (int i = 0; i < 2; ++i)
            curveTypes.add (0);

        loopStart = -1;
        loopEnd = -1;
        releaseEnabled = false;
        holdAtLoopEnd = false;
    }
}

//==============================================================================
void EnvelopeStages::addPoint (float time, float newLevel)
{
    // Each list is tested on its own because curves and curve types may hold one entry more than
    // there are points.
    if (times.size() >= maxPoints || amps.size() >= maxPoints
        || curveTypes.size() >= maxPoints || curves.size() >= maxPoints)
        return;

    times.add (time);
    amps.add (newLevel);
    curveTypes.add (0);
    curves.add (0.5f);
}

void EnvelopeStages::insertPoint (int index, float time, float newLevel)
{
    const bool full = times.size() >= maxPoints || amps.size() >= maxPoints
                      || curveTypes.size() >= maxPoints || curves.size() >= maxPoints;

    // index may equal the point count, which appends; a full or out-of-range call still reaches
    // sendChangeMessage below.
    if (index >= 0 && index <= getNumPoints() && ! full)
    {
        times.insert (index, time);
        amps.insert (index, newLevel);
        // The curve lists may be shorter than index, so the position is clamped to their end; e.g.
        // three curves and index 4 inserts at 3.
        curveTypes.insert (juce::jmin (index, curveTypes.size()), 0);
        curves.insert (juce::jmin (index, curves.size()), 0.5f);

        // Indices at or behind the new point move up one: with loop start and end at 2, inserting
        // at 1 gives 3 and 3, inserting at 3 moves neither.
        if (loopStart >= index)
        {
            loopStart = juce::jmax (loopStart + 1, 0);
            loopEnd = juce::jmax (loopEnd + 1, 1);
        }
        else if (loopEnd >= index)
        {
            loopEnd = juce::jmax (loopEnd + 1, 1);
        }
    }

    sendChangeMessage();
}

void EnvelopeStages::deletePoint (int index)
{
    if (index >= 0 && index < getNumPoints())
    {
        times.remove (index);
        amps.remove (index);

        if (curveTypes.size() > index)
            curveTypes.remove (index);

        if (curves.size() > index)
            curves.remove (index);

        // Indices at or behind the removed point move down one: loop 2/2 gives 1/1 when point 0 or
        // point 2 is deleted, and stays 2/2 when point 3 is.
        if (loopStart >= index)
        {
            loopStart = juce::jmax (loopStart - 1, 0);
            loopEnd = juce::jmax (loopEnd - 1, 1);
        }
        else if (loopEnd >= index)
        {
            loopEnd = juce::jmax (loopEnd - 1, 1);
        }
    }

    sendChangeMessage();
}

float EnvelopeStages::getTimeToLoopStart() const noexcept
{
    if (loopStart < 0)
        return 0.0f;

    float sum = 0.0f;
    // The sum includes loopStart's own time and stops at the last entry of times; for the ADSR
    // shape, loop start 2 gives 0 + 0.01 + 0.2 = 0.21.
    const int last = juce::jmin (loopStart, times.size() - 1);

    for (int i = 0; i <= last; ++i)
        sum += times.getUnchecked (i);

    return sum;
}

//==============================================================================
int EnvelopeStages::getAdsrPoint (AdsrValue which) noexcept
{
    // Decay and sustain share point 2: the decay is the segment time into it, the sustain its
    // level.
    switch (which)
    {
        case AdsrValue::attackTime:
            return 1;
        case AdsrValue::decayTime:
        case AdsrValue::sustainLevel:
            return 2;
        case AdsrValue::releaseTime:
            return 3;
    }

    // Reached only for a value outside the enum's four.
    return 1;
}

bool EnvelopeStages::setAdsrValue (AdsrValue which, float value) noexcept
{
    const int point = getAdsrPoint (which);

    // Appending to one list alone would leave times and amps of unequal length, which neither the
    // players nor the editor can use: a value the envelope has no point for is not written.
    if (point >= getNumPoints() || ! std::isfinite (value))
        return false;

    // A sustain of 1.3 is stored as 1, an attack of -0.5 as 0.
    if (which == AdsrValue::sustainLevel)
        amps.set (point, juce::jlimit (0.0f, 1.0f, value));
    else
        times.set (point, juce::jmax (0.0f, value));

    // The count alone lets a polling display repaint without calling any listener from this
    // allocation-free path.
    editCount.fetch_add (1, std::memory_order_relaxed);
    return true;
}

float EnvelopeStages::getAdsrValue (AdsrValue which) const noexcept
{
    const int point = getAdsrPoint (which);

    if (point >= getNumPoints())
        return 0.0f;

    return which == AdsrValue::sustainLevel ? amps.getUnchecked (point) : times.getUnchecked (point);
}

//==============================================================================
void EnvelopeStages::addListener (Listener* listener)
{
    // A null listener is not registered.
    if (listener != nullptr)
        listeners.add (listener);
}

void EnvelopeStages::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void EnvelopeStages::sendChangeMessage()
{
    // The slide's time and curve change from host automation on the audio thread: the walk must
    // not allocate. JUCE's list copes with listeners leaving during the call.
    editCount.fetch_add (1, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.envelopeChanged (name); });
}

//==============================================================================
std::unique_ptr<juce::XmlElement> EnvelopeStages::createXml() const
{
    jassert (juce::XmlElement::isValidXmlName (name));
    // A name that is not a valid tag, caught by the assertion in debug builds, is saved under
    // "Envelope".
    auto element = std::make_unique<juce::XmlElement> (juce::XmlElement::isValidXmlName (name) ? name : juce::String ("Envelope"));

    element->setAttribute ("LoopStart", loopStart);
    element->setAttribute ("LoopEnd", loopEnd);
    element->setAttribute ("SustainOn", sustainLoop ? 1 : 0);
    element->setAttribute ("Polarity", polarity);
    element->setAttribute ("Mode", mode);
    element->setAttribute ("Grid", grid);
    element->setAttribute ("Trigger", trigger);
    element->setAttribute ("PresetName", presetName);
    // Lists are stored as comma-joined text in the form parseList reads back.
    element->setAttribute ("times", joinList (times));
    element->setAttribute ("amps", joinList (amps));
    element->setAttribute ("curveTypes", joinList (curveTypes));
    element->setAttribute ("curves", joinList (curves));
    element->setAttribute ("Source", source);
    return element;
}

bool EnvelopeStages::loadFromXml (const juce::XmlElement& element)
{
    // Everything is parsed and checked into locals first: a bad element must not touch the model.
    FloatList newTimes, newAmps, newCurves;
    IntList newCurveTypes;

    // A missing attribute reads as empty text and parses to an empty list, which the count checks
    // below then refuse; e.g. a missing "curves" fails because 0 matches no point count.
    if (! parseList<FloatList, float> (element.getStringAttribute ("times"), newTimes, maxPoints)
        || ! parseList<FloatList, float> (element.getStringAttribute ("amps"), newAmps, maxPoints)
        || ! parseList<FloatList, float> (element.getStringAttribute ("curves"), newCurves, maxPoints)
        || ! parseList<IntList, int> (element.getStringAttribute ("curveTypes"), newCurveTypes, maxPoints))
        return false;

    const int numPoints = newTimes.size();

    if (numPoints < minPoints || newAmps.size() != numPoints)
        return false;

    // With 4 points, curves and curve types of 4 or 5 entries pass, which covers the ADSR shape's
    // five curves.
    const auto oneEntryPerPoint = [numPoints] (int n) { return n == numPoints || n == numPoints + 1; };

    if (! oneEntryPerPoint (newCurves.size()) || ! oneEntryPerPoint (newCurveTypes.size()))
        return false;

    // Non-finite times were already refused by the parser; this refuses negative ones.
    for (auto t : newTimes)
        if (t < 0.0f)
            return false;

    const auto newLoopStart = readIntAttribute (element, "LoopStart");
    const auto newLoopEnd = readIntAttribute (element, "LoopEnd");

    // Missing loop attributes read as 0 and pass; anything outside -1 to the last point fails
    // before the model changes.
    if (newLoopStart < -1 || newLoopStart >= numPoints || newLoopEnd < -1 || newLoopEnd >= numPoints)
        return false;

    //==============================================================================
    clearLists();

    for (int i = 0; i < numPoints; ++i)
    {
        times.add (newTimes.getUnchecked (i));
        // Levels are clamped to 0..1 while times go in as parsed.
        amps.add (juce::jlimit (0.0f, 1.0f, newAmps.getUnchecked (i)));
    }

    for (auto c : newCurves)
        curves.add (c);

    for (auto c : newCurveTypes)
        curveTypes.add (c);

    loopStart = newLoopStart;
    loopEnd = newLoopEnd;
    // "SustainOn" can be overridden by the mode below: modes 0 and 3 clear it, modes 1 and 2 set
    // it.
    sustainLoop = element.getBoolAttribute ("SustainOn", false);
    polarity = readIntAttribute (element, "Polarity");
    mode = readIntAttribute (element, "Mode");
    grid = readIntAttribute (element, "Grid");
    trigger = readIntAttribute (element, "Trigger");
    source = readIntAttribute (element, "Source");

    // A missing "PresetName" keeps the current name.
    if (element.hasAttribute ("PresetName"))
        presetName = element.getStringAttribute ("PresetName");

    // A mode outside 0..3 leaves releaseEnabled and holdAtLoopEnd as they were and sustainLoop as
    // read from "SustainOn".
    switch (mode)
    {
        case 0:
            releaseEnabled = false;
            holdAtLoopEnd = false;
            sustainLoop = false;
            break;
        case 1:
            sustainLoop = true;
            releaseEnabled = false;
            holdAtLoopEnd = false;
            break;
        case 2:
            sustainLoop = true;
            releaseEnabled = true;
            holdAtLoopEnd = false;
            break;
        case 3:
            releaseEnabled = true;
            holdAtLoopEnd = true;
            sustainLoop = false;
            break;
        default:
            break;
    }

    // Listeners hear of the load only after every list and switch holds its new value.
    sendChangeMessage();
    return true;
}

} // namespace quillon
