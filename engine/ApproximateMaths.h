#pragma once

#include <atomic>

namespace quillon
{

/** Block versions of tanh, atan, log and exp that run four values at a time in SIMD registers,
    for the places where the library's one-value-at-a-time calls cost the most per sample (the
    amp's drive and its waveshaper, the compressor's and the ducker's level maths, the
    low-pass/high-pass unit's modulated cut-offs).

    They work to float precision, which is what the audio they shape carries: tanh within 2e-7,
    atan within 2 units of the last place (relative 2.4e-7), log within 1e-6 + 2e-7 × |ln x| and
    exp within 3e-7 (relative), rather than the library's exact bits. Switched to exact, every
    value goes through std::tanh, std::atan, std::log and std::exp instead, so a test can compare
    the engine's output with and without the approximations; units whose own arithmetic changes
    with the approximations (the waveshaper, the chorus's delay times) follow the same switch.

    Threads: the functions on any thread; setExact() from a test, outside any block.
*/
class ApproximateMaths
{
public:
    /** output[i] = tanh (input[i]) for n values (0 or more); input and output may be the same
        array. Infinities give ±1; NaN gives NaN. */
    static void tanh (const float* input, float* output, int n) noexcept;

    /** output[i] = atan (input[i]) for n values (0 or more); input and output may be the same
        array. Infinities give ±pi/2, NaN gives NaN, and ±0 keeps its sign. */
    static void atan (const float* input, float* output, int n) noexcept;

    /** One arctangent stage in place: samples[i] = atan (samples[i] × strength) × factor for n
        samples; a strength of 0 gives samples[i] × factor (the stage's limit: pass factor = scale,
        not scale / atan (0)). */
    static void atanStage (float* samples, int n, float strength, float factor) noexcept;

    /** output[i] = ln (input[i]) for n values; every input must be above 0 (callers treat 0
        themselves). Inputs are taken as 1e-30 to 1e30. input and output may be the same array. */
    static void log (const double* input, double* output, int n) noexcept;

    /** output[i] = e^input[i] for n values; inputs are taken as -87 to 87. input and output may
        be the same array. */
    static void exp (const double* input, double* output, int n) noexcept;

    /** The same for floats: output[i] = e^input[i], inputs taken as -87 to 87 (exact: std::exp of
        the float, unclamped). input and output may be the same array. */
    static void exp (const float* input, float* output, int n) noexcept;

    /** With exact on, the functions above answer the standard library's values. Off by default. */
    static void setExact (bool shouldBeExact) noexcept { exact.store (shouldBeExact); }
    static bool isExact() noexcept { return exact.load (std::memory_order_relaxed); }

private:
    static std::atomic<bool> exact;
};

} // namespace quillon
