#pragma once

namespace quillon
{

/** The engine's smoothed value: a new target starts a countdown over the ramp's length; each read
    while it runs adds the step and returns the current value, otherwise the target.

    [audio thread] getNext().
    [any thread] setTarget(), from whichever thread owns the value (callers serialise).
*/
class LinearRamp
{
public:
    /** Sets the ramp length in samples (at least 1) and snaps the current value to the target. */
    void reset (int lengthInSamples) noexcept
    {
        length = lengthInSamples > 0 ? lengthInSamples : 1;
        current = target;
        countdown = 0;
        step = 0.0f;
    }

    /** Starts a ramp from the current value to a new target; an unchanged target does nothing. */
    void setTarget (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;
        countdown = length;
        step = (target - current) / (float) length;
    }

    /** Jumps to a value with no ramp. */
    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = 0;
        step = 0.0f;
    }

    float getNext() noexcept
    {
        if (countdown <= 0)
            return current = target;

        --countdown;
        current = countdown == 0 ? target : current + step;
        return current;
    }

    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return current; }
    bool isRamping() const noexcept { return countdown > 0; }
    int getLength() const noexcept { return length; }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, length = 1;
};

} // namespace quillon
