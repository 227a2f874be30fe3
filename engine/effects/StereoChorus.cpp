#include "engine/effects/StereoChorus.h"
#include "engine/ApproximateMaths.h"
#include "engine/Silence.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quillon
{

namespace
{
    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    /** The sweep's sine at a phase: in double with exact delay times, in float (several at a
        time) with float ones. */
    template <typename Delay>
    inline float sweepOf (float phase) noexcept
    {
        if constexpr (std::is_same_v<Delay, double>)
            return SineLFO::sineOfPhase (phase);
        else
            return SineLFO::sineOfPhaseInFloat (phase);
    }
} // namespace

StereoChorus::StereoChorus()
{
    setSampleRate (44100.0);
}

StereoChorus::~StereoChorus() = default;

void StereoChorus::store (std::atomic<float>& target, float value, float low, float high) noexcept
{
    if (std::isfinite (value))
        target = juce::jlimit (low, high, value);
}

void StereoChorus::setRate (float hz) noexcept { store (rateTarget, hz, 0.0f, 20.0f); }
void StereoChorus::setDepth (float ms) noexcept { store (depthTarget, ms, 0.0f, 50.0f); }
void StereoChorus::setMix (float m) noexcept { store (mixTarget, m, 0.0f, 1.0f); }
void StereoChorus::setOffset (float ms) noexcept { store (offsetTarget, ms, 0.0f, 100.0f); }

void StereoChorus::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);

    for (auto* delay : { &leftDelay, &rightDelay, &middleDelay })
        delay->setSampleRate (newSampleRate);

    lfo1.setSampleRate (newSampleRate);
    lfo2.setSampleRate (newSampleRate);

    const int rampLength = (int) std::floor (newSampleRate * 0.04);
    rate.setCurrentAndTarget (rateTarget.load());
    depth.setCurrentAndTarget (depthTarget.load());
    mix.setCurrentAndTarget (mixTarget.load());
    rate.reset (rampLength);
    depth.reset (rampLength);
    mix.reset (rampLength);
    offset = offsetTarget.load();
}

void StereoChorus::beginBlock() noexcept
{
    rate.setTarget (rateTarget.load());
    depth.setTarget (depthTarget.load());
    mix.setTarget (mixTarget.load());
    offset = offsetTarget.load();
}

void StereoChorus::retune (double r) noexcept
{
    // The increments are pure functions of the rate: recomputed only when it moves.
    if (lfo1.frequency != r)
    {
        lfo1.frequency = r;
        lfo1.updatePhaseIncrement();
    }

    if (lfo2.frequency != 0.75 * r)
    {
        lfo2.frequency = 0.75 * r;
        lfo2.updatePhaseIncrement();
    }
}

bool StereoChorus::restsWith (float& left, float& right) noexcept
{
    beginBlock();
    float tapL, tapR, tapM;

    if (rate.isRamping() || depth.isRamping() || mix.isRamping() || ! leftDelay.holdsOnly (tapL)
        || ! rightDelay.holdsOnly (tapR) || ! middleDelay.holdsOnly (tapM))
        return false;

    // Zeros in every line: each tap reads its line's zero whatever the delay. The sample writes
    // what the lines hold, so nothing changes; its output is the mix below, as processStretches()
    // computes it.
    const auto inL = left, inR = right;
    const auto middle = (inL + inR) * 0.5f;

    if (! (Silence::isSilent (&inL, &inR, 1) && bitsOf (inL) == bitsOf (tapL) && bitsOf (inR) == bitsOf (tapR)
           && bitsOf (middle) == bitsOf (tapM)))
        return false;

    const auto m = mix.getTarget();
    left = (0.8f * tapM + tapL) * m + (1.0f - m) * inL;
    right = (0.8f * tapM + tapR) * m + (1.0f - m) * inR;
    return true;
}

void StereoChorus::skipAtRest (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The settled stretch of processStretches(): the ramps answer their targets, the sweeps step.
    retune ((double) rate.getNext());
    depth.getNext();
    mix.getNext();
    lfo1.phase = Oscillator::skipPhases (lfo1.phase, lfo1.phaseIncrement, numSamples);
    lfo2.phase = Oscillator::skipPhases (lfo2.phase, lfo2.phaseIncrement, numSamples);

    for (auto* delay : { &leftDelay, &rightDelay, &middleDelay })
        delay->repeatLast (numSamples);
}

void StereoChorus::processStereo (float* left, float* right, int numSamples)
{
    beginBlock();

    if (ApproximateMaths::isExact())
        processStretches<double> (left, right, numSamples);
    else
        processStretches<float> (left, right, numSamples);
}

template <typename Delay>
void StereoChorus::processStretches (float* left, float* right, int numSamples) noexcept
{
    const auto samplesPerMs = (Delay) (sampleRate / 1000.0);

    // Each stretch runs in three passes: the ramps and the phases (a chain from sample to sample),
    // then the sines and the tap delays (independent per sample, so the compiler can run several
    // at once), then the delay lines. Every value is computed by the same operations in the same
    // order as sample by sample.
    constexpr int stretch = 64;
    float phase1[stretch], phase2[stretch], mixes[stretch];
    Delay leftDelays[stretch], rightDelays[stretch], middleDelays[stretch];
    float depths[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = juce::jmin (stretch, numSamples - start);

        if (! (rate.isRamping() || depth.isRamping() || mix.isRamping()))
        {
            // Settled: every read of the ramps would answer the same values, and the increments
            // stay as they are after the first sample.
            const auto r = (double) rate.getNext();
            const auto d = depth.getNext();
            const auto m = mix.getNext();

            retune (r);

            lfo1.phase = Oscillator::advancePhases (lfo1.phase, lfo1.phaseIncrement, phase1, n);
            lfo2.phase = Oscillator::advancePhases (lfo2.phase, lfo2.phaseIncrement, phase2, n);

            for (int i = 0; i < n; ++i)
            {
                depths[i] = d;
                mixes[i] = m;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto r = (double) rate.getNext();
                depths[i] = depth.getNext();
                mixes[i] = mix.getNext();

                retune (r);

                lfo1.stepPhase();
                lfo2.stepPhase();
                phase1[i] = lfo1.phase;
                phase2[i] = lfo2.phase;
            }
        }

        const auto off = offset;

        for (int i = 0; i < n; ++i)
        {
            // SineLFO::getNextSample() after its phase step.
            const auto t = sweepOf<Delay> (phase1[i]);
            const auto v = sweepOf<Delay> (phase2[i]);
            const auto d = depths[i];

            const auto leftMs = (t + 1.0f) * 0.5f * d + off + 1.0f;
            const auto rightMs = (1.0f - t) * 0.5f * d + off + 1.0f;
            const auto middleMs = (v + 1.0f) * 0.5f * d + off + 1.0f;

            leftDelays[i] = leftMs * samplesPerMs;
            rightDelays[i] = rightMs * samplesPerMs;
            middleDelays[i] = middleMs * samplesPerMs;
        }

        auto* l = left + start;
        auto* rt = right + start;

        // When every tap reads from before this stretch (the delays are at least its length), all
        // taps run first, several at a time, then the writes, then the mix.
        float tapsL[stretch], tapsR[stretch], tapsM[stretch], middle[stretch];

        if (leftDelay.tapAhead (leftDelays, tapsL, n) && rightDelay.tapAhead (rightDelays, tapsR, n)
            && middleDelay.tapAhead (middleDelays, tapsM, n))
        {
            for (int i = 0; i < n; ++i)
                middle[i] = (l[i] + rt[i]) * 0.5f;

            leftDelay.writeAhead (l, n);
            rightDelay.writeAhead (rt, n);
            middleDelay.writeAhead (middle, n);

            for (int i = 0; i < n; ++i)
            {
                const auto m = mixes[i];
                l[i] = (0.8f * tapsM[i] + tapsL[i]) * m + (1.0f - m) * l[i];
                rt[i] = (0.8f * tapsM[i] + tapsR[i]) * m + (1.0f - m) * rt[i];
            }

            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto m = mixes[i];
            const auto tapL = leftDelay.tap (leftDelays[i]);
            const auto tapR = rightDelay.tap (rightDelays[i]);
            const auto tapM = middleDelay.tap (middleDelays[i]);

            const auto inL = l[i];
            const auto inR = rt[i];
            leftDelay.write (inL);
            rightDelay.write (inR);
            middleDelay.write ((inL + inR) * 0.5f);

            l[i] = (0.8f * tapM + tapL) * m + (1.0f - m) * inL;
            rt[i] = (0.8f * tapM + tapR) * m + (1.0f - m) * inR;
        }
    }
}

} // namespace quillon
