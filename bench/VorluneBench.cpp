#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/ModulationMatrixState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

// Renders 60 s at 48 kHz in 512-sample blocks of a repeating bass line through the real processor,
// for three patches, and prints the cost per sample frame and the real-time factor.

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int seconds = 60;

void set (_Vorlune2AudioProcessor& p, const char* id, float realValue)
{
    auto* param = p.getPluginState().getParameter (id);
    param->setValue (param->getNormalisedValueFor (realValue));
}

juce::File writeBenchSample()
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorlune-bench-808.wav");
    juce::AudioBuffer<float> audio (1, 44100);

    double phase = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / 44100.0;
        phase += (50.0 + 100.0 * std::exp (-t / 0.03)) / 44100.0;
        audio.setSample (0, i, (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * phase) * std::exp (-t / 0.6)));
    }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

/** The data folder may hold no wavetables, so the oscillators and LFOs get tables made here: a
    bright saw-like wave, a hollow square-like wave and sines. */
void loadBenchWavetables (_Vorlune2AudioProcessor& p)
{
    constexpr int size = 2048;
    std::vector<float> saw (size), square (size), sine (size);

    for (int i = 0; i < size; ++i)
    {
        const double x = juce::MathConstants<double>::twoPi * i / size;
        double s = 0.0, q = 0.0;

        for (int k = 1; k <= 24; ++k)
        {
            s += std::sin (k * x) / k;
            q += (k % 2 == 1) ? std::sin (k * x) / k : 0.0;
        }

        saw[(size_t) i] = (float) (0.55 * s);
        square[(size_t) i] = (float) (0.75 * q);
        sine[(size_t) i] = (float) std::sin (x);
    }

    auto& state = p.getPluginState();
    state.getWavetable ("osc1Wave")->setData (saw.data(), size);
    state.getWavetable ("osc2Wave")->setData (square.data(), size);
    state.getWavetable ("lfo1WT")->setData (sine.data(), size);
    state.getWavetable ("lfo2WT")->setData (sine.data(), size);
}

double render (_Vorlune2AudioProcessor& p)
{
    loadBenchWavetables (p);
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Eighth notes at 120 BPM whose ends overlap the next note, so glide and legato are exercised.
    const int step = (int) (rate / 4);
    const int notes[] = { 36, 36, 43, 41, 36, 39, 34, 31 };
    const int total = (int) rate * seconds;

    const auto start = std::chrono::steady_clock::now();

    for (int pos = 0; pos < total; pos += blockSize)
    {
        midi.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            const int t = pos + i;
            const int index = t / step;

            if (t % step == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, notes[index % 8], (juce::uint8) 100), i);

            if (t % step == step / 8 && index > 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, notes[(index - 1) % 8]), i);
        }

        p.processBlock (buffer, midi);
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void report (const char* name, double elapsed)
{
    const double frames = rate * seconds;
    std::printf ("%-44s %8.1f ns per frame  %7.0fx real time\n", name, elapsed * 1.0e9 / frames, seconds / elapsed);
}

} // namespace

// With an argument (a, b or c) only that patch runs, e.g. for a profiler.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::String only (argc > 1 ? argv[1] : "");
    const auto runs = [&only] (const char* name) { return only.isEmpty() || only == name; };

    if (runs ("a"))
    {
        _Vorlune2AudioProcessor p;
        report ("(a) defaults", render (p));
    }

    if (runs ("b"))
    {
        _Vorlune2AudioProcessor p;
        set (p, "o1On", 1.0f);
        set (p, "o2On", 1.0f);
        set (p, "o2Oct", 1.0f);
        set (p, "filCut", 1200.0f);
        set (p, "filRes", 0.5f);
        set (p, "porta", 0.08f);
        set (p, "subOn", 0.0f);
        set (p, "tranOn", 0.0f);
        set (p, "AmpOn", 0.0f);
        report ("(b) two oscillators, filter, glide", render (p));
    }

    if (runs ("c"))
    {
        _Vorlune2AudioProcessor p;
        const auto sample = writeBenchSample();
        p.sampleSlot.loadSample (sample, false);
        set (p, "o1On", 1.0f);
        set (p, "o2On", 1.0f);
        set (p, "filCut", 2000.0f);
        set (p, "subFat", 1.0f);
        set (p, "sideOn", 1.0f);
        for (auto* id : { "AmpOn", "EqOn", "CompOn", "ChorusOn", "lpHpOn" })
            set (p, id, 1.0f);
        set (p, "driveAmt", 2.0f);
        set (p, "lpCut", 8000.0f);
        set (p, "hpCut", 30.0f);

        auto* matrix = p.getPluginState().getModulationMatrix();
        matrix->setConnection (0, 1, 1, "Mod Env 1", "Filter Cutoff");
        matrix->setConnection (4, 2, 10, "Mod Env 2", "Osc1  Gain");
        matrix->setConnection (8, 3, 2, "LFO 1", "Filter Resonance");
        matrix->setConnection (12, 4, 25, "LFO 2", "Lowpass Cutoff");
        report ("(c) everything on", render (p));
        sample.deleteFile();
    }

    return 0;
}
