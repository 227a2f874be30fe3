/*
 * Shows the current sample's waveform through an AudioThumbnail, its name, and a play-position
 * line, and accepts one dropped .wav file, which it passes to the player's slot. A 33 ms timer
 * polls the player for the position and polls the slot to learn how a drop ended, since a load can
 * still be running after loadSample returns. The thumbnail reads either a file on disk, through a
 * source that vets the file before each stream is opened, or the slot's own audio, read under the
 * slot's lock. A failed load shows a child note with the slot's error and puts the slot's previous
 * sample back on screen.
 */
#include "ui/main/window/SampleLoaderButton.h"

#include "engine/RegularFile.h"
#include "engine/WavHeaderCheck.h"
#include "engine/samples/SamplePlayer.h"
#include "engine/samples/SampleSlot.h"
#include "ui/toolkit/SampleInputSource.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

namespace
{
// Compared with exact, case-sensitive string equality, so only this lower-case extension is
// accepted.
const juce::String wavExtension { ".wav" };

// The thumbnail opens a file with JUCE's readers, which trust the header: a WAV claiming
// thousands of channels runs JUCE's WAV reader out of its channel tables, and a length far beyond
// the file makes the thumbnail size its tables from the claim. Such files are not drawn.
constexpr int maxThumbnailChannels = 64;

// A file source whose streams come back null when the file fails the checks below, so the
// thumbnail draws nothing rather than reading it.
class CheckedFileInputSource : public juce::FileInputSource
{
public:
    CheckedFileInputSource (const juce::File& f, juce::AudioFormatManager& formats)
        : juce::FileInputSource (f), file (f), formatManager (formats)
    {
    }

    juce::InputStream* createInputStream() override
    {
        // The checks run again on each stream request, so a file changed on disk since setFile is
        // judged as it is now.
        return isSafeToRead() ? juce::FileInputSource::createInputStream() : nullptr;
    }

    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override
    {
        return isSafeToRead() ? juce::FileInputSource::createInputStreamFor (relatedItemPath) : nullptr;
    }

private:
    bool isSafeToRead() const
    {
        if (! quillon::RegularFile::exists (file))
            return false;

        // This probe stream is separate from the one the thumbnail later reads; the reader takes
        // ownership of it below.
        auto stream = file.createInputStream();

        if (stream == nullptr || ! quillon::WavHeaderCheck::isAcceptable (*stream, maxThumbnailChannels))
            return false;

        // Taken before the stream is moved into the reader.
        const auto fileBytes = stream->getTotalLength();
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return false;

        // Bits are raised to at least 8, then channels × bits is divided by 8: stereo 24-bit gives
        // 2 × 24 / 8 = 6 bytes, and mono 4-bit counts as 1 byte.
        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) juce::jmax (8u, reader->bitsPerSample) / 8;

        // The channel test comes first, so a zero-channel reader short-circuits before the
        // division. The claimed length must fit in the file: a 1,000,000-byte 16-bit stereo file
        // (4 bytes per frame) allows at most 250,000 frames.
        return reader->numChannels > 0 && (int) reader->numChannels <= maxThumbnailChannels
               && reader->lengthInSamples >= 0 && reader->lengthInSamples <= fileBytes / bytesPerFrame;
    }

    const juce::File file;
    juce::AudioFormatManager& formatManager;
};
} // namespace

//==============================================================================
SampleLoaderButton::SampleLoaderButton (juce::AudioFormatManager& formatManagerToUse)
    : juce::Button ({}),
      thumbnail (512, formatManagerToUse, thumbnailCache),
      formatManager (formatManagerToUse)
{
    // The thumbnail reads its source in the background and broadcasts as data arrives; the
    // callback refreshes totalLength from it.
    thumbnail.addChangeListener (this);
    loadProblemNote.setName ("loadProblem");
    // Added hidden; it becomes visible only when a load fails and hides again on the next setFile
    // or setSample.
    addChildComponent (loadProblemNote);
    // About 30 polls a second, for the play line and the pending-drop check.
    startTimer (33);
}

SampleLoaderButton::~SampleLoaderButton()
{
    // Timer and listener go first and the source last, so no callback reaches a half-destroyed
    // button.
    stopTimer();
    thumbnail.removeChangeListener (this);
    thumbnail.setSource (nullptr);
}

//==============================================================================
SampleSlot* SampleLoaderButton::getSlot() const noexcept
{
    // With no player there is no slot, and drops are refused.
    return player != nullptr ? player->getSlot() : nullptr;
}

void SampleLoaderButton::setFile (const juce::String& fullPath)
{
    // The name is taken even from a relative or missing path; only an absolute path to an existing
    // file gets a thumbnail.
    const auto file = juce::File::createFileWithoutCheckingPath (fullPath);
    sampleName = file.getFileNameWithoutExtension();
    // Clears any pending drop, which is why filesDropped sets dropPending only after calling this.
    dropPending = false;
    loadProblemNote.setVisible (false);

    if (juce::File::isAbsolutePath (fullPath) && file.existsAsFile())
        thumbnail.setSource (new CheckedFileInputSource (file, formatManager));
    else
        thumbnail.setSource (nullptr);

    // Often still 0 here, before the thumbnail has read anything; changeListenerCallback updates
    // it later.
    totalLength = thumbnail.getTotalLength();
    repaint();
}

void SampleLoaderButton::setSample (const SampleSlot* slot)
{
    std::unique_ptr<quillon::SampleInputSource> source;

    if (slot != nullptr)
    {
        // Name and source from one look at the slot, so both describe the same sample.
        const juce::ScopedLock sl (slot->getLock());

        if (slot->hasAudio() && slot->getLength() > 0)
        {
            sampleName = slot->getDisplayName();
            source = std::make_unique<quillon::SampleInputSource> (slot);
        }
    }

    // A null slot, or one without audio, leaves an empty name and a cleared thumbnail.
    if (source == nullptr)
        sampleName.clear();

    loadProblemNote.setVisible (false);

    // The thumbnail takes ownership of the source.
    thumbnail.setSource (source.release());
    totalLength = thumbnail.getTotalLength();
    repaint();
}

//==============================================================================
bool SampleLoaderButton::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first dropped file is considered; the rest are ignored.
    if (files.isEmpty() || ! juce::File::isAbsolutePath (files[0]))
        return false;

    const juce::File file (files[0]);
    return file.getFileExtension() == wavExtension && file.existsAsFile();
}

void SampleLoaderButton::filesDropped (const juce::StringArray& files, int, int)
{
    auto* slot = getSlot();

    if (slot == nullptr || ! isInterestedInFileDrag (files))
        return;

    const juce::File file (files[0]);

    // Success here means the slot accepted the file, not that loading has finished, so the drop
    // stays pending for checkDroppedLoad to settle on a later tick.
    if (slot->loadSample (file, true))
    {
        setFile (file.getFullPathName());
        dropPending = true;
        droppedFile = file;
    }
    else
    {
        // An immediate failure shows the sample the slot still holds, then the reason.
        setSample (slot);
        showLoadProblem (file, slot->getLastLoadError());
    }
}

void SampleLoaderButton::showLoadProblem (const juce::File& file, const juce::String& reason)
{
    // For kick.wav the note reads "kick.wav" in quotes, followed by " was not loaded. " and the
    // slot's error text.
    loadProblemNote.setText (file.getFileName().quoted() + " was not loaded. " + reason);
    loadProblemNote.setVisible (true);
}

juce::String SampleLoaderButton::getLoadProblem() const
{
    // Empty while the note is hidden, so a caller can treat empty as no problem.
    return loadProblemNote.isVisible() ? loadProblemNote.getText() : juce::String();
}

void SampleLoaderButton::checkDroppedLoad()
{
    if (! dropPending)
        return;

    auto* slot = getSlot();

    // Still loading: the next timer tick checks again.
    if (slot != nullptr && slot->isLoading())
        return;

    dropPending = false;

    // A file that would not load leaves the previous sample in the slot: show that one again, and why.
    if (slot != nullptr && slot->getLastLoadError().isNotEmpty())
    {
        setSample (slot);
        showLoadProblem (droppedFile, slot->getLastLoadError());
    }
}

//==============================================================================
void SampleLoaderButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    totalLength = thumbnail.getTotalLength();
    repaint();
}

void SampleLoaderButton::timerCallback()
{
    // Runs before the pause check, so a pending drop is settled even while position updates are
    // paused.
    checkDroppedLoad();

    if (paused || player == nullptr)
        return;

    const auto* slot = player->getSlot();
    const auto numSamples = slot != nullptr ? slot->getLength() : 0;
    const auto position = player->getPosition();

    // The line shows only for a slot of at least 2 samples and a position before the last one; the
    // position is scaled by numSamples − 1, so 500 of 1001 samples gives 0.5.
    if (numSamples > 1 && position < numSamples - 1)
    {
        // A negative position is clamped to 0.
        playPosition = juce::jmax (position / (numSamples - 1), 0.0);
        repaint();
        // While playing, each tick repaints; once playback stops, the line is cleared with a
        // single repaint rather than one every tick.
        positionShown = true;
    }
    else
    {
        playPosition = 0.0;

        if (positionShown)
            repaint();

        positionShown = false;
    }
}

void SampleLoaderButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Waveform, highlight and placeholder all share this area, inset 4 pixels on each side.
    const auto area = getLocalBounds().reduced (4);
    const auto accent = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);

    if (shouldDrawButtonAsHighlighted)
    {
        // A radial wash from the top-left corner, the accent at alpha 51 of 255 (20%), fading to
        // transparent toward the far corner.
        g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 51), 0.0f, 0.0f,
                                                 juce::Colour (0x00ffffff), (float) getWidth() - 10.0f,
                                                 (float) getHeight() - 10.0f, true));
        g.fillRect (area);
    }

    if (thumbnail.getNumChannels() > 0 && totalLength > 0.0)
    {
        g.setColour (accent);
        // Only channel 0 is drawn, across the thumbnail's whole length, even for stereo material.
        thumbnail.drawChannel (g, area, 0.0, totalLength, 0, 1.0f);

        if (positionShown)
        {
            // Example: area x 4 and width 396 at position 0.5 gives x = 4 + 198 = 202.
            const auto x = (float) area.getX() + (float) area.getWidth() * (float) playPosition;
            g.setColour (juce::Colour (0xffd3d3d3));
            g.drawLine (x, (float) area.getY(), x, (float) area.getBottom(), 2.0f);
        }
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (24.0f);
        g.drawText (noFileText, area, juce::Justification::centred, true);
    }

    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    // Drawn in every case, its baseline 4 pixels above the bottom edge; an empty name draws
    // nothing.
    g.drawSingleLineText (sampleName, 8, getHeight() - 4, juce::Justification::left);
}

void SampleLoaderButton::resized()
{
    // The note is inset 8 pixels and stops 28 pixels above the bottom, leaving the sample name's
    // line clear below it.
    loadProblemNote.setBounds (getLocalBounds().reduced (8).withTrimmedBottom (28));
}
