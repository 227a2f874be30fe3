#include "engine/effects/Overdrive.h"
#include "engine/ApproximateMaths.h"
#include "engine/OutputGuard.h"
#include "engine/Silence.h"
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

    // tanh (d × ±0) is the same zero, and an input under a drive of 1 or less passes: zeros come
    // out as they went in, whatever the drive, unless a drive that is not a finite number turns
    // them into NaN. A ramp that holds answers its target at every read, so no read is missed.
    if (! ramp.isRamping() && Silence::areRestPathsEnabled() && Silence::isSilent (left, right, numSamples))
    {
        // A row that no route feeds reads 0.
        bool finite = true;

        if (numModulated > 0 && modulationMatrix->isInUse (modulationRow))
            for (int i = 0; i < numModulated; ++i)
                finite &= std::abs (row[i]) <= 1.0e30f;

        if (finite)
        {
            ramp.getNext();
            Silence::countRest();
            return;
        }
    }

    // A drive that holds for the block (the ramp holds, no route moves the row): one choice for
    // every sample, the tanh of the whole block in SIMD registers.
    if (! ramp.isRamping() && (numModulated == 0 || modulationMatrix->isSteady (modulationRow, numSamples)))
    {
        const float drive = 4.0f * (numModulated > 0 ? row[0] : 0.0f) + ramp.getNext();

        for (auto* channel : { left, right })
        {
            OutputGuard::copyFinite (channel, channel, numSamples);

            if (drive > 1.0f)
            {
                for (int i = 0; i < numSamples; ++i)
                    channel[i] *= drive;

                ApproximateMaths::tanh (channel, channel, numSamples);
            }
        }

        return;
    }

    // In stretches: the drives (the ramp is a chain from sample to sample) and the driven inputs,
    // then the tanh of a whole stretch in SIMD registers, then the choice per sample.
    constexpr int stretch = 64;
    float driven[2 * stretch];
    bool on[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = juce::jmin (stretch, numSamples - start);
        float* l = left + start;
        float* r = right + start;
        int numOn = 0;

        for (int k = 0; k < n; ++k)
        {
            const int i = start + k;
            const float modulation = i < numModulated ? row[i] : 0.0f;
            const float drive = 4.0f * modulation + ramp.getNext();
            l[k] = finiteOrZero (l[k]);
            r[k] = finiteOrZero (r[k]);
            on[k] = drive > 1.0f;
            numOn += on[k] ? 1 : 0;
            driven[k] = drive * l[k];
            driven[stretch + k] = drive * r[k];
        }

        // A stretch with the drive off (at 1, the default) passes the inputs on as they are.
        if (numOn == 0)
            continue;

        ApproximateMaths::tanh (driven, driven, n);
        ApproximateMaths::tanh (driven + stretch, driven + stretch, n);

        for (int k = 0; k < n; ++k)
        {
            if (on[k])
            {
                l[k] = driven[k];
                r[k] = driven[stretch + k];
            }
        }
    }
}

} // namespace quillon
