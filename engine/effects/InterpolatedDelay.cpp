#include "engine/effects/InterpolatedDelay.h"

namespace quillon
{

InterpolatedDelay::InterpolatedDelay()
    : buffer ((size_t) capacityFor (44100.0), 0.0f)
{
}

InterpolatedDelay::~InterpolatedDelay() = default;

int InterpolatedDelay::capacityFor (double rate) noexcept
{
    return 10 + (int) (rate * maximumDelayMs / 1000.0);
}

void InterpolatedDelay::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    const auto capacity = (size_t) capacityFor (newSampleRate);

    if (capacity != buffer.size())
    {
        buffer.assign (capacity, 0.0f);
        writePosition = 0;
    }
}

void InterpolatedDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

} // namespace quillon
