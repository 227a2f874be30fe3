#include "engine/voice/VoiceOscillatorRenderer.h"

#include "engine/voice/Voice808.h"

#include <algorithm>
#include <cstring>

VoiceOscillatorRenderer::VoiceOscillatorRenderer (Oscillator (&voiceOscillators)[2], quillon::LadderFilter& filterToUse,
                                                  const std::atomic<float>& cutoffNoteSetting, const std::atomic<float>& resonanceSetting,
                                                  const std::atomic<float>& filterDriveSetting, VoiceTuning& voiceTuning)
    : oscillators (voiceOscillators),
      filter (filterToUse),
      cutoffNote (cutoffNoteSetting),
      resonance (resonanceSetting),
      filterDrive (filterDriveSetting),
      tuning (voiceTuning)
{
    for (auto& block : oscSamples)
        block.calloc ((size_t) Voice808::maxBlockSize);
}

void VoiceOscillatorRenderer::render (const VoiceLayerInputs& inputs, float* left, float* right) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Settings settings;

    for (int o = 0; o < 2; ++o)
    {
        settings.on[o] = oscillators[o].on.load (relaxed);
        settings.gain[o] = oscillators[o].gain.load (relaxed);
        settings.octave[o] = oscillators[o].octave.load (relaxed);
    }

    settings.mGain[0] = inputs.rows[Voice808::oscillator1Gain];
    settings.mGain[1] = inputs.rows[Voice808::oscillator2Gain];
    settings.mOctave[0] = inputs.rows[Voice808::oscillator1Octave];
    settings.mOctave[1] = inputs.rows[Voice808::oscillator2Octave];

    const FilterSettings filterSettings { cutoffNote.load (relaxed), resonance.load (relaxed), filterDrive.load (relaxed),
                                          inputs.rows[Voice808::filterCutoff], inputs.rows[Voice808::filterResonance],
                                          inputs.rows[Voice808::filterDrive], inputs.unmodulatedRow };

    if (! renderFused (inputs, settings, filterSettings, left, right))
        renderSeparately (inputs, settings, filterSettings, left, right);
}

//==============================================================================
bool VoiceOscillatorRenderer::NoteSource::holdsOver (int start, int end) const noexcept
{
    const float first = at (start);

    for (int i = start + 1; i < end; ++i)
        if (! (at (i) == first))
            return false;

    return true;
}

bool VoiceOscillatorRenderer::FilterSettings::holdOver (int start, int end) const noexcept
{
    const auto isConstant = [this, start, end] (const float* row) {
        if (row == unmodulatedRow)
            return true;

        for (int i = start + 1; i < end; ++i)
            if (! (row[i] == row[start]))
                return false;

        return true;
    };

    return isConstant (mCut) && isConstant (mRes) && isConstant (mDrive);
}

float VoiceOscillatorRenderer::fastCutoffHz (float cutoffNote) noexcept
{
    // A fast exponential: builds the double whose upper 32 bits approximate 2^t, exact at whole
    // octaves above 440 Hz. t is limited to where those bits stay a valid positive exponent; the
    // result is clamped to the audio range anyway.
    double t = ((double) cutoffNote - 69.0) * 0.0833333333333333;
    t = juce::jlimit (-900.0, 900.0, std::isfinite (t) ? t : 0.0);

    const auto high = (juce::int32) (t * 1109377.0 + 1072632447.0);
    const auto bits = (juce::uint64) (juce::uint32) high << 32;
    double x;
    std::memcpy (&x, &bits, sizeof (x));

    return juce::jlimit (20.0f, 20000.0f, (float) (x * 440.0));
}

forcedinline float VoiceOscillatorRenderer::cutoffHzAt (int i, const FilterSettings& f) noexcept
{
    // The exponential is worked out again only when the modulated cut-off note moves.
    const float c = f.mCut[i] * 110.0f + f.cutoff;

    if (! (c == sentCutoffNote))
    {
        sentCutoffNote = c;
        cutoffHzForNote = fastCutoffHz (c);
    }

    return cutoffHzForNote;
}

void VoiceOscillatorRenderer::setFilterAt (int i, const FilterSettings& f) noexcept
{
    // The filter recomputes its terms only for settings that changed.
    filter.setCutoffFrequencyHz (cutoffHzAt (i, f));
    filter.setResonance (juce::jlimit (0.1f, 1.0f, f.mRes[i] + f.resonance));
    filter.setDrive (juce::jlimit (1.0f, 5.0f, f.mDrive[i] + f.drive));
}

//==============================================================================
// With an oscillator sounding, the oscillators, their gains and the filter run in one loop: the
// filter's feedback is a long chain of operations from sample to sample, and the oscillators'
// work for the next samples proceeds while it waits. Every value comes from the operations of
// the separate passes, in their order. Silence (the filter's rest path) and the oscillators'
// rarer states (no table, a gain ramp) take the separate passes.
//
// The loop runs in stretches: first everything that calls the maths library (the oscillators'
// new frequencies, the cut-offs' glide targets), then the loop itself, which calls nothing, so
// the filter's state and the readers stay in registers across it.

struct VoiceOscillatorRenderer::Stretch
{
    static constexpr int length = 64;

    double frequencies[2][length];
    bool newNote[2][length];
    float notes[2][length];
    float cutoffs[length], targets[length], resonances[length], drives[length];

    // The cut-off whose glide target was worked out last; carried from stretch to stretch.
    float lastCutoff = std::numeric_limits<float>::quiet_NaN(), lastTarget = 0.0f;
};

forcedinline void VoiceOscillatorRenderer::tuneSteadyNotes (const NoteSource notes[2], const bool on[2], int start, int end, bool retune[2]) noexcept
{
    // An oscillator whose note holds over the range is tuned once here; the others are retuned
    // in the loop wherever their note moves.
    for (int o = 0; o < 2; ++o)
    {
        if (! on[o])
            continue;

        retune[o] = ! notes[o].holdsOver (start, end);

        if (! retune[o])
            tuning.tune (oscillators[o].oscillator, notes[o].at (start), lastNotes[o]);
    }
}

forcedinline void VoiceOscillatorRenderer::workOutNotes (Stretch& s, const NoteSource notes[2], const bool on[2], const bool retune[2],
                                                         int from, int n) noexcept
{
    for (int o = 0; o < 2; ++o)
    {
        if (! (on[o] && retune[o]))
            continue;

        // VoiceTuning::tune() step for step, with the last note followed here.
        float last = lastNotes[o];

        for (int k = 0; k < n; ++k)
        {
            const float note = notes[o].at (from + k);
            s.newNote[o][k] = ! (note == last) && std::isfinite (note);
            s.notes[o][k] = note;

            if (s.newNote[o][k])
            {
                last = note;

                // Oscillator 2 on oscillator 1's note (the same octave) takes its frequency.
                if (o == 1 && on[0] && retune[0] && s.newNote[0][k] && s.notes[0][k] == note)
                    s.frequencies[1][k] = s.frequencies[0][k];
                else
                    s.frequencies[o][k] = tuning.noteToHz (note);
            }
        }
    }
}

forcedinline void VoiceOscillatorRenderer::workOutFilterSettings (Stretch& s, const FilterSettings& f, int from, int n) noexcept
{
    // setFilterAt() with the cut-off's glide target worked out here.
    for (int k = 0; k < n; ++k)
    {
        const int i = from + k;
        s.cutoffs[k] = cutoffHzAt (i, f);

        if (! (s.cutoffs[k] == s.lastCutoff))
        {
            s.lastCutoff = s.cutoffs[k];
            s.lastTarget = filter.cutoffTargetFor (s.lastCutoff);
        }

        s.targets[k] = s.lastTarget;
        s.resonances[k] = juce::jlimit (0.1f, 1.0f, f.mRes[i] + f.resonance);
        s.drives[k] = juce::jlimit (1.0f, 5.0f, f.mDrive[i] + f.drive);
    }
}

bool VoiceOscillatorRenderer::renderFused (const VoiceLayerInputs& in, const Settings& settings, const FilterSettings& filterSettings,
                                           float* left, float* right) noexcept
{
    const bool* on = settings.on;

    if (! (on[0] || on[1]))
        return false;

    for (int o = 0; o < 2; ++o)
        if (on[o] && ! oscillators[o].oscillator.canRead())
            return false;

    const int start = in.start, end = in.end;
    const float* V = in.velocity;
    const float* const* mGain = settings.mGain;
    const float* gain = settings.gain;

    const NoteSource notes[2] { { in.pitch, in.slide, settings.mOctave[0], settings.octave[0] },
                                { in.pitch, in.slide, settings.mOctave[1], settings.octave[1] } };
    bool retune[2] {};
    tuneSteadyNotes (notes, on, start, end, retune);

    quillon::WavetableOscillator::Reader readers[2] {};

    for (int o = 0; o < 2; ++o)
        if (on[o])
            readers[o] = oscillators[o].oscillator.startReading();

    const bool settingsHold = filterSettings.holdOver (start, end);

    if (settingsHold)
        setFilterAt (start, filterSettings);

    auto state = filter.getState (0);
    Stretch s;

    for (int from = start; from < end; from += Stretch::length)
    {
        const int n = juce::jmin (Stretch::length, end - from);
        workOutNotes (s, notes, on, retune, from, n);

        if (! settingsHold)
            workOutFilterSettings (s, filterSettings, from, n);

        for (int k = 0; k < n; ++k)
        {
            const int i = from + k;
            float sum = 0.0f;

            for (int o = 0; o < 2; ++o)
            {
                if (! on[o])
                    continue;

                auto& osc = oscillators[o].oscillator;

                if (retune[o] && s.newNote[o][k])
                {
                    lastNotes[o] = s.notes[o][k];
                    osc.note = s.notes[o][k];
                    osc.frequency = s.frequencies[o][k];
                    osc.quillon::WavetableOscillator::updatePhaseIncrement();
                }

                sum += readers[o].next (osc.phaseIncrement) * juce::jlimit (0.0f, 1.5f, gain[o] + mGain[o][i]) * V[i];
            }

            if (! settingsHold)
            {
                filter.setCutoffFrequencyHz (s.cutoffs[k], s.targets[k]);
                filter.setResonance (s.resonances[k]);
                filter.setDrive (s.drives[k]);
            }

            filter.updateSmoothers();
            left[i] = filter.processSample (sum, state);
        }
    }

    filter.setState (0, state);

    for (int o = 0; o < 2; ++o)
        if (on[o])
            oscillators[o].oscillator.stopReading (readers[o]);

    std::copy (left + start, left + end, right + start);
    return true;
}

//==============================================================================
void VoiceOscillatorRenderer::renderSeparately (const VoiceLayerInputs& in, const Settings& settings, const FilterSettings& filterSettings,
                                                float* left, float* right) noexcept
{
    const int start = in.start, end = in.end;
    const float* V = in.velocity;

    if (end > start)
        std::memset (left + start, 0, sizeof (float) * (size_t) (end - start));

    for (int o = 0; o < 2; ++o)
        if (settings.on[o])
            renderOscillator (o, { in.pitch, in.slide, settings.mOctave[o], settings.octave[o] }, start, end);

    // Oscillator 1's value is added before oscillator 2's, as sample by sample. Only the left
    // channel is summed: the filter hands it to the right one.
    for (int o = 0; o < 2; ++o)
    {
        if (! settings.on[o])
            continue;

        const float gain = settings.gain[o];
        const float* mGain = settings.mGain[o];
        const float* raw = oscSamples[o].get();

        for (int i = start; i < end; ++i)
            left[i] += raw[i] * juce::jlimit (0.0f, 1.5f, gain + mGain[i]) * V[i];
    }

    renderFilter (start, end, filterSettings, left, right);
}

void VoiceOscillatorRenderer::renderOscillator (int o, const NoteSource& notes, int start, int end) noexcept
{
    // The qualified calls are the ones the virtual calls would reach, without the indirect jump.
    auto& osc = oscillators[o].oscillator;
    float* raw = oscSamples[o].get();

    if (notes.holdsOver (start, end))
    {
        // No glide, bend, slide or modulation moves the note in this range: tuning at every
        // sample would only retune at the first, so the oscillator runs as a block.
        tuning.tune (osc, notes.at (start), lastNotes[o]);
        osc.quillon::WavetableOscillator::renderNextBlock (raw + start, end - start);
    }
    else
    {
        for (int i = start; i < end; ++i)
        {
            tuning.tune (osc, notes.at (i), lastNotes[o]);
            raw[i] = osc.quillon::WavetableOscillator::getNextSample();
        }
    }
}

void VoiceOscillatorRenderer::renderFilter (int start, int end, const FilterSettings& settings, float* left, float* right) noexcept
{
    // Both channels of the oscillator layer always carry the same samples (each oscillator adds
    // the same value to both), so the filter's two channels would compute the same states and
    // outputs: one channel is filtered and copied to the other.
    if (settings.holdOver (start, end))
    {
        // Settings that hold over the range are set once; the filter's block call then runs the
        // same per-sample glide step as the loop below.
        setFilterAt (start, settings);
        filter.processMono (left + start, end - start);
    }
    else
    {
        // The filter's state stays in a local for the loop, off the memory round trip.
        auto state = filter.getState (0);

        for (int i = start; i < end; ++i)
        {
            setFilterAt (i, settings);
            filter.updateSmoothers();
            left[i] = filter.processSample (left[i], state);
        }

        filter.setState (0, state);
    }

    std::copy (left + start, left + end, right + start);
}
