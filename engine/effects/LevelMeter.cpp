#include "engine/effects/LevelMeter.h"

#include <cmath>
#include <limits>

namespace quillon
{

namespace
{
    // A non-finite sample must not stick in the followers for good, so it counts as silence.
    inline bool isFiniteMagnitude (float v) noexcept { return v <= std::numeric_limits<float>::max(); }

    float largestMagnitude (const float* magnitudes, int num) noexcept
    {
        float largest = 0.0f;

        for (int i = 0; i < num; ++i)
            if (magnitudes[i] > largest && isFiniteMagnitude (magnitudes[i]))
                largest = magnitudes[i];

        return largest;
    }

    float rootMeanSquare (const float* samples, int num) noexcept
    {
        double sum = 0.0;

        for (int i = 0; i < num; ++i)
            if (isFiniteMagnitude (samples[i]))
                sum += (double) samples[i] * (double) samples[i];

        return (float) std::sqrt (sum / (double) num);
    }
} // namespace

//==============================================================================
LevelMeter::LevelMeter (const juce::String& meterName)
    : name (meterName)
{
    // The followers run once per timer tick: attack 0 ms (a rise shows at once), release a 20 ms
    // time constant at the tick rate, about 0.1246 per tick.
    for (auto* follower : { &leftFollower, &rightFollower })
    {
        follower->sampleRate = (double) timerRate;
        follower->timeConstantForm = true;
        follower->decibelOutput = false;
        follower->setAttackTime (0.0);
        follower->setReleaseTime (20.0);
    }

    handOff.clear();
    accumulation.clear();
    startTimerHz (timerRate);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

//==============================================================================
void LevelMeter::pushSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = buffer.getNumChannels();

    if (channels != 1 && channels != 2)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels == 2 ? 1 : 0);
    float* accLeft = accumulation.getWritePointer (0);
    float* accRight = accumulation.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        if (fillCount >= runLength)
        {
            // The hand-off buffer is ours only while ready is clear; the exchange publishes the copy.
            if (! ready.load (std::memory_order_acquire))
            {
                handOff.copyFrom (0, 0, accumulation, 0, 0, runLength);
                handOff.copyFrom (1, 0, accumulation, 1, 0, runLength);
                ready.exchange (true, std::memory_order_acq_rel);
            }

            fillCount = 0;
        }

        accLeft[fillCount] = std::abs (left[i]);
        accRight[fillCount] = std::abs (right[i]);
        ++fillCount;
    }
}

//==============================================================================
void LevelMeter::timerCallback()
{
    if (! ready.load (std::memory_order_acquire))
        return;

    const float* left = handOff.getReadPointer (0);
    const float* right = handOff.getReadPointer (1);

    if (peakMode)
    {
        const auto r = (float) rightFollower.process (largestMagnitude (right, runLength));
        const auto l = (float) leftFollower.process (largestMagnitude (left, runLength));

        // Most recently added first; a listener may remove itself while being told.
        listeners.call ([l, r] (Listener& listener) { listener.peakLevelsChanged (l, r); });
    }

    if (rmsMode)
    {
        const auto l = rootMeanSquare (left, runLength);
        const auto r = rootMeanSquare (right, runLength);

        listeners.call ([l, r] (Listener& listener) { listener.rmsLevelsChanged (l, r); });
    }

    ready.exchange (false, std::memory_order_acq_rel);
}

} // namespace quillon
