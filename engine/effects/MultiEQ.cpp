/*
 * Runs a chain of peaking biquad filters in series and computes their dB response curves. Each
 * band holds atomic settings that any thread may write, plus coefficients that the audio thread
 * rebuilds at the start of a block when a setting has moved. Host parameters are described by
 * getParameterSpecs(), and setParameterValue() routes each real value to a normalised or direct
 * band setter. processStereo() first calls prepareBlock(), may hand an all-zero block to
 * settleAtRest(), and filters the rest with a template loop fixed to the band count, or band by
 * band. Every filter path restarts a band's history when an output is not finite.
 */
#include "engine/effects/MultiEQ.h"
#include "engine/Silence.h"

#include <cmath>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace
{
constexpr double pi = 3.141592653589793;
// Lowest Q any band accepts, both in setBandBandwidth() and again inside makePeaking(), so alpha =
// sin(w) / 2Q stays finite.
constexpr double minimumQ = 0.01;
// setBandGainDb() clamps to plus or minus this, whatever range the normalised gain parameter maps
// onto.
constexpr double gainLimitDb = 48.0;

// Point k of count points spaced evenly on a log scale. From 20 to 20000 Hz with count 3, k = 1
// gives 20 x 2^(log2(1000) / 2), about 632 Hz, the geometric mean; k = count - 1 gives toHz.
double logSpacedFrequency (double fromHz, double toHz, int k, int count) noexcept
{
    // With fewer than two points there is no spacing to divide by count - 1, so the start
    // frequency is used.
    if (count < 2)
        return fromHz;

    return fromHz * std::pow (2.0, (double) k * std::log2 (toHz / fromHz) / (double) (count - 1));
}
} // namespace

//==============================================================================
std::array<MultiEQ::ParameterSpec, MultiEQ::numParameters> MultiEQ::getParameterSpecs (const juce::String& idPrefix)
{
    std::array<ParameterSpec, numParameters> specs;

    for (int band = 0; band < numParameterBands; ++band)
    {
        const juce::String n (band + 1);
        // Each band has three entries, gain, frequency and bandwidth, at band * 3 + 0, 1 and 2;
        // createParameters() reads the IDs back at the same offsets.
        auto* spec = specs.data() + band * 3;

        spec[0].parameterID = idPrefix + "-gain" + n;
        spec[0].name = idPrefix + " Gain " + n;
        spec[0].defaultValue = 0.5f;
        spec[0].minimum = 0.0f;
        spec[0].maximum = 1.0f;
        spec[0].setting = Setting::gain;

        spec[1].parameterID = idPrefix + "-freq" + n;
        spec[1].name = idPrefix + " Freq " + n;
        // Default normalised frequencies step by 0.8 / 3 from 0.2, giving 0.2, about 0.467 and
        // about 0.733 for bands 1 to 3.
        spec[1].defaultValue = 0.2f + (float) band * 0.8f / 3.0f;
        spec[1].minimum = 0.0f;
        spec[1].maximum = 1.0f;
        spec[1].setting = Setting::frequency;

        // The bandwidth ID doubles as its display name. Its range is the Q value itself, which
        // setParameterValue() passes unmapped to setBandBandwidth().
        spec[2].parameterID = idPrefix + "Bandwidth" + n;
        spec[2].name = spec[2].parameterID;
        spec[2].defaultValue = 0.5f;
        spec[2].minimum = 0.1f;
        spec[2].maximum = 3.0f;
        spec[2].setting = Setting::bandwidth;

        for (int i = 0; i < 3; ++i)
        {
            spec[i].interval = 0.0f;
            spec[i].skew = 1.0f;
            spec[i].band = band;
            spec[i].modulatable = false;
        }
    }

    return specs;
}

//==============================================================================
MultiEQ::MultiEQ (double minHz, double maxHz, double minDb, double maxDb)
    : minFrequency (minHz), maxFrequency (maxHz), minGain (minDb), maxGain (maxDb)
{
    // The log10 calls and the frequency mapping need a positive, increasing frequency range; this
    // is checked only by assertion.
    jassert (minHz > 0.0 && maxHz > minHz && maxDb > minDb);

    const auto logMin = std::log10 (minFrequency);
    const auto logMax = std::log10 (maxFrequency);

    for (int i = 0; i < numParameterBands; ++i)
    {
        // Bands start at 0.1, 0.4 and 0.7 of the way along the log frequency range. With 20 to
        // 20000 Hz (three decades) that puts band 0 near 40 Hz, band 1 near 317 Hz and band 2 near
        // 2.5 kHz. Gain starts midway, which is 0 dB for -18 to +18.
        const auto c = 0.1 + 0.9 * (double) i / 3.0;
        bands[(size_t) i].frequency = std::pow (10.0, c * (logMax - logMin) + logMin);
        bands[(size_t) i].gain = (minGain + maxGain) * 0.5;
        bands[(size_t) i].Q = 1.0;
    }

    // All eight bands get coefficients, including those past the three parameter bands, so each
    // starts with coefficients that match its snapshot of settings.
    for (int i = 0; i < maxBands; ++i)
        updateCoefficients (i);
}

MultiEQ::~MultiEQ() = default;

//==============================================================================
std::array<MultiEQ::ParameterSpec, MultiEQ::numParameters> MultiEQ::createParameters (const juce::String& idPrefix)
{
    // Stored for getPrefix(). The per-band IDs below come from the same specs, so they match what
    // the caller registers.
    prefix = idPrefix;
    auto specs = getParameterSpecs (idPrefix);

    for (int band = 0; band < numParameterBands; ++band)
    {
        auto& ids = parameterIDs[(size_t) band];
        ids.gainID = specs[(size_t) band * 3].parameterID;
        ids.frequencyID = specs[(size_t) band * 3 + 1].parameterID;
        ids.qID = specs[(size_t) band * 3 + 2].parameterID;
    }

    return specs;
}

void MultiEQ::setParameterValue (const ParameterSpec& spec, float realValue)
{
    // A bandwidth spec carries Q directly, while gain and frequency specs carry 0..1 values that
    // their setters map onto the constructor's ranges.
    switch (spec.setting)
    {
        case Setting::gain:
            setBandGain (spec.band, realValue);
            break;
        case Setting::frequency:
            setBandFrequency (spec.band, realValue);
            break;
        case Setting::bandwidth:
            setBandBandwidth (spec.band, realValue);
            break;
        default:
            break;
    }
}

//==============================================================================
void MultiEQ::setBandFrequency (int band, float normalisedValue)
{
    // A non-finite value is dropped and the old frequency stays. Finite values outside 0..1 are
    // not clamped and map beyond minHz or maxHz.
    if (! std::isfinite (normalisedValue))
        return;

    const auto logMin = std::log10 (minFrequency);
    const auto logMax = std::log10 (maxFrequency);
    // Linear in log10: with 20 to 20000 Hz, 0.5 gives 10^(1.301 + 1.5), about 632 Hz. The band
    // index and positivity are checked in setBandFrequencyHz().
    setBandFrequencyHz (band, std::pow (10.0, (logMax - logMin) * (double) normalisedValue + logMin));
}

void MultiEQ::setBandGain (int band, float normalisedValue)
{
    if (! std::isfinite (normalisedValue))
        return;

    const auto v = juce::jlimit (0.0f, 1.0f, normalisedValue);
    // Mapped in float: with -18 to +18 dB, 0.75 gives -18 + 0.75 x 36 = 9 dB. setBandGainDb() then
    // applies the plus or minus 48 dB clamp.
    setBandGainDb (band, (double) ((float) minGain + v * (float) (maxGain - minGain)));
}

void MultiEQ::setBandBandwidth (int band, float q)
{
    // There is no upper bound here; the 0.1 to 3 range exists only in the parameter spec.
    if (isValidBand (band) && std::isfinite (q))
        bands[(size_t) band].Q = juce::jmax (minimumQ, (double) q);
}

void MultiEQ::setBandFrequencyHz (int band, double hz)
{
    // A rejected value leaves the old frequency. Values at or above 0.49 x rate are kept as given
    // and held there only when coefficients are built.
    if (isValidBand (band) && std::isfinite (hz) && hz > 0.0)
        bands[(size_t) band].frequency = hz;
}

void MultiEQ::setBandGainDb (int band, double db)
{
    if (isValidBand (band) && std::isfinite (db))
        bands[(size_t) band].gain = juce::jlimit (-gainLimitDb, gainLimitDb, db);
}

// Out-of-range bands read as 0 instead of indexing past the array.
double MultiEQ::getBandFrequencyHz (int band) const noexcept { return isValidBand (band) ? bands[(size_t) band].frequency.load() : 0.0; }
double MultiEQ::getBandGainDb (int band) const noexcept { return isValidBand (band) ? bands[(size_t) band].gain.load() : 0.0; }
double MultiEQ::getBandQ (int band) const noexcept { return isValidBand (band) ? bands[(size_t) band].Q.load() : 0.0; }

void MultiEQ::setBandCount (int count) noexcept
{
    // A zero or negative count still leaves one band running, and counts above eight stop at
    // eight.
    bandCount = juce::jlimit (1, maxBands, count);
}

//==============================================================================
EQBand::Coefficients MultiEQ::makePeaking (double frequencyHz, double gainDb, double q, double rate) noexcept
{
    // Held between 1 mHz and 0.49 x rate, so w stays below pi and sin(w) stays positive.
    const auto f = juce::jlimit (1.0e-3, 0.49 * rate, frequencyHz);
    const auto w = 2.0 * pi * f / rate;
    // A = 10^(dB / 40) is the square root of the linear gain. At 0 dB, A is 1, numerator and
    // denominator coincide, and the band passes signal unchanged.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto alpha = std::sin (w) / (2.0 * juce::jmax (minimumQ, q));
    const auto cosW = std::cos (w);
    // Dividing every term by the cookbook's a0 = 1 + alpha / A normalises a0 to 1; b1 and a1 come
    // out equal.
    const auto d = 1.0 + alpha / A;

    EQBand::Coefficients c;
    c.b0 = (1.0 + alpha * A) / d;
    c.b1 = -2.0 * cosW / d;
    c.b2 = (1.0 - alpha * A) / d;
    c.a0 = 1.0;
    c.a1 = -2.0 * cosW / d;
    c.a2 = (1.0 - alpha / A) / d;
    return c;
}

double MultiEQ::magnitudeDb (const EQBand::Coefficients& c, double frequencyHz, double rate) noexcept
{
    // phi = 4 sin^2(w / 2); both squared magnitudes are polynomials in phi, so no complex
    // arithmetic is needed. At 0 Hz, phi is 0 and the result is the DC gain, (b0 + b1 + b2)^2 over
    // (1 + a1 + a2)^2, in dB.
    const auto s = std::sin (pi * frequencyHz / rate);
    const auto phi = 4.0 * s * s;

    const auto numerator = (c.b0 + c.b1 + c.b2) * (c.b0 + c.b1 + c.b2)
                           + (c.b0 * c.b2 * phi - (c.b1 * (c.b0 + c.b2) + 4.0 * c.b0 * c.b2)) * phi;
    const auto denominator = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2)
                             + (c.a2 * phi - (c.a1 * (1.0 + c.a2) + 4.0 * c.a2)) * phi;

    // Both are squared magnitudes; rounding can take one a hair below zero at a deep notch.
    constexpr double floor = 1.0e-30;
    return 10.0 * std::log10 (juce::jmax (floor, numerator)) - 10.0 * std::log10 (juce::jmax (floor, denominator));
}

void MultiEQ::updateCoefficients (int bandIndex)
{
    if (! isValidBand (bandIndex))
        return;

    auto& band = bands[(size_t) bandIndex];
    // The atomics are snapshotted first, so the coefficients always match the snapshot, and
    // prepareBlock() sees any later setter write as a difference.
    band.computedFrequency = band.frequency.load();
    band.computedGain = band.gain.load();
    band.computedQ = band.Q.load();
    band.computedSampleRate = band.sampleRate.load();
    band.coefficients = makePeaking (band.computedFrequency, band.computedGain, band.computedQ, band.computedSampleRate);
}

void MultiEQ::resetState() noexcept
{
    // Clears both channels' two history values in all bands so the next block starts from silence;
    // coefficients are untouched.
    for (auto& band : bands)
        for (auto& channel : band.state)
            channel[0] = channel[1] = 0.0;
}

void MultiEQ::setSampleRate (double newSampleRate)
{
    // Every band takes the new rate, not only those in use, and its coefficients are rebuilt at
    // once rather than at the next prepareBlock().
    AudioComponent::setSampleRate (newSampleRate);

    for (int i = 0; i < maxBands; ++i)
    {
        bands[(size_t) i].sampleRate = newSampleRate;
        updateCoefficients (i);
    }
}

//==============================================================================
void MultiEQ::prepareBlock() noexcept
{
    // Only bands in use are checked. An idle band whose setting changed is rebuilt at the first
    // block whose count includes it.
    const int count = bandCount.load();

    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[(size_t) i];

        // Exact comparison suffices because the computed values are copies of these same atomics.
        // Any write that changes a value triggers a rebuild; rewriting the same value does not.
        if (band.frequency.load() != band.computedFrequency || band.gain.load() != band.computedGain
            || band.Q.load() != band.computedQ || band.sampleRate.load() != band.computedSampleRate)
            updateCoefficients (i);
    }
}

namespace
{
// A non-finite sample would otherwise stay in the history for good; the band restarts clean.
inline float finiteOrRestart (float out, double& z1, double& z2) noexcept
{
    if (std::isfinite (out))
        return out;

    // Only the channel whose output failed is cleared; the other channel and the other bands keep
    // their history.
    z1 = z2 = 0.0;
    return 0.0f;
}
} // namespace

void MultiEQ::runBand (EQBand& band, int channel, float* samples, int numSamples) noexcept
{
    const auto& c = band.coefficients;
    // Transposed direct form II with a0 = 1: y = b0 x + z1, then both history values advance from
    // x and y. The history stays in double-precision locals and is written back after the block.
    auto z1 = band.state[channel][0];
    auto z2 = band.state[channel][1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        const auto y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;

        samples[i] = finiteOrRestart ((float) y, z1, z2);
    }

    band.state[channel][0] = z1;
    band.state[channel][1] = z2;
}

void MultiEQ::runBandStereo (EQBand& band, float* left, float* right, int numSamples) noexcept
{
    // The two channels' recursions are independent: running them side by side lets the processor
    // overlap them, with every operation of each channel exactly as in runBand().
    const auto& c = band.coefficients;
    auto l1 = band.state[0][0], l2 = band.state[0][1];
    auto r1 = band.state[1][0], r2 = band.state[1][1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto xl = (double) left[i];
        const auto xr = (double) right[i];
        const auto yl = c.b0 * xl + l1;
        const auto yr = c.b0 * xr + r1;
        l1 = c.b1 * xl - c.a1 * yl + l2;
        r1 = c.b1 * xr - c.a1 * yr + r2;
        l2 = c.b2 * xl - c.a2 * yl;
        r2 = c.b2 * xr - c.a2 * yr;

        left[i] = finiteOrRestart ((float) yl, l1, l2);
        right[i] = finiteOrRestart ((float) yr, r1, r2);
    }

    band.state[0][0] = l1;
    band.state[0][1] = l2;
    band.state[1][0] = r1;
    band.state[1][1] = r2;
}

template <int numBands>
void MultiEQ::runBandsStereo (float* left, float* right, int numSamples) noexcept
{
    // All bands in one loop: each band's recursion is a chain from sample to sample, and while
    // one band waits on its chain the others work on their own samples. Every band does, sample
    // by sample, exactly what runBandStereo() does, on the float output of the band before it.
    EQBand::Coefficients c[numBands];
    // The template band count gives these local copies of coefficients and histories a fixed size
    // for the whole block.
    double l1[numBands], l2[numBands], r1[numBands], r2[numBands];

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[(size_t) b];
        c[b] = band.coefficients;
        l1[b] = band.state[0][0];
        l2[b] = band.state[0][1];
        r1[b] = band.state[1][0];
        r2[b] = band.state[1][1];
    }

#if JUCE_USE_SSE_INTRINSICS
    // Left and right as the two lanes of one register, each lane with the operations of its
    // channel below; a non-finite output (rare) is restarted lane by lane as finiteOrRestart() does.
    __m128d z1[numBands], z2[numBands];

    for (int b = 0; b < numBands; ++b)
    {
        z1[b] = _mm_setr_pd (l1[b], r1[b]);
        z2[b] = _mm_setr_pd (l2[b], r2[b]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Lanes 0 and 1 hold left and right as float, lanes 2 and 3 hold zero. Each band widens to
        // double, filters, and rounds back to float before the next band, as the scalar path does.
        auto out = _mm_unpacklo_ps (_mm_set_ss (left[i]), _mm_set_ss (right[i]));

        for (int b = 0; b < numBands; ++b)
        {
            const auto x = _mm_cvtps_pd (out);
            const auto y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c[b].b0), x), z1[b]);
            z1[b] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (c[b].b1), x), _mm_mul_pd (_mm_set1_pd (c[b].a1), y)), z2[b]);
            z2[b] = _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (c[b].b2), x), _mm_mul_pd (_mm_set1_pd (c[b].a2), y));
            out = _mm_cvtpd_ps (y);

            // x - x is 0 for any finite x and NaN for infinities and NaN, so the mask of lanes 0
            // and 1 equals 3 only when both outputs are finite.
            if ((_mm_movemask_ps (_mm_cmpeq_ps (_mm_sub_ps (out, out), _mm_setzero_ps())) & 3) != 3)
            {
                // In this case the output and both histories spill to aligned arrays,
                // finiteOrRestart() handles each lane alone, and all three reload.
                alignas (16) float o[4];
                alignas (16) double a[2], d[2];
                _mm_store_ps (o, out);
                _mm_store_pd (a, z1[b]);
                _mm_store_pd (d, z2[b]);

                for (int lane = 0; lane < 2; ++lane)
                    o[lane] = finiteOrRestart (o[lane], a[lane], d[lane]);

                out = _mm_load_ps (o);
                z1[b] = _mm_load_pd (a);
                z2[b] = _mm_load_pd (d);
            }
        }

        _mm_store_ss (left + i, out);
        // Lane 1 is broadcast into lane 0 so that _mm_store_ss writes the right sample.
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    for (int b = 0; b < numBands; ++b)
    {
        alignas (16) double a[2], d[2];
        _mm_store_pd (a, z1[b]);
        _mm_store_pd (d, z2[b]);
        l1[b] = a[0];
        r1[b] = a[1];
        l2[b] = d[0];
        r2[b] = d[1];
    }
#else
    // Each sample passes both channels through every band in order, each band fed the previous
    // band's float output.
    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i], r = right[i];

        for (int b = 0; b < numBands; ++b)
        {
            const auto xl = (double) l;
            const auto xr = (double) r;
            const auto yl = c[b].b0 * xl + l1[b];
            const auto yr = c[b].b0 * xr + r1[b];
            l1[b] = c[b].b1 * xl - c[b].a1 * yl + l2[b];
            r1[b] = c[b].b1 * xr - c[b].a1 * yr + r2[b];
            l2[b] = c[b].b2 * xl - c[b].a2 * yl;
            r2[b] = c[b].b2 * xr - c[b].a2 * yr;

            l = finiteOrRestart ((float) yl, l1[b], l2[b]);
            r = finiteOrRestart ((float) yr, r1[b], r2[b]);
        }

        left[i] = l;
        right[i] = r;
    }
#endif

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        band.state[0][0] = l1[b];
        band.state[0][1] = l2[b];
        band.state[1][0] = r1[b];
        band.state[1][1] = r2[b];
    }
}

int MultiEQ::settleAtRest (float* left, float* right, int numSamples, int count) noexcept
{
    // Takes the rest path only when both channels pass Silence::isOneZero() and every band in use
    // holds zero history; otherwise no samples are processed here. Since -0.0 == 0.0, signed zeros
    // also qualify.
    if (! (quillon::Silence::isOneZero (left, numSamples) && quillon::Silence::isOneZero (right, numSamples)))
        return 0;

    for (int b = 0; b < count; ++b)
        for (const auto& channel : bands[(size_t) b].state)
            if (! (channel[0] == 0.0 && channel[1] == 0.0))
                return 0;

    // Zeros into filters that hold only zeros: a few samples settle which zero each state holds,
    // into a fixed pattern or a short cycle of them. Once the states repeat those of p samples
    // before, every later sample repeats the output of p samples before, and the block ends in
    // the states the cycle has reached there.
    constexpr int maxSteps = 16, maxPeriod = 4;
    using States = double[maxBands][2][2];
    // One saved state per step plus the starting one; only the first count bands of each entry are
    // written or compared.
    States history[maxSteps + 1];

    const auto save = [this, count] (States& into) {
        for (int b = 0; b < count; ++b)
            std::memcpy (into[b], bands[(size_t) b].state, sizeof (into[b]));
    };

    const auto same = [count] (const States& a, const States& b) { return std::memcmp (a, b, sizeof (a[0]) * (size_t) count) == 0; };

    save (history[0]);
    // At most 16 samples are stepped. If no repeat is found, the count stepped is returned and
    // processStereo() filters the remainder normally.
    const int steps = juce::jmin (maxSteps, numSamples);

    for (int i = 0; i < steps; ++i)
    {
        for (int b = 0; b < count; ++b)
            runBandStereo (bands[(size_t) b], left + i, right + i, 1);

        save (history[i + 1]);

        // Periods 1 to 4, none longer than the states saved. State i + 1 equal to state i + 1 - p
        // means the constant input will reproduce the last p outputs indefinitely.
        for (int period = 1; period <= juce::jmin (maxPeriod, i + 1); ++period)
        {
            if (! same (history[i + 1], history[i + 1 - period]))
                continue;

            // The cycle's outputs copied forward in doubling runs: each run is a whole number of
            // periods, so it continues the cycle where the last one ended.
            const int cycleStart = i + 1 - period;

            // Example: period 2 found at i = 5, so cycleStart is 4. Samples 4-5 copy to 6-7, then
            // 4-7 to 8-11, then 4-11 to 12-19. n never exceeds j - cycleStart, so source and
            // destination never overlap.
            for (int j = i + 1; j < numSamples;)
            {
                const int n = juce::jmin (j - cycleStart, numSamples - j);
                std::memcpy (left + j, left + cycleStart, sizeof (float) * (size_t) n);
                std::memcpy (right + j, right + cycleStart, sizeof (float) * (size_t) n);
                j += n;
            }

            // The final state is the cycle entry reached after numSamples - (i + 1) more samples.
            // With 64 samples, i = 5 and period 2, 58 % 2 = 0 selects history[4], equal to
            // history[6].
            const auto& last = history[i + 1 - period + (numSamples - (i + 1)) % period];

            for (int b = 0; b < count; ++b)
                std::memcpy (bands[(size_t) b].state, last[b], sizeof (last[b]));

            quillon::Silence::countRest();
            return numSamples;
        }
    }

    return steps;
}

void MultiEQ::processStereo (float* left, float* right, int numSamples)
{
    prepareBlock();
    const int count = bandCount.load();

    // Both the rest path and the stereo loops treat the pointers as separate channels. Samples the
    // rest path finished are skipped by advancing both pointers.
    if (left != right && count > 0 && quillon::Silence::areRestPathsEnabled())
    {
        const int settled = settleAtRest (left, right, numSamples, count);
        left += settled;
        right += settled;
        numSamples -= settled;
    }

    if (numSamples <= 0)
        return;

    if (left != right)
    {
        // Counts 1 to 4 use the interleaved loop. Counts 5 to 8, or one buffer passed as both
        // channels, fall through to the band-by-band loop.
        switch (count)
        {
            case 1:
                runBandsStereo<1> (left, right, numSamples);
                return;
            case 2:
                runBandsStereo<2> (left, right, numSamples);
                return;
            case 3:
                runBandsStereo<3> (left, right, numSamples);
                return;
            case 4:
                runBandsStereo<4> (left, right, numSamples);
                return;
            default:
                break;
        }
    }

    // Bands in series: running each band over the whole block in turn gives the same samples as
    // running all bands sample by sample.
    for (int i = 0; i < count; ++i)
    {
        if (left != right)
        {
            runBandStereo (bands[(size_t) i], left, right, numSamples);
        }
        else
        {
            runBand (bands[(size_t) i], 0, left, numSamples);
            runBand (bands[(size_t) i], 1, right, numSamples);
        }
    }
}

void MultiEQ::processMono (float* samples, int numSamples)
{
    prepareBlock();
    const int count = bandCount.load();

    // Mono takes neither the rest path nor the interleaved loop. Only channel 0's history
    // advances; channel 1's is left as it was.
    for (int i = 0; i < count; ++i)
        runBand (bands[(size_t) i], 0, samples, numSamples);
}

//==============================================================================
const float* MultiEQ::getMagnitudeResponse (int bandIndex, int sampleRateHz, int count, double fromHz, double toHz)
{
    // An out-of-range band index is clamped, so it writes into band 0's or band 7's curve.
    auto& band = bands[(size_t) juce::jlimit (0, maxBands - 1, bandIndex)];
    count = juce::jlimit (0, EQBand::curveSize, count);

    // A non-positive or NaN rate or frequency yields a flat 0 dB curve over the requested points.
    if (sampleRateHz <= 0 || ! (fromHz > 0.0) || ! (toHz > 0.0))
    {
        std::fill (band.curve.begin(), band.curve.begin() + count, 0.0f);
        return band.curve.data();
    }

    const auto rate = (double) sampleRateHz;
    // Built from the atomic settings and the given rate, not from the audio thread's coefficients,
    // so the curve can show settings that processing has not picked up yet.
    const auto c = makePeaking (band.frequency.load(), band.gain.load(), band.Q.load(), rate);

    for (int k = 0; k < count; ++k)
        band.curve[(size_t) k] = (float) magnitudeDb (c, logSpacedFrequency (fromHz, toHz, k, count), rate);

    return band.curve.data();
}

void MultiEQ::getSummedResponse (float* out, int count)
{
    if (out == nullptr || count <= 0)
        return;

    const int points = juce::jmin (count, EQBand::curveSize);
    // All count entries are zeroed, but only the first points entries receive sums.
    std::fill (out, out + count, 0.0f);

    // The rate is band 0's, truncated to whole Hz; a rate below 1 Hz becomes 0 and every band's
    // curve comes back flat.
    const int rate = (int) bands[0].sampleRate.load();
    const int used = bandCount.load();

    for (int i = 0; i < used; ++i)
    {
        // The bands run in series, so their magnitudes multiply and their dB curves add.
        const auto* curve = getMagnitudeResponse (i, rate, points, minFrequency, maxFrequency);

        for (int k = 0; k < points; ++k)
            out[k] += curve[k];
    }
}
