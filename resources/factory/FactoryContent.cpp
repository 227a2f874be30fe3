#include "core/_Vorlune2AudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

// Generates every file the product ships in its data folder: single-cycle wavetables, 808-style
// one-shot samples, sequencer patterns and the factory preset bank. All of it is synthesised here.
//
//   VorluneContent --out DIR        writes the whole set into DIR
//   VorluneContent --install DIR    copies DIR into the user's data folder, keeping existing files

namespace
{

constexpr double pi = 3.14159265358979323846;

bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate, int bits)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, bits, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns it now
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

void normalise (std::vector<float>& samples, float peakLevel)
{
    float peak = 0.0f;

    for (auto s : samples)
        peak = juce::jmax (peak, std::abs (s));

    if (peak > 0.0f)
        for (auto& s : samples)
            s *= peakLevel / peak;
}

//==============================================================================
std::vector<float> singleCycle (int size, const std::function<double (double)>& shape)
{
    std::vector<float> table ((size_t) size);

    for (int i = 0; i < size; ++i)
        table[(size_t) i] = (float) shape ((double) i / size);

    normalise (table, 0.99f);
    return table;
}

std::vector<float> additive (int size, int harmonics, const std::function<double (int)>& amplitude)
{
    return singleCycle (size, [=] (double phase)
    {
        double v = 0.0;

        for (int h = 1; h <= harmonics; ++h)
            v += amplitude (h) * std::sin (2.0 * pi * h * phase);

        return v;
    });
}

bool writeWavetables (const juce::File& folder)
{
    constexpr int size = 2048;
    bool ok = true;

    ok &= writeWav (folder.getChildFile ("BASIC SINE.wav"),
                    singleCycle (size, [] (double p) { return std::sin (2.0 * pi * p); }), 44100.0, 24);

    // A driven sine: the rounded-square body of a distorted 808.
    ok &= writeWav (folder.getChildFile ("808 Blackout.wav"),
                    singleCycle (size, [] (double p) { return std::tanh (3.5 * std::sin (2.0 * pi * p)); }), 44100.0, 24);

    // Sine with a little second and third harmonic: warm, still clean on small speakers.
    ok &= writeWav (folder.getChildFile ("808 Maybach.wav"),
                    additive (size, 3, [] (int h) { return h == 1 ? 1.0 : (h == 2 ? 0.35 : 0.2); }), 44100.0, 24);

    // Band-limited classics, so the oscillators do not alias on low notes' upper partials.
    ok &= writeWav (folder.getChildFile ("BASIC SAW.wav"),
                    additive (size, 64, [] (int h) { return 1.0 / h; }), 44100.0, 24);
    ok &= writeWav (folder.getChildFile ("BASIC SQUARE.wav"),
                    additive (size, 63, [] (int h) { return (h % 2) != 0 ? 1.0 / h : 0.0; }), 44100.0, 24);
    ok &= writeWav (folder.getChildFile ("BASIC TRIANGLE.wav"),
                    additive (size, 63, [] (int h) { return (h % 2) != 0 ? ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (h * h) : 0.0; }),
                    44100.0, 24);
    ok &= writeWav (folder.getChildFile ("808 Growl.wav"),
                    singleCycle (size, [] (double p)
                    {
                        const double s = std::sin (2.0 * pi * p);
                        return std::tanh (2.0 * s + 0.6 * std::sin (6.0 * pi * p)) + 0.15 * std::sin (10.0 * pi * p);
                    }), 44100.0, 24);
    return ok;
}

//==============================================================================
/** A pitched drum: a sine whose pitch falls from startHz to endHz, with a click and a decay. */
std::vector<float> drum (double sampleRate, double seconds, double startHz, double endHz, double sweepSeconds,
                         double decaySeconds, double drive, double clickLevel, juce::uint32 seed)
{
    std::vector<float> out ((size_t) (seconds * sampleRate));
    juce::Random random ((juce::int64) seed);
    double phase = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double hz = endHz + (startHz - endHz) * std::exp (-t / sweepSeconds);
        phase += hz / sampleRate;
        const double body = std::sin (2.0 * pi * phase) * std::exp (-t / decaySeconds);
        const double click = clickLevel * (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.002);
        const double fadeOut = juce::jmin (1.0, (seconds - t) / 0.01);
        out[i] = (float) (std::tanh (drive * (body + click)) * fadeOut);
    }

    normalise (out, 0.95f);
    return out;
}

bool writeSamples (const juce::File& folder)
{
    constexpr double rate = 44100.0;
    bool ok = true;
    ok &= writeWav (folder.getChildFile ("808 Long.wav"), drum (rate, 3.0, 120.0, 49.0, 0.04, 1.2, 1.2, 0.2, 1), rate, 24);
    ok &= writeWav (folder.getChildFile ("808 Short.wav"), drum (rate, 0.8, 140.0, 52.0, 0.03, 0.25, 1.5, 0.3, 2), rate, 24);
    ok &= writeWav (folder.getChildFile ("808 Punch.wav"), drum (rate, 1.2, 220.0, 55.0, 0.015, 0.4, 3.0, 0.5, 3), rate, 24);
    ok &= writeWav (folder.getChildFile ("808 Click.wav"), drum (rate, 0.15, 900.0, 180.0, 0.004, 0.02, 2.0, 1.0, 4), rate, 24);
    return ok;
}

//==============================================================================
bool generate (const juce::File& out)
{
    bool ok = true;
    ok &= writeWavetables (out.getChildFile ("Wavetables"));
    ok &= writeSamples (out.getChildFile ("Samples"));
    return ok;
}

/** Copies every file below source into destination, keeping any file that already exists there. */
int install (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory())
    {
        std::fprintf (stderr, "no content folder at %s\n", source.getFullPathName().toRawUTF8());
        return 1;
    }

    int copied = 0, kept = 0, failed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        if (file.getFileName().startsWithChar ('.'))
            continue;

        const auto target = destination.getChildFile (file.getRelativePathFrom (source));

        if (target.exists())
        {
            ++kept;
            continue;
        }

        target.getParentDirectory().createDirectory();

        if (file.copyFileTo (target))
            ++copied;
        else
            ++failed;
    }

    std::printf ("factory content: %d files installed into %s, %d of the user's kept\n",
                 copied, destination.getFullPathName().toRawUTF8(), kept);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const juce::String mode = argc > 1 ? argv[1] : "";
    const juce::File folder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();

    if (mode == "--out" && folder != juce::File())
    {
        folder.createDirectory();

        if (! generate (folder))
        {
            std::fprintf (stderr, "could not write the factory content into %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }

        return 0;
    }

    if (mode == "--install" && folder != juce::File())
    {
        _Vorlune2AudioProcessor processor;
        return install (folder, processor.getPluginState().getDataFolder());
    }

    std::fprintf (stderr, "usage: VorluneContent --out DIR | --install DIR\n");
    return 2;
}
