#include "engine/effects/HalfBandOversampler.h"
#include "engine/effects/LadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

// Our ladder filter and oversampler claim the same samples as the JUCE classes they replace. Each
// runs here side by side with its JUCE original on seeded random input, at the rates and block
// sizes a host uses, and every output sample must be bit-identical.

namespace
{

using Case = std::tuple<double, int>; // sample rate, block size

/** JUCE keeps the per-sample calls of its ladder filter protected. */
struct JuceLadder : juce::dsp::LadderFilter<float>
{
    using juce::dsp::LadderFilter<float>::processSample;
    using juce::dsp::LadderFilter<float>::updateSmoothers;
};

constexpr int numTestSamples = 30000;

/** Where the first difference is, or -1 when the two runs hold the same bits. */
int firstDifference (const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return i;

    return -1;
}

/** Random input for two channels: loud, quiet and silent stretches (silence from the start, so the
    filters' rest paths run too), and a stretch of values near the snap-to-zero threshold. */
std::vector<float> makeInput (juce::Random& random, int channel)
{
    std::vector<float> x ((size_t) numTestSamples);

    for (int i = 0; i < numTestSamples; ++i)
    {
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        float level = 0.0f;

        if (i >= 1500 && i < 12000)
            level = 2.5f;
        else if (i >= 12000 && i < 16000)
            level = 0.3f;
        else if (i >= 19000 && i < 21000)
            level = 2.0e-8f;
        else if (i >= 24000)
            level = 0.8f;

        x[(size_t) i] = level * (noise + 0.3f * (float) std::sin (0.013 * i * (channel + 1)));
    }

    return x;
}

//==============================================================================
/** Settings that change at random times, sometimes held long enough for the glides to settle. */
struct LadderSettings
{
    float cutoff = 1000.0f, resonance = 0.5f, drive = 1.0f;
    int nextChange = 0;

    bool advance (juce::Random& random, int position)
    {
        if (position < nextChange)
            return false;

        cutoff = 20.0f * std::pow (1000.0f, random.nextFloat());
        resonance = random.nextFloat();
        drive = 1.0f + 4.0f * random.nextFloat();
        nextChange = position + 1 + random.nextInt (9000);
        return true;
    }

    /** Sends the settings to a filter; JUCE's and ours answer the same calls. */
    template <typename Filter>
    void applyTo (Filter& filter) const
    {
        filter.setCutoffFrequencyHz (cutoff);
        filter.setResonance (resonance);
        filter.setDrive (drive);
    }
};

/** JUCE's ladder and ours, prepared alike and set to the same mode. */
void prepareBoth (JuceLadder& juce, quillon::LadderFilter& ours, double rate, juce::dsp::LadderFilterMode mode)
{
    juce.prepare ({ rate, 4096, 2 });
    juce.setMode (mode);
    ours.prepare (rate);
    ours.setMode (mode);
}

/** The filter's settings change at every sample within these stretches, as under modulation. */
bool isModulatedStretch (int position)
{
    return (position >= 8000 && position < 9500) || (position >= 26000 && position < 27000);
}

::testing::AssertionResult sameBits (const float* ours, const float* juce, int n, int position, const char* what, int mode)
{
    const int at = firstDifference (ours, juce, n);

    if (at < 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << what << ", mode " << mode << ": sample " << position + at
                                         << " is " << ours[at] << " here and " << juce[at] << " in JUCE";
}

const std::vector<juce::dsp::LadderFilterMode> allModes { juce::dsp::LadderFilterMode::LPF12, juce::dsp::LadderFilterMode::HPF12,
                                                          juce::dsp::LadderFilterMode::BPF12, juce::dsp::LadderFilterMode::LPF24,
                                                          juce::dsp::LadderFilterMode::HPF24, juce::dsp::LadderFilterMode::BPF24 };

} // namespace

//==============================================================================
class LadderEquivalence : public ::testing::TestWithParam<Case>
{};

// Both channels through the block call, and through the per-sample calls while the settings move
// at every sample, as the low-pass/high-pass unit drives it.
TEST_P (LadderEquivalence, StereoMatchesJuceSampleForSample)
{
    const auto [rate, blockSize] = GetParam();
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block

    for (auto mode : allModes)
    {
        juce::Random random (4711 + (int) mode);
        const auto left = makeInput (random, 0), right = makeInput (random, 1);

        JuceLadder juce;
        quillon::LadderFilter ours;
        prepareBoth (juce, ours, rate, mode);

        std::vector<float> juceLeft (left), juceRight (right), ourLeft (left), ourRight (right);
        LadderSettings settings;

        for (int start = 0; start < numTestSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numTestSamples - start);
            const auto apply = [&] {
                settings.applyTo (juce);
                settings.applyTo (ours);
            };

            if (isModulatedStretch (start))
            {
                // Both channels through a state held outside the filter, as the low-pass/high-pass
                // unit runs it.
                auto state = ours.getStereoState();

                for (int i = start; i < start + n; ++i)
                {
                    settings.cutoff *= 0.999f + 0.002f * random.nextFloat();
                    settings.resonance = juce::jlimit (0.0f, 1.0f, settings.resonance + 0.01f * (random.nextFloat() - 0.5f));
                    apply();

                    juce.updateSmoothers();
                    juceLeft[(size_t) i] = juce.processSample (juceLeft[(size_t) i], 0);
                    juceRight[(size_t) i] = juce.processSample (juceRight[(size_t) i], 1);
                    ours.updateSmoothers();
                    ours.processStereoSample (ourLeft[(size_t) i], ourRight[(size_t) i], state);
                }

                ours.setStereoState (state);
            }
            else
            {
                if (settings.advance (random, start))
                    apply();

                float* channels[] = { juceLeft.data() + start, juceRight.data() + start };
                juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
                juce.process (juce::dsp::ProcessContextReplacing<float> (block));
                ours.processStereo (ourLeft.data() + start, ourRight.data() + start, n);
            }

            ASSERT_TRUE (sameBits (ourLeft.data() + start, juceLeft.data() + start, n, start, "left", (int) mode));
            ASSERT_TRUE (sameBits (ourRight.data() + start, juceRight.data() + start, n, start, "right", (int) mode));
        }
    }
}

// One channel alone stands for JUCE's two channels fed the same signal, as in the voice.
TEST_P (LadderEquivalence, MonoMatchesBothJuceChannelsOfTheSameSignal)
{
    const auto [rate, blockSize] = GetParam();
    const juce::ScopedNoDenormals noDenormals;

    for (auto mode : allModes)
    {
        juce::Random random (815 + (int) mode);
        const auto input = makeInput (random, 0);

        JuceLadder juce;
        quillon::LadderFilter ours;
        prepareBoth (juce, ours, rate, mode);

        std::vector<float> juceLeft (input), juceRight (input), ourOutput (input);
        LadderSettings settings;

        for (int start = 0; start < numTestSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numTestSamples - start);

            if (isModulatedStretch (start))
            {
                // One channel through a state held outside the filter, as the voice runs it.
                auto state = ours.getState (0);

                for (int i = start; i < start + n; ++i)
                {
                    settings.cutoff *= 0.999f + 0.002f * random.nextFloat();
                    juce.setCutoffFrequencyHz (settings.cutoff);
                    ours.setCutoffFrequencyHz (settings.cutoff);

                    juce.updateSmoothers();
                    juceLeft[(size_t) i] = juce.processSample (juceLeft[(size_t) i], 0);
                    juceRight[(size_t) i] = juce.processSample (juceRight[(size_t) i], 1);
                    ours.updateSmoothers();
                    ourOutput[(size_t) i] = ours.processSample (ourOutput[(size_t) i], state);
                }

                ours.setState (0, state);
            }
            else
            {
                if (settings.advance (random, start))
                {
                    settings.applyTo (juce);
                    settings.applyTo (ours);
                }

                float* channels[] = { juceLeft.data() + start, juceRight.data() + start };
                juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
                juce.process (juce::dsp::ProcessContextReplacing<float> (block));
                ours.processMono (ourOutput.data() + start, n);
            }

            ASSERT_TRUE (sameBits (ourOutput.data() + start, juceLeft.data() + start, n, start, "mono against left", (int) mode));
            ASSERT_TRUE (sameBits (ourOutput.data() + start, juceRight.data() + start, n, start, "mono against right", (int) mode));
        }
    }
}

// A reset and a new rate clear the states and snap the glides to their targets in both.
TEST (LadderEquivalenceOnce, ResetAndNewRateMatchJuce)
{
    JuceLadder juce;
    quillon::LadderFilter ours;
    juce.prepare ({ 44100.0, 512, 2 });
    ours.prepare (44100.0);

    // A drive worked out at run time: a compiler may fold the power behind a constant drive (the
    // constructors' 1.2) into a value a unit in the last place away from the library's.
    const float drive = 1.0f + juce::Random (5).nextFloat();
    juce.setDrive (drive);
    ours.setDrive (drive);

    for (auto mode : { juce::dsp::LadderFilterMode::LPF24, juce::dsp::LadderFilterMode::HPF24 })
    {
        juce.setMode (mode);
        ours.setMode (mode);
        juce::Random random (99);
        std::vector<float> a (2048), b (2048), c (2048), d (2048);

        for (int round = 0; round < 4; ++round)
        {
            for (size_t i = 0; i < a.size(); ++i)
                a[i] = b[i] = c[i] = d[i] = random.nextFloat() - 0.5f;

            juce.setCutoffFrequencyHz (200.0f + 3000.0f * (float) round);
            ours.setCutoffFrequencyHz (200.0f + 3000.0f * (float) round);
            juce.setResonance (0.25f * (float) round);
            ours.setResonance (0.25f * (float) round);

            float* channels[] = { a.data(), b.data() };
            juce::dsp::AudioBlock<float> block (channels, 2, a.size());
            juce.process (juce::dsp::ProcessContextReplacing<float> (block));
            ours.processStereo (c.data(), d.data(), (int) c.size());

            ASSERT_EQ (firstDifference (c.data(), a.data(), (int) a.size()), -1) << "round " << round;
            ASSERT_EQ (firstDifference (d.data(), b.data(), (int) b.size()), -1) << "round " << round;

            if (round == 1)
            {
                juce.reset();
                ours.reset();
            }
            else if (round == 2)
            {
                juce.prepare ({ 96000.0, 512, 2 });
                ours.prepare (96000.0);
            }
        }
    }
}

//==============================================================================
class OversamplerEquivalence : public ::testing::TestWithParam<Case>
{};

// Up, a gain change on the oversampled signal (as the limiter makes), and down: the oversampled
// samples and the output match JUCE's two-times polyphase IIR oversampler at maximum quality.
TEST_P (OversamplerEquivalence, UpAndDownMatchJuceSampleForSample)
{
    const auto [rate, blockSize] = GetParam();
    const juce::ScopedNoDenormals noDenormals;

    juce::dsp::Oversampling<float> juce (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    juce.initProcessing (4096);
    quillon::HalfBandOversampler ours;

    EXPECT_NEAR (ours.getLatencyInSamples(), juce.getLatencyInSamples(), 1.0e-3);

    juce::Random random (2024);
    auto left = makeInput (random, 0), right = makeInput (random, 1);

    // A tone whose pitch depends on the rate, over the noise.
    for (int i = 0; i < numTestSamples; ++i)
    {
        const auto tone = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate);
        left[(size_t) i] += left[(size_t) i] != 0.0f ? tone : 0.0f;
        right[(size_t) i] -= right[(size_t) i] != 0.0f ? tone : 0.0f;
    }

    std::vector<float> juceLeft (left), juceRight (right), ourLeft (left), ourRight (right);
    std::vector<float> oversampled (4 * 4096);

    for (int start = 0; start < numTestSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numTestSamples - start);

        if (start >= 17000 && start - blockSize < 17000)
        {
            juce.reset();
            ours.reset();
        }

        float* channels[] = { juceLeft.data() + start, juceRight.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        auto up = juce.processSamplesUp (block);
        ours.processSamplesUp (left.data() + start, right.data() + start, oversampled.data(), n);

        for (int j = 0; j < 2 * n; ++j)
        {
            const float gain = 0.6f + 0.4f * (float) std::cos (0.001 * (2 * start + j));

            for (int ch = 0; ch < 2; ++ch)
            {
                auto& theirs = up.getChannelPointer ((size_t) ch)[j];
                auto& mine = oversampled[(size_t) (2 * j + ch)];
                ASSERT_EQ (std::memcmp (&theirs, &mine, sizeof (float)), 0)
                    << "oversampled sample " << 2 * start + j << ", channel " << ch << ": " << mine << " here, " << theirs << " in JUCE";
                theirs *= gain;
                mine *= gain;
            }
        }

        juce.processSamplesDown (block);
        ours.processSamplesDown (oversampled.data(), ourLeft.data() + start, ourRight.data() + start, n);

        ASSERT_TRUE (sameBits (ourLeft.data() + start, juceLeft.data() + start, n, start, "left", 0));
        ASSERT_TRUE (sameBits (ourRight.data() + start, juceRight.data() + start, n, start, "right", 0));
    }
}

static std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::to_string ((int) std::get<0> (info.param)) + "Hz_" + std::to_string (std::get<1> (info.param)) + "Samples";
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, LadderEquivalence,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (1, 7, 64, 512, 4096)),
                          caseName);
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, OversamplerEquivalence,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (1, 7, 64, 512, 4096)),
                          caseName);
