#include "ui/main/rack/BandHandle.h"

void BandHandle::advancePulse() noexcept
{
    pulse += pulseStep < 3 ? 1 : -1;

    if (++pulseStep > 6)
        pulse = pulseStep = 0;
}
