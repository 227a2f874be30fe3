#pragma once

namespace quillon
{

/** The voice base's linear ramp (velocity gain, glide pitch, bend). Setting a value starts a
    countdown over the stored length; each read while it runs adds the step and returns the new
    current value, and once the countdown is over every read returns the target.

    Unlike LinearRamp, the last step is not snapped onto the target: the value read after the
    countdown ends is the target itself. The running value is kept in double precision, so even a
    glide of several seconds at 192 kHz stays on its straight line and does not step at its end.

    [audio thread] Only; the owner serialises every call.
*/
struct VoiceRamp
{
    double current = 0.0; // last value reached by stepping
    float target = 0.0f;  // value the ramp heads for
    double step = 0.0;    // added per read while counting down
    int countdown = 0;    // reads left in the running ramp, 0 or more
    int length = 0;       // ramp length in samples, 0 or more

    /** Heads for v over the stored length; v equal to the target does nothing, and a length
        below 1 jumps at once. */
    void setValue (float v) noexcept
    {
        if (v == target)
            return;

        target = v;

        if (length < 1)
        {
            current = v;
            countdown = 0;
            step = 0.0;
            return;
        }

        countdown = length;
        step = ((double) v - current) / (double) length;
    }

    /** Current value and target both v, no ramp running; the length becomes newLength. */
    void jumpTo (float v, int newLength) noexcept
    {
        target = v;
        current = v;
        step = 0.0;
        countdown = 0;
        length = newLength > 0 ? newLength : 0;
    }

    float getNext() noexcept
    {
        if (countdown > 0)
        {
            current += step;
            --countdown;
            return (float) current;
        }

        return target;
    }

    bool isRamping() const noexcept { return countdown > 0; }
};

} // namespace quillon
