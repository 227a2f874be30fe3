#include "engine/effects/Waveshaper.h"
#include "engine/modulation/ModulationMatrix.h"

#include <cmath>
#include <limits>

namespace quillon
{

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
    const int numStages = juce::jlimit (0, 6, stageCount);

    float strength = ramp.getNext();

    // atan (b) only changes when b does: cache it, since b is constant outside glides and modulation.
    float cachedStrength = std::numeric_limits<float>::quiet_NaN();
    double cachedAtan = 0.0;

    for (int stage = 0; stage < numStages; ++stage)
    {
        const double sign = (alternateSigns && (stage % 2) == 0) ? -1.0 : 1.0;

        // A strength pushed below 0 by modulation would make e fall towards 0 (and below) and blow the
        // signal up; the normalisation never boosts, so e stays within 1 to 8.
        const double normaliser = juce::jlimit (1.0, 8.0, 0.32 * (double) strength + 1.0);
        const double scale = sign / normaliser;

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

} // namespace quillon
