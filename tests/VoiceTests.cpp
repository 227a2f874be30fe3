/*
 * Exercises the 808 voice and its synthesiser with GoogleTest, in two layers. ProbeRig puts a
 * PitchProbe voice, which makes no sound and records the pitch and velocity gain the voice base
 * yields per sample, into a Synth808 to check glides, the pitch wheel, returns to held keys, the
 * sustain pedal and the note store. The note store is also compared event by event with JUCE's own
 * MPEInstrument. VoiceRig binds a real Voice808 to envelope models, wavetables and a
 * ConstantSampleSource, and renders audio that is checked for pitch, envelope timing, block-size
 * independence, ducking, filtering, modulation routes and LFO sync. ProbeRig event times count
 * from the start of each render call, while VoiceRig event times count from the rig's first
 * render, so repeated VoiceRig calls continue one timeline.
 */
#include "core/BPMAndTimeSignature.h"
#include "engine/samples/SamplePlayer.h"
#include "engine/samples/SampleSlot.h"
#include "engine/voice/Synth808.h"
#include "engine/voice/Voice808.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

//==============================================================================
using vorlune::test::TimedMessage;

// Each helper stamps a message with its sample position and puts it on MIDI channel 1, the lowest
// channel of the legacy range both rigs enable; the note-on velocity is cast to 8 bits, so callers
// keep it within 0 to 127.
TimedMessage on (int sample, int note, int velocity = 100) { return { sample, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) }; }
TimedMessage off (int sample, int note) { return { sample, juce::MidiMessage::noteOff (1, note) }; }
// The value is the raw 14-bit wheel position, 0 to 16383, with 8192 as the centre.
TimedMessage bend (int sample, int value) { return { sample, juce::MidiMessage::pitchWheel (1, value) }; }

/** Frequency at each rising zero crossing (from the interval since the previous one); crossing
    times are interpolated linearly. Good for a clean sine. */
std::vector<std::pair<double, double>> crossingFrequencies (const float* x, int n, double sampleRate)
{
    // Pairs of (time in samples, frequency in Hz), each stamped at the mid-point between two
    // consecutive rising crossings, so k crossings give k - 1 pairs and fewer than two crossings
    // give an empty list.
    std::vector<std::pair<double, double>> result;
    // A negative time marks that no crossing has been seen yet; interpolated crossing times are
    // never below 0, so the sentinel cannot collide with a real crossing.
    double last = -1.0;

    for (int i = 1; i < n; ++i)
    {
        // Only a rise from below zero to zero or above counts, so a signal that sits exactly at
        // zero, such as silence, never crosses.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation between samples i - 1 and i: with x[i-1] = -0.25 and x[i] =
            // 0.75 the fraction is 0.25 / 1.0, so the crossing lies at i - 0.75. The divisor
            // cannot be zero because x[i-1] is negative and x[i] is not.
            const double t = (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);

            // Example: crossings at 100.0 and 209.0 at 48000 Hz give 48000 / 109, about 440.4 Hz,
            // stamped at sample 154.5.
            if (last >= 0.0)
                result.push_back ({ 0.5 * (t + last), sampleRate / (t - last) });

            last = t;
        }
    }

    return result;
}

double frequencyNear (const std::vector<std::pair<double, double>>& f, double sample)
{
    // An empty list leaves best at 0 Hz, far from any frequency the tests expect.
    double best = 0.0, distance = 1.0e30;

    for (const auto& [t, hz] : f)
    {
        // The strict comparison keeps the earlier of two pairs that lie at the same distance.
        if (std::abs (t - sample) < distance)
        {
            distance = std::abs (t - sample);
            best = hz;
        }
    }

    return best;
}

//==============================================================================
/** A voice that records its pitch and velocity gain at every rendered sample, to test the note
    handling without any sound. */
class PitchProbe : public quillon::OrbMPESynthesiserVoice
{
public:
    // Indexed by sample within the current ProbeRig::render call; render fills both with NaN
    // first, so a sample the probe never reached reads as NaN.
    std::vector<float> pitchAt, gainAt;
    // Start of the current block within the render call, set by ProbeRig before each synth block.
    juce::int64 blockOffset = 0;
    int starts = 0, releases = 0, lastStartedNote = -1;
    // The voice base's sampleRetrigger flag as it stood at each note start, one entry per start.
    std::vector<bool> retriggerAtStart;

    // Every note start, including a legato note and a return to a held key, starts the base's
    // glide, marks the voice as playing and is counted.
    void noteStarted() override
    {
        retriggerAtStart.push_back (sampleRetrigger);
        startGlide();
        stopped = false;
        ++starts;
        lastStartedNote = currentlyPlayingNote.initialNote;
    }

    // A release with tail-off is only counted and the voice keeps its note; a hard stop marks the
    // voice stopped and clears the note at once.
    void noteStopped (bool allowTailOff) override
    {
        if (allowTailOff)
        {
            ++releases;
            return;
        }

        stopped = true;
        clearCurrentNote();
    }

    void notePressureChanged() override {}
    void notePitchbendChanged() override {}
    void noteTimbreChanged() override {}
    void noteKeyStateChanged() override {}

    // Reads one pitch and one velocity gain per sample in [start, start + n); for samples beyond
    // the recorded length the base is not asked for a value. No audio is written, so the buffer is
    // left as it was.
    void renderNextBlock (juce::AudioBuffer<float>&, int start, int n) override
    {
        for (int i = start; i < start + n; ++i)
        {
            // Position in the whole render call: the block's offset plus the index inside the
            // block.
            const auto t = (size_t) (blockOffset + i);

            if (t < pitchAt.size())
            {
                pitchAt[t] = getNextPitch();
                gainAt[t] = getNextVelocityGain();
            }
        }
    }

    using quillon::OrbMPESynthesiserVoice::renderNextBlock;
};

// A Synth808 with a single PitchProbe voice, in legacy mode with legato retriggering and returns
// to held keys, so note handling can be measured without audio.
struct ProbeRig
{
    // The default bend range of 12 makes the wheel's full travel span -12 to +12 semitones, which
    // the wheel test relies on; the portamento time is in seconds.
    explicit ProbeRig (double rate, float portamentoSeconds = 0.1f, int bendRange = 12)
        : sampleRate (rate)
    {
        // Legacy mode on channels 1 to 16 (JUCE's Range excludes its end) with a 48-semitone
        // range; the constructor replaces that range with bendRange a few lines later.
        synth.enableLegacyMode (48, juce::Range<int> (1, 17));
        synth.retriggerByLegato = true;
        synth.setAlwaysReturnToHeld (true);
        // The rig keeps a plain pointer to the probe so the tests can read its records after it is
        // added to the synth.
        probe = new PitchProbe();
        synth.addOrbVoice (probe);
        synth.setLegacyModePitchbendRange (bendRange);
        synth.setPortamentoTime (portamentoSeconds);
        // Glide and wheel ramp lengths in samples follow from this rate, e.g. a 0.1 s portamento
        // is 4800 samples at 48000 Hz.
        synth.setCurrentPlaybackSampleRate (rate);
    }

    // Each call starts a new recording: the arrays are refilled with NaN and event times count
    // from the start of this call, while the synth and probe keep their state from earlier calls.
    void render (int numSamples, const std::vector<TimedMessage>& events, int blockSize = 256)
    {
        probe->pitchAt.assign ((size_t) numSamples, std::numeric_limits<float>::quiet_NaN());
        probe->gainAt.assign ((size_t) numSamples, std::numeric_limits<float>::quiet_NaN());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        // The synth always writes at offset 0 of the scratch block; the probe maps that back onto
        // the call's timeline through blockOffset, which is set before each synth call.
        vorlune::test::forEachBlock (numSamples, blockSize, [&] (int pos, int n) {
            vorlune::test::fillBlockMidi (midi, events, pos, n);
            probe->blockOffset = pos;
            synth.renderNextBlock (block, midi, 0, n);
        });
    }

    double sampleRate;
    Synth808 synth;
    PitchProbe* probe = nullptr;
};

//==============================================================================
/** A sample layer that plays a constant level and records the notes it is asked for. */
class ConstantSampleSource : public quillon::VoiceSampleSource
{
public:
    // The voice hands over its retrigger flag; restart clears it through this pointer, so the flag
    // reads false once the layer has been restarted.
    void setRetriggerFlag (bool& flag) override { retrigger = &flag; }
    void startNote() override { ++noteStarts; }
    void restart() override
    {
        ++restarts;
        if (retrigger != nullptr)
            *retrigger = false;
    }
    bool followsPitch() const override { return follow; }
    float getRootNote() const override { return 60.0f; }
    void setFollowPitch (bool shouldFollow) override { follow = shouldFollow; }
    void setLoop (bool) override {}

    // Writes the constant level to both channels over [start, end) and keeps the note asked for at
    // the last sample, so after a render lastNote holds the pitch the voice gave the layer at the
    // end of the block.
    void render (const float* notes, float* left, float* right, int start, int end) override
    {
        for (int i = start; i < end; ++i)
        {
            left[i] = right[i] = level;
            lastNote = notes[i];
        }
    }

    bool* retrigger = nullptr;
    bool follow = true;
    float level = 1.0f;
    float lastNote = 0.0f;
    int noteStarts = 0, restarts = 0;
};

/** A voice in a synthesiser with the models it binds to, set up the way the processor does. Only
    the sub is on at first, at 0 dB. */
struct VoiceRig
{
    // Sets up legacy mode, then a Voice808 bound to the rig's tempo, envelope models, wavetables
    // and constant sample source, then neutral layer settings: the sub on at 0 dB, the filter wide
    // open and no resonance.
    explicit VoiceRig (double rate, float portamentoSeconds = 0.1f)
        : sampleRate (rate)
    {
        synth.enableLegacyMode (48, juce::Range<int> (1, 17));
        synth.retriggerByLegato = true;
        synth.setAlwaysReturnToHeld (true);

        // The voice reads the rig's own source, so tests set its level and read lastNote through
        // rig.sampleSource.
        voice = new Voice808 (tempo, &sampleSource);
        synth.addOrbVoice (voice);

        // The envelopes and wavetables are the rig's own members, so a test changes them through
        // rig.master, rig.osc1Table and so on.
        voice->setEnvelopes (&master, &slide, &mod1, &mod2);
        voice->setWavetables (&osc1Table, &osc2Table, &lfo1Table, &lfo2Table);

        synth.setLegacyModePitchbendRange (12);
        synth.setPortamentoTime (portamentoSeconds);
        synth.setCurrentPlaybackSampleRate (rate);

        voice->setSubOn (1.0f);
        voice->setSubGainDecibels (0.0f);
        voice->setSubDrive (1.0f);
        voice->setSampleDrive (1.0f);
        voice->setSampleGainDecibels (0.0f);
        voice->setFilterCutoffHz (20000.0f);
        voice->setFilterResonance (0.0f);
        voice->setFilterDrive (1.0f);
        voice->setOscillatorGainDecibels (0, 0.0f);
        voice->setOscillatorGainDecibels (1, 0.0f);
        voice->setSideChainRelease (100.0f);
        // Tests that turn the side-chain on set their own threshold.
        voice->setSideChainThreshold (0.0f);
    }

    /** Renders on from where the last call stopped; channels 0 and 1 are the output, 2 and 3 the
        sample and sub direct outs (left). Every output block starts at prefill. */
    juce::AudioBuffer<float> render (int numSamples, const std::vector<TimedMessage>& events = {},
                                     int blockSize = 512, float prefill = 0.0f)
    {
        // Four channels: main left and right, then the sample and sub direct outs; cleared so that
        // a layer that writes nothing reads as 0.
        juce::AudioBuffer<float> out (4, numSamples);
        out.clear();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        vorlune::test::forEachBlock (numSamples, blockSize, [&] (int pos, int n) {
            // Resizes the scratch block to the current step without reallocating, so a short last
            // step renders exactly n samples.
            block.setSize (2, n, false, false, true);

            // Prefill shows how the voice treats what is already in the buffer: the master
            // envelope test fills 1.0 and reads back 1.0 times the envelope.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), prefill, n);

            // Events are looked up on the rig's running timeline (pos + rendered), so a test can
            // pass the same absolute note list on every call, as the late-routing test does.
            vorlune::test::fillBlockMidi (midi, events, pos + rendered, n);
            // The voice's internal buffers are cleared for n samples before each synth call, so
            // the direct outs read just after it hold only this block's output.
            voice->clearBuffers (n);
            synth.renderNextBlock (block, midi, 0, n);

            out.copyFrom (0, pos, block, 0, 0, n);
            out.copyFrom (1, pos, block, 1, 0, n);
            out.copyFrom (2, pos, voice->getSampleDirectOut (0), n);
            out.copyFrom (3, pos, voice->getSubDirectOut (0), n);
        });

        // Advanced after the whole call so that later calls continue the timeline.
        rendered += numSamples;
        return out;
    }

    double sampleRate;
    juce::int64 rendered = 0;
    quillon::BPMAndTimeSignature tempo;
    // These models are declared before synth and voice, so they are built before the constructor
    // binds them.
    quillon::EnvelopeStages master { "mEnState", quillon::EnvelopeStages::adsrShape };
    quillon::EnvelopeStages slide { "pSlideState", quillon::EnvelopeStages::slideShape };
    quillon::EnvelopeStages mod1 { "mEnv1", quillon::EnvelopeStages::adsrShape };
    quillon::EnvelopeStages mod2 { "mEnv2", quillon::EnvelopeStages::adsrShape };
    quillon::Wavetable osc1Table { "osc1Wave" }, osc2Table { "osc2Wave" }, lfo1Table { "lfo1WT" }, lfo2Table { "lfo2WT" };
    ConstantSampleSource sampleSource;
    Synth808 synth;
    Voice808* voice = nullptr;
};

// The -200 dB floor keeps silence finite, so a difference of two levels stays finite too.
float rmsDb (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    return juce::Decibels::gainToDecibels (vorlune::test::rms (b, channel, start, n), -200.0f);
}

//==============================================================================
// Note handling, measured on the pitch the voice base produces per sample.
//==============================================================================
class NoteHandlingTest : public ::testing::TestWithParam<double>
{};

TEST_P (NoteHandlingTest, LegatoGlidesLinearlyOverThePortamentoTimeAndReturnsToTheHeldKey)
{
    const double sr = GetParam();
    ProbeRig rig (sr, 0.1f);
    const int glide = (int) std::floor (0.1 * sr);
    // At 48000 Hz the glide lasts 4800 samples: E is pressed at 2000, released at 11600 and C at
    // 21200, and the render runs 1000 samples past that.
    const int eOn = 2000, eOff = eOn + 2 * glide, cOff = eOff + 2 * glide;

    rig.render (cOff + 1000, { on (0, 48), on (eOn, 52), off (eOff, 52), off (cOff, 48) });
    const auto& p = rig.probe->pitchAt;

    EXPECT_FLOAT_EQ (p[10], 48.0f) << "first note jumps to its pitch";
    EXPECT_FLOAT_EQ (p[(size_t) eOn - 1], 48.0f) << "C holds before E";

    // Each sample of the glide moves by 4 / glide semitones.
    for (int k : { 1, glide / 4, glide / 2, (3 * glide) / 4 })
        EXPECT_NEAR (p[(size_t) (eOn + k - 1)], 48.0 + 4.0 * k / glide, 2.0e-3) << "glide up, sample " << k;

    // Sample eOn + k - 1 is already k steps up, because the note-on sample takes the first step;
    // at 48000 Hz, k = 1200 expects 49.0 at eOn + 1199, and eOn + glide lies past the last step.
    EXPECT_FLOAT_EQ (p[(size_t) (eOn + glide)], 52.0f) << "glide ends on E after the portamento time";

    for (int k : { glide / 2 })
        EXPECT_NEAR (p[(size_t) (eOff + k - 1)], 52.0 - 4.0 * k / glide, 2.0e-3) << "glide back to the held C";

    // The return glide also lasts one portamento time; 10 samples past it the pitch must be
    // exactly C.
    EXPECT_FLOAT_EQ (p[(size_t) (eOff + glide + 10)], 48.0f) << "back on C";
    // The count relies on a return to a held key being a new start, which setAlwaysReturnToHeld in
    // the rig provides.
    EXPECT_EQ (rig.probe->starts, 3) << "C, E and the return to C";
    // Both releases must arrive with tail-off, the only kind the probe counts.
    EXPECT_EQ (rig.probe->releases, 2) << "E released when it was let go, C at the end";
    EXPECT_EQ (rig.probe->lastStartedNote, 48);
}

TEST_P (NoteHandlingTest, PitchWheelMapsOverTheRangeAndRampsIn20Ms)
{
    const double sr = GetParam();
    // The ramp is 960 samples at 48000 Hz; the check at ramp / 2 - 1 expects half the bend and the
    // one at ramp the whole bend.
    const int ramp = (int) std::floor (0.02 * sr);

    struct Case
    {
        int value;
        double semitones;
    };

    // The wheel maps value / 16383 linearly onto -12 to +12 semitones: 16383 gives +12, 0 gives
    // -12, and the centre 8192 gives (8192/16383 - 0.5) x 24 = 12/16383, a hair above zero.
    for (const auto c : { Case { 16383, 12.0 }, Case { 0, -12.0 }, Case { 8192, 12.0 / 16383.0 } })
    {
        // A fresh rig for each case, so no earlier bend carries over.
        ProbeRig rig (sr);
        rig.render (1000 + 2 * ramp, { on (0, 60), bend (1000, c.value) });
        const auto& p = rig.probe->pitchAt;

        EXPECT_NEAR (p[(size_t) (1000 + ramp / 2 - 1)], 60.0 + 0.5 * c.semitones, 1.0e-3) << "half-way, wheel " << c.value;
        EXPECT_NEAR (p[(size_t) (1000 + ramp)], 60.0 + c.semitones, 1.0e-4) << "after 20 ms, wheel " << c.value;
    }
}

TEST_P (NoteHandlingTest, HeldBendIsNotCountedTwiceAtTheStartOfALegatoGlide)
{
    const double sr = GetParam();
    ProbeRig rig (sr, 0.05f);
    const int glide = (int) std::floor (0.05 * sr);

    // Bend +2 semitones (range 12) held through three legato notes.
    const int bendValue = 8192 + (int) std::lround (2.0 / 12.0 * 8191.5);
    // bendValue = 8192 + 1365 = 9557, so b = (9557/16383 - 0.5) x 24, about 2.0004 semitones
    // rather than exactly 2.
    const double b = ((double) bendValue / 16383.0 - 0.5) * 24.0;
    // The legato notes are a semitone apart, so each glide step is 1 / glide semitone; at 48000 Hz
    // glide is 2400 samples and t2 is 8800.
    const int t1 = 4000, t2 = t1 + 2 * glide;

    // Semitone steps: a double-counted bend (+2) would start each glide above its target.
    rig.render (t2 + 2 * glide, { on (0, 48), bend (100, bendValue), on (t1, 49), on (t2, 50) });
    const auto& p = rig.probe->pitchAt;

    EXPECT_NEAR (p[(size_t) t1 - 1], 48.0 + b, 1.0e-3) << "bent C";
    // The first glide sample is one step above the bent C, not a whole bend above it.
    EXPECT_NEAR (p[(size_t) t1], 48.0 + b + 1.0 / glide, 1.0e-3) << "the glide starts where the bent pitch was";
    EXPECT_NEAR (p[(size_t) (t2 - 1)], 49.0 + b, 1.0e-3) << "the glide ends on the bent note";
    EXPECT_NEAR (p[(size_t) t2], 49.0 + b + 1.0 / glide, 1.0e-3) << "second legato note starts from the bent pitch";

    float highest = 0.0f;

    // Scans from the first legato note to the end, through both glides and the held last note.
    for (size_t i = (size_t) t1; i < p.size(); ++i)
        highest = juce::jmax (highest, p[i]);

    EXPECT_LE (highest, 50.0 + b + 1.0e-3) << "no legato note overshoots its bent target";
}

// The floored glide and ramp lengths differ at each rate, e.g. 4410, 4800 and 9600 samples for a
// 0.1 s glide.
INSTANTIATE_TEST_SUITE_P (SampleRates, NoteHandlingTest, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (NoteHandling, ReleasingAKeyThatIsNotSoundingResendsTheNewestHeldKey)
{
    // Zero portamento, so each pitch change is a jump and can be read at a single sample.
    ProbeRig rig (48000.0, 0.0f);
    rig.render (8000, { on (0, 48), on (1000, 52), on (2000, 55), off (3000, 55), off (4000, 48) });
    const auto& p = rig.probe->pitchAt;

    EXPECT_FLOAT_EQ (p[2500], 55.0f) << "G sounds";
    EXPECT_FLOAT_EQ (p[3500], 52.0f) << "releasing G returns to E";
    // C is not sounding when it is released, yet the newest held key, E, is started again; that is
    // the fifth start.
    EXPECT_FLOAT_EQ (p[4500], 52.0f) << "releasing C keeps E's pitch";
    EXPECT_EQ (rig.probe->starts, 5) << "C, E, G, return to E, E re-sent";
    // Only E is still held after G and C have been let go.
    EXPECT_EQ (rig.synth.getOrbInstrument().getNumHeldKeys(), 1);
    EXPECT_EQ (rig.synth.getOrbInstrument().getHeldKey (0), 52);
}

TEST (NoteHandling, HeldKeysAreCountedOnceAndSeqResetEndsThePhrase)
{
    ProbeRig rig (48000.0, 0.1f);
    auto& instrument = rig.synth.getOrbInstrument();

    // The second note-on of key 60 must not add a second held entry.
    rig.render (3000, { on (0, 60), on (1000, 60) });
    EXPECT_EQ (instrument.getNumHeldKeys(), 1) << "a repeated key is held once";
    EXPECT_TRUE (instrument.keyDown);

    // Event times count from this call, so the release lands at sample 10 of it.
    rig.render (1000, { off (10, 60) });
    EXPECT_EQ (instrument.getNumHeldKeys(), 0) << "one release removes it";
    EXPECT_FALSE (instrument.keyDown);

    // The sequencer switch forgets the held keys: the next key starts a new phrase (no glide).
    rig.render (1000, { on (0, 40) });
    // Called between renders, outside any audio block.
    rig.synth.clearHeldNotes();
    rig.render (1000, { on (0, 64) });
    // With 0.1 s portamento a glide from 40 would still be close to 40 one sample in, so exactly
    // 64 means a new phrase.
    EXPECT_FLOAT_EQ (rig.probe->pitchAt[1], 64.0f) << "no legato after the reset";

    // All-notes-off drops JUCE's notes without note-offs; the held keys go with them.
    rig.render (1000, { { 0, juce::MidiMessage::allNotesOff (1) }, on (500, 40) });
    EXPECT_EQ (instrument.getNumHeldKeys(), 1) << "only the key pressed after all-notes-off";
    EXPECT_FLOAT_EQ (rig.probe->pitchAt[501], 40.0f) << "a new phrase: no glide from 64";
}

TEST (NoteHandling, VoiceFindingSetsTheSampleRetriggerFromLegato)
{
    ProbeRig rig (48000.0);
    // C, then legato E, E released so C returns, C released, and finally D pressed with nothing
    // held.
    rig.render (4000, { on (0, 48), on (1000, 52), off (2000, 52), off (2500, 48), on (3000, 50) });

    // Only a note that starts with no key held leaves the retrigger flag set.
    const std::vector<bool> expected { true, false, false, true };
    EXPECT_EQ (rig.probe->retriggerAtStart, expected) << "first note, legato, return, new phrase";
}

/** Writes down every note event an instrument tells, with the note's whole state. */
struct NoteEventLog : public juce::MPEInstrument::Listener
{
    std::vector<std::string> events;

    // Every field, with the 14-bit values and the total bend to four decimals, goes into one
    // string, so comparing the logs compares whole note states in order.
    void log (const char* kind, const juce::MPENote& n)
    {
        events.push_back (juce::String::formatted ("%s ch%d key%d state%d vel%d bend%d press%d timbre%d off%d total%.4f",
                                                   kind, (int) n.midiChannel, (int) n.initialNote, (int) n.keyState,
                                                   n.noteOnVelocity.as14BitInt(), n.pitchbend.as14BitInt(),
                                                   n.pressure.as14BitInt(), n.timbre.as14BitInt(),
                                                   n.noteOffVelocity.as14BitInt(), n.totalPitchbendInSemitones)
                              .toStdString());
    }

    void noteAdded (juce::MPENote n) override { log ("added", n); }
    void notePressureChanged (juce::MPENote n) override { log ("pressure", n); }
    void notePitchbendChanged (juce::MPENote n) override { log ("bend", n); }
    void noteTimbreChanged (juce::MPENote n) override { log ("timbre", n); }
    void noteKeyStateChanged (juce::MPENote n) override { log ("keystate", n); }
    void noteReleased (juce::MPENote n) override { log ("released", n); }
};

// The instrument keeps its notes in its own fixed store (JUCE's list allocates on the audio
// thread); whatever arrives, it must tell exactly what JUCE's own legacy-mode instrument tells.
TEST (NoteHandling, NoteStoreTellsWhatJuceInstrumentTells)
{
    struct Case
    {
        juce::Range<int> channels;
        int bendRange;
        unsigned seed;
    };
    // The channel ranges exclude their ends: all 16 channels, 3 to 8, and channel 1 alone, with
    // bend ranges of 48, 2 and 12. The fixed seeds make any failure repeatable.
    const Case cases[] = { { { 1, 17 }, 48, 1u }, { { 1, 17 }, 2, 2u }, { { 3, 9 }, 12, 3u }, { { 1, 2 }, 48, 4u } };

    for (const auto& c : cases)
    {
        juce::MPEInstrument reference;
        quillon::OrbMPEInstrument store;
        store.mono = false; // mono legacy adds its returns to held keys on top
        reference.enableLegacyMode (c.bendRange, c.channels);
        store.enableLegacyMode (c.bendRange, c.channels);

        NoteEventLog expected, actual;
        reference.addListener (&expected);
        // The store reports to a single receiver instead of JUCE's listener list; both logs use
        // the same format.
        store.setNoteReceiver (&actual);

        std::mt19937 random (c.seed);
        // Draws 0 to n - 1 from the seeded generator.
        auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };

        for (int i = 0; i < 20000; ++i)
        {
            // Channels are drawn from all 16 whatever the case's range, so messages outside the
            // range are compared too.
            const int ch = 1 + pick (16);
            const int key = 30 + pick (12); // few keys, so notes meet again
            juce::MidiMessage m;

            // Weights out of 12: note-on 3, note-off 2, and one each for the wheel, channel
            // pressure, sustain (64), sostenuto (66) and two controller pairs, with the rest
            // mostly poly aftertouch.
            switch (pick (12))
            {
                case 0:
                case 1:
                case 2:
                    // Velocity 0 is drawn too; a MIDI note-on with velocity 0 is read as a
                    // note-off, so both instruments must treat it alike.
                    m = juce::MidiMessage::noteOn (ch, key, (juce::uint8) pick (128));
                    break;
                case 3:
                case 4:
                    m = juce::MidiMessage::noteOff (ch, key, (juce::uint8) pick (128));
                    break;
                case 5:
                    m = juce::MidiMessage::pitchWheel (ch, pick (16384));
                    break;
                case 6:
                    m = juce::MidiMessage::channelPressureChange (ch, pick (128));
                    break;
                case 7:
                    m = juce::MidiMessage::controllerEvent (ch, 64, pick (2) * 127);
                    break;
                case 8:
                    m = juce::MidiMessage::controllerEvent (ch, 66, pick (2) * 127);
                    break;
                case 9:
                    m = juce::MidiMessage::controllerEvent (ch, pick (2) ? 74 : 70, pick (128));
                    break;
                case 10:
                    m = juce::MidiMessage::controllerEvent (ch, pick (2) ? 106 : 102, pick (128));
                    break;
                default:
                    // pick is drawn up to twice: all-notes-off comes 1 time in 40, controller 121
                    // about 1 time in 40 of the rest, and otherwise poly aftertouch on the same
                    // key.
                    m = pick (40) == 0   ? juce::MidiMessage::allNotesOff (ch)
                        : pick (40) == 0 ? juce::MidiMessage::controllerEvent (ch, 121, 0)
                                         : juce::MidiMessage::aftertouchChange (ch, key, pick (128));
                    break;
            }

            // Each message goes to both instruments in turn; the logs are compared and cleared
            // after every message, so the first divergence stops the case and names the message
            // that caused it.
            reference.processNextMidiEvent (m);
            store.processNextMidiEvent (m);

            ASSERT_EQ (actual.events, expected.events) << "seed " << c.seed << ", after " << m.getDescription();
            ASSERT_EQ (store.getNumSoundingNotes(), reference.getNumPlayingNotes());
            expected.events.clear();
            actual.events.clear();
        }

        // Releasing everything at the end must also report the same events and leave nothing
        // sounding.
        reference.releaseAllNotes();
        store.releaseAllNotes();
        EXPECT_EQ (actual.events, expected.events);
        EXPECT_EQ (store.getNumSoundingNotes(), 0);

        // Detached before expected and reference go out of scope at the end of the iteration.
        reference.removeListener (&expected);
    }
}

TEST (NoteHandling, SustainPedalHoldsTheVoiceAndBendRangeChangesReleaseIt)
{
    ProbeRig rig (48000.0, 0.0f);
    auto& instrument = rig.synth.getOrbInstrument();

    // Sustain goes down before the note, so the key-up at 1000 leaves the note sounding.
    rig.render (4000, { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) }, on (100, 48), off (1000, 48) });
    EXPECT_EQ (rig.probe->releases, 0) << "the pedal holds the released key";
    EXPECT_EQ (instrument.getNumSoundingNotes(), 1);

    // Pedal up at sample 10 of this call releases the sustained note with tail-off.
    rig.render (1000, { { 10, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    EXPECT_EQ (rig.probe->releases, 1) << "lifting the pedal releases it";
    EXPECT_EQ (instrument.getNumSoundingNotes(), 0);

    // Changing the bend range releases what sounds, as JUCE's instrument does.
    rig.render (1000, { on (0, 50) });
    // Called between renders; the note pressed at sample 0 of the previous call is released at
    // once.
    rig.synth.setLegacyModePitchbendRange (24);
    EXPECT_EQ (rig.probe->releases, 2);
    EXPECT_EQ (instrument.getNumSoundingNotes(), 0);

    // Every key on every channel at once fits the store, and all-notes-off per channel empties it.
    std::vector<TimedMessage> burst;
    // 2048 note-ons at sample 0, 128 keys on each channel.
    for (int ch = 1; ch <= 16; ++ch)
        for (int key = 0; key < 128; ++key)
            burst.push_back (on (0, key));
    // The channel comes from the entry's index: entries 0 to 127 go to channel 1, 128 to 255 to
    // channel 2, and so on up to 16.
    for (auto& event : burst)
        event.second.setChannel (1 + (int) (&event - burst.data()) / 128);
    rig.render (256, burst);
    EXPECT_EQ (instrument.getNumSoundingNotes(), 16 * 128);

    std::vector<TimedMessage> offs;
    // One all-notes-off per channel, all at sample 0.
    for (int ch = 1; ch <= 16; ++ch)
        offs.push_back ({ 0, juce::MidiMessage::allNotesOff (ch) });
    rig.render (256, offs);
    EXPECT_EQ (instrument.getNumSoundingNotes(), 0);
}

TEST (NoteHandling, PolyAftertouchIsDroppedAndVelocitySetsTheGain)
{
    ProbeRig rig (48000.0, 0.0f);
    // Poly aftertouch at 500 and channel pressure at 600 must start nothing and must leave the
    // pitch at 60.
    auto aftertouch = juce::MidiMessage::aftertouchChange (1, 60, 127);
    rig.render (2000, { on (0, 60, 127), { 500, aftertouch }, { 600, juce::MidiMessage::channelPressureChange (1, 90) } });

    EXPECT_EQ (rig.probe->starts, 1);
    EXPECT_FLOAT_EQ (rig.probe->pitchAt[1500], 60.0f);
    EXPECT_FLOAT_EQ (rig.probe->gainAt[0], 1.0f) << "velocity 127 from silence: gain 1 at once";

    // A legato note ramps the gain over 20 ms (the length a note from silence sets).
    rig.render (2000, { on (0, 64, 64) });
    // JUCE maps the 7-bit 64 to 8192, so target is 8192 / 16383, about 0.50003.
    const float target = (float) juce::MPEValue::from7BitInt (64).as14BitInt() / 16383.0f;
    // The ramp is 960 samples at 48000 Hz; sample 479 is 480 steps in, half-way from the previous
    // gain of 1 to target.
    EXPECT_NEAR (rig.probe->gainAt[479], 0.5f * (1.0f + target), 1.0e-3) << "half-way through the ramp";
    // Sample 1000 lies past the 960-sample ramp.
    EXPECT_FLOAT_EQ (rig.probe->gainAt[1000], target);

    // A 14-bit velocity of 0 gives a gain of 0.
    ProbeRig silent (48000.0);
    silent.render (10, {});
    // The note is sent straight to the instrument, because a 14-bit velocity of 0 cannot arrive as
    // MIDI: a note-on with velocity 0 is a note-off.
    silent.synth.getOrbInstrument().noteOn (1, 60, juce::MPEValue::from14BitInt (0));
    silent.render (100, {});
    EXPECT_FLOAT_EQ (silent.probe->gainAt[50], 0.0f);
}

//==============================================================================
// The voice, measured on its audio.
//==============================================================================
class VoiceAudioTest : public ::testing::TestWithParam<double>
{};

TEST_P (VoiceAudioTest, SubPlaysThePitchOfEachNote)
{
    const double sr = GetParam();

    // Notes 33, 45, 57 and 69 are 55, 110, 220 and 440 Hz; each gets a fresh rig.
    for (int note : { 33, 45, 57, 69 })
    {
        VoiceRig rig (sr);
        const auto out = rig.render ((int) (0.5 * sr), { on (0, note) });
        // Pitch is measured from 0.1 s to 0.4 s after the note-on and must lie within 0.5 %.
        const int start = (int) (0.1 * sr);
        const double hz = vorlune::test::estimatePitch (out.getReadPointer (0, start), (int) (0.3 * sr), sr, 20.0, 2000.0);

        EXPECT_NEAR (hz, vorlune::test::noteToHz (note), 0.005 * vorlune::test::noteToHz (note)) << "note " << note << " at " << sr;
        EXPECT_TRUE (vorlune::test::allFinite (out));
    }
}

TEST_P (VoiceAudioTest, MasterEnvelopeTimesTheAttackAndTheRelease)
{
    const double sr = GetParam();
    VoiceRig rig (sr);
    rig.voice->setSubOn (0.0f);
    rig.master.curves.set (0, 0.5f); // a straight attack

    // All layers off: the voice only multiplies what the output holds (1.0) by the master envelope.
    const int attack = (int) std::lround (0.01 * 2.0 * sr); // 0.01 bar of 4/4 at 120 BPM
    // attack is 960 samples at 48000 Hz and 882 at 44100 Hz; the render ends two attack lengths
    // after the note-off.
    const int noteOff = (int) (0.5 * sr);
    const auto out = rig.render (noteOff + 2 * attack, { on (0, 60), off (noteOff, 60) }, 512, 1.0f);

    EXPECT_NEAR (out.getSample (0, attack / 2), 0.5f, 2.0e-3) << "half-way up the straight attack";
    EXPECT_NEAR (out.getSample (0, attack + 5), 1.0f, 2.0e-3) << "attack done after 20 ms";
    EXPECT_NEAR (out.getSample (0, noteOff - 1), 1.0f, 1.0e-4) << "sustain";

    // The release falls to zero over 20 ms; after the envelope ends the voice stops and leaves
    // the rest of the buffer as it was.
    EXPECT_LT (out.getSample (0, noteOff + attack - 4), 0.05f) << "near the end of the release";
    EXPECT_FLOAT_EQ (out.getSample (0, noteOff + attack + 100), 1.0f) << "untouched once the voice stopped";
    EXPECT_FALSE (rig.voice->isActive());

    int stopSample = -1;

    // The first exact 1.0 after the note-off marks where the voice stopped; the scan starts 10
    // samples in so the sustained samples at the note-off itself, which are already 1.0, are
    // skipped.
    for (int i = noteOff + 10; i < out.getNumSamples(); ++i)
    {
        if (out.getSample (0, i) == 1.0f)
        {
            stopSample = i;
            break;
        }
    }

    EXPECT_NEAR (stopSample - noteOff, attack, 3) << "the release lasts 20 ms";
}

INSTANTIATE_TEST_SUITE_P (SampleRates, VoiceAudioTest, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
/** Every layer, the filter, both LFOs and a matrix route on at once; the result must not depend on
    how the host cuts the audio into blocks. */
class VoiceBlockSizeTest : public ::testing::TestWithParam<int>
{};

juce::AudioBuffer<float> renderEverything (int blockSize)
{
    VoiceRig rig (48000.0, 0.05f);
    // A 512-entry saw rising from -1 to just below 1, used for both oscillators and both LFOs.
    std::vector<float> saw (512);

    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = 2.0f * (float) i / (float) saw.size() - 1.0f;

    for (auto* table : { &rig.osc1Table, &rig.osc2Table, &rig.lfo1Table, &rig.lfo2Table })
        table->setData (saw.data(), (int) saw.size());

    // Destination names: "---" then "Destination 1" to "Destination 13".
    juce::StringArray destinations { "---" };

    for (int i = 1; i <= 13; ++i)
        destinations.add ("Destination " + juce::String (i));

    quillon::ModulationMatrixState state ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, destinations);
    rig.voice->setModulationMatrixState (&state);
    // The filter cutoff reads matrix destination 1, and the single route sends LFO 1 there at
    // -0.2.
    rig.voice->setDestinationIndex (Voice808::filterCutoff, 1);
    state.setConnection (0, 3, 1, "LFO 1", "Destination 1");
    state.setAmount (0, -0.2f);

    auto& v = *rig.voice;
    v.setOscillatorOn (0, 1.0f);
    v.setOscillatorOn (1, 1.0f);
    v.setOscillatorOctave (1, 1.0f);
    v.setOscillatorGainDecibels (1, -6.0f);
    v.setFilterCutoffHz (2000.0f);
    v.setFilterResonance (0.7f);
    v.setFilterDrive (2.0f);
    v.setSubFat (1.0f);
    v.setSubDrive (2.0f);
    v.setSampleOn (1.0f);
    v.setSampleGainDecibels (-12.0f);
    v.setSideChainOn (1.0f);
    v.setSideChainThreshold (-18.0f);
    v.setSlideOctaves (-0.5f);
    v.setVelocityOn (1.0f);
    v.setLfoRate (0, 5.0f);
    v.setLfoGain (0, 1.0f);
    v.setLfoSmoothing (0, 0.5f);
    v.setLfoRate (1, 3.0f);
    v.setLfoGain (1, 1.0f);

    // Two overlapping notes with different velocities, a legato start, a wheel move and both
    // releases, all in one 12000-sample render.
    auto out = rig.render (12000, { on (0, 40, 90), on (3000, 47, 60), bend (4000, 12000), off (6000, 47), off (9000, 40) }, blockSize);
    // Detached before the local state is destroyed on return.
    rig.voice->setModulationMatrixState (nullptr);
    return out;
}

TEST_P (VoiceBlockSizeTest, OutputDoesNotDependOnTheBlockSize)
{
    // Built once, at 512-sample blocks, and shared by every parameter.
    static const auto reference = renderEverything (512);
    const auto out = renderEverything (GetParam());

    EXPECT_TRUE (vorlune::test::allFinite (out));
    EXPECT_GT (vorlune::test::peak (reference, 0), 0.01f) << "the patch sounds";

    float worst = 0.0f;

    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - reference.getSample (ch, i)));

    // Equality, not a tolerance: each block size must give bit-identical output on all four
    // channels.
    EXPECT_EQ (worst, 0.0f) << "block size " << GetParam();
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, VoiceBlockSizeTest, ::testing::Values (1, 64, 4096));

TEST (VoiceAudio, GlideMovesTheSubFromNoteToNoteInThePortamentoTime)
{
    const double sr = 48000.0;
    VoiceRig rig (sr, 0.2f);
    // legato = 24000 is 0.5 s in, long after the first note's start.
    const int legato = 24000;
    const auto out = rig.render (legato + 24000, { on (0, 57), on (legato, 69) });

    const auto f = crossingFrequencies (out.getReadPointer (0), out.getNumSamples(), sr);

    struct Point
    {
        double seconds;
        double note;
    };

    // 0.2 s covers 12 semitones: a quarter of the way (0.05 s) is 60, half-way 63, three quarters
    // 66, and 0.3 s lies past the end at 69.
    for (const auto pt : { Point { -0.05, 57.0 }, Point { 0.05, 60.0 }, Point { 0.1, 63.0 }, Point { 0.15, 66.0 }, Point { 0.3, 69.0 } })
    {
        const double hz = frequencyNear (f, legato + pt.seconds * sr);
        // Hz to MIDI note: 440 Hz is 69, and each doubling adds 12.
        EXPECT_NEAR (12.0 * std::log2 (hz / 440.0) + 69.0, pt.note, 0.08) << "at " << pt.seconds << " s after the legato note";
    }

    // A legato note keeps the sub's phase: no step larger than the sine's own slope.
    const float maxStep = (float) (juce::MathConstants<double>::twoPi * 440.0 / sr) * 1.05f;

    for (int i = legato - 10; i < legato + 10; ++i)
        EXPECT_LE (std::abs (out.getSample (0, i + 1) - out.getSample (0, i)), maxStep) << "sample " << i;
}

TEST (VoiceAudio, SlideBendsTheSubButNotTheSample)
{
    const double sr = 48000.0;
    VoiceRig rig (sr);
    // A slide of one octave down over 0.1 s; the sample layer goes to its direct out, so channel 0
    // holds only the sub for the crossing count.
    rig.voice->setSlideOctaves (-1.0f);
    rig.voice->setSlideTime (0.1f);
    rig.voice->setSlideCurve (0.5f);
    rig.voice->setSampleOn (1.0f);
    rig.voice->setSampleDirectOut (1.0f);
    rig.voice->setSamplePitch (3.0f);

    const auto out = rig.render ((int) (0.4 * sr), { on (0, 69) });
    const auto f = crossingFrequencies (out.getReadPointer (0), out.getNumSamples(), sr);

    // Half-way through the slide the sub is 6 semitones below 69, at note 63.
    EXPECT_NEAR (frequencyNear (f, 0.05 * sr), vorlune::test::noteToHz (63.0), 0.01 * vorlune::test::noteToHz (63.0)) << "half-way down";
    EXPECT_NEAR (frequencyNear (f, 0.3 * sr), 220.0, 0.005 * 220.0) << "an octave below after the slide time";
    // The source records 69 + 3 = 72: the sample pitch setting is added, the slide is not.
    EXPECT_FLOAT_EQ (rig.sampleSource.lastNote, 72.0f) << "the sample follows note + its pitch, without the slide";
}

TEST (VoiceAudio, DirectOutTakesTheLayerOutOfTheMainOutput)
{
    VoiceRig rig (48000.0);
    rig.voice->setSubOn (0.0f);
    rig.voice->setSampleOn (1.0f);
    // Sub off and the sample layer on at a constant 0.25, so channel 0 carries that level times
    // the master envelope.
    rig.sampleSource.level = 0.25f;

    auto mixed = rig.render (4800, { on (0, 60) });
    EXPECT_NEAR (mixed.getSample (0, 4000), 0.25f, 1.0e-3) << "sample layer in the output";
    EXPECT_FLOAT_EQ (mixed.getSample (2, 4000), 0.0f);

    // The note is still held; the next call continues the same timeline with no events.
    rig.voice->setSampleDirectOut (1.0f);
    auto direct = rig.render (4800);
    EXPECT_FLOAT_EQ (direct.getSample (0, 2000), 0.0f) << "not in the output";
    EXPECT_NEAR (direct.getSample (2, 2000), 0.25f, 1.0e-3) << "in the direct out, after the envelope";
}

TEST (VoiceAudio, SampleLayerDucksTheSubBy5Point4DbAt6DbOverTheThreshold)
{
    const double sr = 48000.0;
    VoiceRig plain (sr), ducked (sr);

    for (auto* rig : { &plain, &ducked })
    {
        rig->voice->setSampleOn (1.0f);
        rig->voice->setSampleDirectOut (1.0f); // the key stays out of the measured output
        // Both rigs get the same threshold and differ only in whether the side-chain is on; the
        // constant sample level of 1.0 is 6 dB above -6 dB.
        rig->voice->setSideChainThreshold (-6.0f);
    }

    ducked.voice->setSideChainOn (1.0f);

    const auto a = plain.render ((int) (0.5 * sr), { on (0, 45) });
    const auto b = ducked.render ((int) (0.5 * sr), { on (0, 45) });
    // Measured from 0.2 s to 0.4 s, as a difference of the two levels.
    const int start = (int) (0.2 * sr), n = (int) (0.2 * sr);

    EXPECT_NEAR (rmsDb (b, 0, start, n) - rmsDb (a, 0, start, n), -5.4f, 0.1f);
}

TEST (VoiceAudio, ModEnvelopeRoutedToSubOctaveRaisesItAnOctave)
{
    const double sr = 48000.0;
    VoiceRig rig (sr);

    juce::StringArray destinations { "---" };

    for (int i = 1; i <= 13; ++i)
        destinations.add ("Destination " + juce::String (i));

    quillon::ModulationMatrixState state ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, destinations);
    rig.voice->setModulationMatrixState (&state);
    // The sub octave reads matrix destination 9, and the route feeds Mod Env 1 into it.
    rig.voice->setDestinationIndex (Voice808::subOctaveDestination, 9);
    state.setConnection (0, 1, 9, "Mod Env 1", "Destination 9");

    // Note 45 is 110 Hz; an octave up is 220 Hz, measured from 0.2 s.
    const auto out = rig.render ((int) (0.5 * sr), { on (0, 45) });
    const double hz = vorlune::test::estimatePitch (out.getReadPointer (0, (int) (0.2 * sr)), (int) (0.2 * sr), sr, 20.0, 2000.0);
    EXPECT_NEAR (hz, 220.0, 0.005 * 220.0) << "envelope at 1 adds 12 semitones";

    // Detached before the local state goes out of scope.
    rig.voice->setModulationMatrixState (nullptr);
}

TEST (VoiceAudio, FilterCutoffDarkensTheOscillators)
{
    const double sr = 48000.0;
    float levels[2] {};
    // The same patch with an open 20 kHz cut-off and with 150 Hz.
    const float cutoffs[2] { 20000.0f, 150.0f };

    for (int k = 0; k < 2; ++k)
    {
        VoiceRig rig (sr);
        // A 256-entry saw for oscillator 1; note 81 is 880 Hz, well above 150 Hz.
        std::vector<float> saw (256);

        for (size_t i = 0; i < saw.size(); ++i)
            saw[i] = 2.0f * (float) i / (float) saw.size() - 1.0f;

        rig.osc1Table.setData (saw.data(), (int) saw.size());
        rig.voice->setSubOn (0.0f);
        rig.voice->setOscillatorOn (0, 1.0f);
        rig.voice->setFilterCutoffHz (cutoffs[k]);

        const auto out = rig.render ((int) (0.3 * sr), { on (0, 81) });
        levels[k] = rmsDb (out, 0, (int) (0.1 * sr), (int) (0.2 * sr));
        EXPECT_TRUE (vorlune::test::allFinite (out));
    }

    EXPECT_GT (levels[0], -20.0f) << "open filter passes the saw";
    // The 150 Hz level must be at least 20 dB below the open one.
    EXPECT_LT (levels[1], levels[0] - 20.0f) << "a cut-off far below 880 Hz removes most of it";
}

TEST (VoiceAudio, VelocityScalesTheLayersWhileOn)
{
    const double sr = 48000.0;
    VoiceRig full (sr), soft (sr);
    // Only soft applies velocity and full ignores it, so the level difference is the velocity gain
    // alone.
    soft.voice->setVelocityOn (1.0f);

    const auto a = full.render ((int) (0.3 * sr), { on (0, 45, 64) });
    const auto b = soft.render ((int) (0.3 * sr), { on (0, 45, 64) });
    // Velocity 64 becomes 8192 / 16383, so the expected difference is about -6.02 dB; samples 4800
    // to 14400 span 0.1 s to 0.3 s.
    const float gain = (float) juce::MPEValue::from7BitInt (64).as14BitInt() / 16383.0f;

    EXPECT_NEAR (rmsDb (b, 0, 4800, 9600) - rmsDb (a, 0, 4800, 9600), juce::Decibels::gainToDecibels (gain), 0.05f);
}

TEST (VoiceAudio, ExtremeSettingsAndBadValuesNeverGiveNaN)
{
    VoiceRig rig (44100.0);
    // A flat table of 0.5: a constant with no zero crossing.
    std::vector<float> table (64, 0.5f);
    rig.osc1Table.setData (table.data(), (int) table.size());

    rig.voice->setOscillatorOn (0, 1.0f);
    rig.voice->setOscillatorOctave (0, 4.0f);
    rig.voice->setSubOctave (3.0f);
    rig.voice->setSubFat (1.0f);
    rig.voice->setSlideOctaves (2.0f);
    // Non-finite settings and a NaN portamento, alongside an LFO rate of 0 and the highest octave
    // settings.
    rig.voice->setFilterCutoffHz (std::numeric_limits<float>::quiet_NaN());
    rig.voice->setFilterResonance (std::numeric_limits<float>::infinity());
    rig.voice->setSubGainDecibels (std::numeric_limits<float>::quiet_NaN());
    rig.voice->setLfoRate (0, 0.0f);
    rig.voice->setLfoPhase (0, std::numeric_limits<float>::quiet_NaN());
    rig.synth.setPortamentoTime (std::numeric_limits<float>::quiet_NaN());

    // A playing host at a negative position, which the LFO sync reads.
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.isPlaying = true;
    position.timeInSamples = -12345;
    rig.voice->setHostPosition (&position);

    // An odd block size of 333, notes at 127 and 0, and full bend up.
    const auto out = rig.render (20000, { on (0, 127), bend (100, 16383), on (5000, 0), on (9000, 127) }, 333);
    EXPECT_TRUE (vorlune::test::allFinite (out));
    EXPECT_GT (vorlune::test::peak (out, 0), 0.0f) << "still sounding";
    // Reset before the local position goes out of scope.
    rig.voice->setHostPosition (nullptr);
}

TEST (VoiceAudio, LfosLockToTheSongPositionAndKeepTheirOwnSettings)
{
    const double sr = 48000.0;
    VoiceRig rig (sr);
    const auto sine = vorlune::test::sine (1024, 1.0, 1024.0, 1.0f); // one cycle

    rig.lfo1Table.setData (sine.data(), (int) sine.size());
    rig.lfo2Table.setData (sine.data(), (int) sine.size());

    for (int l = 0; l < 2; ++l)
    {
        rig.voice->setLfoRate (l, 2.0f); // a period of 24000 samples
        rig.voice->setLfoGain (l, 1.0f);
        // A quarter-cycle offset on both LFOs.
        rig.voice->setLfoPhase (l, 0.25f);
    }

    rig.voice->setLfoSmoothing (0, 0.95f); // LFO 1 only

    // An LFO writes its buffer while a route reads it; these routes feed rows the voice ignores.
    juce::StringArray destinations { "---" };

    for (int i = 1; i <= 13; ++i)
        destinations.add ("Destination " + juce::String (i));

    quillon::ModulationMatrixState state ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, destinations);
    rig.voice->setModulationMatrixState (&state);
    state.setConnection (8, 3, 1, "LFO 1", "Destination 1");
    state.setConnection (12, 4, 2, "LFO 2", "Destination 2");

    juce::AudioPlayHead::CurrentPositionInfo position;
    position.isPlaying = true;
    position.timeInSamples = 3 * 24000 + 6000; // a quarter cycle into the song's LFO period
    rig.voice->setHostPosition (&position);

    // A single 512-sample block with the note at sample 0.
    rig.render (512, { on (0, 45) }, 512);
    // Offset + song position, 100 samples on; the oscillator spreads a cycle over samples 0 to
    // 1023 of the table, so the sine read back is sin (2 pi x 1023/1024 x phase).
    const double expectedPhase = 0.25 + 0.25 + 2.0 / sr * 100.0;
    // expectedPhase is 0.5 + 200/48000, about 0.50417, so the expected value is about -0.023, just
    // past zero on the falling side of the sine.
    EXPECT_NEAR (rig.voice->getLfoBuffer (1)[99], std::sin (juce::MathConstants<double>::twoPi * expectedPhase * 1023.0 / 1024.0), 1.0e-4)
        << "LFO 2 locked to the song position plus its offset";
    EXPECT_NE (rig.voice->getLfoBuffer (0)[99], rig.voice->getLfoBuffer (1)[99]) << "only LFO 1 is smoothed";

    // A stopped host leaves the LFOs free-running from where they were.
    position.isPlaying = false;
    // The last sample of the previous block, rendered while the host was still playing.
    const float before = rig.voice->getLfoBuffer (1)[511];
    rig.render (1, {}, 1);
    // The tolerance is twice the largest per-sample step of a unit 2 Hz sine, 2 pi x 2 / 48000,
    // about 0.00052 in all.
    EXPECT_NEAR (rig.voice->getLfoBuffer (1)[0], before, 2.0 * juce::MathConstants<double>::twoPi * 2.0 / sr)
        << "one step on, no jump";

    // Unipolar at gain 0.5 spans 0 to 0.5.
    rig.voice->setLfoBipolar (1, 0.0f);
    rig.voice->setLfoGain (1, 0.5f);
    float lo = 1.0f, hi = -1.0f;

    // Six 4096-sample blocks, 24576 samples, cover more than one 24000-sample period, so both
    // extremes are reached.
    for (int block = 0; block < 6; ++block)
    {
        rig.render (4096, {}, 4096);

        for (int i = 0; i < 4096; ++i)
        {
            lo = juce::jmin (lo, rig.voice->getLfoBuffer (1)[i]);
            hi = juce::jmax (hi, rig.voice->getLfoBuffer (1)[i]);
        }
    }

    EXPECT_NEAR (lo, 0.0f, 1.0e-3);
    EXPECT_NEAR (hi, 0.5f, 1.0e-3);
    // Both pointers are reset before the locals they refer to go out of scope.
    rig.voice->setHostPosition (nullptr);
    rig.voice->setModulationMatrixState (nullptr);
}

// Sources that no route reads step on without computing their values. Routed later, they must
// give exactly what they would have given had they been read all along: through glides, held
// notes, releases and new notes, at block sizes that split their segments anywhere.
TEST (VoiceAudio, SourcesRoutedLateMatchSourcesRoutedAllAlong)
{
    const double sr = 48000.0;
    std::vector<float> wave (600);

    // 600 entries holding three cycles of a sine at 0.7.
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 3.0 * (double) i / (double) wave.size()) * 0.7f;

    juce::StringArray destinations { "---" };

    for (int i = 1; i <= 13; ++i)
        destinations.add ("Destination " + juce::String (i));

    for (int blockSize : { 1, 100, 512 })
    {
        // early is routed from the start and late only from switchAt; everything else is the same.
        VoiceRig early (sr), late (sr);
        quillon::ModulationMatrixState earlyState ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, destinations);
        quillon::ModulationMatrixState lateState ({ "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" }, destinations);

        for (auto* rig : { &early, &late })
        {
            for (auto* table : { &rig->lfo1Table, &rig->lfo2Table })
                table->setData (wave.data(), (int) wave.size());

            rig->voice->setModulationMatrixState (rig == &early ? &earlyState : &lateState);

            // Rates of 3.7 and 4.7, LFO 1 bipolar and LFO 2 unipolar.
            for (int l = 0; l < 2; ++l)
            {
                rig->voice->setLfoRate (l, 3.7f + (float) l);
                rig->voice->setLfoGain (l, 0.8f);
                rig->voice->setLfoBipolar (l, l == 0 ? 1.0f : 0.0f);
            }

            // Stages of 200 ms and more (a unit is 2 s at 120 BPM): the retrigger at 7000 starts a
            // segment from the level the skipped envelope had reached, which is still running when
            // the routes arrive.
            for (auto* model : { &rig->mod1, &rig->mod2 })
                for (int p = 0; p < model->times.size(); ++p)
                    model->times.set (p, 0.1f * (float) (p + 1));
        }

        // The voice reads none of these rows: the sound is the same for both.
        const auto connect = [] (quillon::ModulationMatrixState& state) {
            // Each connection sends a different source, indices 1 to 4, to its own destination, 1
            // to 4.
            state.setConnection (0, 1, 1, "Mod Env 1", "Destination 1");
            state.setConnection (4, 2, 2, "Mod Env 2", "Destination 2");
            state.setConnection (8, 3, 3, "LFO 1", "Destination 3");
            state.setConnection (12, 4, 4, "LFO 2", "Destination 4");
        };

        connect (earlyState);
        const std::vector<TimedMessage> notes { on (0, 40, 90), on (7000, 47, 60), off (9000, 47), off (15000, 40), on (21000, 43) };
        // switchAt is 9216: after the legato note's release at 9000 and before C's release at
        // 15000 and the new note at 21000.
        const int switchAt = 9 * 1024;

        // Both render up to the switch with the same notes; only early's routes read the sources.
        early.render (switchAt, notes, blockSize);
        late.render (switchAt, notes, blockSize);
        connect (lateState);

        // From the switch on, both advance one block at a time so each block's rows can be
        // compared.
        for (int pos = switchAt; pos < 30000; pos += blockSize)
        {
            early.render (blockSize, notes, blockSize);
            late.render (blockSize, notes, blockSize);

            for (int row = 1; row <= 4; ++row)
            {
                // Rows 1 to 4 of each voice's matrix must match exactly at every sample of the
                // block.
                const float* a = early.voice->getModulationMatrix().getRow (row);
                const float* b = late.voice->getModulationMatrix().getRow (row);

                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (a[i], b[i]) << "row " << row << " at sample " << pos + i << ", block size " << blockSize;
            }
        }

        // Both states are locals of this iteration, so the voices are detached first.
        early.voice->setModulationMatrixState (nullptr);
        late.voice->setModulationMatrixState (nullptr);
    }
}

TEST (VoiceAudio, RealSamplePlayerFollowsThePlayedPitch)
{
    // A 261.63 Hz sine at 44.1 kHz (root note 60), played by a 48 kHz voice.
    const double fileRate = 44100.0, hostRate = 48000.0;
    // A fresh file name in the temp folder, deleted after the cases.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("voice-sample", ".wav");
    {
        // One second of note 60 at 0.5, written at the file's own rate of 44.1 kHz.
        const auto sine = vorlune::test::toBuffer ({ vorlune::test::sine ((int) fileRate, vorlune::test::noteToHz (60.0), fileRate, 0.5f) });
        ASSERT_TRUE (vorlune::test::writeWav (file, sine, fileRate));
    }

    struct Case
    {
        bool follow;
        int note;
        double expectedNote;
    };

    // While following pitch, notes 72 and 55 play at those notes; with following off, note 72
    // plays at the root, 60.
    for (const auto c : { Case { true, 72, 72.0 }, Case { true, 55, 55.0 }, Case { false, 72, 60.0 } })
    {
        SampleSlot slot;
        ASSERT_TRUE (slot.loadSample (file, false));
        SamplePlayer player;
        // The player is prepared at the host rate while the file is at 44.1 kHz, so the pitch
        // check also covers the rate difference.
        player.prepareToPlay (hostRate, &slot);
        player.setFollowPitch (c.follow);

        quillon::BPMAndTimeSignature tempo;
        quillon::EnvelopeStages master { "mEnState", 1 }, slide { "pSlideState", 3 }, mod1 { "mEnv1", 1 }, mod2 { "mEnv2", 1 };
        Synth808 synth;
        synth.enableLegacyMode (48, juce::Range<int> (1, 17));
        // This voice reads the real player rather than a ConstantSampleSource.
        auto* owned = new Voice808 (tempo, player);
        synth.addOrbVoice (owned);
        synth.setCurrentPlaybackSampleRate (hostRate);
        owned->setEnvelopes (&master, &slide, &mod1, &mod2);
        owned->setSampleOn (1.0f);
        owned->setSampleGainDecibels (0.0f);
        owned->setSampleDrive (1.0f);

        const int n = (int) (0.4 * hostRate);
        juce::AudioBuffer<float> out (2, 4096), all (1, n);
        juce::MidiBuffer midi;
        // The note-on sits in the first block only; midi is cleared after each block, so it is
        // sent once.
        midi.addEvent (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), 0);

        vorlune::test::forEachBlock (n, 4096, [&] (int pos, int len) {
            out.clear();
            owned->clearBuffers (len);
            synth.renderNextBlock (out, midi, 0, len);
            midi.clear();
            all.copyFrom (0, pos, out, 0, 0, len);
        });

        // Pitch measured from 0.1 s over 0.2 s, searched between 50 and 2000 Hz.
        const double hz = vorlune::test::estimatePitch (all.getReadPointer (0, 4800), 9600, hostRate, 50.0, 2000.0);
        EXPECT_NEAR (hz, vorlune::test::noteToHz (c.expectedNote), 0.005 * vorlune::test::noteToHz (c.expectedNote))
            << "note " << c.note << (c.follow ? " following" : " at the root");
        EXPECT_TRUE (vorlune::test::allFinite (all));
    }

    file.deleteFile();
}

} // namespace
