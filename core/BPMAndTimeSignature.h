#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>

namespace quillon
{

/** The host's tempo and time signature.

    The audio thread writes a new tempo or signature with setTempoAndSignature() whenever the host's
    play head reports one that differs from the stored values; a 250 ms timer on the message thread
    then tells the listeners, so no listener ever runs on the audio thread.

    Fields are single atomic stores and loads: a reader may briefly see a tempo from one block and a
    signature from the next, and every listener is told again at the next change.

    [audio thread] setTempoAndSignature().
    [message thread] Construction, the listeners and notifyIfChanged() (the timer).
    [any thread] The getters.
*/
class BPMAndTimeSignature : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** [message thread] tempo in BPM, time signature numerator and denominator. */
        virtual void tempoChanged (double bpm, int numerator, int denominator) = 0;
    };

    BPMAndTimeSignature();
    ~BPMAndTimeSignature() override;

    //==============================================================================
    /** [message thread] Adds a listener once; adding it again does nothing. */
    void addListener (Listener* listener) { listeners.add (listener); }

    /** [message thread] Removes a listener; safe from inside tempoChanged(). */
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    /** [audio thread] Stores a new tempo (BPM) and signature when any of them differs from the
        stored one and raises the changed flag. A tempo that is not finite and above zero, or a
        numerator or denominator below 1, is not taken: the last good values stay.
        Returns true when something changed.
    */
    bool setTempoAndSignature (double newBpm, int newNumerator, int newDenominator) noexcept;

    /** A tempo a host may send that the engine can use: finite and above zero. */
    static bool isUsableTempo (double bpmToTest) noexcept { return std::isfinite (bpmToTest) && bpmToTest > 0.0; }

    /** Keeps a usable tempo within 1 to 999 BPM. */
    static double limitTempo (double bpmToLimit) noexcept { return bpmToLimit < 1.0 ? 1.0 : (bpmToLimit > 999.0 ? 999.0 : bpmToLimit); }

    double getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }
    double getSecondsPerBeatFactor() const noexcept { return secondsPerBeatFactor.load (std::memory_order_relaxed); }
    int getNumerator() const noexcept { return numerator.load (std::memory_order_relaxed); }
    int getDenominator() const noexcept { return denominator.load (std::memory_order_relaxed); }
    bool hasChanged() const noexcept { return changed.load (std::memory_order_acquire); }

    /** [message thread] Tells the listeners when a change is pending; the timer calls this. */
    void notifyIfChanged();

private:
    void timerCallback() override;

    juce::ListenerList<Listener> listeners;
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> secondsPerBeatFactor { 1.0 / 120.0 };
    std::atomic<int> denominator { 4 };
    std::atomic<int> numerator { 4 };
    std::atomic<bool> changed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BPMAndTimeSignature)
};

} // namespace quillon
