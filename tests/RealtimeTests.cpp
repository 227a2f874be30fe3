/*
 * Proves that the processor's audio path makes no heap allocation, by counting calls into the C
 * allocator made on the audio thread. Replacements for the malloc family record each call while a
 * thread-local flag, set by ScopedAllocationCount, is on, and then forward to glibc's own entry
 * points; frees are not counted. Two parameterised tests drive processBlock directly on a thread
 * of their own, one with dense MIDI and automation and one with a decaying tail into silence. A
 * third test runs a paced audio thread under the callback lock while editor controls load presets,
 * samples, wavetables and patterns and change routes. The counter's own working is checked first
 * where allocations must be seen.
 */
#include "bench/BenchmarkPatches.h"
#include "engine/Silence.h"
#include "support/ComponentSearch.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include "core/ParameterIDs.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/main/tabs/BottomTabbedScreen.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/tabs/ModEnvComponent.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/main/window/SampleLoaderButton.h"
#include "ui/main/sequencer/SequencerComponent.h"
#include "ui/toolkit/WaveDisplaySelector.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <functional>
#include <thread>
#include <unistd.h>

// The audio thread must never allocate: this program replaces the C allocator (which operator new,
// JUCE's HeapBlock and the standard library all end in) with a counting one, and counts while a
// flag is set around the work a host's audio thread does. VORLUNE_TRACE_ALLOCATIONS=1 prints the
// call stack of each counted allocation. Sanitizer builds own the allocator, so there the test is
// skipped.
#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VORLUNE_SANITIZED_ALLOCATOR 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VORLUNE_SANITIZED_ALLOCATOR 1
#endif

#ifndef VORLUNE_SANITIZED_ALLOCATOR
    // Any other build counts allocations through the replaced allocator below.
    #define VORLUNE_SANITIZED_ALLOCATOR 0
#endif

namespace
{
// A constant as well as a macro, so the tests compile in every build and skip at run time.
constexpr bool sanitizedAllocator = VORLUNE_SANITIZED_ALLOCATOR != 0;

// Thread-local, so only the thread that set it counts; allocations made meanwhile by the message
// thread or gtest are ignored.
thread_local bool countingAllocations = false;
// Shared between the audio thread that increments it and the test thread that reads it, hence
// atomic.
std::atomic<int> allocationCount { 0 };
// Set before any audio thread starts and only read after that.
bool traceAllocations = false;

/** Counts the allocations made on this thread while it exists. */
struct ScopedAllocationCount
{
    // Scopes do not nest: the destructor switches counting off even if an outer scope still wants
    // it on.
    ScopedAllocationCount() { countingAllocations = true; }
    ~ScopedAllocationCount() { countingAllocations = false; }
};
} // namespace

#if ! VORLUNE_SANITIZED_ALLOCATOR
namespace
{
// The size is ignored; only the number of allocations matters.
void noteAllocation (size_t) noexcept
{
    if (! countingAllocations)
        return;

    ++allocationCount;

    if (traceAllocations)
    {
        // No allocation while tracing: the counter is off, and the trace goes straight to stderr.
        countingAllocations = false;
        // Captures at most 32 frames into a stack array.
        void* frames[32];
        const int n = backtrace (frames, 32);
        const char header[] = "---- allocation on the audio thread:\n";
        [[maybe_unused]] auto written = write (2, header, sizeof (header) - 1);
        // backtrace_symbols_fd writes the frames straight to the descriptor, without the array of
        // strings that backtrace_symbols would allocate.
        backtrace_symbols_fd (frames, n, 2);
        countingAllocations = true;
    }
}
} // namespace

extern "C"
{
    // glibc's internal entry points, declared so the replacements can reach the real allocator
    // without calling themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    // A malloc defined in the program replaces the C library's for every caller in the process,
    // operator new included.
    void* malloc (size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }
    void* calloc (size_t n, size_t size)
    {
        // n * size only goes to the counter, which ignores it.
        noteAllocation (n * size);
        return __libc_calloc (n, size);
    }
    void* realloc (void* p, size_t size)
    {
        noteAllocation (size);
        return __libc_realloc (p, size);
    }
    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        // aligned_alloc and posix_memalign both go to the same glibc memalign entry.
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
        // Reports failure the POSIX way, through the return value rather than errno.
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

//==============================================================================
namespace
{

/** Switches on every unit, loads a sample and routes both LFOs and both modulation envelopes. */
void switchEverythingOn (_Vorlune2AudioProcessor& p, const juce::File& sample)
{
    auto& state = p.getPluginState();

    // Every switch parameter, recognised by an ID ending in On, is turned fully on; seqOn is left
    // for each test phase to set.
    for (auto* parameter : state.getParameters())
        if (parameter->getParameterID().endsWith ("On") && parameter->getParameterID() != "seqOn")
            parameter->setValueNotifyingHost (1.0f);

    // Four more parameters are set to 1; their IDs do not end in On.
    for (auto* id : { "subFat", "tranLoop", "l1Re", "l2Re" })
        state.getParameter (id)->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (p.sampleSlot.loadSample (sample, false));

    auto* matrix = state.getModulationMatrix();
    const auto& sources = matrix->getSourceNames();
    const auto& destinations = matrix->getDestinationNames();
    // At least 8 destinations keep the four computed indices distinct.
    ASSERT_GE (destinations.size(), 8);

    for (int route = 0; route < 4; ++route)
    {
        // Integer division spreads the routes: with 10 destinations, routes 0 to 3 get indices 1,
        // 3, 5 and 7, and index 0 is never chosen.
        const int destination = 1 + route * (destinations.size() - 2) / 4;
        // Routes use sources 1 to 4, one per route; source 0 is not routed.
        matrix->setConnection (route, route + 1, destination, sources[route + 1], destinations[destination]);
        matrix->setAmount (route, 0.5f);
    }
}

/** The counter must see an allocation, or every count after it would be empty. */
::testing::AssertionResult countingAllocatorIsInUse()
{
    // Reset first, so the check counts only the probe.
    allocationCount = 0;
    {
        ScopedAllocationCount counting;
        // volatile stops the compiler from removing the malloc and free pair, which it would
        // otherwise be allowed to drop.
        void* volatile probe = std::malloc (3);
        std::free (probe);
    }

    // Exactly one: zero means the replacement is not in use, and more means something else was
    // counted.
    if (allocationCount.load() == 1)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the counting allocator is not in use (counted " << allocationCount.load() << " for one allocation)";
}

} // namespace

//==============================================================================
class Realtime : public ::testing::TestWithParam<double>
{};

TEST_P (Realtime, ProcessBlockNeverAllocates)
{
    if (sanitizedAllocator)
    {
        GTEST_SKIP() << "the sanitizer replaces the allocator, so allocations cannot be counted here; the Release build runs this test";
    }

    ASSERT_TRUE (countingAllocatorIsInUse());

    // getenv only checks that the variable exists, so any value turns tracing on, not just 1.
    traceAllocations = std::getenv ("VORLUNE_TRACE_ALLOCATIONS") != nullptr;
    const auto sampleRate = GetParam();

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorlune-rt-", "", false);
    folder.createDirectory();

    _Vorlune2AudioProcessor p;
    // Prepared for 512-sample blocks while the phases also send 1 and 8192, so the processor has
    // to handle blocks longer than announced without allocating.
    p.setRateAndBufferSizeDetails (sampleRate, 512);
    p.prepareToPlay (sampleRate, 512);
    switchEverythingOn (p, vorlune::test::writeStereoSineWav (folder.getChildFile ("s.wav"), 20000, 0.6f, 0.03));

    // The buffer is sized for the largest phase up front; setSize below passes avoidReallocating
    // as true, so it reuses this memory.
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    struct Phase
    {
        const char* name;
        int blockSize;
        bool sequencer;
    };
    // Three note phases with block sizes from 1 to 8192, then the step sequencer at 256.
    const Phase phases[] = { { "notes", 512, false }, { "one-sample blocks", 1, false }, { "host block longer than the engine's", 8192, false }, { "sequencer", 256, true } };

    auto& state = p.getPluginState();
    auto& parameters = p.getParameters();

    for (const auto& phase : phases)
    {
        // seqOn is the one switch that switchEverythingOn leaves out, so each phase sets it here.
        state.getParameter ("seqOn")->setValueNotifyingHost (phase.sequencer ? 1.0f : 0.0f);
        // Reset for each phase, so each phase gets its own count.
        allocationCount = 0;
        int blocks = 0;
        float peak = 0.0f;

        // The host's audio thread is not the message thread: run the blocks on a thread of their own.
        std::thread audioThread ([&] {
            // Two seconds of audio per phase; at 44100 Hz with 1-sample blocks that is 88200
            // blocks.
            for (int done = 0; done < (int) sampleRate * 2; done += phase.blockSize, ++blocks)
            {
                buffer.setSize (2, phase.blockSize, false, false, true);
                midi.clear();

                // Events land in the middle of the block; for 1-sample blocks that is offset 0.
                const int at = phase.blockSize / 2;

                // A 40-block cycle: a note, a legato note, sustain down, a note-off under sustain,
                // sustain up, a 160-note burst over all 16 channels, then all-notes-off on channel
                // 1 and on every channel.
                if (blocks % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (blocks / 40) % 12, (juce::uint8) 100), at);
                if (blocks % 40 == 10)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90), at); // legato
                if (blocks % 40 == 20)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), at); // sustain down
                if (blocks % 40 == 24)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48), at);
                if (blocks % 40 == 26)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), at);
                if (blocks % 40 == 28)
                    for (int ch = 1; ch <= 16; ++ch) // a burst of notes
                        for (int key = 30; key < 40; ++key)
                            midi.addEvent (juce::MidiMessage::noteOn (ch, key, (juce::uint8) 80), at);
                if (blocks % 40 == 30)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), at);
                if (blocks % 40 == 32)
                    for (int ch = 1; ch <= 16; ++ch)
                        midi.addEvent (juce::MidiMessage::allNotesOff (ch), at);
                // A pitch-wheel message every fifth block; taken modulo 16384, the value stays
                // within the 14-bit wheel range.
                if (blocks % 5 == 0)
                    midi.addEvent (juce::MidiMessage::pitchWheel (1, (blocks * 997) % 16384), at);

                // Only the automation and processBlock are counted; building the MIDI and resizing
                // the buffer above happen outside the count.
                ScopedAllocationCount counting;

                // Hosts deliver automation on the audio thread just before the block.
                parameters[blocks % parameters.size()]->setValue ((float) ((blocks * 37) % 100) / 100.0f);

                p.processBlock (buffer, midi);
                // getMagnitude with a range covers every channel.
                peak = juce::jmax (peak, buffer.getMagnitude (0, buffer.getNumSamples()));
            }
        });

        // Joined before reading blocks, peak and the count, which the thread wrote.
        audioThread.join();

        EXPECT_EQ (allocationCount.load(), 0) << phase.name << " at " << sampleRate << " Hz, " << blocks << " blocks";
        EXPECT_GT (peak, 0.01f) << phase.name << ": the blocks must really play";
    }

    folder.deleteRecursively();
}

// Silence takes the units' rest paths (and the clocks they run on): no allocation there either.
// The full patch plays a bar, then 12 s of silence, on an audio thread of its own.
TEST_P (Realtime, SilenceNeverAllocates)
{
    if (sanitizedAllocator)
    {
        GTEST_SKIP() << "the sanitizer owns the allocator";
    }

    const auto sampleRate = GetParam();
    const auto sample = vorlune::bench::writeKickSample (juce::File::createTempFile (".wav"));
    _Vorlune2AudioProcessor p;
    ASSERT_TRUE (vorlune::bench::applyPatch (p, 4, sample));
    p.setPlayConfigDetails (2, 2, sampleRate, 512);
    p.prepareToPlay (sampleRate, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    allocationCount = 0;
    // Rest counting is switched on only for this test and switched off once the thread has been
    // joined.
    quillon::Silence::setRestCounting (true);
    // Compared against its value at this point, so rests counted earlier do not matter.
    const auto restsBefore = quillon::Silence::getRestCount();
    // Starts at 1, so the check fails unless the last block really rendered silence.
    float lastPeak = 1.0f;

    std::thread audioThread ([&] {
        // At 44100 Hz the bar is 88200 samples and the whole run 617400, rendered in 512-sample
        // blocks.
        const int bar = (int) (2.0 * sampleRate), total = bar + (int) (12.0 * sampleRate);

        for (int pos = 0; pos < total; pos += 512)
        {
            midi.clear();

            if (pos < bar)
                vorlune::bench::addBassLineEvents (midi, pos, 512, sampleRate);
            else if (pos < bar + 512)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            ScopedAllocationCount counting;
            p.processBlock (buffer, midi);
            // Only the last block's magnitude is left after the loop.
            lastPeak = buffer.getMagnitude (0, 512);
        }
    });

    audioThread.join();
    quillon::Silence::setRestCounting (false);
    sample.deleteFile();

    EXPECT_EQ (allocationCount.load(), 0) << sampleRate << " Hz";
    EXPECT_EQ (lastPeak, 0.0f) << "the tail died away";
    EXPECT_GT (quillon::Silence::getRestCount(), restsBefore) << "the silence reached the rest paths";
}

INSTANTIATE_TEST_SUITE_P (Rates, Realtime, ::testing::Values (44100.0, 96000.0));

//==============================================================================
// What a musician does while the audio runs, each through the control they use, against an audio
// thread that works as a host's does: one block every block period, the callback lock taken around
// each, silence while processing is held off. Nothing may allocate on the audio thread; how long
// the audio thread waited for the lock and how many blocks it had to leave silent are printed for
// each action, so that they stay visible.
namespace
{

juce::File buildFolder()
{
    // tests/<program> inside the build folder
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

/** The factory content, installed into the (temporary) data folder as the installer does. */
bool installFactoryContent()
{
    // The content tool sits in the build folder's resources and installs the built content.
    const auto tool = buildFolder().getChildFile ("resources").getChildFile ("VorluneContent");
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { tool.getFullPathName(), "--install", buildFolder().getChildFile ("content").getFullPathName() }))
        return false;

    // Waits up to 60 s; the exit code then decides the result.
    process.waitForProcessToFinish (60000);
    return process.getExitCode() == 0;
}

/** What the audio thread noted about one block. */
struct BlockRecord
{
    // Time spent getting the callback lock, in milliseconds.
    double lockWaitMs = 0.0;
    // Allocations counted during the locked part of this block.
    int allocations = 0;
    // True when the processor was suspended and the block was cleared instead of processed.
    bool heldOff = false;
    // Becomes false once any sample in the block is NaN or infinite.
    bool finite = true;
};

/** Renders blocks at the pace of a real device until stopped, as a plug-in wrapper does. */
class PacedAudioThread
{
public:
    // The thread starts in the constructor body, once every member, the record vector included, is
    // in place.
    PacedAudioThread (_Vorlune2AudioProcessor& processorToRun, double rate, int blockSizeToUse)
        : processor (processorToRun), sampleRate (rate), blockSize (blockSizeToUse), records ((size_t) maxBlocks)
    {
        thread = std::thread ([this] { run(); });
    }

    // Stopping on destruction joins the thread before the object is gone.
    ~PacedAudioThread() { stop(); }

    // A second call finds the thread no longer joinable and just returns.
    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    // Acquire pairs with the release in run, so every record below the returned count is fully
    // written when it is read.
    int getNumBlocks() const noexcept { return numBlocks.load (std::memory_order_acquire); }
    const BlockRecord& getRecord (int index) const noexcept { return records[(size_t) index]; }
    // 256 samples at 48000 Hz give 5.33 ms.
    double getBlockMs() const noexcept { return 1000.0 * blockSize / sampleRate; }

    // Records are sized for this many blocks up front, so run writes into fixed slots and the
    // vector never moves while it is read.
    static constexpr int maxBlocks = 100000;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        // One block's period in seconds: 256 / 48000 ≈ 5.33 ms.
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();

        // running is checked again every block, so stop takes effect within about one period.
        for (int block = 0; running.load() && block < maxBlocks; ++block)
        {
            midi.clear();

            // A key pressed again every half second, so there is always something to hear.
            if (block % 96 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (block / 96) % 5, (juce::uint8) 100), 0);

            auto& record = records[(size_t) block];
            // The count is global, but only this thread counts while its scope is on, so the
            // difference is this block's alone.
            const int allocationsBefore = allocationCount.load();

            {
                // The count covers waiting for the lock, the suspended check and processBlock.
                ScopedAllocationCount counting;
                const auto waitStart = std::chrono::steady_clock::now();
                // The callback lock a plug-in wrapper takes around each block; the time spent
                // waiting for it is recorded.
                const juce::ScopedLock sl (processor.getCallbackLock());
                record.lockWaitMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - waitStart).count();

                // A suspended processor gets no processBlock call, and the block goes out as
                // silence, as a host would send it.
                if (processor.isSuspended())
                {
                    buffer.clear();
                    record.heldOff = true;
                }
                else
                {
                    processor.processBlock (buffer, midi);
                }
            }

            record.allocations = allocationCount.load() - allocationsBefore;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    record.finite = record.finite && std::isfinite (buffer.getSample (ch, i));

            // Published only after the record for this block is complete.
            numBlocks.store (block + 1, std::memory_order_release);

            // The deadline moves on by a fixed period from the start, so one late block does not
            // push the later ones back, and the average pace stays that of the device.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    _Vorlune2AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    std::vector<BlockRecord> records;
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace

TEST (RealtimeActions, MusiciansActionsWhileAudioRunsAllocateNothingOnTheAudioThread)
{
    if (sanitizedAllocator)
    {
        GTEST_SKIP() << "the sanitizer owns the allocator";
    }

    ASSERT_TRUE (countingAllocatorIsInUse());

    traceAllocations = std::getenv ("VORLUNE_TRACE_ALLOCATIONS") != nullptr;
    // The browser and the menus list the installed content, so it has to be installed before the
    // editor is built.
    ASSERT_TRUE (installFactoryContent());

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    _Vorlune2AudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    // The window is open, as when a musician works: its meters take blocks from the audio thread.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    // The editor's content must be a MainUI; a dynamic_cast to a reference throws std::bad_cast if
    // it is not.
    auto& ui = dynamic_cast<MainUI&> (*dynamic_cast<_Vorlune2AudioProcessorEditor&> (*editor).getContent());
    auto& tabs = dynamic_cast<BottomTabbedScreen&> (ui.getBottomTabs());
    auto* waveSelector = vorlune::test::findDescendant<quillon::WaveDisplaySelector> (ui, "osc1WaveSelector");
    ASSERT_NE (waveSelector, nullptr);

    auto& browser = ui.getPresetBrowser();
    const auto presets = browser.getPresets();
    ASSERT_GE (presets.size(), 4) << "the factory bank";

    // Building the menu is what fills the sample list, so it has to come before getSampleFiles.
    ui.buildSampleFolderMenu (ui.getSamplesFolder(), {}, "*.wav");
    const auto samples = ui.getSampleFiles();
    ASSERT_GE (samples.size(), 2);

    auto& sequencer = ui.getSequencerStrip();
    // Building the pattern menu fills the pattern file list read next.
    sequencer.createPatternMenu();
    const int numPatterns = sequencer.getPatternFiles().size();
    ASSERT_GE (numPatterns, 2);

    const int numTables = waveSelector->getSortedNames().size();
    ASSERT_GE (numTables, 2);

    // Route changes go through the destination control on the first modulation envelope page.
    auto& destinations = tabs.modEnvelopePage1->destinations;
    const int numDestinations = p.getPluginState().getModulationMatrix()->getDestinationNames().size();

    struct Action
    {
        const char* name;
        std::function<void (int)> perform; // the argument counts the runs of the action
    };

    // Each action uses its run count to pick a different item on each run, so repeats are real
    // changes; route changes cycle slots 0 to 3, for example run 1 with 10 destinations chooses
    // item 2 + 7 % 9 = 9.
    const Action actions[] = {
        { "nothing (the audio alone)", [] (int) {} },
        { "preset load from the browser", [&] (int run) { browser.selectPreset (presets[run % presets.size()], true); } },
        { "sample load from the sample menu",
          [&] (int run) {
              ui.buildSampleFolderMenu (ui.getSamplesFolder(), {}, "*.wav");
              ui.sampleMenuItemChosen (1 + run % samples.size());
          } },
        { "sample dropped on the sample field",
          [&] (int run) { ui.getSampleLoaderButton().filesDropped ({ samples[(run + 1) % samples.size()] }, 10, 10); } },
        { "wavetable change from the preview menu", [&] (int run) { waveSelector->previewMenuItemChosen (1 + run % numTables); } },
        { "pattern load from the pattern menu",
          [&] (int run) {
              sequencer.createPatternMenu();
              sequencer.patternMenuItemChosen (1 + run % numPatterns);
          } },
        { "route change from a destination menu",
          [&] (int run) { destinations.destinationMenuItemChosen (run % 4, 2 + (run * 7) % (numDestinations - 1)); } },
    };

    // The sequencer plays, so a pattern load changes what the audio thread reads.
    p.getPluginState().getParameter (ParameterIDs::seqOn)->setValueNotifyingHost (1.0f);

    // The audio thread starts here and runs until it is stopped below.
    PacedAudioThread audio (p, rate, blockSize);
    // 300 ms of messages before the first action let the editor settle while audio runs.
    vorlune::test::runMessagesFor (300);

    std::printf ("\n%-40s %5s %12s %14s %18s %22s\n", "action while the audio runs", "runs", "allocations", "longest action",
                 "longest lock wait", "blocks held silent");

    for (const auto& action : actions)
    {
        constexpr int runs = 4;
        int allocations = 0, heldOff = 0, blocks = 0;
        double longestWaitMs = 0.0, longestActionMs = 0.0;
        bool finite = true;

        for (int run = 0; run < runs; ++run)
        {
            // Blocks from this index up to the count read after the wait belong to this run.
            const int first = audio.getNumBlocks();
            const auto start = std::chrono::steady_clock::now();
            action.perform (run);
            longestActionMs = juce::jmax (longestActionMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            vorlune::test::runMessagesFor (250); // asynchronous parts land, and the audio goes on after the action
            const int last = audio.getNumBlocks();

            for (int b = first; b < last; ++b)
            {
                const auto& record = audio.getRecord (b);
                allocations += record.allocations;
                heldOff += record.heldOff ? 1 : 0;
                finite = finite && record.finite;
                longestWaitMs = juce::jmax (longestWaitMs, record.lockWaitMs);
            }

            blocks += last - first;
        }

        std::printf ("%-40s %5d %12d %11.1f ms %15.2f ms %12d (%5.1f ms)\n", action.name, runs, allocations, longestActionMs,
                     longestWaitMs, heldOff, heldOff * audio.getBlockMs());

        EXPECT_EQ (allocations, 0) << action.name;
        EXPECT_TRUE (finite) << action.name;
        // Each run lasts at least 250 ms, about 47 blocks, so more than 40 over four runs shows
        // the thread did not stall.
        EXPECT_GT (blocks, runs * 10) << action.name << ": the audio thread must keep running";
        EXPECT_LT (longestWaitMs, 1000.0) << action.name << ": the audio thread waited for the lock for a second";
    }

    std::printf ("(blocks of %d samples at %.0f Hz, %.2f ms each)\n\n", blockSize, rate, audio.getBlockMs());

    // The audio thread stops before the editor goes, because the editor's meters take blocks from
    // it.
    audio.stop();
    // The processor is told its editor is going before the editor is deleted, as a plug-in wrapper
    // does.
    p.editorBeingDeleted (editor.get());
    editor.reset();
}
