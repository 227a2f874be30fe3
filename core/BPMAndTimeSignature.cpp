/*
 * Keeps the host's tempo and time signature in atomics that setTempoAndSignature() fills from the
 * audio thread, and has a 250 ms message-thread timer run notifyIfChanged(), which passes the
 * latest values to every listener whenever the changed flag is up.
 */
#include "BPMAndTimeSignature.h"

namespace quillon
{

BPMAndTimeSignature::BPMAndTimeSignature()
{
    // The timer, not the audio thread, runs notifyIfChanged(), so listeners run only on the
    // message thread.
    startTimer (250);
}

BPMAndTimeSignature::~BPMAndTimeSignature()
{
    // Stopped first so no timer callback reaches the listeners while they are cleared.
    stopTimer();
    listeners.clear();
}

bool BPMAndTimeSignature::setTempoAndSignature (double newBpm, int newNumerator, int newDenominator) noexcept
{
    if (! isUsableTempo (newBpm) || newNumerator < 1 || newDenominator < 1)
        return false;

    // A usable tempo is clamped: 1500 becomes 999 and 0.5 becomes 1.
    newBpm = limitTempo (newBpm);
    const bool tempoDiffers = newBpm != bpm.load (std::memory_order_relaxed);

    if (! tempoDiffers
        && newNumerator == numerator.load (std::memory_order_relaxed)
        && newDenominator == denominator.load (std::memory_order_relaxed))
        return false;

    bpm.store (newBpm, std::memory_order_relaxed);
    // Stored beside the tempo so readers need no division: 120 BPM gives 1/120.
    secondsPerBeatFactor.store (1.0 / newBpm, std::memory_order_relaxed);
    numerator.store (newNumerator, std::memory_order_relaxed);
    denominator.store (newDenominator, std::memory_order_relaxed);
    // This release store follows the field stores and pairs with the acquire in notifyIfChanged(),
    // so a timer that sees the flag also sees these values.
    changed.store (true, std::memory_order_release);
    return true;
}

void BPMAndTimeSignature::notifyIfChanged()
{
    if (! changed.load (std::memory_order_acquire))
        return;

    const auto tempo = getBpm();
    const auto num = getNumerator();
    const auto den = getDenominator();

    // Last added first; a listener may remove itself or another during the call.
    listeners.call ([&] (Listener& l) { l.tempoChanged (tempo, num, den); });

    changed.store (false, std::memory_order_release);
}

void BPMAndTimeSignature::timerCallback()
{
    notifyIfChanged();
}

} // namespace quillon
