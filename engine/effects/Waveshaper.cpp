#include "engine/effects/Waveshaper.h"
#include "engine/ApproximateMaths.h"
#include "engine/OutputGuard.h"
#include "engine/Silence.h"
#include "engine/modulation/ModulationMatrix.h"

#include <cmath>
#include <limits>

namespace quillon
{

namespace
{
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** The stage's sign times 1 / e, e = min (8, 0.32 b + 1) for the strength b the stage before
        left (held within 1 to 8: a strength pushed below 0 by modulation would make e fall
        towards 0 and below and blow the signal up; the normalisation never boosts). */
    inline double stageScale (int stage, bool alternateSigns, float strength) noexcept
    {
        const double sign = (alternateSigns && (stage % 2) == 0) ? -1.0 : 1.0;
        return sign / juce::jlimit (1.0, 8.0, 0.32 * (double) strength + 1.0);
    }
} // namespace

Waveshaper::Waveshaper()
{
    ramp.setCurrentAndTarget (1.0f);
    ramp.reset (rampLength);
}

Waveshaper::~Waveshaper() = default;

void Waveshaper::setAmount (float newAmount) noexcept
{
    if (std::isfinite (newAmount))
        amount.store (newAmount, std::memory_order_relaxed);
}

void Waveshaper::reset() noexcept
{
    ramp.setCurrentAndTarget (getAmount());
}

void Waveshaper::processStereo (float* left, float* right, int numSamples)
{
    const float currentAmount = getAmount();
    ramp.setTarget (currentAmount);

    // The bypass follows the amount itself, not the glide: turning the unit down to 1 bypasses it at once.
    if (currentAmount <= 1.0f)
        return;

    const float* row = modulationMatrix != nullptr ? modulationMatrix->getRow (modulationRow) : nullptr;
    const int numModulated = row != nullptr ? juce::jmin (numSamples, ModulationMatrix::rowLength) : 0;
    const float strength = ramp.getNext();

    // Zeros in, each stage gives zeros with the sign of its input times its own: only the number
    // of inverting stages is left to apply. Every later read of a ramp that holds answers what it
    // holds, so skipping them changes nothing.
    if (! ramp.isRamping() && Silence::areRestPathsEnabled() && isAtRest (left, right, numSamples, row, numModulated))
    {
        if (alternateSigns && ((juce::jlimit (0, 6, stageCount) + 1) / 2) % 2 == 1)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = -left[i];
                right[i] = -right[i];
            }
        }

        Silence::countRest();
        return;
    }

    if (ApproximateMaths::isExact() || numSamples > maxBlockSize)
        processExactly (left, right, numSamples, row, numModulated, strength);
    else
        processApproximately (left, right, numSamples, row, numModulated, strength);
}

bool Waveshaper::isAtRest (const float* left, const float* right, int numSamples, const float* row, int numModulated) const noexcept
{
    if (! Silence::isSilent (left, right, numSamples))
        return false;

    // A strength that is not a finite number turns the zeros into NaN; a row that no route feeds
    // reads 0.
    bool finite = true;

    if (numModulated > 0 && modulationMatrix->isInUse (modulationRow))
        for (int i = 0; i < numModulated; ++i)
            finite &= std::abs (row[i]) <= 1.0e30f;

    return finite;
}

void Waveshaper::processExactly (float* left, float* right, int numSamples, const float* row, int numModulated, float strength) noexcept
{
    const int numStages = juce::jlimit (0, 6, stageCount);

    // atan (b) only changes when b does: cache it, since b is constant outside glides and modulation.
    float cachedStrength = std::numeric_limits<float>::quiet_NaN();
    double cachedAtan = 0.0;

    for (int stage = 0; stage < numStages; ++stage)
    {
        const double scale = stageScale (stage, alternateSigns, strength);

        for (int i = 0; i < numSamples; ++i)
        {
            const float modulation = i < numModulated ? row[i] : 0.0f;
            strength = 4.0f * modulation + ramp.getNext();

            if (strength != cachedStrength)
            {
                cachedStrength = strength;
                cachedAtan = std::atan ((double) strength);
            }

            double l = left[i];
            double r = right[i];

            if (stage == 0)
            {
                l = std::isfinite (l) ? l : 0.0;
                r = std::isfinite (r) ? r : 0.0;
            }

            if (cachedAtan != 0.0)
            {
                const double b = strength;
                left[i] = (float) (std::atan (l * b) / cachedAtan * scale);
                right[i] = (float) (std::atan (r * b) / cachedAtan * scale);
            }
            else
            {
                // b = 0: the stage's limit as b goes to 0, a straight line through the origin.
                left[i] = (float) (l * scale);
                right[i] = (float) (r * scale);
            }
        }
    }
}

void Waveshaper::processApproximately (float* left, float* right, int numSamples, const float* row, int numModulated,
                                       float strength) noexcept
{
    const int numStages = juce::jlimit (0, 6, stageCount);

    if (numStages == 0 || numSamples <= 0)
        return;

    // First every stage's strengths, read in the order the stages run (so a glide moves on as
    // it does stage by stage); then the stages, over the whole block while the strength holds,
    // a stretch at a time while it moves.
    const bool gliding = ramp.isRamping();
    float* perStage[6] {};
    bool constant = ! gliding;

    if (gliding)
    {
        for (int stage = 0; stage < numStages; ++stage)
        {
            perStage[stage] = strengths.get() + (size_t) stage * (size_t) numSamples;

            for (int i = 0; i < numSamples; ++i)
                perStage[stage][i] = 4.0f * (i < numModulated ? row[i] : 0.0f) + ramp.getNext();
        }
    }
    else if (numModulated > 0)
    {
        // A ramp that holds answers its target at every read; one row serves every stage.
        const float target = strength;
        float* s = strengths.get();

        for (int i = 0; i < numSamples; ++i)
            s[i] = 4.0f * (i < numModulated ? row[i] : 0.0f) + target;

        for (int i = 1; i < numSamples; ++i)
            constant = constant && s[i] == s[0];

        for (auto& p : perStage)
            p = s;
    }

    const float held = constant ? (numModulated > 0 ? perStage[0][0] : 4.0f * 0.0f + strength) : 0.0f;

    double scales[6];
    float factors[6]; // scale / atan (b) of a stage whose strength holds

    for (int stage = 0; stage < numStages; ++stage)
    {
        scales[stage] = stageScale (stage, alternateSigns, strength);
        strength = constant ? held : perStage[stage][numSamples - 1];
        factors[stage] = (float) (held != 0.0f ? scales[stage] / std::atan ((double) held) : scales[stage]);
    }

    if (constant)
    {
        // One strength throughout: stage by stage over the block, each stage's arctangents
        // independent of one another (a sample's six in a row would wait on each other).
        OutputGuard::copyFinite (left, left, numSamples);
        OutputGuard::copyFinite (right, right, numSamples);

        for (int stage = 0; stage < numStages; ++stage)
        {
            ApproximateMaths::atanStage (left, numSamples, held, factors[stage]);
            ApproximateMaths::atanStage (right, numSamples, held, factors[stage]);
        }

        return;
    }

    constexpr int stretch = 64;
    float shaped[2 * stretch], inverseAtan[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = juce::jmin (stretch, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        for (int k = 0; k < n; ++k)
        {
            l[k] = finiteOrZero (l[k]);
            r[k] = finiteOrZero (r[k]);
        }

        // The strengths hold over stages when only modulation moves them: one set of reciprocals.
        if (! gliding)
        {
            ApproximateMaths::atan (perStage[0] + start, inverseAtan, n);

            for (int k = 0; k < n; ++k)
                inverseAtan[k] = 1.0f / inverseAtan[k];
        }

        for (int stage = 0; stage < numStages; ++stage)
        {
            const double scale = scales[stage];
            const float* b = perStage[stage] + start;

            if (gliding)
            {
                ApproximateMaths::atan (b, inverseAtan, n);

                for (int k = 0; k < n; ++k)
                    inverseAtan[k] = 1.0f / inverseAtan[k];
            }

            for (int k = 0; k < n; ++k)
            {
                shaped[k] = l[k] * b[k];
                shaped[n + k] = r[k] * b[k];
            }

            ApproximateMaths::atan (shaped, shaped, 2 * n);
            const auto scaleAsFloat = (float) scale;

            for (int k = 0; k < n; ++k)
            {
                const bool linear = b[k] == 0.0f;
                const float factor = scaleAsFloat * inverseAtan[k];
                l[k] = linear ? (float) (l[k] * scale) : shaped[k] * factor;
                r[k] = linear ? (float) (r[k] * scale) : shaped[n + k] * factor;
            }
        }
    }
}

} // namespace quillon
