#pragma once

#include "SmoothingFilter.h"

#include <cmath>

namespace quillon
{

/** Running RMS: a step decays to 1 % after timeMs milliseconds.
    [any thread] Not thread-safe: one owner calls it from one thread. */
class RMS : public AudioComponent
{
public:
    float processSample (float x) override { return std::sqrt (smoother.processSample (x * x)); }

    /** Stores the rate and sets the smoother so that a step decays to 1 % after timeMs. */
    void setSampleRate (double newSampleRate) override;

    SmoothingFilter smoother;

    /** Averaging time in milliseconds (above 0). */
    float timeMs = 300.0f;
};

} // namespace quillon
