#include "Oscillator.h"

#include <cmath>

namespace quillon
{

Oscillator::~Oscillator() = default;

void Oscillator::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    oscillatorSampleRate = newSampleRate;
    updatePhaseIncrement();
}

} // namespace quillon
