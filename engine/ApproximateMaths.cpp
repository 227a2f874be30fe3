#include "engine/ApproximateMaths.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace quillon
{

std::atomic<bool> ApproximateMaths::exact { false };

#if JUCE_USE_SSE_INTRINSICS
namespace
{
    //==============================================================================
    /** e^y of four floats with y from -87 to 87: y = n ln 2 + r with ln 2 in two parts
        (|r| <= ln 2 / 2), a degree-7 Taylor polynomial (relative error about 1e-7), then 2^n put
        into the exponent bits. */
    inline __m128 exp4 (__m128 y) noexcept
    {
        const auto n = _mm_cvtps_epi32 (_mm_mul_ps (y, _mm_set1_ps (1.44269504088896341f)));
        const auto nf = _mm_cvtepi32_ps (n);
        auto r = _mm_sub_ps (y, _mm_mul_ps (nf, _mm_set1_ps (0.693359375f)));
        r = _mm_sub_ps (r, _mm_mul_ps (nf, _mm_set1_ps (-2.12194440e-4f)));

        auto p = _mm_set1_ps (1.0f / 5040.0f);

        for (float c : { 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f, 1.0f })
            p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (c));

        return _mm_mul_ps (p, _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)));
    }

    /** tanh of four floats: tanh |x| = (1 - e) / (1 + e) with e = e^(-2 |x|), the sign put back;
        within 2e-7 of tanh. From |x| = 10 on, tanh is 1 in a float; the clamp also takes the
        infinities there. */
    inline __m128 tanh4 (__m128 x) noexcept
    {
        const auto signBit = _mm_set1_ps (-0.0f);
        const auto sign = _mm_and_ps (x, signBit);
        const auto t = _mm_min_ps (_mm_set1_ps (10.0f), _mm_andnot_ps (signBit, x)); // a NaN stays NaN
        const auto e = exp4 (_mm_mul_ps (t, _mm_set1_ps (-2.0f)));
        const auto one = _mm_set1_ps (1.0f);
        const auto magnitude = _mm_div_ps (_mm_sub_ps (one, e), _mm_add_ps (one, e));

        // 0 × t adds nothing to a number and turns a NaN lane's result into NaN, which the
        // exponential's integer steps would otherwise have lost.
        return _mm_or_ps (_mm_add_ps (magnitude, _mm_mul_ps (t, _mm_setzero_ps())), sign);
    }

    /** atan of four floats, on |x| with the sign put back (atan is odd, and ±0 keeps its sign):
        above tan (3 pi / 8) atan |x| = pi / 2 - atan (1 / |x|), above tan (pi / 8)
        pi / 4 + atan ((|x| - 1) / (|x| + 1)), so the reduced argument r stays within tan (pi / 8),
        where an odd polynomial of degree 9 (a minimax fit) gives atan r within about 2 units of
        the last place. One division serves both reductions; the infinities reduce to r = -0. */
    inline __m128 atan4 (__m128 x) noexcept
    {
        const auto signBit = _mm_set1_ps (-0.0f);
        const auto sign = _mm_and_ps (x, signBit);
        const auto a = _mm_andnot_ps (signBit, x);
        const auto one = _mm_set1_ps (1.0f);

        const auto large = _mm_cmpgt_ps (a, _mm_set1_ps (2.414213562373095f));
        const auto middle = _mm_andnot_ps (large, _mm_cmpgt_ps (a, _mm_set1_ps (0.4142135623730950f)));

        // r = -1 / a, (a - 1) / (a + 1) or a / 1; a NaN lane fails both comparisons and stays NaN.
        const auto numerator = _mm_or_ps (_mm_and_ps (large, _mm_set1_ps (-1.0f)),
                                          _mm_or_ps (_mm_and_ps (middle, _mm_sub_ps (a, one)), _mm_andnot_ps (_mm_or_ps (large, middle), a)));
        const auto denominator = _mm_or_ps (_mm_and_ps (large, a),
                                            _mm_or_ps (_mm_and_ps (middle, _mm_add_ps (a, one)), _mm_andnot_ps (_mm_or_ps (large, middle), one)));
        const auto r = _mm_div_ps (numerator, denominator);
        const auto offset = _mm_or_ps (_mm_and_ps (large, _mm_set1_ps (1.57079632679489662f)),
                                       _mm_and_ps (middle, _mm_set1_ps (0.785398163397448310f)));

        const auto z = _mm_mul_ps (r, r);
        auto p = _mm_set1_ps (8.05374449538e-2f);

        for (float c : { -1.38776856032e-1f, 1.99777106478e-1f, -3.33329491539e-1f })
            p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (c));

        const auto reduced = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), r), r);
        return _mm_or_ps (_mm_add_ps (offset, reduced), sign);
    }

    /** ln x of four normal floats above 0: x = 2^e m with m in [sqrt 1/2, sqrt 2), then
        ln m = 2 atanh (s), s = (m - 1) / (m + 1), |s| <= 0.172, by its odd series to s^9. */
    inline __m128 log4 (__m128 x) noexcept
    {
        const auto bits = _mm_castps_si128 (x);
        auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
        auto e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127)));

        // m above sqrt 2: halve it, one more power of two.
        const auto high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
        m = _mm_or_ps (_mm_and_ps (high, _mm_mul_ps (m, _mm_set1_ps (0.5f))), _mm_andnot_ps (high, m));
        e = _mm_add_ps (e, _mm_and_ps (high, _mm_set1_ps (1.0f)));

        const auto one = _mm_set1_ps (1.0f);
        const auto s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
        const auto z = _mm_mul_ps (s, s);

        auto p = _mm_set1_ps (1.0f / 9.0f);

        for (float c : { 1.0f / 7.0f, 1.0f / 5.0f, 1.0f / 3.0f, 1.0f })
            p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (c));

        const auto lnM = _mm_mul_ps (_mm_add_ps (s, s), p);
        return _mm_add_ps (_mm_add_ps (_mm_mul_ps (e, _mm_set1_ps (-2.12194440e-4f)), lnM),
                           _mm_mul_ps (e, _mm_set1_ps (0.693359375f)));
    }

    //==============================================================================
    /** Runs a four-lane function over n values, the last few through a padded register so that
        every value gets the same operations wherever it sits in a block. The doubles go through
        floats, clamped into the range the function takes. */
    template <typename Function>
    void forEachFour (const float* input, float* output, int n, Function&& f) noexcept
    {
        int i = 0;

        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (output + i, f (_mm_loadu_ps (input + i)));

        if (i < n)
        {
            alignas (16) float lanes[4] {};
            std::copy (input + i, input + n, lanes);
            _mm_store_ps (lanes, f (_mm_load_ps (lanes)));
            std::copy (lanes, lanes + (n - i), output + i);
        }
    }

    template <typename Function>
    void forEachFour (const double* input, double* output, int n, float low, float high, Function&& f) noexcept
    {
        const auto clamp = [low, high] (__m128 x) { return _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (low)), _mm_set1_ps (high)); };
        const auto four = [&] (const double* in, double* out) {
            const auto x = clamp (_mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (in)), _mm_cvtpd_ps (_mm_loadu_pd (in + 2))));
            const auto y = f (x);
            _mm_storeu_pd (out, _mm_cvtps_pd (y));
            _mm_storeu_pd (out + 2, _mm_cvtps_pd (_mm_movehl_ps (y, y)));
        };

        int i = 0;

        for (; i + 4 <= n; i += 4)
            four (input + i, output + i);

        if (i < n)
        {
            alignas (16) double lanes[4] { 1.0, 1.0, 1.0, 1.0 };
            std::copy (input + i, input + n, lanes);
            four (lanes, lanes);
            std::copy (lanes, lanes + (n - i), output + i);
        }
    }
} // namespace
#endif

//==============================================================================
void ApproximateMaths::tanh (const float* input, float* output, int n) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    if (! isExact())
    {
        forEachFour (input, output, n, tanh4);
        return;
    }
#endif

    for (int i = 0; i < n; ++i)
        output[i] = std::tanh (input[i]);
}

void ApproximateMaths::atan (const float* input, float* output, int n) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    if (! isExact())
    {
        forEachFour (input, output, n, atan4);
        return;
    }
#endif

    for (int i = 0; i < n; ++i)
        output[i] = std::atan (input[i]);
}

void ApproximateMaths::atanStage (float* samples, int n, float strength, float factor) noexcept
{
    if (strength == 0.0f)
    {
        for (int i = 0; i < n; ++i)
            samples[i] *= factor;

        return;
    }

#if JUCE_USE_SSE_INTRINSICS
    if (! isExact())
    {
        const auto b = _mm_set1_ps (strength), k = _mm_set1_ps (factor);
        forEachFour (samples, samples, n, [b, k] (__m128 x) { return _mm_mul_ps (atan4 (_mm_mul_ps (x, b)), k); });
        return;
    }
#endif

    for (int i = 0; i < n; ++i)
        samples[i] = std::atan (samples[i] * strength) * factor;
}

void ApproximateMaths::log (const double* input, double* output, int n) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    if (! isExact())
    {
        forEachFour (input, output, n, 1.0e-30f, 1.0e30f, log4);
        return;
    }
#endif

    for (int i = 0; i < n; ++i)
        output[i] = std::log (input[i]);
}

void ApproximateMaths::exp (const double* input, double* output, int n) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    if (! isExact())
    {
        forEachFour (input, output, n, -87.0f, 87.0f, exp4);
        return;
    }
#endif

    for (int i = 0; i < n; ++i)
        output[i] = std::exp (input[i]);
}

void ApproximateMaths::exp (const float* input, float* output, int n) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    if (! isExact())
    {
        forEachFour (input, output, n, [] (__m128 x) {
            return exp4 (_mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-87.0f)), _mm_set1_ps (87.0f)));
        });
        return;
    }
#endif

    for (int i = 0; i < n; ++i)
        output[i] = std::exp (input[i]);
}

} // namespace quillon
