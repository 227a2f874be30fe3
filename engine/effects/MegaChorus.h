#pragma once

#include "engine/AudioComponent.h"
#include "engine/LinearRamp.h"
#include "engine/effects/InterpolatedDelay.h"
#include "engine/effects/StereoChorus.h"
#include "engine/oscillators/MultiLFO.h"
#include "engine/oscillators/SineLFO.h"

#include <atomic>

namespace quillon
{

/** The rack's chorus: the band below the "Chorus Lowpass" split stays dry; the rest runs through a
    slow fixed chorus voice, the main modulated stereo chorus (rate, depth, mix) and a faster fixed
    voice, and the dry low band is added back.

    Modulation: the rate, depth, mix and low-pass fields read rows of the voice's modulation matrix
    per sample (row 129, the default, reads as 0; so does every row while no matrix is set).

    [audio thread] process(), processStereo(), processMono(), reading the settings at each block
    start.
    [any thread] The parameter setters store single values; setSampleRate() and reset() under the
    callback lock.
*/
class MegaChorus : public AudioComponent
{
public:
    /** Longest stretch processed in one pass; longer blocks are split. */
    static constexpr int maxBlockSize = 4096;

    /** Gain of the main chorus's two wet taps. */
    static constexpr float wetTapGain = 0.52f;

    MegaChorus();
    ~MegaChorus() override;

    //==============================================================================
    /** "chorusRate": main sweep rate in Hz, 0.00001 to 4 (modulation adds up to +-4 Hz). */
    void setRate (float hz) noexcept;

    /** "chorusDepth": main sweep depth in ms, 0 to 20 (modulation adds up to +-20 ms). */
    void setDepth (float ms) noexcept;

    /** "chorusMix": wet share 0..1; the main mix glides over 80 ms, both fixed voices take it too.
        Dry gain is 2 x min(0.5, 1 - mix), wet gain 2 x min(0.5, mix). */
    void setMix (float mix) noexcept;

    /** "chorLowpass": split frequency in Hz, 0 to half the sample rate; the one-pole low band
        under it bypasses the chorus stages. */
    void setLowpassFrequency (float hz) noexcept;

    /** The current split coefficient, 1 - f / (sampleRate / 2), before modulation. */
    float getSplitCoefficient() const noexcept;

    //==============================================================================
    /** Modulation rows (0 to 129) of the modulated fields; 129 = none. Set once by the rack. */
    int offsetRow = 129;
    int rateRow = 129;
    int depthRow = 129;
    int mixRow = 129;
    int feedbackRow = 129;
    int lowpassRow = 129;

    //==============================================================================
    void setSampleRate (double newSampleRate) override;

    /** Clears delays and filter memories (LFO phases and settings stay). */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) override;

    /** A mono channel runs as both inputs; the left output is kept. */
    void processMono (float* samples, int numSamples) override;

private:
    void processChunk (float* left, float* right, int numSamples) noexcept;

    /** The main chorus with its tap delays in Delay (double: the exact times; float: the
        engine's approximation, see ApproximateMaths). */
    template <typename Delay>
    void processMainChorus (float* left, float* right, int numSamples, const float* rateMod, const float* depthMod,
                            const float* mixMod) noexcept;

    const float* rowOrNull (int row) const noexcept;

    /** True when the main chorus's rate, depth and mix hold over the next numSamples samples. */
    bool isMainChorusSettled (int numSamples) const noexcept;

    /** The rest path: a block of zeros into a chorus whose delay lines and split hold only zeros
        comes out as one value throughout while the clocks run on. Answers false, with nothing
        changed, where the block needs processing. */
    bool restsThrough (float* left, float* right, int numSamples, const float* lowpassMod, const float* mixMod) noexcept;

    /** The main sweeps' rates for a rate in Hz. */
    void retune (float rateHz) noexcept;

    std::atomic<float> rateSetting { 0.14f };
    std::atomic<float> depthSetting { 5.0f };
    std::atomic<float> mixSetting { 0.3f };
    std::atomic<float> lowpassFrequency { 20.0f };

    double lowLeftState = 0.0, lowRightState = 0.0;
    juce::AudioBuffer<float> lowBand { 2, maxBlockSize };
    juce::AudioBuffer<float> monoScratch { 1, maxBlockSize };

    StereoChorus voiceA, voiceB;
    InterpolatedDelay leftDelay, rightDelay, middleDelay;
    MultiLFO lfo1; // its sine sweeps the left and right taps
    SineLFO lfo2;  // sweeps the middle tap at half the rate
    LinearRamp mix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MegaChorus)
};

} // namespace quillon
