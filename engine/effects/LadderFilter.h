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

    /** The glide target of a cut-off in Hz, the exponential setCutoffFrequencyHz() works out: for
        owners that work the targets out ahead of a per-sample loop, which then calls no library
        function (a call there would make the filter's state go through memory at every sample). */
    float cutoffTargetFor (float hz) const noexcept { return std::exp (hz * cutoffScaler); }

    /** The glide targets of n cut-offs in Hz (above 0) at once, through the engine's approximate
        exponential (see ApproximateMaths: with its exact switch on, cutoffTargetFor's bits). */
    void cutoffTargetsFor (const float* hz, float* targets, int n) const noexcept;

    /** setCutoffFrequencyHz (hz) with its target from cutoffTargetFor (hz). */
    void setCutoffFrequencyHz (float hz, float target) noexcept
    {
        if (hz == cutoffHz)
            return;

        cutoffHz = hz;
        cutoffSmoother.setTargetValue (target);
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
        Lanes lanes;
        fillLanes (lanes, 0, 4);
        const auto out = tickLanes<2> (segments, lanes, _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)), stereoState.stages);
        left = _mm_cvtss_f32 (out);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
#else
        const auto k = currentCoefficients();
        left = tick (k, left, stereoState.channels[0].stages);
        right = tick (k, right, stereoState.channels[1].stages);
#endif
    }

    /** Both channels through `first` and then `second`, sample by sample, with the results of
        this loop:

            for each sample i: beforeSample (i); first.updateSmoothers(); second.updateSmoothers();
                               first.processStereoSample (l, r, ...); second.processStereoSample (l, r, ...);

        beforeSample may change either filter's cut-off and resonance, not its drive or mode;
        settingsHold tells that every call sets what the first one sets, so that once both glides
        have arrived the settings of the whole block are those of its first sample.
        The second filter runs one sample behind the first, in the other two lanes of the same
        registers, so both feedback chains advance in one chain of operations. Inputs must be
        finite; the outputs are not checked. */
    template <typename BeforeSample>
    static void processSeries (LadderFilter& first, LadderFilter& second, float* left, float* right,
                               int numSamples, bool settingsHold, BeforeSample&& beforeSample) noexcept;

    /** True while the cut-off or the resonance glides. */
    bool isGliding() const noexcept { return cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing(); }

    /** For an owner's rest path, with the glides settled and updateSmoothers() called: true when
        every state holds a zero and the coefficients keep silence silent, so that zeros in (of
        either sign) give +0 out and leave +0 in every state. */
    bool restsInSilence() const noexcept;

    /** What a sample of silence leaves in a filter that restsInSilence(): +0 in every state. */
    void settleInSilence() noexcept { state[0] = state[1] = {}; }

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

    /** The tanh table as lines: point i and the step to point i + 1 (0 after the last point). One
        table, filled before the first filter is made, serves every filter. */
    struct Segment
    {
        float start, slope;
    };

    static const Segment* getTanhTable();

    // JUCE's mapping of -5..5 onto the table's 128 points.
    static constexpr float tableScaler = (float) (tableSize - 1) / (5.0f - -5.0f);
    static constexpr float tableOffset = -(-5.0f) * tableScaler;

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
    /** The settings of the ticks, lane by lane: each lane may belong to another filter. */
    struct Lanes
    {
        __m128 a1, b0, b1, resonance; // from the glides, changing per sample
        __m128 gain, gain2, drive, drive2, comp, mix[numStates];
    };

    /** Puts this filter's settings into lanes from to to - 1 of each register. */
    void fillLanes (Lanes& lanes, int from, int to) const noexcept
    {
        const auto k = currentCoefficients();
        const auto put = [from, to] (__m128& lane, float value) {
            if (from == 0 && to == 4)
            {
                lane = _mm_set1_ps (value);
                return;
            }

            alignas (16) float v[4];
            _mm_store_ps (v, lane);

            for (int n = from; n < to; ++n)
                v[n] = value;

            lane = _mm_load_ps (v);
        };

        put (lanes.a1, k.a1);
        put (lanes.b0, k.b0);
        put (lanes.b1, k.b1);
        put (lanes.resonance, k.resonance * -4.0f);
        put (lanes.gain, gain);
        put (lanes.gain2, gain2);
        put (lanes.drive, drive);
        put (lanes.drive2, drive2);
        put (lanes.comp, comp);

        for (int m = 0; m < numStates; ++m)
            put (lanes.mix[m], mix[m]);
    }

    /** The (start, slope) pair of the segment a lane's index points at, in lanes 0 and 1. */
    template <int lane>
    static __m128 readSegment (const Segment* table, __m128i indices) noexcept
    {
        const int n = _mm_cvtsi128_si32 (lane == 0 ? indices : _mm_shuffle_epi32 (indices, lane));
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + n)));
    }

    /** saturate() in the first numLanes lanes, each reading the table at its own index. */
    template <int numLanes>
    static __m128 saturateLanes (const Segment* table, __m128 x) noexcept
    {
        // max (-5, x) then min (5, x) keep a NaN lane, as the scalar comparisons do.
        const auto clamped = _mm_min_ps (_mm_set1_ps (5.0f), _mm_max_ps (_mm_set1_ps (-5.0f), x));
        const auto index = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (tableScaler), clamped), _mm_set1_ps (tableOffset));
        const auto i = _mm_and_si128 (_mm_cvttps_epi32 (index), _mm_set1_epi32 (tableSize - 1));

        // The (start, slope) pairs, then the starts in one register and the slopes in another.
        const auto low = _mm_unpacklo_ps (readSegment<0> (table, i), readSegment<1> (table, i));
        __m128 starts, slopes;

        if constexpr (numLanes == 2)
        {
            starts = low;
            slopes = _mm_movehl_ps (low, low);
        }
        else
        {
            const auto high = _mm_unpacklo_ps (readSegment<2> (table, i), readSegment<3> (table, i));
            starts = _mm_movelh_ps (low, high);
            slopes = _mm_movehl_ps (high, low);
        }

        return _mm_add_ps (starts, _mm_mul_ps (_mm_sub_ps (index, _mm_cvtepi32_ps (i)), slopes));
    }

    /** tick() in the first numLanes lanes, each with its lane of the settings. */
    template <int numLanes>
    static __m128 tickLanes (const Segment* table, const Lanes& k, __m128 input, __m128 (&s)[numStates]) noexcept
    {
        const auto mul = [] (__m128 x, __m128 y) { return _mm_mul_ps (x, y); };
        const auto add = [] (__m128 x, __m128 y) { return _mm_add_ps (x, y); };

        const auto dx = mul (k.gain, saturateLanes<numLanes> (table, mul (k.drive, input)));
        const auto feedback = _mm_sub_ps (mul (k.gain2, saturateLanes<numLanes> (table, mul (k.drive2, s[4]))), mul (dx, k.comp));
        const auto a = add (dx, mul (k.resonance, feedback));

        const auto b = add (add (mul (k.b1, s[0]), mul (k.a1, s[1])), mul (k.b0, a));
        const auto c = add (add (mul (k.b1, s[1]), mul (k.a1, s[2])), mul (k.b0, b));
        const auto d = add (add (mul (k.b1, s[2]), mul (k.a1, s[3])), mul (k.b0, c));
        const auto e = add (add (mul (k.b1, s[3]), mul (k.a1, s[4])), mul (k.b0, d));

        s[0] = a;
        s[1] = b;
        s[2] = c;
        s[3] = d;
        s[4] = e;

        return add (add (add (add (mul (a, k.mix[0]), mul (b, k.mix[1])), mul (c, k.mix[2])), mul (d, k.mix[3])),
                    mul (e, k.mix[4]));
    }
#endif

    static bool isAtRest (const ChannelState& s) noexcept;
    static bool isSilent (const float* samples, int numSamples) noexcept;
    bool silenceStaysSilent (const Coefficients& k) const noexcept;
    void setSampleRate (float newRate) noexcept;
    void updateCutoff() noexcept { cutoffSmoother.setTargetValue (cutoffTargetFor (cutoffHz)); }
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

    const Segment* segments = getTanhTable();
};

//==============================================================================
template <typename BeforeSample>
void LadderFilter::processSeries (LadderFilter& first, LadderFilter& second, float* left, float* right,
                                  int numSamples, bool settingsHold, BeforeSample&& beforeSample) noexcept
{
    if (numSamples <= 0)
        return;

#if JUCE_USE_SSE_INTRINSICS
    jassert (first.segments == second.segments);

    // Lanes 0 and 1: the first filter at sample i; lanes 2 and 3: the second at sample i - 1, on
    // the first's output of that sample. Each lane's operations are those of its own filter.
    __m128 s[numStates];

    for (int k = 0; k < numStates; ++k)
        s[k] = _mm_setr_ps (first.state[0].stages[k], first.state[1].stages[k], second.state[0].stages[k], second.state[1].stages[k]);

    Lanes lanes;
    first.fillLanes (lanes, 0, 2);
    second.fillLanes (lanes, 2, 4);

    /** The settings of one sample's tick as lanes: the first filter's of this sample, the
        second's of the last. */
    struct SampleSettings
    {
        __m128 a1, b0, b1, resonance;
    };

    const auto settingsOf = [] (const Coefficients& k1, const Coefficients& k2) {
        const auto pairOf = [] (float x, float y) { return _mm_shuffle_ps (_mm_set1_ps (x), _mm_set1_ps (y), _MM_SHUFFLE (0, 0, 0, 0)); };
        return SampleSettings { pairOf (k1.a1, k2.a1), pairOf (k1.b0, k2.b0), pairOf (k1.b1, k2.b1),
                                pairOf (k1.resonance * -4.0f, k2.resonance * -4.0f) };
    };

    const auto use = [&lanes] (const SampleSettings& k) {
        lanes.a1 = k.a1;
        lanes.b0 = k.b0;
        lanes.b1 = k.b1;
        lanes.resonance = k.resonance;
    };

    // Keeps lanes 0 and 1 of a and lanes 2 and 3 of b.
    const auto lowOf = [] (__m128 a, __m128 b) { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 2, 1, 0)); };
    const auto pair = [] (float l, float r) { return _mm_unpacklo_ps (_mm_set_ss (l), _mm_set_ss (r)); };
    const auto* table = first.segments;

    // Sample 0: the second filter has no sample yet, so its lanes keep their states.
    beforeSample (0);
    first.updateSmoothers();
    second.updateSmoothers();
    auto firstSettings = first.currentCoefficients();
    auto secondSettings = second.currentCoefficients();
    __m128 carried; // the first filter's output, waiting in lanes 0 and 1 for the second
    {
        __m128 kept[numStates];
        std::copy (std::begin (s), std::end (s), kept);
        use (settingsOf (firstSettings, firstSettings));
        carried = tickLanes<4> (table, lanes, pair (left[0], right[0]), s);

        for (int k = 0; k < numStates; ++k)
            s[k] = lowOf (s[k], kept[k]);
    }

    const auto tickInto = [&] (int i) {
        const auto out = tickLanes<4> (table, lanes, _mm_movelh_ps (pair (left[i], right[i]), carried), s);
        left[i - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (2, 2, 2, 2)));
        right[i - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
        carried = out;
    };

    if (settingsHold && ! first.isGliding() && ! second.isGliding())
    {
        // Every later sample's calls set nothing new and the glides answer their targets: one
        // set of settings for the block.
        use (settingsOf (firstSettings, secondSettings));

        for (int i = 1; i < numSamples; ++i)
            tickInto (i);
    }
    else
    {
        // The calls and the glides interleaved with the ticks: their work overlaps the wait on
        // the filters' chain.
        for (int i = 1; i < numSamples; ++i)
        {
            beforeSample (i);
            first.updateSmoothers();
            second.updateSmoothers();
            firstSettings = first.currentCoefficients();
            use (settingsOf (firstSettings, secondSettings));
            tickInto (i);
            secondSettings = second.currentCoefficients();
        }
    }

    // The second filter's last sample; the first filter's lanes keep their states.
    {
        __m128 kept[numStates];
        std::copy (std::begin (s), std::end (s), kept);
        use (settingsOf (firstSettings, secondSettings));
        const auto out = tickLanes<4> (table, lanes, _mm_movelh_ps (_mm_setzero_ps(), carried), s);

        for (int k = 0; k < numStates; ++k)
            s[k] = lowOf (kept[k], s[k]);

        left[numSamples - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (2, 2, 2, 2)));
        right[numSamples - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    for (int k = 0; k < numStates; ++k)
    {
        alignas (16) float v[4];
        _mm_store_ps (v, s[k]);
        first.state[0].stages[k] = v[0];
        first.state[1].stages[k] = v[1];
        second.state[0].stages[k] = v[2];
        second.state[1].stages[k] = v[3];
    }
#else
    juce::ignoreUnused (settingsHold);
    auto firstState = first.getStereoState(), secondState = second.getStereoState();

    for (int i = 0; i < numSamples; ++i)
    {
        beforeSample (i);
        first.updateSmoothers();
        second.updateSmoothers();
        first.processStereoSample (left[i], right[i], firstState);
        second.processStereoSample (left[i], right[i], secondState);
    }

    first.setStereoState (firstState);
    second.setStereoState (secondState);
#endif
}

} // namespace quillon
