#pragma once

#include <cmath>

/** One-pole peak follower: rises with the attack coefficient while the input's magnitude is above
    the held value and falls with the release coefficient otherwise. Shared by the compressor, the
    side-chain ducker and the level meter, each of which sets its own times.

    A time of t ms becomes the coefficient exp (L / (t * sampleRate * 0.001)), with L = ln 0.368
    when a time is a time constant (the value covers 63.2 % of a step in t) or L = ln 0.1 when it
    is the time to cover 90 % of a step; t = 0 gives 0, a follower that jumps.

    [any thread] Not thread-safe: the owner calls everything from one thread (the audio thread, or
    the meter's timer on the message thread), or hands coefficients over as whole values.
*/
struct EnvelopeFollower
{
    double sampleRate = 44100.0;      // Hz, above 0: the rate process() is called at
    double attackCoefficient = 1.0;   // 0 (jump) to below 1; used while the input is above value
    double releaseCoefficient = 40.0; // replaced by the owner's set-up before use
    double value = 0.0;               // held level, linear, 0 or more
    double ln0368 = std::log (0.368);
    double ln01 = std::log (0.1);
    bool timeConstantForm = true; // true: t is a time constant; false: time to 10 %
    bool decibelOutput = false;   // process() answers dB (floor -96) instead of linear
    double twoPi = 6.283185307179586;

    /** Coefficient for a time in ms (0 or more) at this follower's sample rate and form. */
    double coefficientFor (double milliseconds) const noexcept
    {
        const double samples = milliseconds * sampleRate * 0.001;

        if (! (samples > 0.0))
            return 0.0;

        return std::exp ((timeConstantForm ? ln0368 : ln01) / samples);
    }

    void setAttackTime (double milliseconds) noexcept { attackCoefficient = coefficientFor (milliseconds); }
    void setReleaseTime (double milliseconds) noexcept { releaseCoefficient = coefficientFor (milliseconds); }

    /** Follows one input sample; a non-finite input counts as silence so the held value can never
        turn into NaN and stay there. */
    double process (double x) noexcept
    {
        follow (value, x, attackCoefficient, releaseCoefficient);

        if (decibelOutput)
            return value > 0.0 ? 20.0 * std::log10 (value) : -96.0;

        return value;
    }

    /** process() in linear form on a held value the caller keeps in a local for a loop (kept in
        the follower, it would go through memory at every sample of the chain). */
    static double follow (double& held, double x, double attack, double release) noexcept
    {
        double a = std::abs (x);

        if (! std::isfinite (a))
            a = 0.0;

        held = (held < a ? attack : release) * (held - a) + a;
        return held;
    }

    void reset() noexcept { value = 0.0; }

    /** Level to dB and back through the natural logarithm and exponential, which cost less per
        sample than log10 and pow: dB = decibelsPerNeper × ln (level), gain = e^(dB × nepersPerDecibel). */
    static constexpr double decibelsPerNeper = 8.6858896380650365530; // 20 / ln 10
    static constexpr double nepersPerDecibel = 0.1151292546497022842; // ln 10 / 20
};
