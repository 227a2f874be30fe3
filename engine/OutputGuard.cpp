/*
 * Scalar and SSE versions of the output path's finiteness checks, copies, gain and clip over float
 * buffers. Each function handles four samples per SSE step while at least four remain, then
 * finishes the rest in a scalar loop that gives the same result, so any count works and a count of
 * 0 or less touches nothing. Non-finite detection rests on one fact: with the sign bit cleared, a
 * float compares less than or equal to the largest float unless it is an infinity or NaN.
 */
#include "engine/OutputGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace quillon
{

namespace
{
    constexpr float largest = std::numeric_limits<float>::max();

    // A NaN compares false with everything, so it becomes 0 just as an infinity does.
    inline float finiteOrZero (float x) noexcept { return std::abs (x) <= largest ? x : 0.0f; }
} // namespace

void OutputGuard::copyFinite (const float* source, float* dest, int numSamples) noexcept
{
    int i = 0;

#if JUCE_USE_SSE_INTRINSICS
    // magnitude clears the sign bit. The compare yields an all-ones lane for a finite sample and
    // all zeros otherwise, so ANDing with it keeps x or yields +0.
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), top = _mm_set1_ps (largest);

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto x = _mm_loadu_ps (source + i);
        _mm_storeu_ps (dest + i, _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitude), top)));
    }
#endif

    for (; i < numSamples; ++i)
        dest[i] = finiteOrZero (source[i]);
}

bool OutputGuard::areAllFinite (const float* samples, int numSamples) noexcept
{
    return areAllWithin (samples, numSamples, largest);
}

bool OutputGuard::areAllWithin (const float* samples, int numSamples, float limit) noexcept
{
    int i = 0;
    bool within = true;

#if JUCE_USE_SSE_INTRINSICS
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), top = _mm_set1_ps (limit);
    // All lanes start true, and each group of four ANDs its compare in, so one sample out of range
    // clears its lane for good.
    auto all = _mm_castsi128_ps (_mm_set1_epi32 (-1));

    for (; i + 4 <= numSamples; i += 4)
        all = _mm_and_ps (all, _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (samples + i), magnitude), top));

    // 0xf means all four lanes stayed set. With fewer than four samples the loop never runs and
    // the result stays true for the scalar tail to decide.
    within = _mm_movemask_ps (all) == 0xf;
#endif

    for (; i < numSamples; ++i)
        within &= std::abs (samples[i]) <= limit;

    return within;
}

void OutputGuard::applyGain (float* samples, int numSamples, float gain) noexcept
{
    int i = 0;

#if JUCE_USE_SSE_INTRINSICS
    // |x| <= the largest float fails for infinities and NaN alone: a mask that keeps the rest.
    const auto g = _mm_set1_ps (gain), magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), top = _mm_set1_ps (largest);

    for (; i + 4 <= numSamples; i += 4)
    {
        // Gain comes before the mask, so a finite sample that overflows to infinity under a large
        // gain is zeroed too.
        const auto x = _mm_mul_ps (_mm_loadu_ps (samples + i), g);
        _mm_storeu_ps (samples + i, _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitude), top)));
    }
#endif

    for (; i < numSamples; ++i)
        samples[i] = finiteOrZero (samples[i] * gain);
}

void OutputGuard::clip (float* samples, int numSamples, float limit) noexcept
{
    int i = 0;

#if JUCE_USE_SSE_INTRINSICS
    // On finite samples, jlimit (-limit, limit, x) is max then min: max (x, -limit) answers x
    // where x > -limit and -limit otherwise, min (that, limit) likewise, as jlimit's comparisons.
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), top = _mm_set1_ps (largest);
    const auto low = _mm_set1_ps (-limit), high = _mm_set1_ps (limit);

    for (; i + 4 <= numSamples; i += 4)
    {
        auto x = _mm_loadu_ps (samples + i);
        // Non-finite lanes become +0 before the clamp, so an infinity comes out as 0, not as
        // ±limit.
        x = _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitude), top));
        _mm_storeu_ps (samples + i, _mm_min_ps (_mm_max_ps (x, low), high));
    }
#endif

    for (; i < numSamples; ++i)
        samples[i] = juce::jlimit (-limit, limit, finiteOrZero (samples[i]));
}

} // namespace quillon
