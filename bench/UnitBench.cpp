#include "engine/ApproximateMaths.h"
#include "engine/effects/HalfBandOversampler.h"
#include "engine/effects/InterpolatedDelay.h"
#include "engine/effects/LadderFilter.h"
#include "engine/effects/LowpassHighpass.h"
#include "engine/effects/MegaChorus.h"
#include "engine/effects/OrbCompressor.h"
#include "engine/effects/Waveshaper.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/sequencer/StepSequencer.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Unit benchmarks beside the whole-processor program: each unit the speed work rewrote, on
// 512-sample blocks of seeded input at 48 kHz, next to its JUCE original or to the reference the
// unit keeps (the library's maths, the sample-by-sample delay line), so the next change to a
// unit is measured where it is made. Every block starts from the same input; "items" are samples.
// The _Silent cases feed blocks of zeros to a unit whose sound has died away: the cost of a
// silent instance.

namespace
{

constexpr int blockSize = 512;
constexpr double rate = 48000.0;

/** A bass-like test signal: a low sine, its fifth and seeded noise, a little different per channel. */
struct Input
{
    std::vector<float> left, right;

    Input()
        : left ((size_t) blockSize), right ((size_t) blockSize)
    {
        juce::Random random (1234);

        for (int i = 0; i < blockSize; ++i)
        {
            const double t = i / rate;
            const auto tone = 0.6 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 82.5 * t);
            left[(size_t) i] = (float) tone + 0.1f * (random.nextFloat() - 0.5f);
            right[(size_t) i] = (float) tone + 0.1f * (random.nextFloat() - 0.5f);
        }
    }
};

const Input& input()
{
    static const Input signal;
    return signal;
}

/** A stereo work block refilled from the input before every run. */
struct Block
{
    std::vector<float> left = input().left, right = input().right;

    void refill()
    {
        std::copy (input().left.begin(), input().left.end(), left.begin());
        std::copy (input().right.begin(), input().right.end(), right.begin());
    }
};

void finish (benchmark::State& state) { state.SetItemsProcessed ((int64_t) state.iterations() * blockSize); }

/** The timed loop every block benchmark shares: refill, process the block, keep the result. */
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    Block b;

    for (auto _ : state)
    {
        b.refill();
        process (b);
        benchmark::DoNotOptimize (b.left.data());
    }

    finish (state);
}

/** The same on blocks of zeros, after a second of them has run untimed so the unit is at rest. */
template <typename Process>
void runSilentBlocks (benchmark::State& state, Process&& process)
{
    Block b;
    const auto clear = [&b] {
        std::fill (b.left.begin(), b.left.end(), 0.0f);
        std::fill (b.right.begin(), b.right.end(), 0.0f);
    };

    for (int i = 0; i < (int) rate / blockSize; ++i)
    {
        clear();
        process (b);
    }

    for (auto _ : state)
    {
        clear();
        process (b);
        benchmark::DoNotOptimize (b.left.data());
    }

    finish (state);
}

/** A modulation bus whose rows the benchmark fills itself. */
struct BenchMatrix : quillon::ModulationMatrix
{
    /** A row (1 to 128) marked in use, a slow sweep between -0.1 and 0.1 as an LFO route gives. */
    void sweepRow (int row)
    {
        inUse[row] = true;
        auto* r = rows.get() + (size_t) row * rowLength;

        for (int i = 0; i < rowLength; ++i)
            r[i] = 0.1f * (float) std::sin (0.003 * i);
    }
};

//==============================================================================
struct JuceLadder : juce::dsp::LadderFilter<float>
{
    using juce::dsp::LadderFilter<float>::processSample;
    using juce::dsp::LadderFilter<float>::updateSmoothers;
};

void Ladder_Juce_Block (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    JuceLadder ladder;
    ladder.prepare ({ rate, (juce::uint32) blockSize, 2 });
    ladder.setMode (juce::dsp::LadderFilterMode::LPF24);
    ladder.setCutoffFrequencyHz (1200.0f);
    ladder.setResonance (0.5f);
    runBlocks (state, [&] (Block& b) {
        float* channels[] = { b.left.data(), b.right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
        ladder.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

void Ladder_Ours_Stereo (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::LadderFilter ladder;
    ladder.prepare (rate);
    ladder.setMode (quillon::LadderFilter::Mode::LPF24);
    ladder.setCutoffFrequencyHz (1200.0f);
    ladder.setResonance (0.5f);
    runBlocks (state, [&] (Block& b) {
        ladder.processStereo (b.left.data(), b.right.data(), blockSize);
    });
}

// The voice's case: both channels always equal, so one channel stands for both.
void Ladder_Ours_Mono (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::LadderFilter ladder;
    ladder.prepare (rate);
    ladder.setMode (quillon::LadderFilter::Mode::LPF24);
    ladder.setCutoffFrequencyHz (1200.0f);
    ladder.setResonance (0.5f);
    runBlocks (state, [&] (Block& b) {
        ladder.processMono (b.left.data(), blockSize);
    });
}

// A cut-off moved at every sample, as modulation moves it.
void Ladder_Juce_Modulated (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    JuceLadder ladder;
    ladder.prepare ({ rate, (juce::uint32) blockSize, 2 });
    ladder.setMode (juce::dsp::LadderFilterMode::LPF24);
    ladder.setResonance (0.5f);
    runBlocks (state, [&] (Block& b) {
        for (int i = 0; i < blockSize; ++i)
        {
            ladder.setCutoffFrequencyHz (800.0f + (float) i);
            ladder.updateSmoothers();
            b.left[(size_t) i] = ladder.processSample (b.left[(size_t) i], 0);
            b.right[(size_t) i] = ladder.processSample (b.right[(size_t) i], 1);
        }
    });
}

void Ladder_Ours_Modulated (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::LadderFilter ladder;
    ladder.prepare (rate);
    ladder.setMode (quillon::LadderFilter::Mode::LPF24);
    ladder.setResonance (0.5f);
    runBlocks (state, [&] (Block& b) {
        auto filterState = ladder.getStereoState();

        for (int i = 0; i < blockSize; ++i)
        {
            ladder.setCutoffFrequencyHz (800.0f + (float) i);
            ladder.updateSmoothers();
            ladder.processStereoSample (b.left[(size_t) i], b.right[(size_t) i], filterState);
        }

        ladder.setStereoState (filterState);
    });
}

//==============================================================================
// Up, a gain on the oversampled signal (as the limiter's), and down.
void Oversampler_Juce (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing ((size_t) blockSize);
    runBlocks (state, [&] (Block& b) {
        float* channels[] = { b.left.data(), b.right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
        auto up = oversampler.processSamplesUp (block);
        up.multiplyBy (0.9f);
        oversampler.processSamplesDown (block);
    });
}

void Oversampler_Ours (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::HalfBandOversampler oversampler;
    std::vector<float> up ((size_t) blockSize * 4);
    runBlocks (state, [&] (Block& b) {
        oversampler.processSamplesUp (b.left.data(), b.right.data(), up.data(), blockSize);
        juce::FloatVectorOperations::multiply (up.data(), 0.9f, blockSize * 4);
        oversampler.processSamplesDown (up.data(), b.left.data(), b.right.data(), blockSize);
    });
}

//==============================================================================
/** The compressor as the rack sets it, pushed hard, with the engine's SIMD maths or the library's. */
void compressor (benchmark::State& state, bool exactMaths)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::ApproximateMaths::setExact (exactMaths);

    quillon::OrbCompressor unit;
    unit.setSampleRate (rate);
    unit.setTimeConstantForm (false);
    unit.setAttack (40.0f);
    unit.setTimes (20.0f);
    unit.setRatio (10.0f);
    unit.setThreshold (-30.0f);
    unit.setMakeupGain (4.0f);
    runBlocks (state, [&] (Block& b) {
        unit.processStereo (b.left.data(), b.right.data(), blockSize);
    });

    quillon::ApproximateMaths::setExact (false);
}

void Compressor_LibraryMaths (benchmark::State& state) { compressor (state, true); }
void Compressor (benchmark::State& state) { compressor (state, false); }

//==============================================================================
/** The rack's chorus at a wide mix, with its exact delay times (the library's maths) or not. */
void chorus (benchmark::State& state, bool exactMaths, bool silent)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::ApproximateMaths::setExact (exactMaths);

    quillon::MegaChorus unit;
    unit.setSampleRate (rate);
    unit.setMix (0.5f);
    unit.setLowpassFrequency (120.0f);
    const auto process = [&] (Block& b) { unit.processStereo (b.left.data(), b.right.data(), blockSize); };

    if (silent)
        runSilentBlocks (state, process);
    else
        runBlocks (state, process);

    quillon::ApproximateMaths::setExact (false);
}

void Chorus_LibraryMaths (benchmark::State& state) { chorus (state, true, false); }
void Chorus (benchmark::State& state) { chorus (state, false, false); }
void Chorus_Silent (benchmark::State& state) { chorus (state, false, true); }

//==============================================================================
/** The amp's six-stage waveshaper at a distortion of 1.9, optionally with its strength pushed per
    sample by a modulation row, with the library's arctangent or the engine's. */
void waveshaper (benchmark::State& state, bool exactMaths, bool modulated, bool silent)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::ApproximateMaths::setExact (exactMaths);

    BenchMatrix matrix;
    quillon::Waveshaper unit;
    unit.setSampleRate (rate);
    unit.setModulationMatrix (&matrix);
    unit.modulationRow = 15;
    unit.setAmount (1.9f);
    unit.reset();

    if (modulated)
        matrix.sweepRow (unit.modulationRow);

    const auto process = [&] (Block& b) { unit.processStereo (b.left.data(), b.right.data(), blockSize); };

    if (silent)
        runSilentBlocks (state, process);
    else
        runBlocks (state, process);

    quillon::ApproximateMaths::setExact (false);
}

void Waveshaper_LibraryMaths (benchmark::State& state) { waveshaper (state, true, false, false); }
void Waveshaper (benchmark::State& state) { waveshaper (state, false, false, false); }
void Waveshaper_Modulated_LibraryMaths (benchmark::State& state) { waveshaper (state, true, true, false); }
void Waveshaper_Modulated (benchmark::State& state) { waveshaper (state, false, true, false); }
void Waveshaper_Silent (benchmark::State& state) { waveshaper (state, false, false, true); }

//==============================================================================
/** The rack's low-pass/high-pass unit as the full patch sets it (low-pass 8 kHz with some
    resonance, high-pass 30 Hz), with or without an LFO on the low-pass cut-off. */
void lowpassHighpass (benchmark::State& state, bool modulated, bool silent, bool exactMaths = false)
{
    const juce::ScopedNoDenormals noDenormals;
    quillon::ApproximateMaths::setExact (exactMaths);

    BenchMatrix matrix;
    LowpassHighpass unit;
    unit.setModulationMatrix (&matrix);
    unit.lowpassCutoffRow = 25;
    unit.highpassCutoffRow = 26;
    unit.lowpassResonanceRow = 27;
    unit.highpassResonanceRow = 28;
    unit.setLowpassCutoff (8000.0f);
    unit.setLowpassResonance (0.3f);
    unit.setHighpassCutoff (30.0f);
    unit.setSampleRate (rate);

    if (modulated)
        matrix.sweepRow (unit.lowpassCutoffRow);

    const auto process = [&] (Block& b) { unit.processStereo (b.left.data(), b.right.data(), blockSize); };

    if (silent)
        runSilentBlocks (state, process);
    else
        runBlocks (state, process);

    quillon::ApproximateMaths::setExact (false);
}

void LowpassHighpass_Settled (benchmark::State& state) { lowpassHighpass (state, false, false); }
void LowpassHighpass_Modulated_LibraryMaths (benchmark::State& state) { lowpassHighpass (state, true, false, true); }
void LowpassHighpass_Modulated (benchmark::State& state) { lowpassHighpass (state, true, false); }
void LowpassHighpass_Silent (benchmark::State& state) { lowpassHighpass (state, false, true); }

/** A delay line read at a sweeping delay of 1 to 6 ms, a stretch of 48 samples at a time. */
void delayTaps (benchmark::State& state, bool ahead)
{
    quillon::InterpolatedDelay delay;
    delay.setSampleRate (rate);
    constexpr int stretch = 48;
    std::vector<double> delays ((size_t) blockSize);

    for (int i = 0; i < blockSize; ++i)
        delays[(size_t) i] = rate * (0.0035 + 0.0025 * std::sin (0.01 * i));

    Block b;
    float taps[stretch];

    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += stretch)
        {
            const int n = std::min (stretch, blockSize - start);
            const double* d = delays.data() + start;
            const float* in = b.left.data() + start;

            if (ahead && delay.tapAhead (d, taps, n))
            {
                delay.writeAhead (in, n);
            }
            else
            {
                for (int k = 0; k < n; ++k)
                {
                    taps[k] = delay.tap (d[k]);
                    delay.write (in[k]);
                }
            }

            benchmark::DoNotOptimize (taps);
        }
    }

    finish (state);
}

void DelayTaps_OneByOne (benchmark::State& state) { delayTaps (state, false); }
void DelayTaps_Ahead (benchmark::State& state) { delayTaps (state, true); }

//==============================================================================
/** The step sequencer played as a musician plays it: sixteen columns of two-note chords, a step
    every 750 samples (a 32nd at 120 BPM), and keys pressed and released inside the blocks, so
    the clock runs up to each key event before applying it. A cycle of 64 blocks repeats. */
void Sequencer_PlayedKeys (benchmark::State& state)
{
    quillon::SequencerSteps pattern;

    for (int column = 0; column < quillon::SequencerSteps::numColumns; ++column)
    {
        pattern.addStep (column, 24 - (column % 5), 0.6f, false);
        pattern.addStep (column, 12, 0.3f, false);
    }

    quillon::StepSequencer sequencer (pattern);
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.bpm = 120.0;
    position.timeSigDenominator = 4;
    sequencer.setSampleRate (rate);
    sequencer.setStepRate (16.0);
    sequencer.setNumberOfSteps (16.0);
    sequencer.setOn (true);

    constexpr int cycle = 64;
    std::vector<juce::MidiBuffer> keys ((size_t) cycle);
    juce::Random random (99);

    for (int block = 0; block < cycle; ++block)
    {
        const int key = 36 + block % 12;
        keys[(size_t) block].addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), random.nextInt (blockSize));
        keys[(size_t) block].addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (blockSize));

        if (block > 0)
            keys[(size_t) block].addEvent (juce::MidiMessage::noteOff (1, key - 1), random.nextInt (blockSize));
    }

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int block = 0;

    for (auto _ : state)
    {
        midi.clear();
        midi.addEvents (keys[(size_t) block], 0, -1, 0);
        benchmark::DoNotOptimize (sequencer.processBlock (midi, position, blockSize));
        block = (block + 1) % cycle;
    }

    finish (state);
}

} // namespace

BENCHMARK (Ladder_Juce_Block);
BENCHMARK (Ladder_Ours_Stereo);
BENCHMARK (Ladder_Ours_Mono);
BENCHMARK (Ladder_Juce_Modulated);
BENCHMARK (Ladder_Ours_Modulated);
BENCHMARK (Oversampler_Juce);
BENCHMARK (Oversampler_Ours);
BENCHMARK (Compressor_LibraryMaths);
BENCHMARK (Compressor);
BENCHMARK (Chorus_LibraryMaths);
BENCHMARK (Chorus);
BENCHMARK (Chorus_Silent);
BENCHMARK (DelayTaps_OneByOne);
BENCHMARK (DelayTaps_Ahead);
BENCHMARK (Waveshaper_LibraryMaths);
BENCHMARK (Waveshaper);
BENCHMARK (Waveshaper_Modulated_LibraryMaths);
BENCHMARK (Waveshaper_Modulated);
BENCHMARK (Waveshaper_Silent);
BENCHMARK (LowpassHighpass_Settled);
BENCHMARK (LowpassHighpass_Modulated_LibraryMaths);
BENCHMARK (LowpassHighpass_Modulated);
BENCHMARK (LowpassHighpass_Silent);
BENCHMARK (Sequencer_PlayedKeys);

BENCHMARK_MAIN();
