#pragma once

#include "engine/AudioComponent.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon
{

/** A ring buffer with 200 ms of room and linearly interpolated taps at fractional delays.

    Read a tap before writing the current input: a delay of 1 sample then answers the input written
    one sample earlier.

    [audio thread] tap(), write().
    [any thread] setSampleRate() and clear(), under the callback lock.
*/
class InterpolatedDelay : public AudioComponent
{
public:
    static constexpr double maximumDelayMs = 200.0;

    /** Allocates room for 200 ms at 44100 Hz. */
    InterpolatedDelay();
    ~InterpolatedDelay() override;

    /** Resizes for 200 ms at the new rate; the buffer is cleared only when its size changes. */
    void setSampleRate (double newSampleRate) override;

    /** The input of delaySamples ago, interpolated; the delay is held within 1 and capacity - 1. */
    float tap (double delaySamples) const noexcept { return tapAt (writePosition, delaySamples); }

    /** The same with the delay in float: its fraction is that of the float (within 2^-24 of the
        delay's size, a few millionths of a sample for delays of a few hundred), so the tap lies
        that close to the one tap (double) reads for the same delay. */
    float tap (float delaySamples) const noexcept { return tapAt (writePosition, delaySamples); }

    //==============================================================================
    /** The taps of the next n samples at once (n up to 64): taps[k] = tap (delays[k]) as it would
        read after k more writes, several at a time. Valid, and answered true, when every tap reads
        from before the first of those writes (every delay, as tap() holds it, is at least n
        samples); then writeAhead() completes what n rounds of tap() and write() do. Answers false
        otherwise, and the caller runs the samples one by one. Nothing is written either way. */
    bool tapAhead (const double* delays, float* taps, int n) const noexcept;

    /** tapAhead() with delays in float, four taps at a time, each as tap (float) reads it. */
    bool tapAhead (const float* delays, float* taps, int n) const noexcept;

    /** The next n inputs, written as n calls of write() would write them. */
    void writeAhead (const float* inputs, int n) noexcept;

    /** Stores the input at the write position and advances it. */
    void write (float input) noexcept
    {
        store (writePosition, input);
        noteWrites (bitsOf (input), 1);

        if (++writePosition >= capacity)
            writePosition = 0;
    }

    /** Zeroes the buffer. */
    void clear() noexcept;

    //==============================================================================
    /** True when every sample in the ring is, bit for bit, the value last written (the last
        capacity writes all wrote it); value then receives it. Every tap then reads that value. */
    bool holdsOnly (float& value) const noexcept;

    /** n writes of the value last written: while the ring holds nothing else, only the write
        position moves. */
    void repeatLast (int n) noexcept;

    /** Buffer length in samples: 10 + trunc(sampleRate x 0.2). */
    int getCapacity() const noexcept { return capacity; }

private:
    static int capacityFor (double rate) noexcept;

    /** tap() as it reads with the write position at position. */
    template <typename Delay>
    float tapAt (int position, Delay delaySamples) const noexcept
    {
        const auto d = delaySamples >= (Delay) 1 ? juce::jmin (delaySamples, (Delay) (capacity - 1)) : (Delay) 1;
        const auto whole = (int) d;
        const auto f = (float) (d - (Delay) whole);

        int i = position - whole;

        if (i < 0)
            i += capacity;

        // The sample before i, wrapping to the last, and the sample at i: neighbours in the
        // buffer (see buffer below).
        return f * buffer[(size_t) i] + (1.0f - f) * buffer[(size_t) i + 1];
    }

    /** Writes ring position n, and its copy in front of the ring for the last position. */
    void store (int n, float input) noexcept
    {
        buffer[(size_t) n + 1] = input;

        if (n == capacity - 1)
            buffer[0] = input;
    }

    static std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    /** Keeps count of the last writes: count more, of which the last ones (at least one) were
        lastBits. */
    void noteWrites (std::uint32_t lastBits, int sameAtEnd) noexcept
    {
        if (lastBits == lastWritten && sameRun >= 0)
        {
            sameRun = juce::jmin (capacity, sameRun + sameAtEnd);
        }
        else
        {
            lastWritten = lastBits;
            sameRun = sameAtEnd;
        }
    }

    // Ring position n lives at buffer[n + 1]; buffer[0] repeats the last position, so the two
    // samples a tap interpolates between always sit side by side.
    std::vector<float> buffer;
    int capacity = 0;
    int writePosition = 0;

    // The bits of the last value written, and how many of the last writes (up to capacity) wrote it.
    std::uint32_t lastWritten = 0;
    int sameRun = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterpolatedDelay)
};

} // namespace quillon
