#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace quillon
{

/** One single-cycle table read by the oscillators and LFOs: loaded from a WAV file (its first
    channel) or set from data stored in the plug-in state.

    [audio thread] getSize() and getData(), through the oscillators.
    [message thread] Everything else. Every change of size or data pointer is published under the
    processor's callback lock (when the lock was given), so a block never sees a buffer that is
    being replaced, and the old buffer is freed after the lock is released, off the audio thread.
    The buffer itself is shared between tables by copyFrom(), so freeing never leaves another table
    pointing at released memory.

    File and state data are treated as hostile: the table is never resized beyond maxSize, a file
    whose header claims more samples than it holds is refused, non-finite samples become 0, and a
    refused load leaves size, data and display name as they were.
*/
class Wavetable
{
public:
    /** Observers of a table (the wave display, the state). [message thread] */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The table's data or name changed. */
        virtual void wavetableChanged (Wavetable* table) = 0;

        virtual void wavetableFramesChanged() {}
    };

    //==============================================================================
    /** Samples in the table a constructor makes. */
    static constexpr int defaultSize = 256;

    /** Largest table accepted from a file or a state, in samples (4 MB of floats). */
    static constexpr int maxSize = 1 << 20;

    /** A file this short or shorter gives a silent table of this many samples. */
    static constexpr int shortFileTableSize = 124;

    /** The default table (256 zero samples) with an empty name. */
    Wavetable();

    /** The default table under a slot name ("osc1Wave", "lfo1WT", ...). */
    explicit Wavetable (const juce::String& slotName);

    virtual ~Wavetable();

    //==============================================================================
    /** Shares the other table's samples and takes its size, frame count, display name, selectable
        names, expansion flag and folder; the slot name and the listeners stay. */
    virtual void copyFrom (const Wavetable& other);

    /** Unless locked, loads the folder's child file tableName + ".wav". */
    virtual void loadByName (const juce::String& tableName);

    /** Unless locked, loads a WAV file given by its full path. A path that does not name a readable
        ".wav" file (exact extension) marks the table missing, adds "-MISSING" to its display name and
        tells the listeners; a file that opens but whose data is unusable (no WAV reader, header
        claiming more samples than the file holds, more than maxSize samples) marks the table missing
        and tells the listeners, keeping the old name. A successful load does not tell the listeners:
        the caller calls sendChangeMessage().
        Returns true when new data was loaded.
    */
    virtual bool loadFromFile (const juce::String& fullPath);

    /** As loadFromFile (fullPath), with the relative path taken against contentFolder instead of the
        table's folder: for files resolved below another content folder ("Expansions", "LFOs") when a
        state is loaded, so that saving the state again writes the same reference. */
    bool loadFromFile (const juce::String& fullPath, const juce::File& contentFolder);

    /** Replaces the samples with count values (0 to maxSize; a count outside is ignored). A null
        pointer gives zeros; non-finite values are stored as 0. The listeners are not told. */
    virtual void setData (const float* values, int count);

    /** Frames in the table; nothing in the product sets it, so 0. */
    virtual int getNumFrames() const { return numFrames; }

    //==============================================================================
    /** A new element tagged with the slot name: "size", "name" (the display name) and "wavetable"
        (the samples as 32-bit floats in machine byte order, base-64 by juce::MemoryBlock). */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** A table's samples and display name read from a state element, not yet in any table. */
    struct Decoded
    {
        std::vector<float> values;
        juce::String name;
    };

    /** Reads an element written by createXml() without changing any table. True when "wavetable"
        is JUCE's base-64 form of at most maxSize samples (count and text checked before anything
        is allocated), "size" (0 when absent) lies in 0..maxSize and the decoded block holds that
        many samples. */
    static bool decodeXml (const juce::XmlElement& element, Decoded& result);

    /** Takes decoded samples: the display name becomes the stored one, the table is no longer
        missing, and the listeners are told. */
    void apply (const Decoded& decoded);

    /** decodeXml() and apply(): returns false and changes nothing when the element is refused. */
    bool loadFromXml (const juce::XmlElement& element);

    //==============================================================================
    /** [audio thread] Number of samples in the cycle, 0 or more. */
    int getSize() const noexcept { return size; }

    /** [audio thread] The samples; getSize() of them may be read, never null. */
    const float* getData() const noexcept { return data; }

    /** True when the data is shared with another table through copyFrom(). */
    bool isBorrowed() const noexcept { return borrowed; }

    //==============================================================================
    void addListener (Listener* listener) { listeners.add (listener); }

    /** Removes the first matching entry. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Calls every listener's wavetableChanged(), last registered first; a listener may remove
        itself or another during the call. */
    void sendChangeMessage();

    //==============================================================================
    /** Folder that loadByName() looks in. */
    void setFolder (const juce::File& newFolder) { folder = newFolder; }
    const juce::File& getFolder() const noexcept { return folder; }

    /** Names offered by the wave display (file names without extension). */
    void setSelectableNames (const juce::StringArray& names) { selectableNames = names; }
    const juce::StringArray& getSelectableNames() const noexcept { return selectableNames; }

    /** The lock that guards every swap of the data: the processor's callback lock, which every
        block holds (may be null: then no lock is taken, for tables the audio thread never reads).
        Not owned. */
    void setCallbackLock (const juce::CriticalSection* lockToUse) noexcept { callbackLock = lockToUse; }
    const juce::CriticalSection* getCallbackLock() const noexcept { return callbackLock; }

    /** Whether the state saves the samples themselves rather than a file reference. */
    void setEmbedded (bool shouldBeEmbedded) { embedded = shouldBeEmbedded; }
    bool isEmbedded() const noexcept { return embedded; }

    /** Name of the loaded file without folder and extension, with "-MISSING" after a failed load. */
    const juce::String& getDisplayName() const noexcept { return displayName; }
    void setDisplayName (const juce::String& newName) { displayName = newName; }

    /** The loaded file's path relative to its content folder (the table's folder unless another was
        given to loadFromFile); a file outside that folder gives its file name. */
    const juce::String& getRelativePath() const noexcept { return relativePath; }

    bool isMissing() const noexcept { return missing; }

    //==============================================================================
    /** Slot name: the plug-in state's key and the tag of the element. */
    juce::String name;

    /** Read by the wave display; nothing here changes them. */
    float displayScale = 1.0f;
    int displayOffset = 0;

    /** While true, loadByName() and loadFromFile() do nothing. */
    bool locked = false;

    /** The table's file lies in the data folder's "Expansions" folder (set by the wave display). */
    bool expansion = false;

private:
    struct Buffer;

    void publish (std::shared_ptr<Buffer> newBuffer, bool isBorrowed);

    template <typename Function>
    void withAudioHeldOff (Function&& function);

    bool load (const juce::String& fullPath, const juce::File& contentFolder);

    static juce::String fileNameWithoutExtension (const juce::String& path);

    std::shared_ptr<Buffer> buffer;
    const float* data = nullptr;
    int size = 0;
    bool borrowed = false;
    bool missing = false;
    bool embedded = false;
    int numFrames = 0;

    juce::File folder;
    juce::StringArray selectableNames;
    juce::String displayName, relativePath;
    const juce::CriticalSection* callbackLock = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wavetable)
};

} // namespace quillon
