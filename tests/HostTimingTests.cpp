#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vorlune::test;

// The same notes must sound the same whatever the host's block size, and whichever thread of the
// host changes a setting, however fast it renders.

namespace
{

constexpr double rate = 48000.0;

/** Runs work on a thread of its own, as a host's audio or loading thread does: not the message
    thread, and the message loop does not run meanwhile (as in a render faster than real time). */
template <typename Work>
void onHostThread (Work&& work)
{
    std::thread host (std::forward<Work> (work));
    host.join();
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

void setNormalised (_Vorlune2AudioProcessor& p, const char* parameterID, float value)
{
    p.getPluginState().getParameter (parameterID)->setValue (value);
}

//==============================================================================
// The sequencer

/** Eight steps at "seqSpeed" 0.6 (a dotted sixteenth: 2250 samples at 120 BPM and 48 kHz). */
constexpr int stepLength = 2250;

void sequence (_Vorlune2AudioProcessor& p)
{
    auto& steps = p.getPluginState().getSequencerSteps();
    const int rows[] = { 24, 12, 24, 19, 24, 12, 17, 22 };

    for (int column = 0; column < 8; ++column)
        steps.addStep (column, rows[column], 0.5f, false);

    setNormalised (p, "seqSpeed", 0.6f);
    setParameter (p, "seqSteps", 8.0f);
    setParameter (p, "seqOn", 1.0f);
}

juce::AudioBuffer<float> renderSequenced (int blockSize, const std::vector<Note>& keys)
{
    ProcessorHarness h (rate, blockSize);
    sequence (h.processor());
    EXPECT_EQ (h.processor().stepSequencer.getSamplesPerStep(), stepLength);
    return h.render (28800, keys);
}

} // namespace

//==============================================================================
// A step due before a release in the same block plays, and a key shorter than a block plays its
// first step: every block size sounds as blocks of one sample do.
TEST (SequencerBlockSize, RendersAsBlocksOfOneSampleDo)
{
    const struct
    {
        const char* name;
        std::vector<Note> keys;
        int stepStart; // a step that must sound
    } cases[] = {
        { "a release soon after a step", { { 0, 3 * stepLength + 300, 36 } }, 3 * stepLength },
        { "a short key inside one block", { { 3100, 480, 38 } }, 3100 },
        { "a release and a new key", { { 0, 4200, 36 }, { 4400, 6000, 41 } }, 4400 },
        { "a key change", { { 0, 5000, 36 }, { 4700, 6000, 43 } }, 2 * stepLength },
    };

    for (const auto& c : cases)
    {
        const auto expected = renderSequenced (1, c.keys);
        ASSERT_TRUE (allFinite (expected)) << c.name;

        // The step sounds: its first 10 ms are well above silence.
        const auto level = juce::Decibels::gainToDecibels (peak (expected, 0, c.stepStart, 480));
        EXPECT_GT (level, -40.0f) << c.name;

        for (int blockSize : { 32, 512, 1024, 4096 })
        {
            const auto actual = renderSequenced (blockSize, c.keys);
            ASSERT_TRUE (allFinite (actual)) << c.name << ", blocks of " << blockSize;

            // Only rounding may differ: a missed or moved step differs by tens of dB below full scale.
            EXPECT_LT (juce::Decibels::gainToDecibels (maxDifference (actual, expected), -400.0f), -120.0f)
                << c.name << ", blocks of " << blockSize;
        }
    }
}

//==============================================================================
// A tempo-synced LFO

namespace
{

void loadTable (_Vorlune2AudioProcessor& p, const char* slot, bool saw)
{
    std::vector<float> cycle (2048);

    for (size_t i = 0; i < cycle.size(); ++i)
    {
        const auto phase = (double) i / (double) cycle.size();
        cycle[i] = saw ? (float) (2.0 * phase - 1.0) : (float) std::sin (juce::MathConstants<double>::twoPi * phase);
    }

    auto* table = p.getPluginState().getWavetable (slot);
    ASSERT_NE (table, nullptr);
    table->setData (cycle.data(), (int) cycle.size());
}

/** A wobble: oscillator 1 through the filter, its cutoff swept by LFO 1 at "l1Sp" 0.6875, which
    is "1/16" when synced (8 Hz at 120 BPM) and about 9.8 Hz when free. */
void wobble (_Vorlune2AudioProcessor& p)
{
    loadTable (p, "osc1Wave", true);
    loadTable (p, "lfo1WT", false);
    setParameter (p, "o1On", 1.0f);
    setParameter (p, "filCut", 400.0f);
    setParameter (p, "filRes", 0.5f);
    setParameter (p, "l1Bi", 1.0f);
    setNormalised (p, "l1Sp", 0.6875f);
    p.getPluginState().getModulationMatrix()->setConnection (8, 3, 1, "LFO 1", "Filter Cutoff");
    setParameter (p, "r9Am", 0.6f);
}

constexpr int lfoRenderLength = 24000;
const std::vector<Note> bassNote { { 2048, 20000, 36, 110 } };

/** Renders the wobble in blocks of 512, with the host at a tempo; between runs on the rendering
    thread before block switchBlock. */
juce::AudioBuffer<float> renderWobble (ProcessorHarness& h, double bpm, int switchBlock = -1,
                                       const std::function<void()>& between = {})
{
    TestPlayHead head;
    head.bpm = bpm;
    head.playing = false;
    h.setPlayHead (&head);

    const int split = switchBlock >= 0 && between ? switchBlock * h.blockSize : lfoRenderLength;
    auto out = h.render (split, bassNote);

    if (split < lfoRenderLength)
    {
        between();
        const auto rest = h.render (lfoRenderLength - split, bassNote);
        out.setSize (2, lfoRenderLength, true);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, split, rest, ch, 0, rest.getNumSamples());
    }

    h.setPlayHead (nullptr);
    return out;
}

std::unique_ptr<ProcessorHarness> wobbleHarness()
{
    return std::make_unique<ProcessorHarness> (rate, 512);
}

/** The reference: the sync switched on the message thread before the first block. */
juce::AudioBuffer<float> syncedFromTheStart (double bpm)
{
    auto p = wobbleHarness();
    wobble (p->processor());
    setParameter (p->processor(), "l1Fr", 1.0f);
    return renderWobble (*p, bpm);
}

} // namespace

TEST (SyncedLfo, FollowsItsSwitchFromTheBlockItChangesInOnAnyThread)
{
    const auto expected = syncedFromTheStart (120.0);

    // The switch makes a difference that a missed one would show.
    auto free = wobbleHarness();
    wobble (free->processor());
    const auto freeRender = renderWobble (*free, 120.0);
    ASSERT_GT (maxDifference (freeRender, expected), 0.01f);

    // A saved state with the LFO synced.
    juce::MemoryBlock chunk;
    {
        auto source = wobbleHarness();
        wobble (source->processor());
        setParameter (source->processor(), "l1Fr", 1.0f);
        source->processor().getStateInformation (chunk);
    }

    const struct
    {
        const char* name;
        std::function<juce::AudioBuffer<float>()> render;
    } cases[] = {
        { "a state load on the host's thread", [&chunk] {
             auto p = wobbleHarness();
             juce::AudioBuffer<float> out;
             onHostThread ([&] {
                 p->processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
                 out = renderWobble (*p, 120.0);
             });
             return out;
         } },
        { "the host setting the switch before processing", [] {
             auto p = wobbleHarness();
             wobble (p->processor());
             juce::AudioBuffer<float> out;
             onHostThread ([&] {
                 setNormalised (p->processor(), "l1Fr", 1.0f);
                 out = renderWobble (*p, 120.0);
             });
             return out;
         } },
    };

    for (const auto& c : cases)
    {
        const auto first = c.render();
        const auto second = c.render();
        EXPECT_TRUE (bitIdentical (first, second)) << c.name << ": two runs differ";
        EXPECT_TRUE (bitIdentical (first, expected)) << c.name << ": differs from the switch set before the first "
                                                     << "block by " << maxDifference (first, expected);
    }

    // A state loaded on the message thread is the same sound too.
    auto loaded = wobbleHarness();
    loaded->processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (bitIdentical (renderWobble (*loaded, 120.0), expected));
}

// Automation switches the LFO between two blocks on the audio thread, in the middle of a note: the
// blocks after the switch play the synced rate, as when the switch is made there on the message
// thread.
TEST (SyncedLfo, AutomationOnTheAudioThreadTakesEffectAtItsBlock)
{
    const int switchBlock = 10; // 5120 samples in, while the note sounds

    enum class Switch
    {
        never,
        onMessageThread,
        onAudioThread
    };

    const auto render = [] (Switch how) {
        auto p = wobbleHarness();
        wobble (p->processor());
        juce::AudioBuffer<float> out;
        const std::function<void()> sync = [&p, how] {
            if (how != Switch::never)
                setNormalised (p->processor(), "l1Fr", 1.0f);
        };

        if (how == Switch::onAudioThread)
            onHostThread ([&] { out = renderWobble (*p, 120.0, switchBlock, sync); });
        else
            out = renderWobble (*p, 120.0, switchBlock, sync);

        return out;
    };

    const auto expected = render (Switch::onMessageThread);
    const auto free = render (Switch::never);
    const int switchSample = switchBlock * 512;
    juce::AudioBuffer<float> freeAfter (2, lfoRenderLength - switchSample), expectedAfter (2, lfoRenderLength - switchSample);

    for (int ch = 0; ch < 2; ++ch)
    {
        freeAfter.copyFrom (ch, 0, free, ch, switchSample, freeAfter.getNumSamples());
        expectedAfter.copyFrom (ch, 0, expected, ch, switchSample, expectedAfter.getNumSamples());
    }

    ASSERT_GT (maxDifference (freeAfter, expectedAfter), 0.01f) << "the switch changes the sound after it";

    const auto first = render (Switch::onAudioThread);
    const auto second = render (Switch::onAudioThread);
    EXPECT_TRUE (bitIdentical (first, second)) << "two runs differ";
    EXPECT_TRUE (bitIdentical (first, expected)) << "differs by " << maxDifference (first, expected);
}

// At another host tempo the synced rate is that tempo's from the first block: a render started
// right after a project opens does not wait for a timer to hear it.
TEST (SyncedLfo, FollowsTheHostTempoFromItsFirstBlock)
{
    const auto render = [] {
        auto p = wobbleHarness();
        wobble (p->processor());
        setParameter (p->processor(), "l1Fr", 1.0f);
        juce::AudioBuffer<float> out;
        onHostThread ([&] { out = renderWobble (*p, 140.0); });
        return out;
    };

    // The reference hears 140 BPM in a block of its own, then gets the switch on the message
    // thread, so its rate is 140 BPM's whatever else happens.
    auto reference = wobbleHarness();
    wobble (reference->processor());
    const auto expected = renderWobble (*reference, 140.0, 1, [&reference] { setParameter (reference->processor(), "l1Fr", 1.0f); });

    const auto first = render();
    const auto second = render();
    EXPECT_TRUE (bitIdentical (first, second)) << "two runs differ";
    EXPECT_TRUE (bitIdentical (first, expected)) << "differs by " << maxDifference (first, expected);
    EXPECT_GT (maxDifference (first, syncedFromTheStart (120.0)), 0.01f) << "140 BPM sounds unlike 120";
}

//==============================================================================
// The step length at the host's tempo holds from the first block on: neither the tempo model's timer
// nor a speed change on another thread gives the sequencer a rate read at another tempo.
TEST (SequencerTempo, StepLengthIsTheHostTemposFromTheFirstBlock)
{
    const struct
    {
        double bpm;
        int expected; // "1/4" at 48 kHz: trunc (48000 * 0.25 * 60 / bpm + 0.4999)
    } cases[] = { { 140.0, 5143 }, { 5.0, 144000 }, { 120.0, 6000 } };

    for (const auto& c : cases)
    {
        ProcessorHarness h (rate, 512);
        TestPlayHead head;
        head.bpm = c.bpm;
        h.setPlayHead (&head);
        auto& p = h.processor();
        auto* speed = p.getPluginState().getParameter ("seqSpeed");
        ASSERT_EQ (speed->getCurrentValueAsText(), "1/4");

        h.render (512);
        EXPECT_EQ (p.stepSequencer.getSamplesPerStep(), c.expected) << c.bpm << " BPM, first block";

        runMessagesFor (600); // the tempo model's timer tells its listeners
        EXPECT_EQ (p.stepSequencer.getSamplesPerStep(), c.expected) << c.bpm << " BPM, after the tempo's timer";

        onHostThread ([speed] {
            speed->setValue (0.45f);
            speed->setValue (0.4f);
        });
        h.render (512);
        EXPECT_EQ (p.stepSequencer.getSamplesPerStep(), c.expected) << c.bpm << " BPM, after a speed change";
        h.setPlayHead (nullptr);
    }
}
