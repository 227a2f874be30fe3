#include "BenchmarkPatches.h"
#include "engine/ApproximateMaths.h"

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <vector>

// Renders 60 s at 48 kHz in 512-sample blocks of a repeating bass line through the real processor,
// for three patches, and prints the cost per sample frame and the real-time factor.
//
// With VORLUNE_BENCH_EXACT set, the engine's approximate maths give the standard library's values.
//
// With VORLUNE_BENCH_OUTPUT set to a folder, each patch's render is also written there as raw
// 32-bit floats (patch-a.f32 and so on, left and right block by block), so two builds can be
// compared sample for sample with cmp; the timing of such a run means nothing.

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int seconds = 60;

struct Timing
{
    double elapsed, processorTime; // seconds of wall-clock time and of processor time
};

Timing render (_Vorlune2AudioProcessor& p, juce::OutputStream* output)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const int total = (int) rate * seconds;
    const auto start = std::chrono::steady_clock::now();
    const auto startClock = std::clock();

    for (int pos = 0; pos < total; pos += blockSize)
    {
        midi.clear();
        vorlune::bench::addBassLineEvents (midi, pos, blockSize, rate);
        p.processBlock (buffer, midi);

        if (output != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                output->write (buffer.getReadPointer (ch), sizeof (float) * (size_t) blockSize);
    }

    return { std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(),
             (double) (std::clock() - startClock) / CLOCKS_PER_SEC };
}

// The processor time leaves out the time the program waited for the core while other programs
// ran on it, which the wall-clock time includes: on a busy machine, compare that one.
void report (const char* name, Timing t)
{
    const double frames = rate * seconds;
    std::printf ("%-44s %8.1f ns per frame  %7.0fx real time  (%.1f ns per frame of processor time)\n", name,
                 t.elapsed * 1.0e9 / frames, seconds / t.elapsed, t.processorTime * 1.0e9 / frames);
}

} // namespace

// With an argument (a, b or c) only that patch runs, e.g. for a profiler.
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
    const juce::String only (argc > 1 ? argv[1] : "");
    const auto runs = [&only] (const char* name) { return only.isEmpty() || only == name; };

    const char* names[] = { "(a) defaults", "(b) two oscillators, filter, glide", "(c) everything on" };
    const char* keys[] = { "a", "b", "c" };
    const auto sample = vorlune::bench::writeKickSample (scratch.getChildFile ("kick.wav"));

    for (int patch = 0; patch < 3; ++patch)
    {
        if (! runs (keys[patch]))
            continue;

        _Vorlune2AudioProcessor p;

        if (! vorlune::bench::applyPatch (p, patch, sample))
        {
            std::fprintf (stderr, "could not load the benchmark's sample\n");
            return 1;
        }

        std::unique_ptr<juce::FileOutputStream> output;

        if (const auto* folder = std::getenv ("VORLUNE_BENCH_OUTPUT"))
        {
            const auto file = juce::File (folder).getChildFile ("patch-" + juce::String (keys[patch]) + ".f32");
            file.deleteFile();
            output = std::make_unique<juce::FileOutputStream> (file);
        }

        report (names[patch], render (p, output.get()));
    }

    return 0;
}
