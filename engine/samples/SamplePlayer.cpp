#include "engine/samples/SamplePlayer.h"

#include "engine/samples/SampleSlot.h"

#include <algorithm>
#include <cmath>

namespace
{
// Linear interpolation at position p; anything outside the sample (including a NaN position)
// reads as silence, and so does the sample after the last one.
inline float readInterpolated (const float* data, int numSamples, double p) noexcept
{
    if (! (p >= 0.0 && p < (double) numSamples))
        return 0.0f;

    const auto i = (int) p;
    const auto f = (float) (p - (double) i);
    const auto next = i + 1 < numSamples ? data[i + 1] : 0.0f;
    return (1.0f - f) * data[i] + f * next;
}

// The slot's audio as a read sees it: the readable length, the loop points, both channels (a
// mono sample reads its one channel twice) and whether the loop applies.
struct Source
{
    int n;
    double loopStart, loopEnd;
    const float* x0;
    const float* x1;
    bool loop;
};

inline Source sourceOf (const SampleSlot& slot, const juce::AudioBuffer<float>& audio, bool loopOn) noexcept
{
    const auto loopStart = (double) slot.getLoopStart();
    const auto loopEnd = (double) slot.getLoopEnd();
    return { std::min (slot.getLength(), audio.getNumSamples()),
             loopStart,
             loopEnd,
             audio.getReadPointer (0),
             audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0),
             loopOn && loopEnd > loopStart }; // an empty loop would hold one sample as DC
}

// A NaN, negative or absurd step counts as standing still.
inline double safeIncrement (double inc) noexcept
{
    return inc >= 0.0 && inc < 1.0e9 ? inc : 0.0;
}
} // namespace

SamplePlayer::SamplePlayer() = default;

void SamplePlayer::prepareToPlay (double newHostSampleRate, SampleSlot* slotToPlay)
{
    slot = slotToPlay;

    if (newHostSampleRate > 0.0)
        hostSampleRate = newHostSampleRate;

    fadeLength = std::max (1, (int) (0.05 * hostSampleRate));
    fadeStep = 1.0f / (float) fadeLength;
    restart();
}

void SamplePlayer::restart() noexcept
{
    position.store (0.0, std::memory_order_relaxed);
    fadePosition = 0.0;
    fadeGain = 1.0f;
    fadeFrame = 0;
    fadeFromSilence = false;
    *retriggerFlag = false;
    lastRetriggerFlag = false;
}

void SamplePlayer::renderFrames (const double* rates, float* left, float* right, int numSamples) noexcept
{
    int k = 0;

    // Sample by sample while a crossfade starts or runs: it may end at any frame.
    for (; k < numSamples && (*retriggerFlag || lastRetriggerFlag); ++k)
    {
        rate = rates[k];
        float l = 0.0f, r = 0.0f;
        getNextFrame (l, r);
        left[k] = l;
        right[k] = r;
    }

    if (k == numSamples)
        return;

    // No crossfade: loads never overlap a block (the slot says so), so the sample and the loop
    // settings hold, and getNextFrame() reduces to the read and the step. The position is
    // published once at the end.
    const auto* audio = slot != nullptr && ! slot->isLoading() ? slot->getAudio() : nullptr;

    if (audio == nullptr)
    {
        rate = rates[numSamples - 1];
        std::fill (left + k, left + numSamples, 0.0f);
        std::fill (right + k, right + numSamples, 0.0f);
        return;
    }

    const auto [n, loopStart, loopEnd, x0, x1, loop] = sourceOf (*slot, *audio, loopOn.load (std::memory_order_relaxed));
    auto p = position.load (std::memory_order_relaxed);

    for (; k < numSamples; ++k)
    {
        const auto inc = safeIncrement (rates[k] * ratio);

        if (p >= loopEnd)
        {
            if (! loop)
            {
                // Ended: silence, and the position stays.
                left[k] = right[k] = 0.0f;
                continue;
            }

            p = loopStart;
        }

        left[k] = readInterpolated (x0, n, p);
        right[k] = readInterpolated (x1, n, p);
        p += inc;
    }

    rate = rates[numSamples - 1];
    position.store (p, std::memory_order_relaxed);
}

void SamplePlayer::getNextFrame (float& left, float& right) noexcept
{
    if (slot == nullptr || slot->isLoading())
        return;

    const auto* audio = slot->getAudio();

    if (audio == nullptr)
        return;

    const auto [n, loopStart, loopEnd, x0, x1, loop] = sourceOf (*slot, *audio, loopOn.load (std::memory_order_relaxed));

    const auto inc = safeIncrement (rate * ratio);

    auto& retrigger = *retriggerFlag;
    auto p = position.load (std::memory_order_relaxed);

    if (retrigger && ! lastRetriggerFlag)
    {
        fadePosition = 0.0;
        fadeGain = 1.0f;
        fadeFrame = 0;

        // A sample that had already ended stays silent: the fade only brings in the restart.
        fadeFromSilence = p >= loopEnd && ! loop;
    }

    auto oldSounds = ! (retrigger && fadeFromSilence);

    if (oldSounds && p >= loopEnd)
    {
        if (retrigger && p >= (double) (n - 1))
            p = loopEnd; // the old read position holds while the crossfade runs
        else if (loop)
            p = loopStart;
        else
            oldSounds = false; // ended
    }

    auto l = 0.0f, r = 0.0f;

    if (oldSounds)
    {
        l = readInterpolated (x0, n, p);
        r = readInterpolated (x1, n, p);
    }

    if (retrigger)
    {
        // The restarted sample follows the same end and loop rules as the old one, so the hand-
        // over at the end of the fade continues exactly where it is.
        auto q = fadePosition;
        auto newSounds = true;

        if (q >= loopEnd)
        {
            if (loop)
                q = loopStart;
            else
                newSounds = false;
        }

        const auto newLeft = newSounds ? readInterpolated (x0, n, q) : 0.0f;
        const auto newRight = newSounds ? readInterpolated (x1, n, q) : 0.0f;

        left = newLeft + l * fadeGain;
        right = newRight + r * fadeGain;

        fadePosition = newSounds ? q + inc : q;

        // The gain comes from a frame count, so the fade lasts exactly fadeLength frames.
        ++fadeFrame;
        fadeGain = 1.0f - (float) fadeFrame * fadeStep;

        if (fadeFrame >= fadeLength)
        {
            retrigger = false;
            lastRetriggerFlag = false;
            position.store (fadePosition, std::memory_order_relaxed);
            fadePosition = 0.0;
            fadeGain = 1.0f;
            fadeFrame = 0;
            return;
        }

        lastRetriggerFlag = true;
        position.store (oldSounds ? p + inc : p, std::memory_order_relaxed);
        return;
    }

    lastRetriggerFlag = false;

    if (! oldSounds)
        return;

    left = l;
    right = r;
    position.store (p + inc, std::memory_order_relaxed);
}
