#pragma once

#include "engine/AudioComponent.h"
#include "engine/effects/EQBand.h"

#include <array>

/** The rack's equaliser: three peaking bands in series, run in double precision, plus the magnitude
    curves the equaliser page draws.

    [audio thread] process(), processStereo(), processMono() recompute a band's coefficients at the
    block start when one of its settings changed, then filter.
    [message thread] getMagnitudeResponse() and getSummedResponse() compute their curves from the
    current settings (never from the audio thread's coefficients).
    [any thread] The band setters write single values without a lock, on whichever thread sets a
    parameter; setSampleRate() and resetState() under the callback lock.
*/
class MultiEQ : public quillon::AudioComponent
{
public:
    static constexpr int maxBands = 8;
    static constexpr int numParameterBands = 3;
    static constexpr int numParameters = numParameterBands * 3;

    //==============================================================================
    /** Which band setting a host-visible parameter drives. */
    enum class Setting
    {
        gain,      ///< 0..1, mapped to minDb..maxDb
        frequency, ///< 0..1, mapped logarithmically to minHz..maxHz
        bandwidth  ///< the filter's Q itself, 0.1 to 3
    };

    /** Description of one of the band parameters, for the plug-in state to create a
        quillon::PercentParameter from (all values in the parameter's real units). */
    struct ParameterSpec
    {
        juce::String parameterID; ///< e.g. "EQ-gain1"
        juce::String name;        ///< display name, e.g. "EQ Gain 1"
        float defaultValue = 0.0f;
        float minimum = 0.0f;
        float maximum = 1.0f;
        float interval = 0.0f;
        float skew = 1.0f;
        int band = 0; ///< 0-based band index
        Setting setting = Setting::gain;
        bool modulatable = false; ///< host-visible, never a modulation destination
    };

    /** The nine band parameters in creation order (band 1 gain, frequency, bandwidth, then band 2,
        then band 3), with IDs built from the prefix: prefix + "-gain" + n, prefix + "-freq" + n,
        prefix + "Bandwidth" + n. */
    static std::array<ParameterSpec, numParameters> getParameterSpecs (const juce::String& prefix);

    //==============================================================================
    /** Frequency range in Hz (0 < minHz < maxHz) and gain range in dB (minDb < maxDb) of the
        normalised band parameters. */
    MultiEQ (double minHz = 20.0, double maxHz = 20000.0, double minDb = -18.0, double maxDb = 18.0);
    ~MultiEQ() override;

    //==============================================================================
    /** Records the band parameters' IDs under a prefix ("EQ") and returns their descriptions; the
        caller creates and registers the parameters and routes each one's real value to
        setParameterValue() (or the band setters below). [message thread] */
    std::array<ParameterSpec, numParameters> createParameters (const juce::String& prefix);

    /** The prefix given to createParameters(), empty before. */
    const juce::String& getPrefix() const noexcept { return prefix; }

    /** Routes a band parameter's real value to its setter. */
    void setParameterValue (const ParameterSpec& spec, float realValue);

    //==============================================================================
    /** Band frequency from a normalised value 0..1: minHz * (maxHz / minHz) ^ value. */
    void setBandFrequency (int band, float normalisedValue);

    /** Band gain from a normalised value, clamped to 0..1: minDb + value * (maxDb - minDb). */
    void setBandGain (int band, float normalisedValue);

    /** Band Q, 0.01 and above (the parameter offers 0.1 to 3). */
    void setBandBandwidth (int band, float q);

    /** Band centre frequency in Hz (above 0; held below 0.49 x sample rate when filtering). */
    void setBandFrequencyHz (int band, double hz);

    /** Band gain in dB, -48 to +48. */
    void setBandGainDb (int band, double db);

    double getBandFrequencyHz (int band) const noexcept;
    double getBandGainDb (int band) const noexcept;
    double getBandQ (int band) const noexcept;

    /** The ranges given to the constructor: Hz of the normalised frequency's ends, dB of the
        normalised gain's ends. */
    double getMinimumFrequency() const noexcept { return minFrequency; }
    double getMaximumFrequency() const noexcept { return maxFrequency; }
    double getMinimumGain() const noexcept { return minGain; }
    double getMaximumGain() const noexcept { return maxGain; }

    /** Number of bands in series (1 to 8; 3 in this product). */
    int getBandCount() const noexcept { return bandCount.load(); }
    void setBandCount (int count) noexcept;

    /** Read access to a band (0 to 7), e.g. its curve after a response computation. */
    const EQBand& getBand (int band) const noexcept { return bands[(size_t) juce::jlimit (0, maxBands - 1, band)]; }

    //==============================================================================
    /** Recomputes one band's coefficients from its current settings. [audio thread or under the
        callback lock] */
    void updateCoefficients (int band);

    /** Zeroes the filter history of all eight bands. [any thread] Under the callback lock. */
    void resetState() noexcept;

    /** Sets the rate of all eight bands and recomputes their coefficients. */
    void setSampleRate (double newSampleRate) override;

    //==============================================================================
    void processStereo (float* left, float* right, int numSamples) override;

    /** Runs the bands on one channel with the left channel's history. */
    void processMono (float* samples, int numSamples) override;

    //==============================================================================
    /** The whole equaliser's response in dB at count (0 to 4096) frequencies spaced evenly on a
        log scale from minHz to maxHz; each band in use keeps its own curve. [message thread] */
    void getSummedResponse (float* out, int count);

    /** One band's response in dB at count (0 to 4096) log-spaced frequencies from fromHz to toHz,
        computed for a sample rate given in whole Hz, written into the band's curve, which is
        returned. [message thread] */
    const float* getMagnitudeResponse (int band, int sampleRateHz, int count, double fromHz, double toHz);

    //==============================================================================
    /** Cookbook peaking coefficients, normalised to a0 = 1. Frequencies at or above 0.49 x the
        sample rate are held there and Q below 0.01 is held at 0.01, so the filter stays stable. */
    static EQBand::Coefficients makePeaking (double frequencyHz, double gainDb, double q, double rate) noexcept;

    /** A band's magnitude in dB at frequency f for the given coefficients and rate. */
    static double magnitudeDb (const EQBand::Coefficients& c, double frequencyHz, double rate) noexcept;

private:
    void runBand (EQBand& band, int channel, float* samples, int numSamples) noexcept;
    void runBandStereo (EQBand& band, float* left, float* right, int numSamples) noexcept;
    template <int numBands>
    void runBandsStereo (float* left, float* right, int numSamples) noexcept;
    void prepareBlock() noexcept;

    /** The rest path: for a block of one zero per channel into bands that hold only zeros, runs
        samples one at a time until the states repeat, then gives the rest of the block the
        outputs that repeat with them. Answers how many samples it has processed (0 when the
        block is not such a block). */
    int settleAtRest (float* left, float* right, int numSamples, int count) noexcept;
    static bool isValidBand (int band) noexcept { return band >= 0 && band < maxBands; }

    struct BandParameterIDs
    {
        juce::String frequencyID, gainID, qID;
    };

    std::array<BandParameterIDs, numParameterBands> parameterIDs;
    juce::String prefix;
    double minFrequency, maxFrequency, minGain, maxGain;
    std::atomic<int> bandCount { numParameterBands };
    std::array<EQBand, maxBands> bands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiEQ)
};
