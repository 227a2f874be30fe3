/*
 * Sets the smoother's per-sample coefficient c so that c raised to (timeMs × rate / 1000) gives
 * 0.01.
 */
#include "RMS.h"

namespace quillon
{

void RMS::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    smoother.setSampleRate (newSampleRate);
    smoother.coefficient = (float) std::exp (std::log (0.01) / (timeMs * newSampleRate * 0.001));
}

} // namespace quillon
