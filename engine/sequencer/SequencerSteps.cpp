/*
 * Keeps the step sequencer's pattern: an owned list of steps behind a lock, plus settings held in
 * atomics, and turns it to and from a comma-separated "Seq" text and a "SeqPreset" element. Steps
 * are built before the lock is taken and deleted after it is released, so the lock covers swapping
 * and indexing, not construction or destruction. Loading runs in two stages. readXml (or
 * readFileElement for a file) fills a Pattern without touching the model. apply then swaps the
 * steps in, copies only the settings that are present and tells the listeners. saveToFile and
 * loadFromFile add a file writer and a limit-checked reader around these.
 */
#include "engine/sequencer/SequencerSteps.h"

#include "engine/DocumentLimits.h"
#include "engine/NumberText.h"
#include "engine/SafeFileWriter.h"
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

    // Callers replace a non-finite length with 0 first, because a NaN has no place in the range;
    // for example, 20 becomes 16 and -1 becomes 0.
    float clampLength (float length) noexcept
    {
        return juce::jlimit (0.0f, SequencerSteps::maxLength, length);
    }
} // namespace

//==============================================================================
SequencerSteps::SequencerSteps() = default;

SequencerSteps::~SequencerSteps()
{
    // The steps are deleted under the lock, so a reader that already holds it finishes with them
    // first.
    const juce::ScopedLock sl (lock);
    steps.clear();
}

//==============================================================================
SequencerStep* SequencerSteps::addStep (int column, int row, float length, bool flag)
{
    jassert (juce::isPositiveAndBelow (column, numColumns) && juce::isPositiveAndBelow (row, numRows));

    // A NaN or infinity becomes 0 here, before clamping, for the same reason as in clampLength.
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
    // The removed step is owned here and deleted when the function returns, which is after the
    // lock's scope has ended.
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
    // Swapping in an empty array means the old steps are deleted outside the lock, as replaceSteps
    // does.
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

    // The store is atomic, so a reader that skips the lock still sees a whole float.
    steps.getUnchecked (index)->length.store (clampLength (newLength), std::memory_order_relaxed);
    return true;
}

int SequencerSteps::getNumSteps() const
{
    const juce::ScopedLock sl (lock);
    return steps.size();
}

//==============================================================================
bool SequencerSteps::parseSteps (const juce::String& text, int textVersion, juce::OwnedArray<SequencerStep>& result)
{
    result.clear();

    // An empty text would otherwise count as one token.
    if (text.isEmpty())
        return true;

    // The token count is the number of commas plus one, and integer division drops a trailing
    // partial group. For example, "3,0,0.5,1,4,2,1,0" in version 2 has 8 tokens and makes 2
    // groups; 7 tokens in version 1 make 2 groups, and the seventh token is never read.
    const int groupSize = textVersion == 2 ? 4 : 3;
    const int numTokens = text.length() - text.removeCharacters (",").length() + 1;
    const int numGroups = numTokens / groupSize;

    // The check runs before any allocation and counts groups, so steps that would be skipped still
    // count towards the limit.
    if (numGroups > maxNumSteps)
        return false;

    result.ensureStorageAllocated (numGroups);

    juce::String group[4];
    int tokenInGroup = 0;
    int start = 0;

    for (int token = 0; token < numGroups * groupSize; ++token)
    {
        // With no comma left, the last token runs to the end of the text.
        auto end = text.indexOfChar (start, ',');

        if (end < 0)
            end = text.length();

        group[tokenInGroup] = text.substring (start, end);
        start = end + 1;

        if (++tokenInGroup < groupSize)
            continue;

        tokenInGroup = 0;

        const auto column = NumberText::readInt (group[0]);
        const auto row = NumberText::readInt (group[1]);
        const auto length = NumberText::readDouble (group[2]);
        const auto flag = groupSize == 4 && NumberText::readInt (group[3]) != 0;

        // A step the grid cannot show or play is refused; an absurd length is clamped.
        if (! juce::isPositiveAndBelow (column, numColumns)
            || ! juce::isPositiveAndBelow (row, numRows)
            || ! std::isfinite (length))
            continue;

        // The length is read as a double and narrowed to float only after the finiteness check.
        result.add (new SequencerStep (column, row, clampLength ((float) length), flag));
    }

    return true;
}

juce::String SequencerSteps::formatSteps (const juce::OwnedArray<SequencerStep>& list, int textVersion)
{
    juce::String text;
    // This is a rough size per step, so most texts are built without regrowing the string.
    text.preallocateBytes ((size_t) list.size() * 20);

    for (auto* step : list)
    {
        // Each step after the first is preceded by a comma, so a one-step list has no leading or
        // trailing separator.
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
    // The list and the version are read under one lock, so the text matches the version that apply
    // stored with those steps.
    return formatSteps (steps, getVersion());
}

bool SequencerSteps::setStepsFromText (const juce::String& text)
{
    juce::OwnedArray<SequencerStep> parsed;

    // On refusal, nothing has been swapped, so the model's list is unchanged.
    if (! parseSteps (text, getVersion(), parsed))
        return false;

    replaceSteps (parsed);
    return true;
}

void SequencerSteps::replaceSteps (juce::OwnedArray<SequencerStep>& newSteps)
{
    {
        const juce::ScopedLock sl (lock);
        // After the swap, newSteps holds the old list.
        steps.swapWith (newSteps);
    }

    // The old steps are deleted here, after the lock is released.
    newSteps.clear();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SequencerSteps::createXml()
{
    // The version is set first because getStepsAsText formats in the stored version, which keeps
    // the text in step with the Version attribute written below.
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

bool SequencerSteps::readXml (const juce::XmlElement* xml, Pattern& pattern)
{
    if (xml == nullptr || ! xml->hasTagName (seqPresetTag))
        return false;

    // An element without Version is read as version 1, in groups of three.
    const int newVersion = xml->hasAttribute (versionAttr) ? NumberText::readInt (xml->getStringAttribute (versionAttr)) : 1;

    // parseSteps clears pattern.steps first, so a reused Pattern never mixes lists.
    if (! parseSteps (xml->getStringAttribute (seqAttr), newVersion, pattern.steps))
        return false;

    // The version is taken only once the text has been accepted.
    pattern.version = newVersion;

    // A speed that is not finite stays empty; setSpeed clamps the range later in apply.
    if (xml->hasAttribute (speedAttr))
        if (const auto newSpeed = NumberText::readDouble (xml->getStringAttribute (speedAttr)); std::isfinite (newSpeed))
            pattern.speed = newSpeed;

    // Step count and arp mode are not checked here; apply passes them to setStepCount, which
    // clamps, and setArpMode, which stores as is.
    if (xml->hasAttribute (stepsAttr))
        pattern.stepCount = NumberText::readInt (xml->getStringAttribute (stepsAttr));

    if (xml->hasAttribute (arpModeAttr))
        pattern.arpMode = NumberText::readInt (xml->getStringAttribute (arpModeAttr));

    if (xml->hasAttribute (nameAttr))
        pattern.name = xml->getStringAttribute (nameAttr);

    if (xml->hasAttribute (humanAttr))
        pattern.humanise = NumberText::readInt (xml->getStringAttribute (humanAttr)) != 0;

    return true;
}

void SequencerSteps::apply (Pattern& pattern)
{
    {
        const juce::ScopedLock sl (lock);
        steps.swapWith (pattern.steps);
        // The version is stored under the same lock as the swap, so the text is never formatted
        // with one list's steps and another's version.
        version.store (pattern.version, std::memory_order_relaxed);
    }

    // The old steps are deleted here, after the lock is released.
    pattern.steps.clear();

    // The settings are applied outside the lock; setName takes the lock itself.
    if (pattern.speed)
        setSpeed (*pattern.speed);

    if (pattern.stepCount)
        setStepCount (*pattern.stepCount);

    if (pattern.arpMode)
        setArpMode (*pattern.arpMode);

    if (pattern.name)
        setName (*pattern.name);

    if (pattern.humanise)
        setHumanise (*pattern.humanise);

    // Listeners hear only after the steps and every present setting are in place.
    notifyListeners();
}

bool SequencerSteps::loadFromXml (const juce::XmlElement* xml)
{
    Pattern pattern;

    if (! readXml (xml, pattern))
        return false;

    apply (pattern);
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
    // Line wrapping and "\r\n" line ends set the file's layout only; loadFromFile reads the file
    // either way.
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    if (const auto written = SafeFileWriter::replaceWithXml (file, *xml, format); written.failed())
        return juce::Result::fail ("The pattern file " + file.getFileName().quoted() + " could not be written: "
                                   + written.getErrorMessage() + ".");

    return juce::Result::ok();
}

juce::Result SequencerSteps::loadFromFile (const juce::File& file)
{
    // Read in pieces within a pattern's limits, whatever size the file claims, and only from a
    // regular file: a named pipe would wait for a writer for ever.
    juce::String error;
    // A null result carries its reason in error.
    const auto xml = StrictXml::readFile (file, DocumentLimits::pattern, &error);

    if (xml == nullptr)
        return juce::Result::fail ("The pattern file " + file.getFullPathName() + " cannot be read: " + error);

    Pattern pattern;

    if (const auto read = readFileElement (*xml, pattern); read.failed())
        return juce::Result::fail ("The pattern file " + file.getFullPathName() + " holds no pattern the product reads: "
                                   + read.getErrorMessage());

    apply (pattern);
    return juce::Result::ok();
}

juce::Result SequencerSteps::readFileElement (const juce::XmlElement& xml, Pattern& pattern)
{
    // The tag is checked here first so that this failure gets its own message.
    if (! xml.hasTagName (seqPresetTag))
        return juce::Result::fail ("its root element is " + xml.getTagName() + ", not " + seqPresetTag.toString());

    // With the tag already checked, readXml fails here only when parseSteps refuses too many
    // steps.
    if (! readXml (&xml, pattern))
        return juce::Result::fail ("it holds more than " + juce::String (maxNumSteps) + " steps");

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
    // For example, 0 becomes 1 and 40 becomes 16.
    stepCount.store (juce::jlimit (1, numColumns, newStepCount), std::memory_order_relaxed);
}

void SequencerSteps::setSpeed (double newSpeed) noexcept
{
    // A NaN is ignored rather than stored; 1.5 becomes 1.
    if (std::isfinite (newSpeed))
        speed.store (juce::jlimit (0.0, 1.0, newSpeed), std::memory_order_relaxed);
}

juce::String SequencerSteps::getName() const
{
    // juce::String is not atomic, so the name is copied under the lock.
    const juce::ScopedLock sl (lock);
    return name;
}

void SequencerSteps::setName (const juce::String& newName)
{
    const juce::ScopedLock sl (lock);
    name = newName;
}

} // namespace quillon
