#pragma once

#include "engine/oscillators/SineLFO.h"

namespace quillon
{

/** An LFO whose shape is chosen by its current oscillator; in the product that is always its own
    sine. The owner sets the current oscillator's frequency and calls its updatePhaseIncrement().

    [audio thread] Everything but setSampleRate().
    [any thread] setSampleRate(), under the processor's callback lock.
*/
class MultiLFO : public AudioComponent
{
public:
    MultiLFO();
    ~MultiLFO() override = default;

    /** Overwrites samples with the current oscillator's next samples. */
    void processMono (float* samples, int numSamples) override;

    /** The current oscillator's next sample, -1..1. */
    float getNextSample() override;

    /** Sample rate in Hz (above 0), passed on to the oscillator. */
    void setSampleRate (double newSampleRate) override;

    /** The oscillator that sounds (never null). */
    Oscillator* getCurrentOscillator() noexcept { return currentOscillator; }

    //==============================================================================
    /** Tempo in BPM; kept for the owner, nothing reads it. */
    double tempo = 120.0;

    SineLFO sine;

private:
    Oscillator* currentOscillator = &sine;
};

} // namespace quillon
