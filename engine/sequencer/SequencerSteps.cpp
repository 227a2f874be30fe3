#include "engine/sequencer/SequencerSteps.h"

#include "engine/NumberText.h"

#include "engine/StrictXml.h"

#include <cmath>
#include <limits>

namespace quillon
{

namespace
{
    const juce::Identifier seqPresetTag { "SeqPreset" };
    const juce::Identifier versionAttr { "Version" };
    const juce::Identifier seqAttr { "Seq" };
    const juce::Identifier speedAttr { "Speed" };
    const juce::Identifier stepsAttr { "Steps" };
    const juce::Identifier arpModeAttr { "ArpMode" };
    const juce::Identifier nameAttr { "Name" };
    const juce::Identifier humanAttr { "Human" };

    float clampLength (float length) noexcept
    {
        return juce::jlimit (0.0f, SequencerSteps::maxLength, length);
    }
} // namespace

//==============================================================================
SequencerSteps::SequencerSteps() = default;

SequencerSteps::~SequencerSteps()
{
    const juce::ScopedLock sl (lock);
    steps.clear();
}

//==============================================================================
SequencerStep* SequencerSteps::addStep (int column, int row, float length, bool flag)
{
    jassert (juce::isPositiveAndBelow (column, numColumns) && juce::isPositiveAndBelow (row, numRows));

    if (! std::isfinite (length))
        length = 0.0f;

    // Built before the lock is taken, so the audio thread never waits for the allocation.
    auto newStep = std::make_unique<SequencerStep> (juce::jlimit (0, numColumns - 1, column),
                                                    juce::jlimit (0, numRows - 1, row),
                                                    clampLength (length),
                                                    flag);
    const juce::ScopedLock sl (lock);
    return steps.add (newStep.release());
}

void SequencerSteps::removeStep (int index)
{
    std::unique_ptr<SequencerStep> removed;

    {
        const juce::ScopedLock sl (lock);

        if (! juce::isPositiveAndBelow (index, steps.size()))
            return;

        removed.reset (steps.removeAndReturn (index));
    }
}

void SequencerSteps::clearSteps()
{
    juce::OwnedArray<SequencerStep> empty;
    replaceSteps (empty);
}

bool SequencerSteps::setStepLength (int index, float newLength)
{
    if (! std::isfinite (newLength))
        newLength = 0.0f;

    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (index, steps.size()))
        return false;

    steps.getUnchecked (index)->length.store (clampLength (newLength), std::memory_order_relaxed);
    return true;
}

int SequencerSteps::getNumSteps() const
{
    const juce::ScopedLock sl (lock);
    return steps.size();
}

//==============================================================================
int SequencerSteps::readInteger (const juce::String& text) noexcept
{
    // Reads as the C library's atoi does (blanks, sign, digits; 0 without digits), but saturates
    // instead of overflowing and ignores the C locale.
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    const juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               value);
}

bool SequencerSteps::parseSteps (const juce::String& text, int textVersion, juce::OwnedArray<SequencerStep>& result)
{
    result.clear();

    if (text.isEmpty())
        return true;

    const int groupSize = textVersion == 2 ? 4 : 3;
    const int numTokens = text.length() - text.removeCharacters (",").length() + 1;
    const int numGroups = numTokens / groupSize;

    if (numGroups > maxNumSteps)
        return false;

    result.ensureStorageAllocated (numGroups);

    juce::String group[4];
    int tokenInGroup = 0;
    int start = 0;

    for (int token = 0; token < numGroups * groupSize; ++token)
    {
        auto end = text.indexOfChar (start, ',');

        if (end < 0)
            end = text.length();

        group[tokenInGroup] = text.substring (start, end);
        start = end + 1;

        if (++tokenInGroup < groupSize)
            continue;

        tokenInGroup = 0;

        const auto column = readInteger (group[0]);
        const auto row = readInteger (group[1]);
        const auto length = group[2].getDoubleValue();
        const auto flag = groupSize == 4 && readInteger (group[3]) != 0;

        // A step the grid cannot show or play is refused; an absurd length is clamped.
        if (! juce::isPositiveAndBelow (column, numColumns)
            || ! juce::isPositiveAndBelow (row, numRows)
            || ! std::isfinite (length))
            continue;

        result.add (new SequencerStep (column, row, clampLength ((float) length), flag));
    }

    return true;
}

juce::String SequencerSteps::formatSteps (const juce::OwnedArray<SequencerStep>& list, int textVersion)
{
    juce::String text;
    text.preallocateBytes ((size_t) list.size() * 20);

    for (auto* step : list)
    {
        if (text.isNotEmpty())
            text << ',';

        text << juce::String (step->column) << ','
             << juce::String (step->row) << ','
             << NumberText::fixed ((double) step->length.load (std::memory_order_relaxed), 5);

        if (textVersion == 2)
            text << ',' << (step->flag ? '1' : '0');
    }

    return text;
}

juce::String SequencerSteps::getStepsAsText() const
{
    const juce::ScopedLock sl (lock);
    return formatSteps (steps, getVersion());
}

bool SequencerSteps::setStepsFromText (const juce::String& text)
{
    juce::OwnedArray<SequencerStep> parsed;

    if (! parseSteps (text, getVersion(), parsed))
        return false;

    replaceSteps (parsed);
    return true;
}

void SequencerSteps::replaceSteps (juce::OwnedArray<SequencerStep>& newSteps)
{
    {
        const juce::ScopedLock sl (lock);
        steps.swapWith (newSteps);
    }

    // The old steps are deleted here, after the lock is released.
    newSteps.clear();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SequencerSteps::createXml()
{
    version.store (currentVersion, std::memory_order_relaxed);

    auto xml = std::make_unique<juce::XmlElement> (seqPresetTag);
    xml->setAttribute (versionAttr, currentVersion);
    xml->setAttribute (seqAttr, getStepsAsText());
    xml->setAttribute (speedAttr, NumberText::xmlDouble (getSpeed()));
    xml->setAttribute (stepsAttr, getStepCount());
    xml->setAttribute (arpModeAttr, getArpMode());
    xml->setAttribute (nameAttr, getName());
    xml->setAttribute (humanAttr, getHumanise() ? "1" : "0");
    return xml;
}

bool SequencerSteps::loadFromXml (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName (seqPresetTag))
        return false;

    const int newVersion = xml->hasAttribute (versionAttr) ? readInteger (xml->getStringAttribute (versionAttr)) : 1;

    juce::OwnedArray<SequencerStep> parsed;

    if (! parseSteps (xml->getStringAttribute (seqAttr), newVersion, parsed))
        return false;

    {
        const juce::ScopedLock sl (lock);
        steps.swapWith (parsed);
        version.store (newVersion, std::memory_order_relaxed);
    }

    parsed.clear();

    if (xml->hasAttribute (speedAttr))
    {
        const auto newSpeed = xml->getDoubleAttribute (speedAttr);

        if (std::isfinite (newSpeed))
            setSpeed (newSpeed);
    }

    if (xml->hasAttribute (stepsAttr))
        setStepCount (readInteger (xml->getStringAttribute (stepsAttr)));

    if (xml->hasAttribute (arpModeAttr))
        setArpMode (readInteger (xml->getStringAttribute (arpModeAttr)));

    if (xml->hasAttribute (nameAttr))
        setName (xml->getStringAttribute (nameAttr));

    if (xml->hasAttribute (humanAttr))
        setHumanise (readInteger (xml->getStringAttribute (humanAttr)) != 0);

    notifyListeners();
    return true;
}

juce::Result SequencerSteps::saveToFile (const juce::File& file)
{
    // Replacing a file goes through a temporary and a move, which would happily replace an empty
    // folder of that name.
    if (file.isDirectory())
        return juce::Result::fail ("A folder is in the way of the pattern file " + file.getFullPathName());

    // The element is a copy made under the lock; the slow write happens without it.
    const auto xml = createXml();

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    if (! xml->writeTo (file, format))
        return juce::Result::fail ("Could not write the pattern file " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result SequencerSteps::loadFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("No pattern file at " + file.getFullPathName());

    if (file.getSize() > maxFileSize)
        return juce::Result::fail ("The pattern file is too large: " + file.getFullPathName());

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("Could not open the pattern file " + file.getFullPathName());

    // Read up to the limit whatever size the file claims, then parsed as text, so no external
    // entity or DTD is ever fetched.
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, maxFileSize + 1);

    if ((juce::int64) data.getSize() > maxFileSize)
        return juce::Result::fail ("The pattern file is too large: " + file.getFullPathName());

    // Malformed UTF-8 makes JUCE's string functions step past the end of the text: refuse it whole.
    if (! StrictXml::isWellFormedUtf8 (data.getData(), data.getSize()))
        return juce::Result::fail ("The pattern file is not valid UTF-8 text: " + file.getFullPathName());

    juce::String error;
    const auto xml = StrictXml::parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()), &error);

    if (xml == nullptr)
        return juce::Result::fail ("The pattern file does not parse: " + error);

    if (! xml->hasTagName (seqPresetTag))
        return juce::Result::fail ("The file holds no pattern: " + file.getFullPathName());

    if (! loadFromXml (xml.get()))
        return juce::Result::fail ("The pattern holds more than " + juce::String (maxNumSteps) + " steps");

    return juce::Result::ok();
}

//==============================================================================
void SequencerSteps::notifyListeners()
{
    // Most recently added first; a listener may remove itself (or others) during the call.
    listeners.call ([] (Listener& l) { l.stepsChanged(); });
}

//==============================================================================
void SequencerSteps::setStepCount (int newStepCount) noexcept
{
    stepCount.store (juce::jlimit (1, numColumns, newStepCount), std::memory_order_relaxed);
}

void SequencerSteps::setSpeed (double newSpeed) noexcept
{
    if (std::isfinite (newSpeed))
        speed.store (juce::jlimit (0.0, 1.0, newSpeed), std::memory_order_relaxed);
}

juce::String SequencerSteps::getName() const
{
    const juce::ScopedLock sl (lock);
    return name;
}

void SequencerSteps::setName (const juce::String& newName)
{
    const juce::ScopedLock sl (lock);
    name = newName;
}

} // namespace quillon
