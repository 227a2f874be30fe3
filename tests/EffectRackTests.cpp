/*
 * Tests the effect rack and the output stage of the processor. The rack tests copy stereo noise
 * and pass it through the rack alone, 512 samples at a time, so the result can be compared sample
 * by sample with the input. They check that only the amp is on by default and the order is
 * ascending, that units switched off leave every sample unchanged, that reordering changes the
 * sound, and that order entries naming no unit are skipped. The output-stage tests render whole
 * notes and check the clip ceiling, and that the level meter gets blocks only while an editor is
 * marked open.
 */
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/effects/Amp.h"
#include "engine/effects/LevelMeter.h"
#include "engine/effects/LowpassHighpass.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vorlune::test;

namespace
{

juce::AudioBuffer<float> stereoNoise (int numSamples, unsigned seed)
{
    // Each channel has its own seed, so the channels differ and no two stereo seeds share a
    // channel: seed 1 uses 2 and 3, and seed 2 uses 4 and 5.
    return toBuffer ({ noise (numSamples, 2 * seed), noise (numSamples, 2 * seed + 1) });
}

/** Runs the processor's rack alone on a copy of the input. */
juce::AudioBuffer<float> throughRack (ProcessorHarness& h, const juce::AudioBuffer<float>& input)
{
    // The rack writes into this copy in place, so the caller's input stays untouched for
    // comparison.
    juce::AudioBuffer<float> out (input);

    forEachBlock (out.getNumSamples(), 512, [&] (int start, int n) {
        // Only two channels are wrapped, so the input must be stereo.
        float* channels[2] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        // The buffer points into out at offset start rather than copying it, so the rack's writes
        // land straight in the result.
        juce::AudioBuffer<float> block (channels, 2, n);
        h.processor().effectRack->process (block);
    });

    return out;
}

} // namespace

TEST (EffectRack, DefaultStateRunsOnlyTheAmpInOrder)
{
    ProcessorHarness h;
    auto& rack = *h.processor().effectRack;
    ASSERT_EQ (rack.getNumEffects(), 5);

    const char* names[] = { "amp", "compressor", "eq", "chorus", "lowHigh" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (rack.getEffect (i)->name, names[i]);
        // Only index 0, the amp, is expected to be enabled.
        EXPECT_EQ (rack.getEffect (i)->enabled.load(), i == 0) << names[i];
    }

    EXPECT_EQ (h.processor().getPluginState().getEffectRackOrder ("fxOrder")->toString(), "0,1,2,3,4");
}

TEST (EffectRack, SwitchedOffUnitsLeaveTheSignalBitIdentical)
{
    ProcessorHarness h;
    h.setParameter ("AmpOn", 0.0f);
    const auto input = stereoNoise (4096, 1);
    // Exactly zero is required: a unit that is switched off may not touch a sample at all, not
    // even by rounding.
    EXPECT_EQ (maxDifference (throughRack (h, input), input), 0.0f) << "every unit off";

    // Switching a unit on and off again mid-stream passes the next blocks untouched.
    h.setParameter ("lpHpOn", 1.0f);
    h.setParameter ("lpCut", 300.0f);
    // A 300 Hz low-pass on white noise removes most of the signal, so the difference is far above
    // 0.1.
    EXPECT_GT (maxDifference (throughRack (h, input), input), 0.1f);
    h.setParameter ("lpHpOn", 0.0f);
    EXPECT_EQ (maxDifference (throughRack (h, input), input), 0.0f) << "low-pass switched off again";
}

TEST (EffectRack, OrderChangesTheResult)
{
    auto render = [] (const char* order) {
        // A fresh harness for each order keeps the two renders from sharing filter or drive state.
        ProcessorHarness h;
        h.setParameter ("AmpOn", 1.0f);
        h.setParameter ("driveAmt", 4.0f);
        h.setParameter ("lpHpOn", 1.0f);
        h.setParameter ("lpCut", 200.0f);
        // The order is a comma-separated list of unit indices, set after the parameters.
        h.processor().getPluginState().getEffectRackOrder ("fxOrder")->setFromString (order);
        return throughRack (h, stereoNoise (8192, 2));
    };

    const auto ampFirst = render ("0,1,2,3,4");
    const auto filterFirst = render ("4,3,2,1,0");

    // Drive after the low-pass adds harmonics above its cut-off again, so the two differ clearly.
    EXPECT_GT (maxDifference (ampFirst, filterFirst), 0.05f);
    EXPECT_TRUE (allFinite (ampFirst) && allFinite (filterFirst));
}

TEST (EffectRack, RepeatedAndForeignOrderEntries)
{
    auto render = [] (const char* order) {
        ProcessorHarness h;
        // AmpOn is left at its default, which is on, while every other unit is off.
        h.setParameter ("driveAmt", 3.0f);
        h.processor().getPluginState().getEffectRackOrder ("fxOrder")->setFromString (order);
        return throughRack (h, stereoNoise (2048, 3));
    };

    // "0,0,..." runs the amp twice: tanh of tanh differs from a single pass.
    EXPECT_GT (maxDifference (render ("0,0,2,3,4"), render ("0,1,2,3,4")), 1.0e-3f);

    // Entries that name no unit (a hand-edited state) are skipped rather than followed.
    const auto foreign = render ("9,-4,0,77,2147483647");
    EXPECT_TRUE (allFinite (foreign));
    // Of 9, -4, 0, 77 and 2147483647 only 0 names a unit, so only the amp runs. The default order
    // also runs only the amp, since the other units are off, so the two renders match exactly.
    EXPECT_EQ (maxDifference (foreign, render ("0,1,2,3,4")), 0.0f);
}

TEST (OutputStage, HotPatchNeverExceedsTheClip)
{
    ProcessorHarness h (48000.0, 512);
    // All gains are pushed well past unity while the amp is off, so the final clip alone has to
    // hold the peak below 1.
    h.setParameter ("mastGain", 3.0f);
    h.setParameter ("subGain", 3.0f);
    h.setParameter ("subDrive", 3.0f);
    h.setParameter ("subFat", 1.0f);
    h.setParameter ("AmpOn", 0.0f);

    // Both oscillators at full level on a square table, stacked on the sub.
    std::vector<float> square (2048);
    // 2048 samples: indices 0 to 1023 are +1 and 1024 to 2047 are -1.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i < square.size() / 2 ? 1.0f : -1.0f;

    for (auto* slot : { "osc1Wave", "osc2Wave" })
        h.processor().getPluginState().getWavetable (slot)->setData (square.data(), (int) square.size());

    for (auto* id : { "o1On", "o2On" })
        h.setParameter (id, 1.0f);
    for (auto* id : { "o1Gain", "o2Gain" })
        h.setParameter (id, 3.0f);

    // One note starts at sample 0 and lasts 40000 samples, with key 28 at velocity 127.
    auto out = h.render (48000, { { 0, 40000, 28, 127 } });
    ASSERT_TRUE (allFinite (out));
    EXPECT_LE (juce::jmax (peak (out, 0), peak (out, 1)), 0.9999f);
    // The lower bound shows that the clip is really being reached, not that the patch is simply
    // quiet.
    EXPECT_GT (peak (out, 0), 0.9f) << "the patch really is hot";
}

TEST (OutputStage, MeterIsFedOnlyWhileAnEditorIsOpen)
{
    ProcessorHarness h (48000.0, 512);
    auto* meter = h.processor().levelMeter;
    ASSERT_NE (meter, nullptr);

    h.render (4800, { { 0, 4800, 40, 100 } });
    // The timer is called by hand so the meter takes its reading without a running message loop.
    meter->timerCallback();
    EXPECT_EQ (meter->getLeftPeak(), 0.0f) << "no editor, no blocks";

    h.processor().setEditorOpen (true);
    h.render (4800, { { 0, 4800, 40, 100 } });
    meter->timerCallback();
    EXPECT_GT (meter->getLeftPeak(), 0.01f);
    h.processor().setEditorOpen (false);
}
