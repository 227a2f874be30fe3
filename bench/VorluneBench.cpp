#include "BenchmarkPatches.h"
#include "engine/ApproximateMaths.h"
#include "engine/Silence.h"

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

// Renders 60 s at 48 kHz in 512-sample blocks through the real processor and prints the cost per
// sample frame and the real-time factor, for four cases: (a) the defaults, (b) two oscillators
// through the filter with glide, (c) a full patch (every rack unit on, distortion and overdrive,
// the sample layer, four modulation routes) playing a repeating bass line, and (d) that patch
// silent: a bar of the bass line, then silence until its tail has died away, and only the silence
// after that is timed.
//
// With VORLUNE_BENCH_EXACT set, the engine's approximate maths give the standard library's values;
// with VORLUNE_BENCH_NO_REST set, the units' rest paths are off (silence is processed in full).
// VORLUNE_BENCH_SECONDS sets the length of the timed render (60 by default), e.g. shorter under
// valgrind; the timed loop is the function renderTimed, for callgrind's --toggle-collect.
// VORLUNE_BENCH_NO_TAIL makes the silent case play no notes first (see render()).
//
// With VORLUNE_BENCH_STATES set to a folder, the patches' states are written there instead
// (patch-a.state, patch-b.state, patch-c.state, with the sample they use) for VorluneHostBench,
// which times the same cases through the VST3 bundle; nothing is timed then.
//
// With VORLUNE_BENCH_OUTPUT set to a folder, each case's timed render is also written there as raw
// 32-bit floats (patch-a.f32 and so on, left and right block by block), so two builds can be
// compared sample for sample with cmp; the timing of such a run means nothing.

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The silent case: one bar of the bass line, then this long for its tail to die away untimed.
constexpr double silentCaseNotesSeconds = 2.0;
constexpr double silentCaseTailSeconds = 20.0;

struct Timing
{
    double elapsed, processorTime; // seconds of wall-clock time and of processor time
    bool silent;                   // every output sample was exactly zero
};

/** Renders blocks from sample position pos on; with notes, the bass line plays, but no note
    starts at or after stopNotesAt. */
void renderBlocks (_Vorlune2AudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int pos,
                   int numSamples, bool notes, int stopNotesAt, juce::OutputStream* output, bool& silent)
{
    for (int end = pos + numSamples; pos < end; pos += blockSize)
    {
        midi.clear();

        if (notes)
        {
            juce::MidiBuffer events;
            vorlune::bench::addBassLineEvents (events, pos, blockSize, rate);

            for (const auto m : events)
            {
                const auto message = m.getMessage();

                if (! (message.isNoteOn() && pos + m.samplePosition >= stopNotesAt))
                    midi.addEvent (message, m.samplePosition);
            }
        }

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples, blockSize);
            silent = silent && range.getStart() == 0.0f && range.getEnd() == 0.0f;

            if (output != nullptr)
                output->write (samples, sizeof (float) * (size_t) blockSize);
        }
    }
}

/** The timed part; a function of its own so that a profiler can count it alone. */
__attribute__ ((noinline)) Timing renderTimed (_Vorlune2AudioProcessor& p, juce::AudioBuffer<float>& buffer,
                                               juce::MidiBuffer& midi, int pos, int numSamples, bool notes,
                                               juce::OutputStream* output)
{
    bool silent = true;
    const auto start = std::chrono::steady_clock::now();
    const auto startClock = std::clock();

    renderBlocks (p, buffer, midi, pos, numSamples, notes, std::numeric_limits<int>::max(), output, silent);

    return { std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(),
             (double) (std::clock() - startClock) / CLOCKS_PER_SEC, silent };
}

Timing render (_Vorlune2AudioProcessor& p, bool silentCase, int numSamples, juce::OutputStream* output)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    if (! silentCase)
        return renderTimed (p, buffer, midi, 0, numSamples, true, output);

    // Valgrind does not honour the processor's flush-to-zero mode, so under it a tail decays
    // into denormals and never dies away; VORLUNE_BENCH_NO_TAIL starts the silence at once, in
    // the state a tail leaves natively.
    const bool noTail = std::getenv ("VORLUNE_BENCH_NO_TAIL") != nullptr;
    const auto round = [] (double seconds) { return (int) (seconds * rate) / blockSize * blockSize; };
    const int stopNotesAt = noTail ? 0 : round (silentCaseNotesSeconds);
    const int untimed = noTail ? 0 : round (silentCaseNotesSeconds + silentCaseTailSeconds);
    bool ignored = true;
    renderBlocks (p, buffer, midi, 0, untimed, true, stopNotesAt, nullptr, ignored);

    return renderTimed (p, buffer, midi, untimed, numSamples, false, output);
}

// The processor time leaves out the time the program waited for the core while other programs
// ran on it, which the wall-clock time includes: on a busy machine, compare that one.
void report (const char* name, Timing t, int numSamples)
{
    const double frames = numSamples;
    std::printf ("%-44s %8.1f ns per frame  %7.0fx real time  (%.1f ns per frame of processor time)%s\n", name,
                 t.elapsed * 1.0e9 / frames, numSamples / rate / t.elapsed, t.processorTime * 1.0e9 / frames,
                 t.silent ? "  [silent]" : "");
}

} // namespace

// With an argument (a, b, c or d) only that case runs, e.g. for a profiler.
int main (int argc, char** argv)
{
    // The processors made here must not create or read anything in a real user's data folder.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vorlune-bench-" + juce::Uuid().toString());
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    // JUCE finds the application-data folder through HOME ("~/.config").
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeScratch { [scratch] { scratch.deleteRecursively(); } };

    juce::ScopedJuceInitialiser_GUI juceInit;
    quillon::ApproximateMaths::setExact (std::getenv ("VORLUNE_BENCH_EXACT") != nullptr);
    quillon::Silence::setRestPathsEnabled (std::getenv ("VORLUNE_BENCH_NO_REST") == nullptr);
    const juce::String only (argc > 1 ? argv[1] : "");
    const auto runs = [&only] (const char* name) { return only.isEmpty() || only == name; };

    double seconds = 60.0;

    if (const auto* text = std::getenv ("VORLUNE_BENCH_SECONDS"))
        seconds = juce::jlimit (1.0, 3600.0, juce::String (text).getDoubleValue());

    const int numSamples = (int) (seconds * rate) / blockSize * blockSize;

    struct Case
    {
        const char* key;
        const char* name;
        int patch;
        bool silent;
    };

    const Case cases[] = { { "a", "(a) defaults", 0, false },
                           { "b", "(b) two oscillators, filter, glide", 1, false },
                           { "c", "(c) full patch with distortion", 4, false },
                           { "d", "(d) full patch, silent", 4, true } };
    if (const auto* folderName = std::getenv ("VORLUNE_BENCH_STATES"))
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (folderName);
        folder.createDirectory();
        const auto kept = vorlune::bench::writeKickSample (folder.getChildFile ("kick.wav"));

        for (const auto& c : cases)
        {
            _Vorlune2AudioProcessor p;
            juce::MemoryBlock state;

            if (c.silent || ! vorlune::bench::applyPatch (p, c.patch, kept))
                continue;

            p.getStateInformation (state);
            folder.getChildFile ("patch-" + juce::String (c.key) + ".state").replaceWithData (state.getData(), state.getSize());
        }

        return 0;
    }

    const auto sample = vorlune::bench::writeKickSample (scratch.getChildFile ("kick.wav"));

    for (const auto& c : cases)
    {
        if (! runs (c.key))
            continue;

        _Vorlune2AudioProcessor p;

        if (! vorlune::bench::applyPatch (p, c.patch, sample))
        {
            std::fprintf (stderr, "could not load the benchmark's sample\n");
            return 1;
        }

        std::unique_ptr<juce::FileOutputStream> output;

        if (const auto* folder = std::getenv ("VORLUNE_BENCH_OUTPUT"))
        {
            const auto file = juce::File (folder).getChildFile ("patch-" + juce::String (c.key) + ".f32");
            file.deleteFile();
            output = std::make_unique<juce::FileOutputStream> (file);
        }

        report (c.name, render (p, c.silent, numSamples, output.get()), numSamples);
    }

    return 0;
}
