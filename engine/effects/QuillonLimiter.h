#pragma once

#include "engine/AudioComponent.h"
#include "engine/effects/HalfBandOversampler.h"

/** The output peak limiter: instant attack, an exponential release, one oversampled sample of
    look-ahead, run at twice the host rate so that peaks between samples are caught. The gain is
    threshold / envelope, where the envelope follows max (threshold, |left|, |right|) of the
    oversampled signal, so the gain never exceeds 1 and stays exactly 1 while the signal stays under
    the threshold.

    [audio thread] processStereo().
    [any thread] Construction, prepare() and setThreshold(), under the processor's callback lock;
    nothing here is shared with other threads.
*/
class QuillonLimiter : public quillon::AudioComponent
{
public:
    /** Longest block the work buffers are made for; longer blocks are processed in pieces. */
    static constexpr int maxBlockSize = 65536;

    /** Release time constant set by prepare(), in ms. */
    static constexpr double defaultReleaseMs = 1000.0;

    QuillonLimiter();
    ~QuillonLimiter() override;

    //==============================================================================
    using quillon::AudioComponent::prepare;

    /** Host sample rate in Hz (above 0); restores the release to defaultReleaseMs. The oversampler
        keeps its filter state. [any thread] Under the callback lock. */
    void prepare (float newSampleRate);

    /** Same as prepare (newSampleRate), for callers that use the base's set-up route. */
    void setSampleRate (double newSampleRate) override;

    /** Ceiling in dB, −60 to 0 (the processor uses −0.2); effective from the next sample. */
    void setThreshold (float decibels);

    /** Release time constant in ms (above 0) at the current sample rate. */
    void setRelease (double milliseconds);

    /** Clears the oversampler's filters, the envelope and the look-ahead store. [any thread] Under the callback lock. */
    void reset() noexcept;

    //==============================================================================
    /** Limits both channels in place; any length (blocks over maxBlockSize run in pieces).
        Non-finite input samples are treated as silence. [audio thread] */
    void processStereo (float* left, float* right, int numSamples) override;

    //==============================================================================
    /** Delay from input to output in host-rate samples (fractional): the oversampling filters plus,
        while enabled, half a sample of look-ahead. */
    float getLatencyInSamples() const noexcept;

    double getThresholdDecibels() const noexcept { return thresholdDecibels; }

    /** The ceiling as a linear gain, 10^(dB / 20). */
    double getThresholdGain() const noexcept { return thresholdGain; }

    /** The current peak envelope (linear, never below the threshold once a sample has run). */
    double getEnvelope() const noexcept { return envelope; }

    /** True when the last block was silence passed through a limiter at rest: it came out as +0
        throughout, as it went in. [audio thread] */
    bool restedInLastBlock() const noexcept { return rested; }

private:
    void processPiece (float* left, float* right, int numSamples) noexcept;

    /** The rest path: true when the piece is +0 throughout and the limiter holds nothing but +0
        with its envelope resting, so that processing would leave the piece and every state as
        they are. */
    bool restsThrough (const float* left, const float* right, int numSamples) const noexcept;
    bool staysUnderThreshold (const float* oversampled, int numFloats) const noexcept;

    double thresholdDecibels = 0.0, thresholdGain = 1.0;
    double releaseCoefficient = 0.0;
    double envelope = 0.0;
    float previousSample[2] {};
    bool rested = false;

    quillon::HalfBandOversampler oversampler;

    // The input as the filters see it (non-finite samples as silence), and the oversampled signal
    // as (left, right) pairs in time order.
    juce::HeapBlock<float, true> workLeft, workRight, oversampled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonLimiter)
};
