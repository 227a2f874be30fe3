#pragma once

#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/oscillators/Wavetable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

/** The patches and the bass line the benchmark plays; the render-regression test plays the same
    ones, so what is timed is also what is checked for sound. */
namespace vorlune::bench
{

inline void setRealValue (_Vorlune2AudioProcessor& p, const char* id, float realValue)
{
    p.getPluginState().getParameter (id)->setRealValue (realValue);
}

/** A one-second pitched kick of our own, written as a 24-bit WAV. */
inline juce::File writeKickSample (const juce::File& file)
{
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
inline void loadPatchWavetables (_Vorlune2AudioProcessor& p)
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

/** 0: the defaults; 1: two oscillators through the filter with glide, other layers and effects
    off; 2: everything on (sample, both oscillators, fat sub, all five effects, two envelope and two
    LFO routes) but the amp's distortion; 3: as 2 with the high-pass at its default; 4: a
    musician's full patch, as 2 with the distortion at 1.9, a resonant low-pass and the chorus kept
    off the lowest band. Answers false when the sample did not load. */
inline bool applyPatch (_Vorlune2AudioProcessor& p, int patch, const juce::File& sample)
{
    loadPatchWavetables (p);

    if (patch == 1)
    {
        setRealValue (p, "o1On", 1.0f);
        setRealValue (p, "o2On", 1.0f);
        setRealValue (p, "o2Oct", 1.0f);
        setRealValue (p, "filCut", 1200.0f);
        setRealValue (p, "filRes", 0.5f);
        setRealValue (p, "porta", 0.08f);
        setRealValue (p, "subOn", 0.0f);
        setRealValue (p, "tranOn", 0.0f);
        setRealValue (p, "AmpOn", 0.0f);
    }
    else if (patch >= 2)
    {
        if (! p.sampleSlot.loadSample (sample, false))
            return false;

        setRealValue (p, "o1On", 1.0f);
        setRealValue (p, "o2On", 1.0f);
        setRealValue (p, "filCut", 2000.0f);
        setRealValue (p, "subFat", 1.0f);
        setRealValue (p, "sideOn", 1.0f);
        for (auto* id : { "AmpOn", "EqOn", "CompOn", "ChorusOn", "lpHpOn" })
            setRealValue (p, id, 1.0f);
        setRealValue (p, "driveAmt", 2.0f);
        setRealValue (p, "lpCut", 8000.0f);

        if (patch == 2)
            setRealValue (p, "hpCut", 30.0f);

        if (patch == 4)
        {
            setRealValue (p, "hpCut", 30.0f);
            setRealValue (p, "distortionAmt", 1.9f);
            setRealValue (p, "lpRes", 0.3f);
            setRealValue (p, "chorLowpass", 120.0f);
            setRealValue (p, "compMakeup", 12.0f);
        }

        auto* matrix = p.getPluginState().getModulationMatrix();
        matrix->setConnection (0, 1, 1, "Mod Env 1", "Filter Cutoff");
        matrix->setConnection (4, 2, 10, "Mod Env 2", "Osc1  Gain");
        matrix->setConnection (8, 3, 2, "LFO 1", "Filter Resonance");
        matrix->setConnection (12, 4, 25, "LFO 2", "Lowpass Cutoff");
    }

    return true;
}

/** The bass line's events for the block starting at sample pos: eighth notes at 120 BPM at the
    given rate, each ending an eighth of a step into the next, so glide and legato are exercised. */
inline void addBassLineEvents (juce::MidiBuffer& midi, int pos, int numSamples, double sampleRate)
{
    const int step = (int) (sampleRate / 4);
    const int notes[] = { 36, 36, 43, 41, 36, 39, 34, 31 };

    for (int i = 0; i < numSamples; ++i)
    {
        const int t = pos + i;
        const int index = t / step;

        if (t % step == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[index % 8], (juce::uint8) 100), i);

        if (t % step == step / 8 && index > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, notes[(index - 1) % 8]), i);
    }
}

} // namespace vorlune::bench
