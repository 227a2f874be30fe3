#pragma once

namespace quillon
{

/** What the voice needs from the sample layer's player: the voice hands it the note of every
    sample and receives stereo frames. An adapter around the product's sample player implements
    it; tests use a small generator.

    [audio thread] Every call but those below.
    [message thread] setRetriggerFlag() (voice construction).
    [any thread] The two flag setters (the parameter callbacks), single stores.
*/
class VoiceSampleSource
{
public:
    virtual ~VoiceSampleSource() = default;

    /** The voice's retrigger flag, shared by reference: true asks for a restart from the sample's
        start with a crossfade; the source clears it when the crossfade ends. Must outlive the source. */
    virtual void setRetriggerFlag (bool& flag) = 0;

    /** Note start: the read ratio from the slot's sample rate and root note (skipped while the
        slot is loading). */
    virtual void startNote() = 0;

    /** Note start from silence: position 0, fade position 0, fade gain 1, retrigger flag cleared. */
    virtual void restart() = 0;

    /** True: the sample follows the played pitch; false: it always plays at its root note. */
    virtual bool followsPitch() const = 0;

    /** MIDI note (0 to 127, may be fractional) at which the sample sounds at its own pitch. */
    virtual float getRootNote() const = 0;

    /** Renders samples start to end - 1: frame i at the pitch notes[i] (semitones on the MIDI note
        scale); writes 0 where there is nothing to play. left and right hold at least end floats. */
    virtual void render (const float* notes, float* left, float* right, int start, int end) = 0;

    /** "tranFolPitch" and "tranLoop". */
    virtual void setFollowPitch (bool shouldFollow) = 0;
    virtual void setLoop (bool shouldLoop) = 0;
};

} // namespace quillon
