#pragma once

#include <juce_dsp/juce_dsp.h>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace quillon
{

/** A four-pole transistor-ladder filter for two channels, sample for sample the filter of
    juce::dsp::LadderFilter<float>: the same tanh table (128 points over -5..5) on the input and on
    the feedback, the same 50 ms linear glides of the cut-off term and the resonance, the same output
    mix per mode with its gain of 1.2, and every sum taken in the same order, so the output is
    bit-identical to JUCE's for the same calls.

    What differs is the cost: the per-sample work is inline and runs on locals, the settings' maths
    (an exponential, two powers) runs only when a setting really changes, the two channels run as
    two lanes of one SIMD register (each lane with the operations of the scalar filter), a single
    channel can run alone, and a silent input into a filter at rest is skipped.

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
        return tick (currentCoefficients(), input, state[channel].stages);
    }

    /** The five stage values of one channel. An owner that runs the filter sample by sample in a
        loop of its own holds them in a local (getState before, setState after): kept in the filter,
        they would make a round trip through memory on the feedback path of every sample. */
    struct ChannelState
    {
        float stages[5];
    };

    ChannelState getState (int channel) const noexcept { return state[channel]; }
    void setState (int channel, const ChannelState& newState) noexcept { state[channel] = newState; }

    /** One sample through a channel state the caller holds, with the glides' current values. */
    float processSample (float input, ChannelState& channelState) const noexcept
    {
        return tick (currentCoefficients(), input, channelState.stages);
    }

    /** Both channels' stage values side by side, for an owner that runs both channels sample by
        sample in a loop of its own (see ChannelState). */
    struct StereoState
    {
#if JUCE_USE_SSE_INTRINSICS
        __m128 stages[5]; // lane 0 left, lane 1 right, lanes 2 and 3 zero
#else
        ChannelState channels[2];
#endif
    };

    StereoState getStereoState() const noexcept;
    void setStereoState (const StereoState& newState) noexcept;

    /** One sample of both channels in place, through a state the caller holds, with the glides'
        current values: the same as processSample for each channel. */
    void processStereoSample (float& left, float& right, StereoState& stereoState) const noexcept
    {
#if JUCE_USE_SSE_INTRINSICS
        const auto out = tick (currentCoefficients(), _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)), stereoState.stages);
        left = _mm_cvtss_f32 (out);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
#else
        const auto k = currentCoefficients();
        left = tick (k, left, stereoState.channels[0].stages);
        right = tick (k, right, stereoState.channels[1].stages);
#endif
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

    /** The table index of a value in 0..127 truncated; an index that is not a number reads
        point 0, as JUCE's unsigned conversion does on this platform, rather than outside the table. */
    static int truncateIndex (float index) noexcept
    {
#if JUCE_USE_SSE_INTRINSICS
        return _mm_cvttss_si32 (_mm_set_ss (index)) & (tableSize - 1);
#else
        return index >= 0.0f && index < (float) tableSize ? (int) index : 0;
#endif
    }

    /** tanh by the table: clamped to -5..5, then a line between neighbouring points. */
    float saturate (float x) const noexcept
    {
        const float clamped = x < -5.0f ? -5.0f : (5.0f < x ? 5.0f : x);
        const float index = tableScaler * clamped + tableOffset;
        const int i = truncateIndex (index);
        const auto& segment = segments[i];
        return segment.start + (index - (float) i) * segment.slope;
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

#if JUCE_USE_SSE_INTRINSICS
    /** saturate() in lanes 0 and 1, with both table reads made from the lanes' indices. */
    __m128 saturate (__m128 x) const noexcept
    {
        // max (-5, x) then min (5, x) keep a NaN lane, as the scalar comparisons do.
        const auto clamped = _mm_min_ps (_mm_set1_ps (5.0f), _mm_max_ps (_mm_set1_ps (-5.0f), x));
        const auto index = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (tableScaler), clamped), _mm_set1_ps (tableOffset));
        const auto i = _mm_and_si128 (_mm_cvttps_epi32 (index), _mm_set1_epi32 (tableSize - 1));
        const auto readSegment = [this] (int n) {
            return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (segments + n)));
        };
        const auto starts = _mm_unpacklo_ps (readSegment (_mm_cvtsi128_si32 (i)),
                                             readSegment (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, _MM_SHUFFLE (1, 1, 1, 1)))));
        const auto slopes = _mm_movehl_ps (starts, starts);
        return _mm_add_ps (starts, _mm_mul_ps (_mm_sub_ps (index, _mm_cvtepi32_ps (i)), slopes));
    }

    /** tick() in lanes 0 and 1. */
    __m128 tick (const Coefficients& k, __m128 input, __m128 (&s)[numStates]) const noexcept
    {
        const auto mul = [] (__m128 x, __m128 y) { return _mm_mul_ps (x, y); };
        const auto add = [] (__m128 x, __m128 y) { return _mm_add_ps (x, y); };
        const auto a1 = _mm_set1_ps (k.a1), b0 = _mm_set1_ps (k.b0), b1 = _mm_set1_ps (k.b1);

        const auto dx = mul (_mm_set1_ps (gain), saturate (mul (_mm_set1_ps (drive), input)));
        const auto feedback = _mm_sub_ps (mul (_mm_set1_ps (gain2), saturate (mul (_mm_set1_ps (drive2), s[4]))),
                                          mul (dx, _mm_set1_ps (comp)));
        const auto a = add (dx, mul (_mm_set1_ps (k.resonance * -4.0f), feedback));

        const auto b = add (add (mul (b1, s[0]), mul (a1, s[1])), mul (b0, a));
        const auto c = add (add (mul (b1, s[1]), mul (a1, s[2])), mul (b0, b));
        const auto d = add (add (mul (b1, s[2]), mul (a1, s[3])), mul (b0, c));
        const auto e = add (add (mul (b1, s[3]), mul (a1, s[4])), mul (b0, d));

        s[0] = a;
        s[1] = b;
        s[2] = c;
        s[3] = d;
        s[4] = e;

        return add (add (add (add (mul (a, _mm_set1_ps (mix[0])), mul (b, _mm_set1_ps (mix[1]))),
                              mul (c, _mm_set1_ps (mix[2]))),
                         mul (d, _mm_set1_ps (mix[3]))),
                    mul (e, _mm_set1_ps (mix[4])));
    }
#endif

    static bool isAtRest (const ChannelState& s) noexcept;
    static bool isSilent (const float* samples, int numSamples) noexcept;
    bool silenceStaysSilent (const Coefficients& k) const noexcept;
    void setSampleRate (float newRate) noexcept;
    void updateCutoff() noexcept { cutoffSmoother.setTargetValue (std::exp (cutoffHz * cutoffScaler)); }
    void updateResonance() noexcept { resonanceSmoother.setTargetValue (juce::jmap (resonance, 0.1f, 1.0f)); }
    void updateDrive() noexcept;

    //==============================================================================
    ChannelState state[numChannels] {};
    float mix[numStates] {};
    float comp = 0.5f;
    Mode mode = Mode::LPF24;

    float cutoffHz = 200.0f, resonance = 0.0f, drive = 1.2f;
    float gain = 1.0f, gain2 = 1.0f, drive2 = 1.0f;
    float cutoffScaler = 0.0f;

    juce::SmoothedValue<float> cutoffSmoother, resonanceSmoother;
    float cutoffTerm = 0.0f, resonanceTerm = 0.0f;

    /** The tanh table as lines: point i and the step to point i + 1 (0 after the last point). */
    struct Segment
    {
        float start, slope;
    };

    float tableScaler = 0.0f, tableOffset = 0.0f;
    alignas (8) Segment segments[tableSize] {};
};

} // namespace quillon
