#include "engine/voice/Voice808.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

bool isOn (float v) noexcept { return ! (v == 0.0f); }

void allocate (juce::HeapBlock<float>& block)
{
    block.calloc ((size_t) Voice808::maxBlockSize);
}

void zero (float* data, int start, int end) noexcept
{
    if (end > start)
        std::memset (data + start, 0, sizeof (float) * (size_t) (end - start));
}
} // namespace

//==============================================================================
Voice808::Voice808 (quillon::BPMAndTimeSignature& tempoModel, SamplePlayer& samplePlayer)
    : tempo (tempoModel),
      ownedSampleSource (std::make_unique<SamplePlayerSource> (samplePlayer)),
      sampleSource (ownedSampleSource.get())
{
    initialise();
}

Voice808::Voice808 (quillon::BPMAndTimeSignature& tempoModel, quillon::VoiceSampleSource* source)
    : tempo (tempoModel), sampleSource (source)
{
    initialise();
}

void Voice808::initialise()
{
    for (auto* block : { &pitch, &sampleNotes, &masterLevels, &velocityGains, &slideOffsets,
                         &sampleLeft, &sampleRight, &oscLeft, &oscRight,
                         &subLeft, &subRight, &sampleDirectLeft, &sampleDirectRight,
                         &subDirectLeft, &subDirectRight })
        allocate (*block);

    for (auto& block : oscSamples)
        allocate (block);

    for (auto& lfo : lfos)
    {
        allocate (lfo.buffer);
        lfo.rateNote.store ((float) (12.0 * std::log2 (2.0 / 440.0) + 69.0));
    }

    for (auto* env : { &masterEnvelope, &slideEnvelope, &modEnvelope1, &modEnvelope2 })
        env->setTempo (&tempo);

    modEnvelope1.renderFlag = true;
    modEnvelope2.renderFlag = true;

    sourceTable[0] = nullptr;
    sourceTable[1] = modEnvelope1.getOutputBuffer();
    sourceTable[2] = modEnvelope2.getOutputBuffer();
    sourceTable[3] = lfos[0].buffer.get();
    sourceTable[4] = lfos[1].buffer.get();
    matrix.setSourceTable (sourceTable);

    if (sampleSource != nullptr)
        sampleSource->setRetriggerFlag (sampleRetrigger);

    filter.prepare (44100.0);
    filter.setMode (quillon::LadderFilter::Mode::LPF24);

    Voice808::setCurrentSampleRate (44100.0);
}

Voice808::~Voice808() = default;

//==============================================================================
void Voice808::setModulationMatrixState (quillon::ModulationMatrixState* state)
{
    matrix.setState (state);
}

void Voice808::setWavetables (quillon::Wavetable* osc1, quillon::Wavetable* osc2,
                              quillon::Wavetable* lfo1, quillon::Wavetable* lfo2)
{
    oscillators[0].oscillator.setWavetable (osc1);
    oscillators[1].oscillator.setWavetable (osc2);
    lfos[0].oscillator.setWavetable (lfo1);
    lfos[1].oscillator.setWavetable (lfo2);
}

void Voice808::setEnvelopes (quillon::EnvelopeStages* master, quillon::EnvelopeStages* slide,
                             quillon::EnvelopeStages* mod1, quillon::EnvelopeStages* mod2)
{
    masterEnvelope.setEnvelope (master);
    slideEnvelope.setEnvelope (slide);
    modEnvelope1.setEnvelope (mod1);
    modEnvelope2.setEnvelope (mod2);
}

void Voice808::setDestinationIndex (Destination destination, int row) noexcept
{
    if (juce::isPositiveAndBelow ((int) destination, (int) numDestinations))
        destinationRows[destination].store (juce::isPositiveAndBelow (row, quillon::ModulationMatrix::numRows) ? row : 0);
}

int Voice808::getDestinationIndex (Destination destination) const noexcept
{
    return juce::isPositiveAndBelow ((int) destination, (int) numDestinations) ? destinationRows[destination].load() : 0;
}

//==============================================================================
void Voice808::setSampleGainDecibels (float dB) noexcept
{
    if (std::isfinite (dB))
        sampleGain.store ((float) std::pow (10.0, (double) dB / 20.0), relaxed);
}

void Voice808::setSampleOn (float v) noexcept { sampleOn.store (isOn (v), relaxed); }
void Voice808::setSampleDrive (float amount) noexcept { sampleDrive.setAmount (amount); }

void Voice808::setSampleFollowPitch (float v) noexcept
{
    if (sampleSource != nullptr)
        sampleSource->setFollowPitch (isOn (v));
}

void Voice808::setSamplePitch (float semitones) noexcept
{
    if (std::isfinite (semitones))
        samplePitch.store (semitones, relaxed);
}

void Voice808::setSampleDirectOut (float v) noexcept { sampleDirectOut.store (isOn (v), relaxed); }
void Voice808::setSamplePortaRetrigger (float v) noexcept { samplePortaRetrigger.store (isOn (v), relaxed); }

void Voice808::setSampleLoop (float v) noexcept
{
    if (sampleSource != nullptr)
        sampleSource->setLoop (isOn (v));
}

void Voice808::setSubDirectOut (float v) noexcept { subDirectOut.store (isOn (v), relaxed); }

void Voice808::setSubOctave (float octaves) noexcept
{
    if (std::isfinite (octaves))
        subOctave.store (12.0f * octaves, relaxed);
}

void Voice808::setSubGainDecibels (float dB) noexcept
{
    if (std::isfinite (dB))
        subGain.store ((float) std::pow (10.0, (double) dB / 20.0), relaxed);
}

void Voice808::setSubDrive (float amount) noexcept { subDrive.setAmount (amount); }
void Voice808::setSubFat (float v) noexcept { subFat.store (isOn (v), relaxed); }
void Voice808::setSubOn (float v) noexcept { subOn.store (isOn (v), relaxed); }

void Voice808::setFilterDrive (float drive) noexcept
{
    if (std::isfinite (drive))
        filterDriveAmount.store (drive, relaxed);
}

void Voice808::setFilterCutoffHz (float hz) noexcept
{
    if (std::isfinite (hz) && hz > 0.0f)
        cutoffNote.store (12.0f * std::log2 (hz) - 36.3763f, relaxed);
}

void Voice808::setFilterResonance (float value) noexcept
{
    if (std::isfinite (value))
        resonance.store (0.99f * value, relaxed);
}

void Voice808::setOscillatorOn (int index, float v) noexcept
{
    if (juce::isPositiveAndBelow (index, 2))
        oscillators[index].on.store (isOn (v), relaxed);
}

void Voice808::setOscillatorOctave (int index, float octaves) noexcept
{
    if (juce::isPositiveAndBelow (index, 2) && std::isfinite (octaves))
        oscillators[index].octave.store (12.0f * octaves, relaxed);
}

void Voice808::setOscillatorGainDecibels (int index, float dB) noexcept
{
    if (juce::isPositiveAndBelow (index, 2) && ! std::isnan (dB))
        oscillators[index].gain.store (dB > -48.0f && std::isfinite (dB) ? std::pow (10.0f, 0.05f * dB) : 0.0f, relaxed);
}

void Voice808::setSlideOctaves (float octaves) noexcept
{
    if (std::isfinite (octaves))
        slideAmount.store (12.0f * octaves, relaxed);
}

void Voice808::setSlideTime (float seconds) noexcept
{
    auto* model = slideEnvelope.getEnvelope();

    if (model == nullptr || ! std::isfinite (seconds) || seconds < 0.0f)
        return;

    while (model->times.size() < 2)
        model->times.add (0.0f);

    model->times.set (1, seconds);
    model->sendChangeMessage();
}

void Voice808::setSlideCurve (float curve) noexcept
{
    auto* model = slideEnvelope.getEnvelope();

    if (model == nullptr || ! std::isfinite (curve))
        return;

    if (model->curves.isEmpty())
        model->curves.add (curve);
    else
        model->curves.set (0, curve);

    model->sendChangeMessage();
}

void Voice808::setLfoRate (int index, float hz) noexcept
{
    if (! juce::isPositiveAndBelow (index, 2) || ! std::isfinite (hz) || hz <= 0.0f)
        return;

    lfos[index].rateHz.store (hz, relaxed);
    lfos[index].rateNote.store (12.0f * std::log2 (hz / 440.0f) + 69.0f, relaxed);
}

void Voice808::setLfoGain (int index, float gain) noexcept
{
    if (juce::isPositiveAndBelow (index, 2) && std::isfinite (gain))
        lfos[index].gain.store (gain, relaxed);
}

void Voice808::setLfoRetrigger (int index, float v) noexcept
{
    if (juce::isPositiveAndBelow (index, 2))
        lfos[index].retrigger.store (isOn (v), relaxed);
}

void Voice808::setLfoPhase (int index, float phase) noexcept
{
    if (! juce::isPositiveAndBelow (index, 2) || ! std::isfinite (phase))
        return;

    // The oscillator belongs to the audio thread: the jump is made there at the next render.
    lfos[index].phaseOffset.store (phase - std::floor (phase), relaxed);
    lfos[index].phasePending.store (true);
}

void Voice808::setLfoBipolar (int index, float v) noexcept
{
    if (juce::isPositiveAndBelow (index, 2))
        lfos[index].bipolar.store (isOn (v), relaxed);
}

void Voice808::setLfoSmoothing (int index, float amount) noexcept
{
    if (juce::isPositiveAndBelow (index, 2) && std::isfinite (amount))
        lfos[index].smoothing.store (amount, relaxed);
}

void Voice808::setSideChainOn (float v) noexcept
{
    const bool on = isOn (v);
    sideChainOn.store (on, relaxed);
    oscillatorDucker.enabled = on;
    subDucker.enabled = on;
}

void Voice808::setSideChainRelease (float ms) noexcept
{
    if (std::isfinite (ms) && ms > 0.0f)
    {
        oscillatorDucker.setTimes (ms);
        subDucker.setTimes (ms);
    }
}

void Voice808::setSideChainThreshold (float dB) noexcept
{
    if (std::isfinite (dB))
    {
        oscillatorDucker.setThreshold (dB);
        subDucker.setThreshold (dB);
    }
}

void Voice808::setVelocityOn (float v) noexcept { velocityOn.store (isOn (v), relaxed); }

//==============================================================================
void Voice808::setCurrentSampleRate (double newRate)
{
    if (! (newRate > 0.0))
        return;

    quillon::OrbMPESynthesiserVoice::setCurrentSampleRate (newRate);

    masterEnvelope.setSampleRate (newRate);
    slideEnvelope.setSampleRate (newRate);
    subSine.setSampleRate (newRate);
    subFatSine.setSampleRate (newRate);

    filter.prepare (newRate);
    sentCutoffNote = std::numeric_limits<float>::quiet_NaN();

    modEnvelope1.setSampleRate (newRate);
    modEnvelope2.setSampleRate (newRate);

    for (auto& osc : oscillators)
        osc.oscillator.setSampleRate (newRate);

    for (auto& lfo : lfos)
        lfo.oscillator.setSampleRate (newRate);

    oscillatorDucker.prepareRamps ((float) newRate);
    subDucker.prepareRamps ((float) newRate);
}

void Voice808::clearBuffers (int) noexcept
{
    // The direct-out buffers stay zero beyond what the last renders wrote, so clearing that much
    // leaves them all zero. The layer buffers are the voice's own and every render fills what
    // it reads.
    zero (sampleDirectLeft.get(), 0, sampleDirectWritten);
    zero (sampleDirectRight.get(), 0, sampleDirectWritten);
    zero (subDirectLeft.get(), 0, subDirectWritten);
    zero (subDirectRight.get(), 0, subDirectWritten);
    sampleDirectWritten = subDirectWritten = 0;
}

//==============================================================================
void Voice808::noteStarted()
{
    const bool legato = isKeyDown();

    startGlide();

    if (sampleSource != nullptr)
        sampleSource->startNote();

    if (legato && samplePortaRetrigger.load (relaxed))
        sampleRetrigger = true;

    if (auto* model = slideEnvelope.getEnvelope())
        model->continueFromCurrentValue = legato;

    for (auto* env : { &masterEnvelope, &modEnvelope1, &modEnvelope2 })
        if (auto* model = env->getEnvelope())
            model->startFromPointLevels = false;

    if (stopped)
    {
        stopped = false;
        sampleRetrigger = false;

        if (sampleSource != nullptr)
            sampleSource->restart();

        for (auto& osc : oscillators)
            osc.oscillator.phase = osc.oscillator.startPhase;

        subSine.phase = subSine.startPhase;
        subFatSine.phase = subFatSine.startPhase;

        for (auto& lfo : lfos)
        {
            lfo.previous = 0.0f;

            if (lfo.retrigger.load (relaxed))
                lfo.oscillator.phase = lfo.oscillator.startPhase;
        }
    }

    for (auto* env : { &masterEnvelope, &slideEnvelope, &modEnvelope1, &modEnvelope2 })
        env->noteOn();
}

void Voice808::noteStopped (bool allowTailOff)
{
    if (allowTailOff)
    {
        stopped = false;
        masterEnvelope.noteOff();
        modEnvelope1.noteOff();
        modEnvelope2.noteOff();
        return;
    }

    stopped = true;
    clearCurrentNote();
    matrix.clearRoutes (maxBlockSize, 0);
}

//==============================================================================
double Voice808::noteToHz (float note) noexcept
{
    // exp2 rather than pow (2, x): the same function at a fraction of the cost, which counts
    // because a glide moves the note of every layer at every sample. Layers on the same note (the
    // two oscillators at the same octave, sample by sample through a glide) share one result.
    if (note == lastHzNote)
        return lastHz;

    lastHzNote = note;
    lastHz = 440.0 * std::exp2 (((double) note - 69.0) * 0.0833333333333333);
    return lastHz;
}

template <typename OscillatorType>
void Voice808::tune (OscillatorType& osc, float note, float& lastNote) noexcept
{
    // The frequency is a pure function of the note, so the power and the increment are only
    // recomputed when the note moves (during a glide, a bend, a slide or modulation).
    if (note == lastNote || ! std::isfinite (note))
        return;

    lastNote = note;
    osc.note = note;
    osc.frequency = noteToHz (note);
    // Called on the voice's own members, whose type is exact: the qualified call is the one the
    // virtual call would reach, without the indirect jump.
    osc.OscillatorType::updatePhaseIncrement();
}

float Voice808::fastCutoffHz (float cutoffNote) noexcept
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

const float* Voice808::rowFor (Destination destination) const noexcept
{
    const int row = destinationRows[destination].load (relaxed);
    return matrix.isInUse (row) ? matrix.getRow (row)
                                : matrix.getRow (quillon::ModulationMatrix::noModulationRow);
}

//==============================================================================
void Voice808::lockLfoPhases (int startSample) noexcept
{
    if (hostPosition == nullptr || ! hostPosition->isPlaying)
        return;

    for (auto& lfo : lfos)
    {
        if (lfo.retrigger.load (relaxed))
            continue;

        const double rate = (double) lfo.rateHz.load (relaxed);
        const double periodSamples = std::trunc ((1.0 / rate) * currentSampleRate + 0.49998998641967773);

        if (! (periodSamples >= 1.0 && periodSamples < 9.0e18))
            continue;

        // The synthesiser renders a block in pieces split at MIDI events; each piece locks to the
        // song position of its own first sample, so the LFO does not jump back at every event.
        const auto period = (juce::int64) periodSamples;
        auto position = (hostPosition->timeInSamples + startSample) % period;

        if (position < 0)
            position += period;

        float phase = (float) position / (float) period + lfo.phaseOffset.load (relaxed);

        if (phase > 1.0f)
            phase -= 1.0f;

        lfo.oscillator.phase = phase;
        lfo.oscillator.startPhase = phase;
    }
}

void Voice808::renderLfos (int start, int end) noexcept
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

        tune (lfo.oscillator, note, lfo.lastNote);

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

void Voice808::renderLayers (int start, int end) noexcept
{
    const bool velocity = velocityOn.load (relaxed);
    const bool useSample = blockUsesSample;
    const bool useSub = blockUsesSub;
    const bool fat = subFat.load (relaxed);
    const float slideSemitones = slideAmount.load (relaxed);
    const float sampleGainValue = sampleGain.load (relaxed);
    const float subGainValue = subGain.load (relaxed);
    const float subOctaveValue = subOctave.load (relaxed);
    const float cutoff = cutoffNote.load (relaxed);
    const float res = resonance.load (relaxed);
    const float drive = filterDriveAmount.load (relaxed);

    const bool oscOn[2] = { oscillators[0].on.load (relaxed), oscillators[1].on.load (relaxed) };
    const float oscGain[2] = { oscillators[0].gain.load (relaxed), oscillators[1].gain.load (relaxed) };
    const float oscOctave[2] = { oscillators[0].octave.load (relaxed), oscillators[1].octave.load (relaxed) };

    const float* mCut = rowFor (filterCutoff);
    const float* mRes = rowFor (filterResonance);
    const float* mDrive = rowFor (filterDrive);
    const float* mOscGain[2] = { rowFor (oscillator1Gain), rowFor (oscillator2Gain) };
    const float* mOscOct[2] = { rowFor (oscillator1Octave), rowFor (oscillator2Octave) };
    const float* mSamplePitch = rowFor (samplePitchDestination);
    const float* mSampleGain = rowFor (sampleGainDestination);
    const float* mSampleDrive = rowFor (sampleDriveDestination);
    const float* mSubOct = rowFor (subOctaveDestination);
    const float* mSubGain = rowFor (subGainDestination);
    const float* mSubDrive = rowFor (subDriveDestination);

    // The sample player runs over the whole range in one call: its notes depend only on the
    // pitch and the modulation rows, which are complete before this pass.
    if (useSample)
    {
        const float pitchOffset = samplePitch.load (relaxed);
        const bool follow = sampleSource->followsPitch();
        const float root = sampleSource->getRootNote();

        for (int i = start; i < end; ++i)
            sampleNotes[i] = mSamplePitch[i] * 12.0f + pitchOffset + (follow ? pitch[i] : root);

        sampleSource->render (sampleNotes.get(), sampleLeft.get(), sampleRight.get(), start, end);
    }

    // The layers keep no state in common, so each runs over the whole range in its own pass; the
    // velocity gain and the slide they share are computed first.
    float* V = velocityGains.get();
    float* slide = slideOffsets.get();

    if (velocity)
        for (int i = start; i < end; ++i)
            V[i] = getNextVelocityGain();
    else
        std::fill (V + start, V + end, 1.0f);

    slideEnvelope.renderOneShot (slide + start, end - start);

    for (int i = start; i < end; ++i)
        slide[i] = slideSemitones * (1.0f - slide[i]);

    if (useSample)
    {
        for (int i = start; i < end; ++i)
        {
            const float g = juce::jlimit (0.0f, 1.5f, sampleGainValue + mSampleGain[i]);
            sampleDrive.externalModulation = mSampleDrive[i];
            sampleLeft[i] = (g * V[i]) * sampleDrive.processSample (sampleLeft[i]);
            sampleRight[i] = (g * V[i]) * sampleDrive.processSample (sampleRight[i]);
        }
    }

    const FilterSettings filterSettings { cutoff, res, drive, mCut, mRes, mDrive, matrix.getRow (quillon::ModulationMatrix::noModulationRow) };

    if (! renderOscillatorsFused (start, end, oscOn, oscGain, oscOctave, mOscGain, mOscOct, filterSettings))
    {
        float* left = oscLeft.get();
        const float* notes = pitch.get();
        zero (left, start, end);

        for (int o = 0; o < 2; ++o)
        {
            if (! oscOn[o])
                continue;

            auto& osc = oscillators[o];
            const float octave = oscOctave[o];
            const float* mOctave = mOscOct[o];
            float* raw = oscSamples[o].get();

            const auto noteAt = [&] (int i) { return ((notes[i] + octave) + slide[i]) + mOctave[i] * 12.0f; };
            const float firstNote = noteAt (start);
            bool steady = true;

            for (int i = start + 1; i < end && steady; ++i)
                steady = noteAt (i) == firstNote;

            if (steady)
            {
                // No glide, bend, slide or modulation moves the note in this range: tuning at every
                // sample would only retune at the first, so the oscillator runs as a block.
                tune (osc.oscillator, firstNote, osc.lastNote);
                osc.oscillator.renderNextBlock (raw + start, end - start);
            }
            else
            {
                for (int i = start; i < end; ++i)
                {
                    tune (osc.oscillator, noteAt (i), osc.lastNote);
                    raw[i] = osc.oscillator.getNextSample();
                }
            }
        }

        // Oscillator 1's value is added before oscillator 2's, as sample by sample. Only the left
        // channel is summed: the filter hands it to the right one.
        for (int o = 0; o < 2; ++o)
        {
            if (! oscOn[o])
                continue;

            const float gain = oscGain[o];
            const float* mGain = mOscGain[o];
            const float* raw = oscSamples[o].get();

            for (int i = start; i < end; ++i)
                left[i] += raw[i] * juce::jlimit (0.0f, 1.5f, gain + mGain[i]) * V[i];
        }

        renderFilter (start, end, filterSettings);
    }

    if (useSub)
    {
        // In stretches of three passes: the tuning and the phases (a chain from sample to sample),
        // the sines (independent per sample, so several run at once), then drive and gain; each
        // value comes from the same operations as sample by sample.
        constexpr int stretch = 64;
        float phases[stretch], fatPhases[stretch], sines[stretch];

        for (int from = start; from < end; from += stretch)
        {
            const int n = juce::jmin (stretch, end - from);

            for (int k = 0; k < n; ++k)
            {
                const int i = from + k;
                const float octaveMod = mSubOct[i] * 12.0f;
                const float p = pitch[i];

                tune (subSine, ((p + subOctaveValue) + slide[i]) + octaveMod, subLastNote);
                subSine.stepPhase();
                phases[k] = subSine.phase;

                if (fat)
                {
                    tune (subFatSine, (((p + subOctaveValue) - 12.0f) + slide[i]) + octaveMod, subFatLastNote);
                    subFatSine.stepPhase();
                    fatPhases[k] = subFatSine.phase;
                }
            }

            if (fat)
                for (int k = 0; k < n; ++k)
                    sines[k] = quillon::SineLFO::sineOfPhase (phases[k]) + quillon::SineLFO::sineOfPhase (fatPhases[k]);
            else
                for (int k = 0; k < n; ++k)
                    sines[k] = quillon::SineLFO::sineOfPhase (phases[k]);

            for (int k = 0; k < n; ++k)
            {
                const int i = from + k;
                const float g = juce::jlimit (0.0f, 1.5f, subGainValue + mSubGain[i]);
                subDrive.externalModulation = mSubDrive[i];
                const float y = subDrive.processSample (sines[k]) * (g * V[i]);
                subLeft[i] = y;
                subRight[i] = y;
            }
        }
    }
}

void Voice808::setFilterAt (int i, const FilterSettings& f) noexcept
{
    // The filter recomputes its terms only for settings that changed.
    const float c = f.mCut[i] * 110.0f + f.cutoff;

    if (! (c == sentCutoffNote))
    {
        sentCutoffNote = c;
        cutoffHzForNote = fastCutoffHz (c);
    }

    filter.setCutoffFrequencyHz (cutoffHzForNote);
    filter.setResonance (juce::jlimit (0.1f, 1.0f, f.mRes[i] + f.resonance));
    filter.setDrive (juce::jlimit (1.0f, 5.0f, f.mDrive[i] + f.drive));
}

bool Voice808::FilterSettings::holdOver (int start, int end) const noexcept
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

void Voice808::renderFilter (int start, int end, const FilterSettings& settings) noexcept
{
    // Both channels of the oscillator layer always carry the same samples (each oscillator adds
    // the same value to both), so the filter's two channels would compute the same states and
    // outputs: one channel is filtered and copied to the other.
    float* samples = oscLeft.get();

    if (settings.holdOver (start, end))
    {
        // Settings that hold over the range are set once; the filter's block call then runs the
        // same per-sample glide step as the loop below.
        setFilterAt (start, settings);
        filter.processMono (samples + start, end - start);
    }
    else
    {
        // The filter's state stays in a local for the loop, off the memory round trip.
        auto state = filter.getState (0);

        for (int i = start; i < end; ++i)
        {
            setFilterAt (i, settings);
            filter.updateSmoothers();
            samples[i] = filter.processSample (samples[i], state);
        }

        filter.setState (0, state);
    }

    std::copy (samples + start, samples + end, oscRight.get() + start);
}

bool Voice808::renderOscillatorsFused (int start, int end, const bool on[2], const float gain[2], const float octave[2],
                                       const float* const mGain[2], const float* const mOctave[2],
                                       const FilterSettings& settings) noexcept
{
    // With an oscillator sounding, the oscillators, their gains and the filter run in one loop:
    // the filter's feedback is a long chain of operations from sample to sample, and the
    // oscillators' work for the next samples proceeds while it waits. Every value comes from the
    // operations of the separate passes, in their order. Silence (the filter's rest path) and
    // the oscillators' rarer states (no table, a gain ramp) take the separate passes.
    if (! (on[0] || on[1]))
        return false;

    for (int o = 0; o < 2; ++o)
        if (on[o] && ! oscillators[o].oscillator.canRead())
            return false;

    const float* notes = pitch.get();
    const float* V = velocityGains.get();
    const float* slide = slideOffsets.get();

    const auto noteAt = [&] (int o, int i) { return ((notes[i] + octave[o]) + slide[i]) + mOctave[o][i] * 12.0f; };
    bool retune[2] {};
    quillon::WavetableOscillator::Reader readers[2] {};

    for (int o = 0; o < 2; ++o)
    {
        if (! on[o])
            continue;

        auto& osc = oscillators[o];
        const float firstNote = noteAt (o, start);

        for (int i = start + 1; i < end && ! retune[o]; ++i)
            retune[o] = ! (noteAt (o, i) == firstNote);

        if (! retune[o])
            tune (osc.oscillator, firstNote, osc.lastNote);

        readers[o] = osc.oscillator.startReading();
    }

    const bool settingsHold = settings.holdOver (start, end);

    if (settingsHold)
        setFilterAt (start, settings);

    float* out = oscLeft.get();
    auto state = filter.getState (0);

    // In stretches: first everything that calls the maths library (the oscillators' new
    // frequencies, the cut-offs' glide targets), then the loop itself, which calls nothing, so the
    // filter's state and the readers stay in registers across it.
    constexpr int stretch = 64;
    double frequencies[2][stretch];
    bool newNote[2][stretch];
    float noteValues[2][stretch], cutoffs[stretch], targets[stretch], resonances[stretch], drives[stretch];
    float lastCutoff = std::numeric_limits<float>::quiet_NaN(), lastTarget = 0.0f;

    for (int from = start; from < end; from += stretch)
    {
        const int n = juce::jmin (stretch, end - from);

        for (int o = 0; o < 2; ++o)
        {
            if (! (on[o] && retune[o]))
                continue;

            // tune() step for step, with the last note followed here.
            float last = oscillators[o].lastNote;

            for (int k = 0; k < n; ++k)
            {
                const float note = noteAt (o, from + k);
                newNote[o][k] = ! (note == last) && std::isfinite (note);
                noteValues[o][k] = note;

                if (newNote[o][k])
                {
                    last = note;
                    frequencies[o][k] = noteToHz (note);
                }
            }
        }

        if (! settingsHold)
        {
            for (int k = 0; k < n; ++k)
            {
                // setFilterAt() with the cut-off's exponential worked out here.
                const int i = from + k;
                const float c = settings.mCut[i] * 110.0f + settings.cutoff;

                if (! (c == sentCutoffNote))
                {
                    sentCutoffNote = c;
                    cutoffHzForNote = fastCutoffHz (c);
                }

                cutoffs[k] = cutoffHzForNote;

                if (! (cutoffs[k] == lastCutoff))
                {
                    lastCutoff = cutoffs[k];
                    lastTarget = filter.cutoffTargetFor (lastCutoff);
                }

                targets[k] = lastTarget;
                resonances[k] = juce::jlimit (0.1f, 1.0f, settings.mRes[i] + settings.resonance);
                drives[k] = juce::jlimit (1.0f, 5.0f, settings.mDrive[i] + settings.drive);
            }
        }

        for (int k = 0; k < n; ++k)
        {
            const int i = from + k;
            float sum = 0.0f;

            for (int o = 0; o < 2; ++o)
            {
                if (! on[o])
                    continue;

                auto& osc = oscillators[o].oscillator;

                if (retune[o] && newNote[o][k])
                {
                    oscillators[o].lastNote = noteValues[o][k];
                    osc.note = noteValues[o][k];
                    osc.frequency = frequencies[o][k];
                    osc.quillon::WavetableOscillator::updatePhaseIncrement();
                }

                sum += readers[o].next (osc.phaseIncrement) * juce::jlimit (0.0f, 1.5f, gain[o] + mGain[o][i]) * V[i];
            }

            if (! settingsHold)
            {
                filter.setCutoffFrequencyHz (cutoffs[k], targets[k]);
                filter.setResonance (resonances[k]);
                filter.setDrive (drives[k]);
            }

            filter.updateSmoothers();
            out[i] = filter.processSample (sum, state);
        }
    }

    filter.setState (0, state);

    for (int o = 0; o < 2; ++o)
        if (on[o])
            oscillators[o].oscillator.stopReading (readers[o]);

    std::copy (out + start, out + end, oscRight.get() + start);
    return true;
}

bool Voice808::mixLayers (juce::AudioBuffer<float>& output, int start, int end) noexcept
{
    const bool useSample = blockUsesSample;
    const bool useSub = blockUsesSub;
    const bool sampleDirect = sampleDirectOut.load (relaxed);
    const bool subDirect = subDirectOut.load (relaxed);

    float* left = output.getWritePointer (0);
    float* right = output.getWritePointer (1);

    // The envelope runs ahead over the range, stopping at the sample where it ends.
    float* levels = masterLevels.get();
    const int stop = start + masterEnvelope.renderSamples (levels + start, end - start, true);

    // Layer by layer over the range, each a vector operation: per sample the same sums in the
    // same order (sample, sub, oscillators), then the envelope.
    using Vectors = juce::FloatVectorOperations;
    const int n = stop - start;

    if (n > 0)
    {
        if (useSample)
        {
            if (sampleDirect)
            {
                Vectors::multiply (sampleDirectLeft + start, levels + start, sampleLeft + start, n);
                Vectors::multiply (sampleDirectRight + start, levels + start, sampleRight + start, n);
            }
            else
            {
                Vectors::add (left + start, sampleLeft + start, n);
                Vectors::add (right + start, sampleRight + start, n);
            }
        }

        if (useSub)
        {
            if (subDirect)
            {
                Vectors::multiply (subDirectLeft + start, levels + start, subLeft + start, n);
                Vectors::multiply (subDirectRight + start, levels + start, subRight + start, n);
            }
            else
            {
                Vectors::add (left + start, subLeft + start, n);
                Vectors::add (right + start, subRight + start, n);
            }
        }

        Vectors::add (left + start, oscLeft + start, n);
        Vectors::add (right + start, oscRight + start, n);
        Vectors::multiply (left + start, levels + start, n);
        Vectors::multiply (right + start, levels + start, n);
    }

    if (useSample && sampleDirect)
        sampleDirectWritten = juce::jmax (sampleDirectWritten, stop);

    if (useSub && subDirect)
        subDirectWritten = juce::jmax (subDirectWritten, stop);

    if (masterEnvelope.isFinished())
    {
        noteStopped (false);
        return false;
    }

    return true;
}

void Voice808::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (outputBuffer.getNumChannels() < 2)
        return;

    const int start = juce::jmax (0, startSample);
    const int end = juce::jmin (startSample + numSamples, maxBlockSize, outputBuffer.getNumSamples());

    if (end <= start)
        return;

    // 1. Pitch (note + glide + bend) and the per-block buffers.
    for (int i = start; i < end; ++i)
        pitch[i] = getNextPitch();

    // The layer switches hold for the whole render, so every pass sees the same layers.
    blockUsesSample = sampleOn.load (relaxed) && sampleSource != nullptr;
    blockUsesSub = subOn.load (relaxed);

    // Only what the passes below do not overwrite is cleared: the buffer of an envelope that does
    // not render, and the sample layer while it is off and keys the ducker. The sub layer is
    // neither mixed nor ducked into anything while it is off; the oscillator layer clears its sum
    // where it adds into one.
    if (! blockUsesSample && sideChainOn.load (relaxed))
    {
        zero (sampleLeft.get(), start, end);
        zero (sampleRight.get(), start, end);
    }

    // 2. to 6. Modulation sources into the matrix rows.
    matrix.clearRoutes (end, start);

    int source = 1;

    for (auto* envelope : { &modEnvelope1, &modEnvelope2 })
    {
        float* buffer = envelope->getOutputBuffer();

        // An envelope that no route reads steps on without computing its values.
        if (! envelope->renderFlag)
            zero (buffer, start, end);
        else if (matrix.readsSource (source))
            envelope->renderSamples (buffer + start, end - start);
        else
            envelope->advance (end - start);

        ++source;
    }

    for (auto& lfo : lfos)
    {
        if (lfo.phasePending.exchange (false))
        {
            const float phase = lfo.phaseOffset.load (relaxed);
            lfo.oscillator.phase = phase;
            lfo.oscillator.startPhase = phase;
        }
    }

    lockLfoPhases (start);
    renderLfos (start, end);
    matrix.addRoutes (end, start);

    // 7. The layers, per sample.
    renderLayers (start, end);

    // 8. Side-chain ducking keyed by the sample layer.
    if (sideChainOn.load (relaxed))
    {
        // The two duckers always hold the same settings and hear the same key, so they make the
        // same gain: one computes it for both layers.
        oscillatorDucker.processDucking (oscLeft.get(), oscRight.get(), subLeft.get(), subRight.get(),
                                         sampleLeft.get(), sampleRight.get(), start, end);
    }

    // 9. Final mix under the master envelope; the voice stops itself when the envelope ends.
    mixLayers (outputBuffer, start, end);
}
