#include "ModulationEnvelope.h"

#include "core/BPMAndTimeSignature.h"

#include <algorithm>
#include <cmath>

namespace quillon
{

namespace
{
    // Longest segment in samples: keeps the per-segment sample counter far from overflow.
    constexpr float maxSegmentLength = 1.0e9f;

    float limitLength (float rawLength) noexcept
    {
        // The negated test also catches a NaN length.
        if (! (rawLength >= 2.0f))
            return 2.0f;

        return juce::jmin (rawLength, maxSegmentLength);
    }
} // namespace

//==============================================================================
ModulationEnvelope::ModulationEnvelope()
    : outputBuffer ((size_t) bufferLength, true)
{
}

ModulationEnvelope::~ModulationEnvelope() = default;

void ModulationEnvelope::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);

    if (model != nullptr)
        model->sampleRate = newSampleRate;
}

void ModulationEnvelope::setEnvelope (EnvelopeStages* newModel)
{
    model = newModel;

    if (model != nullptr)
        model->sampleRate = sampleRate;
}

//==============================================================================
float ModulationEnvelope::ampAt (int index) const noexcept
{
    const auto& amps = model->amps;
    return juce::isPositiveAndBelow (index, amps.size()) ? amps.getUnchecked (index) : 0.0f;
}

int ModulationEnvelope::toSamplePosition (double units) const noexcept
{
    const auto position = units * samplesPerUnit;

    if (! (position >= 0.0))
        return 0;

    return (int) juce::jmin (position, (double) std::numeric_limits<int>::max() / 2);
}

void ModulationEnvelope::updateSamplesPerUnit() noexcept
{
    double secondsPerBeat = 1.0 / 120.0;
    int denominator = 4;

    if (tempo != nullptr)
    {
        const auto factor = tempo->getSecondsPerBeatFactor();

        // A host can report anything: a tempo that does not give a positive finite factor keeps
        // the default.
        if (std::isfinite (factor) && factor > 0.0)
            secondsPerBeat = factor;

        if (tempo->getDenominator() > 0)
            denominator = tempo->getDenominator();
    }

    samplesPerUnit = (double) denominator * 60.0 * secondsPerBeat * sampleRate;
}

float ModulationEnvelope::curveValue (float x) const noexcept
{
    return segmentStart + (segmentEnd - segmentStart) * x / ((x - 1.0f) * curveFactor + x);
}

void ModulationEnvelope::startSegment() noexcept
{
    updateSamplesPerUnit();

    const int c = model->getNumPoints();
    const auto& times = model->times;
    const auto& curves = model->curves;

    const auto timeAt = [&times] (int index) {
        return juce::isPositiveAndBelow (index, times.size()) ? times.getUnchecked (index) : 0.0f;
    };

    // Loop indices edited while the player runs may point past the list; never read outside it.
    int i = juce::jlimit (-1, juce::jmax (c - 1, -1), point);

    segmentStart = model->startFromPointLevels ? ampAt (juce::jmax (i, 0)) : output;

    int j = juce::jmin (i + 1, c - 1);
    segmentEnd = ampAt (j);
    float rawLength = timeAt (j) * (float) samplesPerUnit;

    if (rawLength == 0.0f)
    {
        // A zero-length segment is skipped once per segment start.
        i = juce::jmin (i + 1, c - 1);
        segmentStart = ampAt (i);
        j = juce::jmin (i + 1, c - 1);
        segmentEnd = ampAt (j);
        rawLength = timeAt (j) * (float) samplesPerUnit;
    }

    point = i;

    const auto v = juce::isPositiveAndBelow (i, curves.size()) ? curves.getUnchecked (i) : 0.5f;
    const auto g = juce::jlimit (0.005f, 0.999f, std::isfinite (v) ? 1.0f - v : 0.5f);
    curveFactor = 1.0f - 1.0f / g;

    loopStart = model->loopStart;
    loopEnd = model->loopEnd;
    segmentLength = limitLength (rawLength);
    step = 1.0f / segmentLength;
}

//==============================================================================
// The display fields are written with relaxed stores: the editor only needs each value whole, and
// an ordered store per sample costs a locked instruction on the audio thread.
float ModulationEnvelope::getNextSample()
{
    if (model == nullptr)
        return 0.0f;

    auto& m = *model;

    if (startTrigger)
    {
        startTrigger = false;
        totalPosition = 0;
        point = 0;
        finished = false;
        releasing = false;
        n = 0;
        startSegment();
        m.currentPoint.store (0, std::memory_order_relaxed);
    }
    else if (releaseTrigger && m.releaseEnabled)
    {
        releaseTrigger = false;
        releasing = true;
        point = loopEnd;
        startSegment();
        totalPosition = toSamplePosition (m.getTimeToLoopStart());
        m.currentPoint.store (point, std::memory_order_relaxed);
        n = 0;
    }

    if (! finished)
    {
        const int c = m.getNumPoints();

        ++totalPosition;
        m.playPosition.store ((float) ((double) n / samplesPerUnit), std::memory_order_relaxed);
        output = curveValue ((float) n * step);

        if (point == loopEnd && m.holdAtLoopEnd && ! releasing)
        {
            m.currentPoint.store (point, std::memory_order_relaxed);
            n = 0;
            output = ampAt (loopEnd);
            totalPosition = toSamplePosition (m.getTimeToLoopStart());
            m.playPosition.store (0.0f, std::memory_order_relaxed);
        }
        else if ((float) ++n >= segmentLength)
        {
            ++point;
            m.currentPoint.store (point, std::memory_order_relaxed);
            m.playPosition.store (0.0f, std::memory_order_relaxed);

            if (point == loopStart)
                loopPosition = totalPosition;

            if (point >= c - 1 && releasing)
            {
                finished = true;
                totalPosition = 0;
                point = 0;
                n = 0;

                if (resetDisplayAtEnd)
                {
                    m.playPosition.store (0.0f, std::memory_order_relaxed);
                    m.level.store (0.0f, std::memory_order_relaxed);
                }

                m.currentPoint.store (-1, std::memory_order_relaxed);
            }
            else
            {
                if (m.sustainLoop && ! releasing && point == loopEnd && loopStart >= 0)
                {
                    totalPosition = loopPosition;
                    point = loopStart;
                    output = ampAt (loopStart);
                    m.level.store (output, std::memory_order_relaxed);
                    m.currentPoint.store (loopStart, std::memory_order_relaxed);
                    m.playPosition.store (0.0f, std::memory_order_relaxed);
                }

                if (point < c - 1)
                {
                    startSegment();
                    n = 0;
                }
                else
                {
                    finished = true;
                    n = 0;
                    m.playPosition.store (0.0f, std::memory_order_relaxed);
                    m.currentPoint.store (-1, std::memory_order_relaxed);
                }
            }
        }
    }

    switch (m.polarity)
    {
        case 1:
            return output - 1.0f;
        case 2:
            return 2.0f * output - 1.0f;
        default:
            return output;
    }
}

void ModulationEnvelope::renderBlock (int startSample, int endSample)
{
    if (! renderFlag)
        return;

    startSample = juce::jlimit (0, bufferLength, startSample);
    endSample = juce::jlimit (startSample, bufferLength, endSample);
    auto* out = outputBuffer.get();

    renderSamples (out + startSample, endSample - startSample);
}

int ModulationEnvelope::renderSamples (float* destination, int numSamples, bool stopWhenFinished) noexcept
{
    return playSamples<true> (destination, numSamples, stopWhenFinished);
}

void ModulationEnvelope::advance (int numSamples) noexcept
{
    playSamples<false> (nullptr, numSamples, false);
}

template <bool writeValues>
int ModulationEnvelope::playSamples (float* destination, int numSamples, bool stopWhenFinished) noexcept
{
    // Between segment ends, triggers and the hold, getNextSample() only steps along the curve;
    // those stretches run here without its checks and with one display write each. Everything
    // else goes through getNextSample() itself. Without writeValues the same steps run and only
    // the values that the player keeps are computed.
    int i = 0;

    while (i < numSamples)
    {
        if (model == nullptr)
        {
            if constexpr (writeValues)
                std::fill (destination + i, destination + numSamples, 0.0f);

            return numSamples;
        }

        auto& m = *model;
        const bool triggered = startTrigger || (releaseTrigger && m.releaseEnabled);

        if (! triggered && (finished || (point == loopEnd && m.holdAtLoopEnd && ! releasing)))
        {
            // Finished or holding: after one step every further step leaves the same state and
            // gives the same value.
            const float value = getNextSample();

            if constexpr (writeValues)
                destination[i] = value;

            ++i;

            if (stopWhenFinished && finished)
                return i;

            if constexpr (writeValues)
                std::fill (destination + i, destination + numSamples, value);

            return numSamples;
        }

        if (triggered || ! ((float) (n + 1) < segmentLength))
        {
            const float value = getNextSample();

            if constexpr (writeValues)
                destination[i] = value;

            ++i;

            if (stopWhenFinished && finished)
                return i;

            continue;
        }

        // The stretch ends before the sample whose step reaches the segment length: while
        // (float) (n + 1) < segmentLength. Up to 2^24 every count converts to float exactly, so the
        // last n + 1 allowed is ceil (segmentLength) - 1; longer segments test sample by sample.
        int count = numSamples - i;

        if (segmentLength <= 16777216.0f)
            count = juce::jmin (count, (int) std::ceil (segmentLength) - 1 - n);
        else
            for (int k = 0; k < count; ++k)
                if (! ((float) (n + k + 1) < segmentLength))
                {
                    count = k;
                    break;
                }

        if constexpr (writeValues)
        {
            float* out = destination + i;
            writeCurve (out, count);

            switch (m.polarity)
            {
                case 1:
                    for (int k = 0; k < count; ++k)
                        out[k] -= 1.0f;
                    break;
                case 2:
                    for (int k = 0; k < count; ++k)
                        out[k] = 2.0f * out[k] - 1.0f;
                    break;
                default:
                    break;
            }
        }
        else
        {
            // writeCurve() without the values before the last, which only the output keeps.
            output = curveValue ((float) (n + count - 1) * step);
            n += count;
            totalPosition += count;
        }

        i += count;
        m.playPosition.store ((float) ((double) (n - 1) / samplesPerUnit), std::memory_order_relaxed);
    }

    return numSamples;
}

void ModulationEnvelope::writeCurve (float* destination, int count) noexcept
{
    const int first = n;
    const float start = segmentStart, range = segmentEnd - segmentStart;
    const float factor = curveFactor, increment = step;

    // The same expression as curveValue(), element by element, so the compiler may run it
    // several lanes at a time without changing a bit.
    for (int k = 0; k < count; ++k)
    {
        const float x = (float) (first + k) * increment;
        destination[k] = start + range * x / ((x - 1.0f) * factor + x);
    }

    output = destination[count - 1];
    n = first + count;
    totalPosition += count;
}

void ModulationEnvelope::renderOneShot (float* destination, int numSamples) noexcept
{
    int i = 0;

    while (i < numSamples)
    {
        if (model == nullptr || startTrigger)
        {
            destination[i++] = getNextOneShotValue();
            continue;
        }

        // Once the segment has ended, every call until the next trigger answers the last output
        // and changes nothing.
        if (finished)
        {
            std::fill (destination + i, destination + numSamples, output);
            return;
        }

        // Samples before the one that ends the segment only step along the curve.
        const int count = juce::jmin (numSamples - i, (int) std::nearbyint (segmentLength) - 1 - n);

        if (count <= 0)
        {
            destination[i++] = getNextOneShotValue();
            continue;
        }

        writeCurve (destination + i, count);
        i += count;
        model->playPosition.store ((float) ((double) (n - 1) / sampleRate), std::memory_order_relaxed);
    }
}

float ModulationEnvelope::getNextOneShotValue()
{
    if (model == nullptr)
        return 0.0f;

    auto& m = *model;

    if (startTrigger)
    {
        startTrigger = false;
        finished = false;
        totalPosition = 0;
        point = 0;
        n = 0;
        m.currentPoint.store (0, std::memory_order_relaxed);

        const int c = m.getNumPoints();
        segmentStart = m.continueFromCurrentValue ? output : ampAt (0);
        samplesPerUnit = sampleRate;
        segmentEnd = ampAt (juce::jmin (1, c - 1));

        const auto time = c > 1 ? m.times.getUnchecked (1) : 0.0f;
        const auto rawLength = time * (float) sampleRate;

        const auto v = m.curves.size() > 0 ? m.curves.getUnchecked (0) : 0.5f;
        const auto g = juce::jlimit (0.005f, 0.999f, std::isfinite (v) ? 1.0f - v : 0.5f);
        curveFactor = 1.0f - 1.0f / g;

        segmentLength = limitLength (rawLength);
        step = 1.0f / segmentLength;
    }

    if (! finished)
    {
        ++totalPosition;
        m.playPosition.store ((float) ((double) n / sampleRate), std::memory_order_relaxed);
        output = curveValue ((float) n * step);
        ++n;

        // Rounded to the nearest integer, ties to even (the default rounding mode).
        if (n >= (int) std::nearbyint (segmentLength))
        {
            n = 0;
            finished = true;
            totalPosition = 0;
        }
    }

    return output;
}

} // namespace quillon
