/*
 * Renders the instrument's voice in a fixed order for each block. It fills a pitch buffer from the
 * glide and bend ramps and latches which of the sample and sub layers are on. It then renders the
 * modulation envelopes and LFOs into the matrix rows and runs the sample, oscillator and sub
 * layers over the range with shared velocity gains and slide offsets. Side-chain ducking keyed by
 * the sample layer comes next. The mixer then sums the layers under the master envelope, whose end
 * stops the voice. Every per-sample buffer holds maxBlockSize floats, and a render never reaches
 * past that index.
 */
#include "engine/voice/Voice808.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

void allocate (juce::HeapBlock<float, true>& block)
{
    // calloc zero-fills, so a buffer read before anything writes to it holds silence.
    block.calloc ((size_t) Voice808::maxBlockSize);
}

void zero (float* data, int start, int end) noexcept
{
    // An empty or reversed range writes nothing.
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
    // Each per-sample buffer of the voice is allocated here, once, at construction.
    for (auto* block : { &pitch, &masterLevels, &velocityGains, &slideOffsets,
                         &sampleLeft, &sampleRight, &oscLeft, &oscRight,
                         &subLeft, &subRight, &sampleDirectLeft, &sampleDirectRight,
                         &subDirectLeft, &subDirectRight })
        allocate (*block);

    for (auto* env : { &masterEnvelope, &slideEnvelope, &modEnvelope1, &modEnvelope2 })
        env->setTempo (&tempo);

    // Both mod envelopes start with rendering on; renderModulationSources zeroes the buffer of one
    // whose flag is off.
    modEnvelope1.renderFlag = true;
    modEnvelope2.renderFlag = true;

    // Source 0 stays null; 1 and 2 are the mod envelopes' outputs and 3 and 4 the two LFO buffers.
    // renderModulationSources counts envelope sources from 1 in this same order, so the two must
    // stay in step.
    sourceTable[0] = nullptr;
    sourceTable[1] = modEnvelope1.getOutputBuffer();
    sourceTable[2] = modEnvelope2.getOutputBuffer();
    sourceTable[3] = lfos.getBuffer (0);
    sourceTable[4] = lfos.getBuffer (1);
    matrix.setSourceTable (sourceTable);

    // The source is pointed at this voice's own sampleRetrigger flag, which voice finding and
    // noteStarted set.
    if (sampleSource != nullptr)
        sampleSource->setRetriggerFlag (sampleRetrigger);

    filter.prepare (44100.0);
    filter.setMode (quillon::LadderFilter::Mode::LPF24);

    // The qualified call runs this class's version during construction, giving every part a rate
    // of 44100 Hz until the real rate arrives.
    Voice808::setCurrentSampleRate (44100.0);
}

Voice808::~Voice808() = default;

//==============================================================================
void Voice808::setWavetables (quillon::Wavetable* osc1, quillon::Wavetable* osc2,
                              quillon::Wavetable* lfo1, quillon::Wavetable* lfo2)
{
    oscillators[0].oscillator.setWavetable (osc1);
    oscillators[1].oscillator.setWavetable (osc2);
    lfos.setWavetables (lfo1, lfo2);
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
    // An out-of-range destination is ignored; an out-of-range row falls back to row 0.
    if (juce::isPositiveAndBelow ((int) destination, (int) numDestinations))
        destinationRows[destination].store (juce::isPositiveAndBelow (row, quillon::ModulationMatrix::numRows) ? row : 0);
}

//==============================================================================
void Voice808::setSampleFollowPitch (float v) noexcept
{
    if (sampleSource != nullptr)
        sampleSource->setFollowPitch (isOn (v));
}

void Voice808::setSampleLoop (float v) noexcept
{
    if (sampleSource != nullptr)
        sampleSource->setLoop (isOn (v));
}

void Voice808::setFilterCutoffHz (float hz) noexcept
{
    // Hz become a note number: 440 Hz gives 12 × 8.7814 − 36.3763 ≈ 69.0. Zero, negative and
    // non-finite values are ignored.
    if (std::isfinite (hz) && hz > 0.0f)
        cutoffNote.store (12.0f * std::log2 (hz) - 36.3763f, relaxed);
}

void Voice808::setOscillatorOn (int index, float v) noexcept
{
    if (juce::isPositiveAndBelow (index, 2))
        oscillators[index].on.store (isOn (v), relaxed);
}

void Voice808::setOscillatorOctave (int index, float octaves) noexcept
{
    // Octaves are stored as semitones: 1 becomes 12 and −2 becomes −24.
    if (juce::isPositiveAndBelow (index, 2) && std::isfinite (octaves))
        oscillators[index].octave.store (12.0f * octaves, relaxed);
}

void Voice808::setOscillatorGainDecibels (int index, float dB) noexcept
{
    // NaN is ignored; at or below −48 dB the gain is 0, and −6 dB gives about 0.501.
    if (juce::isPositiveAndBelow (index, 2) && ! std::isnan (dB))
        oscillators[index].gain.store (dB > -48.0f && std::isfinite (dB) ? std::pow (10.0f, 0.05f * dB) : 0.0f, relaxed);
}

void Voice808::setSideChainOn (float v) noexcept
{
    const bool on = isOn (v);
    sideChainOn.store (on, relaxed);
    // The duckers' switches are set directly as well, beside the atomic the render reads.
    oscillatorDucker.enabled = on;
    subDucker.enabled = on;
}

void Voice808::setSideChainRelease (float ms) noexcept
{
    // Zero, negative and non-finite release times leave both duckers unchanged.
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

//==============================================================================
void Voice808::setCurrentSampleRate (double newRate)
{
    // Checked here too, so an invalid rate changes neither the base ramps nor any part below.
    if (! (newRate > 0.0))
        return;

    quillon::OrbMPESynthesiserVoice::setCurrentSampleRate (newRate);

    masterEnvelope.setSampleRate (newRate);
    slideEnvelope.setSampleRate (newRate);
    subSine.setSampleRate (newRate);
    subFatSine.setSampleRate (newRate);

    filter.prepare (newRate);
    oscillatorRenderer.forgetCutoff();

    modEnvelope1.setSampleRate (newRate);
    modEnvelope2.setSampleRate (newRate);

    for (auto& osc : oscillators)
        osc.oscillator.setSampleRate (newRate);

    lfos.setSampleRate (newRate);

    oscillatorDucker.prepareRamps ((float) newRate);
    subDucker.prepareRamps ((float) newRate);
}

// Only the mixer's direct outputs are cleared; the argument is unused.
void Voice808::clearBuffers (int) noexcept
{
    // The layer buffers are the voice's own and every render fills what it reads.
    mixer.clearDirectOuts();
}

//==============================================================================
void Voice808::noteStarted()
{
    // Read once here and used by both the sample retrigger and the slide envelope below.
    const bool legato = isKeyDown();

    startGlide();

    if (sampleSource != nullptr)
        sampleSource->startNote();

    // A legato note asks for a sample restart when samplePortaRetrigger is on; the stopped branch
    // below clears the request again, because it restarts the sample outright.
    if (legato && samplePortaRetrigger.load (relaxed))
        sampleRetrigger = true;

    // Only on a legato note does the slide envelope continue from its present value.
    if (auto* model = slideEnvelope.getEnvelope())
        model->continueFromCurrentValue = legato;

    for (auto* env : { &masterEnvelope, &modEnvelope1, &modEnvelope2 })
        if (auto* model = env->getEnvelope())
            model->startFromPointLevels = false;

    // Only the first note and a note after a hard stop reset the oscillator and sub phases, the
    // sample and the LFOs. A note that follows a tail-off leaves the running phases alone.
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

        lfos.restart();
    }

    // The envelopes start after the resets above, so they begin with the phases already set.
    for (auto* env : { &masterEnvelope, &slideEnvelope, &modEnvelope1, &modEnvelope2 })
        env->noteOn();
}

void Voice808::noteStopped (bool allowTailOff)
{
    // A tail-off releases the master and mod envelopes but not the slide envelope. The voice keeps
    // sounding until mixLayers sees the master envelope finish, and stopped stays false so the
    // next note keeps its phases.
    if (allowTailOff)
    {
        stopped = false;
        masterEnvelope.noteOff();
        modEnvelope1.noteOff();
        modEnvelope2.noteOff();
        return;
    }

    // A hard stop drops JUCE's note and clears the matrix routes over the whole buffer, so no
    // modulation is left over for the next note.
    stopped = true;
    clearCurrentNote();
    matrix.clearRoutes (maxBlockSize, 0);
}

//==============================================================================
const float* Voice808::rowFor (Destination destination) const noexcept
{
    // A row that holds no route falls back to the no-modulation row.
    const int row = destinationRows[destination].load (relaxed);
    return matrix.isInUse (row) ? matrix.getRow (row)
                                : matrix.getRow (quillon::ModulationMatrix::noModulationRow);
}

//==============================================================================
void Voice808::renderModulationSources (int start, int end) noexcept
{
    // Routes are cleared over the range first, because addRoutes below adds into them.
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

        // The index moves on even when an envelope is skipped, so envelope 2 stays source 2.
        ++source;
    }

    lfos.render (start, end, hostPosition, currentSampleRate, matrix);
    // Added only after the LFOs have rendered, so the routes read the LFO buffers of this range.
    matrix.addRoutes (end, start);
}

const float* Voice808::renderVelocityGains (int start, int end) noexcept
{
    float* V = velocityGains.get();

    // With velocity off, every gain is 1 and the velocity ramp does not advance.
    if (velocityOn.load (relaxed))
        for (int i = start; i < end; ++i)
            V[i] = getNextVelocityGain();
    else
        std::fill (V + start, V + end, 1.0f);

    return V;
}

void Voice808::renderLayers (int start, int end) noexcept
{
    const float* rows[numDestinations];

    // Each destination's row is resolved once per block, not per sample.
    for (int d = 0; d < numDestinations; ++d)
        rows[d] = rowFor ((Destination) d);

    // The layers keep no state in common, so each runs over the whole range in its own pass; the
    // velocity gain and the slide they share are computed first.
    pitchSlide.render (slideAmount.load (relaxed), slideOffsets.get(), start, end);
    const VoiceLayerInputs inputs { start, end, pitch.get(), renderVelocityGains (start, end), slideOffsets.get(),
                                    rows, matrix.getRow (quillon::ModulationMatrix::noModulationRow) };

    // blockUsesSample is true only when sampleSource is set, so the dereference needs no further
    // check.
    if (blockUsesSample)
        sampleRenderer.render (*sampleSource, inputs, sampleLeft.get(), sampleRight.get());

    oscillatorRenderer.render (inputs, oscLeft.get(), oscRight.get());

    if (blockUsesSub)
        subRenderer.render (inputs, subLeft.get(), subRight.get());
}

bool Voice808::mixLayers (juce::AudioBuffer<float>& output, int start, int end) noexcept
{
    // The envelope runs ahead over the range, stopping at the sample where it ends.
    float* levels = masterLevels.get();
    // For example, with start 0 and end 256 and an envelope that ends after 100 samples, stop is
    // 100 and only the first 100 samples are mixed.
    const int stop = start + masterEnvelope.renderSamples (levels + start, end - start, true);

    mixer.mix (output.getWritePointer (0), output.getWritePointer (1), levels, start, stop,
               { sampleLeft, sampleRight, blockUsesSample, sampleDirectOut.load (relaxed) },
               { subLeft, subRight, blockUsesSub, subDirectOut.load (relaxed) }, oscLeft, oscRight);

    // The finished envelope leads to a hard stop, so the next note resets phases and restarts the
    // sample.
    if (masterEnvelope.isFinished())
    {
        noteStopped (false);
        return false;
    }

    return true;
}

void Voice808::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // An output with fewer than two channels gets nothing written to it.
    if (outputBuffer.getNumChannels() < 2)
        return;

    // A negative start is clamped to 0. end is the smallest of startSample + numSamples,
    // maxBlockSize and the buffer's length, so nothing is written past either buffer.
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
        // The ducker reads the sample buffers as its key, so they must hold silence rather than
        // the last block's sound.
        zero (sampleLeft.get(), start, end);
        zero (sampleRight.get(), start, end);
    }

    // 2. to 6. Modulation sources into the matrix rows.
    renderModulationSources (start, end);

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
