#include "engine/effects/LowpassHighpass.h"
#include "engine/ApproximateMaths.h"
#include "engine/OutputGuard.h"
#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float maxResonance = 0.99f;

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

//==============================================================================
void LowpassHighpass::processStereo (float* left, float* right, int numSamples)
{
    for (int start = 0; start < numSamples; start += maxChunk)
        processChunk (left + start, right + start, start, juce::jmin (maxChunk, numSamples - start));
}

void LowpassHighpass::processChunk (float* left, float* right, int offset, int numSamples) noexcept
{
    // The input as the filters take it, kept in case the chunk must run again.
    float* inLeft = inputCopy.getWritePointer (0);
    float* inRight = inputCopy.getWritePointer (1);

    const auto takeInput = [&] {
        quillon::OutputGuard::copyFinite (left, left, numSamples);
        quillon::OutputGuard::copyFinite (right, right, numSamples);
        std::copy (left, left + numSamples, inLeft);
        std::copy (right, right + numSamples, inRight);
    };

    // The rows cover the first rowLength samples of a call; later samples count as unmodulated.
    const auto* matrix = modulationMatrix;
    const bool rowsReach = matrix != nullptr && offset < quillon::ModulationMatrix::rowLength;
    const int numModulated = rowsReach ? juce::jmin (numSamples, quillon::ModulationMatrix::rowLength - offset) : 0;

    const auto rowFor = [matrix, rowsReach, offset] (int row) { return rowsReach ? matrix->getRow (row) + offset : nullptr; };
    const float* lpCutRow = rowFor (lowpassCutoffRow);
    const float* hpCutRow = rowFor (highpassCutoffRow);
    const float* lpResRow = rowFor (lowpassResonanceRow);
    const float* hpResRow = rowFor (highpassResonanceRow);

    // The settings of sample i as applySettings() takes them: the cut-offs kept above 0 Hz.
    struct Settings
    {
        float lowpassHz, highpassHz, lowpassResonance, highpassResonance;
    };

    // The stored settings, read once for the chunk.
    const float lpCut = lowpassCutoff.load (std::memory_order_relaxed);
    const float hpCut = highpassCutoff.load (std::memory_order_relaxed);
    const float lpRes = lowpassResonance.load (std::memory_order_relaxed);
    const float hpRes = highpassResonance.load (std::memory_order_relaxed);

    const auto settingsFor = [&] (int i) {
        Settings s;

        if (matrix != nullptr)
        {
            const bool inRow = i < numModulated;
            s = { juce::jlimit (20.0f, 20000.0f, lowpassNote (inRow ? lpCutRow[i] : 0.0f) + lpCut),
                  juce::jlimit (5.0f, 20000.0f, highpassNote (inRow ? hpCutRow[i] : 0.0f) + hpCut),
                  juce::jlimit (0.0f, maxResonance, (inRow ? lpResRow[i] : 0.0f) + lpRes),
                  juce::jlimit (0.0f, maxResonance, (inRow ? hpResRow[i] : 0.0f) + hpRes) };
        }
        else
        {
            s = { lpCut, hpCut, lpRes, hpRes };
        }

        s.lowpassHz = juce::jmax (minimumCutoffHz, s.lowpassHz);
        s.highpassHz = juce::jmax (minimumCutoffHz, s.highpassHz);
        return s;
    };

    const auto settingsAt = [&] (int i) {
        const auto s = settingsFor (i);
        applySettings (s.lowpassHz, s.highpassHz, s.lowpassResonance, s.highpassResonance);
    };

    // The high-pass runs one sample behind the low-pass in the same registers. Its output is
    // checked afterwards; in the rare chunk with a non-finite sample, everything goes back to how
    // the chunk found it and the chunk runs again sample by sample, restarting the filters at the
    // first such sample.
    const Checkpoint before { lowpass, highpass, lowpassNote, highpassNote };

    // Rows that hold one value over the block (every row no route feeds, and the voice's routes
    // while it rests) and the stored settings, read once per block, give every sample the
    // settings of the first; once the glides have arrived the filters run on one set of
    // coefficients.
    const auto isSteady = [matrix, rowsReach, numSamples] (int row) {
        return ! rowsReach || matrix->isSteady (row, numSamples);
    };

    if (isSteady (lowpassCutoffRow) && isSteady (highpassCutoffRow) && isSteady (lowpassResonanceRow)
        && isSteady (highpassResonanceRow))
    {
        const auto s = settingsFor (0);
        const auto lpTargetHeld = lowpass.cutoffTargetFor (s.lowpassHz);
        const auto hpTargetHeld = highpass.cutoffTargetFor (s.highpassHz);
        const auto applyHeld = [&] (int) {
            lowpass.setCutoffFrequencyHz (s.lowpassHz, lpTargetHeld);
            highpass.setCutoffFrequencyHz (s.highpassHz, hpTargetHeld);
            lowpass.setResonance (s.lowpassResonance);
            highpass.setResonance (s.highpassResonance);
        };

        // The rest path: zeros into filters that hold only zeros, on settled coefficients that
        // keep silence silent, come out as +0 and leave +0 in every state.
        if (quillon::Silence::areRestPathsEnabled() && quillon::Silence::isSilent (left, right, numSamples))
        {
            applyHeld (0);

            if (! lowpass.isGliding() && ! highpass.isGliding())
            {
                lowpass.updateSmoothers();
                highpass.updateSmoothers();

                if (lowpass.restsInSilence() && highpass.restsInSilence())
                {
                    lowpass.settleInSilence();
                    highpass.settleInSilence();
                    std::fill (left, left + numSamples, 0.0f);
                    std::fill (right, right + numSamples, 0.0f);
                    quillon::Silence::countRest();
                    return;
                }
            }
        }

        takeInput();
        quillon::LadderFilter::processSeries (lowpass, highpass, left, right, numSamples, true, applyHeld);
    }
    else
    {
        takeInput();

        if (matrix != nullptr && ! quillon::ApproximateMaths::isExact())
            workOutRowSettings ({ lpCutRow, hpCutRow, lpResRow, hpResRow }, numModulated, numSamples, { lpCut, hpCut, lpRes, hpRes });
        else
            workOutSettings (numSamples, settingsFor);

        processModulated (left, right, numSamples);
    }

    if (! allFiniteIn (left, right, numSamples))
        restartFrom (before, inLeft, inRight, left, right, numSamples, settingsAt);
}

template <typename SettingsFor>
void LowpassHighpass::workOutSettings (int numSamples, SettingsFor&& settingsFor) noexcept
{
    float* lpHz = settingsAhead.getWritePointer (0);
    float* hpHz = settingsAhead.getWritePointer (1);
    float* lpRes = settingsAhead.getWritePointer (2);
    float* hpRes = settingsAhead.getWritePointer (3);
    float* lpTarget = settingsAhead.getWritePointer (4);
    float* hpTarget = settingsAhead.getWritePointer (5);
    float lastLpHz = std::numeric_limits<float>::quiet_NaN(), lastHpHz = lastLpHz, lastLpTarget = 0.0f, lastHpTarget = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = settingsFor (i);
        lpHz[i] = s.lowpassHz;
        hpHz[i] = s.highpassHz;
        lpRes[i] = s.lowpassResonance;
        hpRes[i] = s.highpassResonance;

        if (! (lpHz[i] == lastLpHz))
        {
            lastLpHz = lpHz[i];
            lastLpTarget = lowpass.cutoffTargetFor (lastLpHz);
        }

        if (! (hpHz[i] == lastHpHz))
        {
            lastHpHz = hpHz[i];
            lastHpTarget = highpass.cutoffTargetFor (lastHpHz);
        }

        lpTarget[i] = lastLpTarget;
        hpTarget[i] = lastHpTarget;
    }
}

void LowpassHighpass::workOutRowSettings (const RowPointers& rows, int numModulated, int numSamples,
                                          const StoredSettings& stored) noexcept
{
    float* lpHz = settingsAhead.getWritePointer (0);
    float* hpHz = settingsAhead.getWritePointer (1);
    float* lpRes = settingsAhead.getWritePointer (2);
    float* hpRes = settingsAhead.getWritePointer (3);
    float* lpTarget = settingsAhead.getWritePointer (4);
    float* hpTarget = settingsAhead.getWritePointer (5);

    // The row value of sample i; samples past the rows count as unmodulated.
    const auto rowValue = [numModulated] (const float* row, int i) { return i < numModulated ? row[i] : 0.0f; };

    // A cut-off row's notes as Hz, the stored cut-off added and kept in range, then the glide
    // targets: each exponential four samples at a time. The note caches end on the last sample's
    // note, as the sample-by-sample way leaves them.
    const auto cutoffs = [&] (const float* row, NoteToHz& note, float storedHz, float low, float* hz, float* target,
                              const quillon::LadderFilter& filter) {
        constexpr float ln2 = 0.693147180559945309f;

        // The row values first, so that each step below is one plain loop the compiler runs
        // several samples at a time.
        std::copy (row, row + numModulated, hz);
        std::fill (hz + numModulated, hz + numSamples, 0.0f);
        const bool steady = std::all_of (hz + 1, hz + numSamples, [first = hz[0]] (float v) { return v == first; });

        for (int i = 0; i < numSamples; ++i)
            hz[i] = (135.0f * hz[i] - 69.0f) / 12.0f * ln2;

        // A row that holds still (the other filter's, while one moves) needs its exponentials
        // once: they give every value the same bits wherever it sits in a block.
        const int numWorkedOut = steady ? 1 : numSamples;
        quillon::ApproximateMaths::exp (hz, hz, numWorkedOut);

        for (int i = 0; i < numWorkedOut; ++i)
            hz[i] *= 440.0f;

        note.rowValue = rowValue (row, numSamples - 1);
        note.hz = hz[numWorkedOut - 1];

        for (int i = 0; i < numWorkedOut; ++i)
            hz[i] = juce::jmax (minimumCutoffHz, juce::jlimit (low, 20000.0f, hz[i] + storedHz));

        filter.cutoffTargetsFor (hz, target, numWorkedOut);

        if (steady)
        {
            std::fill (hz + 1, hz + numSamples, hz[0]);
            std::fill (target + 1, target + numSamples, target[0]);
        }
    };

    cutoffs (rows.lowpassCutoff, lowpassNote, stored.lowpassHz, 20.0f, lpHz, lpTarget, lowpass);
    cutoffs (rows.highpassCutoff, highpassNote, stored.highpassHz, 5.0f, hpHz, hpTarget, highpass);

    // In two ranges, inside the rows and past them, so that each loop runs without a branch.
    const auto resonances = [numModulated, numSamples] (const float* row, float storedResonance, float* resonance) {
        for (int i = 0; i < numModulated; ++i)
            resonance[i] = juce::jlimit (0.0f, maxResonance, row[i] + storedResonance);

        for (int i = numModulated; i < numSamples; ++i)
            resonance[i] = juce::jlimit (0.0f, maxResonance, 0.0f + storedResonance);
    };

    resonances (rows.lowpassResonance, stored.lowpassResonance, lpRes);
    resonances (rows.highpassResonance, stored.highpassResonance, hpRes);
}

void LowpassHighpass::processModulated (float* left, float* right, int numSamples) noexcept
{
    const float* lpHz = settingsAhead.getReadPointer (0);
    const float* hpHz = settingsAhead.getReadPointer (1);
    const float* lpRes = settingsAhead.getReadPointer (2);
    const float* hpRes = settingsAhead.getReadPointer (3);
    const float* lpTarget = settingsAhead.getReadPointer (4);
    const float* hpTarget = settingsAhead.getReadPointer (5);

    quillon::LadderFilter::processSeries (lowpass, highpass, left, right, numSamples, false, [&] (int i) {
        // applySettings() with the exponentials worked out ahead.
        lowpass.setCutoffFrequencyHz (lpHz[i], lpTarget[i]);
        highpass.setCutoffFrequencyHz (hpHz[i], hpTarget[i]);
        lowpass.setResonance (lpRes[i]);
        highpass.setResonance (hpRes[i]);
    });
}

bool LowpassHighpass::allFiniteIn (const float* left, const float* right, int numSamples) noexcept
{
    return quillon::OutputGuard::areAllFinite (left, numSamples) && quillon::OutputGuard::areAllFinite (right, numSamples);
}

template <typename SettingsAt>
void LowpassHighpass::restartFrom (const Checkpoint& before, const float* inLeft, const float* inRight, float* left,
                                   float* right, int numSamples, SettingsAt&& settingsAt) noexcept
{
    lowpass = before.lowpass;
    highpass = before.highpass;
    lowpassNote = before.lowpassNote;
    highpassNote = before.highpassNote;

    auto lowState = lowpass.getStereoState(), highState = highpass.getStereoState();

    for (int i = 0; i < numSamples; ++i)
    {
        settingsAt (i);
        lowpass.updateSmoothers();
        highpass.updateSmoothers();

        float l = inLeft[i], r = inRight[i];
        lowpass.processStereoSample (l, r, lowState);
        highpass.processStereoSample (l, r, highState);

        // The inputs are finite and the ladders saturate, so this should never trip; if it does,
        // the filters start again from silence instead of carrying a NaN for ever.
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
