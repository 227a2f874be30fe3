#include "bench/BenchmarkPatches.h"
#include "support/ProcessorHarness.h"
#include "engine/ApproximateMaths.h"
#include "engine/modulation/ModulationMatrixState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vorlune::test;

// Renders the benchmark's patches (defaults; two oscillators through the filter with glide;
// everything on, with and without its high-pass; the full patch with distortion) with a legato
// bass line and compares a fingerprint of the sound with numbers taken from a build known to sound
// right, so work on speed cannot change the sound unnoticed.
//
// The fingerprint holds, per 8192-sample chunk and channel, the RMS and the projection of the
// audio onto a fixed pseudo-random +-1 sequence; the projection moves with any change of waveform,
// not only of level. A difference d in every sample moves either number by at most rms (d), so the
// tolerance of 1e-5 times the patch's RMS admits only differences below -100 dB.
//
// The sound must not change at all, except where an approximation is the point (the engine's
// SIMD tanh, atan, log and exp and the chorus's float delay times, see quillon::ApproximateMaths).
// So each patch also renders with those switched to the standard library's functions, and that
// render must be bit-identical to the build before the speed work: its hash must match. The
// render with the approximations must then be bit-identical to it for patches that use none of
// them, and differ from it by less than -100 dB (RMS of the difference against the RMS of the
// signal) for the others.
//
// To see the numbers of the current build, run with VORLUNE_PRINT_FINGERPRINTS=1. To compare
// sample by sample while optimising, point VORLUNE_RENDER_REFERENCE_DIR at a folder: the first run
// writes the raw renders there, later runs report the largest difference from them.

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int chunk = 8192;
constexpr int numChunks = 18;
constexpr int numSamples = chunk * numChunks; // about 3.1 s

struct ChunkPrint
{
    double rms, projection;
};

using Fingerprint = std::array<std::array<ChunkPrint, numChunks>, 2>;

/** Eighth notes at 120 BPM whose ends overlap the next note, so glide and legato are exercised. */
juce::AudioBuffer<float> renderBassLine (_Vorlune2AudioProcessor& p)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> out (2, numSamples);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        midi.clear();
        buffer.clear();
        vorlune::bench::addBassLineEvents (midi, pos, blockSize, rate);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, buffer, ch, 0, blockSize);
    }

    return out;
}

Fingerprint fingerprintOf (const juce::AudioBuffer<float>& audio)
{
    Fingerprint print {};

    for (int ch = 0; ch < 2; ++ch)
    {
        juce::Random signs (20261213);
        const auto* d = audio.getReadPointer (ch);

        for (int c = 0; c < numChunks; ++c)
        {
            double sumSquares = 0.0, projection = 0.0;

            for (int i = c * chunk; i < (c + 1) * chunk; ++i)
            {
                sumSquares += (double) d[i] * d[i];
                projection += signs.nextBool() ? d[i] : -d[i];
            }

            print[(size_t) ch][(size_t) c] = { std::sqrt (sumSquares / chunk), projection / chunk };
        }
    }

    return print;
}

double overallRms (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);

    return std::sqrt (sum / (2.0 * audio.getNumSamples()));
}

void compareWithReferenceFile (const juce::AudioBuffer<float>& audio, int patch)
{
    const auto* dir = std::getenv ("VORLUNE_RENDER_REFERENCE_DIR");

    if (dir == nullptr)
        return;

    auto file = juce::File (dir).getChildFile ("patch" + juce::String (patch) + ".f32");

    if (! file.existsAsFile())
    {
        juce::FileOutputStream stream (file);
        for (int ch = 0; ch < 2; ++ch)
            stream.write (audio.getReadPointer (ch), sizeof (float) * (size_t) audio.getNumSamples());
        return;
    }

    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_EQ (data.getSize(), sizeof (float) * 2 * (size_t) audio.getNumSamples());
    const auto* ref = static_cast<const float*> (data.getData());

    double maxDiff = 0.0, sumRef = 0.0;
    int firstDiff = -1;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double r = ref[ch * audio.getNumSamples() + i];
            const double diff = std::abs (audio.getSample (ch, i) - r);
            sumRef += r * r;

            if (diff > 0.0 && firstDiff < 0)
                firstDiff = i;

            maxDiff = std::max (maxDiff, diff);
        }

    const double refRms = std::sqrt (sumRef / (2.0 * audio.getNumSamples()));
    std::printf ("patch %d: largest difference %.3g (%.1f dB re RMS), first at sample %d\n", patch, maxDiff,
                 maxDiff > 0.0 ? 20.0 * std::log10 (maxDiff / refRms) : -999.0, firstDiff);
}

// Numbers from the build before any speed work (for the full patch with distortion, before the
// work on the distortion, the chorus and silence); see the note above for how to print them.
const ChunkPrint goldenPrints[5][2][numChunks] = {
#include "data/RenderFingerprints.inc"
};

// FNV-1a hashes of the same renders, sample bits of the left channel then the right.
const juce::uint64 goldenHashes[5] = { 0x07ccaae72d36e67dULL, 0xf6e854b793f1d959ULL, 0xc50188d21d43c639ULL, 0x4cb8643c16789fc5ULL, 0x352661b0dff859f6ULL };

// Which patches reach an approximation: the amp's drive and distortion, the compressor, the chorus
// and the ducked layers.
const bool usesApproximations[5] = { false, false, true, true, true };

juce::uint64 hashOf (const juce::AudioBuffer<float>& audio)
{
    juce::uint64 hash = 0xcbf29ce484222325ULL;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (audio.getReadPointer (ch));

        for (size_t i = 0; i < sizeof (float) * (size_t) audio.getNumSamples(); ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }

    return hash;
}

/** The patch rendered with the approximations on (the product's setting) or off. */
juce::AudioBuffer<float> renderPatch (int patch, bool approximate)
{
    quillon::ApproximateMaths::setExact (! approximate);
    const juce::ScopeGuard restore { [] { quillon::ApproximateMaths::setExact (false); } };

    const auto sample = vorlune::bench::writeKickSample (juce::File::createTempFile (".wav"));
    _Vorlune2AudioProcessor p;
    const bool loaded = vorlune::bench::applyPatch (p, patch, sample);
    auto audio = loaded ? renderBassLine (p) : juce::AudioBuffer<float>();
    sample.deleteFile();
    return audio;
}

/** 20 log10 (rms (a - b) / rms (b)) over both channels; -infinity when they are equal. */
double differenceDecibels (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double difference = 0.0, signal = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double d = (double) a.getSample (ch, i) - (double) b.getSample (ch, i);
            difference += d * d;
            signal += (double) b.getSample (ch, i) * b.getSample (ch, i);
        }

    return 10.0 * std::log10 (difference / signal);
}

} // namespace

class RenderRegression : public ::testing::TestWithParam<int>
{};

TEST_P (RenderRegression, SoundMatchesTheKnownGoodRender)
{
    const int patch = GetParam();
    const auto exact = renderPatch (patch, false);
    const auto audio = renderPatch (patch, true);

    ASSERT_EQ (audio.getNumSamples(), numSamples) << "patch " << patch << " could not load its sample";
    ASSERT_TRUE (allFinite (audio)) << "patch " << patch;

    // Bit-identical to the known-good build with the standard library's functions.
    EXPECT_EQ (hashOf (exact), goldenHashes[patch]) << "patch " << patch << ": the exact render changed";

    if (usesApproximations[patch])
        EXPECT_LT (differenceDecibels (audio, exact), -100.0) << "patch " << patch << ": the approximations' difference";
    else
        EXPECT_EQ (hashOf (audio), hashOf (exact)) << "patch " << patch << " reaches no approximation, so nothing may differ";

    const auto print = fingerprintOf (audio);
    compareWithReferenceFile (exact, patch);

    if (std::getenv ("VORLUNE_PRINT_FINGERPRINTS") != nullptr)
    {
        std::printf ("    // patch %d, hash of the exact render 0x%016llx, approximations %.1f dB\n", patch,
                     (unsigned long long) hashOf (exact), differenceDecibels (audio, exact));
        std::printf ("    // patch %d, RMS %.6g\n    {\n", patch, overallRms (audio));
        for (int ch = 0; ch < 2; ++ch)
        {
            std::printf ("        {\n");
            for (int c = 0; c < numChunks; ++c)
                std::printf ("            { %.10g, %.10g },\n", print[(size_t) ch][(size_t) c].rms, print[(size_t) ch][(size_t) c].projection);
            std::printf ("        },\n");
        }
        std::printf ("    },\n");
    }

    const double level = overallRms (audio);
    ASSERT_GT (level, 1.0e-3) << "patch " << patch << " is audible";
    const double tolerance = 1.0e-5 * level;

    for (int ch = 0; ch < 2; ++ch)
        for (int c = 0; c < numChunks; ++c)
        {
            const auto& got = print[(size_t) ch][(size_t) c];
            const auto& want = goldenPrints[patch][ch][c];
            EXPECT_NEAR (got.rms, want.rms, tolerance) << "patch " << patch << ", channel " << ch << ", chunk " << c << " (RMS)";
            EXPECT_NEAR (got.projection, want.projection, tolerance) << "patch " << patch << ", channel " << ch << ", chunk " << c << " (waveform)";
        }
}

static std::string patchName (const ::testing::TestParamInfo<int>& info)
{
    const char* const names[] = { "Defaults", "TwoOscillatorsFilterGlide", "EverythingOn", "EverythingOnFullRange", "FullPatchWithDistortion" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (BenchmarkPatches, RenderRegression, ::testing::Values (0, 1, 2, 3, 4), patchName);
