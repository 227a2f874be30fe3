/*
 * Exercises a step pattern store and a MIDI step sequencer with GoogleTest. The pattern tests
 * build SequencerSteps objects, write them as comma-separated step text, XML elements and files,
 * and read them back. They also check range clamping, refusal of bad input, locale independence
 * and listener notification. The sequencer tests use Rig, which owns a pattern and a StepSequencer
 * built on it, feeds key events block by block with absolute sample times, and records every
 * emitted event and every returned step index. Timing, transposition, note lengths, ordering at
 * shared samples and independence from block size are checked against numbers derived from sample
 * rate, tempo and note value.
 */
#include "engine/sequencer/SequencerSteps.h"
#include "engine/sequencer/StepSequencer.h"
#include "support/ScopedCommaLocale.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_MAC
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

using quillon::SequencerSteps;
using quillon::StepSequencer;

namespace
{

//==============================================================================
// Pattern helpers

struct StepValues
{
    // Plain copy of one step's fields, so comparisons run after the pattern's lock is released.
    int column;
    int row;
    float length;
    bool flag;
};

// Copies every step while holding the pattern's lock, so the count and the step pointers stay
// consistent through the loop; length is read through load() because that field is atomic.
std::vector<StepValues> readSteps (const SequencerSteps& pattern)
{
    std::vector<StepValues> result;
    const juce::ScopedLock sl (pattern.getLock());

    for (int i = 0; i < pattern.getNumSteps(); ++i)
    {
        const auto* step = pattern.getStep (i);
        result.push_back ({ step->column, step->row, step->length.load(), step->flag });
    }

    return result;
}

// Compares field by field with a tolerance of 1e-6 on length. The size check is an ASSERT, which
// in a void helper returns from this function only, so a size mismatch skips the per-step checks
// but the calling test goes on.
void expectSteps (const SequencerSteps& pattern, const std::vector<StepValues>& expected, const std::string& context)
{
    const auto actual = readSteps (pattern);
    ASSERT_EQ (actual.size(), expected.size()) << context;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].column, expected[i].column) << context << ", step " << i;
        EXPECT_EQ (actual[i].row, expected[i].row) << context << ", step " << i;
        EXPECT_NEAR (actual[i].length, expected[i].length, 1.0e-6f) << context << ", step " << i;
        EXPECT_EQ (actual[i].flag, expected[i].flag) << context << ", step " << i;
    }
}

// Returns null when the text is not well-formed XML; loadFromXml is expected to treat null as a
// refusal.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    return juce::XmlDocument::parse (text);
}

// Each call yields a new folder under the system temp directory, so tests share no files; each
// test deletes its folder recursively at the end.
juce::File makeTempFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("seq-test-", "", false);
    folder.createDirectory();
    return folder;
}

// Counts stepsChanged calls, so a test can check that a load notified exactly once, or not at all
// when refused.
struct CountingListener : public SequencerSteps::Listener
{
    void stepsChanged() override { ++calls; }
    int calls = 0;
};

//==============================================================================
// Sequencer helpers

struct Event
{
    int time;   // absolute sample
    int status; // status byte with channel
    // data1 is the note or controller number and data2 the velocity or value; Rig::run records
    // missing bytes as 0.
    int data1;
    int data2;
};

// Builds the host position from which the sequencer reads tempo and time signature; the signature
// is 4/4 unless given.
juce::AudioPlayHead::CurrentPositionInfo positionAt (double bpm, int numerator = 4, int denominator = 4)
{
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.bpm = bpm;
    position.timeSigNumerator = numerator;
    position.timeSigDenominator = denominator;
    return position;
}

/** The rate in Hz that the speed knob's beat-fraction value gives for a note length in whole notes. */
float beatFractionRate (double bpm, int denominator, double wholeNotes)
{
    // Example: at 120 BPM with denominator 4 and a sixteenth (0.25), 0.5 s per beat times 4 times
    // 0.25 is 0.5 s, so 2 Hz.
    return (float) (1.0 / ((60.0 / bpm) * denominator * wholeNotes));
}

/** Drives a sequencer through a stretch of audio in fixed blocks and collects its output with
    absolute sample times.
*/
struct Rig
{
    // Declared before sequencer, so it is constructed first and exists when the sequencer is built
    // on it.
    SequencerSteps pattern;
    StepSequencer sequencer { pattern };
    juce::AudioPlayHead::CurrentPositionInfo position = positionAt (120.0);
    // Absolute sample of the next block's first sample; run advances it by each block's length.
    juce::int64 now = 0;
    // Every event the sequencer left in each block, with its time made absolute.
    std::vector<Event> output;
    // processBlock's return value for each block, in order; the tests read it as the column
    // playing in that block, or -1 for none.
    std::vector<int> returnedSteps;

    /** Prepares as the processor does: rate, tempo seen by one block, then the speed callback. */
    void prepare (double sampleRate, double bpm, int numerator, int denominator, double wholeNotes, double numSteps)
    {
        sequencer.setSampleRate (sampleRate);
        position = positionAt (bpm, numerator, denominator);
        juce::MidiBuffer empty;
        // With no samples nothing is played; the block only carries the position, so the rate set
        // next is read against this tempo and signature.
        sequencer.processBlock (empty, position, 0);
        sequencer.setStepRate (beatFractionRate (bpm, denominator, wholeNotes));
        // Passed as a double: the sequencer rounds half to even, clamps to 1..16 and hands the
        // count to the pattern.
        sequencer.setNumberOfSteps (numSteps);
        // Until this call the sequencer passes MIDI through untouched, as the switching-off test
        // checks.
        sequencer.setOn (true);
    }

    /** Runs numSamples samples in blocks of blockSize; input holds events with absolute times. */
    void run (int numSamples, int blockSize, std::vector<Event> input = {})
    {
        // end is fixed before the loop, so the last block can be shorter than blockSize.
        const auto end = now + numSamples;

        while (now < end)
        {
            // Example: 1000 samples in blocks of 512 run as 512, then 488.
            const auto n = (int) juce::jmin ((juce::int64) blockSize, end - now);
            juce::MidiBuffer midi;

            // Every block rescans the whole input and takes only events in [now, now + n), shifted
            // to offsets inside the block; events outside the total span are never delivered.
            for (const auto& e : input)
                if (e.time >= now && e.time < now + n)
                    midi.addEvent (juce::MidiMessage (e.status, e.data1, e.data2), (int) (e.time - now));

            // midi is processed in place; afterwards it holds what the sequencer emitted, not the
            // input.
            returnedSteps.push_back (sequencer.processBlock (midi, position, n));

            // Events are read in buffer order, so output keeps the sequencer's order within each
            // sample, which the ordering tests depend on.
            for (const auto metadata : midi)
            {
                const auto* d = metadata.data;
                // Short messages such as channel pressure have fewer data bytes; the missing ones
                // are stored as 0.
                output.push_back ({ (int) (now + metadata.samplePosition), d[0],
                                    metadata.numBytes > 1 ? d[1] : 0, metadata.numBytes > 2 ? d[2] : 0 });
            }

            now += n;
        }
    }

    // Note-ons with velocity 0 are left out here and counted by noteOffs instead, following the
    // MIDI convention.
    std::vector<Event> noteOns() const
    {
        std::vector<Event> result;

        for (const auto& e : output)
            if ((e.status & 0xf0) == 0x90 && e.data2 > 0)
                result.push_back (e);

        return result;
    }

    // Takes both 0x80 messages and 0x90 with velocity 0, so either form of note-off is seen.
    std::vector<Event> noteOffs() const
    {
        std::vector<Event> result;

        for (const auto& e : output)
            if ((e.status & 0xf0) == 0x80 || ((e.status & 0xf0) == 0x90 && e.data2 == 0))
                result.push_back (e);

        return result;
    }
};

// Both helpers put the event on MIDI channel 1; noteOff sends release velocity 0.
Event noteOn (int time, int note, int velocity = 100) { return { time, 0x90, note, velocity }; }
Event noteOff (int time, int note) { return { time, 0x80, note, 0 }; }

} // namespace

//==============================================================================
// "Seq" text and the "SeqPreset" element

TEST (SequencerSteps, TextAndElementRoundTrip)
{
    SequencerSteps pattern;
    EXPECT_EQ (pattern.getStepsAsText(), "") << "empty pattern";

    pattern.addStep (0, 12, 0.5f, true);
    pattern.addStep (15, 24, 2.0f, false);
    pattern.setSpeed (0.4);
    pattern.setStepCount (12);
    pattern.setArpMode (3);
    pattern.setName ("Bass Walk");
    pattern.setHumanise (true);

    // Four values per step (column, row, length with five decimals, flag as 0 or 1), with steps
    // joined by the same commas as their values.
    EXPECT_EQ (pattern.getStepsAsText(), "0,12,0.50000,1,15,24,2.00000,0");

    const auto xml = pattern.createXml();
    ASSERT_TRUE (xml->hasTagName ("SeqPreset"));

    // Attributes are checked by position as well as by name, so the writer must keep this order.
    const char* expectedOrder[] = { "Version", "Seq", "Speed", "Steps", "ArpMode", "Name", "Human" };
    ASSERT_EQ (xml->getNumAttributes(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]) << "attribute " << i;

    // Version is written as 2 although nothing set it; humanise true is written as 1.
    EXPECT_EQ (xml->getStringAttribute ("Version"), "2");
    EXPECT_EQ (xml->getStringAttribute ("Human"), "1");

    // Through text, as the plug-in state and the pattern files carry it.
    const auto reparsed = parseXml (xml->toString());
    SequencerSteps copy;
    // The copy starts empty, so it must receive every setting from the element, not just the
    // steps.
    ASSERT_TRUE (copy.loadFromXml (reparsed.get()));

    expectSteps (copy, { { 0, 12, 0.5f, true }, { 15, 24, 2.0f, false } }, "round trip");
    EXPECT_DOUBLE_EQ (copy.getSpeed(), 0.4);
    EXPECT_EQ (copy.getStepCount(), 12);
    EXPECT_EQ (copy.getArpMode(), 3);
    EXPECT_EQ (copy.getName(), "Bass Walk");
    EXPECT_TRUE (copy.getHumanise());

    // An empty list survives as an empty "Seq".
    SequencerSteps empty;
    const auto emptyXml = empty.createXml();
    EXPECT_EQ (emptyXml->getStringAttribute ("Seq"), "");
    // An empty Seq loads successfully and clears the two steps the copy held.
    ASSERT_TRUE (copy.loadFromXml (emptyXml.get()));
    EXPECT_EQ (copy.getNumSteps(), 0);
}

TEST (SequencerSteps, VersionOneElementIsReadAndWrittenBackAsVersionTwo)
{
    SequencerSteps pattern;
    // A version 1 element has no Version attribute and three values per step with no flag; the
    // flag becomes false.
    const auto xml = parseXml ("<SeqPreset Seq=\"3,5,0.25\"/>");
    ASSERT_TRUE (pattern.loadFromXml (xml.get()));

    expectSteps (pattern, { { 3, 5, 0.25f, false } }, "version 1");
    // getVersion reports the version of the element last read, not the one that will be written.
    EXPECT_EQ (pattern.getVersion(), 1);

    const auto written = pattern.createXml();
    EXPECT_EQ (written->getStringAttribute ("Version"), "2");
    // Writing converts to the four-value form, adding flag 0 and five decimals to the length.
    EXPECT_EQ (written->getStringAttribute ("Seq"), "3,5,0.25000,0");
}

TEST (SequencerSteps, AbsentAttributesKeepCurrentValuesAndBadElementsChangeNothing)
{
    SequencerSteps pattern;
    pattern.addStep (1, 2, 1.0f, false);
    pattern.setSpeed (0.7);
    pattern.setStepCount (9);
    pattern.setArpMode (2);
    pattern.setName ("Keep");
    pattern.setHumanise (true);

    CountingListener listener;
    // Attached before the refused loads, to show that they notify nobody.
    pattern.addListener (&listener);

    // A null element and a root tag other than SeqPreset are both refused: false is returned, the
    // steps stay and the listener is not called.
    EXPECT_FALSE (pattern.loadFromXml (nullptr));
    const auto otherTag = parseXml ("<Matrix Seq=\"0,0,1.0,0\"/>");
    EXPECT_FALSE (pattern.loadFromXml (otherTag.get()));
    expectSteps (pattern, { { 1, 2, 1.0f, false } }, "null or foreign element");
    EXPECT_EQ (listener.calls, 0);

    // Only Version and Seq are present: the steps are replaced while speed, step count, arp mode,
    // name and humanise keep the values set above.
    const auto bare = parseXml ("<SeqPreset Version=\"2\" Seq=\"4,6,1.0,0\"/>");
    ASSERT_TRUE (pattern.loadFromXml (bare.get()));
    expectSteps (pattern, { { 4, 6, 1.0f, false } }, "bare element");
    EXPECT_DOUBLE_EQ (pattern.getSpeed(), 0.7);
    EXPECT_EQ (pattern.getStepCount(), 9);
    EXPECT_EQ (pattern.getArpMode(), 2);
    EXPECT_EQ (pattern.getName(), "Keep");
    EXPECT_TRUE (pattern.getHumanise());
    // One accepted load gives exactly one notification.
    EXPECT_EQ (listener.calls, 1);

    pattern.removeListener (&listener);
}

TEST (SequencerSteps, OutOfRangeValuesAreRefusedOrClamped)
{
    struct Case
    {
        const char* name;
        const char* seq;
        std::vector<StepValues> expected;
    };

    // setStepsFromText returns true even when single groups are dropped or clamped. Columns run
    // 0..15 and rows 0..24, so a group outside them is dropped alone. An integer too large, a NaN
    // or an infinite length drops its group. A length is clamped to 0..maxLength, and a trailing
    // group of fewer than four values is ignored. Tokens are read like atoi: non-numeric text
    // gives 0, leading digits count, a plus sign is accepted, and any nonzero flag is true.
    const Case cases[] = {
        { "column past the grid", "16,3,1.0,0,2,3,1.0,0", { { 2, 3, 1.0f, false } } },
        { "negative column", "-1,3,1.0,0", {} },
        { "row past the grid", "0,25,1.0,0,0,24,1.0,1", { { 0, 24, 1.0f, true } } },
        { "negative row", "0,-4,1.0,0", {} },
        { "overflowing integer", "99999999999,3,1.0,0", {} },
        { "length not a number", "0,3,nan,0,1,3,inf,0", {} },
        { "length too long", "0,3,1000,0", { { 0, 3, SequencerSteps::maxLength, false } } },
        { "negative length", "0,3,-2,0", { { 0, 3, 0.0f, false } } },
        { "incomplete last group", "0,3,1.0,0,5,6", { { 0, 3, 1.0f, false } } },
        { "tokens that are no number", "x,y,z,w", { { 0, 0, 0.0f, false } } },
        { "atoi-style integers", " 7abc,+3,0.5,2", { { 7, 3, 0.5f, true } } },
    };

    for (const auto& c : cases)
    {
        SequencerSteps pattern;
        ASSERT_TRUE (pattern.setStepsFromText (c.seq)) << c.name;
        expectSteps (pattern, c.expected, c.name);
    }

    // Counts: "Steps" is kept inside the grid.
    SequencerSteps pattern;
    // Steps is clamped to 1..16: 1000 gives 16, while -5 and 0 both give 1.
    const struct
    {
        const char* text;
        int expected;
    } counts[] = { { "1000", 16 }, { "-5", 1 }, { "0", 1 }, { "7", 7 } };

    for (const auto& c : counts)
    {
        // Seq is empty in each element, so only the step count differs between loads.
        const auto xml = parseXml (juce::String ("<SeqPreset Version=\"2\" Seq=\"\" Steps=\"") + c.text + "\"/>");
        ASSERT_TRUE (pattern.loadFromXml (xml.get()));
        EXPECT_EQ (pattern.getStepCount(), c.expected) << "Steps=" << c.text;
    }

    // Too many steps: the whole text is refused and the pattern stays as it was.
    pattern.addStep (3, 3, 1.0f, false);
    juce::String huge;

    // The loop runs maxNumSteps + 1 times, one group more than allowed.
    for (int i = 0; i <= SequencerSteps::maxNumSteps; ++i)
        huge << (i > 0 ? "," : "") << "0,0,1.00000,0";

    // Unlike single bad groups, too many steps refuses the whole text and returns false.
    EXPECT_FALSE (pattern.setStepsFromText (huge));
    expectSteps (pattern, { { 3, 3, 1.0f, false } }, "refused oversized text");

    // The editor's own additions are kept inside the grid too.
    SequencerSteps edited;
    // addStep clamps too: a NaN length is stored as 0.
    edited.addStep (0, 0, std::numeric_limits<float>::quiet_NaN(), false);
    expectSteps (edited, { { 0, 0, 0.0f, false } }, "NaN length from addStep");
}

TEST (SequencerSteps, NumbersIgnoreTheCLocale)
{
    // The C library's and the C++ global locale with a decimal comma for the whole test: writing and
    // reading both run under them.
    vorlune::test::ScopedCommaLocale german (true);
    // The test fails, with the reason, rather than passing vacuously when the comma locale cannot
    // be installed.
    ASSERT_TRUE (german.isActive()) << german.getProblem();
    auto localeFolder = makeTempFolder();

    SequencerSteps pattern;
    pattern.addStep (2, 7, 0.75f, false);
    pattern.setSpeed (0.25);
    // A locale-aware formatter would write 0,75000 here and split the group; the expected text
    // keeps the dot.
    EXPECT_EQ (pattern.getStepsAsText(), "2,7,0.75000,0") << "written under a comma locale";

    const auto xml = pattern.createXml();
    // Speed is written in its shortest form, 0.25, not with the five decimals used for lengths.
    EXPECT_EQ (xml->getStringAttribute ("Speed"), "0.25") << "written under a comma locale";

    auto file = localeFolder.getChildFile ("comma.seq");
    // Saving and loading through a file also cover parsing under the comma locale.
    EXPECT_TRUE (pattern.saveToFile (file).wasOk());

    SequencerSteps loaded;
    EXPECT_TRUE (loaded.loadFromFile (file).wasOk());
    expectSteps (loaded, { { 2, 7, 0.75f, false } }, "read under a comma locale");
    EXPECT_DOUBLE_EQ (loaded.getSpeed(), 0.25) << "read under a comma locale";

    localeFolder.deleteRecursively();
}

//==============================================================================
// Pattern files

TEST (SequencerSteps, PatternFileRoundTrip)
{
    auto folder = makeTempFolder();
    auto file = folder.getChildFile ("Sequences").getChildFile ("Walk.seq");
    // The Sequences subfolder is created here; the bad-files test shows that saveToFile fails
    // rather than creating missing folders.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    SequencerSteps pattern;
    pattern.addStep (0, 12, 0.5f, true);
    pattern.addStep (15, 24, 2.0f, false);
    pattern.addStep (15, 0, 0.2f, false);
    // A name with non-ASCII characters, given as UTF-8 bytes, checks that the encoding survives
    // the file.
    pattern.setName (juce::CharPointer_UTF8 ("W\xc3\xa4lk \xe2\x99\xaa"));
    pattern.setStepCount (11);

    ASSERT_TRUE (pattern.saveToFile (file).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The file must open with an XML declaration naming UTF-8, followed by CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once every CR LF pair is removed no bare LF may remain, so every line ends in CR LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "only CR LF line ends";

    SequencerSteps loaded;
    CountingListener listener;
    loaded.addListener (&listener);
    ASSERT_TRUE (loaded.loadFromFile (file).wasOk());

    // The expected steps come from the saved pattern itself, so the order of the three steps is
    // checked too.
    expectSteps (loaded, readSteps (pattern), "file round trip");
    EXPECT_EQ (loaded.getName(), pattern.getName());
    EXPECT_EQ (loaded.getStepCount(), 11);
    // A file load notifies once, like loadFromXml.
    EXPECT_EQ (listener.calls, 1);

    loaded.removeListener (&listener);
    folder.deleteRecursively();
}

TEST (SequencerSteps, BadFilesAreReportedAndKeepThePattern)
{
    auto folder = makeTempFolder();

    // Writes content to a file in the test folder and returns it; empty content gives a zero-byte
    // file.
    const auto write = [&] (const char* name, const juce::String& content) {
        auto f = folder.getChildFile (name);
        f.replaceWithText (content);
        return f;
    };

    // A well-formed element whose Seq holds maxNumSteps + 1 groups, so only the step limit can
    // refuse it.
    juce::String tooMany = "<SeqPreset Version=\"2\" Seq=\"";

    for (int i = 0; i <= SequencerSteps::maxNumSteps; ++i)
        tooMany << (i > 0 ? "," : "") << "1,1,1.00000,0";

    tooMany << "\"/>";

    auto huge = folder.getChildFile ("huge.seq");
    {
        juce::FileOutputStream out (huge);
        // maxFileSize + 1 zero bytes, one byte over the size limit.
        juce::MemoryBlock block ((size_t) SequencerSteps::maxFileSize + 1, true);
        out.write (block.getData(), block.getSize());
    }

    // Every case must fail with a non-empty message and leave the steps, the name, the step count
    // and the listener untouched. The cases range from a missing path or a folder to XML cut off
    // mid-attribute or before the element closes.
    const struct
    {
        const char* name;
        juce::File file;
    } cases[] = {
        { "missing file", folder.getChildFile ("nothing.seq") },
        { "folder", folder },
        { "empty file", write ("empty.seq", "") },
        { "not XML", write ("garbage.seq", "\x01\x02 this is no pattern <<<") },
        { "truncated XML", write ("cut.seq", "<?xml version=\"1.0\"?><SeqPreset Seq=\"0,1,") },
        { "cut after a whole attribute", write ("cut-element.seq", "<SeqPreset Version=\"2\" Seq=\"4,5,0.50000,0\"") },
        { "another root", write ("preset.seq", "<PluginState Seq=\"0,0,1.0,0\"/>") },
        { "too many steps", write ("many.seq", tooMany) },
        { "oversized file", huge },
    };

    for (const auto& c : cases)
    {
        // A fresh pattern with known contents for each case, so one case's effects cannot mask
        // another's.
        SequencerSteps pattern;
        pattern.addStep (5, 7, 1.5f, true);
        pattern.setName ("Current");
        pattern.setStepCount (6);

        CountingListener listener;
        pattern.addListener (&listener);

        const auto result = pattern.loadFromFile (c.file);
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << c.name;
        expectSteps (pattern, { { 5, 7, 1.5f, true } }, c.name);
        EXPECT_EQ (pattern.getName(), "Current") << c.name;
        EXPECT_EQ (pattern.getStepCount(), 6) << c.name;
        EXPECT_EQ (listener.calls, 0) << c.name;

        pattern.removeListener (&listener);
    }

    // Writing where no file can be made is reported; an existing good file is left whole.
    SequencerSteps pattern;
    pattern.addStep (1, 1, 1.0f, false);
    auto blocker = write ("plain.txt", "a file, not a folder");
    EXPECT_TRUE (pattern.saveToFile (blocker.getChildFile ("x.seq")).failed()) << "parent is a file";
    EXPECT_TRUE (pattern.saveToFile (folder.getChildFile ("no/such/folder/x.seq")).failed()) << "missing folder";
    EXPECT_TRUE (pattern.saveToFile (folder).failed()) << "target is a folder";

    folder.deleteRecursively();
}

#if JUCE_LINUX || JUCE_MAC
TEST (SequencerSteps, ANamedPipeIsRefusedWithoutWaitingOrLocking)
{
    // A named pipe would block a read until some writer came: it is refused at once, unread,
    // without the pattern's lock ever being taken, and the pattern stays.
    auto folder = makeTempFolder();
    auto pipe = folder.getChildFile ("slow.seq");
    // mkfifo returns 0 on success; mode 0600 gives only the owner read and write access.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    SequencerSteps pattern;
    pattern.addStep (1, 1, 1.0f, false);

    std::atomic<bool> finished { false };
    juce::Result result = juce::Result::ok();
    // The load runs on its own thread so that, if it blocked on the pipe, the main thread could
    // still probe the lock and free the read.
    std::thread loader ([&] {
        result = pattern.loadFromFile (pipe);
        finished = true;
    });

    // Meanwhile the audio thread must always get the lock.
    int lockedOut = 0;

    // At most 20 probes 10 ms apart, about 200 ms in all, stopping once the load finishes; any
    // failed try-lock counts.
    for (int i = 0; i < 20 && ! finished; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const juce::ScopedTryLock tl (pattern.getLock());

        if (! tl.isLocked())
            ++lockedOut;
    }

    if (! finished)
    {
        // Let a blocked read go, so that a failure ends the test instead of hanging it.
        const auto fd = open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
        close (fd);
    }

    loader.join();
    EXPECT_TRUE (result.failed()) << "a named pipe is not a pattern file";
    // A nonzero count means some probe found the lock held while the load was still running.
    EXPECT_EQ (lockedOut, 0) << "the pattern's lock was held while the file was looked at";
    expectSteps (pattern, { { 1, 1, 1.0f, false } }, "pattern kept");

    folder.deleteRecursively();
}
#endif

TEST (SequencerSteps, ListenersAreToldNewestFirstWithoutTheLockHeld)
{
    SequencerSteps pattern;

    // Each probe records its id, checks from a second thread that the lock is free during the
    // callback, and can remove itself from inside the callback.
    struct Probe : public SequencerSteps::Listener
    {
        Probe (SequencerSteps& p, std::vector<int>& o, int i) : pattern (p), order (o), id (i) {}

        void stepsChanged() override
        {
            order.push_back (id);

            // Another thread (standing in for the audio thread) must get the lock meanwhile.
            std::thread other ([this] { const juce::ScopedTryLock tl (pattern.getLock()); lockFree = tl.isLocked(); });
            // Joined before returning, so lockFree is written before the test reads it.
            other.join();

            // Removal during a notification must not skip the listeners still to be called.
            if (removeSelf)
                pattern.removeListener (this);
        }

        SequencerSteps& pattern;
        std::vector<int>& order;
        int id;
        bool removeSelf = false;
        bool lockFree = false;
    };

    std::vector<int> order;
    Probe first (pattern, order, 1), second (pattern, order, 2), third (pattern, order, 3);
    // Only the middle listener removes itself, so the one before it and the one after it are both
    // checked.
    second.removeSelf = true;
    pattern.addListener (&first);
    pattern.addListener (&second);
    pattern.addListener (&third);

    const auto xml = parseXml ("<SeqPreset Version=\"2\" Seq=\"0,0,1.0,0\"/>");
    ASSERT_TRUE (pattern.loadFromXml (xml.get()));
    // Newest first: third was added last, so it runs first.
    EXPECT_EQ (order, (std::vector<int> { 3, 2, 1 }));
    EXPECT_TRUE (first.lockFree && second.lockFree && third.lockFree) << "listeners ran with the pattern locked";

    order.clear();
    ASSERT_TRUE (pattern.loadFromXml (xml.get()));
    EXPECT_EQ (order, (std::vector<int> { 3, 1 })) << "the listener that removed itself is gone";

    pattern.removeListener (&first);
    pattern.removeListener (&third);
}

//==============================================================================
// Step timing

struct TimingCase
{
    double sampleRate;
    double bpm;
    int numerator;
    int denominator;
    double wholeNotes; // the speed knob's note value
    int blockSize;
    // The rounded step length in samples that the sequencer should compute for this row.
    int expectedSamplesPerStep;
};

// Lets GoogleTest print a failing parameter as readable text instead of raw bytes.
static std::ostream& operator<< (std::ostream& os, const TimingCase& c)
{
    return os << c.sampleRate << " Hz, " << c.bpm << " BPM, " << c.numerator << "/" << c.denominator
              << ", note " << c.wholeNotes << ", blocks of " << c.blockSize;
}

class StepTiming : public ::testing::TestWithParam<TimingCase>
{};

TEST_P (StepTiming, NotesFallOnTheGridOfTheHostTempo)
{
    const auto& c = GetParam();
    Rig rig;
    // Eight steps with every column filled, so twenty steps wrap the pattern twice and each step
    // plays one note.
    rig.prepare (c.sampleRate, c.bpm, c.numerator, c.denominator, c.wholeNotes, 8);
    EXPECT_EQ (rig.sequencer.getSamplesPerStep(), c.expectedSamplesPerStep);

    for (int column = 0; column < 8; ++column)
        rig.pattern.addStep (column, 24, 0.5f, false);

    // The key time is not a multiple of the larger block sizes, so the grid must start at the key,
    // not at a block boundary.
    const int keyTime = 777;
    const int sps = c.expectedSamplesPerStep;
    const int numSteps = 20;
    // One sample short of 20 full steps after the key: a 21st step is excluded, while the 20th
    // note-off still falls inside because each note lasts less than a step.
    rig.run (keyTime + numSteps * sps - 1, c.blockSize, { noteOn (keyTime, 48) });

    const auto ons = rig.noteOns();
    const auto offs = rig.noteOffs();
    ASSERT_EQ ((int) ons.size(), numSteps);
    ASSERT_EQ ((int) offs.size(), numSteps);

    // Notes sound 95 % of their length in steps, truncated: at 5512 samples a half-step note lasts
    // trunc(2618.2) = 2618.
    const int noteLength = (int) (0.95f * 0.5f * (float) sps);

    for (int i = 0; i < numSteps; ++i)
    {
        EXPECT_EQ (ons[(size_t) i].time, keyTime + i * sps) << "note-on of step " << i;
        EXPECT_EQ (ons[(size_t) i].data1, 48) << "row 24 plays the key itself, step " << i;
        EXPECT_EQ (ons[(size_t) i].status, 0x90) << "channel 1, step " << i;

        EXPECT_EQ (offs[(size_t) i].time, keyTime + i * sps + noteLength) << "note-off of step " << i;
    }

    // The step length is the note value at this tempo, within the half sample of rounding.
    const auto exact = c.sampleRate * 0.25 * (60.0 / c.bpm) * c.denominator * c.wholeNotes;
    EXPECT_NEAR (sps, exact, 0.5);
}

// Rows mix sample rates, tempos, signatures, note values down to 1/12 and block sizes from 1 to
// 4096. For example, 6/8 at 120 BPM with 0.25 gives 48000 * 0.25 * 0.5 * 8 * 0.25 = 12000.
INSTANTIATE_TEST_SUITE_P (Grid, StepTiming, ::testing::Values (
                                                //          rate      bpm   sig    note        block  samples per step
                                                TimingCase { 44100.0, 120.0, 4, 4, 0.25, 512, 5512 }, TimingCase { 48000.0, 120.0, 4, 4, 0.25, 512, 6000 }, TimingCase { 44100.0, 90.0, 4, 4, 0.25, 64, 7350 }, TimingCase { 48000.0, 90.0, 4, 4, 0.25, 4096, 8000 }, TimingCase { 44100.0, 120.0, 3, 4, 0.0625, 1, 1378 }, TimingCase { 48000.0, 90.0, 3, 4, 0.125, 333, 4000 }, TimingCase { 44100.0, 90.0, 3, 4, 1.0 / 12.0, 512, 2450 }, TimingCase { 48000.0, 120.0, 3, 4, 1.0, 4096, 24000 }, TimingCase { 48000.0, 120.0, 6, 8, 0.25, 512, 12000 }, TimingCase { 96000.0, 120.0, 4, 4, 0.25, 512, 12000 }));

TEST (StepSequencer, StepLengthFollowsSampleRateAndTempoWithoutANewRate)
{
    SequencerSteps pattern;
    StepSequencer sequencer (pattern);
    juce::MidiBuffer midi;

    // The speed callback runs at construction, before the host's rate is known.
    sequencer.setStepRate (beatFractionRate (120.0, 4, 0.25));
    // With no rate or tempo seen yet, the result matches 44100 Hz and 120 BPM: 44100 * 0.25 / 2 Hz
    // = 5512.5, rounded to 5512.
    EXPECT_EQ (sequencer.getSamplesPerStep(), 5512);

    // The expected values equal sampleRate * 0.25 / 2 Hz, scaled by 120 / bpm and by denominator /
    // 4, so the rate given once follows later tempo and signature. For example, 48000 Hz at 90 BPM
    // gives 6000 * 120 / 90 = 8000.
    const struct
    {
        double sampleRate;
        double bpm;
        int denominator;
        int expected;
    } cases[] = {
        { 48000.0, 120.0, 4, 6000 },
        { 96000.0, 120.0, 4, 12000 },
        { 48000.0, 90.0, 4, 8000 },
        { 48000.0, 60.0, 4, 12000 },
        { 48000.0, 120.0, 8, 12000 },
        { 44100.0, 120.0, 4, 5512 },
    };

    for (const auto& c : cases)
    {
        sequencer.setSampleRate (c.sampleRate);
        // The block passes the new tempo and signature; no setStepRate call follows, yet the step
        // length must change.
        sequencer.processBlock (midi, positionAt (c.bpm, 4, c.denominator), 64);
        EXPECT_EQ (sequencer.getSamplesPerStep(), c.expected)
            << c.sampleRate << " Hz, " << c.bpm << " BPM, denominator " << c.denominator;
    }
}

TEST (StepSequencer, AbsurdTempoOrRateNeverStallsTheClock)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Tempos that are zero, NaN, negative or infinite leave the 120 BPM seen in prepare. Finite
    // extremes are clamped to minTempo..maxTempo, and the expected length is the 2 Hz rate
    // rescaled from 120 BPM to the clamped tempo, then rounded with +0.4999 so that .5 goes down.
    // A NaN or negative rate leaves 2 Hz; a huge rate bottoms out at one sample per step and a
    // tiny one at maxSamplesPerStep.
    const struct
    {
        const char* name;
        double bpm;
        double rate;
        int expected;
    } cases[] = {
        { "tempo 0 keeps the last tempo", 0.0, 0.0, 5512 },
        { "tempo NaN keeps the last tempo", nan, 0.0, 5512 },
        { "negative tempo keeps the last tempo", -120.0, 0.0, 5512 },
        { "infinite tempo keeps the last tempo", inf, 0.0, 5512 },
        { "absurd tempo is clamped", 1.0e12, 0.0, (int) (44100.0 * 0.25 / (2.0 * StepSequencer::maxTempo / 120.0) + 0.4999) },
        { "tiny tempo is clamped", 1.0e-9, 0.0, (int) (44100.0 * 0.25 / (2.0 * StepSequencer::minTempo / 120.0) + 0.4999) },
        { "rate 0 is ignored", 120.0, 0.0, 5512 },
        { "rate NaN is ignored", 120.0, nan, 5512 },
        { "negative rate is ignored", 120.0, -2.0, 5512 },
        { "absurd rate gives one-sample steps", 120.0, 1e30, 1 },
        { "vanishing rate gives the longest step", 120.0, 1e-30, StepSequencer::maxSamplesPerStep },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.prepare (44100.0, 120.0, 4, 4, 0.25, 16);
        rig.pattern.addStep (0, 24, 0.5f, false);
        // The bad tempo applies from the run's first block, after prepare set the rate at 120 BPM.
        rig.position = positionAt (c.bpm);

        // A rate of 0 in the table means no call at all, not a call with 0.
        if (c.rate != 0.0)
            rig.sequencer.setStepRate (c.rate);

        // Wall time must stay under five seconds for one second of audio in blocks of 4096.
        const auto started = std::chrono::steady_clock::now();
        rig.run (44100, 4096, { noteOn (0, 60) });
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        EXPECT_EQ (rig.sequencer.getSamplesPerStep(), c.expected) << c.name;
        EXPECT_LT (seconds, 5.0) << c.name;

        const auto ons = rig.noteOns();
        ASSERT_FALSE (ons.empty()) << c.name;
        // The first note starts at the key's sample whatever the tempo or rate.
        EXPECT_EQ (ons.front().time, 0) << c.name;

        // Strictly increasing times show that the step clock advances between notes.
        for (size_t i = 1; i < ons.size(); ++i)
            ASSERT_GT (ons[i].time, ons[i - 1].time) << c.name << ": steps must move forward";
    }
}

//==============================================================================
// Playing the pattern

TEST (StepSequencer, StepCountWrapsAndPlayingStepIsReported)
{
    Rig rig;
    rig.prepare (44100.0, 120.0, 4, 4, 1.0, 8);
    EXPECT_EQ (rig.pattern.getStepCount(), 8) << "the step count reaches the pattern";
    const int sps = rig.sequencer.getSamplesPerStep();
    // 44100 * 0.25 / 0.5 Hz = 22050, the rate for a whole note at 120 BPM in 4/4.
    ASSERT_EQ (sps, 22050);

    rig.pattern.addStep (0, 24, 0.5f, false);
    rig.pattern.addStep (7, 12, 0.5f, false);

    // One block per step, so each returned value is the column of that block's step.
    rig.run (100, 100);
    // The key at 100 starts the run, so each following block of sps samples begins exactly on a
    // step.
    rig.run (sps * 14, sps, { noteOn (100, 40) });

    const auto ons = rig.noteOns();
    // Only columns 0 and 7 hold steps: column 0 plays at 100 and again at 100 + 8 * sps after the
    // wrap, and column 7 at 100 + 7 * sps.
    const std::vector<int> expectedTimes = { 100, 100 + 7 * sps, 100 + 8 * sps };
    ASSERT_EQ (ons.size(), expectedTimes.size());

    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].time, expectedTimes[i]) << "note " << i;
        // Notes are the key plus 24 minus the row: row 24 gives the key 40, and row 12 gives 52.
        EXPECT_EQ (ons[i].data1, i == 1 ? 52 : 40) << "note " << i;
    }

    // -1 for the idle block, then 0..7 and 0..5 for the fourteen stepped blocks.
    std::vector<int> expectedSteps = { -1 };

    for (int i = 0; i < 14; ++i)
        expectedSteps.push_back (i % 8);

    EXPECT_EQ (rig.returnedSteps, expectedSteps) << "the last column is reported too";

    // Fewer steps while column 6 is next: column 6 still plays, then the loop wraps to 0.
    rig.sequencer.setNumberOfSteps (4);
    // Three more blocks of one step each; only their returned columns are checked.
    rig.run (sps * 3, sps);
    EXPECT_EQ (std::vector<int> (rig.returnedSteps.end() - 3, rig.returnedSteps.end()), (std::vector<int> { 6, 0, 1 }));

    // Release: the run ends and no step is playing.
    rig.run (sps, sps, { noteOff ((int) rig.now, 40) });
    EXPECT_EQ (rig.returnedSteps.back(), -1);
}

TEST (StepSequencer, NumberOfStepsRoundsTiesToEvenAndStaysInRange)
{
    SequencerSteps pattern;
    StepSequencer sequencer (pattern);

    // Rounds half to even, so 11.5 and 12.5 both give 12, then clamps to 1..16; NaN gives 1. Each
    // result reaches the pattern's step count as well.
    const struct
    {
        double value;
        int expected;
    } cases[] = {
        { 11.5, 12 },
        { 12.5, 12 },
        { 8.0, 8 },
        { 100.0, 16 },
        { -3.0, 1 },
        { 0.0, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 1 },
    };

    for (const auto& c : cases)
    {
        sequencer.setNumberOfSteps (c.value);
        EXPECT_EQ (sequencer.getNumberOfSteps(), c.expected) << "value " << c.value;
        EXPECT_EQ (pattern.getStepCount(), c.expected) << "value " << c.value;
    }
}

TEST (StepSequencer, HeldKeysTransposeThePatternInPressedOrder)
{
    Rig rig;
    // Sixteen steps with columns 0..6 filled, so the seven expected notes are one per step with no
    // gap.
    rig.prepare (48000.0, 120.0, 4, 4, 0.25, 16);
    const int sps = rig.sequencer.getSamplesPerStep();

    for (int column = 0; column < 4; ++column)
        rig.pattern.addStep (column, 24, 0.5f, false);

    rig.pattern.addStep (4, 0, 0.5f, false); // two octaves above the key
    rig.pattern.addStep (5, 6, 0.5f, false); // key + 18
    rig.pattern.addStep (6, 24, 0.5f, false);

    // C then E; E is released after four steps, then G goes down.
    rig.run (5 * sps, 256, { noteOn (10, 60, 90), noteOn (20, 64, 30), noteOff (10 + 4 * sps - 100, 64) });
    // G goes down at 5 * sps + 5, before step 5 at 10 + 5 * sps.
    rig.run (3 * sps, 256, { noteOn ((int) rig.now + 5, 67) });

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 7u);

    // Step 5 takes the second held key, G, which went down after E was released.
    const int expectedNotes[] = { 60, 64, 60, 64, 84, 67 + 18, 60 };

    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].data1, expectedNotes[i]) << "step " << i;
        EXPECT_EQ (ons[i].data2, 90) << "all notes take the velocity of the key that started the run, step " << i;
        EXPECT_EQ (ons[i].time, 10 + (int) i * sps) << "later keys do not move the grid, step " << i;
    }

    // Notes outside 1..127 stay silent but the step still counts.
    Rig high;
    high.prepare (44100.0, 120.0, 4, 4, 0.25, 16);
    high.pattern.addStep (0, 0, 0.5f, false); // 110 + 24 = 134: silent
    high.pattern.addStep (1, 6, 0.5f, false); // 128: silent
    high.pattern.addStep (2, 7, 0.5f, false); // 127
    const int hsps = high.sequencer.getSamplesPerStep();
    high.run (3 * hsps, 512, { noteOn (0, 110) });

    const auto highOns = high.noteOns();
    ASSERT_EQ (highOns.size(), 1u);
    EXPECT_EQ (highOns[0].data1, 127);
    // The silent steps still moved the grid, so the single note lands on step 2.
    EXPECT_EQ (highOns[0].time, 2 * hsps);
}

TEST (StepSequencer, NoteLengthsAndChordsEndAtTheirOwnTimes)
{
    Rig rig;
    rig.prepare (44100.0, 120.0, 4, 4, 1.0, 16);
    // A whole note at 120 BPM gives 22050 samples per step at 44100 Hz.
    ASSERT_EQ (rig.sequencer.getSamplesPerStep(), 22050);

    // A chord: three notes in column 0 with their own lengths.
    rig.pattern.addStep (0, 24, 0.5f, false);
    rig.pattern.addStep (0, 17, 2.0f, false);
    rig.pattern.addStep (0, 12, 0.0f, false);

    // The key at 300 falls inside the first block of 500, so all three chord notes start at 300.
    rig.run (3 * 22050, 500, { noteOn (300, 50) });

    const auto ons = rig.noteOns();
    const auto offs = rig.noteOffs();
    ASSERT_EQ (ons.size(), 3u);
    ASSERT_EQ (offs.size(), 3u);

    // Listed in the order the note-offs come out: the zero-length note at once, then the half-step
    // note 10473 samples later, then the two-step note, which ends after the next step has begun.
    const struct
    {
        int note;
        int offTime;
    } expected[] = {
        { 62, 300 },                                  // length 0: ends where it starts
        { 50, 300 + 10473 },                          // 0.5 step: trunc (0.95 * 0.5 * 22050), in a later block
        { 57, 300 + (int) (0.95f * 2.0f * 22050.0f) } // two steps: past the next step's start
    };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (ons[i].time, 300) << "chord note " << i;
        EXPECT_EQ (offs[i].data1, expected[i].note) << "note-off " << i;
        EXPECT_EQ (offs[i].time, expected[i].offTime) << "note-off " << i;
    }

    // The step records the note it played.
    EXPECT_EQ (rig.pattern.getStep (1)->note, 57);
    // The stored span from start to off equals the note length used for its note-off.
    EXPECT_EQ (rig.pattern.getStep (1)->offTime - rig.pattern.getStep (1)->startTime, (int) (0.95f * 2.0f * 22050.0f));
}

TEST (StepSequencer, RepeatedNoteIsNotCutByItsOwnNoteOff)
{
    // A note a little longer than its step ends exactly when the next step starts: the old note-off
    // must come before the new note-on, or the synthesiser would cut the new note.
    Rig rig;
    // One step in the pattern, so column 0 repeats every step and each new note starts where the
    // previous one ends.
    rig.prepare (44100.0, 120.0, 4, 4, 0.25, 1);
    const int sps = rig.sequencer.getSamplesPerStep();
    // Just over 1/0.95, so 0.95 * length * sps truncates to exactly sps.
    const float length = 1.0f / 0.95f + 1.0e-4f;
    rig.pattern.addStep (0, 24, length, false);
    ASSERT_EQ ((int) (0.95f * length * (float) sps), sps);

    rig.run (3 * sps, 4096, { noteOn (0, 45) });

    // index counts the events at sample sps; a note-off there must be the first of them.
    int index = 0;

    for (const auto& e : rig.output)
    {
        if (e.time == sps && (e.status & 0xf0) == 0x80)
        {
            EXPECT_EQ (index, 0) << "the note-off at the step comes first";
        }

        if (e.time == sps)
            ++index;
    }

    // Exactly two events fall at that sample: the old note-off and the new note-on.
    EXPECT_EQ (index, 2);
}

TEST (StepSequencer, ReleasingTheLastKeyEndsEveryNote)
{
    Rig rig;
    rig.prepare (44100.0, 120.0, 4, 4, 0.25, 16);
    // Four-step notes would outlast the release, so their note-offs must be forced.
    rig.pattern.addStep (0, 24, 4.0f, false);
    rig.pattern.addStep (1, 12, 4.0f, false);
    const int sps = rig.sequencer.getSamplesPerStep();

    // The release comes 50 samples before step 2, so only steps 0 and 1 have played.
    const int release = 2 * sps - 50;
    // Key 40 goes up 10 samples before key 43; only the second release leaves no key held.
    rig.run (3 * sps, 1000, { noteOn (0, 40, 127), noteOn (5, 43), noteOff (release - 10, 40), noteOff (release, 43) });

    const auto ons = rig.noteOns();
    const auto offs = rig.noteOffs();
    ASSERT_EQ (ons.size(), 2u);
    ASSERT_EQ (offs.size(), 2u);

    for (const auto& off : offs)
    {
        EXPECT_EQ (off.time, release);
        EXPECT_EQ (off.data2, 127) << "note-offs on release carry the run's velocity";
    }

    const auto& last = rig.output.back();
    // Controller 123 is MIDI's all-notes-off, sent after the note-offs at the same sample.
    EXPECT_EQ (last.status, 0xb0);
    EXPECT_EQ (last.data1, 123) << "all notes off follows";
    EXPECT_EQ (last.time, release);

    // A key pressed and released inside one block plays its first step until the release.
    Rig quick;
    quick.prepare (44100.0, 120.0, 4, 4, 0.25, 16);
    quick.pattern.addStep (0, 24, 0.5f, false);
    // The key goes down at 100 and up at 300 within a single block of 512.
    quick.run (512, 512, { noteOn (100, 60), noteOff (300, 60) });
    ASSERT_EQ (quick.noteOns().size(), 1u);
    EXPECT_EQ (quick.noteOns()[0].time, 100);
    ASSERT_EQ (quick.noteOffs().size(), 1u);
    EXPECT_EQ (quick.noteOffs()[0].time, 300);
    EXPECT_EQ (quick.output.back().status, 0xb0);
    EXPECT_EQ (quick.output.back().time, 300);
}

// A host may deliver the same keys in blocks of any size: every block size must give the notes that
// blocks of one sample give, in the same order. Each key event takes effect at its own sample, after
// the steps due before it and before a step due at the same sample.
TEST (StepSequencer, NotesDoNotDependOnTheBlockSize)
{
    const int sps = 1500; // a sixteenth at 120 BPM and 48 kHz

    const struct
    {
        const char* name;
        std::vector<Event> input;
    } cases[] = {
        { "a release soon after a step", { noteOn (100, 48), noteOff (100 + 3 * sps + 40, 48) } },
        { "a short key", { noteOn (5000, 50, 64), noteOff (5480, 50) } },
        { "a release and a new key", { noteOn (0, 45), noteOff (4400, 45), noteOn (4700, 52), noteOff (9000, 52) } },
        { "a key change", { noteOn (10, 40), noteOn (2000, 43), noteOff (2100, 40), noteOn (4600, 47), noteOff (4620, 43), noteOff (7000, 47) } },
        { "events at the samples of steps", { noteOn (0, 40), { sps, 0xe0, 0, 80 }, noteOn (sps, 43), noteOff (2 * sps, 43), noteOff (3 * sps, 40), noteOn (3 * sps, 41), noteOff (3 * sps + 1, 41) } },
        { "two keys at one sample, released at a note-off's time", { noteOn (333, 60), noteOn (333, 36), noteOff (333 + 712, 60), noteOff (333 + 712, 36) } },
    };

    // Builds a fresh rig for each call, so runs with different block sizes start from the same
    // state.
    const auto play = [] (const std::vector<Event>& input, int blockSize) {
        Rig rig;
        // 0.0625 whole notes at 120 BPM and 48 kHz give 48000 * 0.25 / 8 Hz = 1500, matching sps.
        rig.prepare (48000.0, 120.0, 4, 4, 0.0625, 8);

        // A chord, a note longer than its step, one that ends at once and one beyond MIDI's range.
        rig.pattern.addStep (0, 24, 0.5f, false);
        rig.pattern.addStep (0, 12, 0.3f, false);
        rig.pattern.addStep (1, 17, 1.5f, false);
        rig.pattern.addStep (2, 24, 0.0f, false);
        rig.pattern.addStep (3, 19, 0.95f, false);
        // Row -110 gives the key plus 134, above 127, so this step stays silent.
        rig.pattern.addStep (4, -110, 0.5f, false);
        rig.pattern.addStep (5, 22, 0.5f, false);
        rig.pattern.addStep (6, 24, 0.25f, false);
        rig.pattern.addStep (7, 12, 0.75f, false);

        // 12000 samples are eight steps of 1500.
        rig.run (12000, blockSize, input);
        return rig.output;
    };

    for (const auto& c : cases)
    {
        // Blocks of one sample are the reference; every other block size must reproduce the same
        // events exactly, in the same order.
        const auto expected = play (c.input, 1);
        ASSERT_FALSE (expected.empty()) << c.name;

        for (int blockSize : { 2, 64, 500, 512, 1024, 4096 })
        {
            const auto actual = play (c.input, blockSize);
            ASSERT_EQ (actual.size(), expected.size()) << c.name << ", blocks of " << blockSize;

            for (size_t i = 0; i < expected.size(); ++i)
            {
                const auto& a = actual[i];
                const auto& e = expected[i];
                EXPECT_TRUE (a.time == e.time && a.status == e.status && a.data1 == e.data1 && a.data2 == e.data2)
                    << c.name << ", blocks of " << blockSize << ", event " << i << ": " << a.time << " " << a.status
                    << " " << a.data1 << " " << a.data2 << ", expected " << e.time << " " << e.status << " "
                    << e.data1 << " " << e.data2;
            }
        }
    }

    // What blocks of one sample give for the cases above, as the player hears it.
    const auto release = play (cases[0].input, 1);
    int onsBeforeRelease = 0;

    for (const auto& e : release)
        if ((e.status & 0xf0) == 0x90 && e.time < 100 + 3 * sps + 40)
            ++onsBeforeRelease;

    // With the key at 100 and the release at 4640, steps at 100, 1600, 3100 and 4600 play: the
    // two-note chord, then one note each.
    EXPECT_EQ (onsBeforeRelease, 2 + 1 + 1 + 1) << "the step 40 samples before the release plays";

    const auto shortKey = play (cases[1].input, 1);
    ASSERT_GE (shortKey.size(), 3u);
    // The key at 5000 plays at once with its own velocity, 64, although it is released 480 samples
    // later.
    EXPECT_EQ (shortKey[0].time, 5000) << "a short key plays its first step";
    EXPECT_EQ (shortKey[0].data2, 64);

    const auto atSteps = play (cases[4].input, 1);
    std::vector<int> notesAtSecondStep;

    for (const auto& e : atSteps)
        if ((e.status & 0xf0) == 0x90 && e.time == sps)
            notesAtSecondStep.push_back (e.data1);

    // Key 43 goes down at 1500 together with a pitch bend; column 1 has row 17, so 43 + 7 = 50 is
    // the only note-on at that sample, not 40 + 7.
    EXPECT_EQ (notesAtSecondStep, (std::vector<int> { 43 + 24 - 17 })) << "a key pressed at a step's sample plays in that step";

    // At 3 * sps key 40 goes up while 41 goes down; column 3, row 19, must not play 40 + 5 = 45.
    for (const auto& e : atSteps)
        EXPECT_FALSE ((e.status & 0xf0) == 0x90 && e.time == 3 * sps && e.data1 == 40 + 24 - 19)
            << "a key released at a step's sample does not play in it";
}

TEST (StepSequencer, OtherEventsPassAndOffLeavesMidiUntouched)
{
    Rig rig;
    rig.prepare (44100.0, 120.0, 4, 4, 0.25, 16);
    rig.pattern.addStep (0, 24, 0.5f, false);

    // Pitch bend, a controller and channel pressure on several channels must come out with time,
    // status and bytes unchanged.
    const std::vector<Event> others = { { 3, 0xe2, 0x10, 0x40 }, { 7, 0xb5, 1, 64 }, { 9, 0xd0, 33, 0 } };
    auto input = others;
    input.push_back (noteOn (1, 60));
    // The step note starting at 1 lasts 2618 samples, so no note-off falls in this block of 512
    // and every event that is not 0x90 is one that passed through.
    rig.run (512, 512, input);

    std::vector<Event> passed;

    for (const auto& e : rig.output)
        if ((e.status & 0xf0) != 0x90)
            passed.push_back (e);

    ASSERT_EQ (passed.size(), others.size());

    for (size_t i = 0; i < others.size(); ++i)
    {
        EXPECT_EQ (passed[i].time, others[i].time) << "event " << i;
        EXPECT_EQ (passed[i].status, others[i].status) << "event " << i;
        EXPECT_EQ (passed[i].data1, others[i].data1) << "event " << i;
        EXPECT_EQ (passed[i].data2, others[i].data2) << "event " << i;
    }

    // Events with a negative time are dropped while on.
    juce::MidiBuffer early;
    early.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), -5);
    early.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 5);
    // Processed directly rather than through Rig, because Rig only places events at offsets inside
    // the block.
    rig.sequencer.processBlock (early, rig.position, 64);
    ASSERT_EQ (early.getNumEvents(), 1);
    EXPECT_EQ ((*early.begin()).samplePosition, 5);

    // Off: the block's MIDI stays exactly as it came, notes and negative times included.
    SequencerSteps pattern;
    StepSequencer sequencer (pattern);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 99), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 1234), 20);
    // -2 is a position before the block; with the sequencer off, the event must survive, unlike
    // the negative-time event above.
    midi.addEvent (juce::MidiMessage::noteOff (3, 60), -2);
    const juce::MidiBuffer before (midi);

    // A fresh sequencer is off until setOn(true); -1 means no step is playing.
    EXPECT_EQ (sequencer.processBlock (midi, positionAt (120.0), 64), -1);
    // Compares the raw bytes, so order and timestamps must be identical too.
    EXPECT_EQ (midi.data, before.data);
}

TEST (StepSequencer, SwitchingOffSendsPendingNoteOffsAtOnce)
{
    Rig rig;
    rig.prepare (44100.0, 120.0, 4, 4, 0.25, 16);
    // An eight-step note is still sounding when the sequencer is switched off.
    rig.pattern.addStep (0, 24, 8.0f, false);
    const int sps = rig.sequencer.getSamplesPerStep();

    // Half a step: the note-on has gone out, and its note-off lies far ahead.
    rig.run (sps / 2, 256, { noteOn (0, 52) });
    ASSERT_EQ (rig.noteOns().size(), 1u);
    ASSERT_TRUE (rig.noteOffs().empty());

    rig.sequencer.setOn (false);
    // Cleared so that only events after the switch are checked.
    rig.output.clear();

    // The player presses the same key at the first sample after the switch.
    rig.run (256, 256, { noteOn ((int) rig.now, 52) });
    ASSERT_EQ (rig.output.size(), 2u);
    EXPECT_EQ (rig.output[0].status, 0x80) << "the pending note-off goes first";
    EXPECT_EQ (rig.output[0].data1, 52);
    // rig.now - 256 is the first sample of the block just run.
    EXPECT_EQ (rig.output[0].time, rig.now - 256);
    EXPECT_EQ (rig.output[1].status, 0x90) << "the player's note follows unchanged";

    // Nothing stale fires later, whether the sequencer stays off or comes back on.
    rig.output.clear();
    // Output must stay empty through sixteen steps off and sixteen on, so nothing kept from before
    // the switch, including key 52 pressed while off, starts a note.
    rig.run (16 * sps, 4096);
    rig.sequencer.setOn (true);
    rig.run (16 * sps, 4096);
    EXPECT_TRUE (rig.output.empty());
}
