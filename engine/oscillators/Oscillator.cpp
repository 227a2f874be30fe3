#include "Oscillator.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon
{

Oscillator::~Oscillator() = default;

void Oscillator::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    oscillatorSampleRate = newSampleRate;
    updatePhaseIncrement();
}

float Oscillator::advancePhases (float p, float increment, float* phases, int n) noexcept
{
    // Units of the last place of a phase in [2^e, 2^(e + 1)) count 2^23 to 2^24 - 1 there.
    constexpr std::int32_t bandUnits = 1 << 24;
    const bool steady = increment > 0.0f && increment < 1.0f;
    int k = 0;

    while (k < n)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &p, sizeof (bits));
        const int exponent = (int) (bits >> 23);

        // Phases in [2^-103, 1) whose unit of the last place is a normal float.
        if (steady && p > 0.0f && p < 1.0f && exponent >= 24)
        {
            const auto unitBits = (std::uint32_t) (exponent - 23) << 23;
            float unit;
            std::memcpy (&unit, &unitBits, sizeof (unit));

            // The increment in units (exact: a power-of-two scaling); a tie would round one way
            // or the other with the last bit of the phase, so it takes the single step below.
            const double units = (double) increment / (double) unit;
            const double whole = std::nearbyint (units);
            const auto phaseUnits = (std::int32_t) ((bits & 0x7fffffu) | 0x800000u);

            if (std::abs (units - whole) != 0.5 && units < (double) bandUnits)
            {
                // Every exact sum below stays under the band's top by more than half a unit, so
                // it rounds to the phase plus the whole step, inside the band and below 1.
                const auto step = (std::int32_t) whole;
                const int room = step > 0 ? (bandUnits - 1 - phaseUnits) / step : n - k;
                const int count = juce::jmin (room, n - k);
                const auto stepUnits = (float) step; // below 2^24, as is every multiple used

                if (phases != nullptr)
                    for (int j = 0; j < count; ++j)
                        phases[k + j] = p + ((float) (j + 1) * stepUnits) * unit;

                if (count > 0)
                {
                    k += count;
                    p = p + ((float) count * stepUnits) * unit;
                    continue;
                }
            }
        }

        p = advancePhase (p, increment);

        if (phases != nullptr)
            phases[k] = p;

        ++k;
    }

    return p;
}

float Oscillator::skipPhases (float p, float increment, int n) noexcept
{
    return advancePhases (p, increment, nullptr, n);
}

} // namespace quillon
