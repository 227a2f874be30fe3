#include "engine/voice/VoiceLfos.h"

#include "engine/voice/Voice808.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

bool isOn (float v) noexcept { return ! (v == 0.0f); }
} // namespace

VoiceLfos::VoiceLfos (VoiceTuning& voiceTuning)
    : tuning (voiceTuning)
{
    for (auto& lfo : lfos)
    {
        lfo.buffer.calloc ((size_t) Voice808::maxBlockSize);
        lfo.rateNote.store ((float) (12.0 * std::log2 (2.0 / 440.0) + 69.0));
    }
}

//==============================================================================
void VoiceLfos::setRate (int index, float hz) noexcept
{
    if (! juce::isPositiveAndBelow (index, 2) || ! std::isfinite (hz) || hz <= 0.0f)
        return;

    lfos[index].rateHz.store (hz, relaxed);
    lfos[index].rateNote.store (12.0f * std::log2 (hz / 440.0f) + 69.0f, relaxed);
}

void VoiceLfos::setGain (int index, float gain) noexcept
{
    if (juce::isPositiveAndBelow (index, 2) && std::isfinite (gain))
        lfos[index].gain.store (gain, relaxed);
}

void VoiceLfos::setRetrigger (int index, float v) noexcept
{
    if (juce::isPositiveAndBelow (index, 2))
        lfos[index].retrigger.store (isOn (v), relaxed);
}

void VoiceLfos::setPhase (int index, float phase) noexcept
{
    if (! juce::isPositiveAndBelow (index, 2) || ! std::isfinite (phase))
        return;

    // The oscillator belongs to the audio thread: the jump is made there at the next render.
    lfos[index].phaseOffset.store (phase - std::floor (phase), relaxed);
    lfos[index].phasePending.store (true);
}

void VoiceLfos::setBipolar (int index, float v) noexcept
{
    if (juce::isPositiveAndBelow (index, 2))
        lfos[index].bipolar.store (isOn (v), relaxed);
}

void VoiceLfos::setSmoothing (int index, float amount) noexcept
{
    if (juce::isPositiveAndBelow (index, 2) && std::isfinite (amount))
        lfos[index].smoothing.store (amount, relaxed);
}

void VoiceLfos::setSampleRate (double newRate)
{
    for (auto& lfo : lfos)
        lfo.oscillator.setSampleRate (newRate);
}

void VoiceLfos::setWavetables (quillon::Wavetable* lfo1, quillon::Wavetable* lfo2)
{
    lfos[0].oscillator.setWavetable (lfo1);
    lfos[1].oscillator.setWavetable (lfo2);
}

//==============================================================================
void VoiceLfos::restart() noexcept
{
    for (auto& lfo : lfos)
    {
        lfo.previous = 0.0f;

        if (lfo.retrigger.load (relaxed))
            lfo.oscillator.phase = lfo.oscillator.startPhase;
    }
}

void VoiceLfos::render (int start, int end, const juce::AudioPlayHead::CurrentPositionInfo* hostPosition, double sampleRate,
                        const quillon::ModulationMatrix& matrix) noexcept
{
    for (auto& lfo : lfos)
    {
        if (lfo.phasePending.exchange (false))
        {
            const float phase = lfo.phaseOffset.load (relaxed);
            lfo.oscillator.phase = phase;
            lfo.oscillator.startPhase = phase;
        }
    }

    if (hostPosition != nullptr && hostPosition->isPlaying)
        lockPhases (*hostPosition, start, sampleRate);

    renderSamples (start, end, matrix);
}

void VoiceLfos::lockPhases (const juce::AudioPlayHead::CurrentPositionInfo& hostPosition, int startSample, double sampleRate) noexcept
{
    for (auto& lfo : lfos)
    {
        if (lfo.retrigger.load (relaxed))
            continue;

        const double rate = (double) lfo.rateHz.load (relaxed);
        const double periodSamples = std::trunc ((1.0 / rate) * sampleRate + 0.49998998641967773);

        if (! (periodSamples >= 1.0 && periodSamples < 9.0e18))
            continue;

        // The synthesiser renders a block in pieces split at MIDI events; each piece locks to the
        // song position of its own first sample, so the LFO does not jump back at every event.
        const auto period = (juce::int64) periodSamples;
        auto position = (hostPosition.timeInSamples + startSample) % period;

        if (position < 0)
            position += period;

        float phase = (float) position / (float) period + lfo.phaseOffset.load (relaxed);

        if (phase > 1.0f)
            phase -= 1.0f;

        lfo.oscillator.phase = phase;
        lfo.oscillator.startPhase = phase;
    }
}

void VoiceLfos::renderSamples (int start, int end, const quillon::ModulationMatrix& matrix) noexcept
{
    float gain[2], s[2], previous[2];
    float* out[2];
    bool rendered[2];

    for (int k = 0; k < 2; ++k)
    {
        auto& lfo = lfos[k];
        const float note = lfo.rateNote.load (relaxed);
        gain[k] = lfo.gain.load (relaxed);
        s[k] = lfo.smoothing.load (relaxed);
        lfo.oscillator.bipolar = lfo.bipolar.load (relaxed);

        tuning.tune (lfo.oscillator, note, lfo.lastNote);

        out[k] = lfo.buffer.get();
        previous[k] = lfo.previous;

        // An LFO that no route reads keeps running without its samples. Without smoothing, its
        // carried value is just the last output: the value of the last step alone (the earlier
        // outputs could change it only in the sign of a zero, which the matrix's sums of +0 and
        // the source never show).
        rendered[k] = s[k] != 0.0f || matrix.readsSource (3 + k);
    }

    if (! rendered[0] || ! rendered[1])
    {
        float last[2] {};

        if (! rendered[0] && ! rendered[1])
            quillon::WavetableOscillator::advanceBoth (lfos[0].oscillator, lfos[1].oscillator, end - start, last[0], last[1]);
        else
            last[rendered[0] ? 1 : 0] = lfos[rendered[0] ? 1 : 0].oscillator.advance (end - start);

        for (int k = 0; k < 2; ++k)
            if (! rendered[k])
                lfos[k].previous = (1.0f - s[k]) * (last[k] * gain[k]) + s[k] * previous[k];
    }

    const auto smooth = [&] (int k) {
        for (int i = start; i < end; ++i)
        {
            const float y = (1.0f - s[k]) * (out[k][i] * gain[k]) + s[k] * previous[k];
            previous[k] = y;
            out[k][i] = y;
        }

        lfos[k].previous = previous[k];
    };

    if (rendered[0] && rendered[1] && lfos[0].oscillator.canRead() && lfos[1].oscillator.canRead())
    {
        // Both oscillators and both smoothings in one loop: each phase and each smoothing is a
        // chain from sample to sample, and four side by side overlap.
        auto reader0 = lfos[0].oscillator.startReading(), reader1 = lfos[1].oscillator.startReading();
        const float increment0 = lfos[0].oscillator.phaseIncrement, increment1 = lfos[1].oscillator.phaseIncrement;

        for (int i = start; i < end; ++i)
        {
            const float y0 = (1.0f - s[0]) * (reader0.next (increment0) * gain[0]) + s[0] * previous[0];
            const float y1 = (1.0f - s[1]) * (reader1.next (increment1) * gain[1]) + s[1] * previous[1];
            previous[0] = y0;
            previous[1] = y1;
            out[0][i] = y0;
            out[1][i] = y1;
        }

        lfos[0].oscillator.stopReading (reader0);
        lfos[1].oscillator.stopReading (reader1);
        lfos[0].previous = previous[0];
        lfos[1].previous = previous[1];
    }
    else if (rendered[0] && rendered[1])
    {
        // The oscillators run as blocks (their rate is fixed over the range), then both smoothings
        // in one loop: each is a chain from sample to sample, and two side by side overlap.
        lfos[0].oscillator.renderNextBlock (out[0] + start, end - start);
        lfos[1].oscillator.renderNextBlock (out[1] + start, end - start);

        for (int i = start; i < end; ++i)
        {
            const float y0 = (1.0f - s[0]) * (out[0][i] * gain[0]) + s[0] * previous[0];
            const float y1 = (1.0f - s[1]) * (out[1][i] * gain[1]) + s[1] * previous[1];
            previous[0] = y0;
            previous[1] = y1;
            out[0][i] = y0;
            out[1][i] = y1;
        }

        lfos[0].previous = previous[0];
        lfos[1].previous = previous[1];
    }
    else
    {
        for (int k = 0; k < 2; ++k)
        {
            if (rendered[k])
            {
                lfos[k].oscillator.renderNextBlock (out[k] + start, end - start);
                smooth (k);
            }
        }
    }
}
