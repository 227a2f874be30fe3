/*
 * Checks that every reader of outside XML (state chunks, browser presets, the Init preset read at
 * construction, pattern files, the editor's size file, and the sample and wavetables stored in a
 * state) refuses hostile documents within maxSecondsPerDocument and leaves what it had untouched.
 * One table of document builders, each taking the root element its reader expects, drives two
 * parameterised suites: every reader gets the whole table, while the file readers get a filtered
 * list of indices. The strict reader's own bounds, all-or-nothing state chunks, and named pipes
 * placed where the product looks for files each get a test of their own. Each test makes a fresh
 * temp folder and deletes it before it ends.
 */
#include "support/ProcessorHarness.h"
#include "support/StateChunks.h"

#include "engine/StrictXml.h"
#include "engine/oscillators/Wavetable.h"
#include "ui/toolkit/OrbAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace vorlune::test;

namespace
{

// Generous enough for the address build, far below the seconds to hours the old reader took.
constexpr double maxSecondsPerDocument = 2.0;

// getNonexistentChildFile picks a name not yet taken, so repeated or parallel runs never share
// files; whether createDirectory succeeded is left for the tests' own file writes to show.
juce::File freshFolder (const juce::String& name)
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
    f.createDirectory();
    return f;
}

// Wall time on the steady clock, so a system clock change during a slow parse cannot shrink or
// grow the measured seconds.
double secondsToRun (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

//==============================================================================
// Documents that crashed, hung or exhausted memory in JUCE's parser. "ROOT" stands for each
// reader's own root element, so that only the hostile part can be why a document is refused.
struct HostileDocument
{
    const char* name;
    // Gets the reader's root name and wraps the same hostile part in it, so a document is never
    // refused just for a wrong root.
    std::function<juce::String (const juce::String& root)> make;
    bool stateReadersOnly = false; // refused for what it holds, which only a state reads
};

// Gives depth nested <a> elements inside the root, so depth + 1 element levels in all; nested
// ("R", 2) is <R><a><a></a></a></R>.
juce::String nested (const juce::String& root, int depth)
{
    return "<" + root + ">" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth) + "</" + root + ">";
}

// Entries marked true hide their payload in the osc1Wave or curTran children, which only a state
// reads; the file readers skip them.
const HostileDocument hostileDocuments[] = {
    { "recursive entity", [] (const juce::String& root) { return "<!DOCTYPE " + root + " [<!ENTITY a \"&xa;\">]><" + root + " preset=\"&a;\"/>"; } },
    { "entity referring to itself", [] (const juce::String& root) { return "<!DOCTYPE " + root + " [<!ENTITY a \"&a;\">]><" + root + " preset=\"&a;\"/>"; } },
    // 8000 levels keep the document under the smallest reader's size cap (64 KB).
    { "deep nesting", [] (const juce::String& root) { return nested (root, 8000); } },
    { "quadratic entity expansion", [] (const juce::String& root) {
         // One declared entity of 10000 characters referenced 10000 times would expand to 100
         // million characters if a reader expanded it.
         return "<!DOCTYPE " + root + " [<!ENTITY e \"" + juce::String::repeatedString ("x", 10000) + "\">]><" + root
                + " preset=\"" + juce::String::repeatedString ("&e;", 10000) + "\"/>";
     } },
    { "plain document type declaration", [] (const juce::String& root) { return "<!DOCTYPE " + root + "><" + root + " preset=\"x\"/>"; } },
    { "undeclared entity", [] (const juce::String& root) { return "<" + root + " preset=\"&nbsp;\"/>"; } },
    { "reference beyond Unicode", [] (const juce::String& root) { return "<" + root + " preset=\"&#x110000;\"/>"; } },
    // JUCE grows an attribute's string by the bytes it needs at every reference: quadratic.
    { "thousands of references in one value", [] (const juce::String& root) { return "<" + root + " preset=\"" + juce::String::repeatedString ("&amp;", 12000) + "\"/>"; } },
    { "huge base-64 count", [] (const juce::String& root) { return "<" + root + "><osc1Wave size=\"4\" name=\"Evil\" wavetable=\"1999999999.AAAA\"/></" + root + ">"; }, true },
    { "huge base-64 count of a sample", [] (const juce::String& root) {
         return "<" + root + "><curTran FileName=\"Evil\" Length=\"4\" AudioBuffer=\"1999999999.AAAA\"/></" + root + ">";
     },
      true },
};

// The documents a pattern file or the editor's size file can be refused for.
std::vector<int> documentsForFileReaders()
{
    // Collects indices rather than documents because ValuesIn at instantiation needs plain values
    // that testNameOf can map back into the table.
    std::vector<int> indices;

    for (int i = 0; i < (int) std::size (hostileDocuments); ++i)
        if (! hostileDocuments[i].stateReadersOnly)
            indices.push_back (i);

    return indices;
}

// Test names may hold only letters, digits and underscores: other characters are dropped and
// spaces become underscores, so "huge base-64 count" becomes huge_base64_count. Names stay
// distinct only while no two table entries reduce to the same text.
std::string testNameOf (const ::testing::TestParamInfo<int>& testInfo)
{
    return juce::String (hostileDocuments[testInfo.param].name)
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
        .replaceCharacter (' ', '_')
        .toStdString();
}

// The parameter is an index into hostileDocuments; document() and text() turn it into the entry
// and its text for a given root.
class HostileDocuments : public ::testing::TestWithParam<int>
{
protected:
    const HostileDocument& document() const { return hostileDocuments[GetParam()]; }
    juce::String text (const juce::String& root) const { return document().make (root); }

    // The message names both the document and the reader so a slow case among the instances is
    // easy to tell apart.
    void expectQuick (double seconds, const char* reader) const
    {
        EXPECT_LT (seconds, maxSecondsPerDocument) << document().name << " through " << reader;
    }
};

} // namespace

TEST_P (HostileDocuments, StateChunkIsRefusedAtOnceAndChangesNothing)
{
    _Vorlune2AudioProcessor p;
    // A non-default cutoff makes the saved state differ from the defaults, so a load that fell
    // back to defaults would show as a change.
    setParameter (p, "filCut", 440.0f);
    const auto before = stateOf (p);
    const auto chunk = chunkOf (text ("PluginState"));

    expectQuick (secondsToRun ([&] { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); }), "the state chunk");
    EXPECT_TRUE (stateOf (p) == before) << document().name;
    // A refused load must not leave the processor suspended and silent.
    EXPECT_FALSE (p.isSuspended());
}

TEST_P (HostileDocuments, PresetsAreRefusedAtOnceFromTheBrowserAndAsInit)
{
    const auto root = text ("PluginState");
    _Vorlune2AudioProcessor reference;
    const auto fresh = stateOf (reference);

    // The "Init" preset is read while the processor is made: hosts make one when they scan. (It
    // is read before the sample slot and the wavetables exist, so what only they would read is
    // not read at all then.)
    const auto init = presetFolderOf (reference).getChildFile ("Init.808Preset");
    // The Init preset is overwritten with the hostile text before construction, since construction
    // is when it is read.
    ASSERT_TRUE (init.replaceWithText (root));
    std::unique_ptr<_Vorlune2AudioProcessor> made;
    // The timing covers the whole construction, because that is what a host scanning plug-ins
    // waits for.
    expectQuick (secondsToRun ([&] { made = std::make_unique<_Vorlune2AudioProcessor>(); }), "the Init preset");
    // Deleted at once so processors made later in this run do not read it.
    init.deleteFile();

    // Documents marked stateReadersOnly are kept out of this comparison: at construction the parts
    // they damage are not read, so the Init read need not be refused for them.
    if (! document().stateReadersOnly)
    {
        EXPECT_TRUE (stateOf (*made) == fresh) << document().name << ": a refused Init preset leaves the defaults";
    }

    // A preset chosen in the browser: refused with the reason, the sound and its names kept.
    auto& state = made->getPluginState();
    setParameter (*made, "filCut", 440.0f);
    // A custom name shows whether the refused load also left the preset name alone.
    state.setPresetName ("Kept");
    const auto before = stateOf (*made);
    const auto file = presetFolderOf (*made).getChildFile ("Bass").getChildFile ("Evil.808Preset");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (root));
    const auto debugFile = state.getDataFolder().getChildFile ("Preset Debug.txt");
    // Removed first, so a non-empty file afterwards can only come from this refusal.
    debugFile.deleteFile();

    juce::Result result = juce::Result::ok();
    expectQuick (secondsToRun ([&] { result = state.loadPreset (file); }), "a browser preset");
    EXPECT_TRUE (result.failed()) << document().name;
    // The error has to name the file the user picked.
    EXPECT_TRUE (result.getErrorMessage().contains ("Evil.808Preset")) << result.getErrorMessage();
    EXPECT_TRUE (debugFile.loadFileAsString().isNotEmpty()) << document().name;
    EXPECT_TRUE (stateOf (*made) == before) << document().name;
    EXPECT_EQ (state.getPresetName(), "Kept");
    EXPECT_FALSE (made->isSuspended());
    file.getParentDirectory().deleteRecursively();
}

// The same fixture under another suite name, so it can be instantiated with the filtered indices
// alone.
class HostileFileDocuments : public HostileDocuments
{};

TEST_P (HostileFileDocuments, PatternAndSizeFilesAreRefusedAtOnce)
{
    const auto folder = freshFolder ("hostile-files");

    quillon::SequencerSteps pattern;
    // One known step and name; after the refusal the step text must still be exactly this step, so
    // no partial load can slip through.
    pattern.addStep (5, 7, 1.5f, true);
    pattern.setName ("Current");
    const auto patternFile = folder.getChildFile ("Evil.seq");
    ASSERT_TRUE (patternFile.replaceWithText (text ("SeqPreset")));

    juce::Result result = juce::Result::ok();
    expectQuick (secondsToRun ([&] { result = pattern.loadFromFile (patternFile); }), "a pattern file");
    EXPECT_TRUE (result.failed()) << document().name;
    // Column, row, value with five decimals and the flag as 0 or 1, in the order addStep took
    // them.
    EXPECT_EQ (pattern.getStepsAsText(), "5,7,1.50000,1") << document().name;
    EXPECT_EQ (pattern.getName(), "Current");

    // The editor's size file: refused, so the editor opens at its default size.
    const auto sizeFile = folder.getChildFile ("GUISize.txt");
    ASSERT_TRUE (sizeFile.replaceWithText (text ("GUISize")));
    std::optional<double> scale;
    // An empty optional means the file was refused; the 0.75 passed in is not what the editor
    // falls back to here, only the empty result is checked.
    expectQuick (secondsToRun ([&] { scale = quillon::OrbAudioProcessorEditor::readScaleFile (sizeFile, 0.75); }), "GUISize.txt");
    EXPECT_FALSE (scale.has_value()) << document().name;

    folder.deleteRecursively();
}

// The whole table through state chunks and presets; the next line gives the file readers only the
// entries they can refuse.
INSTANTIATE_TEST_SUITE_P (Documents, HostileDocuments, ::testing::Range (0, (int) std::size (hostileDocuments)), testNameOf);
INSTANTIATE_TEST_SUITE_P (Documents, HostileFileDocuments, ::testing::ValuesIn (documentsForFileReaders()), testNameOf);

//==============================================================================
// The strict reader takes every form the product writes and refuses at its bounds exactly.
TEST (StrictXml, TakesTheProductsFormsAndRefusesAtItsBounds)
{
    using quillon::StrictXml;

    // One less than n because nested adds the root itself, so depth (n) is exactly n levels deep.
    const auto depth = [] (int n) { return nested ("R", n - 1); };
    // Builds <R a0="0" ... /> with n distinct attributes, e.g. n = 2 gives <R a0="0" a1="1"/>.
    const auto attributes = [] (int n) {
        juce::String s ("<R");

        for (int i = 0; i < n; ++i)
            s << " a" << i << "=\"" << i << "\"";

        return s + "/>";
    };

    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };
    // The first case is the product's own writing style and must be taken; each case after it
    // breaks exactly one rule, or sits exactly at a cap or one past it.
    const Case cases[] = {
        { "declaration, comment, character data and references",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c -->\r\n<R a='1' b=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1F600;\">\r\n"
          "  <C><![CDATA[<not a tag>]]>text &amp; more</C >\r\n</R>\r\n<!-- after -->\r\n",
          true },
        { "nesting at the cap", depth (StrictXml::maxElementDepth), true },
        { "nesting one past the cap", depth (StrictXml::maxElementDepth + 1), false },
        { "attributes at the cap", attributes (StrictXml::maxAttributesPerElement), true },
        { "attributes one past the cap", attributes (StrictXml::maxAttributesPerElement + 1), false },
        { "a name of a thousand references", "<R name=\"" + juce::String::repeatedString ("&#12354;", 1000) + "\"/>", true },
        { "entity declaration inside", "<R><!ENTITY a \"x\"></R>", false },
        { "processing instruction inside", "<R><?pi?>x</R>", false },
        { "reference to character zero", "<R a=\"&#0;\"/>", false },
        { "reference to a surrogate", "<R a=\"&#xD800;\"/>", false },
        { "reference without its semicolon", "<R a=\"&amp\"/>", false },
        { "'<' in a value", "<R a=\"<\"/>", false },
        { "value without quotes", "<R a=1/>", false },
        { "comment in a tag", "<R <!-- x --> a=\"1\"/>", false },
        { "second root", "<R/><S/>", false },
        { "text after the root", "<R/>x", false },
        { "closing tag with attributes", "<R></R a=\"1\">", false },
        { "element cut short", "<R><C/>", false },
        { "nothing", "", false },
    };

    // Room for every case but the one each is about (the document limits have tests of their own).
    const StrictXml::Limits limits { 1 << 24, 1024, 2 * StrictXml::maxAttributesPerElement };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto xml = StrictXml::parse (c.text, limits, &error);
        // Acceptance and the error text must agree both ways: a parsed document with no message,
        // or no document with a message saying why.
        EXPECT_EQ (xml != nullptr, c.accepted) << c.name << ": " << error;
        EXPECT_EQ (error.isEmpty(), c.accepted) << c.name;
    }

    // What the product reads back is what it wrote.
    const auto xml = StrictXml::parse (cases[0].text, limits);
    ASSERT_NE (xml, nullptr);
    // Every named and numeric reference in the attribute must come back as its characters, each
    // non-ASCII one as its UTF-8 bytes.
    EXPECT_EQ (xml->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("&<>\"'\xc3\xa9\xf0\x9f\x98\x80")));
    // The CDATA section comes through unparsed and joined to the text after it, with that text's
    // reference decoded.
    EXPECT_EQ (xml->getChildByName ("C")->getAllSubText(), "<not a tag>text & more");
}

//==============================================================================
// A state chunk is applied whole or not at all: one refused part (the stored sample, a stored
// wavetable, the pattern) leaves every other part, parameters included, as it was.
TEST (StateChunk, ARefusedPartLeavesTheWholePreviousStateAndAGoodOneAppliesWhole)
{
    ProcessorHarness source;
    auto& a = source.processor();
    const auto folder = freshFolder ("whole-state");
    const auto wav = folder.getChildFile ("sub.wav");

    {
        // A 3000-sample mono sine; the writer lives in this scope so the file is finished and
        // closed before loadSample reads it.
        juce::AudioBuffer<float> audio (1, 3000);

        for (int i = 0; i < 3000; ++i)
            audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, 3000);
    }

    // A loaded sample puts the curTran part into the saved state, so the sample cases have
    // something to damage.
    ASSERT_TRUE (a.sampleSlot.loadSample (wav, false));
    setParameter (a, "filCut", 440.0f);
    a.getPluginState().getSequencerSteps().addStep (3, 7, 0.5f, true);
    const auto saved = stateOf (a);
    // The saved chunk parsed back to XML, so each case can damage one child and pack the result
    // again.
    const auto good = quillon::OrbAudioProcessor::readStateChunk (saved.getData(), (int) saved.getSize());
    ASSERT_NE (good, nullptr);

    juce::String tooManySteps;

    // The loop runs maxNumSteps + 1 times, one step more than the pattern may hold.
    for (int i = 0; i <= quillon::SequencerSteps::maxNumSteps; ++i)
        tooManySteps << (i > 0 ? "," : "") << "1,1,1.00000,0";

    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> damage;
    };
    const Case cases[] = {
        { "damaged stored sample", [] (juce::XmlElement& x) { x.getChildByName ("curTran")->setAttribute ("Length", 2999); } },
        { "stored sample that does not decode", [] (juce::XmlElement& x) { x.getChildByName ("curTran")->setAttribute ("AudioBuffer", "12.!!"); } },
        { "stored wavetable with a huge count", [] (juce::XmlElement& x) { x.getChildByName ("osc1Wave")->setAttribute ("wavetable", "1999999999.AAAA"); } },
        { "pattern with too many steps", [&] (juce::XmlElement& x) { x.getChildByName ("SeqPreset")->setAttribute ("Seq", tooManySteps); } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness target;
        auto& b = target.processor();
        // Values unlike the source's, so any part of the damaged chunk that got applied would show
        // up in the comparison.
        setParameter (b, "filCut", 2000.0f);
        setParameter (b, "subGain", -6.0f);
        const auto before = stateOf (b);

        // A fresh copy of the good XML each time, so each case carries only its own damage.
        juce::XmlElement damaged (*good);
        c.damage (damaged);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (damaged, chunk);
        b.setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_TRUE (stateOf (b) == before) << c.name;
        // The target never had a sample, so any audio here means the damaged sample got in.
        EXPECT_FALSE (b.sampleSlot.hasAudio()) << c.name << ": the previous (empty) sample stays";
        EXPECT_NEAR (b.getPluginState().getParameter ("filCut")->getRealValue(), 2000.0f, 1.0f) << c.name;
        EXPECT_FALSE (b.isSuspended()) << c.name;

        // The same through a preset file: refused with the part named.
        const auto preset = folder.getChildFile ("Damaged.808Preset");
        ASSERT_TRUE (damaged.writeTo (preset));
        const auto result = b.getPluginState().loadPreset (preset);
        EXPECT_TRUE (result.failed()) << c.name;
        // The message has to name the damaged stored part.
        EXPECT_TRUE (result.getErrorMessage().contains ("stored")) << result.getErrorMessage();
        EXPECT_TRUE (stateOf (b) == before) << c.name;
    }

    // The untouched chunk applies whole.
    ProcessorHarness target;
    auto& b = target.processor();
    // The untouched chunk from the same source; the checks that follow cover the sample, a
    // parameter and the pattern as well as the whole state.
    const auto chunk = stateOf (a);
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (b.sampleSlot.getLength(), 3000);
    EXPECT_NEAR (b.getPluginState().getParameter ("filCut")->getRealValue(), 440.0f, 1.0f);
    EXPECT_EQ (b.getPluginState().getSequencerSteps().getStepsAsText(), a.getPluginState().getSequencerSteps().getStepsAsText());
    EXPECT_TRUE (stateOf (b) == chunk);
    folder.deleteRecursively();
}

//==============================================================================
// Named pipes called like the files the product reads: construction, scans and every load pass
// them by. Opening one for reading would wait for a writer for ever.
TEST (NamedPipes, NeverBlockConstructionScansOrLoads)
{
    _Vorlune2AudioProcessor reference;
    const auto data = reference.getPluginState().getDataFolder();
    // The product's own preset and wavetable folders, where construction and scans look for files.
    const auto presets = data.getChildFile ("Preset Banks");
    const auto tables = data.getChildFile ("Wavetables");
    const auto scratch = freshFolder ("pipes");
    ASSERT_TRUE (presets.getChildFile ("Bass").createDirectory());
    ASSERT_TRUE (tables.createDirectory());

    // Each pipe takes the name and extension the product looks for: the Init preset, a browser
    // preset, a wavetable in the scanned folder, a pattern, a sample and the size file.
    const juce::File pipes[] = {
        presets.getChildFile ("Init.808Preset"),
        presets.getChildFile ("Bass").getChildFile ("Pipe.808Preset"),
        tables.getChildFile ("808 Blackout.wav"),
        scratch.getChildFile ("Pipe.seq"),
        scratch.getChildFile ("808 Pipe.wav"),
        scratch.getChildFile ("GUISize.txt"),
    };

    // mkfifo fails if the name already exists, so leftovers from an earlier run stop the test
    // here.
    for (const auto& pipe : pipes)
        ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0) << pipe.getFullPathName();

    // Anything that does block is let go by a writer that opens and closes each pipe, so a
    // failure ends the test instead of hanging it.
    const auto releaseAll = [&] {
        // Opening read-write without blocking puts a writer on the pipe, which lets a reader
        // blocked in open go on; closing it then gives that reader end of file.
        for (const auto& pipe : pipes)
            if (const auto fd = open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK); fd >= 0)
                close (fd);
    };

    // The work runs here, on the message thread; a watchdog lets it go when it blocks.
    const auto withinSeconds = [&] (const char* what, const std::function<void()>& work) {
        // Shared between this thread and the watchdog, so both are atomic.
        std::atomic<bool> finished { false }, blocked { false };

        std::thread watchdog ([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (maxSecondsPerDocument);

            // Past the deadline it keeps releasing every 10 ms until the work ends, since blocked
            // work may go on to open more than one pipe.
            while (! finished)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    blocked = true;
                    releaseAll();
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

        // Runs on the calling thread itself, as the product's loads do, so a block shows here and
        // not in some helper thread.
        work();
        finished = true;
        watchdog.join();
        EXPECT_FALSE (blocked) << what << " blocked on a named pipe";
    };

    std::unique_ptr<_Vorlune2AudioProcessor> made;
    // Construction scans the preset and wavetable folders and reads Init, so it meets three of the
    // pipes at once.
    withinSeconds ("construction", [&] { made = std::make_unique<_Vorlune2AudioProcessor>(); });
    ASSERT_NE (made, nullptr);
    auto& state = made->getPluginState();

    // Pipes are not listed as presets or offered as wavetables.
    EXPECT_TRUE (state.getPresetFiles().isEmpty()) << state.getPresetFiles().joinIntoString (", ");
    EXPECT_FALSE (state.getWavetableNames().contains ("808 Blackout"));

    withinSeconds ("a browser preset", [&] { EXPECT_TRUE (state.loadPreset (pipes[1]).failed()); });
    withinSeconds ("a pattern", [&] { EXPECT_TRUE (state.getSequencerSteps().loadFromFile (pipes[3]).failed()); });
    withinSeconds ("a sample", [&] {
        EXPECT_FALSE (made->sampleSlot.loadSample (pipes[4], false));
        // The sample slot names why it refused, and the exact wording is checked.
        EXPECT_EQ (made->sampleSlot.getLastLoadError(), "The file is not a regular file.");
    });
    withinSeconds ("a wavetable", [&] {
        quillon::Wavetable table;
        EXPECT_FALSE (table.loadFromFile (pipes[2].getFullPathName()));
    });
    withinSeconds ("GUISize.txt", [&] { EXPECT_FALSE (quillon::OrbAudioProcessorEditor::readScaleFile (pipes[5], 0.75).has_value()); });

    for (const auto& pipe : pipes)
        pipe.deleteFile();

    scratch.deleteRecursively();
    // Only the Bass folder the test made is removed; the preset folder belongs to the product's
    // data folder.
    presets.getChildFile ("Bass").deleteRecursively();
}
