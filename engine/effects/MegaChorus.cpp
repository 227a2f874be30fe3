#include "engine/effects/MegaChorus.h"

#include "engine/ApproximateMaths.h"
#include "engine/Silence.h"
#include "engine/modulation/ModulationMatrix.h"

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

    // Non-finite (and absurdly large) input would otherwise stay in the split filter for good and
    // in the delays for 200 ms; it enters as silence instead.
    inline float sanitise (float x) noexcept
    {
        return std::abs (x) <= 1.0e30f ? x : 0.0f;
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

    inline float clampedSum (float base, const float* row, int i, float scale, float low, float high) noexcept
    {
        const auto v = row != nullptr ? base + scale * row[i] : base;
        return v >= low ? (v <= high ? v : high) : low; // NaN from a row falls to the low end
    }
} // namespace

//==============================================================================
MegaChorus::MegaChorus()
{
    lowBand.clear();
    monoScratch.clear();
    setSampleRate (44100.0);
}

MegaChorus::~MegaChorus() = default;

//==============================================================================
void MegaChorus::setRate (float hz) noexcept
{
    if (std::isfinite (hz))
        rateSetting = hz;
}

void MegaChorus::setDepth (float ms) noexcept
{
    if (std::isfinite (ms))
        depthSetting = ms;
}

void MegaChorus::setMix (float m) noexcept
{
    if (! std::isfinite (m))
        return;

    mixSetting = m;
    voiceA.setMix (m);
    voiceB.setMix (m);
}

void MegaChorus::setLowpassFrequency (float hz) noexcept
{
    if (std::isfinite (hz))
        lowpassFrequency = hz;
}

float MegaChorus::getSplitCoefficient() const noexcept
{
    // Kept as a frequency so that the split follows a later change of sample rate.
    return (float) (1.0 - (double) lowpassFrequency.load() / (sampleRate * 0.5));
}

//==============================================================================
void MegaChorus::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);

    for (auto* delay : { &leftDelay, &rightDelay, &middleDelay })
        delay->setSampleRate (newSampleRate);

    lfo1.setSampleRate (newSampleRate);
    lfo2.setSampleRate (newSampleRate);

    voiceA.setDepth (5.0f);
    voiceA.setRate (0.14f);
    voiceA.setOffset (5.0f);
    voiceB.setDepth (2.0f);
    voiceB.setRate (1.0f);
    voiceB.setOffset (1.0f);
    voiceA.setSampleRate (newSampleRate);
    voiceB.setSampleRate (newSampleRate);

    mix.setCurrentAndTarget (mixSetting.load());
    mix.reset ((int) std::floor (newSampleRate * 0.08));
}

void MegaChorus::reset() noexcept
{
    lowLeftState = lowRightState = 0.0;

    for (auto* delay : { &leftDelay, &rightDelay, &middleDelay })
        delay->clear();
}

bool MegaChorus::isMainChorusSettled (int numSamples) const noexcept
{
    const auto steady = [this, numSamples] (int row) {
        return modulationMatrix == nullptr || row == ModulationMatrix::noModulationRow || modulationMatrix->isSteady (row, numSamples);
    };

    return steady (rateRow) && steady (depthRow) && steady (mixRow) && ! mix.isRamping();
}

bool MegaChorus::restsThrough (float* left, float* right, int numSamples, const float* lowpassMod, const float* mixMod) noexcept
{
    float lineL, lineR, lineM;

    if (! (Silence::isOneZero (left, numSamples) && Silence::isOneZero (right, numSamples) && lowLeftState == 0.0
           && lowRightState == 0.0 && isMainChorusSettled (numSamples) && leftDelay.holdsOnly (lineL)
           && rightDelay.holdsOnly (lineR) && middleDelay.holdsOnly (lineM)))
        return false;

    // Zeros in and zeros everywhere inside: one sample as processChunk() computes it. If it
    // changes nothing (the split stays, every line is written what it holds), every sample of the
    // block is that sample again.
    const auto c = (double) clampedSum (getSplitCoefficient(), lowpassMod, 0, 1.0f, 0.0f, 1.0f);
    const auto inL = left[0], inR = right[0];
    const auto splitL = (1.0 - c) * inL + c * lowLeftState;
    const auto splitR = (1.0 - c) * inR + c * lowRightState;

    if (std::memcmp (&splitL, &lowLeftState, sizeof (double)) != 0 || std::memcmp (&splitR, &lowRightState, sizeof (double)) != 0)
        return false;

    const auto lowL = (float) splitL, lowR = (float) splitR;
    auto l = inL - lowL, r = inR - lowR;

    if (! voiceA.restsWith (l, r))
        return false;

    const auto mono = (l + r) * 0.5f;

    if (bitsOf (l) != bitsOf (lineL) || bitsOf (r) != bitsOf (lineR) || bitsOf (mono) != bitsOf (lineM))
        return false;

    const auto m = clampedSum (mix.getTarget(), mixMod, 0, 1.0f, 0.0f, 1.0f);
    const auto wet = 2.0f * juce::jmin (0.5f, m), dry = 2.0f * juce::jmin (0.5f, 1.0f - m);
    const auto t = 0.5f * lineM;
    auto outL = (wetTapGain * (2.0f * lineL - lineR) + t) * wet + dry * l;
    auto outR = (wetTapGain * (lineL - 2.0f * lineR) + t) * wet + dry * r;

    if (! voiceB.restsWith (outL, outR))
        return false;

    juce::FloatVectorOperations::fill (left, outL + lowL, numSamples);
    juce::FloatVectorOperations::fill (right, outR + lowR, numSamples);

    // The clocks run on as the block would have run them.
    voiceA.skipAtRest (numSamples);
    retune (clampedSum (rateSetting.load(), rowOrNull (rateRow), 0, 4.0f, 0.00001f, 4.0f));
    mix.getNext();
    lfo1.sine.phase = Oscillator::skipPhases (lfo1.sine.phase, lfo1.sine.phaseIncrement, numSamples);
    lfo2.phase = Oscillator::skipPhases (lfo2.phase, lfo2.phaseIncrement, numSamples);

    for (auto* delay : { &leftDelay, &rightDelay, &middleDelay })
        delay->repeatLast (numSamples);

    voiceB.skipAtRest (numSamples);
    Silence::countRest();
    return true;
}

void MegaChorus::retune (float r) noexcept
{
    // The increments are pure functions of the rate: recomputed only when it moves. The sine is
    // driven directly: the multi-LFO's only shape, without a virtual call per sample.
    if (lfo1.sine.frequency != (double) r)
    {
        lfo1.sine.frequency = (double) r;
        lfo1.sine.updatePhaseIncrement();
    }

    if (lfo2.frequency != 0.5 * (double) r)
    {
        lfo2.frequency = 0.5 * (double) r;
        lfo2.updatePhaseIncrement();
    }
}

const float* MegaChorus::rowOrNull (int row) const noexcept
{
    if (modulationMatrix == nullptr || row == ModulationMatrix::noModulationRow)
        return nullptr;

    return modulationMatrix->getRow (row);
}

//==============================================================================
void MegaChorus::processStereo (float* left, float* right, int numSamples)
{
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processChunk (left + start, right + start, juce::jmin (maxBlockSize, numSamples - start));
}

void MegaChorus::processMono (float* samples, int numSamples)
{
    auto* copy = monoScratch.getWritePointer (0);

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int n = juce::jmin (maxBlockSize, numSamples - start);
        std::copy (samples + start, samples + start + n, copy);
        processChunk (samples + start, copy, n);
    }
}

void MegaChorus::processChunk (float* left, float* right, int numSamples) noexcept
{
    const float* rateMod = rowOrNull (rateRow);
    const float* depthMod = rowOrNull (depthRow);
    const float* mixMod = rowOrNull (mixRow);
    const float* lowpassMod = rowOrNull (lowpassRow);

    const auto split = getSplitCoefficient();
    mix.setTarget (mixSetting.load());

    if (Silence::areRestPathsEnabled() && restsThrough (left, right, numSamples, lowpassMod, mixMod))
        return;

    float* lowLeft = lowBand.getWritePointer (0);
    float* lowRight = lowBand.getWritePointer (1);

    // 1. The low band stays dry.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto c = (double) clampedSum (split, lowpassMod, i, 1.0f, 0.0f, 1.0f);
        const auto inL = sanitise (left[i]);
        const auto inR = sanitise (right[i]);

        lowLeftState = (1.0 - c) * inL + c * lowLeftState;
        lowRightState = (1.0 - c) * inR + c * lowRightState;
        lowLeft[i] = (float) lowLeftState;
        lowRight[i] = (float) lowRightState;
        left[i] = inL - lowLeft[i];
        right[i] = inR - lowRight[i];
    }

    // 2. The slow fixed voice.
    voiceA.processStereo (left, right, numSamples);

    // 3. The main chorus.
    if (ApproximateMaths::isExact())
        processMainChorus<double> (left, right, numSamples, rateMod, depthMod, mixMod);
    else
        processMainChorus<float> (left, right, numSamples, rateMod, depthMod, mixMod);

    // 4. The faster fixed voice.
    voiceB.processStereo (left, right, numSamples);

    // 5. The low band back in.
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += lowLeft[i];
        right[i] += lowRight[i];
    }
}

template <typename Delay>
void MegaChorus::processMainChorus (float* left, float* right, int numSamples, const float* rateMod,
                                    const float* depthMod, const float* mixMod) noexcept
{
    const auto rateValue = rateSetting.load();
    const auto depthValue = depthSetting.load();

    // In stretches of three passes: the rate, depth and mix and the phases (a chain from sample
    // to sample), then the sines and the tap delays (independent per sample), then the delay
    // lines; every value comes from the same operations in the same order as sample by sample.
    // The stretch is shorter than the shortest delay (1 ms) at the usual rates, so the taps can
    // run ahead of the writes.
    const auto samplesPerMs = (Delay) (sampleRate / 1000.0);
    constexpr int stretch = 32;
    float phase1[stretch], phase2[stretch], depths[stretch], wets[stretch], drys[stretch];
    Delay leftDelays[stretch], rightDelays[stretch], middleDelays[stretch];

    // With steady rows for the rate, the depth and the mix, and with the mix settled, every
    // sample reads the same three values: those of the first.
    const bool settled = isMainChorusSettled (numSamples);

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = juce::jmin (stretch, numSamples - start);

        if (settled)
        {
            retune (clampedSum (rateValue, rateMod, 0, 4.0f, 0.00001f, 4.0f));
            const auto d = clampedSum (depthValue, depthMod, 0, 20.0f, 0.0f, 20.0f);
            const auto m = clampedSum (mix.getNext(), mixMod, 0, 1.0f, 0.0f, 1.0f);
            lfo1.sine.phase = Oscillator::advancePhases (lfo1.sine.phase, lfo1.sine.phaseIncrement, phase1, n);
            lfo2.phase = Oscillator::advancePhases (lfo2.phase, lfo2.phaseIncrement, phase2, n);

            for (int k = 0; k < n; ++k)
            {
                depths[k] = d;
                wets[k] = 2.0f * juce::jmin (0.5f, m);
                drys[k] = 2.0f * juce::jmin (0.5f, 1.0f - m);
            }
        }

        for (int k = 0; k < n && ! settled; ++k)
        {
            const int i = start + k;
            const auto r = clampedSum (rateValue, rateMod, i, 4.0f, 0.00001f, 4.0f);
            depths[k] = clampedSum (depthValue, depthMod, i, 20.0f, 0.0f, 20.0f);
            const auto m = clampedSum (mix.getNext(), mixMod, i, 1.0f, 0.0f, 1.0f);
            wets[k] = 2.0f * juce::jmin (0.5f, m);
            drys[k] = 2.0f * juce::jmin (0.5f, 1.0f - m);

            retune (r);
            lfo1.sine.stepPhase();
            lfo2.stepPhase();
            phase1[k] = lfo1.sine.phase;
            phase2[k] = lfo2.phase;
        }

        for (int k = 0; k < n; ++k)
        {
            // SineLFO::getNextSample() after its phase step.
            const auto l1 = sweepOf<Delay> (phase1[k]);
            const auto l2 = sweepOf<Delay> (phase2[k]);
            const auto d = depths[k];
            const auto sweep1 = (l1 + 1.0f) * 0.5f * d;
            leftDelays[k] = (sweep1 + 1.0f) * samplesPerMs;
            rightDelays[k] = (sweep1 + 2.0f) * samplesPerMs;
            middleDelays[k] = ((l2 + 1.0f) * 0.5f * d + 1.0f) * samplesPerMs;
        }

        auto* l = left + start;
        auto* rt = right + start;

        // When every tap reads from before this stretch (the delays are at least its length), all
        // taps run first, several at a time, then the writes, then the mix.
        float tapsL[stretch], tapsR[stretch], tapsM[stretch], mono[stretch];

        if (leftDelay.tapAhead (leftDelays, tapsL, n) && rightDelay.tapAhead (rightDelays, tapsR, n)
            && middleDelay.tapAhead (middleDelays, tapsM, n))
        {
            for (int k = 0; k < n; ++k)
                mono[k] = (l[k] + rt[k]) * 0.5f;

            leftDelay.writeAhead (l, n);
            rightDelay.writeAhead (rt, n);
            middleDelay.writeAhead (mono, n);

            for (int k = 0; k < n; ++k)
            {
                const auto a = tapsL[k];
                const auto b = tapsR[k];
                const auto t = 0.5f * tapsM[k];
                l[k] = (wetTapGain * (2.0f * a - b) + t) * wets[k] + drys[k] * l[k];
                rt[k] = (wetTapGain * (a - 2.0f * b) + t) * wets[k] + drys[k] * rt[k];
            }

            continue;
        }

        for (int k = 0; k < n; ++k)
        {
            const auto inL = l[k];
            const auto inR = rt[k];
            const auto mono = (inL + inR) * 0.5f;

            const auto a = leftDelay.tap (leftDelays[k]);
            const auto b = rightDelay.tap (rightDelays[k]);
            const auto wetL = 2.0f * a - b;
            const auto wetR = a - 2.0f * b;
            const auto t = 0.5f * middleDelay.tap (middleDelays[k]);

            const auto wet = wets[k];
            const auto dry = drys[k];

            l[k] = (wetTapGain * wetL + t) * wet + dry * inL;
            rt[k] = (wetTapGain * wetR + t) * wet + dry * inR;

            leftDelay.write (inL);
            rightDelay.write (inR);
            middleDelay.write (mono);
        }
    }
}

} // namespace quillon
