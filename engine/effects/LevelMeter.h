#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "engine/effects/EnvelopeFollower.h"

#include <atomic>

namespace quillon
{

/** Carries the output level from the audio thread to the user interface.

    The audio thread pushes every output block; whenever a run of 256 samples per channel is
    complete and the previous run has been taken, it is copied into the hand-off buffer and the
    ready flag is set. A 24 Hz timer on the message thread measures a ready run (smoothed peaks,
    optionally unsmoothed RMS), tells the listeners and clears the flag. No lock, no message posting
    from the audio thread.

    [audio thread] pushSamples().
    [message thread] Constructor, destructor, listeners, modes, timerCallback().
*/
class LevelMeter : public juce::Timer
{
public:
    static constexpr int runLength = 256;
    static constexpr int defaultTimerHz = 24;

    //==============================================================================
    /** Told after each measured run. [message thread] */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Smoothed peak magnitudes, linear (0 and above; 1 = full scale). */
        virtual void peakLevelsChanged (float left, float right) { juce::ignoreUnused (left, right); }

        /** RMS levels of the run, linear, unsmoothed (only in RMS mode). */
        virtual void rmsLevelsChanged (float left, float right) { juce::ignoreUnused (left, right); }
    };

    //==============================================================================
    /** Starts the 24 Hz timer at once. */
    explicit LevelMeter (const juce::String& meterName);
    ~LevelMeter() override;

    const juce::String& getName() const noexcept { return name; }

    //==============================================================================
    /** Feeds one block's final output: two channels as left and right, one channel for both, any
        other channel count is ignored. [audio thread] No allocation, no lock. */
    void pushSamples (const juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    /** Adds a listener once (a second add keeps one entry). [message thread] */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    int getNumListeners() const noexcept { return listeners.size(); }

    /** Peak measurement on or off (on by default). [message thread] */
    void setPeakMode (bool shouldMeasurePeaks) noexcept { peakMode = shouldMeasurePeaks; }

    /** RMS measurement on or off (off by default). [message thread] */
    void setRmsMode (bool shouldMeasureRms) noexcept { rmsMode = shouldMeasureRms; }

    /** Measures a ready run and tells the listeners; does nothing when no run is ready. Run by the
        timer; public so that an owner may poll it. [message thread] */
    void timerCallback() override;

    /** The timer's rate in Hz. */
    int getTimerRateHz() const noexcept { return timerRate; }

    /** The smoothed peak values the listeners were last given. [message thread] */
    float getLeftPeak() const noexcept { return (float) leftFollower.value; }
    float getRightPeak() const noexcept { return (float) rightFollower.value; }

private:
    juce::String name;
    int timerRate = defaultTimerHz;
    bool peakMode = true;
    bool rmsMode = false;

    juce::ListenerList<Listener> listeners;
    EnvelopeFollower leftFollower, rightFollower; // run once per timer tick

    juce::AudioBuffer<float> handOff { 2, runLength };
    juce::AudioBuffer<float> accumulation { 2, runLength };
    int fillCount = 0;
    std::atomic<bool> ready { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace quillon
