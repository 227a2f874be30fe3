#pragma once

#include <atomic>

class SampleSlot;

/** Plays the sample of a SampleSlot one stereo frame at a time for the voice: linear
    interpolation, an optional loop between the slot's loop points, silence after the end, and a
    50 ms crossfade from the old read position to the sample's start when the voice retriggers a
    sounding sample.

    Every read is bounds-checked against the slot's length, so no position (the end, the loop, the
    crossfade, a NaN step) reads outside the sample.

    [audio thread] getNextFrame(), restart(), rate, ratio (the voice).
    [any thread] prepareToPlay(), setSlot(), setRetriggerFlag() under the processor's callback
    lock (prepareToPlay, construction); setLoopOn() and setFollowPitch(), single atomic stores
    from the parameter callbacks; getPosition(), a relaxed atomic load (the sample display's
    timer).
*/
class SamplePlayer
{
public:
    SamplePlayer();

    //==============================================================================
    /** [any thread] Under the callback lock. Host sample rate in Hz (> 0; other values are ignored), the slot to play
        (may be null); sets the crossfade to trunc(0.05 x rate) frames, the position to 0, the
        fade to its start and clears the retrigger flag. */
    void prepareToPlay (double hostSampleRate, SampleSlot* slotToPlay);

    /** [any thread] Under the callback lock. The slot to play; null plays nothing. */
    void setSlot (SampleSlot* slotToPlay) noexcept { slot = slotToPlay; }
    SampleSlot* getSlot() const noexcept { return slot; }

    /** [any thread] Under the callback lock. The voice's retrigger flag, which the voice sets to restart a sounding
        sample and the player clears when the crossfade ends. Until set, the player uses its
        own flag. */
    void setRetriggerFlag (bool& voiceFlag) noexcept { retriggerFlag = &voiceFlag; }

    //==============================================================================
    /** [audio thread] Writes the next stereo frame into left and right. Writes nothing when the
        slot is loading or empty, or when the sample has ended (loop off, position past the loop
        end, no crossfade running); the caller sets both to 0 first. */
    void getNextFrame (float& left, float& right) noexcept;

    /** [audio thread] numSamples frames (0 or more), rate = rates[k] for frame k: the frames
        and the state that many rounds of setting rate and calling getNextFrame() give, with
        frames that getNextFrame() would leave unwritten set to 0. Outside a crossfade the frames
        run in one loop, with what stays fixed over a block read once. */
    void renderFrames (const double* rates, float* left, float* right, int numSamples) noexcept;

    /** [audio thread] Restarts from the first sample: position 0, no crossfade, flag cleared. */
    void restart() noexcept;

    //==============================================================================
    /** [audio thread] Written by the voice: the read position advances by rate x ratio samples
        of the slot per frame (0 or more; a NaN or negative product counts as 0). */
    double rate = 0.0;
    double ratio = 0.0;

    /** [any thread] "tranLoop": cycle between the loop points instead of stopping. */
    void setLoopOn (bool shouldLoop) noexcept { loopOn.store (shouldLoop, std::memory_order_relaxed); }
    bool isLoopOn() const noexcept { return loopOn.load (std::memory_order_relaxed); }

    /** [any thread] "tranFolPitch": the voice plays the sample at the note's pitch (true) or at
        the slot's root note (false). */
    void setFollowPitch (bool shouldFollow) noexcept { followPitch.store (shouldFollow, std::memory_order_relaxed); }
    bool getFollowPitch() const noexcept { return followPitch.load (std::memory_order_relaxed); }

    /** [any thread] Read position in samples of the slot; 1e10 (beyond any sample) until the
        first note or prepareToPlay. */
    double getPosition() const noexcept { return position.load (std::memory_order_relaxed); }

    /** Host sample rate in Hz, 44100 until prepareToPlay. */
    double getHostSampleRate() const noexcept { return hostSampleRate; }

    /** Crossfade length in frames: trunc(0.05 x host sample rate), at least 1. */
    int getFadeLength() const noexcept { return fadeLength; }

    /** True while a retrigger crossfade runs. */
    bool isCrossfading() const noexcept { return *retriggerFlag; }

private:
    SampleSlot* slot = nullptr;
    std::atomic<double> position { 1.0e10 };
    std::atomic<bool> loopOn { false }, followPitch { true };

    bool ownRetriggerFlag = false;
    bool* retriggerFlag = &ownRetriggerFlag;
    bool lastRetriggerFlag = false;
    bool fadeFromSilence = false; // the crossfade began after the old sample had ended

    float fadeGain = 1.0f;
    float fadeStep = 1.0f / 2205.0f;
    int fadeLength = 2205, fadeFrame = 0;
    double fadePosition = 0.0;
    double hostSampleRate = 44100.0;
};
