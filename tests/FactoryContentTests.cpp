#include "core/_Vorlune2AudioProcessor.h"
#include "engine/oscillators/Wavetable.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vorlune::test;

namespace
{

juce::File buildFolder()
{
    // tests/<program> inside the build folder. The running program itself: JUCE's
    // "currentExecutableFile" is the file its own code was loaded from, which in a checking build
    // is the shared product library.
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getParentDirectory().getParentDirectory();
}

bool runInstaller()
{
    const auto tool = buildFolder().getChildFile ("resources").getChildFile ("VorluneContent");
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { tool.getFullPathName(), "--install",
                                             buildFolder().getChildFile ("content").getFullPathName() }))
        return false;

    process.waitForProcessToFinish (60000);
    return process.getExitCode() == 0;
}

} // namespace

// A fresh data folder receives the generated factory content, and the default patch then plays
// the factory tables; a second install keeps what the user changed.
TEST (FactoryContent, InstallsIntoAFreshDataFolderAndMakesSound)
{
    ASSERT_TRUE (runInstaller());

    {
        _Vorlune2AudioProcessor probe;
        const auto data = probe.getPluginState().getDataFolder();

        for (auto* path : { "Wavetables/808 Blackout.wav", "Wavetables/808 Maybach.wav", "Wavetables/BASIC SINE.wav",
                            "Samples/808 Long.wav", "Sequences/Octave Bounce.seq", "Preset Banks/Arps/Deep Sub.808Preset" })
            EXPECT_TRUE (data.getChildFile (path).existsAsFile()) << path;

        // The user's own edit survives a second install.
        data.getChildFile ("Preset Banks/Arps/Deep Sub.808Preset").replaceWithText ("mine");
    }

    ASSERT_TRUE (runInstaller());

    ProcessorHarness h (48000.0, 512);
    auto& state = h.processor().getPluginState();
    EXPECT_EQ (state.getDataFolder().getChildFile ("Preset Banks/Arps/Deep Sub.808Preset").loadFileAsString(), "mine");

    for (auto* slot : { "osc1Wave", "osc2Wave", "lfo1WT", "lfo2WT" })
    {
        auto* table = state.getWavetable (slot);
        ASSERT_NE (table, nullptr);
        EXPECT_FALSE (table->isMissing()) << slot;
        EXPECT_EQ (table->getSize(), 2048) << slot;
    }

    EXPECT_GE (state.getPresetFiles().size(), 6);
    EXPECT_TRUE (state.loadPreset (state.getDataFolder().getChildFile ("Preset Banks/Arps/Glide Bass.808Preset")));
    EXPECT_EQ (state.getPresetName(), "Glide Bass");

    auto out = h.render (48000, { { 0, 40000, 36, 100 } });
    ASSERT_TRUE (allFinite (out));
    EXPECT_GT (rms (out, 0, 4800, 24000), 0.02f) << "the factory preset makes sound";
}

// Every factory preset and pattern is read whole by the product's readers, within their limits.
TEST (FactoryContent, EveryPresetAndPatternIsRead)
{
    const auto content = buildFolder().getChildFile ("content");
    const auto presets = content.findChildFiles (juce::File::findFiles, true, "*.808Preset");
    const auto patterns = content.findChildFiles (juce::File::findFiles, true, "*.seq");
    ASSERT_FALSE (presets.isEmpty());
    ASSERT_FALSE (patterns.isEmpty());

    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();

    for (const auto& preset : presets)
    {
        const auto result = state.loadPreset (preset);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    for (const auto& pattern : patterns)
    {
        const auto result = state.getSequencerSteps().loadFromFile (pattern);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }
}
