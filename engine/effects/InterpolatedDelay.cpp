#include "engine/effects/InterpolatedDelay.h"

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace quillon
{

#if JUCE_USE_SSE_INTRINSICS
namespace
{
    /** The two samples four taps interpolate between, the earlier ones (buffer[i]) in one
        register and the later ones (buffer[i + 1]) in another, for the buffer indices in i. A
        sweep moves far less than a sample per sample, so four neighbouring taps mostly read four
        neighbouring positions: two loads then, and one load of each pair otherwise. */
    inline void samplesAt (const float* b, __m128i i, __m128& earlier, __m128& later) noexcept
    {
        const int first = _mm_cvtsi128_si32 (i);
        const auto neighbours = _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3));

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (i, neighbours)) == 0xffff)
        {
            earlier = _mm_loadu_ps (b + first);
            later = _mm_loadu_ps (b + first + 1);
            return;
        }

        const auto pairAt = [b] (int at) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (b + at))); };
        const auto low = _mm_unpacklo_ps (pairAt (first), pairAt (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 1))));
        const auto high = _mm_unpacklo_ps (pairAt (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 2))), pairAt (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 3))));
        earlier = _mm_movelh_ps (low, high);
        later = _mm_movehl_ps (high, low);
    }
} // namespace
#endif

InterpolatedDelay::InterpolatedDelay()
    : buffer ((size_t) capacityFor (44100.0) + 1, 0.0f), capacity (capacityFor (44100.0)), sameRun (capacity)
{
}

InterpolatedDelay::~InterpolatedDelay() = default;

int InterpolatedDelay::capacityFor (double rate) noexcept
{
    return 10 + (int) (rate * maximumDelayMs / 1000.0);
}

void InterpolatedDelay::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    const int newCapacity = capacityFor (newSampleRate);

    if (newCapacity != capacity)
    {
        capacity = newCapacity;
        buffer.assign ((size_t) capacity + 1, 0.0f);
        writePosition = 0;
        lastWritten = 0;
        sameRun = capacity;
    }
}

void InterpolatedDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    lastWritten = 0;
    sameRun = capacity;
}

bool InterpolatedDelay::holdsOnly (float& value) const noexcept
{
    if (sameRun < capacity)
        return false;

    std::memcpy (&value, &lastWritten, sizeof (value));
    return true;
}

void InterpolatedDelay::repeatLast (int n) noexcept
{
    if (n <= 0)
        return;

    if (sameRun < capacity)
    {
        float value;
        std::memcpy (&value, &lastWritten, sizeof (value));

        for (int i = 0; i < n; ++i)
            write (value);

        return;
    }

    writePosition = (int) (((juce::int64) writePosition + n) % capacity);
}

//==============================================================================
bool InterpolatedDelay::tapAhead (const double* delays, float* taps, int n) const noexcept
{
    if (n > capacity - 1)
        return false;

    // Whole delays of at least n samples: no tap reads a position the n writes fill.
    bool longEnough = true;
    int k = 0;

#if JUCE_USE_SSE_INTRINSICS
    // Four taps at a time, each with the operations of tapAt(): the clamp, the whole part and the
    // fraction, the two positions with their wrap, and the line between the two samples.
    const auto one = _mm_set1_pd (1.0), top = _mm_set1_pd ((double) (capacity - 1));
    const auto capacities = _mm_set1_epi32 (capacity);
    const auto zero = _mm_setzero_si128();

    auto wholesLongEnough = _mm_set1_epi32 (-1);
    const auto shortest = _mm_set1_epi32 (n - 1);

    const auto clamp = [one, top] (__m128d d) {
        const auto atLeastOne = _mm_cmpge_pd (d, one);
        return _mm_or_pd (_mm_and_pd (atLeastOne, _mm_min_pd (d, top)), _mm_andnot_pd (atLeastOne, one));
    };

    for (; k + 4 <= n; k += 4)
    {
        const auto dLow = clamp (_mm_loadu_pd (delays + k));
        const auto dHigh = clamp (_mm_loadu_pd (delays + k + 2));
        const auto wholeLow = _mm_cvttpd_epi32 (dLow), wholeHigh = _mm_cvttpd_epi32 (dHigh);
        const auto whole = _mm_unpacklo_epi64 (wholeLow, wholeHigh);
        wholesLongEnough = _mm_and_si128 (wholesLongEnough, _mm_cmpgt_epi32 (whole, shortest));
        const auto f = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (dLow, _mm_cvtepi32_pd (wholeLow))),
                                      _mm_cvtpd_ps (_mm_sub_pd (dHigh, _mm_cvtepi32_pd (wholeHigh))));

        // The write position after k, k + 1, k + 2 and k + 3 writes, wrapped as write() wraps it.
        auto position = _mm_add_epi32 (_mm_set1_epi32 (writePosition + k), _mm_setr_epi32 (0, 1, 2, 3));
        position = _mm_sub_epi32 (position, _mm_andnot_si128 (_mm_cmplt_epi32 (position, capacities), capacities));

        auto i = _mm_sub_epi32 (position, whole);
        i = _mm_add_epi32 (i, _mm_and_si128 (_mm_cmplt_epi32 (i, zero), capacities));

        __m128 atJ, atI;
        samplesAt (buffer.data(), i, atJ, atI);
        _mm_storeu_ps (taps + k, _mm_add_ps (_mm_mul_ps (f, atJ), _mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), f), atI)));
    }

    longEnough = _mm_movemask_epi8 (wholesLongEnough) == 0xffff;
#endif

    for (; k < n; ++k)
    {
        int position = writePosition + k;

        if (position >= capacity)
            position -= capacity;

        const auto d = delays[k] >= 1.0 ? juce::jmin (delays[k], (double) (capacity - 1)) : 1.0;
        longEnough = longEnough && (int) d >= n;
        taps[k] = tapAt (position, delays[k]);
    }

    return longEnough;
}

bool InterpolatedDelay::tapAhead (const float* delays, float* taps, int n) const noexcept
{
    if (n > capacity - 1)
        return false;

    bool longEnough = true;
    int k = 0;

#if JUCE_USE_SSE_INTRINSICS
    // The double version's steps on four floats at once; the delays stay below 2^23, so the
    // fraction d - trunc (d) is exact.
    const auto one = _mm_set1_ps (1.0f), top = _mm_set1_ps ((float) (capacity - 1));
    const auto capacities = _mm_set1_epi32 (capacity);
    const auto zero = _mm_setzero_si128();
    const auto shortest = _mm_set1_epi32 (n - 1);
    auto wholesLongEnough = _mm_set1_epi32 (-1);

    for (; k + 4 <= n; k += 4)
    {
        auto d = _mm_loadu_ps (delays + k);
        const auto atLeastOne = _mm_cmpge_ps (d, one);
        d = _mm_or_ps (_mm_and_ps (atLeastOne, _mm_min_ps (d, top)), _mm_andnot_ps (atLeastOne, one));
        const auto whole = _mm_cvttps_epi32 (d);
        wholesLongEnough = _mm_and_si128 (wholesLongEnough, _mm_cmpgt_epi32 (whole, shortest));
        const auto f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));

        auto position = _mm_add_epi32 (_mm_set1_epi32 (writePosition + k), _mm_setr_epi32 (0, 1, 2, 3));
        position = _mm_sub_epi32 (position, _mm_andnot_si128 (_mm_cmplt_epi32 (position, capacities), capacities));

        auto i = _mm_sub_epi32 (position, whole);
        i = _mm_add_epi32 (i, _mm_and_si128 (_mm_cmplt_epi32 (i, zero), capacities));

        __m128 atJ, atI;
        samplesAt (buffer.data(), i, atJ, atI);
        _mm_storeu_ps (taps + k, _mm_add_ps (_mm_mul_ps (f, atJ), _mm_mul_ps (_mm_sub_ps (one, f), atI)));
    }

    longEnough = _mm_movemask_epi8 (wholesLongEnough) == 0xffff;
#endif

    for (; k < n; ++k)
    {
        int position = writePosition + k;

        if (position >= capacity)
            position -= capacity;

        const auto d = delays[k] >= 1.0f ? juce::jmin (delays[k], (float) (capacity - 1)) : 1.0f;
        longEnough = longEnough && (int) d >= n;
        taps[k] = tapAt (position, delays[k]);
    }

    return longEnough;
}

void InterpolatedDelay::writeAhead (const float* inputs, int n) noexcept
{
    if (n <= 0)
        return;

    // How many of the inputs at the end are the same as the last one.
    const auto last = bitsOf (inputs[n - 1]);
    int same = 1;

    while (same < n && bitsOf (inputs[n - 1 - same]) == last)
        ++same;

    if (same < n)
        sameRun = -1; // an earlier value ends any run of the one before

    noteWrites (last, same);

    while (n > 0)
    {
        const int count = juce::jmin (n, capacity - writePosition);
        std::copy (inputs, inputs + count, buffer.begin() + writePosition + 1);
        writePosition += count;

        if (writePosition >= capacity)
        {
            buffer[0] = buffer[(size_t) capacity];
            writePosition = 0;
        }

        inputs += count;
        n -= count;
    }
}

} // namespace quillon
