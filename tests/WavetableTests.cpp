/*
 * Tests for the wavetable slot: its silent default, loading the first channel of WAV files,
 * padding short files, refusing missing or damaged files while keeping the old samples, saving to
 * and restoring from XML state, sharing data between copies, notifying listeners, and waiting for
 * a running audio block before changing data. `ramp` supplies distinct sample values so that any
 * misplaced sample shows. `writeWav` turns those values into files with JUCE's own writer. The
 * `WavetableFiles` fixture gives each test a fresh temporary folder and a known 2048-sample table
 * to compare against after a load is refused.
 */
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableOscillator.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace quillon;

namespace
{
// The tests tell a successful load (no notification, or one for XML) from a failure (one
// notification) by checking this count.
struct CountingListener : public Wavetable::Listener
{
    void wavetableChanged (Wavetable*) override { ++calls; }
    int calls = 0;
};

// Each value is `scale * (2i/n - 1)`, so the values run evenly from `-scale` up to just below
// `scale`; with n = 4 and scale 1 they are -1, -0.5, 0, 0.5.
std::vector<float> ramp (int n, float scale = 1.0f)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = scale * (2.0f * (float) i / (float) n - 1.0f);

    return v;
}

// Writes a WAV file with JUCE's writer: channel c holds values scaled by (c + 1).
void writeWav (const juce::File& file, const std::vector<float>& values, int numChannels = 1,
               int bitsPerSample = 32, double sampleRate = 44100.0)
{
    // JUCE's `FileOutputStream` writes after any content already in the file, so an earlier file
    // of the same name must be deleted first.
    file.deleteFile();
    juce::AudioBuffer<float> buffer (numChannels, (int) values.size());

    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < values.size(); ++i)
            buffer.setSample (c, (int) i, values[i] / (float) (c + 1));

    juce::WavAudioFormat format;
    // The writer is destroyed when it goes out of scope at the end of this function, which
    // finishes the file, so the WAV is complete once `writeWav` returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) numChannels,
                                bitsPerSample, {}, 0));
    // An ASSERT inside a void helper returns only from this helper; the calling test keeps running
    // unless it checks for the failure itself.
    ASSERT_NE (writer, nullptr) << "test could not create a WAV writer for " << file.getFileName();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

class WavetableFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a folder name that does not exist yet, so runs never see each other's
        // files; `TearDown` removes the folder with everything in it.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("wavetable-test-", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A table loaded from a 2048-sample "Good.wav", to see what a refused load keeps.
    void loadGoodTable (Wavetable& table)
    {
        // The values are kept in `good` so that `expectGoodTableKept` can compare against them
        // after a refused load.
        good = ramp (2048, 0.5f);
        writeWav (folder.getChildFile ("Good.wav"), good);
        table.setFolder (folder);
        ASSERT_TRUE (table.loadFromFile (folder.getChildFile ("Good.wav").getFullPathName()));
    }

    void expectGoodTableKept (const Wavetable& table, const juce::String& what)
    {
        ASSERT_EQ (table.getSize(), 2048) << what;
        EXPECT_EQ (table.getDisplayName(), "Good") << what;

        // A stride of 97 checks 22 spread-out samples, from 0 up to 2037, rather than all 2048.
        for (int i = 0; i < 2048; i += 97)
            ASSERT_EQ (table.getData()[i], good[(size_t) i]) << what << " sample " << i;
    }

    juce::File folder;
    std::vector<float> good;
};
} // namespace

//==============================================================================
TEST (Wavetable, DefaultTableIsSilent256)
{
    Wavetable table ("osc1Wave");
    EXPECT_EQ (table.name, "osc1Wave");
    ASSERT_EQ (table.getSize(), 256);

    // Reading 4 samples past the size expects the table to hold guard samples after its end, and
    // they must be silent too.
    for (int i = 0; i < 256 + 4; ++i)
        ASSERT_EQ (table.getData()[i], 0.0f) << "sample " << i << " (with the guard samples)";

    EXPECT_FALSE (table.isMissing());
    EXPECT_EQ (table.getNumFrames(), 0);
}

TEST_F (WavetableFiles, LoadsFirstChannelOfAWav)
{
    const auto values = ramp (2048);
    writeWav (folder.getChildFile ("Saw.wav"), values, 2);

    Wavetable table ("osc1Wave");
    table.setFolder (folder);
    CountingListener listener;
    table.addListener (&listener);

    table.loadByName ("Saw");

    // The file is stereo; the size must count frames, not interleaved samples, so it stays 2048.
    ASSERT_EQ (table.getSize(), 2048) << "one sample per file frame";
    EXPECT_EQ (table.getDisplayName(), "Saw");
    EXPECT_EQ (table.getRelativePath(), "Saw.wav");
    EXPECT_FALSE (table.isMissing());
    // Loading by name succeeds here without notifying anyone, so the caller has to send the change
    // message itself.
    EXPECT_EQ (listener.calls, 0) << "a successful load leaves telling the listeners to the caller";

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (table.getData()[i], values[(size_t) i]) << "first channel, 32-bit float, sample " << i;

    table.removeListener (&listener);
}

// A table resolved below another content folder keeps its reference relative to that folder, so a
// saved state names it the same way again.
TEST_F (WavetableFiles, RelativePathAgainstContentFolder)
{
    const auto expansions = folder.getChildFile ("Expansions");
    const auto file = expansions.getChildFile ("Pack").getChildFile ("Growl.wav");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    writeWav (file, ramp (256));

    Wavetable table;
    table.setFolder (folder.getChildFile ("Wavetables"));
    // With a content folder passed as the second argument, the relative path is taken against that
    // folder even though the table's own folder is "Wavetables".
    ASSERT_TRUE (table.loadFromFile (file.getFullPathName(), expansions));
    EXPECT_EQ (table.getRelativePath(), "Pack/Growl.wav") << "relative to the content folder";
    EXPECT_EQ (table.getDisplayName(), "Growl");

    // Without a content folder, and with the file outside the table's folder, only the file name
    // remains as the reference.
    ASSERT_TRUE (table.loadFromFile (file.getFullPathName()));
    EXPECT_EQ (table.getRelativePath(), "Growl.wav") << "outside the table's folder: the file name";
}

TEST_F (WavetableFiles, SixteenBitFileKeepsItsShape)
{
    const auto values = ramp (600, 0.9f);
    // At 16 bits one quantisation step is about 3e-5, so the 1e-4 tolerance allows for rounding
    // but not for a changed shape.
    writeWav (folder.getChildFile ("Sixteen.wav"), values, 1, 16);

    Wavetable table;
    ASSERT_TRUE (table.loadFromFile (folder.getChildFile ("Sixteen.wav").getFullPathName()));
    ASSERT_EQ (table.getSize(), 600);

    for (int i = 0; i < 600; ++i)
        ASSERT_NEAR (table.getData()[i], values[(size_t) i], 1.0e-4f) << "16-bit sample " << i;
}

TEST_F (WavetableFiles, ShortFilesGiveSilent124)
{
    struct Case
    {
        int length;
        int expectedSize;
        bool silent;
    };
    // A file of 124 samples or fewer becomes a silent 124-sample table; for example, 100 samples
    // give size 124 with zeros, while 125 samples are kept as they are.
    const Case cases[] = { { 100, 124, true }, { 124, 124, true }, { 125, 125, false } };

    for (const auto& c : cases)
    {
        const auto values = std::vector<float> ((size_t) c.length, 0.5f);
        const auto file = folder.getChildFile ("Short" + juce::String (c.length) + ".wav");
        writeWav (file, values);

        Wavetable table;
        ASSERT_TRUE (table.loadFromFile (file.getFullPathName())) << c.length << " samples";
        ASSERT_EQ (table.getSize(), c.expectedSize) << c.length << " samples";
        // Checking the last sample tells the two outcomes apart: 0 for the silent replacement, 0.5
        // for a file that was kept.
        EXPECT_EQ (table.getData()[c.expectedSize - 1], c.silent ? 0.0f : 0.5f) << c.length << " samples";
    }
}

// A missing or misnamed file keeps the old samples sounding while the name shows "-MISSING".
TEST_F (WavetableFiles, MissingFileKeepsTheOldTable)
{
    writeWav (folder.getChildFile ("Upper.WAV"), ramp (512));

    struct Case
    {
        juce::String path;
        juce::String expectedName;
    };
    const Case cases[] = {
        { folder.getChildFile ("Upper.WAV").getFullPathName(), "Upper-MISSING" }, // the extension test is exact
        { folder.getChildFile ("Gone.wav").getFullPathName(), "Gone-MISSING" },
        { "Relative/Elsewhere.wav", "Elsewhere-MISSING" },
    };

    for (const auto& c : cases)
    {
        Wavetable table;
        loadGoodTable (table);
        CountingListener listener;
        table.addListener (&listener);

        // The failure is reported both by the return value and by one listener call, while the
        // 2048 old samples keep sounding.
        EXPECT_FALSE (table.loadFromFile (c.path)) << c.path;
        EXPECT_TRUE (table.isMissing()) << c.path;
        EXPECT_EQ (table.getDisplayName(), c.expectedName) << c.path;
        EXPECT_EQ (listener.calls, 1) << c.path;
        ASSERT_EQ (table.getSize(), 2048) << c.path;
        EXPECT_EQ (table.getData()[100], good[100]) << c.path;

        table.removeListener (&listener);
    }
}

// Hostile files: each is refused whole, the old table stays as it was, and no size from a header
// reaches an allocation.
TEST_F (WavetableFiles, BadWavFilesAreRefusedAndTheOldTableKept)
{
    // A valid 2048-sample file, then damaged copies of it.
    const auto source = folder.getChildFile ("Source.wav");
    writeWav (source, ramp (2048, 0.25f));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));

    std::mt19937 random (1234);
    juce::MemoryBlock garbage (3000);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (random() & 0xff);

    // The first half of a valid file has a sound header but ends partway through the sample data.
    juce::MemoryBlock truncated (bytes.getData(), bytes.getSize() / 2);

    juce::MemoryBlock hugeLength (bytes);
    // This length claims far more bytes than the file holds, so a reader that sized a buffer from
    // it would try a huge allocation.
    const juce::uint32 claimed = 0x7ffffff0;

    // Twelve bytes: the RIFF tag, a zero length field and the WAVE tag, with no chunks after them.
    juce::MemoryBlock riffOnly ("RIFF\0\0\0\0WAVE", 12);

    struct Case
    {
        const char* fileName;
        const juce::MemoryBlock* content;
    };
    const Case cases[] = {
        { "Truncated.wav", &truncated },
        { "Garbage.wav", &garbage },
        { "Huge.wav", &hugeLength },
        { "RiffOnly.wav", &riffOnly },
    };

    // The data chunk's length field follows the four bytes "data" (little-endian).
    bool patched = false;

    // The scan stops 8 bytes before the end so that the tag and the 4-byte length after it both
    // fit; the field is written least significant byte first, so field[0] becomes 0xf0 and
    // field[3] becomes 0x7f.
    for (size_t i = 0; i + 8 <= hugeLength.getSize(); ++i)
    {
        if (std::memcmp ((const char*) hugeLength.getData() + i, "data", 4) == 0)
        {
            auto* field = (juce::uint8*) hugeLength.getData() + i + 4;
            field[0] = (juce::uint8) (claimed & 0xff);
            field[1] = (juce::uint8) ((claimed >> 8) & 0xff);
            field[2] = (juce::uint8) ((claimed >> 16) & 0xff);
            field[3] = (juce::uint8) ((claimed >> 24) & 0xff);
            patched = true;
            break;
        }
    }

    // Without the patch, the "Huge" case would be an ordinary valid file and would test nothing.
    ASSERT_TRUE (patched) << "fixture: data chunk not found";

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.fileName);
        // Each case overwrites its file with the damaged bytes before a fresh table, loaded from
        // `Good.wav`, tries it.
        ASSERT_TRUE (file.replaceWithData (c.content->getData(), c.content->getSize()));

        Wavetable table;
        loadGoodTable (table);
        CountingListener listener;
        table.addListener (&listener);

        EXPECT_FALSE (table.loadFromFile (file.getFullPathName())) << c.fileName;
        EXPECT_TRUE (table.isMissing()) << c.fileName;
        EXPECT_EQ (listener.calls, 1) << c.fileName << ": listeners told of the failure";
        expectGoodTableKept (table, c.fileName);

        table.removeListener (&listener);
    }
}

TEST_F (WavetableFiles, NonFiniteSamplesBecomeZero)
{
    auto values = ramp (256);
    // A 32-bit float WAV stores NaN and both infinities as they are, so the loader itself has to
    // replace them.
    values[3] = std::numeric_limits<float>::quiet_NaN();
    values[4] = std::numeric_limits<float>::infinity();
    values[5] = -std::numeric_limits<float>::infinity();
    writeWav (folder.getChildFile ("Nan.wav"), values);

    Wavetable table;
    ASSERT_TRUE (table.loadFromFile (folder.getChildFile ("Nan.wav").getFullPathName()));

    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ (table.getData()[i], 0.0f) << "sample " << i;

    EXPECT_EQ (table.getData()[6], values[6]) << "finite samples untouched";
}

TEST_F (WavetableFiles, LockedTableIgnoresLoads)
{
    writeWav (folder.getChildFile ("Other.wav"), ramp (300));
    Wavetable table;
    loadGoodTable (table);
    // The lock is set after a good load; a valid name and a missing file are then both ignored, so
    // the table is not even marked missing.
    table.locked = true;

    table.loadByName ("Other");
    table.loadFromFile (folder.getChildFile ("Nothing.wav").getFullPathName());

    EXPECT_FALSE (table.isMissing());
    expectGoodTableKept (table, "locked");
}

//==============================================================================
TEST (Wavetable, ElementRoundTrip)
{
    const auto values = ramp (256);
    Wavetable source ("lfo1WT");
    source.setData (values.data(), 256);
    source.setDisplayName ("Custom");

    // The element is tagged with the slot name and carries, in this order, the size, the display
    // name and the raw float bytes in base-64; for 256 samples that is 1024 bytes.
    const auto element = source.createXml();
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "lfo1WT");
    EXPECT_EQ (element->getAttributeName (0), "size");
    EXPECT_EQ (element->getAttributeName (1), "name");
    EXPECT_EQ (element->getAttributeName (2), "wavetable");
    EXPECT_EQ (element->getStringAttribute ("size"), "256");
    EXPECT_EQ (element->getStringAttribute ("name"), "Custom");

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (element->getStringAttribute ("wavetable")));
    EXPECT_EQ (decoded.getSize(), (size_t) 1024) << "256 floats";

    Wavetable target ("lfo1WT");
    CountingListener listener;
    target.addListener (&listener);
    ASSERT_TRUE (target.loadFromXml (*element));
    // Unlike a file load, a successful restore from XML notifies listeners once by itself.
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (target.getDisplayName(), "Custom");
    ASSERT_EQ (target.getSize(), 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (target.getData()[i], values[(size_t) i]) << "sample " << i;

    target.removeListener (&listener);
}

// State data is hostile too: a size larger than the data, a negative or huge size, or text that
// does not decode must change nothing.
TEST (Wavetable, BadElementsAreRefused)
{
    const auto values = ramp (64);
    Wavetable source ("osc2Wave");
    source.setData (values.data(), 64);
    const auto good = source.createXml();

    struct Case
    {
        const char* what;
        juce::String size;
        juce::String data;
    };
    // The size and data attributes are set on purpose: a count one above the 64 encoded floats, a
    // negative count, a count of 2000000000, and text that fails base-64 decoding.
    const Case cases[] = {
        { "size larger than the data", "65", good->getStringAttribute ("wavetable") },
        { "negative size", "-1", good->getStringAttribute ("wavetable") },
        { "size above the cap", "2000000000", good->getStringAttribute ("wavetable") },
        { "text that does not decode", "64", "this is not base-64 data" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("osc2Wave");
        element.setAttribute ("size", c.size);
        element.setAttribute ("name", "Evil");
        element.setAttribute ("wavetable", c.data);

        Wavetable table ("osc2Wave");
        const auto kept = ramp (32, 0.3f);
        table.setData (kept.data(), 32);
        table.setDisplayName ("Kept");
        CountingListener listener;
        table.addListener (&listener);

        EXPECT_FALSE (table.loadFromXml (element)) << c.what;
        EXPECT_EQ (table.getSize(), 32) << c.what;
        EXPECT_EQ (table.getDisplayName(), "Kept") << c.what;
        EXPECT_EQ (table.getData()[5], kept[5]) << c.what;
        // A refused element changes nothing and, unlike a refused file, notifies nobody.
        EXPECT_EQ (listener.calls, 0) << c.what;

        table.removeListener (&listener);
    }

    // Size 0 is a legal, silent table.
    juce::XmlElement empty ("osc2Wave");
    empty.setAttribute ("size", 0);
    empty.setAttribute ("name", "Empty");
    // Size 0 with an empty base-64 payload is accepted and gives an empty table.
    empty.setAttribute ("wavetable", juce::MemoryBlock().toBase64Encoding());
    Wavetable table;
    ASSERT_TRUE (table.loadFromXml (empty));
    EXPECT_EQ (table.getSize(), 0);

    WavetableOscillator osc;
    osc.setWavetable (&table);
    osc.phaseIncrement = 0.01f;
    // The oscillator must give silence from a zero-length table rather than read from it.
    EXPECT_EQ (osc.getNextSample(), 0.0f) << "empty table is silent";
}

//==============================================================================
// Tables that share data must never leave one of them reading freed memory or writing the other's.
TEST (Wavetable, CopySharesDataSafely)
{
    const auto a = ramp (512, 0.7f);
    auto source = std::make_unique<Wavetable> ("src");
    source->setData (a.data(), 512);
    source->setDisplayName ("Shared");
    source->setSelectableNames ({ "One", "Two" });

    Wavetable copy ("copy");
    // `copyFrom` takes the source's samples, display name and selectable names but keeps its own
    // slot name, and points at the source's data instead of copying it.
    copy.copyFrom (*source);
    EXPECT_TRUE (copy.isBorrowed());
    EXPECT_EQ (copy.name, "copy") << "the slot name stays";
    EXPECT_EQ (copy.getDisplayName(), "Shared");
    EXPECT_EQ (copy.getSelectableNames().size(), 2);
    EXPECT_EQ (copy.getData(), source->getData()) << "shared, not copied";

    // Writing the copy must not write through into the source.
    const std::vector<float> b (512, 0.1f);
    // Writing to a borrowed table gives it storage of its own, so `isBorrowed` turns false and the
    // source keeps its samples.
    copy.setData (b.data(), 512);
    EXPECT_FALSE (copy.isBorrowed());
    EXPECT_EQ (source->getData()[10], a[10]) << "source untouched";

    // The source replacing or losing its data leaves an earlier copy valid.
    Wavetable second;
    second.copyFrom (*source);
    const std::vector<float> c (100, -0.2f);
    // The source first replaces its data and is then destroyed; `second` must still read the
    // original 512 samples, so shared data has to live as long as any table that uses it.
    source->setData (c.data(), 100);
    source.reset();

    ASSERT_EQ (second.getSize(), 512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (second.getData()[i], a[(size_t) i]) << "copy after the source changed, sample " << i;
}

TEST (Wavetable, ListenersAreToldLastFirstAndMayLeave)
{
    Wavetable table;
    std::vector<int> order;

    struct Recorder : public Wavetable::Listener
    {
        Recorder (std::vector<int>& o, int i) : out (o), id (i) {}
        void wavetableChanged (Wavetable* t) override
        {
            out.push_back (id);

            if (victim != nullptr)
                t->removeListener (victim);
        }

        std::vector<int>& out;
        int id;
        Wavetable::Listener* victim = nullptr;
    };

    Recorder first (order, 1), second (order, 2), third (order, 3);
    table.addListener (&first);
    table.addListener (&second);
    // The repeated add must be ignored, or `second` would be recorded twice.
    table.addListener (&second); // added once only
    table.addListener (&third);
    third.victim = &second; // removes another listener during the call

    table.sendChangeMessage();
    // Listeners are called from the last added to the first: 3 runs first and removes 2, so only 1
    // follows, giving {3, 1}.
    EXPECT_EQ (order, (std::vector<int> { 3, 1 })) << "last registered first; a removed listener is skipped";

    table.removeListener (&first);
    table.removeListener (&third);
}

//==============================================================================
// While a block runs (the callback lock held), a reload must wait: the block sees one table
// from start to end.
TEST (Wavetable, ReplacementWaitsForTheRunningBlock)
{
    juce::CriticalSection callbackLock;
    Wavetable table ("osc1Wave");
    // With a callback lock set, `setData` must take this lock before it replaces the samples.
    table.setCallbackLock (&callbackLock);

    std::atomic<bool> blockStarted { false };
    int sizeAtBlockStart = -1, sizeAtBlockEnd = -1;
    const float* dataAtBlockEnd = nullptr;
    const float* dataAtBlockStart = nullptr;

    // The audio thread holds the lock for 100 ms and records the size and data pointer at the
    // start and end of the block.
    std::thread audio ([&] {
        const juce::ScopedLock sl (callbackLock);
        sizeAtBlockStart = table.getSize();
        dataAtBlockStart = table.getData();
        blockStarted = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        sizeAtBlockEnd = table.getSize();
        dataAtBlockEnd = table.getData();
    });

    // The main thread waits until the block holds the lock, so `setData` is certain to run while
    // the block is still going.
    while (! blockStarted)
        std::this_thread::yield();

    const auto values = ramp (1000);
    // This call is expected to wait for `audio` to release the lock; the results show whether the
    // data changed inside the block.
    table.setData (values.data(), 1000);
    audio.join();

    EXPECT_EQ (sizeAtBlockStart, 256);
    EXPECT_EQ (sizeAtBlockEnd, 256) << "size changed inside a block";
    EXPECT_EQ (dataAtBlockEnd, dataAtBlockStart) << "data replaced inside a block";
    // Once the block is done, the waiting `setData` must still take effect.
    EXPECT_EQ (table.getSize(), 1000) << "applied after the block";
}
