#include "bench/BenchmarkPatches.h"
#include "engine/Silence.h"
#include "support/ProcessorHarness.h"

#include "engine/modulation/ModulationMatrixState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <execinfo.h>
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
    #define VORLUNE_SANITIZED_ALLOCATOR 0
#endif

namespace
{
constexpr bool sanitizedAllocator = VORLUNE_SANITIZED_ALLOCATOR != 0;

thread_local bool countingAllocations = false;
std::atomic<int> allocationCount { 0 };
bool traceAllocations = false;

/** Counts the allocations made on this thread while it exists. */
struct ScopedAllocationCount
{
    ScopedAllocationCount() { countingAllocations = true; }
    ~ScopedAllocationCount() { countingAllocations = false; }
};
} // namespace

#if ! VORLUNE_SANITIZED_ALLOCATOR
namespace
{
void noteAllocation (size_t) noexcept
{
    if (! countingAllocations)
        return;

    ++allocationCount;

    if (traceAllocations)
    {
        // No allocation while tracing: the counter is off, and the trace goes straight to stderr.
        countingAllocations = false;
        void* frames[32];
        const int n = backtrace (frames, 32);
        const char header[] = "---- allocation on the audio thread:\n";
        [[maybe_unused]] auto written = write (2, header, sizeof (header) - 1);
        backtrace_symbols_fd (frames, n, 2);
        countingAllocations = true;
    }
}
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }
    void* calloc (size_t n, size_t size)
    {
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
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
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

    for (auto* parameter : state.getParameters())
        if (parameter->getParameterID().endsWith ("On") && parameter->getParameterID() != "seqOn")
            parameter->setValueNotifyingHost (1.0f);

    for (auto* id : { "subFat", "tranLoop", "l1Re", "l2Re" })
        state.getParameter (id)->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (p.sampleSlot.loadSample (sample, false));

    auto* matrix = state.getModulationMatrix();
    const auto& sources = matrix->getSourceNames();
    const auto& destinations = matrix->getDestinationNames();
    ASSERT_GE (destinations.size(), 8);

    for (int route = 0; route < 4; ++route)
    {
        const int destination = 1 + route * (destinations.size() - 2) / 4;
        matrix->setConnection (route, route + 1, destination, sources[route + 1], destinations[destination]);
        matrix->setAmount (route, 0.5f);
    }
}

} // namespace

//==============================================================================
class Realtime : public ::testing::TestWithParam<double>
{};

TEST_P (Realtime, ProcessBlockNeverAllocates)
{
    if (sanitizedAllocator)
    {
        GTEST_SKIP() << "the sanitizer owns the allocator";
    }

    // The counter must see an allocation, or every result below would be empty.
    allocationCount = 0;
    {
        ScopedAllocationCount counting;
        void* volatile probe = std::malloc (3);
        std::free (probe);
    }
    ASSERT_EQ (allocationCount.load(), 1) << "the counting allocator is not in use";

    traceAllocations = std::getenv ("VORLUNE_TRACE_ALLOCATIONS") != nullptr;
    const auto sampleRate = GetParam();

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorlune-rt-", "", false);
    folder.createDirectory();

    _Vorlune2AudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, 512);
    p.prepareToPlay (sampleRate, 512);
    switchEverythingOn (p, vorlune::test::writeStereoSineWav (folder.getChildFile ("s.wav"), 20000, 0.6f, 0.03));

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    struct Phase
    {
        const char* name;
        int blockSize;
        bool sequencer;
    };
    const Phase phases[] = { { "notes", 512, false }, { "one-sample blocks", 1, false }, { "host block longer than the engine's", 8192, false }, { "sequencer", 256, true } };

    auto& state = p.getPluginState();
    auto& parameters = p.getParameters();

    for (const auto& phase : phases)
    {
        state.getParameter ("seqOn")->setValueNotifyingHost (phase.sequencer ? 1.0f : 0.0f);
        allocationCount = 0;
        int blocks = 0;
        float peak = 0.0f;

        // The host's audio thread is not the message thread: run the blocks on a thread of their own.
        std::thread audioThread ([&] {
            for (int done = 0; done < (int) sampleRate * 2; done += phase.blockSize, ++blocks)
            {
                buffer.setSize (2, phase.blockSize, false, false, true);
                midi.clear();

                const int at = phase.blockSize / 2;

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
                if (blocks % 5 == 0)
                    midi.addEvent (juce::MidiMessage::pitchWheel (1, (blocks * 997) % 16384), at);

                ScopedAllocationCount counting;

                // Hosts deliver automation on the audio thread just before the block.
                parameters[blocks % parameters.size()]->setValue ((float) ((blocks * 37) % 100) / 100.0f);

                p.processBlock (buffer, midi);
                peak = juce::jmax (peak, buffer.getMagnitude (0, buffer.getNumSamples()));
            }
        });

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
    quillon::Silence::setRestCounting (true);
    const auto restsBefore = quillon::Silence::getRestCount();
    float lastPeak = 1.0f;

    std::thread audioThread ([&] {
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
