/*
 * Tests for silence at the bit level, and the storage for the rest-path switch and its test
 * counter. Both tests read each float's bits through memcpy or integer SSE loads, so no
 * floating-point compare and no flush-to-zero setting affects them. Both OR differences over the
 * whole block instead of stopping early. isOneZero builds on differencesFrom, with the first
 * sample's bits as the pattern.
 */
#include "engine/Silence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace quillon
{

std::atomic<bool> Silence::restPaths { true }, Silence::counting { false };
std::atomic<long long> Silence::rests { 0 };

namespace
{
    /** The OR over n samples of each sample's bits XOR pattern: 0 when every sample has the bits
        of the pattern. Several samples at a time, with no early exit. */
    std::uint32_t differencesFrom (const float* samples, int numSamples, std::uint32_t pattern) noexcept
    {
        std::uint32_t differences = 0;
        int i = 0;

#if JUCE_USE_SSE_INTRINSICS
        const auto patterns = _mm_set1_epi32 ((int) pattern);
        auto gathered = _mm_setzero_si128();

        // Eight samples per step in two registers; any differing bit in any lane survives the ORs.
        for (; i + 8 <= numSamples; i += 8)
        {
            const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
            const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i + 4));
            gathered = _mm_or_si128 (gathered, _mm_or_si128 (_mm_xor_si128 (a, patterns), _mm_xor_si128 (b, patterns)));
        }

        alignas (16) std::uint32_t lanes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), gathered);
        // Folding the four lanes gives the OR that the scalar tail then continues.
        differences = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif

        for (; i < numSamples; ++i)
        {
            std::uint32_t b;
            std::memcpy (&b, samples + i, sizeof (b));
            differences |= b ^ pattern;
        }

        return differences;
    }
} // namespace

bool Silence::isSilent (const float* samples, int numSamples) noexcept
{
    // Every bit but the sign, gathered over the block.
    std::uint32_t bits = 0;
    int i = 0;

#if JUCE_USE_SSE_INTRINSICS
    auto gathered = _mm_setzero_si128();

    // Sixteen samples per step; a block shorter than sixteen goes entirely through the scalar
    // loop, with the lanes left at zero.
    for (; i + 16 <= numSamples; i += 16)
    {
        const auto* p = reinterpret_cast<const __m128i*> (samples + i);
        gathered = _mm_or_si128 (gathered, _mm_or_si128 (_mm_or_si128 (_mm_loadu_si128 (p), _mm_loadu_si128 (p + 1)),
                                                         _mm_or_si128 (_mm_loadu_si128 (p + 2), _mm_loadu_si128 (p + 3))));
    }

    alignas (16) std::uint32_t lanes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), gathered);
    bits = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif

    for (; i < numSamples; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, samples + i, sizeof (b));
        bits |= b;
    }

    // The sign bit is masked only at the end: a block of +0 and -0 gathers at most 0x80000000,
    // which masks to 0. A denormal keeps mantissa bits and fails.
    return (bits & 0x7fffffffu) == 0;
}

bool Silence::isOneZero (const float* samples, int numSamples) noexcept
{
    // An empty block is not one zero, because there is no value to match.
    if (numSamples <= 0)
        return false;

    std::uint32_t first;
    std::memcpy (&first, samples, sizeof (first));
    // The first sample must itself be a zero, and every sample must then match its bits exactly,
    // so +0 followed by -0 fails.
    return (first & 0x7fffffffu) == 0 && differencesFrom (samples, numSamples, first) == 0;
}

} // namespace quillon
