#pragma once

#include "engine/sequencer/SequencerStep.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>

namespace quillon
{

/** The step sequencer's note pattern and its settings.

    The plug-in state owns one. The sequencer editor edits it on the message thread, the step
    sequencer reads it on the audio thread, and the state and pattern files store it as a
    "SeqPreset" element.

    [audio thread] The sequencer reads the list holding getLock(). Every change of the step list is
    made under that lock, which is only ever held for in-memory work: files are read and parsed
    into a new list first, and the finished list is swapped in under the lock, so the audio thread
    never waits for a disk.
    [message thread] Listeners are added, removed and told here (or on the thread that loads a
    state), never with the lock held.
    [any thread] The settings (step count, speed, arp mode, humanise) are single atomic values; the
    name is guarded by the lock.
*/
class SequencerSteps
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called after a pattern was loaded from an element or a file. */
        virtual void stepsChanged() = 0;
    };

    /** Columns of the editor's grid: a step's column is 0 to numColumns - 1. */
    static constexpr int numColumns = 16;

    /** Rows of the editor's grid: a step's row is 0 to numRows - 1. */
    static constexpr int numRows = 25;

    /** Longest note in steps; longer lengths are clamped. */
    static constexpr float maxLength = 16.0f;

    /** Most steps a loaded pattern may hold; a text or file with more is refused. */
    static constexpr int maxNumSteps = 1024;

    /** Largest pattern file read, in bytes; a larger file is refused unread. */
    static constexpr juce::int64 maxFileSize = 1 << 20;

    /** The extension of pattern files. */
    static constexpr const char* fileExtension = ".seq";

    /** Form of the "Seq" text written by createXml(). */
    static constexpr int currentVersion = 2;

    SequencerSteps();
    ~SequencerSteps();

    //==============================================================================
    /** [message thread] Appends a step and returns it (owned by the pattern). Column and row are
        clamped into the grid, the length to 0..maxLength. Listeners are not told.
    */
    SequencerStep* addStep (int column, int row, float length, bool flag);

    /** [message thread] Removes and deletes the step at index; an index outside the list does nothing. */
    void removeStep (int index);

    /** [message thread] Removes every step. Listeners are not told. */
    void clearSteps();

    /** [message thread] Stretches the step at index to a new length (clamped to 0..maxLength, not a
        number counts as 0) under the lock; an index outside the list does nothing. Answers whether
        a step was changed. Listeners are not told.
    */
    bool setStepLength (int index, float newLength);

    /** Number of steps in the list (takes the lock). */
    int getNumSteps() const;

    /** The step at index, or null. The caller holds getLock() for as long as it uses the step. */
    SequencerStep* getStep (int index) const noexcept { return steps[index]; }

    /** The lock that guards the step list; re-entrant. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    //==============================================================================
    /** The "Seq" text of the list in the form of the current version: column, row, length with
        5 decimals and (version 2) the flag, all joined by ","; empty for an empty list.
        Independent of the C locale.
    */
    juce::String getStepsAsText() const;

    /** Replaces the list with the steps the text describes, read in the form of the current
        version (groups of four in version 2, else three). Steps whose column or row lie outside
        the grid or whose length is not a finite number are left out, lengths are clamped, and an
        incomplete group at the end is ignored. A text with more than maxNumSteps steps is refused:
        the list stays as it was and false is returned. Listeners are not told.
    */
    bool setStepsFromText (const juce::String& text);

    //==============================================================================
    /** A new "SeqPreset" element of the whole pattern; sets the version to 2 first. */
    std::unique_ptr<juce::XmlElement> createXml();

    /** A pattern read from a "SeqPreset" element, not yet in any model. Settings whose attribute
        is absent are empty: the model keeps its own. */
    struct Pattern
    {
        juce::OwnedArray<SequencerStep> steps;
        int version = currentVersion;
        std::optional<double> speed;
        std::optional<int> stepCount, arpMode;
        std::optional<juce::String> name;
        std::optional<bool> humanise;
    };

    /** Reads a "SeqPreset" element into pattern without changing any model (a state load checks
        every part before it applies one). Null, another tag or a refused "Seq" text answer false.
    */
    static bool readXml (const juce::XmlElement* xml, Pattern& pattern);

    /** Takes a pattern read by readXml() (out-of-range settings are clamped) and tells the
        listeners; the pattern's steps are used up. */
    void apply (Pattern& pattern);

    /** readXml() and apply(): reads a "SeqPreset" element into the model and tells the listeners.
        Null, another tag or a refused "Seq" text change nothing and answer false. Attributes that
        are absent keep their current values; out-of-range values are clamped.
    */
    bool loadFromXml (const juce::XmlElement* xml);

    /** [message thread] Writes the pattern as a UTF-8 XML file ("\r\n" line ends, lines wrapped at
        60 characters). The file is replaced whole or not at all; a failed write is reported.
    */
    juce::Result saveToFile (const juce::File& file);

    /** [message thread] Loads a pattern file whose root element is "SeqPreset". A missing file, a
        folder, a named pipe or anything else but a regular file, an unreadable or malformed file,
        one past a pattern's limits (StrictXml, DocumentLimits::pattern) or one that does not fit
        in the memory left, another root or a pattern readXml() refuses leaves the pattern as it
        was and is reported.
    */
    juce::Result loadFromFile (const juce::File& file);

    /** Reads the parsed element of a pattern file into pattern as loadFromFile() does, without
        changing any model (a bank import looks at its patterns before it unpacks them): a root
        other than "SeqPreset" or a pattern readXml() refuses fails with the reason. */
    static juce::Result readFileElement (const juce::XmlElement& xml, Pattern& pattern);

    //==============================================================================
    /** Adds a listener once. */
    void addListener (Listener* listener) { listeners.add (listener); }

    /** Removes a listener; safe from inside stepsChanged(). */
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    /** Loop length shown by the editor ("Steps"), 1 to numColumns. Any thread. */
    int getStepCount() const noexcept { return stepCount.load (std::memory_order_relaxed); }
    void setStepCount (int newStepCount) noexcept;

    /** The speed knob's normalised value ("Speed"), 0 to 1. Any thread. */
    double getSpeed() const noexcept { return speed.load (std::memory_order_relaxed); }
    void setSpeed (double newSpeed) noexcept;

    /** Arpeggio mode ("ArpMode"); stored with the pattern only. Any thread. */
    int getArpMode() const noexcept { return arpMode.load (std::memory_order_relaxed); }
    void setArpMode (int newArpMode) noexcept { arpMode.store (newArpMode, std::memory_order_relaxed); }

    /** Humanise switch ("Human"); stored with the pattern only. Any thread. */
    bool getHumanise() const noexcept { return humanise.load (std::memory_order_relaxed); }
    void setHumanise (bool shouldHumanise) noexcept { humanise.store (shouldHumanise, std::memory_order_relaxed); }

    /** The pattern's name ("Name"), "---" by default. */
    juce::String getName() const;
    void setName (const juce::String& newName);

    /** Form of the "Seq" text: 2, or 1 after an element of the older form was read. */
    int getVersion() const noexcept { return version.load (std::memory_order_relaxed); }

private:
    static bool parseSteps (const juce::String& text, int textVersion, juce::OwnedArray<SequencerStep>& result);
    static juce::String formatSteps (const juce::OwnedArray<SequencerStep>& list, int textVersion);

    void replaceSteps (juce::OwnedArray<SequencerStep>& newSteps);
    void notifyListeners();

    juce::CriticalSection lock;
    juce::OwnedArray<SequencerStep> steps;

    std::atomic<int> arpMode { 0 };
    std::atomic<int> stepCount { 16 };
    std::atomic<double> speed { 0.0 };
    juce::String name { "---" };
    std::atomic<bool> humanise { false };
    std::atomic<int> version { currentVersion };

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerSteps)
};

} // namespace quillon
