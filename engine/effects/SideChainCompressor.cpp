#include "SideChainCompressor.h"

#include "engine/ApproximateMaths.h"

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

    // A threshold set before this (the parameter's registration, a state load) is in force from
    // the first ducked sample, not glided to from wherever the ramp last stood.
    thresholdRamp.setCurrentAndTarget (thresholdTarget.load());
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
    processDucking (destLeft, destRight, nullptr, nullptr, keyA, keyB, start, end);
}

void SideChainCompressor::processDucking (float* destLeft, float* destRight, float* alsoLeft, float* alsoRight,
                                          const float* keyA, const float* keyB,
                                          int start, int end) noexcept
{
    if (! enabled || destLeft == nullptr || destRight == nullptr || keyA == nullptr || keyB == nullptr)
        return;

    updateReleaseCoefficients();
    thresholdRamp.setTarget (thresholdTarget.load());

    double gainDb = gainReduction.load();

    // While the threshold and ratio hold still, a key level clearly under the threshold gives a
    // gain of exactly 1 (0 dB), so the logarithm and the power are skipped there. The margin of
    // 1e-9 lies far beyond their rounding, so the result is the same as computing them.
    const bool steady = ! thresholdRamp.isRamping() && ! ratioRamp.isRamping();
    const double quietBelow = steady ? std::pow (10.0, (double) thresholdRamp.getTarget() / 20.0) * (1.0 - 1.0e-9) : 0.0;

    const double heldRatio = ratioRamp.getTarget(), heldThreshold = thresholdRamp.getTarget();

    // The slope is a pure function of the ratio: its division runs again only when that moves.
    double slopeRatio = -1.0, slope = 0.0;

    // In stretches of three passes: the followers and the ramps (chains from sample to sample),
    // then the logarithms and the exponentials of the stretch several at a time, then the gains.
    constexpr int stretch = 64;
    double levels[stretch], gains[stretch], ratios[stretch], thresholds[stretch];
    bool loud[stretch];

    // The followers' held levels live in locals for the loop (they are linear, see the constructor).
    double firstHeld = firstFollower.value, secondHeld = secondFollower.value;

    for (int from = juce::jmax (0, start); from < end; from += stretch)
    {
        const int n = juce::jmin (stretch, end - from);
        int numLoud = 0;

        for (int k = 0; k < n; ++k)
        {
            const int i = from + k;
            const double level = 0.5 * (EnvelopeFollower::follow (firstHeld, keyA[i], firstFollower.attackCoefficient, firstFollower.releaseCoefficient) + EnvelopeFollower::follow (secondHeld, keyB[i], secondFollower.attackCoefficient, secondFollower.releaseCoefficient));
            loud[k] = ! (level < quietBelow);

            // Settled ramps answer their targets at every read and do not move.
            ratios[k] = steady ? heldRatio : ratioRamp.getNext();
            thresholds[k] = steady ? heldThreshold : thresholdRamp.getNext();
            gains[k] = level;
            levels[k] = loud[k] && level > 0.0 ? level : 1.0; // 1: a logarithm never used
            numLoud += loud[k] ? 1 : 0;
        }

        if (numLoud == 0)
        {
            gainDb = 0.0;
            continue;
        }

        quillon::ApproximateMaths::log (levels, levels, n);

        for (int k = 0; k < n; ++k)
        {
            if (! loud[k])
            {
                gains[k] = 0.0;
                continue;
            }

            const double levelDb = gains[k] > 0.0 ? EnvelopeFollower::decibelsPerNeper * levels[k] : -96.0;
            if (ratios[k] != slopeRatio)
            {
                slopeRatio = ratios[k];
                slope = 1.0 - 1.0 / juce::jmin (juce::jmax (slopeRatio, 1.0), 40.0);
            }

            gains[k] = juce::jmin (0.0, (thresholds[k] - levelDb) * slope); // dB
            levels[k] = gains[k] * EnvelopeFollower::nepersPerDecibel;
        }

        gainDb = gains[n - 1];
        quillon::ApproximateMaths::exp (levels, levels, n);

        for (int k = 0; k < n; ++k)
        {
            if (! loud[k])
                continue;

            const int i = from + k;
            const double g = gains[k] == 0.0 ? 1.0 : levels[k];

            destLeft[i] = (float) (destLeft[i] * g);
            destRight[i] = (float) (destRight[i] * g);

            if (alsoLeft != nullptr && alsoRight != nullptr)
            {
                alsoLeft[i] = (float) (alsoLeft[i] * g);
                alsoRight[i] = (float) (alsoRight[i] * g);
            }
        }
    }

    firstFollower.value = firstHeld;
    secondFollower.value = secondHeld;
    gainReduction.store ((float) gainDb);
}
