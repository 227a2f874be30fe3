/*
 * Exercises the sample field (SampleLoaderButton) against a real processor. Small helpers write
 * WAV or text files into a fresh temporary folder, including one WAV patched to claim a huge
 * channel count, and count pixels in component snapshots. The fixture loads a one-second "old.wav"
 * into the processor's sample slot and binds the button to both the slot and the sample player.
 * Each test drives the button directly: a drop, then a wait for the slot's loads, then a manual
 * timerCallback so the button sees the outcome. The checks then read the shown name, the
 * thumbnail, the rendered audio and the drawn pixels.
 */
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include "core/ParameterIDs.h"
#include "ui/main/window/SampleLoaderButton.h"
#include "ui/toolkit/SampleInputSource.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vorlune::test;

// The sample layer's waveform field on the real processor: drops, the menu, the play line and the
// thumbnail's in-memory source. Every WAV is generated here.
namespace
{
// One rate serves both the generated WAVs and the harness, so a file plays at its own speed and
// the sample counts used in the tests map directly to seconds.
constexpr double rate = 48000.0;
// The colour the play-line checks count as the line itself.
const juce::Colour lightGrey { 0xffd3d3d3 };

// Both channels carry the same sine: sample i is gain·sin(2π·hz·i/rate), so 220 Hz at 48 kHz
// repeats about every 218.2 samples; the 0.8 gain keeps the peak below full scale.
juce::AudioBuffer<float> sineBuffer (int numSamples, double hz, float gain = 0.8f)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    return b;
}

// The default 48000 samples are exactly one second at the test rate, which is the length the
// thumbnail checks expect from the old sample. It uses EXPECT rather than ASSERT because gtest's
// ASSERT macros only work in functions returning void, and this one returns the file.
juce::File writeSine (const juce::File& file, double hz, int numSamples = 48000)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (writeWav (file, sineBuffer (numSamples, hz), rate)) << file.getFullPathName();
    return file;
}

// Whatever extension it is given, this file holds plain text, so any audio reader that opens it
// fails on its content rather than its name.
juce::File writeText (const juce::File& file)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText ("This is a text file, not audio.\n"));
    return file;
}

// A valid WAV whose format chunk claims 60000 channels.
juce::File writeManyChannelWav (const juce::File& file)
{
    // Starts from a valid 0.1-second WAV, so only the patched header field differs from a good
    // file.
    writeSine (file, 330.0, 4800);
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data));
    auto* bytes = static_cast<char*> (data.getData());

    // Scanning starts past the 12-byte RIFF/WAVE header. The bound keeps offsets i + 10 and i + 11
    // inside the data, where the channel count sits after the 4-byte chunk id, the 4-byte size and
    // the 2-byte format tag.
    for (size_t i = 12; i + 12 <= data.getSize(); ++i)
    {
        if (std::memcmp (bytes + i, "fmt ", 4) == 0)
        {
            // The field is 16-bit little-endian: 60000 is 0xEA60, so the low byte 0x60 goes first
            // and the high byte 0xEA second.
            bytes[i + 10] = (char) (60000 & 0xff);
            bytes[i + 11] = (char) (60000 >> 8);
            break;
        }
    }

    // The sample data is left untouched; only the header now disagrees with it.
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// The scale of 1.0 keeps image pixels in the component's own coordinates, which the regions below
// are written in.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

// Each colour channel may differ by the tolerance, and the alpha must exceed 200, so transparent
// or faint pixels never count as a match.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() > 200;
}

// Counts matching pixels in a region given in component coordinates; for example, { 20, 20, 360,
// 60 } examines 21600 pixels.
int countPixels (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour)
{
    int n = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour) ? 1 : 0;

    return n;
}

//==============================================================================
class SampleField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name that does not yet exist gives each test its own folder, which the plug-in state
        // then uses as its data folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sample-field-", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        state().setDataFolder (folder);

        // Only the sample layer sounds.
        h.setParameter (ParameterIDs::subOn, 0.0f);
        h.setParameter (ParameterIDs::tranOn, 1.0f);

        // The button reads dropped files and thumbnails through this manager, so it needs the
        // basic formats, WAV among them.
        formats.registerBasicFormats();
        button = std::make_unique<SampleLoaderButton> (formats);
        // The play-line position is read from this player, so it must be set before any
        // timerCallback.
        button->player = &h.processor().samplePlayer;
        button->setLookAndFeel (state().getLookAndFeel());
        // The pixel regions the tests use, such as the 396-by-100 wave area at (4, 4), assume
        // exactly these bounds.
        button->setBounds (0, 0, 404, 136);

        // The slot's display name is the file name without its extension, which is why the tests
        // expect "old".
        oldSample = writeSine (folder.getChildFile ("old.wav"), 220.0);
        ASSERT_TRUE (slot().loadSample (oldSample, false));
        // Binding after a successful load makes the field show that sample from the start.
        button->setSample (&slot());
    }

    void TearDown() override
    {
        // Pending loads must end before the button is destroyed and the folder deleted, or a load
        // could still be reading a file being removed.
        EXPECT_TRUE (slot().waitForLoads (20000));
        // The look and feel is detached before the button goes, since it belongs to the plug-in
        // state.
        button->setLookAndFeel (nullptr);
        button.reset();
        folder.deleteRecursively();
    }

    quillon::PluginState& state() { return h.processor().getPluginState(); }
    SampleSlot& slot() { return h.processor().sampleSlot; }

    /** Waits for a dropped file's load and lets the field's timer see the outcome. */
    void finishDrop()
    {
        // Calling the timer callback directly, rather than waiting for a real timer, lets the test
        // see the load's outcome at a known moment.
        ASSERT_TRUE (slot().waitForLoads (20000));
        button->timerCallback();
    }

    bool waitForThumbnail()
    {
        // Pumps the message loop until the thumbnail has channels and reports itself fully loaded,
        // and answers whether that happened.
        return vorlune::test::runMessagesUntil ([this] { return button->getThumbnail().getNumChannels() > 0 && button->getThumbnail().isFullyLoaded(); });
    }

    /** Renders on from where the last render ended; a note length of 0 plays no note, else the
        root note (the sample at its own rate) starts at once. */
    juce::AudioBuffer<float> render (int numSamples, int noteLength = 0)
    {
        // A note's start is given as the running total of samples rendered so far, with 60 as the
        // note number.
        std::vector<Note> notes;

        if (noteLength > 0)
            notes.push_back ({ (int) renderedSamples, noteLength, 60, 100 });

        // The total advances before rendering, so the next call carries on from where this one
        // ends.
        renderedSamples += numSamples;
        return h.render (numSamples, notes);
    }

    /** Plays the root note for half a second and answers its pitch. */
    double renderedPitch()
    {
        // Renders 24000 samples (half a second) with the note held for 23000. Both the level and
        // the pitch are measured from sample 4800 over 14400 samples (0.1 s to 0.4 s), which skips
        // the onset. The 50 to 1000 Hz search range covers 110, 220 and 440 Hz.
        const auto out = render (24000, 23000);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (rms (out, 0, 4800, 14400), 0.05f) << "the sample sounds";
        return estimatePitch (out.getReadPointer (0) + 4800, 14400, rate, 50.0, 1000.0);
    }

    // Whatever a drop's outcome, it must leave no processing hold, no suspension and no load still
    // running.
    void expectProcessingRuns (const juce::String& context)
    {
        EXPECT_EQ (h.processor().getProcessingHoldCount(), 0) << context;
        EXPECT_FALSE (h.processor().isSuspended()) << context;
        EXPECT_FALSE (slot().isLoading()) << context;
    }

    // A 512-sample block at the shared rate.
    ProcessorHarness h { rate, 512 };
    juce::AudioFormatManager formats;
    std::unique_ptr<SampleLoaderButton> button;
    juce::File folder, oldSample;
    juce::int64 renderedSamples = 0;
};

} // namespace

//==============================================================================
TEST_F (SampleField, DropsLoadOnlyExistingFilesWithTheLowerCaseWavExtension)
{
    // One row of the drop table: the file list a case builds, whether the field accepts the drag,
    // and the name, pitch and state expected during and after the load.
    struct Case
    {
        const char* description;
        std::function<juce::StringArray (const juce::File&)> make;
        bool interested;
        const char* nameRightAfterDrop; // shown while the load runs
        const char* finalName;          // field and slot once the load has ended
        double pitch;                   // of the slot's sample
    };

    // Interest depends on the path, not the content. Only an existing absolute path with a
    // lower-case ".wav" extension is accepted, so the text file named y.wav is accepted yet fails
    // to load, and only the first of two files is used.
    const Case cases[] = {
        { "kick.wav", [] (const juce::File& d) { return juce::StringArray (writeSine (d.getChildFile ("kick.wav"), 110.0).getFullPathName()); },
          true, "kick", "kick", 110.0 },
        { "KICK.WAV", [] (const juce::File& d) { return juce::StringArray (writeSine (d.getChildFile ("KICK.WAV"), 110.0).getFullPathName()); },
          false, "old", "old", 220.0 },
        { "a folder named x.wav", [] (const juce::File& d) {
             EXPECT_TRUE (d.getChildFile ("x.wav").createDirectory().wasOk());
             return juce::StringArray (d.getChildFile ("x.wav").getFullPathName()); },
          false, "old", "old", 220.0 },
        { "a text file named y.wav", [] (const juce::File& d) { return juce::StringArray (writeText (d.getChildFile ("y.wav")).getFullPathName()); },
          true, "y", "old", 220.0 },
        { "a WAV claiming 60000 channels", [] (const juce::File& d) { return juce::StringArray (writeManyChannelWav (d.getChildFile ("wide.wav")).getFullPathName()); },
          true, "wide", "old", 220.0 },
        { "two files: only the first counts", [] (const juce::File& d) { return juce::StringArray (writeSine (d.getChildFile ("first.wav"), 110.0).getFullPathName(),
                                                                                                   writeSine (d.getChildFile ("second.wav"), 440.0).getFullPathName()); },
          true, "first", "first", 110.0 },
        { "a missing file", [] (const juce::File& d) { return juce::StringArray (d.getChildFile ("gone.wav").getFullPathName()); },
          false, "old", "old", 220.0 },
        { "a relative path", [] (const juce::File&) { return juce::StringArray ("kick.wav"); },
          false, "old", "old", 220.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Each case starts from the old sample again, so every failing case can expect "old" both
        // during and after.
        ASSERT_TRUE (slot().loadSample (oldSample, false));
        button->setSample (&slot());

        // The numbered "drop" folder is new for each case, so files from earlier cases never
        // collide with later ones.
        const auto caseFolder = folder.getNonexistentChildFile ("drop", "", false);
        ASSERT_TRUE (caseFolder.createDirectory().wasOk());
        const auto files = c.make (caseFolder);

        // The drop happens even when the drag was refused, so filesDropped must itself ignore such
        // lists; the cases expecting "old" throughout check that.
        EXPECT_EQ (button->isInterestedInFileDrag (files), c.interested);
        // (200, 60) lies inside the 404-by-136 field.
        button->filesDropped (files, 200, 60);
        EXPECT_EQ (button->getSampleName(), juce::String (c.nameRightAfterDrop)) << "right after the drop";

        finishDrop();
        expectProcessingRuns (c.description);
        EXPECT_FALSE (button->isDropPending());
        EXPECT_EQ (button->getSampleName(), juce::String (c.finalName));
        EXPECT_EQ (slot().getDisplayName(), juce::String (c.finalName));
        // The tolerance is 1% of the expected pitch: 110 ± 1.1 Hz, or 220 ± 2.2 Hz when the old
        // sample remains.
        EXPECT_NEAR (renderedPitch(), c.pitch, c.pitch * 0.01) << "the slot's sample plays";

        // The field draws what it names: the old sample again after a failed load.
        EXPECT_TRUE (waitForThumbnail());
    }
}

TEST_F (SampleField, FailedDropShowsTheSlotsWaveformAgain)
{
    // The thumbnail's hash code identifies the source it shows, so equal hashes mean the same
    // sample is on screen.
    const auto shownBefore = button->getThumbnail().getHashCode();
    const juce::StringArray files (writeText (folder.getChildFile ("y.wav")).getFullPathName());

    button->filesDropped (files, 10, 10);
    EXPECT_TRUE (button->isDropPending());
    // The hash changes as soon as the file is dropped, before its load ends.
    EXPECT_NE (button->getThumbnail().getHashCode(), shownBefore) << "the dropped file is shown while it loads";

    finishDrop();
    // After the failed load, the field shows the slot's sample again.
    EXPECT_EQ (button->getThumbnail().getHashCode(), shownBefore);
    ASSERT_TRUE (waitForThumbnail());
    // 48000 samples at 48 kHz, the length the old sample was written with.
    EXPECT_NEAR (button->getThumbnail().getTotalLength(), 1.0, 1.0e-6) << "the old one-second sample";

    // The field says which file was refused and why, in a note over the waveform, until it next
    // shows a file.
    const auto reason = slot().getLastLoadError();
    // The slot's error text must not be empty, so the note always carries a reason.
    EXPECT_NE (reason, "");
    // The note is the dropped file's name with its extension, in quotes, followed by the slot's
    // error text.
    EXPECT_EQ (button->getLoadProblem(), "\"y.wav\" was not loaded. " + reason);
    EXPECT_EQ (button->getSampleName(), "old");
    // The note box colour, counted over the waveform region.
    const auto noteBox = juce::Colour (0xff151416);
    EXPECT_GT (countPixels (snapshot (*button), { 20, 20, 360, 60 }, noteBox), 1000) << "the note is drawn over the waveform";

    // A new drop clears the note at once, before its own load ends.
    button->filesDropped (juce::StringArray (writeSine (folder.getChildFile ("good.wav"), 330.0).getFullPathName()), 10, 10);
    EXPECT_EQ (button->getLoadProblem(), "");
    finishDrop();
    EXPECT_EQ (button->getLoadProblem(), "");
    // Once the good file has loaded, no pixel of the note box remains.
    EXPECT_EQ (countPixels (snapshot (*button), { 20, 20, 360, 60 }, noteBox), 0);
}

//==============================================================================
TEST_F (SampleField, EmptySlotShowsNoFileAndLoadedSlotItsWaveformAndName)
{
    // The waveform is drawn in the look and feel's accent colour, so counting accent pixels shows
    // whether a waveform is on screen.
    const auto accent = button->findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId);
    const juce::Rectangle<int> waveArea { 4, 4, 396, 100 }; // above the name's line

    // The thumbnail must finish loading before a snapshot can show its waveform.
    ASSERT_TRUE (waitForThumbnail());
    EXPECT_EQ (button->getSampleName(), "old");
    // More than 2000 of the 39600 pixels in the wave area must be accent-coloured.
    EXPECT_GT (countPixels (snapshot (*button), waveArea, accent), 2000) << "the waveform in the accent colour";

    slot().clearSample();
    // Binding the emptied slot again clears both the name and the thumbnail.
    button->setSample (&slot());
    EXPECT_EQ (button->getSampleName(), "");
    EXPECT_EQ (button->getThumbnail().getNumChannels(), 0);

    const auto empty = snapshot (*button);
    EXPECT_EQ (countPixels (empty, waveArea, accent), 0);
    // A 200-by-36 box near the centre must hold some white pixels, from the text drawn when no
    // sample is loaded.
    EXPECT_GT (countPixels (empty, { 102, 50, 200, 36 }, juce::Colours::white), 20) << "\"No File Loaded\" in the middle";

    // A null slot is accepted and also shows no name.
    button->setSample (nullptr);
    EXPECT_EQ (button->getSampleName(), "");
}

TEST_F (SampleField, PlayLineFollowsThePlayerHoldsWhilePausedAndGoesAtTheEnd)
{
    ASSERT_TRUE (waitForThumbnail());

    // The note starts the sample at its own rate: the read position advances one sample per frame.
    render (12000, 200000);
    // The position is read from the player only when the timer callback runs.
    button->timerCallback();
    ASSERT_TRUE (button->isPositionShown());
    const auto quarter = button->getPlayPosition();
    // The position is divided by 47999, the last sample index of the one-second file, so 12000
    // rendered samples give about 0.25.
    EXPECT_NEAR (quarter, h.processor().samplePlayer.getPosition() / 47999.0, 1.0e-9);
    EXPECT_NEAR (quarter, 0.25, 0.02);

    // The line's x is 4 + round(396 × 0.25) = 103, so the line is looked for at x 101 to 105, and
    // 30 pixels further right must be clear.
    const auto lineX = 4 + juce::roundToInt (396.0 * quarter);
    const auto image = snapshot (*button);
    EXPECT_GT (countPixels (image, { lineX - 2, 5, 5, 8 }, lightGrey), 5) << "the line at a quarter of the width";
    EXPECT_EQ (countPixels (image, { lineX + 30, 5, 5, 8 }, lightGrey), 0);

    // While paused, the player keeps advancing but the field holds the line where it was.
    button->paused = true;
    render (12000);
    button->timerCallback();
    EXPECT_EQ (button->getPlayPosition(), quarter) << "paused: the line stays";

    button->paused = false;
    // Unpausing picks up the player's current position: 24000 of 48000 samples, about 0.5.
    button->timerCallback();
    EXPECT_NEAR (button->getPlayPosition(), 0.5, 0.02);

    // Another 30000 samples bring the total to 54000, past the 48000-sample end, so the line is
    // hidden and the position resets to 0.
    render (30000);
    button->timerCallback();
    EXPECT_FALSE (button->isPositionShown()) << "the sample has ended";
    EXPECT_EQ (button->getPlayPosition(), 0.0);
    EXPECT_EQ (countPixels (snapshot (*button), { 0, 5, 404, 8 }, lightGrey), 0);
}

//==============================================================================
TEST_F (SampleField, SampleInputSourceServesTheSlotExactlyAndKeysItByContent)
{
    // The source turns the slot's audio into an in-memory WAV, which is then read back here as a
    // file would be.
    quillon::SampleInputSource source (&slot());
    auto stream = source.writeWavToMemory();
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    // The stream is released to the reader because JUCE's createReaderFor takes ownership when its
    // last argument is true.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ (reader->numChannels, 2u);
    // With 32-bit float data the samples round-trip exactly, which is why the comparison below
    // uses ASSERT_EQ rather than a tolerance.
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    ASSERT_EQ (reader->lengthInSamples, slot().getLength());

    juce::AudioBuffer<float> read (2, slot().getLength());
    ASSERT_TRUE (reader->read (&read, 0, read.getNumSamples(), 0, true, true));

    // Checks every 97th sample of both channels against the slot's own buffer.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < read.getNumSamples(); i += 97)
            ASSERT_EQ (read.getSample (ch, i), slot().getAudio()->getSample (ch, i)) << "sample " << i;

    EXPECT_EQ (quillon::SampleInputSource (&slot()).hashCode(), source.hashCode()) << "the same sample, the same key";

    // Another sample of the same name from another folder gets a key of its own.
    const auto other = writeSine (folder.getChildFile ("elsewhere").getChildFile ("old.wav"), 440.0);
    ASSERT_TRUE (slot().loadSample (other, false));
    ASSERT_EQ (slot().getDisplayName(), "old");
    EXPECT_NE (quillon::SampleInputSource (&slot()).hashCode(), source.hashCode());

    // Without audio there is nothing to write, and a source with no slot gives no stream at all.
    slot().clearSample();
    EXPECT_EQ (quillon::SampleInputSource (&slot()).writeWavToMemory(), nullptr);
    EXPECT_EQ (quillon::SampleInputSource (nullptr).createInputStream(), nullptr);
}
