#pragma once

#include "engine/samples/SamplePlayer.h"
#include "engine/voice/VoiceSampleSource.h"

#include <juce_core/juce_core.h>

#include <limits>

/** Connects the voice to the product's sample player: turns the voice's per-sample notes into the
    player's read rate and the slot's rate and root note into its ratio, so that the read position
    advances by (f(n) / f(root)) x (slot rate / host rate) per output sample.

    [audio thread] As VoiceSampleSource; the player and its slot must outlive this object.
*/
class SamplePlayerSource : public quillon::VoiceSampleSource
{
public:
    explicit SamplePlayerSource (SamplePlayer& playerToUse) noexcept : player (playerToUse) {}

    /** Points the player at a flag of its own again, so that it never keeps a reference into a
        voice that no longer exists. */
    ~SamplePlayerSource() override;

    void setRetriggerFlag (bool& flag) override { player.setRetriggerFlag (flag); }
    void startNote() override;
    void restart() override { player.restart(); }
    bool followsPitch() const override { return player.getFollowPitch(); }
    float getRootNote() const override;
    void render (const float* notes, float* left, float* right, int start, int end) override;
    void setFollowPitch (bool shouldFollow) override { player.setFollowPitch (shouldFollow); }
    void setLoop (bool shouldLoop) override { player.setLoopOn (shouldLoop); }

    SamplePlayer& getPlayer() noexcept { return player; }

private:
    SamplePlayer& player;
    float lastNote = std::numeric_limits<float>::quiet_NaN();
    double lastRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (SamplePlayerSource)
};
