#pragma once

#include "engine/LinearRamp.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/Wavetable.h"

namespace quillon
{

/** Plays a single-cycle table at the oscillator's frequency, nearest sample plus the line through it
    and the next one; sample b - 1 and b are followed by sample 0.

    [audio thread] getNextSample() and renderNextBlock(). The table's size and data are read at
    every getNextSample() and once per renderNextBlock(), so a reload of the table is heard from
    the next one (a reload is published under the callback lock, never inside a block); a table of
    0 or 1 samples gives silence without moving the phase.
    [any thread] setSampleRate() and setWavetable(), under the processor's callback lock (prepare,
    voice set-up).
*/
class WavetableOscillator : public Oscillator
{
public:
    WavetableOscillator();
    ~WavetableOscillator() override = default;

    /** Next sample: -1..1 for a bipolar table output, (s + 1) / 2 otherwise. Inline, so that
        callers holding the concrete type run it without a call per sample. */
    float getNextSample() override
    {
        const float* samples = readableSamples();

        if (samples == nullptr)
            return 0.0f;

        const int b = lastIndex;
        stepPhase();

        // A NaN increment would otherwise carry a NaN phase into the index below.
        if (! (phase >= 0.0f && phase < 1.0f))
            phase = 0.0f;

        return (float) (readTable (samples, b, phase, bipolar) * (double) outputGain.getNext());
    }

    /** The table's samples, lastIndex set to its last index; null while there is no table of two
        samples or more to read. */
    const float* readableSamples() noexcept
    {
        if (wavetable == nullptr)
            return nullptr;

        const int n = wavetable->getSize();
        const float* samples = wavetable->getData();
        lastIndex = n - 1;
        return n > 1 ? samples : nullptr;
    }

    /** The phase advanced by the increment, a NaN or out-of-range result (a NaN increment) back
        at 0 so that it never reaches a table index. */
    static inline float nextPhase (float p, float increment) noexcept
    {
        p = advancePhase (p, increment);
        return p >= 0.0f && p < 1.0f ? p : 0.0f;
    }

    /** The table's value at phase p (0 <= p < 1) over its last index b (1 or more), unscaled:
        -1..1 when bipolar, (s + 1) / 2 otherwise. */
    static inline double readTable (const float* samples, int b, float p, bool isBipolar) noexcept
    {
        const float x = (float) b * p;
        const int i = juce::jmin ((int) (x + 0.5f), b);
        const int j = i + 1 < b ? i + 1 : 0;
        const float f = x - (float) i;

        const double s = (1.0 - (double) f) * (double) samples[i] + (double) f * (double) samples[j];
        return isBipolar ? s : (s + 1.0) * 0.5;
    }

    /** Sample rate in Hz (above 0): both rate fields, the phase increment, and the 50 ms output gain
        ramp, which restarts at its target. */
    void setSampleRate (double newSampleRate) override;

    /** The table read from now on (not owned; null gives silence). */
    virtual void setWavetable (Wavetable* table);

    /** Writes numSamples of getNextSample() to dest (0 to any count): the same values and the
        same state afterwards, with the table read once for the whole call. */
    virtual void renderNextBlock (float* dest, int numSamples);

    /** The per-sample step of renderNextBlock() on a table that holds two samples or more, with
        a gain that does not ramp, for owners that interleave the oscillator with other work in a
        loop of their own (see startReading()). */
    struct Reader
    {
        const float* samples;
        int last;
        bool bipolar;
        double gain;
        float phase;

        /** The next sample, the phase advanced by the increment first. */
        float next (float increment) noexcept
        {
            phase = nextPhase (phase, increment);
            return (float) (readTable (samples, last, phase, bipolar) * gain);
        }
    };

    /** True when a Reader can stand in for renderNextBlock() and getNextSample() now. */
    bool canRead() const noexcept;

    /** A reader at the current phase; call only while canRead(). */
    Reader startReading() noexcept;

    /** Takes the reader's phase back, leaving the oscillator as the samples it read would have. */
    void stopReading (const Reader& reader) noexcept { phase = reader.phase; }

    /** Leaves the oscillator as renderNextBlock (numSamples) would (1 or more), computing only the
        last of the samples it would write, which it answers: for an output nobody reads but
        whose phase must keep running. */
    float advance (int numSamples) noexcept;

    /** advance() for two oscillators at once, their phase chains side by side; the last samples
        land in lastA and lastB. */
    static void advanceBoth (WavetableOscillator& a, WavetableOscillator& b, int numSamples, float& lastA, float& lastB) noexcept;

    //==============================================================================
    /** The table (not owned; may be null). */
    Wavetable* wavetable = nullptr;

    /** True: output as in the table; false: mapped to 0..1. */
    bool bipolar = true;

    /** Index of the table's last sample at the last read (size - 1). */
    int lastIndex = 0;

    /** Output gain, linear; stays at 1 in the product. */
    LinearRamp outputGain;
};

} // namespace quillon
