#pragma once

#include <juce_dsp/juce_dsp.h>

namespace quillon
{

/** A four-pole transistor-ladder filter for two channels, sample for sample the filter of
    juce::dsp::LadderFilter<float>: the same tanh table (128 points over -5..5) on the input and on
    the feedback, the same 50 ms linear glides of the cut-off term and the resonance, the same output
    mix per mode with its gain of 1.2, and every sum taken in the same order, so the output is
    bit-identical to JUCE's for the same calls.

    What differs is the cost: the per-sample work is inline and runs on locals, the settings' maths
    (an exponential, two powers) runs only when a setting really changes, a channel pair shares
    one pass, a single channel can run alone, and a silent input into a filter at rest is skipped.

    The voice and the rack's low-pass/high-pass unit both use it.

    Threads: prepare() under the processor's callback lock; everything else on the audio thread
    (or before playback). Nothing allocates.
*/
class LadderFilter
{
public:
    using Mode = juce::dsp::LadderFilterMode;

    static constexpr int numChannels = 2;

    /** Low-pass 12 dB, cut-off 200 Hz, resonance 0, drive 1.2, at a placeholder rate of 1000 Hz:
        call prepare() first. */
    LadderFilter();

    //==============================================================================
    /** Sample rate in Hz (above 0): the cut-off term is recomputed for it, the glides take 50 ms
        at it, and the filter is reset. */
    void prepare (double sampleRate) noexcept;

    /** Filter mode; a change resets the filter. */
    void setMode (Mode newMode) noexcept;

    /** Clears both channels' state and ends both glides at their targets. */
    void reset() noexcept;

    /** Cut-off in Hz, above 0; the filter glides there over 50 ms. */
    void setCutoffFrequencyHz (float hz) noexcept
    {
        if (hz == cutoffHz)
            return;

        cutoffHz = hz;
        updateCutoff();
    }

    /** Resonance, 0 to 1 (mapped to 0.1 .. 1 and glided over 50 ms); high values self-oscillate. */
    void setResonance (float newResonance) noexcept
    {
        if (newResonance == resonance)
            return;

        resonance = newResonance;
        updateResonance();
    }

    /** Saturation, 1 or more: scales the input into the tanh table and the output gain. */
    void setDrive (float newDrive) noexcept
    {
        if (newDrive == drive)
            return;

        drive = newDrive;
        updateDrive();
    }

    float getCutoffFrequencyHz() const noexcept { return cutoffHz; }
    float getResonance() const noexcept { return resonance; }
    float getDrive() const noexcept { return drive; }
    Mode getMode() const noexcept { return mode; }

    //==============================================================================
    /** Moves both glides one sample on; call once per sample before processSample(). */
    void updateSmoothers() noexcept
    {
        cutoffTerm = cutoffSmoother.getNextValue();
        resonanceTerm = resonanceSmoother.getNextValue();
    }

    /** One sample of one channel (0 or 1) with the glides' current values. */
    float processSample (float input, int channel) noexcept
    {
        const auto k = currentCoefficients();
        return tick (k, input, state[channel]);
    }

    /** Filters both channels in place, updating the glides once per sample: the order of JUCE's
        block call. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** Filters channel 0 alone in place, updating the glides once per sample; channel 1 is left
        as it is. For an owner whose two channels always carry the same signal. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    //==============================================================================
    static constexpr int numStates = 5;
    static constexpr int tableSize = 128;
    using State = float[numStates];

    /** What one sample of the ladder needs from the glides. */
    struct Coefficients
    {
        float a1, b0, b1, resonance;
    };

    Coefficients currentCoefficients() const noexcept
    {
        const float a1 = cutoffTerm;
        const float g = a1 * -1.0f + 1.0f;
        return { a1, g * 0.76923076923f, g * 0.23076923076f, resonanceTerm };
    }

    /** tanh by the table: clamped to -5..5, then a line between neighbouring points. */
    float saturate (float x) const noexcept
    {
        const float clamped = x < -5.0f ? -5.0f : (5.0f < x ? 5.0f : x);
        const float index = tableScaler * clamped + tableOffset;
        const int i = (int) index;
        const float f = index - (float) i;
        const float y0 = table[i];
        return y0 + f * (table[i + 1] - y0);
    }

    /** One sample through one channel's five states. */
    float tick (const Coefficients& k, float input, State& s) const noexcept
    {
        const float dx = gain * saturate (drive * input);
        const float a = dx + k.resonance * -4.0f * (gain2 * saturate (drive2 * s[4]) - dx * comp);

        const float b = k.b1 * s[0] + k.a1 * s[1] + k.b0 * a;
        const float c = k.b1 * s[1] + k.a1 * s[2] + k.b0 * b;
        const float d = k.b1 * s[2] + k.a1 * s[3] + k.b0 * c;
        const float e = k.b1 * s[3] + k.a1 * s[4] + k.b0 * d;

        s[0] = a;
        s[1] = b;
        s[2] = c;
        s[3] = d;
        s[4] = e;

        return a * mix[0] + b * mix[1] + c * mix[2] + d * mix[3] + e * mix[4];
    }

    static bool isAtRest (const State& s) noexcept;
    static bool isSilent (const float* samples, int numSamples) noexcept;
    bool silenceStaysSilent (const Coefficients& k) const noexcept;
    void setSampleRate (float newRate) noexcept;
    void updateCutoff() noexcept { cutoffSmoother.setTargetValue (std::exp (cutoffHz * cutoffScaler)); }
    void updateResonance() noexcept { resonanceSmoother.setTargetValue (juce::jmap (resonance, 0.1f, 1.0f)); }
    void updateDrive() noexcept;

    //==============================================================================
    State state[numChannels] {};
    float mix[numStates] {};
    float comp = 0.5f;
    Mode mode = Mode::LPF24;

    float cutoffHz = 200.0f, resonance = 0.0f, drive = 1.2f;
    float gain = 1.0f, gain2 = 1.0f, drive2 = 1.0f;
    float cutoffScaler = 0.0f;

    juce::SmoothedValue<float> cutoffSmoother, resonanceSmoother;
    float cutoffTerm = 0.0f, resonanceTerm = 0.0f;

    float tableScaler = 0.0f, tableOffset = 0.0f;
    float table[tableSize + 1] {};
};

} // namespace quillon
