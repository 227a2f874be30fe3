#include "engine/effects/LowpassHighpass.h"

#include <cmath>

namespace
{
constexpr float maxResonance = 0.99f;

// A cut-off must stay above 0 Hz for the ladder's coefficient maths.
constexpr float minimumCutoffHz = 0.01f;

inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

inline float noteToHz (float rowValue) noexcept
{
    return 440.0f * std::exp2 ((135.0f * rowValue - 69.0f) / 12.0f);
}
} // namespace

//==============================================================================
float LowpassHighpass::NoteToHz::operator() (float newRowValue) noexcept
{
    if (newRowValue != rowValue || hz == 0.0f)
    {
        rowValue = newRowValue;
        hz = noteToHz (newRowValue);
    }

    return hz;
}

//==============================================================================
LowpassHighpass::LowpassHighpass()
{
    lowpass.setDrive (1.0f);
    highpass.setDrive (1.0f);
    setSampleRate (sampleRate);
}

LowpassHighpass::~LowpassHighpass() = default;

//==============================================================================
void LowpassHighpass::setLowpassCutoff (float hz) noexcept
{
    if (std::isfinite (hz))
        lowpassCutoff.store (hz, std::memory_order_relaxed);
}

void LowpassHighpass::setHighpassCutoff (float hz) noexcept
{
    if (std::isfinite (hz))
        highpassCutoff.store (hz, std::memory_order_relaxed);
}

void LowpassHighpass::setLowpassResonance (float value) noexcept
{
    if (std::isfinite (value))
        lowpassResonance.store (juce::jlimit (0.0f, maxResonance, maxResonance * value), std::memory_order_relaxed);
}

void LowpassHighpass::setHighpassResonance (float value) noexcept
{
    if (std::isfinite (value))
        highpassResonance.store (juce::jlimit (0.0f, maxResonance, maxResonance * value), std::memory_order_relaxed);
}

//==============================================================================
void LowpassHighpass::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);

    lowpass.prepare (newSampleRate);
    highpass.prepare (newSampleRate);
    lowpass.setMode (quillon::LadderFilter::Mode::LPF24);
    highpass.setMode (quillon::LadderFilter::Mode::HPF24);

    reset();
}

void LowpassHighpass::reset() noexcept
{
    // Start from the settings as they stand (unmodulated), without gliding from stale values.
    const float lpCut = lowpassCutoff.load (std::memory_order_relaxed);
    const float hpCut = highpassCutoff.load (std::memory_order_relaxed);
    const float lpRes = lowpassResonance.load (std::memory_order_relaxed);
    const float hpRes = highpassResonance.load (std::memory_order_relaxed);

    if (modulationMatrix != nullptr)
        applySettings (juce::jlimit (20.0f, 20000.0f, lowpassNote (0.0f) + lpCut),
                       juce::jlimit (5.0f, 20000.0f, highpassNote (0.0f) + hpCut),
                       lpRes, hpRes);
    else
        applySettings (lpCut, hpCut, lpRes, hpRes);

    clearFilters();
}

void LowpassHighpass::clearFilters() noexcept
{
    lowpass.reset();
    highpass.reset();
}

void LowpassHighpass::applySettings (float lpHz, float hpHz, float lpRes, float hpRes) noexcept
{
    lowpass.setCutoffFrequencyHz (juce::jmax (minimumCutoffHz, lpHz));
    highpass.setCutoffFrequencyHz (juce::jmax (minimumCutoffHz, hpHz));
    lowpass.setResonance (lpRes);
    highpass.setResonance (hpRes);
}

//==============================================================================
void LowpassHighpass::processStereo (float* left, float* right, int numSamples)
{
    const auto* matrix = modulationMatrix;
    const int numModulated = matrix != nullptr ? juce::jmin (numSamples, quillon::ModulationMatrix::rowLength) : 0;

    const float* lpCutRow = matrix != nullptr ? matrix->getRow (lowpassCutoffRow) : nullptr;
    const float* hpCutRow = matrix != nullptr ? matrix->getRow (highpassCutoffRow) : nullptr;
    const float* lpResRow = matrix != nullptr ? matrix->getRow (lowpassResonanceRow) : nullptr;
    const float* hpResRow = matrix != nullptr ? matrix->getRow (highpassResonanceRow) : nullptr;

    // The filters' states stay in locals for the loop, off the memory round trip; with both
    // filters in one loop, the high-pass runs on the low-pass output of a sample while the
    // low-pass works on the next.
    auto lowState = lowpass.getStereoState(), highState = highpass.getStereoState();

    for (int i = 0; i < numSamples; ++i)
    {
        const float lpCut = lowpassCutoff.load (std::memory_order_relaxed);
        const float hpCut = highpassCutoff.load (std::memory_order_relaxed);
        const float lpRes = lowpassResonance.load (std::memory_order_relaxed);
        const float hpRes = highpassResonance.load (std::memory_order_relaxed);

        if (matrix != nullptr)
        {
            const bool inRow = i < numModulated;

            applySettings (juce::jlimit (20.0f, 20000.0f, lowpassNote (inRow ? lpCutRow[i] : 0.0f) + lpCut),
                           juce::jlimit (5.0f, 20000.0f, highpassNote (inRow ? hpCutRow[i] : 0.0f) + hpCut),
                           juce::jlimit (0.0f, maxResonance, (inRow ? lpResRow[i] : 0.0f) + lpRes),
                           juce::jlimit (0.0f, maxResonance, (inRow ? hpResRow[i] : 0.0f) + hpRes));
        }
        else
        {
            applySettings (lpCut, hpCut, lpRes, hpRes);
        }

        lowpass.updateSmoothers();
        highpass.updateSmoothers();

        float l = finiteOrZero (left[i]), r = finiteOrZero (right[i]);
        lowpass.processStereoSample (l, r, lowState);
        highpass.processStereoSample (l, r, highState);

        // The inputs are finite and the ladders saturate, so this should never trip; if it does, the
        // filters start again from silence instead of carrying a NaN for ever.
        if (! (std::isfinite (l) && std::isfinite (r)))
        {
            clearFilters();
            lowState = lowpass.getStereoState();
            highState = highpass.getStereoState();
            l = r = 0.0f;
        }

        left[i] = l;
        right[i] = r;
    }

    lowpass.setStereoState (lowState);
    highpass.setStereoState (highState);
}
