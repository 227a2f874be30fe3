#include "SideChainCompressor.h"

#include <cmath>

SideChainCompressor::SideChainCompressor()
{
    for (auto* follower : { &firstFollower, &secondFollower })
    {
        follower->sampleRate = sampleRate;
        follower->timeConstantForm = true;
        follower->decibelOutput = false;
        follower->setAttackTime (0.0);
    }

    thresholdRamp.setCurrentAndTarget (0.0f);
    ratioRamp.setCurrentAndTarget (10.0f);
    updateReleaseCoefficients();
}

SideChainCompressor::~SideChainCompressor() = default;

//==============================================================================
void SideChainCompressor::setTimes (float releaseMs) noexcept
{
    release.store (releaseMs);
}

void SideChainCompressor::prepareRamps (float newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0f))
        return;

    sampleRate = newSampleRate;
    firstFollower.sampleRate = secondFollower.sampleRate = newSampleRate;

    rampLength = (int) std::floor (newSampleRate * 0.01);
    thresholdRamp.reset (rampLength);
    ratioRamp.reset (rampLength);

    // The release keeps its time in ms at the new rate.
    updateReleaseCoefficients();
}

void SideChainCompressor::updateReleaseCoefficients() noexcept
{
    const float ms = release.load();

    if (ms == appliedRelease && firstFollower.sampleRate == appliedRate)
        return;

    appliedRelease = ms;
    appliedRate = firstFollower.sampleRate;
    firstFollower.setReleaseTime (ms);
    secondFollower.releaseCoefficient = firstFollower.releaseCoefficient;
}

//==============================================================================
void SideChainCompressor::processDucking (float* destLeft, float* destRight,
                                          const float* keyA, const float* keyB,
                                          int start, int end) noexcept
{
    if (! enabled || destLeft == nullptr || destRight == nullptr || keyA == nullptr || keyB == nullptr)
        return;

    updateReleaseCoefficients();
    thresholdRamp.setTarget (thresholdTarget.load());

    double gainDb = gainReduction.load();

    for (int i = juce::jmax (0, start); i < end; ++i)
    {
        const double level = 0.5 * (firstFollower.process (keyA[i]) + secondFollower.process (keyB[i]));
        const double levelDb = level > 0.0 ? 20.0 * std::log10 (level) : -96.0;

        const double ratio = ratioRamp.getNext();
        const double slope = 1.0 - 1.0 / juce::jmin (juce::jmax (ratio, 1.0), 40.0);
        const double threshold = thresholdRamp.getNext();

        gainDb = juce::jmin (0.0, (threshold - levelDb) * slope);
        const double g = std::pow (10.0, gainDb / 20.0);

        destLeft[i] = (float) (destLeft[i] * g);
        destRight[i] = (float) (destRight[i] * g);
    }

    gainReduction.store ((float) gainDb);
}
