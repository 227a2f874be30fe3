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

float InterpolatedDelay::tap (double delaySamples) const noexcept
{
    const int capacity = (int) buffer.size();
    const auto d = delaySamples >= 1.0 ? juce::jmin (delaySamples, (double) (capacity - 1)) : 1.0;
    const auto whole = (int) d;
    const auto f = (float) (d - (double) whole);

    int i = writePosition - whole;

    if (i < 0)
        i += capacity;

    int j = i - 1;

    if (j < 0)
        j = capacity - 1;

    return f * buffer[(size_t) j] + (1.0f - f) * buffer[(size_t) i];
}

void InterpolatedDelay::write (float input) noexcept
{
    buffer[(size_t) writePosition] = input;

    if (++writePosition >= (int) buffer.size())
        writePosition = 0;
}

void InterpolatedDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

} // namespace quillon
