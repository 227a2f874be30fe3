/*
 * Tests QuillonLimiter at 44.1, 48 and 96 kHz: peak limits, unity gain below the threshold,
 * release timing, reported latency, non-finite and huge input, block-size independence and a
 * bit-exact match with a reference loop. Each test gets a fresh limiter from makeLimiter and
 * synthesizes stereo buffers through generate from a per-sample function. The buffers are
 * processed in place in blocks, then measured through peakOf, the limiter's envelope and threshold
 * getters, a phase estimate, or plain equality. Tests that need another threshold, release or
 * enabled state set it after makeLimiter. PlainLimiter repeats the limiting as a per-sample loop
 * on JUCE's 2× oversampler, so the limiter's output can be compared against it sample for sample.
 */
#include "engine/effects/QuillonLimiter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{

//==============================================================================
constexpr float ceilingDb = -0.2f;
// The ceiling as a linear gain: 10^(−0.2/20) ≈ 0.97724. The tests expect the envelope to rest
// exactly at this value.
const double ceilingGain = std::pow (10.0, ceilingDb / 20.0);

struct Stereo
{
    std::vector<float> left, right;
};

// For each i, the left sample is requested before the right one. A stateful source such as the
// noise generator therefore alternates its draws between the channels in that order.
Stereo generate (int n, const std::function<float (int, int)>& sampleAt)
{
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };

    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] = sampleAt (i, 0);
        s.right[(size_t) i] = sampleAt (i, 1);
    }

    return s;
}

// The phase comes from the sample index, so both channels get the same sine. The amplitude is not
// clipped: 4.0 is +12 dB over full scale.
std::function<float (int, int)> sineAt (double frequency, double sampleRate, float amplitude)
{
    return [=] (int i, int) {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    };
}

void run (QuillonLimiter& limiter, Stereo& s, int blockSize = 512)
{
    vorlune::test::processInBlocks (limiter, s.left, s.right, blockSize);
}

// Returns the largest absolute sample of either channel in [from, to). The end is clamped to the
// buffer length, so a window that runs past the end just gets shorter, and an empty range gives 0.
float peakOf (const Stereo& s, size_t from, size_t to)
{
    float peak = 0.0f;

    for (size_t i = from; i < std::min (to, s.left.size()); ++i)
        peak = std::max ({ peak, std::abs (s.left[i]), std::abs (s.right[i]) });

    return peak;
}

// The threshold is set before prepare.
void makeLimiter (QuillonLimiter& limiter, double sampleRate)
{
    limiter.enabled = true;
    limiter.setThreshold (ceilingDb);
    limiter.prepare ((float) sampleRate);
}

class Limiter : public ::testing::TestWithParam<double>
{};

//==============================================================================
struct Material
{
    const char* name;
    std::function<std::function<float (int, int)> (double)> make;
    // How many dB above ceilingDb the measured peak may reach for this material.
    double allowedOvershootDb;
};

/** Peaks after the first 10 ms, against the ceiling. Band-limited material stays under it; material
    with edges or energy up to the top of the band overshoots by the ringing of the down-sampling
    filter, which runs after the gain (the processor's final clip at ±0.9999 takes that). */
TEST_P (Limiter, PeaksStayUnderTheCeilingOnHardMaterial)
{
    const double rate = GetParam();

    const Material materials[] = {
        { "full-scale sine 1 kHz", [] (double sr) { return sineAt (1000.0, sr, 1.0f); }, 0.001 },
        { "+12 dB sine 60 Hz", [] (double sr) { return sineAt (60.0, sr, 4.0f); }, 0.001 },
        { "sine near a quarter of the rate (peaks between samples)", [] (double sr) { return sineAt (sr * 0.2471, sr, 1.0f); }, 0.001 },
        { "clicks of 10 over a quiet sine", [] (double sr) {
             return std::function<float (int, int)> ([sr] (int i, int channel) {
                 // The left channel clicks at every multiple of 4410 samples and the right channel
                 // 7 samples later, so the two channels never click on the same sample.
                 if (i % 4410 == channel * 7)
                     return 10.0f;

                 return 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 55.0 * i / sr);
             });
         },
          0.001 },
        { "+12 dB square 110 Hz", [] (double sr) {
             // The fractional position within each 110 Hz cycle picks +4 for the first half and −4
             // for the second. At 44.1 kHz one cycle is about 400.9 samples.
             return std::function<float (int, int)> ([sr] (int i, int) { return std::fmod (i * 110.0 / sr, 1.0) < 0.5 ? 4.0f : -4.0f; });
         },
          0.3 },
        { "+12 dB white noise, independent channels", [] (double) {
             // The lambda is not mutable, so it cannot advance a generator captured by value. It
             // advances a shared one through the pointer instead, and the fixed seed makes each
             // run repeatable.
             auto random = std::make_shared<std::mt19937> (1234);
             return std::function<float (int, int)> ([random] (int, int) { return std::uniform_real_distribution<float> (-4.0f, 4.0f) (*random); });
         },
          2.0 },
    };

    for (const auto& m : materials)
    {
        QuillonLimiter limiter;
        makeLimiter (limiter, rate);

        auto s = generate ((int) rate, m.make (rate));
        run (limiter, s);

        // Peaks in the first 10 ms (441 samples at 44.1 kHz) are left out of the measurement.
        const auto settle = (size_t) (rate * 0.01);
        const double peakDb = juce::Decibels::gainToDecibels ((double) peakOf (s, settle, s.left.size()));

        EXPECT_LE (peakDb, ceilingDb + m.allowedOvershootDb) << m.name << " at " << rate;

        for (size_t i = 0; i < s.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (s.left[i]) && std::isfinite (s.right[i])) << m.name << " sample " << i;
    }
}

TEST_P (Limiter, FullScaleSineSettlesAtTheCeilingAndQuietSignalsPassAtUnityGain)
{
    const double rate = GetParam();

    struct Case
    {
        const char* name;
        float amplitude;
        float thresholdDb;
        double expectedPeakDb;
    };

    // The two expected levels below the ceiling are the unchanged input levels: 20·log10(0.5) =
    // −6.0206 and 20·log10(0.966) ≈ −0.3012.
    for (auto c : { Case { "full scale, -0.2 dB", 1.0f, ceilingDb, ceilingDb },
                    Case { "+6 dB, -0.2 dB", 2.0f, ceilingDb, ceilingDb },
                    Case { "full scale, -6 dB", 1.0f, -6.0f, -6.0 },
                    Case { "-6 dB, under the ceiling", 0.5f, ceilingDb, -6.0206 },
                    Case { "-0.3 dB, just under the ceiling", 0.966f, ceilingDb, -0.3012 } })
    {
        QuillonLimiter limiter;
        makeLimiter (limiter, rate);
        limiter.setThreshold (c.thresholdDb);

        auto s = generate ((int) (rate * 0.5), sineAt (997.0, rate, c.amplitude));
        run (limiter, s);

        // The peak is measured only over the second quarter second, after the gain has settled.
        const double peakDb = juce::Decibels::gainToDecibels ((double) peakOf (s, (size_t) (rate * 0.25), s.left.size()));
        EXPECT_NEAR (peakDb, c.expectedPeakDb, 0.02) << c.name << " at " << rate;

        // For inputs below the threshold gain, such as 0.966 < 0.9772, the envelope must never
        // have moved off the threshold at all.
        if (c.amplitude < limiter.getThresholdGain())
        {
            EXPECT_EQ (limiter.getEnvelope(), limiter.getThresholdGain()) << c.name << ": no gain reduction at all";
        }
    }
}

TEST_P (Limiter, SilenceInSilenceOut)
{
    QuillonLimiter limiter;
    makeLimiter (limiter, GetParam());

    auto s = generate (20000, [] (int, int) { return 0.0f; });
    run (limiter, s);

    EXPECT_EQ (peakOf (s, 0, s.left.size()), 0.0f);
    EXPECT_EQ (limiter.getEnvelope(), ceilingGain);
}

TEST_P (Limiter, GainRecoversWithAOneSecondTimeConstant)
{
    const double rate = GetParam();
    constexpr double frequency = 200.0;

    QuillonLimiter limiter;
    makeLimiter (limiter, rate);

    // 50 ms at +6 dB, then a steady -6 dB sine whose level shows the gain as it recovers.
    const int burst = (int) (rate * 0.05);
    auto s = generate ((int) (rate * 3.0), [&] (int i, int channel) {
        // The amplitude switches from 2.0 to 0.5 at sample `burst`, which is 2205 samples at 44.1
        // kHz.
        return sineAt (frequency, rate, i < burst ? 2.0f : 0.5f) (i, channel);
    });

    run (limiter, s);

    // The envelope at time t (after the burst) from the output level: level = 0.5 × T / envelope.
    auto envelopeAt = [&] (double seconds) {
        const auto centre = (size_t) (burst + seconds * rate);
        // One 200 Hz period (220 samples at 44.1 kHz), so the window spans two periods and always
        // contains a full peak.
        const auto halfWindow = (size_t) (rate / frequency);
        const double level = peakOf (s, centre - halfWindow, centre + halfWindow);
        return 0.5 * ceilingGain / level;
    };

    // These are distances above the threshold. With exponential recovery and a 1 s time constant,
    // the ratios one and two seconds later are e^−1 ≈ 0.368 and e^−2 ≈ 0.135.
    const double first = envelopeAt (0.3) - ceilingGain;
    const double oneSecondLater = envelopeAt (1.3) - ceilingGain;
    const double twoSecondsLater = envelopeAt (2.3) - ceilingGain;

    EXPECT_NEAR (oneSecondLater / first, std::exp (-1.0), 0.01) << "at " << rate;
    EXPECT_NEAR (twoSecondsLater / first, std::exp (-2.0), 0.01) << "at " << rate;
}

TEST_P (Limiter, ReportedLatencyMatchesTheMeasuredDelay)
{
    const double rate = GetParam();
    constexpr double frequency = 50.0;

    for (bool enabled : { true, false })
    {
        QuillonLimiter limiter;
        makeLimiter (limiter, rate);
        limiter.enabled = enabled;

        auto s = generate ((int) rate, sineAt (frequency, rate, 0.5f));
        run (limiter, s);

        // Phase of the output against the input sine over whole cycles once the filters have settled.
        const auto start = (size_t) (rate * 0.5);
        // Ten whole periods: 882, 960 or 1920 samples per period at the three rates, each an exact
        // integer, so no partial cycle biases the sums.
        const auto length = (size_t) (rate / frequency) * 10;
        double re = 0.0, im = 0.0;

        for (size_t i = start; i < start + length; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * frequency * (double) i / rate;
            // For an output of A·sin(phase − ωd), re is proportional to cos ωd and im to −sin ωd.
            re += s.left[i] * std::sin (phase);
            im += s.left[i] * std::cos (phase);
        }

        // atan2(im, re) gives −ωd, so the delay in samples is ωd/(2πf)·rate. The result is
        // unambiguous only while the delay stays under half a period, which is 441 samples at 44.1
        // kHz.
        const double measuredDelay = -std::atan2 (im, re) / (juce::MathConstants<double>::twoPi * frequency) * rate;
        EXPECT_NEAR (measuredDelay, limiter.getLatencyInSamples(), 0.05) << (enabled ? "enabled" : "disabled") << " at " << rate;
        EXPECT_GT (limiter.getLatencyInSamples(), enabled ? 3.0f : 2.5f) << (enabled ? "enabled" : "disabled");
    }
}

TEST_P (Limiter, DisabledLeavesLevelsAlone)
{
    const double rate = GetParam();
    QuillonLimiter limiter;
    makeLimiter (limiter, rate);
    limiter.enabled = false;

    auto s = generate ((int) (rate * 0.5), sineAt (997.0, rate, 1.5f));
    run (limiter, s);

    EXPECT_NEAR (peakOf (s, (size_t) (rate * 0.1), s.left.size()), 1.5f, 0.002f) << "at " << rate;
}

TEST_P (Limiter, NonFiniteInputCountsAsSilenceAndDoesNotPoisonTheOversampler)
{
    const double rate = GetParam();

    auto render = [&] (bool withBadSamples) {
        QuillonLimiter limiter;
        makeLimiter (limiter, rate);

        auto s = generate ((int) rate, sineAt (440.0, rate, 1.2f));

        // Two adjacent bad samples and one isolated one. The clean render writes zeros at the same
        // indices.
        for (size_t i : { (size_t) 300, (size_t) 301, (size_t) 5000 })
        {
            s.left[i] = withBadSamples ? NAN : 0.0f;
            s.right[i] = withBadSamples ? (i == 5000 ? -INFINITY : INFINITY) : 0.0f;
        }

        run (limiter, s);
        return s;
    };

    const auto bad = render (true);
    const auto clean = render (false);

    for (size_t i = 0; i < bad.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (bad.left[i]) && std::isfinite (bad.right[i])) << "sample " << i << " at " << rate;

    // Vector equality compares every element with ==, so one differing sample fails the check.
    EXPECT_EQ (bad.left, clean.left) << "a NaN or infinity counts exactly as a zero sample";
    EXPECT_EQ (bad.right, clean.right);
}

TEST_P (Limiter, HugeFiniteInputNeverProducesNonFiniteOutput)
{
    const double rate = GetParam();
    QuillonLimiter limiter;
    makeLimiter (limiter, rate);

    // Alternating ±FLT_MAX, the largest finite float, for 512 samples.
    auto loud = generate (512, [] (int i, int) { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); });
    run (limiter, loud);

    auto after = generate ((int) rate, sineAt (440.0, rate, 0.5f));
    // The same limiter keeps running. A 0.5 sine is below the ceiling, so its peak must not exceed
    // the ceiling after the extreme input.
    run (limiter, after);

    for (const auto* s : { &loud, &after })
        for (size_t i = 0; i < s->left.size(); ++i)
            ASSERT_TRUE (std::isfinite (s->left[i]) && std::isfinite (s->right[i])) << "sample " << i << " at " << rate;

    EXPECT_LE (peakOf (after, 0, after.left.size()), ceilingGain * 1.001);
}

TEST_P (Limiter, BlockSizeDoesNotChangeTheOutputEvenBeyondTheWorkBlock)
{
    const double rate = GetParam();

    auto render = [&] (int blockSize) {
        QuillonLimiter limiter;
        makeLimiter (limiter, rate);

        std::mt19937 random (99);
        // A slow 1.5-amplitude sine (0.01 rad per sample) plus ±0.5 noise crosses the ceiling
        // often over its 150000 samples. The same seed is used on every render.
        auto s = generate (150000, [&] (int i, int) {
            return 1.5f * (float) std::sin (0.01 * i) + std::uniform_real_distribution<float> (-0.5f, 0.5f) (random);
        });

        run (limiter, s, blockSize);
        return s;
    };

    const auto reference = render (512);

    // A block size of 100000 leaves a final partial block of 50000 samples.
    for (int blockSize : { 1, 4096, 100000 })
    {
        const auto s = render (blockSize);
        EXPECT_EQ (s.left, reference.left) << "block size " << blockSize << " at " << rate;
        EXPECT_EQ (s.right, reference.right) << "block size " << blockSize << " at " << rate;
    }
}

/** The limiter as a plain per-sample loop on JUCE's oversampler: no quiet path, no shortcuts. */
struct PlainLimiter
{
    // Two channels, factor 1 (2× oversampling), half-band polyphase IIR filters, maximum quality,
    // and latency not rounded to whole samples.
    juce::dsp::Oversampling<float> oversampler { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false };
    // The envelope starts at 0, so the first sample raises it to at least the threshold.
    double threshold, release, envelope = 0.0;
    // The last upsampled input of each channel, carried across process calls.
    float previous[2] {};
    bool limiting = true;

    PlainLimiter (double thresholdGain, double releaseCoefficient)
        : threshold (thresholdGain), release (releaseCoefficient)
    {
        oversampler.initProcessing (4096);
    }

    void process (float* left, float* right, int n)
    {
        float* channels[] = { left, right };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        auto up = oversampler.processSamplesUp (block);

        for (size_t i = 0; i < up.getNumSamples(); ++i)
        {
            const float x[] = { up.getSample (0, (int) i), up.getSample (1, (int) i) };
            // The louder channel at this oversampled sample, floored at the threshold, so the gain
            // threshold/envelope never exceeds 1 once the envelope has been set.
            const double target = juce::jmax (threshold, (double) juce::jmax (std::abs (x[0]), std::abs (x[1])));
            // Rises are instant. Falls move toward the target by the release factor each step. For
            // example, with release 0.99435, envelope 1.2 and target 0.977: 0.977 + 0.223·0.99435
            // ≈ 1.1987.
            envelope = target > envelope ? target : target + (envelope - target) * release;

            for (int ch = 0; ch < 2; ++ch)
            {
                // The gain from the current sample is applied to the previous sample, one
                // oversampled step late, so a peak is already covered by its own gain. When not
                // limiting, the envelope is still tracked but the samples are left untouched.
                if (limiting)
                    up.setSample (ch, (int) i, (float) (threshold / envelope * previous[ch]));

                previous[ch] = x[ch];
            }
        }

        oversampler.processSamplesDown (block);
    }
};

// Quiet stretches after the envelope has come back to rest exactly at the threshold take the
// limiter's shortcut; loud stretches, the release and the way back do not. The output must match
// the plain loop sample for sample either way, limiting or not.
TEST_P (Limiter, MatchesThePlainLoopThroughQuietAndLoudStretches)
{
    const double rate = GetParam();
    // Flushing denormals for both paths keeps the tiny values in the release tail rounding the
    // same way.
    const juce::ScopedNoDenormals noDenormals;

    for (bool limiting : { true, false })
    {
        for (int blockSize : { 1, 64, 512 })
        {
            QuillonLimiter limiter;
            makeLimiter (limiter, rate);
            limiter.enabled = limiting;
            limiter.setRelease (2.0); // back at rest within the quiet stretches

            // The same release coefficient, taken from the limiter's own formula.
            PlainLimiter plain (limiter.getThresholdGain(), std::exp (-1000.0 / (2.0 * 2.0 * rate)));
            // At 44.1 kHz the coefficient is exp(−1000/176400) ≈ 0.99435.
            plain.limiting = limiting;

            std::mt19937 random (7);
            // Timeline: silence to 0.1 s, a medium tone to 0.25 s, a loud 2.5 burst to 0.3 s, a
            // quiet 0.2 tone to 0.35 s, medium to 0.5 s, then quiet to 0.6 s. The left channel is
            // 80 Hz and the right 120 Hz.
            auto s = generate ((int) (rate * 0.6), [&] (int i, int channel) {
                const double t = i / rate;
                // Noise is drawn on every call, even during silence, so each render consumes the
                // same random sequence.
                const float noise = std::uniform_real_distribution<float> (-0.05f, 0.05f) (random);
                const float tone = (float) std::sin (juce::MathConstants<double>::twoPi * (80.0 + 40.0 * channel) * t);

                if (t < 0.1)
                    return 0.0f;
                if (t < 0.25 || (t >= 0.35 && t < 0.5))
                    return 0.5f * tone + noise;
                if (t < 0.3)
                    return 2.5f * tone + noise;
                return 0.2f * tone;
            });

            auto expected = s;

            for (int start = 0; start < (int) s.left.size(); start += blockSize)
            {
                const int n = std::min (blockSize, (int) s.left.size() - start);
                limiter.processStereo (s.left.data() + start, s.right.data() + start, n);
                plain.process (expected.left.data() + start, expected.right.data() + start, n);
            }

            // memcmp compares bits, so even a different signed zero or a one-ulp rounding
            // difference fails.
            for (size_t i = 0; i < s.left.size(); ++i)
                ASSERT_TRUE (std::memcmp (&s.left[i], &expected.left[i], sizeof (float)) == 0
                             && std::memcmp (&s.right[i], &expected.right[i], sizeof (float)) == 0)
                    << "sample " << i << " at " << rate << ", block " << blockSize << (limiting ? ", limiting" : ", not limiting");

            // The last stretch is quiet and long enough for the envelope to come to rest.
            const double envelope = limiter.getEnvelope(), threshold = limiter.getThresholdGain();
            // At rest, one more release step leaves the double envelope unchanged.
            EXPECT_EQ (threshold + (envelope - threshold) * plain.release, envelope) << "the envelope ends at rest";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, Limiter, ::testing::Values (44100.0, 48000.0, 96000.0));

} // namespace
