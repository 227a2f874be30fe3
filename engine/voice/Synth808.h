#pragma once

#include "engine/voice/OrbMPESynthesiser.h"

/** The instrument's synthesiser: one Voice808, played monophonically with legato and glide.

    The processor owns it, switches legacy MPE mode on (channels 1 to 16), adds the voice with
    addOrbVoice(), and calls setCurrentPlaybackSampleRate() from prepareToPlay and renderNextBlock()
    from processBlock, all under its callback lock.

    [audio thread] Rendering and note handling.
    [message thread] The voice list, guarded by JUCE's voice lock, which both threads take.
*/
class Synth808 : public quillon::OrbMPESynthesiser
{
public:
    Synth808();
    ~Synth808() override;

    /** A note-on resets the count of samples since the last note-on. [audio thread] */
    void heldNotesIncreased (int numHeldKeys) override;
    void heldNotesDecreased (int numHeldKeys) override;

protected:
    /** Counts the samples since the last note-on, then renders every active voice under the voice
        lock. [audio thread] */
    void renderNextSubBlock (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;

    using quillon::OrbMPESynthesiser::renderNextSubBlock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth808)
};
