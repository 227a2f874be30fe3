#include "support/ProcessScratchFolder.h"
#include "support/VirtualDisplay.h"
#include "support/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <functional>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A host's audio thread must never wait for the allocator. This program replaces the C allocator
// (which operator new, JUCE's HeapBlock and the standard library all end in, in the bundle as here)
// with a counting one and counts on the thread calling processBlock while a flag is set around the
// call. VORLUNE_TRACE_ALLOCATIONS=1 prints the call stack of each counted allocation.
namespace
{
thread_local bool countingAllocations = false;
std::atomic<int> allocationCount { 0 };
bool traceAllocations = false;

void noteAllocation() noexcept
{
    if (! countingAllocations)
        return;

    ++allocationCount;

    if (traceAllocations)
    {
        countingAllocations = false;
        void* frames[32];
        const int n = backtrace (frames, 32);
        const char header[] = "---- allocation in processBlock:\n";
        [[maybe_unused]] auto written = write (2, header, sizeof (header) - 1);
        backtrace_symbols_fd (frames, n, 2);
        countingAllocations = true;
    }
}

/** Counts the allocations made on this thread while it exists. */
struct ScopedAllocationCount
{
    ScopedAllocationCount() { countingAllocations = true; }
    ~ScopedAllocationCount() { countingAllocations = false; }
};
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

namespace
{

std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VORLUNE_VST3_BUNDLE);

    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** A MIDI message sent in a given block at a given offset. */
struct BlockEvent
{
    int block, offset;
    juce::MidiMessage message;
};

/** What a run of blocks left behind: the left channel, and whether every channel stayed finite. */
struct Render
{
    std::vector<float> left;
    bool allFinite = true;

    float loudest() const
    {
        float peak = 0.0f;
        for (auto s : left)
            peak = juce::jmax (peak, std::abs (s));
        return peak;
    }
};

/** Plays numBlocks blocks through a prepared plug-in as a host does; betweenBlocks runs after
    each block. */
Render render (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks, const std::vector<BlockEvent>& events,
               const std::function<void()>& betweenBlocks = {})
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
    Render out;

    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;

        for (const auto& e : events)
            if (e.block == b)
                midi.addEvent (e.message, e.offset);

        plugin.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                out.allFinite = out.allFinite && std::isfinite (buffer.getSample (ch, i));

        if (betweenBlocks)
            betweenBlocks();
    }

    return out;
}

std::vector<float> playNote (juce::AudioPluginInstance& plugin, double rate, int blockSize)
{
    plugin.prepareToPlay (rate, blockSize);
    auto out = render (plugin, blockSize, 60, { { 1, 17, juce::MidiMessage::noteOn (1, 38, (juce::uint8) 110) }, { 40, 3, juce::MidiMessage::noteOff (1, 38) } });
    plugin.releaseResources();
    return out.left;
}

double zeroCrossingPitch (const std::vector<float>& audio, size_t from, size_t to, double rate)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (audio[i - 1] <= 0.0f && audio[i] > 0.0f)
            ++crossings;

    return crossings / ((double) (to - from) / rate);
}

} // namespace

TEST (Vst3Bundle, DescribesTheProduct)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VORLUNE_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1) << VORLUNE_VST3_BUNDLE;

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Quillon Vorlune II");
    EXPECT_EQ (d.manufacturerName, "Quillon Audio");
    EXPECT_EQ (d.version, "2.1.3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument"));
    EXPECT_TRUE (d.category.contains ("Synth"));
    EXPECT_TRUE (d.category.contains ("Sampler"));
}

TEST (Vst3Bundle, ShowsTheHostEveryParameterWithItsNameAndDefault)
{
    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 112);

    struct Case
    {
        int index;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        { 0, "Filter Cutoff", "20000.00 hz" },
        { 11, "Master Gain", "-3.00 dB" },
        { 29, "Osc1  Gain", "-3.00 dB" },
        { 56, "Seq Speed", "1/4" },
        { 60, "SideChain  Threshold", "-6.00 dB" },
        { 85, "Comp ThreshHold", "-30.00 dB" },
        { 102, "Not Used", "0.0%" },
        { 103, "EQ Gain 1", "50.0%" },
    };

    for (const auto& c : cases)
    {
        auto* param = params[c.index];
        EXPECT_EQ (param->getName (100), c.name) << c.index;
        EXPECT_EQ (param->getText (param->getDefaultValue(), 100), c.text) << c.index;
        EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1.0e-6f) << c.index;
    }
}

TEST (Vst3Bundle, PlaysSilenceWithoutNotesAndKeepsItsState)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto plugin = loadBundle (rate, blockSize);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Quillon Vorlune II");
    EXPECT_TRUE (plugin->acceptsMidi());

    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, blockSize);

    ASSERT_TRUE (render (*plugin, blockSize, 40, {}).allFinite);

    // A note through the host's own MIDI path must sound, pitched, and never exceed the clip.
    const auto note = render (*plugin, blockSize, 94, { { 0, 0, juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100) } });
    const float loudest = note.loudest();

    EXPECT_GT (loudest, 0.05f);
    EXPECT_LE (loudest, 0.9999f);
    EXPECT_NEAR (zeroCrossingPitch (note.left, 30 * (size_t) blockSize, note.left.size(), rate), 110.0, 2.0)
        << "A2 played through the bundle";

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 9u);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    plugin->releaseResources();
}

// A host saves the project and opens it again in a new instance: it must sound the same.
TEST (Vst3Bundle, ReopenedProjectSoundsIdentical)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    auto first = loadBundle (rate, blockSize);
    ASSERT_NE (first, nullptr);
    first->enableAllBuses();

    auto& params = first->getParameters();
    const std::pair<int, float> moves[] = { { 0, 0.3f }, { 1, 0.7f }, { 11, 0.9f }, { 22, 0.8f }, { 24, 1.0f }, { 77, 1.0f }, { 82, 0.6f } };
    for (auto [index, value] : moves)
        params[index]->setValueNotifyingHost (value);

    const auto before = playNote (*first, rate, blockSize);

    juce::MemoryBlock project;
    first->getStateInformation (project);
    first.reset();

    auto second = loadBundle (rate, blockSize);
    ASSERT_NE (second, nullptr);
    second->enableAllBuses();
    second->setStateInformation (project.getData(), (int) project.getSize());

    for (auto [index, value] : moves)
        EXPECT_NEAR (second->getParameters()[index]->getValue(), value, 1.0e-6f) << index;

    const auto after = playNote (*second, rate, blockSize);
    ASSERT_EQ (before.size(), after.size());

    float worst = 0.0f, loudest = 0.0f;
    for (size_t i = 0; i < before.size(); ++i)
    {
        worst = juce::jmax (worst, std::abs (before[i] - after[i]));
        loudest = juce::jmax (loudest, std::abs (before[i]));
    }

    EXPECT_GT (loudest, 0.01f);
    EXPECT_LT (worst, 1.0e-6f);
}

namespace
{

/** A host's saved state of the plug-in with the plug-in's own chunk edited. */
juce::MemoryBlock withEditedChunk (const juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());
    auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    if (state == nullptr)
        return {};

    edit (*state);
    juce::MemoryBlock edited, result;
    juce::AudioProcessor::copyXmlToBinary (*state, edited);
    component->deleteAllTextElements();
    component->addTextElement (edited.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

} // namespace

// A host plays the same notes through the plug-in at blocks of 1, 37 and 4096 samples, twice each:
// a project with the sequencer on and LFO 1 sweeping the sub's gain, whose tempo sync the host
// switches on just before the first block. Each run sounds as the one before it, bit for bit, and
// every block size as blocks of one sample do.
TEST (Vst3Bundle, SameNotesSoundTheSameAtAnyBlockSizeAndEveryRun)
{
    constexpr double rate = 48000.0;
    constexpr int length = 28800;

    juce::MemoryBlock project;
    {
        auto reference = loadBundle (rate, 512);
        ASSERT_NE (reference, nullptr);
        juce::MemoryBlock defaults;
        reference->getStateInformation (defaults);

        juce::MemoryBlock sineCycle;
        for (int i = 0; i < 256; ++i)
        {
            const auto v = (float) std::sin (juce::MathConstants<double>::twoPi * i / 256.0);
            sineCycle.append (&v, sizeof (v));
        }

        project = withEditedChunk (defaults, [&sineCycle] (juce::XmlElement& state) {
            state.setAttribute ("seqOn", "1");
            state.setAttribute ("seqSpeed", "0.6");
            state.setAttribute ("l1Sp", "0.6875");
            state.setAttribute ("r9Am", "1");

            if (auto* pattern = state.getChildByName ("SeqPreset"))
                pattern->setAttribute ("Seq", "0,24,0.5,0,1,12,0.5,0,2,24,0.5,0,3,19,0.5,0,4,24,0.5,0,5,12,0.5,0,6,17,0.5,0,7,22,0.5,0");

            if (auto* table = state.getChildByName ("lfo1WT"))
            {
                table->setAttribute ("name", "Test Sine");
                table->setAttribute ("size", 256);
                table->setAttribute ("wavetable", sineCycle.toBase64Encoding());
            }

            if (auto* matrix = state.getChildByName ("Matrix"))
            {
                matrix->setAttribute ("Row8source", 3);
                matrix->setAttribute ("Row8sourceName", "LFO 1");
                matrix->setAttribute ("Row8dest", 8);
                matrix->setAttribute ("Row8destName", "Sub Gain");
                matrix->setAttribute ("Row8enabled", 1);
            }
        });
        ASSERT_FALSE (project.isEmpty());
    }

    // Keys: one released 600 samples after a step, one of 10 ms, a release and a new key close
    // together, and a key changed while another is held.
    const struct
    {
        int start, end, note;
    } keys[] = { { 0, 9600, 36 }, { 12000, 12480, 38 }, { 15000, 20000, 41 }, { 19700, 24000, 43 } };

    const auto play = [&] (int blockSize, bool sync) {
        auto plugin = loadBundle (rate, blockSize);
        EXPECT_NE (plugin, nullptr);

        if (plugin == nullptr)
            return std::vector<float>();

        plugin->enableAllBuses();
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        plugin->prepareToPlay (rate, blockSize);

        if (sync)
        {
            auto* lfoSync = parameterNamed (*plugin, "LFO1 Sync");
            EXPECT_NE (lfoSync, nullptr);

            if (lfoSync != nullptr)
                lfoSync->setValue (1.0f);
        }

        std::vector<BlockEvent> events;

        for (const auto& k : keys)
        {
            events.push_back ({ k.start / blockSize, k.start % blockSize, juce::MidiMessage::noteOn (1, k.note, (juce::uint8) 100) });
            events.push_back ({ k.end / blockSize, k.end % blockSize, juce::MidiMessage::noteOff (1, k.note) });
        }

        const auto out = render (*plugin, blockSize, (length + blockSize - 1) / blockSize, events);
        EXPECT_TRUE (out.allFinite);
        plugin->releaseResources();
        return std::vector<float> (out.left.begin(), out.left.begin() + length);
    };

    const auto largestDifference = [] (const std::vector<float>& a, const std::vector<float>& b) {
        float worst = 0.0f;

        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            worst = juce::jmax (worst, std::abs (a[i] - b[i]));

        return worst;
    };

    const auto expected = play (1, true);
    ASSERT_EQ ((int) expected.size(), length);
    EXPECT_GT (largestDifference (play (1, false), expected), 0.01f) << "the synced LFO is heard";

    for (int blockSize : { 1, 37, 4096 })
    {
        const auto first = play (blockSize, true);
        const auto second = play (blockSize, true);
        ASSERT_EQ (first.size(), expected.size());
        EXPECT_TRUE (first == second) << "blocks of " << blockSize << ": two runs differ by " << largestDifference (first, second);
        EXPECT_LT (juce::Decibels::gainToDecibels (largestDifference (first, expected), -400.0f), -120.0f)
            << "blocks of " << blockSize << " against blocks of 1";
    }
}

// Legato through the host's MIDI path: the second key glides from A1 to A2 over the default
// portamento time (0.5 s) instead of jumping.
TEST (Vst3Bundle, LegatoGlidesToTheNewKey)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    auto plugin = loadBundle (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, blockSize);

    const auto out = render (*plugin, blockSize, 250, // 2.5 s
                             { { 0, 0, juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100) },
                               { 100, 0, juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100) } })
                         .left;

    const double before = zeroCrossingPitch (out, 24000, 48000, rate);
    const double during = zeroCrossingPitch (out, 55000, 62000, rate);
    const double after = zeroCrossingPitch (out, 90000, 120000, rate);
    EXPECT_NEAR (before, 55.0, 2.0);
    EXPECT_GT (during, 60.0) << "on its way up";
    EXPECT_LT (during, 105.0) << "not there yet";
    EXPECT_NEAR (after, 110.0, 2.5);
    plugin->releaseResources();
}

TEST (Vst3Bundle, OpensItsEditorInAHostWindowWhileItPlays)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto plugin = loadBundle (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, blockSize);
    ASSERT_TRUE (plugin->hasEditor());

    {
        // As a host shows a plug-in: the editor inside a window of its own on the desktop.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // A fresh data folder opens at half the design size.
        EXPECT_EQ (editor->getWidth(), 1024);
        EXPECT_EQ (editor->getHeight(), 614);

        juce::Component window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);

        // The editor's timers and the embedded view's events run between blocks.
        const auto played = render (*plugin, blockSize, 60, { { 0, 0, juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100) } },
                                    [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); });
        ASSERT_TRUE (played.allFinite);
        const float loudest = played.loudest();

        EXPECT_GT (loudest, 0.05f) << "the note sounds while the editor is open";
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());

        window.removeChildComponent (editor.get());
        editor.reset();
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
}

// The same path a DAW takes, through the built bundle: after the first blocks, no block may
// allocate, whatever the notes, the block size or the automation. The host side of JUCE's VST3
// hosting allocates nothing per block either, so every count here is the plug-in's.
TEST (Vst3Bundle, ProcessBlockAllocatesNothingAfterTheFirstBlocks)
{
    // The counter must see an allocation, or every result below would be empty.
    allocationCount = 0;
    {
        ScopedAllocationCount counting;
        void* volatile probe = std::malloc (3);
        std::free (probe);
    }
    ASSERT_EQ (allocationCount.load(), 1) << "the counting allocator is not in use";
    traceAllocations = std::getenv ("VORLUNE_TRACE_ALLOCATIONS") != nullptr;

    constexpr double rate = 48000.0;
    constexpr int maxBlockSize = 512;
    auto plugin = loadBundle (rate, maxBlockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, maxBlockSize);

    auto& parameters = plugin->getParameters();
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), maxBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    struct Phase
    {
        const char* name;
        int blockSize, blocks;
        bool counted;
    };

    const Phase phases[] = {
        { "first blocks", maxBlockSize, 8, false },
        { "notes", maxBlockSize, 400, true },
        { "short blocks", 64, 400, true },
        { "odd blocks", 37, 400, true },
    };

    int block = 0;
    float peak = 0.0f;

    for (const auto& phase : phases)
    {
        allocationCount = 0;

        for (int b = 0; b < phase.blocks; ++b, ++block)
        {
            buffer.setSize (buffer.getNumChannels(), phase.blockSize, false, false, true);
            buffer.clear();
            midi.clear();

            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (block / 40) % 12, (juce::uint8) 100), phase.blockSize / 2);
            if (block % 40 == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (block / 40) % 12), 0);
            if (block % 5 == 0)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), 0);

            // Hosts deliver automation just before the block.
            parameters[block % 100]->setValue ((float) ((block * 37) % 100) / 100.0f);

            {
                ScopedAllocationCount counting;
                plugin->processBlock (buffer, midi);
            }

            peak = juce::jmax (peak, buffer.getMagnitude (0, 0, phase.blockSize));
        }

        std::printf ("%s: %d allocations in %d blocks of %d samples\n", phase.name, allocationCount.load(), phase.blocks, phase.blockSize);

        if (phase.counted)
            EXPECT_EQ (allocationCount.load(), 0) << phase.name;
    }

    EXPECT_GT (peak, 0.01f) << "the blocks must really play";
    plugin->releaseResources();
}

// A host on an X server without GLX (a remote session, some virtual machines) opens the editor: the
// editor test above, run by a program of its own on such a display, must pass without a crash.
TEST (Vst3Bundle, OpensItsEditorOnADisplayWithoutOpenGL)
{
    vorlune::test::VirtualDisplay noOpenGL ({ "-extension", "GLX" });
    ASSERT_TRUE (noOpenGL.isRunning()) << noOpenGL.getProblem();

    const auto status = vorlune::test::runProgram (vorlune::test::currentProgramPath(),
                                                   { "--gtest_filter=Vst3Bundle.OpensItsEditorInAHostWindowWhileItPlays" },
                                                   { "DISPLAY=" + noOpenGL.getName() }, 300);

    ASSERT_NE (status, -1) << "did not end";
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

//==============================================================================
namespace
{

juce::int64 virtualMemoryBytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmSize:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getLargeIntValue() * 1024;
}

// A legitimate preset with a minute of silent stereo at 384 kHz stored in it (a 32-bit float WAV
// image in JUCE's base 64, some 245 MB of text), built around the plug-in's own state.
juce::String presetWithALongSample (const juce::MemoryBlock& stateChunk)
{
    constexpr juce::uint32 rate = 384000, frames = 20 * rate, dataBytes = frames * 8;
    juce::MemoryBlock image;

    {
        juce::MemoryOutputStream wav (image, false);
        wav.write ("RIFF", 4);
        wav.writeInt ((int) (36 + dataBytes));
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (3); // IEEE float
        wav.writeShort (2);
        wav.writeInt ((int) rate);
        wav.writeInt ((int) (rate * 8));
        wav.writeShort (8);
        wav.writeShort (32);
        wav.write ("data", 4);
        wav.writeInt ((int) dataBytes);
        wav.writeRepeatedByte (0, dataBytes);
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (stateChunk.getData()) + 8,
                                              (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (stateChunk.getData(), 4)) - 1);
    const auto rootEnd = text.indexOf (text.indexOf ("<PluginState"), ">") + 1;
    return text.substring (0, rootEnd) + "<curTran FileName=\"Long\" LoopStart=\"0\" LoopEnd=\"" + juce::String (frames - 1)
           + "\" Length=\"" + juce::String (frames) + "\" AudioBuffer=\"" + image.toBase64Encoding() + "\"/>" + text.substring (rootEnd);
}

} // namespace

// A host makes the plug-in with less memory left than its "Init" preset needs: the plug-in comes
// up with its defaults and no exception reaches the host.
TEST (Vst3Bundle, ComesUpWithItsDefaultsWhenItsInitPresetDoesNotFitInMemory)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VORLUNE_VST3_BUNDLE);
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    auto reference = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (reference, nullptr) << error;
    juce::MemoryBlock defaults;
    reference->getStateInformation (defaults);

    const auto init = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Quillon Audio/Vorlune2/Preset Banks/Init.808Preset");
    ASSERT_TRUE (init.getParentDirectory().createDirectory());
    ASSERT_TRUE (init.replaceWithText (presetWithALongSample (defaults)));

    // Room for a plug-in, not for the preset's text.
    constexpr juce::int64 headroom = 64 << 20;
    ASSERT_GT (init.getSize(), headroom);

    std::unique_ptr<juce::AudioPluginInstance> made;
    bool threw = false;

    {
        rlimit previous {};
        getrlimit (RLIMIT_AS, &previous);
        auto limited = previous;
        limited.rlim_cur = (rlim_t) (virtualMemoryBytes() + headroom);
        ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);

        try
        {
            made = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        }
        catch (...)
        {
            threw = true;
        }

        setrlimit (RLIMIT_AS, &previous);
    }

    init.deleteFile();
    EXPECT_FALSE (threw) << "an exception left the plug-in";
    ASSERT_NE (made, nullptr) << error;
    juce::MemoryBlock state;
    made->getStateInformation (state);
    EXPECT_TRUE (state == defaults) << "the plug-in keeps its defaults";
}

int main (int argc, char** argv)
{
    // As in the other test programs: a dropped connection fails with a message, and a scratch home
    // this process owns, removed even after a crash.
    std::signal (SIGPIPE, SIG_IGN);
    vorlune::test::ProcessScratchFolder scratch ("vorlune-host-");
    const auto& root = scratch.getRoot();
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    setenv ("GSETTINGS_BACKEND", "memory", 1);

    vorlune::test::internWindowManagerAtoms();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    return result;
}
