#pragma once

#include "AudioComponent.h"

namespace quillon
{

/** One-pole smoother: y = (previous - x) * coefficient + x. The owner sets the coefficient (0 to 1).
    [any thread] Not thread-safe: one owner calls it from one thread. */
class SmoothingFilter : public AudioComponent
{
public:
    float processSample (float x) override
    {
        const float y = (previousOutput - x) * coefficient + x;
        previousOutput = y;
        return y;
    }

    float previousOutput = 0.0f;
    float coefficient = 0.0f;
};

} // namespace quillon
