#include "engine/effects/QuillonLimiter.h"
#include "engine/OutputGuard.h"
#include "engine/Silence.h"

#include <cmath>
#include <cstdint>
#include <cstring>

QuillonLimiter::QuillonLimiter()
{
    workLeft.calloc ((size_t) maxBlockSize);
    workRight.calloc ((size_t) maxBlockSize);
    oversampled.calloc ((size_t) maxBlockSize * 4);
    setRelease (defaultReleaseMs);
}

QuillonLimiter::~QuillonLimiter() = default;

//==============================================================================
void QuillonLimiter::prepare (float newSampleRate)
{
    setSampleRate ((double) newSampleRate);
}

void QuillonLimiter::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0)
        AudioComponent::setSampleRate (newSampleRate);

    setRelease (defaultReleaseMs);
}

void QuillonLimiter::setThreshold (float decibels)
{
    if (! std::isfinite (decibels))
        return;

    thresholdDecibels = decibels;
    thresholdGain = std::pow (10.0, thresholdDecibels / 20.0);
}

void QuillonLimiter::setRelease (double milliseconds)
{
    if (milliseconds > 0.0 && sampleRate > 0.0)
        releaseCoefficient = std::exp (-1000.0 / (2.0 * milliseconds * sampleRate));
}

void QuillonLimiter::reset() noexcept
{
    oversampler.reset();
    envelope = 0.0;
    previousSample[0] = previousSample[1] = 0.0f;
}

float QuillonLimiter::getLatencyInSamples() const noexcept
{
    return oversampler.getLatencyInSamples() + (enabled ? 0.5f : 0.0f);
}

//==============================================================================
void QuillonLimiter::processStereo (float* left, float* right, int numSamples)
{
    rested = numSamples > 0;

    for (int start = 0; start < numSamples; start += maxBlockSize)
        processPiece (left + start, right + start, juce::jmin (maxBlockSize, numSamples - start));
}

bool QuillonLimiter::staysUnderThreshold (const float* samples, int numFloats) const noexcept
{
    // The largest float whose double value does not exceed the threshold: comparing floats with it
    // answers the same as comparing their double values with the threshold.
    auto limit = (float) thresholdGain;

    if ((double) limit > thresholdGain)
        limit = std::nextafter (limit, 0.0f);

    // A NaN fails the comparison, so it counts as loud.
    return quillon::OutputGuard::areAllWithin (samples, numFloats, limit);
}

bool QuillonLimiter::restsThrough (const float* left, const float* right, int numSamples) const noexcept
{
    // +0 into filters that hold +0 gives +0 at every step, up and down, and the gain stage scales
    // and delays +0s: with the envelope resting (see processPiece) nothing moves and the output is
    // the input. A -0 anywhere could come out as a -0 somewhere: those blocks run in full.
    const auto isPositiveZero = [] (float x) {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits == 0;
    };

    const double threshold = thresholdGain;
    return isPositiveZero (left[0]) && isPositiveZero (right[0]) && quillon::Silence::isOneZero (left, numSamples)
           && quillon::Silence::isOneZero (right, numSamples) && isPositiveZero (previousSample[0])
           && isPositiveZero (previousSample[1]) && envelope >= threshold && threshold > 0.0
           && threshold + (envelope - threshold) * releaseCoefficient == envelope && oversampler.isClear();
}

void QuillonLimiter::processPiece (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (quillon::Silence::areRestPathsEnabled() && restsThrough (left, right, numSamples))
    {
        quillon::Silence::countRest();
        return;
    }

    rested = false;

    // The oversampling filters would keep a NaN or an infinity in their state until reset, so
    // nothing non-finite may reach them.
    float* inLeft = workLeft.get();
    float* inRight = workRight.get();

    quillon::OutputGuard::copyFinite (left, inLeft, numSamples);
    quillon::OutputGuard::copyFinite (right, inRight, numSamples);

    float* up = oversampled.get();
    const int numUp = 2 * numSamples;
    oversampler.processSamplesUp (inLeft, inRight, up, numSamples);

    const double threshold = thresholdGain;
    const double release = releaseCoefficient;
    const bool limiting = enabled.load (std::memory_order_relaxed);

    // The release pulls the envelope towards the threshold until rounding holds it still, at the
    // threshold or a few units of the last place above it. Resting there with no peak above the
    // threshold, the envelope stays put sample after sample and the gain is the constant
    // threshold / envelope (exactly 1 at the threshold itself): the gain stage scales a one-sample
    // delay of the signal.
    const bool envelopeAtRest = envelope >= threshold && threshold > 0.0
                                && threshold + (envelope - threshold) * release == envelope;

    if (envelopeAtRest && staysUnderThreshold (up, 2 * numUp))
    {
        const float lastLeft = up[2 * numUp - 2], lastRight = up[2 * numUp - 1];

        if (limiting)
        {
            std::memmove (up + 2, up, sizeof (float) * (size_t) (2 * numUp - 2));
            up[0] = previousSample[0];
            up[1] = previousSample[1];

            if (const double gain = threshold / envelope; gain != 1.0)
                for (int i = 0; i < 2 * numUp; ++i)
                    up[i] = (float) (gain * (double) up[i]);
        }

        previousSample[0] = lastLeft;
        previousSample[1] = lastRight;
    }
    else
    {
        // The loop's state lives in locals: stores to the oversampled buffer could otherwise alias
        // the members and force a memory round trip per sample on the envelope's chain. The gain is
        // only divided out again when the envelope moved, which it does not while settled.
        double env = envelope;
        float previousLeft = previousSample[0], previousRight = previousSample[1];
        double gainEnvelope = -1.0, gain = 1.0;

        for (int i = 0; i < numUp; ++i)
        {
            const float xL = up[2 * i];
            const float xR = up[2 * i + 1];
            const double peak = (double) juce::jmax (std::abs (xL), std::abs (xR));
            const double target = juce::jmax (threshold, peak);

            if (target > env)
                env = target;
            else
                env = target + (env - target) * release;

            if (limiting)
            {
                if (! (env == gainEnvelope))
                {
                    gainEnvelope = env;
                    gain = threshold / env;
                }

                up[2 * i] = (float) (gain * previousLeft);
                up[2 * i + 1] = (float) (gain * previousRight);
            }

            previousLeft = xL;
            previousRight = xR;
        }

        envelope = env;
        previousSample[0] = previousLeft;
        previousSample[1] = previousRight;
    }

    oversampler.processSamplesDown (up, left, right, numSamples);

    const bool allFinite = std::isfinite (envelope) && quillon::OutputGuard::areAllFinite (left, numSamples)
                           && quillon::OutputGuard::areAllFinite (right, numSamples);

    // Finite input that is large enough to overflow the filters: start again from silence rather
    // than hand on, or keep, anything non-finite.
    if (! allFinite)
    {
        reset();
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
    }
}
