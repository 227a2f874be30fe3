#pragma once

#include "engine/AudioComponent.h"
#include "engine/LinearRamp.h"
#include "engine/effects/EnvelopeFollower.h"

#include <atomic>

/** The voice's ducker: lowers one stereo layer (oscillators or sub) while the key (the sample
    layer) is loud. Feed-forward, ratio 10:1, instant attack, release in ms, threshold in dB; the
    threshold and ratio glide over 10 ms when they change.

    [audio thread] processDucking().
    [any thread] setTimes(), setThreshold() and the enabled flag, written by the parameter
    callbacks as single values that the audio thread takes up at its next block; prepareRamps()
    under the callback lock.
*/
class SideChainCompressor : public quillon::AudioComponent
{
public:
    SideChainCompressor();
    ~SideChainCompressor() override;

    //==============================================================================
    /** Ducks samples start to end - 1 of destLeft/destRight in place, keyed by keyA/keyB (the
        key samples of the same block). Does nothing while the unit is not enabled. */
    void processDucking (float* destLeft, float* destRight, const float* keyA, const float* keyB,
                         int start, int end) noexcept;

    /** The same, with the same gain also applied to a second pair of channels (alsoLeft and
        alsoRight; null for none): one key, one envelope, two layers ducked alike. */
    void processDucking (float* destLeft, float* destRight, float* alsoLeft, float* alsoRight,
                         const float* keyA, const float* keyB, int start, int end) noexcept;

    /** Release time in ms, above 0 ("sideRel", 50 to 500). The attack stays instant. */
    void setTimes (float releaseMs) noexcept;

    /** Threshold in dB, -96 to 0 ("sideThresh", -24 to 0); reached over the ramp length. */
    void setThreshold (float decibels) noexcept { thresholdTarget.store (decibels); }

    /** Sample rate in Hz (above 0): ramp lengths of 10 ms, follower times kept in ms.
        [any thread] Under the callback lock. */
    void prepareRamps (float newSampleRate) noexcept;

    /** Gain change in dB applied at the last processed sample (0 or less), for the reduction
        meter. [any thread] */
    float getGainReduction() const noexcept { return gainReduction.load(); }

    float getRelease() const noexcept { return release.load(); }

private:
    void updateReleaseCoefficients() noexcept;

    EnvelopeFollower firstFollower, secondFollower;
    std::atomic<float> release { 50.0f };
    std::atomic<float> thresholdTarget { 0.0f };
    quillon::LinearRamp thresholdRamp, ratioRamp;
    int rampLength = 0;
    std::atomic<float> gainReduction { 0.0f };
    float appliedRelease = -1.0f;
    double appliedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideChainCompressor)
};
