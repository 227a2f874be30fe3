#include "engine/effects/Overdrive.h"
#include "engine/modulation/ModulationMatrix.h"

#include <cmath>

namespace quillon
{

namespace
{
    // A NaN or an infinity from the host or a broken upstream unit becomes silence rather than
    // travelling on through the rack.
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

Overdrive::Overdrive()
{
    ramp.setCurrentAndTarget (1.0f);
    ramp.reset (rampLength);
}

Overdrive::~Overdrive() = default;

void Overdrive::setAmount (float newAmount) noexcept
{
    if (std::isfinite (newAmount))
        amount.store (newAmount, std::memory_order_relaxed);
}

void Overdrive::reset() noexcept
{
    ramp.setCurrentAndTarget (getAmount());
}

void Overdrive::processStereo (float* left, float* right, int numSamples)
{
    ramp.setTarget (getAmount());

    const float* row = modulationMatrix != nullptr ? modulationMatrix->getRow (modulationRow) : nullptr;
    const int numModulated = row != nullptr ? juce::jmin (numSamples, ModulationMatrix::rowLength) : 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float modulation = i < numModulated ? row[i] : 0.0f;
        const float drive = 4.0f * modulation + ramp.getNext();
        const float l = finiteOrZero (left[i]);
        const float r = finiteOrZero (right[i]);

        if (drive > 1.0f)
        {
            left[i] = std::tanh (drive * l);
            right[i] = std::tanh (drive * r);
        }
        else
        {
            left[i] = l;
            right[i] = r;
        }
    }
}

} // namespace quillon
