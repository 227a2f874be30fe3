#pragma once

#include "core/BPMAndTimeSignature.h"
#include "core/ParameterType.h"

#include <atomic>

namespace quillon
{

/** Maps the normalised value to one of 33 note values, from 8 bars dotted ("8/1D") to a 256th
    note ("1/256"), and turns it into a rate in Hz from the tempo model:
    1 / ((60 / bpm) x denominator x length in whole notes).

    Mode 0 covers "1/1D" to "1/64" (indices 8 to 28), mode 1 all 33 entries; any other mode
    gives empty text and 0 Hz.

    [any thread] The conversions, which read the tempo without a lock.
    [message thread] Construction, detach() and tempoChanged(), which re-runs the owning
    parameter's callbacks with the new rate under the parameter's callback lock, unless the owner
    hands the engine the rate at the host's tempo itself (rerunsCallbacksOnTempoChange).
*/
class BeatFractionParameterType : public ParameterType,
                                  public BPMAndTimeSignature::Listener
{
public:
    static constexpr int numNoteValues = 33;

    /** mode 0 or 1; defaultValue is normalised (0..1), -1 leaves it at 0. Registers itself with
        the tempo model, which must outlive it or be let go of with detach().
    */
    BeatFractionParameterType (int mode, BPMAndTimeSignature& tempo, float defaultValue);

    juce::String convertToText (float normalisedValue) const override;
    float convertToRealValue (float normalisedValue) const override;

    /** Reads a note name of this mode's part of the table ("1/4", "1/8t", case-insensitive). */
    bool convertFromText (const juce::String& text, float& normalisedValue) const override;

    /** Stops listening to the tempo model and forgets it; the rate then assumes 120 BPM in 4/4. */
    void detach() override;

    void tempoChanged (double bpm, int numerator, int denominator) override;

    //==============================================================================
    /** The table index for a normalised value (may lie outside 0..32 for values outside 0..1),
        or -1 for an unknown mode.
    */
    int getIndexFor (float normalisedValue) const noexcept;

    /** The normalised value that selects a table index in this mode. */
    float getNormalisedValueForIndex (int index) const noexcept;

    /** Length in whole notes of a table entry; 0 outside the table. */
    double getNoteLength (int index) const noexcept;

    /** Name of a table entry; empty outside the table. */
    juce::String getNoteName (int index) const;

    int getMode() const noexcept { return mode; }

    /** [message thread] False when the owner hands the engine the rate at the host's tempo itself,
        on the audio thread: a second run from the tempo model's timer, some time later, could only
        hand it a rate read before a newer tempo.
    */
    bool rerunsCallbacksOnTempoChange = true;

private:
    std::atomic<BPMAndTimeSignature*> tempo;
    double noteLengths[numNoteValues] {};
    juce::StringArray noteNames;
    int mode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatFractionParameterType)
};

} // namespace quillon
