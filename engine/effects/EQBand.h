#pragma once

#include <array>
#include <atomic>

/** One peaking band of the equaliser: its settings, its normalised biquad coefficients, its filter
    history per channel and its last display curve.

    [audio thread] The coefficients and the filter history; it reads the settings at each block
    start.
    [message thread] The curve (display).
    [any thread] The settings (frequency, gain, Q, sample rate), written by parameter callbacks on
    whichever thread sets the parameter.
*/
struct EQBand
{
    static constexpr int curveSize = 4096;
    static constexpr int peakingType = 6;

    /** Normalised biquad coefficients (a0 = 1). */
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    };

    /** The band's last computed magnitude curve in dB (display use). */
    std::array<float, curveSize> curve {};

    /** Every band of the equaliser is a peaking band. */
    int type = peakingType;

    /** Bandwidth as the filter's Q, 0.01 and above (the parameter offers 0.1 to 3). */
    std::atomic<double> Q { 1.0 };

    /** Centre frequency in Hz, above 0. */
    std::atomic<double> frequency { 100.0 };

    /** Gain at the centre frequency in dB. */
    std::atomic<double> gain { 0.0 };

    /** Sample rate in Hz the coefficients are computed for. */
    std::atomic<double> sampleRate { 44100.0 };

    /** Coefficients in use by the audio thread. */
    Coefficients coefficients;

    /** Transposed direct form II history: { z1, z2 } for the left and the right channel. */
    double state[2][2] {};

    /** The settings the coefficients were last computed from; a block recomputes only on change. */
    double computedFrequency = -1.0, computedGain = 0.0, computedQ = 0.0, computedSampleRate = 0.0;
};
