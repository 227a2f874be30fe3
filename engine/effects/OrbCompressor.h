#pragma once

#include "engine/AudioComponent.h"
#include "engine/effects/EnvelopeFollower.h"

#include <atomic>

namespace quillon
{

/** The rack's compressor: stereo-linked feed-forward peak compression with input gain,
    threshold, ratio (fixed at 10:1 by the rack), attack and release, a soft saturation stage and
    make-up gain, each of which a row of the voice's modulation matrix can push per sample. The
    gain computed from a sample acts on the sample before it (one sample of look-ahead, so the
    output is one sample late).

    [audio thread] processStereo().
    [any thread] The setters store single values, on whichever thread changes a parameter;
    setSampleRate() under the callback lock.
*/
class OrbCompressor : public AudioComponent
{
public:
    OrbCompressor();
    ~OrbCompressor() override;

    //==============================================================================
    /** Input gain as a linear factor, 0 or more ("compInput" as 10^(dB/20)). */
    void setInputGain (float linearGain) noexcept { inputGain.store (linearGain); }

    /** Threshold in dB, -60 to 0 in use. */
    void setThreshold (float decibels) noexcept { threshold.store (decibels); }

    /** Ratio, 1 to 40 (the rack uses 10). */
    void setRatio (float newRatio) noexcept { ratio.store (newRatio); }

    /** Make-up gain as a linear factor, 0 to 24 ("compMakeup" as 10^(dB/20)). */
    void setMakeupGain (float linearGain) noexcept { makeupGain.store (linearGain); }

    /** Saturation amount, 0 (off) to 1. */
    void setSaturation (float amount) noexcept { saturation.store (amount); }

    /** Attack time in ms (held to 0.00001 .. 300 while processing). */
    void setAttack (float milliseconds) noexcept { attack.store (milliseconds); }

    /** Release time in ms (held to 0.001 .. 999 while processing). */
    void setTimes (float milliseconds) noexcept { release.store (milliseconds); }

    /** Puts both followers in the time-constant form (true, the default) or the time-to-10 %
        form (false, which the rack sets); taken up at the next block. */
    void setTimeConstantForm (bool useTimeConstant) noexcept { timeConstantForm.store (useTimeConstant); }

    /** Gain change in dB (0 or less) for a detected level in dB, with the ratio and threshold
        pushed by modulation values (ratio + 40 x ratioMod, threshold + 46 x thresholdMod). */
    double computeGain (double levelDb, double ratioMod, double thresholdMod) const noexcept;

    /** Gain change in dB applied at the last processed sample (0 or less). [any thread] */
    float getGainReduction() const noexcept { return gainReduction.load(); }

    //==============================================================================
    /** The followers run at the host rate, so attack and release keep their times in ms at
        every sample rate. */
    void setSampleRate (double newSampleRate) override;

    void processStereo (float* left, float* right, int numSamples) override;

    //==============================================================================
    /** Destination rows of the voice's matrix read per sample; the rack sets them, and the
        no-modulation row (which always reads 0) is the default. */
    int inputRow = 129;
    int thresholdRow = 129;
    int ratioRow = 129;
    int attackRow = 129;
    int releaseRow = 129;
    int saturationRow = 129;
    int makeupRow = 129;

private:
    /** The settings of one sample, with its modulation. */
    struct Settings
    {
        double inputGain, makeup, saturation, attackMs, releaseMs;
    };

    /** The rest path: zeros into a compressor whose followers have fallen to 0 only shift by the
        one sample of look-ahead. Answers false, with nothing changed, where the block needs
        processing. */
    bool restsThrough (float* left, float* right, int numSamples, const Settings& settings, double quietBelow) noexcept;

    void updateFollowerTimes (double attackMs, double releaseMs) noexcept;

    EnvelopeFollower leftFollower, rightFollower;
    std::atomic<float> attack { 1.0f }, release { 300.0f };
    std::atomic<float> inputGain { 1.0f }, threshold { 0.0f }, ratio { 10.0f };
    std::atomic<float> makeupGain { 1.0f }, saturation { 1.0f };
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<bool> timeConstantForm { true };
    float previousLeft = 0.0f, previousRight = 0.0f;

    // The follower coefficients are recomputed only when the effective times change.
    double currentAttackMs = -1.0, currentReleaseMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbCompressor)
};

} // namespace quillon
