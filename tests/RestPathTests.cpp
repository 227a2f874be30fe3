#include "bench/BenchmarkPatches.h"
#include "engine/Silence.h"
#include "engine/effects/Amp.h"
#include "engine/effects/LowpassHighpass.h"
#include "engine/effects/MegaChorus.h"
#include "engine/effects/MultiEQ.h"
#include "engine/effects/OrbCompressor.h"
#include "engine/effects/QuillonLimiter.h"
#include "support/Signals.h"
#include "support/TestMatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace vorlune::test;
using quillon::Silence;

// Every unit has a rest path: silence into a unit whose state has died away to exact zeros skips
// the processing but must give the very bits the processing gives (the sign of each zero
// included), and leave the unit exactly as the processing would, so that the sound after any
// silence is the same. Each test renders the same input twice, with the rest paths on and off, and
// compares every bit; the count of rest-path blocks shows that the silence did reach them.

namespace
{

constexpr double rate = 48000.0;

/** Turns the rest paths on or off for a scope, with their blocks counted. */
struct RestPaths
{
    explicit RestPaths (bool on)
    {
        Silence::setRestPathsEnabled (on);
        Silence::setRestCounting (true);
    }

    ~RestPaths()
    {
        Silence::setRestPathsEnabled (true);
        Silence::setRestCounting (false);
    }
};

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** A stretch of the input: blocks of sound or of zeros of a given pattern of signs. */
struct Stretch
{
    enum Kind
    {
        sound,
        positiveZeros,
        negativeZeros,
        oppositeZeros, // +0 left, -0 right
        mixedZeros     // signs changing within the block
    };

    Kind kind;
    int numBlocks;
};

/** What a run left: every output bit, and how many rest-path blocks each stretch took. */
struct Run
{
    std::vector<std::uint32_t> bits;
    std::vector<long long> restsPerStretch;
};

/** Feeds the stretches to process (left, right, n) in blocks; sound is seeded noise over a low
    sine, amplitude given. */
template <typename Process>
Run runStretches (Process&& process, const std::vector<Stretch>& stretches, int blockSize, float amplitude)
{
    const juce::ScopedNoDenormals noDenormals; // as the processor's callback: tails flush to zero
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    juce::Random random (27);
    Run run;
    int position = 0;

    for (const auto& stretch : stretches)
    {
        const auto restsBefore = Silence::getRestCount();

        for (int b = 0; b < stretch.numBlocks; ++b, position += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (position + i) / rate;

                switch (stretch.kind)
                {
                    case Stretch::sound:
                        left[(size_t) i] = amplitude * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) + 0.4 * (random.nextFloat() - 0.5f));
                        right[(size_t) i] = amplitude * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.5 * t) + 0.4 * (random.nextFloat() - 0.5f));
                        break;
                    case Stretch::positiveZeros:
                        left[(size_t) i] = right[(size_t) i] = 0.0f;
                        break;
                    case Stretch::negativeZeros:
                        left[(size_t) i] = right[(size_t) i] = -0.0f;
                        break;
                    case Stretch::oppositeZeros:
                        left[(size_t) i] = 0.0f;
                        right[(size_t) i] = -0.0f;
                        break;
                    case Stretch::mixedZeros:
                        left[(size_t) i] = (i / 3) % 2 == 0 ? 0.0f : -0.0f;
                        right[(size_t) i] = i % 2 == 0 ? -0.0f : 0.0f;
                        break;
                }
            }

            process (left.data(), right.data(), blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                run.bits.push_back (bitsOf (left[(size_t) i]));
                run.bits.push_back (bitsOf (right[(size_t) i]));
            }
        }

        run.restsPerStretch.push_back (Silence::getRestCount() - restsBefore);
    }

    return run;
}

/** The index of the first differing output sample, or -1. */
long firstDifference (const Run& a, const Run& b)
{
    if (a.bits.size() != b.bits.size())
        return 0;

    for (size_t i = 0; i < a.bits.size(); ++i)
        if (a.bits[i] != b.bits[i])
            return (long) i / 2;

    return -1;
}

//==============================================================================
/** A unit as the rack sets it, on a matrix whose routes read 0 (as while the voice rests) or hold
    another value throughout. */
struct UnitCase
{
    const char* name;
    std::function<std::unique_ptr<quillon::AudioComponent> (TestMatrix&)> make;
    int restsPerBlock;         // rest paths a block of the unit takes (the amp has two)
    bool restsOnNegativeZeros; // the limiter's oversampler rests on +0 only
    bool restsOnMixedZeros;    // the equaliser and the chorus need one zero throughout a block
    float amplitude = 0.8f;    // kept under the limiter's threshold, whose release would take long
};

std::unique_ptr<MultiEQ> makeEqualiser (const std::vector<std::array<double, 3>>& bands) // Hz, dB, Q
{
    auto unit = std::make_unique<MultiEQ> (20.0, 20000.0, -18.0, 18.0);
    unit->setSampleRate (rate);

    for (int b = 0; b < (int) bands.size(); ++b)
    {
        unit->setBandFrequencyHz (b, bands[(size_t) b][0]);
        unit->setBandGainDb (b, bands[(size_t) b][1]);
        unit->setBandBandwidth (b, (float) bands[(size_t) b][2]);
    }

    return unit;
}

const UnitCase unitCases[] = {
    { "Amp",
      [] (TestMatrix& matrix) {
          auto amp = std::make_unique<Amp>();
          amp->setModulationMatrix (&matrix);
          amp->overdrive.modulationRow = 14;
          amp->waveshaper.modulationRow = 15;
          matrix.fillRow (14, 0.1f);
          matrix.fillRow (15, 0.0f);
          amp->setDriveAmount (2.0f);
          amp->setDistortionAmount (1.9f);
          amp->reset();
          return amp;
      },
      2, true, true },
    { "Compressor",
      [] (TestMatrix& matrix) {
          auto unit = std::make_unique<quillon::OrbCompressor>();
          unit->setModulationMatrix (&matrix);
          unit->thresholdRow = 16;
          unit->makeupRow = 17;
          matrix.fillRow (16, 0.0f);
          matrix.fillRow (17, 0.1f);
          unit->setSampleRate (rate);
          unit->setTimeConstantForm (false);
          unit->setAttack (40.0f);
          unit->setTimes (20.0f);
          unit->setThreshold (-30.0f);
          unit->setMakeupGain (4.0f);
          return unit;
      },
      1, true, true },
    // The band above a quarter of the rate first: on -0 its states cycle through zeros of both
    // signs instead of settling on one pattern.
    { "Equaliser", [] (TestMatrix&) { return makeEqualiser ({ { 15000.0, 5.0, 1.5 }, { 80.0, 6.0, 0.7 }, { 1000.0, -4.0, 2.0 } }); },
      1, true, false },
    { "Chorus",
      [] (TestMatrix& matrix) {
          auto unit = std::make_unique<quillon::MegaChorus>();
          unit->setModulationMatrix (&matrix);
          unit->rateRow = 18;
          unit->depthRow = 19;
          unit->mixRow = 20;
          unit->lowpassRow = 21;
          matrix.fillRow (18, 0.0f);
          matrix.fillRow (19, 0.0f);
          matrix.fillRow (20, 0.0f);
          matrix.fillRow (21, 0.001f);
          unit->setRate (0.8f);
          unit->setDepth (8.0f);
          unit->setMix (0.45f);
          unit->setLowpassFrequency (120.0f);
          unit->setSampleRate (rate);
          return unit;
      },
      1, true, false },
    { "LowpassHighpass",
      [] (TestMatrix& matrix) {
          auto unit = std::make_unique<LowpassHighpass>();
          unit->setModulationMatrix (&matrix);
          unit->lowpassCutoffRow = 22;
          unit->highpassCutoffRow = 23;
          matrix.fillRow (22, 0.4f);
          matrix.fillRow (23, 0.0f);
          unit->setLowpassCutoff (6000.0f);
          unit->setLowpassResonance (0.5f);
          unit->setHighpassCutoff (40.0f);
          unit->setHighpassResonance (0.3f);
          unit->setSampleRate (rate);
          return unit;
      },
      1, true, true },
    { "Limiter",
      [] (TestMatrix&) {
          auto unit = std::make_unique<QuillonLimiter>();
          unit->prepare ((float) rate);
          unit->setThreshold (-0.2f);
          unit->enabled = true;
          return unit;
      },
      1, false, false, 0.5f },
};

} // namespace

class UnitRestPath : public ::testing::TestWithParam<UnitCase>
{};

// A fresh unit rests at once; after sound, once its tail has died away. Then zeros of every
// pattern of signs, sound again and silence again: the same bits with and without the rest path.
TEST_P (UnitRestPath, SilenceGivesTheBitsOfFullProcessing)
{
    const auto& c = GetParam();
    constexpr int blockSize = 512;
    constexpr int tailBlocks = (int) (10.0 * rate) / blockSize; // the slowest tail, the compressor's follower, dies in about 8 s
    const std::vector<Stretch> stretches { { Stretch::positiveZeros, 10 }, { Stretch::sound, 40 }, { Stretch::positiveZeros, tailBlocks }, { Stretch::positiveZeros, 100 }, { Stretch::negativeZeros, 40 }, { Stretch::oppositeZeros, 40 }, { Stretch::mixedZeros, 10 }, { Stretch::sound, 20 }, { Stretch::positiveZeros, tailBlocks }, { Stretch::positiveZeros, 100 } };

    const auto render = [&c, &stretches] (bool restPaths) {
        const RestPaths paths (restPaths);
        TestMatrix matrix;
        auto unit = c.make (matrix);
        return runStretches ([&unit] (float* l, float* r, int n) { unit->processStereo (l, r, n); }, stretches, blockSize, c.amplitude);
    };

    const auto full = render (false);
    const auto rested = render (true);

    EXPECT_EQ (firstDifference (rested, full), -1) << c.name << ": the first sample whose bits differ";
    EXPECT_EQ (full.restsPerStretch[3], 0) << "with the rest paths off";

    const auto& rests = rested.restsPerStretch;
    EXPECT_GT (rests[0], 0) << c.name << " rests from the start";
    EXPECT_EQ (rests[3], 100 * c.restsPerBlock) << c.name << " rests once its tail has died away";
    EXPECT_EQ (rests[4] > 0, c.restsOnNegativeZeros) << c.name << " on -0";
    EXPECT_EQ (rests[5] > 0, c.restsOnNegativeZeros) << c.name << " on +0 left, -0 right";
    EXPECT_EQ (rests[6] > 0, c.restsOnMixedZeros) << c.name << " on signs mixed within a block";
    EXPECT_EQ (rests[9], 100 * c.restsPerBlock) << c.name << " rests again after the second sound";
}

INSTANTIATE_TEST_SUITE_P (RackUnits, UnitRestPath, ::testing::ValuesIn (unitCases),
                          [] (const ::testing::TestParamInfo<UnitCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
struct ProcessorCase
{
    const char* name;
    const char* order;
    int blockSize;
};

class ProcessorRestPath : public ::testing::TestWithParam<ProcessorCase>
{};

// The full patch plays a bar of the bass line, falls silent for 12 s (every tail dies away, the
// compressor's last) and plays again: with and without the rest paths, the same bits from the
// first sample to the last, the note after the silence included. The orders put the amp (whose
// inverting stages turn +0 into -0) first, last and between.
TEST_P (ProcessorRestPath, NoteAfterSilenceIsBitIdenticalWithAndWithoutRestPaths)
{
    const auto& c = GetParam();
    const int bar = (int) (2.0 * rate);
    const int silence = (int) (12.0 * rate);
    const int total = bar + silence + bar;

    const auto render = [&] (bool restPaths, long long& restsNearTheEnd) {
        const RestPaths paths (restPaths);
        const auto sample = vorlune::bench::writeKickSample (juce::File::createTempFile (".wav"));
        _Vorlune2AudioProcessor p;
        const bool loaded = vorlune::bench::applyPatch (p, 4, sample);
        sample.deleteFile();
        EXPECT_TRUE (loaded);
        p.getPluginState().getEffectRackOrder ("fxOrder")->setFromString (c.order);
        p.setPlayConfigDetails (2, 2, rate, c.blockSize);
        p.prepareToPlay (rate, c.blockSize);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        std::vector<std::uint32_t> bits;
        long long restsBefore = 0;

        for (int pos = 0; pos < total; pos += c.blockSize)
        {
            const int n = juce::jmin (c.blockSize, total - pos);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            juce::MidiBuffer events;
            vorlune::bench::addBassLineEvents (events, pos, n, rate);
            midi.clear();

            // The bass line in the first and the last bar; its note-offs go through everywhere.
            for (const auto m : events)
                if (! m.getMessage().isNoteOn() || pos + m.samplePosition < bar || pos + m.samplePosition >= bar + silence)
                    midi.addEvent (m.getMessage(), m.samplePosition);

            if (pos >= bar + silence - (int) rate && restsBefore == 0)
                restsBefore = Silence::getRestCount();

            p.processBlock (block, midi);

            if (pos < bar + silence && pos + n > bar + silence - (int) rate / 2)
                restsNearTheEnd = Silence::getRestCount() - restsBefore;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    bits.push_back (bitsOf (block.getSample (ch, i)));
        }

        return bits;
    };

    long long restsWithout = 0, restsWith = 0;
    const auto full = render (false, restsWithout);
    const auto rested = render (true, restsWith);

    ASSERT_EQ (full.size(), rested.size());
    long first = -1;

    for (size_t i = 0; i < full.size() && first < 0; ++i)
        if (full[i] != rested[i])
            first = (long) i;

    EXPECT_EQ (first, -1) << c.name << ": the first output value whose bits differ";
    EXPECT_EQ (restsWithout, 0);
    EXPECT_GT (restsWith, 0) << c.name << ": the silence reaches the rest paths";

    // In the default order every one of the seven rest paths takes every block of the silence's
    // last half second.
    if (std::string (c.order) == "0,1,2,3,4")
    {
        EXPECT_GE (restsWith, 7 * ((int) rate / 2 / c.blockSize)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Orders, ProcessorRestPath,
                          ::testing::Values (ProcessorCase { "DefaultOrder", "0,1,2,3,4", 512 },
                                             ProcessorCase { "AmpLast", "4,3,2,1,0", 512 },
                                             ProcessorCase { "MixedOrderOddBlocks", "2,0,4,3,1", 33 }),
                          [] (const ::testing::TestParamInfo<ProcessorCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// The bits decide silence: a denormal or a NaN is sound; -0 is silence; one zero throughout means
// the same bits throughout. Lengths that leave a tail after the four-at-a-time loops.
TEST (Silence, TellsZerosByTheirBits)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        bool silent, oneZero;
    };

    const auto denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<Case> cases {
        { "+0 throughout", std::vector<float> (37, 0.0f), true, true },
        { "-0 throughout", std::vector<float> (37, -0.0f), true, true },
        { "+0 and -0", { 0.0f, -0.0f, 0.0f }, true, false },
        { "a denormal at the end", [&] { std::vector<float> v (37, 0.0f); v.back() = denormal; return v; }(), false, false },
        { "a NaN in the middle", [] { std::vector<float> v (40, 0.0f); v[20] = std::numeric_limits<float>::quiet_NaN(); return v; }(), false, false },
        { "a -0 after the loop", [] { std::vector<float> v (19, 0.0f); v[18] = -0.0f; return v; }(), true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Silence::isSilent (c.samples.data(), (int) c.samples.size()), c.silent) << c.name;
        EXPECT_EQ (Silence::isOneZero (c.samples.data(), (int) c.samples.size()), c.oneZero) << c.name;
    }

    EXPECT_TRUE (Silence::isSilent (nullptr, 0)) << "no samples";
    EXPECT_FALSE (Silence::isOneZero (nullptr, 0)) << "no samples";
}
