#include "engine/effects/HalfBandOversampler.h"

#include <cstdint>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace quillon
{

namespace
{
#if JUCE_USE_SSE_INTRINSICS
    using Quad = __m128;

    inline Quad load (const float* p) noexcept { return _mm_loadu_ps (p); }
    inline void store (float* p, Quad q) noexcept { _mm_storeu_ps (p, q); }
    inline Quad add (Quad a, Quad b) noexcept { return _mm_add_ps (a, b); }
    inline Quad subtract (Quad a, Quad b) noexcept { return _mm_sub_ps (a, b); }
    inline Quad multiply (Quad a, Quad b) noexcept { return _mm_mul_ps (a, b); }
    inline Quad splat (float x) noexcept { return _mm_set1_ps (x); }

    /** (l, r, l, r) */
    inline Quad pairTwice (float l, float r) noexcept { return _mm_setr_ps (l, r, l, r); }

    /** Lanes 0 and 1 of a, lanes 2 and 3 of b. */
    inline Quad lowHalfOf (Quad a, Quad b) noexcept { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 2, 1, 0)); }

    /** Lanes 2 and 3 of q moved to lanes 0 and 1. */
    inline Quad highHalfDown (Quad q) noexcept { return _mm_movehl_ps (q, q); }

    inline void storeLowPair (Quad q, float& first, float& second) noexcept
    {
        _mm_store_ss (&first, q);
        _mm_store_ss (&second, _mm_shuffle_ps (q, q, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    /** JUCE's snap to zero: a value that is not clearly beyond ±1e-8 (NaN included) becomes 0. */
    inline Quad snapToZero (Quad q) noexcept
    {
        const auto beyond = _mm_or_ps (_mm_cmplt_ps (q, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (q, _mm_set1_ps (1.0e-8f)));
        return _mm_and_ps (q, beyond);
    }
#else
    struct Quad
    {
        float lane[4];
    };

    inline Quad load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    inline void store (float* p, Quad q) noexcept { std::copy (q.lane, q.lane + 4, p); }

    template <typename Op>
    inline Quad laneWise (Quad a, Quad b, Op op) noexcept
    {
        return { { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]), op (a.lane[2], b.lane[2]), op (a.lane[3], b.lane[3]) } };
    }

    inline Quad add (Quad a, Quad b) noexcept
    {
        return laneWise (a, b, [] (float x, float y) { return x + y; });
    }
    inline Quad subtract (Quad a, Quad b) noexcept
    {
        return laneWise (a, b, [] (float x, float y) { return x - y; });
    }
    inline Quad multiply (Quad a, Quad b) noexcept
    {
        return laneWise (a, b, [] (float x, float y) { return x * y; });
    }
    inline Quad splat (float x) noexcept { return { { x, x, x, x } }; }
    inline Quad pairTwice (float l, float r) noexcept { return { { l, r, l, r } }; }
    inline Quad lowHalfOf (Quad a, Quad b) noexcept { return { { a.lane[0], a.lane[1], b.lane[2], b.lane[3] } }; }
    inline Quad highHalfDown (Quad q) noexcept { return { { q.lane[2], q.lane[3], q.lane[2], q.lane[3] } }; }

    inline void storeLowPair (Quad q, float& first, float& second) noexcept
    {
        first = q.lane[0];
        second = q.lane[1];
    }

    inline Quad snapToZero (Quad q) noexcept
    {
        for (auto& x : q.lane)
            if (! (x < -1.0e-8f || x > 1.0e-8f))
                x = 0.0f;

        return q;
    }
#endif

    /** The sections of one filter with their states held in registers for a block. */
    template <int numSections, bool lastSectionDirectOnly>
    struct Cascade
    {
        Quad coefficients[numSections], states[numSections];

        explicit Cascade (const float (*c)[4], const float (*s)[4]) noexcept
        {
            for (int k = 0; k < numSections; ++k)
            {
                coefficients[k] = load (c[k]);
                states[k] = load (s[k]);
            }
        }

        /** JUCE's allpass step in every lane: y = a x + v, then v = x - a y. A lane whose branch has
            no last section passes its value through that section unchanged. */
        Quad process (Quad x) noexcept
        {
            for (int k = 0; k < numSections; ++k)
            {
                const Quad y = add (multiply (coefficients[k], x), states[k]);
                states[k] = subtract (x, multiply (coefficients[k], y));
                x = (lastSectionDirectOnly && k == numSections - 1) ? lowHalfOf (y, x) : y;
            }

            return x;
        }

        void storeStates (float (*s)[4]) const noexcept
        {
            for (int k = 0; k < numSections; ++k)
                store (s[k], snapToZero (states[k]));
        }
    };

    template <int numSections, bool lastSectionDirectOnly>
    void upsample (const float (*c)[4], float (*s)[4], const float* left, const float* right, float* dest, int numSamples) noexcept
    {
        Cascade<numSections, lastSectionDirectOnly> cascade (c, s);

        for (int i = 0; i < numSamples; ++i)
            store (dest + 4 * i, cascade.process (pairTwice (left[i], right[i])));

        cascade.storeStates (s);
    }

    template <int numSections, bool lastSectionDirectOnly>
    void downsample (const float (*c)[4], float (*s)[4], const float* source, float* left, float* right,
                     float& delayedLeft, float& delayedRight, int numSamples) noexcept
    {
        Cascade<numSections, lastSectionDirectOnly> cascade (c, s);
        Quad delayed = pairTwice (delayedLeft, delayedRight);
        const Quad half = splat (0.5f);

        for (int i = 0; i < numSamples; ++i)
        {
            // Lanes 0 and 1: the direct branch on the even sample; lanes 2 and 3: the delayed branch on
            // the odd one, whose output joins the next direct output.
            const Quad y = cascade.process (load (source + 4 * i));
            storeLowPair (multiply (add (delayed, y), half), left[i], right[i]);
            delayed = highHalfDown (y);
        }

        cascade.storeStates (s);
        storeLowPair (delayed, delayedLeft, delayedRight);
    }

    using Upsampler = void (*) (const float (*)[4], float (*)[4], const float*, const float*, float*, int) noexcept;
    using Downsampler = void (*) (const float (*)[4], float (*)[4], const float*, float*, float*, float&, float&, int) noexcept;

    /** The compiled cascade for a section count (1 to maxSectionsPerBranch): its loop is unrolled
        and its states stay in registers. */
    template <int n = 1>
    Upsampler findUpsampler (int numSections, bool lastSectionDirectOnly) noexcept
    {
        if constexpr (n > HalfBandOversampler::maxSectionsPerBranch)
            return nullptr;
        else if (numSections == n)
            return lastSectionDirectOnly ? &upsample<n, true> : &upsample<n, false>;
        else
            return findUpsampler<n + 1> (numSections, lastSectionDirectOnly);
    }

    template <int n = 1>
    Downsampler findDownsampler (int numSections, bool lastSectionDirectOnly) noexcept
    {
        if constexpr (n > HalfBandOversampler::maxSectionsPerBranch)
            return nullptr;
        else if (numSections == n)
            return lastSectionDirectOnly ? &downsample<n, true> : &downsample<n, false>;
        else
            return findDownsampler<n + 1> (numSections, lastSectionDirectOnly);
    }

    /** Group delay at DC of a branch of sections (a + z^-2) / (1 + a z^-2), in oversampled samples. */
    double branchDelay (const float (*c)[4], int numSections, int lane) noexcept
    {
        double delay = 0.0;

        for (int k = 0; k < numSections; ++k)
        {
            const auto a = (double) c[k][lane];
            delay += 2.0 * (1.0 - a) / (1.0 + a);
        }

        return delay;
    }
} // namespace

//==============================================================================
HalfBandOversampler::HalfBandOversampler()
{
    // The settings juce::dsp::Oversampling gives its first (here only) stage at maximum quality.
    double upDelay = 0.0, downDelay = 0.0;
    design (up, 0.10f * 0.5f, -90.0f, upDelay);
    design (down, 0.12f * 0.5f, -75.0f, downDelay);

    // Both filters run at the oversampled rate: half their delay in host samples.
    latency = (float) ((upDelay + downDelay) / 2.0);
}

void HalfBandOversampler::design (Filter& filter, float transitionWidth, float stopbandDecibels, double& groupDelay)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDecibels);

    // The delayed branch starts with its one-sample delay, which the polyphase layout provides.
    const int direct = structure.directPath.size();
    const int delayed = structure.delayedPath.size() - 1;

    jassert (direct <= maxSectionsPerBranch && (delayed == direct || delayed == direct - 1));
    filter.numSections = direct;
    filter.lastSectionDirectOnly = delayed < direct;

    for (int k = 0; k < direct; ++k)
    {
        const float a = structure.directPath.getObjectPointer (k)->coefficients[0];
        const float b = k < delayed ? structure.delayedPath.getObjectPointer (k + 1)->coefficients[0] : 0.0f;
        filter.coefficients[k][0] = filter.coefficients[k][1] = a;
        filter.coefficients[k][2] = filter.coefficients[k][3] = b;
    }

    // The two branches sum with one sample between them: H = (A0 (z^2) + z^-1 A1 (z^2)) / 2 delays
    // low frequencies by the mean of the branch delays.
    groupDelay = (branchDelay (filter.coefficients, direct, 0) + 1.0 + branchDelay (filter.coefficients, delayed, 2)) / 2.0;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto* filter : { &up, &down })
        for (auto& section : filter->states)
            std::fill (std::begin (section), std::end (section), 0.0f);

    delayedLeft = delayedRight = 0.0f;
}

bool HalfBandOversampler::isClear() const noexcept
{
    // Bits, not values: a -0 state would not give +0 back for every +0 input.
    std::uint32_t bits = 0;

    const auto gather = [&bits] (const float* values, size_t count) {
        for (size_t i = 0; i < count; ++i)
        {
            std::uint32_t b;
            std::memcpy (&b, values + i, sizeof (b));
            bits |= b;
        }
    };

    for (const auto* filter : { &up, &down })
        gather (&filter->states[0][0], sizeof (filter->states) / sizeof (float));

    gather (&delayedLeft, 1);
    gather (&delayedRight, 1);
    return bits == 0;
}

//==============================================================================
void HalfBandOversampler::processSamplesUp (const float* left, const float* right, float* dest, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (auto* run = findUpsampler (up.numSections, up.lastSectionDirectOnly))
        run (up.coefficients, up.states, left, right, dest, numSamples);
}

void HalfBandOversampler::processSamplesDown (const float* source, float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (auto* run = findDownsampler (down.numSections, down.lastSectionDirectOnly))
        run (down.coefficients, down.states, source, left, right, delayedLeft, delayedRight, numSamples);
}

} // namespace quillon
