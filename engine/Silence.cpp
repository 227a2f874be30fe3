#include "engine/Silence.h"

#include <cstdint>
#include <cstring>

namespace quillon
{

std::atomic<bool> Silence::restPaths { true };

bool Silence::isSilent (const float* samples, int numSamples) noexcept
{
    // Every bit but the sign, gathered over the block: the loop has no early exit, so the
    // compiler runs it several samples at a time.
    std::uint32_t bits = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, samples + i, sizeof (b));
        bits |= b;
    }

    return (bits & 0x7fffffffu) == 0;
}

} // namespace quillon
