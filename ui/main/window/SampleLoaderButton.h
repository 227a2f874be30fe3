#pragma once

#include "ui/toolkit/TypedNameNote.h"

#include <juce_audio_utils/juce_audio_utils.h>

class SamplePlayer;
class SampleSlot;

/** The waveform field of the sample layer: draws the sample of the slot that the player plays,
    with a moving play-position line and the sample's name; a ".wav" file dropped on it is loaded
    into the slot. A click goes to the button's listeners: the main window opens its sample menu.

    A drop loads asynchronously: the field shows the dropped file at once and, should the load
    fail, goes back to the sample the slot still holds and says in a note over the waveform which
    file was refused and why (the sample menu's refusals show the same note). The note goes when
    the field next shows a file or a sample.

    Threads: [message thread] for everything public. The thumbnail reads its source on the
    "thumb cache" thread. The 33 ms timer reads the player's position and the slot's length
    without a lock, while the audio thread plays and the loader replaces the sample.
*/
class SampleLoaderButton : public juce::Button,
                           public juce::ChangeListener,
                           public juce::Timer,
                           public juce::FileDragAndDropTarget
{
public:
    /** The format manager (the main window's) opens files for the thumbnail; it must outlive
        the button. */
    explicit SampleLoaderButton (juce::AudioFormatManager& formatManager);
    ~SampleLoaderButton() override;

    //==============================================================================
    /** Set by the sequencer strip while its editor is open: the play-position line stays where
        it is. */
    bool paused = false;

    /** The sample player whose slot the field shows and loads into; set once by the main window.
        Null leaves the field without a play line, menu or drops. */
    SamplePlayer* player = nullptr;

    //==============================================================================
    /** Shows a file by its full path: its name without folder and extension, its waveform read
        from the file. A dropped file still loading is no longer waited for: the file shown is the
        newer choice. */
    void setFile (const juce::String& fullPath);

    /** Shows what a slot holds, served from memory; an empty or null slot shows "No File Loaded"
        and no name. */
    void setSample (const SampleSlot* slot);

    /** Shows over the waveform that a file was not loaded and why (the sample slot's reason). */
    void showLoadProblem (const juce::File& file, const juce::String& reason);

    /** The note on a refused file; empty when none is shown. */
    juce::String getLoadProblem() const;

    /** The name drawn in the field (and ticked in the menu). */
    const juce::String& getSampleName() const noexcept { return sampleName; }

    /** Play-position line: whether it is drawn, and where, 0 to 1 of the sample. */
    bool isPositionShown() const noexcept { return positionShown; }
    double getPlayPosition() const noexcept { return playPosition; }

    juce::AudioThumbnail& getThumbnail() noexcept { return thumbnail; }

    //==============================================================================
    /** True when the first file is an existing file whose extension is ".wav" exactly. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Loads the first file, when it passes isInterestedInFileDrag(), into the player's slot on
        the slot's thread pool, and shows it at once. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** True while a dropped file is loading and the field shows it ahead of the slot. */
    bool isDropPending() const noexcept { return dropPending; }

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void resized() override;

    /** The text shown when there is no waveform. */
    static constexpr const char* noFileText = "No File Loaded";

private:
    SampleSlot* getSlot() const noexcept;
    void checkDroppedLoad();

    bool positionShown = false;
    double playPosition = 0.0;
    double totalLength = 0.0;

    juce::AudioThumbnailCache thumbnailCache { 10 };
    juce::AudioThumbnail thumbnail;
    juce::String sampleName;

    juce::AudioFormatManager& formatManager;
    bool dropPending = false;
    juce::File droppedFile;
    TypedNameNote loadProblemNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLoaderButton)
};
