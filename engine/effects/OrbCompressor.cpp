#include "OrbCompressor.h"

#include "engine/ApproximateMaths.h"
#include "engine/Silence.h"
#include "engine/modulation/ModulationMatrix.h"

#include <cmath>
#include <cstring>

namespace quillon
{

OrbCompressor::OrbCompressor()
{
    leftFollower.sampleRate = rightFollower.sampleRate = sampleRate;
    updateFollowerTimes (attack.load(), release.load());
}

OrbCompressor::~OrbCompressor() = default;

//==============================================================================
void OrbCompressor::setSampleRate (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return;

    AudioComponent::setSampleRate (newSampleRate);
    leftFollower.sampleRate = rightFollower.sampleRate = newSampleRate;

    // Forces new coefficients at the next sample.
    currentAttackMs = currentReleaseMs = -1.0;
}

void OrbCompressor::updateFollowerTimes (double attackMs, double releaseMs) noexcept
{
    if (attackMs != currentAttackMs)
    {
        currentAttackMs = attackMs;
        leftFollower.setAttackTime (attackMs);
        rightFollower.attackCoefficient = leftFollower.attackCoefficient;
    }

    if (releaseMs != currentReleaseMs)
    {
        currentReleaseMs = releaseMs;
        leftFollower.setReleaseTime (releaseMs);
        rightFollower.releaseCoefficient = leftFollower.releaseCoefficient;
    }
}

double OrbCompressor::computeGain (double levelDb, double ratioMod, double thresholdMod) const noexcept
{
    const double r = juce::jmax ((double) ratio.load() + 40.0 * ratioMod, 1.0);
    const double slope = 1.0 - 1.0 / juce::jmin (r, 40.0);
    const double thresholdDb = (double) threshold.load() + 46.0 * thresholdMod;
    return juce::jmin ((thresholdDb - levelDb) * slope, 0.0);
}

//==============================================================================
bool OrbCompressor::restsThrough (float* left, float* right, int numSamples, const Settings& settings, double quietBelow) noexcept
{
    // Zeros into followers at 0 keep them at 0: the level is 0, under any threshold, so the gain
    // is 1 and each output sample is the zero that came in one sample before (the saturation and
    // the make-up gain keep a zero's sign). Settings that are not numbers take the full path.
    if (numSamples <= 0 || ! (leftFollower.value == 0.0 && rightFollower.value == 0.0 && quietBelow > 0.0)
        || ! (settings.makeup >= 0.0 && settings.inputGain >= 0.0) || ! Silence::isSilent (left, right, numSamples)
        || ! Silence::isSilent (&previousLeft, &previousRight, 1))
        return false;

    // The follower times the block would set at its first sample.
    updateFollowerTimes (settings.attackMs, settings.releaseMs);

    const float lastLeft = left[numSamples - 1], lastRight = right[numSamples - 1];
    std::memmove (left + 1, left, sizeof (float) * (size_t) (numSamples - 1));
    std::memmove (right + 1, right, sizeof (float) * (size_t) (numSamples - 1));
    left[0] = previousLeft;
    right[0] = previousRight;
    previousLeft = lastLeft;
    previousRight = lastRight;
    gainReduction.store (0.0f);
    Silence::countRest();
    return true;
}

void OrbCompressor::processStereo (float* left, float* right, int numSamples)
{
    const bool form = timeConstantForm.load();

    if (form != leftFollower.timeConstantForm)
    {
        leftFollower.timeConstantForm = rightFollower.timeConstantForm = form;
        currentAttackMs = currentReleaseMs = -1.0;
    }

    // A row that no route feeds reads 0 throughout: it is left out, which gives the same values.
    constexpr int lastRowSample = ModulationMatrix::rowLength - 1;
    const auto rowFor = [this] (int row) -> const float* {
        return modulationMatrix != nullptr && modulationMatrix->isInUse (row) ? modulationMatrix->getRow (row) : nullptr;
    };

    const float* inputMod = rowFor (inputRow);
    const float* thresholdMod = rowFor (thresholdRow);
    const float* ratioMod = rowFor (ratioRow);
    const float* attackMod = rowFor (attackRow);
    const float* releaseMod = rowFor (releaseRow);
    const float* saturationMod = rowFor (saturationRow);
    const float* makeupMod = rowFor (makeupRow);

    const double inputTarget = inputGain.load();
    const double makeupTarget = makeupGain.load();
    const double saturationAmount = saturation.load();
    const double attackMs = attack.load();
    const double releaseMs = release.load();

    double gainDb = gainReduction.load();

    // A level clearly under an unmodulated threshold gives a gain of exactly 1 (0 dB), so the
    // logarithm and the power are skipped there; the margin of 1e-9 lies far beyond their rounding.
    const double baseThresholdDb = (double) threshold.load();
    const double quietBelow = std::pow (10.0, baseThresholdDb / 20.0) * (1.0 - 1.0e-9);
    const double baseRatio = (double) ratio.load();

    // The slope and the saturation's 1 / b are pure functions of values that rarely move within a
    // block: each division runs again only when its input changes.
    double slopeRatio = -1.0, slope = 0.0;
    double shapeB = -1.0, inverseB = 0.0;

    const auto settingsAt = [&] (int m) {
        const auto mod = [m] (const float* row) { return row != nullptr ? (double) row[m] : 0.0; };
        return Settings { juce::jmax (0.0, inputTarget + mod (inputMod)),
                          juce::jlimit (0.0, 24.0, makeupTarget + 23.0 * mod (makeupMod)),
                          juce::jlimit (0.0, 1.0, saturationAmount + mod (saturationMod)),
                          juce::jlimit (0.00001, 300.0, attackMs + 299.0 * mod (attackMod)),
                          juce::jlimit (0.001, 999.0, releaseMs + 999.0 * mod (releaseMod)) };
    };

    // Without modulation of these five, they hold for the block.
    const bool settingsMove = inputMod != nullptr || makeupMod != nullptr || saturationMod != nullptr
                              || attackMod != nullptr || releaseMod != nullptr;
    Settings settings {};

    // Rows that hold one value over the block (the voice's routes while it rests read 0) give
    // every sample the settings of the first.
    const auto steady = [this, numSamples] (const float* row, int destination) {
        return row == nullptr || modulationMatrix->isSteady (destination, numSamples);
    };

    if (Silence::areRestPathsEnabled() && steady (inputMod, inputRow) && steady (makeupMod, makeupRow)
        && steady (saturationMod, saturationRow) && steady (attackMod, attackRow) && steady (releaseMod, releaseRow)
        && (thresholdMod == nullptr || (steady (thresholdMod, thresholdRow) && thresholdMod[0] == 0.0f))
        && restsThrough (left, right, numSamples, settingsAt (0), quietBelow))
        return;

    // In stretches of three passes: the followers (chains from sample to sample) and the settings,
    // then the logarithms and the exponentials of the stretch several at a time, then the gains.
    constexpr int stretch = 64;
    double levels[stretch], gains[stretch], makeups[stretch], saturations[stretch];
    float previousLefts[stretch], previousRights[stretch];
    bool loud[stretch];

    // The followers' held levels live in locals for the loop (linear followers: the compressor
    // never asks them for decibels).
    jassert (! leftFollower.decibelOutput && ! rightFollower.decibelOutput);
    double leftHeld = leftFollower.value, rightHeld = rightFollower.value;

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = juce::jmin (stretch, numSamples - start);
        int numLoud = 0;

        for (int k = 0; k < n; ++k)
        {
            const int j = start + k;

            // Blocks longer than a row reuse the row's last value rather than reading past it.
            const int m = juce::jmin (j, lastRowSample);
            const auto mod = [m] (const float* row) { return row != nullptr ? (double) row[m] : 0.0; };

            if (settingsMove || j == 0)
                settings = settingsAt (m);

            const double gIn = settings.inputGain;
            makeups[k] = settings.makeup;
            saturations[k] = settings.saturation;
            updateFollowerTimes (settings.attackMs, settings.releaseMs);

            double inL = left[j], inR = right[j];

            if (! std::isfinite (inL))
                inL = 0.0;
            if (! std::isfinite (inR))
                inR = 0.0;

            const double xL = gIn * inL;
            const double xR = gIn * inR;

            const double level = 0.5 * (EnvelopeFollower::follow (leftHeld, xL, leftFollower.attackCoefficient, leftFollower.releaseCoefficient) + EnvelopeFollower::follow (rightHeld, xR, rightFollower.attackCoefficient, rightFollower.releaseCoefficient));
            loud[k] = ! (level < quietBelow && baseThresholdDb + 46.0 * mod (thresholdMod) == baseThresholdDb);

            // The logarithm's input: the level where it is taken, 1 (whose logarithm is never used)
            // where not.
            levels[k] = loud[k] && level > 0.0 ? level : 1.0;
            gains[k] = level; // kept for the pass below
            numLoud += loud[k] ? 1 : 0;

            previousLefts[k] = previousLeft;
            previousRights[k] = previousRight;
            previousLeft = (float) xL;
            previousRight = (float) xR;
        }

        if (numLoud > 0)
        {
            ApproximateMaths::log (levels, levels, n);

            for (int k = 0; k < n; ++k)
            {
                if (! loud[k])
                {
                    gains[k] = 0.0;
                    continue;
                }

                const int m = juce::jmin (start + k, lastRowSample);
                const auto mod = [m] (const float* row) { return row != nullptr ? (double) row[m] : 0.0; };
                const double level = gains[k];
                const double levelDb = level > 0.0 ? EnvelopeFollower::decibelsPerNeper * levels[k] : -96.0;

                // computeGain() with the settings read once per block.
                const double r = juce::jmax (baseRatio + 40.0 * mod (ratioMod), 1.0);

                if (r != slopeRatio)
                {
                    slopeRatio = r;
                    slope = 1.0 - 1.0 / juce::jmin (r, 40.0);
                }

                const double thresholdDb = baseThresholdDb + 46.0 * mod (thresholdMod);
                gains[k] = juce::jmin ((thresholdDb - levelDb) * slope, 0.0); // dB
            }

            gainDb = gains[n - 1];

            for (int k = 0; k < n; ++k)
                levels[k] = gains[k] * EnvelopeFollower::nepersPerDecibel;

            ApproximateMaths::exp (levels, levels, n);
        }
        else
        {
            gainDb = 0.0;
        }

        for (int k = 0; k < n; ++k)
        {
            const int j = start + k;
            const double w = numLoud == 0 || gains[k] == 0.0 ? 1.0 : levels[k];
            double outL = (double) previousLefts[k] * w;
            double outR = (double) previousRights[k] * w;
            const double sat = saturations[k];

            if (sat > 0.0)
            {
                const double b = sat + 1.0e-8;

                if (b != shapeB)
                {
                    shapeB = b;
                    inverseB = 1.0 / b;
                }

                const auto shape = [b, inv = inverseB] (double x) {
                    const double bx = b * x;
                    return juce::jlimit (-0.99999, 0.99999, inv * bx / (bx * bx * 0.25 + 1.0));
                };

                outL = shape (outL);
                outR = shape (outR);
            }

            left[j] = (float) (outL * makeups[k]);
            right[j] = (float) (outR * makeups[k]);
        }
    }

    leftFollower.value = leftHeld;
    rightFollower.value = rightHeld;
    gainReduction.store ((float) gainDb);
}

} // namespace quillon
