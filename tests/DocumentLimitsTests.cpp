#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/StateChunks.h"
#include "support/SanitizerBuild.h"
#include "support/WorkCost.h"

#include "core/BankArchive.h"
#include "engine/DocumentLimits.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/oscillators/Wavetable.h"
#include "targets/StandaloneSettingsWriter.h"
#include "targets/VorluneStandaloneApp.h"
#include "targets/VorluneStandaloneWindow.h"
#include "ui/toolkit/OrbAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

// What a document may cost the product to read: floods of cheap markup that JUCE's parser turns
// into an element or an attribute each, refused at every reader within a second and a few
// megabytes; the largest state the product itself can write, still read by every reader; and a
// plug-in made, and a bank imported, under an allocation limit their presets do not fit in.
using namespace vorlune::test;

namespace
{

juce::File freshFolder (const juce::String& name)
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
    f.createDirectory();
    return f;
}

//==============================================================================
// Floods: a reader's own root element around one piece of markup repeated up to a size (the
// reader's byte cap where it is smaller). 16 MiB of "<a/>" cost the old reader 1.9 s and 246 MB as
// a preset; merely holding 32 MiB twice passes the memory bound.
enum class Reader
{
    initPreset,
    browserPreset,
    stateChunk,
    settingsFile,
    pattern,
    sizeFile,
    bankArchive
};

const char* nameOf (Reader r)
{
    switch (r)
    {
        case Reader::initPreset:
            return "InitPreset";
        case Reader::browserPreset:
            return "BrowserPreset";
        case Reader::stateChunk:
            return "StateChunk";
        case Reader::settingsFile:
            return "SettingsFile";
        case Reader::pattern:
            return "Pattern";
        case Reader::sizeFile:
            return "SizeFile";
        case Reader::bankArchive:
            return "BankArchive";
    }

    return "";
}

struct FloodShape
{
    const char* name;
    juce::String piece;
};

juce::String manyAttributes()
{
    return "<a" + juce::String::repeatedString (" b=\"\"", 1000) + "/>";
}

const FloodShape floodShapes[] = {
    { "Elements", "<a/>" },
    { "Comments", "<!---->" },
    { "Attributes", manyAttributes() },
    { "ClosingTags", "</a>" },
    { "TextBetweenElements", "x<a/>" },
};

constexpr int floodBytes = 32 << 20;
constexpr double maxFloodSeconds = 1.0;
constexpr double maxFloodMegabytes = 64.0;

juce::String flood (const FloodShape& shape, const juce::String& root, int bytes)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << ">";
    const auto end = "</" + root + ">";
    const auto* piece = shape.piece.toRawUTF8();
    const auto pieceBytes = shape.piece.getNumBytesAsUTF8();

    while ((int) (text.getDataSize() + pieceBytes + (size_t) end.length()) <= bytes)
        text.write (piece, pieceBytes);

    text << end;
    return text.toUTF8();
}

class Floods : public ::testing::TestWithParam<std::tuple<Reader, int>>
{
protected:
    Reader reader() const { return std::get<0> (GetParam()); }
    const FloodShape& shape() const { return floodShapes[std::get<1> (GetParam())]; }

    void expectCheap (const WorkCost& cost) const
    {
        EXPECT_LT (cost.seconds, maxFloodSeconds) << shape().name << " flood through " << nameOf (reader());
        EXPECT_LT (cost.peakGrowthMegabytes, maxFloodMegabytes) << shape().name << " flood through " << nameOf (reader());
        std::printf ("%s flood through %s: %.3f s, %.1f MB\n", shape().name, nameOf (reader()), cost.seconds, cost.peakGrowthMegabytes);
    }
};

std::string floodTestName (const ::testing::TestParamInfo<std::tuple<Reader, int>>& info)
{
    return std::string (nameOf (std::get<0> (info.param))) + "_" + floodShapes[std::get<1> (info.param)].name;
}

} // namespace

TEST_P (Floods, AreRefusedAtOnceWithLittleMemoryAndChangeNothing)
{
    switch (reader())
    {
        case Reader::initPreset:
        {
            // Read whenever the plug-in is made: a host's scan, every project it opens.
            _Vorlune2AudioProcessor reference;
            const auto fresh = stateOf (reference);
            const auto init = presetFolderOf (reference).getChildFile ("Init.808Preset");
            ASSERT_TRUE (init.replaceWithText (flood (shape(), "PluginState", floodBytes)));

            std::unique_ptr<_Vorlune2AudioProcessor> made;
            expectCheap (costOf ([&] { made = std::make_unique<_Vorlune2AudioProcessor>(); }));
            init.deleteFile();
            EXPECT_TRUE (stateOf (*made) == fresh) << shape().name << ": a refused Init preset leaves the defaults";
            EXPECT_FALSE (made->isSuspended());
            break;
        }

        case Reader::browserPreset:
        {
            _Vorlune2AudioProcessor p;
            auto& state = p.getPluginState();
            setParameter (p, "filCut", 440.0f);
            state.setPresetName ("Kept");
            const auto before = stateOf (p);
            const auto file = presetFolderOf (p).getChildFile ("Bass").getChildFile ("Flood.808Preset");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (flood (shape(), "PluginState", floodBytes)));

            juce::Result result = juce::Result::ok();
            expectCheap (costOf ([&] { result = state.loadPreset (file); }));
            EXPECT_TRUE (result.failed()) << shape().name;
            EXPECT_TRUE (result.getErrorMessage().contains ("Flood.808Preset")) << result.getErrorMessage();
            EXPECT_EQ (state.getLastPresetError().isEmpty(), false);
            EXPECT_TRUE (stateOf (p) == before) << shape().name;
            EXPECT_EQ (state.getPresetName(), "Kept");
            EXPECT_FALSE (p.isSuspended());
            file.getParentDirectory().deleteRecursively();
            break;
        }

        case Reader::stateChunk:
        {
            _Vorlune2AudioProcessor p;
            setParameter (p, "filCut", 440.0f);
            const auto before = stateOf (p);
            const auto chunk = chunkOf (flood (shape(), "PluginState", floodBytes));

            expectCheap (costOf ([&] { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); }));
            EXPECT_TRUE (stateOf (p) == before) << shape().name;
            EXPECT_FALSE (p.isSuspended());
            break;
        }

        case Reader::settingsFile:
        {
            const auto folder = freshFolder ("flooded-settings");
            const auto file = folder.getChildFile ("Quillon Vorlune II.settings");
            ASSERT_TRUE (file.replaceWithText (flood (shape(), "PROPERTIES", floodBytes)));

            juce::Result result = juce::Result::ok();
            expectCheap (costOf ([&] { result = quillon::VorluneStandaloneApp::checkSettingsFile (file); }));
            EXPECT_TRUE (result.failed()) << shape().name << ": JUCE's own reader would read it next";
            folder.deleteRecursively();
            break;
        }

        case Reader::pattern:
        {
            const auto folder = freshFolder ("flooded-pattern");
            const auto file = folder.getChildFile ("Flood.seq");
            ASSERT_TRUE (file.replaceWithText (flood (shape(), "SeqPreset", (int) quillon::SequencerSteps::maxFileSize)));

            quillon::SequencerSteps pattern;
            pattern.addStep (5, 7, 1.5f, true);
            pattern.setName ("Current");

            juce::Result result = juce::Result::ok();
            expectCheap (costOf ([&] { result = pattern.loadFromFile (file); }));
            EXPECT_TRUE (result.failed()) << shape().name;
            EXPECT_EQ (pattern.getStepsAsText(), "5,7,1.50000,1") << shape().name;
            EXPECT_EQ (pattern.getName(), "Current");
            folder.deleteRecursively();
            break;
        }

        case Reader::sizeFile:
        {
            const auto folder = freshFolder ("flooded-size");
            const auto file = folder.getChildFile ("GUISize.txt");
            auto text = flood (shape(), "GUISize", 60000);
            ASSERT_TRUE (file.replaceWithText (text.replaceFirstOccurrenceOf ("<GUISize>", "<GUISize scale=\"0.75\">")));

            std::optional<double> scale;
            expectCheap (costOf ([&] { scale = quillon::OrbAudioProcessorEditor::readScaleFile (file, 0.5); }));
            EXPECT_FALSE (scale.has_value()) << shape().name << ": the editor opens at its default size";
            folder.deleteRecursively();
            break;
        }

        case Reader::bankArchive:
        {
            // A small archive of four flooded presets: refused before anything is unpacked, even
            // into the import's hidden work folder.
            const auto folder = freshFolder ("flooded-bank");
            const auto root = folder.getChildFile ("Preset Banks");
            ASSERT_TRUE (root.createDirectory());
            const auto archive = folder.getChildFile ("Flood.zip");
            const auto text = flood (shape(), "PluginState", floodBytes);

            {
                juce::ZipFile::Builder builder;

                for (int i = 1; i <= 4; ++i)
                    builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false), 5,
                                      "Flood/Flood " + juce::String (i) + ".808Preset", juce::Time::getCurrentTime());

                juce::FileOutputStream out (archive);
                ASSERT_TRUE (out.openedOk());
                ASSERT_TRUE (builder.writeToStream (out, nullptr));
            }

            bool unpacked = false;
            const auto lookForUnpacking = [&] {
                for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
                    unpacked = unpacked || f.getSize() > 0;

                return false;
            };

            juce::Result result = juce::Result::ok();
            expectCheap (costOf ([&] { result = BankArchive::importArchive (archive, root, nullptr, nullptr, lookForUnpacking); }));
            EXPECT_TRUE (result.failed()) << shape().name;
            EXPECT_TRUE (result.getErrorMessage().contains ("Flood 1.808Preset")) << result.getErrorMessage();
            EXPECT_FALSE (unpacked) << shape().name;
            EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
            folder.deleteRecursively();
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Readers, Floods,
                          ::testing::Combine (::testing::Values (Reader::initPreset, Reader::browserPreset, Reader::stateChunk,
                                                                 Reader::settingsFile, Reader::pattern, Reader::sizeFile,
                                                                 Reader::bankArchive),
                                              ::testing::Range (0, (int) std::size (floodShapes))),
                          floodTestName);

// A stored list (an envelope's breakpoints, the effect order) is read piece by piece: a list of
// millions of empty pieces costs little beyond the text itself, measured against the same text in
// an attribute nothing reads, and the rest of the state loads.
TEST (StoredLists, OfAnyLengthCostLittleMoreThanTheirText)
{
    const auto commas = juce::String::repeatedString (",", 8 << 20);
    std::unique_ptr<juce::XmlElement> base;

    {
        _Vorlune2AudioProcessor source;
        setParameter (source, "filCut", 440.0f);
        const auto chunk = stateOf (source);
        base = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (base, nullptr);
        ASSERT_NE (base->getChildByName ("mEnState"), nullptr);
    }

    // The saved state with the flood in one attribute: of the root, or of an envelope.
    const auto stateWith = [&base] (const char* attribute, bool inEnvelope, const juce::String& value) {
        juce::XmlElement state (*base);
        (inEnvelope ? state.getChildByName ("mEnState") : &state)->setAttribute (attribute, value);
        return state.toString (juce::XmlElement::TextFormat().singleLine());
    };

    struct Case
    {
        const char* name;
        juce::String state;
    };

    const Case cases[] = {
        { "nothing reads it", stateWith ("unread", false, commas) },
        { "envelope times", stateWith ("times", true, commas) },
        { "effect order", stateWith ("fxOrder", false, commas) },
    };

    WorkCost unread;

    for (const auto& c : cases)
    {
        _Vorlune2AudioProcessor p;
        const auto chunk = chunkOf (c.state);
        auto result = juce::Result::ok();
        const auto cost = costOf ([&] { result = p.loadStateChunk (chunk.getData(), (int) chunk.getSize()); });
        std::printf ("%s: %.3f s, %.1f MB\n", c.name, cost.seconds, cost.peakGrowthMegabytes);

        EXPECT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_NEAR (p.getPluginState().getParameter ("filCut")->getRealValue(), 440.0f, 1.0f) << c.name;
        EXPECT_FALSE (p.isSuspended()) << c.name;

        if (&c == &cases[0])
        {
            unread = cost;
        }
        else if (! vorlune::test::addressSanitizerBuild)
        {
            EXPECT_LT (cost.peakGrowthMegabytes, unread.peakGrowthMegabytes + 8.0) << c.name;
            EXPECT_LT (cost.seconds, unread.seconds + 1.0) << c.name;
        }
    }
}

//==============================================================================
namespace
{

// The longest name the product makes from a user's name (a file, preset or bank name: 255 bytes at
// most), in characters JUCE writes as references of nine bytes each.
juce::String longestName()
{
    return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80")), 63);
}

// Everything a state holds at its largest: a minute of stereo at the highest sample rate (or as
// many seconds as asked for), four tables of the largest size, every envelope point, route and
// pattern step, the longest names. The sample's file is written into folder.
void makeLargestState (_Vorlune2AudioProcessor& p, const juce::File& folder, int sampleSeconds = SampleSlot::maxSeconds)
{
    auto& state = p.getPluginState();
    state.setPresetIdentity (longestName(), longestName());

    juce::Random random (34);

    for (auto* table : state.getWavetables())
    {
        quillon::Wavetable::Decoded decoded;
        decoded.name = longestName();
        decoded.values.resize ((size_t) quillon::Wavetable::maxSize);

        for (auto& v : decoded.values)
            v = random.nextFloat() * 2.0f - 1.0f;

        table->apply (decoded);
    }

    for (auto* envelope : state.getEnvelopes())
    {
        juce::XmlElement element (envelope->name);
        juce::StringArray times, amps, curveTypes, curves;

        for (int i = 0; i < quillon::EnvelopeStages::maxPoints; ++i)
        {
            times.add (juce::String (0.123456789 + i, 9));
            amps.add (juce::String (random.nextFloat() * 0.987654f + 0.0000123f, 9));
            curveTypes.add ("2");
            curves.add (juce::String (random.nextFloat() * 0.987654f + 0.0000123f, 9));
        }

        element.setAttribute ("LoopStart", 3);
        element.setAttribute ("LoopEnd", 100);
        element.setAttribute ("Mode", 2);
        element.setAttribute ("PresetName", longestName());
        element.setAttribute ("times", times.joinIntoString (","));
        element.setAttribute ("amps", amps.joinIntoString (","));
        element.setAttribute ("curveTypes", curveTypes.joinIntoString (","));
        element.setAttribute ("curves", curves.joinIntoString (","));
        ASSERT_TRUE (envelope->loadFromXml (element)) << envelope->name;
    }

    auto& matrix = *state.getModulationMatrix();

    for (int route = 0; route < quillon::ModulationMatrixState::numRoutes; ++route)
    {
        matrix.setConnection (route, 1 + route % 4, 1 + route, "Mod Env 1", "Route " + juce::String (route));
        matrix.setAmount (route, -0.123456789f * (float) (route + 1));
    }

    auto& steps = state.getSequencerSteps();
    steps.clearSteps();

    for (int i = 0; i < quillon::SequencerSteps::maxNumSteps; ++i)
        steps.addStep (i % quillon::SequencerSteps::numColumns, i % quillon::SequencerSteps::numRows, 15.123456f, true);

    steps.setName (longestName());

    // Through the state's own reader once, so every part agrees with the parameters bound to it
    // (an envelope's attack, decay, sustain and release, the route amounts), as in any state the
    // product saved.
    const auto xml = state.createXml();
    ASSERT_TRUE (state.setStateFromXml (xml.get()).wasOk());

    // The sample last, from a file whose name is as long as a file name may be.
    const auto rate = SampleSlot::maxFileSampleRate;
    const auto length = (int) rate * sampleSeconds;
    const auto wavFile = folder.getChildFile (longestName().dropLastCharacters (1) + ".wav");

    {
        juce::AudioBuffer<float> audio (2, length);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* samples = audio.getWritePointer (ch);

            for (int i = 0; i < length; ++i)
                samples[i] = 0.5f * std::sin (0.001f * (float) (i % 100000) * (float) (ch + 1));
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (wavFile), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, length));
    }

    ASSERT_TRUE (p.sampleSlot.loadSample (wavFile, false)) << p.sampleSlot.getLastLoadError();
    ASSERT_EQ (p.sampleSlot.getLength(), length);
    wavFile.deleteFile();
}

} // namespace

// The largest state the product can write is read back whole by every reader a state reaches:
// the host's state chunk, a preset file and the standalone program's settings file (the chunk in
// JUCE's base 64 among the other settings).
enum class StateReader
{
    chunk,
    preset,
    settingsFile
};

class LargestState : public ::testing::TestWithParam<StateReader>
{};

TEST_P (LargestState, IsReadBackWhole)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the largest state takes gigabytes and minutes under the address sanitizer; the Release build runs this test";

    const auto folder = freshFolder ("largest-state");
    const auto document = folder.getChildFile ("Largest");
    juce::MemoryBlock written;
    juce::int64 documentBytes = 0;

    {
        _Vorlune2AudioProcessor source;
        makeLargestState (source, folder);
        auto& chunk = written;
        source.getStateInformation (chunk);

        switch (GetParam())
        {
            case StateReader::chunk:
                ASSERT_TRUE (document.replaceWithData (chunk.getData(), chunk.getSize()));
                break;

            case StateReader::preset:
                ASSERT_TRUE (source.getPluginState().savePreset (document));
                break;

            case StateReader::settingsFile:
            {
                // As the standalone program writes it.
                juce::PropertiesFile settings (document, quillon::VorluneStandaloneApp::getSettingsOptions());
                settings.setValue ("filterState", chunk.toBase64Encoding());
                ASSERT_TRUE (settings.save());
                break;
            }
        }

        documentBytes = document.getSize();
    }

    _Vorlune2AudioProcessor target;
    juce::Result result = juce::Result::ok();
    juce::MemoryBlock hostChunk; // a host holds the chunk before it hands it over

    if (GetParam() == StateReader::chunk)
    {
        ASSERT_TRUE (document.loadFileAsData (hostChunk));
    }

    const auto cost = costOf ([&] {
        switch (GetParam())
        {
            case StateReader::chunk:
                target.setStateInformation (hostChunk.getData(), (int) hostChunk.getSize());
                break;

            case StateReader::preset:
                result = target.getPluginState().loadPreset (document);
                break;

            case StateReader::settingsFile:
            {
                // The program's own check first, then what JUCE's standalone window does with it.
                result = quillon::VorluneStandaloneApp::checkSettingsFile (document);
                juce::PropertiesFile settings (document, quillon::VorluneStandaloneApp::getSettingsOptions());
                juce::MemoryBlock chunk;
                ASSERT_TRUE (chunk.fromBase64Encoding (settings.getValue ("filterState")));
                target.setStateInformation (chunk.getData(), (int) chunk.getSize());
                break;
            }
        }
    });

    const auto& limits = GetParam() == StateReader::settingsFile ? quillon::DocumentLimits::settingsFile : quillon::DocumentLimits::state;
    std::printf ("largest state, %lld bytes (the limit: %lld), read in %.2f s with %.0f MB more at the peak\n", (long long) documentBytes,
                 (long long) limits.maxBytes, cost.seconds, cost.peakGrowthMegabytes);
    EXPECT_LT (documentBytes, limits.maxBytes);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (target.sampleSlot.getLength(), SampleSlot::getMaxLength (SampleSlot::maxFileSampleRate));

    // A preset load names the sound after its file.
    if (GetParam() == StateReader::preset)
        target.getPluginState().setPresetIdentity (longestName(), longestName());

    EXPECT_TRUE (stateOf (target) == written) << "the state read back differs from the one written";
    folder.deleteRecursively();
}

std::string stateReaderName (const ::testing::TestParamInfo<StateReader>& info)
{
    switch (info.param)
    {
        case StateReader::chunk:
            return "StateChunk";
        case StateReader::preset:
            return "Preset";
        case StateReader::settingsFile:
            return "SettingsFile";
    }

    return {};
}

INSTANTIATE_TEST_SUITE_P (Readers, LargestState, ::testing::Values (StateReader::chunk, StateReader::preset, StateReader::settingsFile),
                          stateReaderName);

//==============================================================================
namespace
{

/** Limits this process's address space to a little more than it uses now, for its lifetime. */
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit (juce::int64 headroomBytes)
    {
        getrlimit (RLIMIT_AS, &previous);
        auto limited = previous;
        limited.rlim_cur = (rlim_t) (statusKilobytes ("VmSize:") * 1024 + headroomBytes);
        active = setrlimit (RLIMIT_AS, &limited) == 0;
    }

    ~ScopedAddressSpaceLimit() { setrlimit (RLIMIT_AS, &previous); }

    bool isActive() const noexcept { return active; }

private:
    rlimit previous {};
    bool active = false;
};

/** Takes every byte the allocator can still hand out under an address-space limit (freed memory
    inside the heap stays usable under one), then gives back a little; frees it all when it goes. */
class ScopedMemoryExhaustion
{
public:
    ScopedMemoryExhaustion() { blocks.reserve (1 << 20); }

    /** Only under a limit: without one it would take the machine's memory. */
    void exhaust (const ScopedAddressSpaceLimit& limit, size_t bytesLeft)
    {
        if (! limit.isActive())
            return;

        for (size_t piece = (size_t) 1 << 24; piece >= 64; piece /= 2)
            while (blocks.size() < blocks.capacity())
                if (auto* block = std::malloc (piece))
                    blocks.push_back (block);
                else
                    break;

        for (size_t freed = 0; freed < bytesLeft && ! blocks.empty(); blocks.pop_back())
        {
            freed += malloc_usable_size (blocks.back());
            std::free (blocks.back());
        }
    }

    ~ScopedMemoryExhaustion()
    {
        for (auto* block : blocks)
            std::free (block);
    }

private:
    std::vector<void*> blocks;
};

} // namespace

// Whatever step of an import's check memory runs out in (the text, its parse, the stored sample's
// decode), the archive is refused for lack of memory, never as holding a preset the product would
// not read, and nothing is unpacked; with memory back it imports.
TEST (AllocationLimit, AnImportThatRunsOutOfMemoryNeverBlamesThePreset)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the address sanitizer reserves terabytes of address space and cannot run under an address-space limit; the Release build runs this test";

    const auto folder = freshFolder ("import-memory");
    const auto root = folder.getChildFile ("Preset Banks");
    ASSERT_TRUE (root.createDirectory());
    const auto bank = folder.getChildFile ("elsewhere/Long");
    const auto archive = folder.getChildFile ("Long.zip");

    {
        // A preset with twenty seconds of stereo at 48 kHz: 10 MB of text, 7.7 MB decoded.
        _Vorlune2AudioProcessor p;
        const auto loaded = loadSineSample (p, folder.getChildFile ("long.wav"), 20.0, 48000.0);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE (p.getPluginState().savePreset (bank.getChildFile ("Long.808Preset")).wasOk());
        ASSERT_TRUE (BankArchive::exportBank (bank, archive).wasOk());
    }

    int refused = 0;
    bool imported = false;

    // The room above what the program holds now, a mebibyte more each time, until it imports.
    for (size_t spare = 1 << 20; ! imported && spare <= (size_t) 96 << 20; spare += 1 << 20)
    {
        auto result = juce::Result::ok();

        {
            const ScopedAddressSpaceLimit limit ((juce::int64) spare);
            ASSERT_TRUE (limit.isActive());
            result = BankArchive::importArchive (archive, root);
        }

        imported = result.wasOk();

        if (imported)
            break;

        ++refused;
        EXPECT_TRUE (result.getErrorMessage().contains ("not enough memory")) << (spare >> 20) << " MiB spare: " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().contains ("would not read")) << (spare >> 20) << " MiB spare: " << result.getErrorMessage();
        EXPECT_TRUE (root.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty()) << "nothing unpacked";
    }

    EXPECT_GT (refused, 3) << "memory ran out in more than the first steps";
    EXPECT_TRUE (imported || BankArchive::importArchive (archive, root).wasOk());
    EXPECT_TRUE (root.getChildFile ("Long/Long.808Preset").existsAsFile());
    folder.deleteRecursively();
}

// A legitimate "Init" preset larger than the memory left: the plug-in is still made, with its
// defaults, and no exception leaves it; a state chunk that does not fit is refused the same way,
// and the standalone program's settings file holding it is kept for a later start, not refused.
TEST (AllocationLimit, ThePluginComesUpWithItsDefaultsWhenItsInitPresetDoesNotFit)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the address sanitizer reserves terabytes of address space and cannot run under an address-space limit; the Release build runs this test";

    std::unique_ptr<_Vorlune2AudioProcessor> reference = std::make_unique<_Vorlune2AudioProcessor>();
    const auto fresh = stateOf (*reference);
    const auto init = presetFolderOf (*reference).getChildFile ("Init.808Preset");
    juce::MemoryBlock largeChunk;

    {
        _Vorlune2AudioProcessor source;
        makeLargestState (source, init.getParentDirectory(), 20);
        ASSERT_TRUE (source.getPluginState().savePreset (init));
        largeChunk = stateOf (source);
    }

    const auto settingsFolder = freshFolder ("settings");
    auto settingsOptions = quillon::VorluneStandaloneApp::getSettingsOptions();
    settingsOptions.folderName = settingsFolder.getFullPathName();

    {
        juce::PropertiesFile settings (settingsOptions);
        settings.setValue ("filterState", largeChunk.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    // Room for a processor, not for the preset's text.
    constexpr juce::int64 headroom = 64 << 20;
    ASSERT_GT (init.getSize(), headroom);

    std::unique_ptr<_Vorlune2AudioProcessor> made;
    bool threw = false, settingsOutOfMemory = false;
    auto settingsCheck = juce::Result::ok();

    {
        const ScopedAddressSpaceLimit limit (headroom);
        ASSERT_TRUE (limit.isActive());

        try
        {
            made = std::make_unique<_Vorlune2AudioProcessor>();

            // A chunk that does not fit either: refused, and processing goes on.
            reference->setStateInformation (largeChunk.getData(), (int) largeChunk.getSize());

            settingsCheck = quillon::VorluneStandaloneApp::checkSettingsFile (settingsOptions.getDefaultFile(), &settingsOutOfMemory);
        }
        catch (...)
        {
            threw = true;
        }
    }

    init.deleteFile();
    EXPECT_FALSE (threw) << "an exception left the plug-in or the program";
    ASSERT_NE (made, nullptr);
    EXPECT_TRUE (stateOf (*made) == fresh) << "the plug-in keeps its defaults";
    EXPECT_TRUE (stateOf (*reference) == fresh) << "a state that does not fit changes nothing";
    EXPECT_FALSE (reference->isSuspended());
    EXPECT_TRUE (settingsCheck.failed());
    EXPECT_TRUE (settingsOutOfMemory) << settingsCheck.getErrorMessage();
    EXPECT_TRUE (quillon::VorluneStandaloneApp::checkSettingsFile (settingsOptions.getDefaultFile()).wasOk())
        << "with memory back, the same file is read";
    settingsFolder.deleteRecursively();
}

// A bank whose preset does not fit in the memory left is refused whole, with the reason, and
// nothing leaves the import as an exception; with memory back, the same archive imports.
TEST (AllocationLimit, ABankWhosePresetDoesNotFitIsRefusedWhole)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the address sanitizer reserves terabytes of address space and cannot run under an address-space limit; the Release build runs this test";

    const auto folder = freshFolder ("bank-memory");
    const auto root = folder.getChildFile ("Preset Banks");
    ASSERT_TRUE (root.createDirectory());
    const auto archive = folder.getChildFile ("Large.zip");

    // A preset the product reads, larger than the room left, deflated to a little.
    constexpr juce::int64 headroom = 64 << 20;

    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PluginState preset=\"large\">";
        text.writeRepeatedByte ('x', (size_t) (headroom * 3 / 2));
        text << "</PluginState>\r\n";

        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (text.getData(), text.getDataSize(), false), 5, "Large/Large.808Preset",
                          juce::Time::getCurrentTime());
        juce::FileOutputStream out (archive);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    auto result = juce::Result::ok();
    bool threw = false;

    {
        const ScopedAddressSpaceLimit limit (headroom);
        ASSERT_TRUE (limit.isActive());

        try
        {
            result = BankArchive::importArchive (archive, root);
        }
        catch (...)
        {
            threw = true;
        }
    }

    EXPECT_FALSE (threw) << "an exception left the import";
    EXPECT_TRUE (result.failed());
    // Memory running out says nothing about the preset: the message does not blame it.
    EXPECT_TRUE (result.getErrorMessage().contains ("not enough memory to check its presets")) << result.getErrorMessage();
    EXPECT_FALSE (result.getErrorMessage().contains ("would not read")) << result.getErrorMessage();
    EXPECT_TRUE (root.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty()) << "nothing unpacked";

    const auto again = BankArchive::importArchive (archive, root);
    EXPECT_TRUE (again.wasOk()) << again.getErrorMessage();
    folder.deleteRecursively();
}

// With no memory left, the host's calls on the state and the audio answer without an exception: a
// state that cannot be saved gives an empty chunk, one that cannot be read is refused, a prepare
// that cannot have its buffers leaves the blocks silent. Afterwards the plug-in plays as before.
// (The editor is left out: JUCE's own components answer an exhausted allocator with a null
// pointer, not an exception, and crash on it.)
TEST (AllocationLimit, TheHostsCallsThrowNothingWhenMemoryRunsOut)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the address sanitizer reserves terabytes of address space and cannot run under an address-space limit; the Release build runs this test";

    _Vorlune2AudioProcessor p;
    setParameter (p, "filCut", 440.0f);
    const auto chunk = stateOf (p);
    const auto fresh = stateOf (*std::make_unique<_Vorlune2AudioProcessor>());
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;
    bool threw = false;

    {
        ScopedMemoryExhaustion exhaustion;
        const ScopedAddressSpaceLimit limit (0);
        ASSERT_TRUE (limit.isActive());
        exhaustion.exhaust (limit, 0);

        try
        {
            p.getStateInformation (saved);
            p.setStateInformation (fresh.getData(), (int) fresh.getSize());
            p.prepareToPlay (192000.0, 512);
            p.processBlock (buffer, midi);
        }
        catch (...)
        {
            threw = true;
        }
    }

    EXPECT_FALSE (threw) << "an exception left the plug-in";
    EXPECT_TRUE (saved.isEmpty()) << "a state that does not fit gives an empty chunk";
    EXPECT_FALSE (p.isSuspended());
    EXPECT_TRUE (stateOf (p) == chunk) << "a state that cannot be read changes nothing";

    // Memory back: the plug-in plays.
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (stateOf (p) == chunk);
    p.prepareToPlay (48000.0, 512);
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
    float loudest = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 0, 512));
    }

    EXPECT_GT (loudest, 0.01f);
}

// A sound is saved whole or not at all. When the stored sample's image cannot be made (memory
// running out), the host gets an empty chunk, never a state without its sample; a preset save, the
// standalone program's "Save current state..." and the settings it keeps at quit all fail and
// leave their earlier files byte-identical. With memory back, each saves the sample again.
TEST (AllocationLimit, ASoundWhoseSampleCannotBeSavedKeepsEveryEarlierFile)
{
    if (vorlune::test::addressSanitizerBuild)
        GTEST_SKIP() << "the address sanitizer reserves terabytes of address space and cannot run under an address-space limit; the Release build runs this test";

    const auto folder = freshFolder ("whole-or-nothing");

    auto options = quillon::VorluneStandaloneApp::getSettingsOptions();
    options.folderName = folder.getChildFile ("settings").getFullPathName();
    juce::PropertiesFile settings (quillon::StandaloneSettingsWriter::withoutJuceSaving (options));
    quillon::StandaloneSettingsWriter writer (settings);
    auto window = quillon::VorluneStandaloneApp::createWindow (&settings);
    auto* ours = dynamic_cast<quillon::VorluneStandaloneWindow*> (window.get());
    auto* p = dynamic_cast<_Vorlune2AudioProcessor*> (window->getAudioProcessor());
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (p, nullptr);
    // Ten seconds of stereo at 48 kHz: an image of 3.8 MB in the state.
    const auto loaded = loadSineSample (*p, folder.getChildFile ("Ten Seconds.wav"), 10.0, 48000.0);
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

    auto& state = p->getPluginState();
    const auto preset = folder.getChildFile ("Bank/Mine.808Preset");
    const auto stateFile = folder.getChildFile ("Mine.state");
    ASSERT_TRUE (state.savePreset (preset).wasOk());
    ASSERT_TRUE (ours->saveStateToFile (stateFile).wasOk());
    ASSERT_TRUE (quillon::VorluneStandaloneApp::storeSession (*window).wasOk());
    ASSERT_TRUE (writer.save().wasOk());

    const auto contentOf = [] (const juce::File& f) {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data;
    };

    const auto earlierPreset = contentOf (preset), earlierStateFile = contentOf (stateFile);
    const auto earlierSettings = contentOf (options.getDefaultFile());
    const auto earlierStoredState = settings.getValue ("filterState");
    ASSERT_GT (earlierPreset.getSize(), (size_t) 4'000'000);

    // A changed sound, that the saves below cannot keep.
    setParameter (*p, "filCut", 440.0f);
    juce::MemoryBlock chunk ("stale", 5);
    juce::Result presetSaved = juce::Result::ok(), stateFileSaved = juce::Result::ok(), stored = juce::Result::ok();

    // JUCE draws a message box with fonts it loads on first use, and crashes when that finds no
    // memory (its components take an exhausted allocator's null pointer for memory): a box shown
    // once first has them loaded.
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (ours->saveStateToFile (folder).failed());
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    modal.cancelAllModalComponents();
    vorlune::test::runMessagesFor (20);

    {
        // Room for a little bookkeeping and a message box, not for the sample's image (3.8 MB and
        // more as it grows): the memory freed by the saves above stays usable inside the heap, so
        // all of it is taken first.
        ScopedMemoryExhaustion exhaustion;
        const ScopedAddressSpaceLimit limit (0);
        ASSERT_TRUE (limit.isActive());
        exhaustion.exhaust (limit, 3 << 20);
        p->getStateInformation (chunk);
        presetSaved = state.savePreset (preset);
        stateFileSaved = ours->saveStateToFile (stateFile);
        stored = quillon::VorluneStandaloneApp::storeSession (*window);
    }

    EXPECT_TRUE (chunk.isEmpty()) << chunk.getSize() << " bytes: a state without its sample?";
    EXPECT_TRUE (presetSaved.failed());
    EXPECT_TRUE (presetSaved.getErrorMessage().contains ("not enough memory")) << presetSaved.getErrorMessage();
    EXPECT_TRUE (contentOf (preset) == earlierPreset) << "the preset changed";
    EXPECT_TRUE (stateFileSaved.failed());
    EXPECT_TRUE (contentOf (stateFile) == earlierStateFile) << "the state file changed";
    EXPECT_TRUE (stored.failed());
    EXPECT_EQ (stored.getErrorMessage(), quillon::VorluneStandaloneApp::notEnoughMemoryForTheSound);
    EXPECT_EQ (settings.getValue ("filterState"), earlierStoredState) << "the stored sound changed";
    EXPECT_TRUE (contentOf (options.getDefaultFile()) == earlierSettings);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary file was left";

    EXPECT_EQ (modal.getNumModalComponents(), 1) << "the failed state file save is told";
    modal.cancelAllModalComponents();

    // Memory back: every save holds the sample and the new cut-off.
    ASSERT_TRUE (state.savePreset (preset).wasOk());
    ASSERT_TRUE (quillon::VorluneStandaloneApp::storeSession (*window).wasOk());
    ASSERT_TRUE (writer.saveIfNeeded().wasOk());
    const auto xml = juce::parseXML (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("curTran"), nullptr);
    EXPECT_GT (contentOf (options.getDefaultFile()).getSize(), earlierSettings.getSize() - 1000);
    EXPECT_NE (settings.getValue ("filterState"), earlierStoredState);

    window = nullptr;
    folder.deleteRecursively();
}

// A load that fails partway (here a listener of the state that runs out of memory as it is told)
// throws nothing back to the host, tells every other listener that the load ended and lets
// processing resume.
TEST (StateLoad, APartThatFailsStillEndsTheLoadAndProcessingResumes)
{
    struct FailingListener : quillon::PluginState::Listener
    {
        bool failBefore = false;
        void stateAboutToLoad() override
        {
            if (failBefore)
                throw std::bad_alloc();
        }
        void stateLoaded() override
        {
            if (! failBefore)
                throw std::bad_alloc();
        }
    };

    _Vorlune2AudioProcessor source;
    setParameter (source, "filCut", 440.0f);
    const auto chunk = stateOf (source);
    const auto preset = freshFolder ("failing-load").getChildFile ("Failing.808Preset");
    ASSERT_TRUE (source.getPluginState().savePreset (preset));

    for (const bool failBefore : { true, false })
    {
        for (const bool fromPreset : { false, true })
        {
            _Vorlune2AudioProcessor p;
            FailingListener failing;
            failing.failBefore = failBefore;
            p.getPluginState().addListener (&failing);
            bool threw = false;

            try
            {
                if (fromPreset)
                    p.getPluginState().loadPreset (preset);
                else
                    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
            }
            catch (...)
            {
                threw = true;
            }

            const auto name = juce::String (fromPreset ? "a preset" : "a state chunk") + (failBefore ? ", failing before" : ", failing after");
            EXPECT_FALSE (threw) << name;
            EXPECT_FALSE (p.isSuspended()) << name;
            EXPECT_EQ (p.getProcessingHoldCount(), 0) << name;
            EXPECT_NEAR (p.getPluginState().getParameter ("filCut")->getRealValue(), 440.0f, 1.0f) << name;
            p.getPluginState().removeListener (&failing);
        }
    }

    preset.getParentDirectory().deleteRecursively();
}

//==============================================================================
// The strict reader counts what JUCE's parser would build, exactly, and refuses one past each
// limit through every way in: text, bytes and a file read in pieces. Text between tags that is
// more than white space becomes an element of its own; markup that builds nothing (comments) is
// bounded by the budget, two '<' per element and 64 more.
TEST (StrictXmlLimits, AreKeptExactlyThroughEveryWayIn)
{
    using quillon::StrictXml;
    const StrictXml::Limits limits { 8192, 4, 6 };

    const auto repeated = [] (const char* piece, int n) { return juce::String::repeatedString (piece, n); };

    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };
    const Case cases[] = {
        { "elements at the limit", "<R><a/><b/><c/></R>", true },
        { "elements one past", "<R><a/><b/><c/><d/></R>", false },
        { "white space between tags", "<R>\r\n  <a/>\r\n  <b/>\r\n  <c/>\r\n</R>", true },
        { "text between tags", "<R>x<a/>y<b/></R>", false },
        { "character data between tags", "<R><a/><![CDATA[x]]><b/><c/></R>", false },
        { "a reference between tags", "<R>&amp;<a/><b/></R>", true },
        { "attributes at the limit", "<R a=\"\" b=\"\"><c d=\"\" e=\"\"/><f g=\"\" h=\"\"/></R>", true },
        { "attributes one past", "<R a=\"\" b=\"\"><c d=\"\" e=\"\"/><f g=\"\" h=\"\" i=\"\"/></R>", false },
        { "comments up to the budget", "<R>" + repeated ("<!---->", 2 * 4 + 64 - 2) + "</R>", true },
        { "comments past the budget", "<R>" + repeated ("<!---->", 2 * 4 + 64 - 1) + "</R>", false },
        { "'=' in a value up to the budget", "<R a=\"" + repeated ("=", 2 * 6 + 4096 - 1) + "\"/>", true },
        { "'=' in a value past the budget", "<R a=\"" + repeated ("=", 2 * 6 + 4096) + "\"/>", false },
        { "bytes at the limit", "<R a=\"" + repeated ("x", 8192 - 9) + "\"/>", true },
        { "bytes one past", "<R a=\"" + repeated ("x", 8192 - 8) + "\"/>", false },
    };

    const auto folder = freshFolder ("strict-limits");
    const auto file = folder.getChildFile ("document.xml");

    for (const auto& c : cases)
    {
        juce::String textError, bytesError, fileError;
        const auto fromText = StrictXml::parse (c.text, limits, &textError);
        const auto fromBytes = StrictXml::parseUtf8 (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), limits, &bytesError);
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto fromFile = StrictXml::readFile (file, limits, &fileError);

        EXPECT_EQ (fromText != nullptr, c.accepted) << c.name << ": " << textError;
        EXPECT_EQ (fromBytes != nullptr, c.accepted) << c.name << ": " << bytesError;
        EXPECT_EQ (fromFile != nullptr, c.accepted) << c.name << ": " << fileError;
        EXPECT_EQ (StrictXml::findFault (c.text, limits).isEmpty(), c.accepted) << c.name;
    }

    folder.deleteRecursively();
}
