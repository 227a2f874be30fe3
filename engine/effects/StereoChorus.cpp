#include "engine/effects/StereoChorus.h"

#include <cmath>

namespace quillon
{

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

void StereoChorus::setRate (float hz) noexcept       { store (rateTarget, hz, 0.0f, 20.0f); }
void StereoChorus::setDepth (float ms) noexcept      { store (depthTarget, ms, 0.0f, 50.0f); }
void StereoChorus::setMix (float m) noexcept         { store (mixTarget, m, 0.0f, 1.0f); }
void StereoChorus::setOffset (float ms) noexcept     { store (offsetTarget, ms, 0.0f, 100.0f); }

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

void StereoChorus::processStereo (float* left, float* right, int numSamples)
{
    rate.setTarget (rateTarget.load());
    depth.setTarget (depthTarget.load());
    mix.setTarget (mixTarget.load());
    offset = offsetTarget.load();

    const auto samplesPerMs = sampleRate / 1000.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r = (double) rate.getNext();
        const auto d = depth.getNext();
        const auto m = mix.getNext();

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
        const auto t = lfo1.getNextSample();
        const auto v = lfo2.getNextSample();

        const auto leftMs = (t + 1.0f) * 0.5f * d + offset + 1.0f;
        const auto rightMs = (1.0f - t) * 0.5f * d + offset + 1.0f;
        const auto middleMs = (v + 1.0f) * 0.5f * d + offset + 1.0f;

        const auto tapL = leftDelay.tap (leftMs * samplesPerMs);
        const auto tapR = rightDelay.tap (rightMs * samplesPerMs);
        const auto tapM = middleDelay.tap (middleMs * samplesPerMs);

        const auto inL = left[i];
        const auto inR = right[i];
        leftDelay.write (inL);
        rightDelay.write (inR);
        middleDelay.write ((inL + inR) * 0.5f);

        left[i] = (0.8f * tapM + tapL) * m + (1.0f - m) * inL;
        right[i] = (0.8f * tapM + tapR) * m + (1.0f - m) * inR;
    }
}

} // namespace quillon
