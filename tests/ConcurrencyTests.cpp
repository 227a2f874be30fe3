/*
 * Runs the processor's rendering on a worker thread while other threads and the message thread
 * change parameters, presets, samples, the modulation matrix, the effect order and the host state,
 * then checks what the audio thread counted. renderUntilStopped is the shared audio loop. It feeds
 * generated MIDI into processBlock under the callback lock until a shared stop flag is set, and it
 * counts blocks and bad samples in an AudioThreadResult. Each test starts its threads, then does
 * its message-thread work in rounds, pumping messages between them. It then sets stop and joins
 * every thread before asserting, because the lambdas capture the harness, the state and the window
 * by reference.
 */
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticMouse.h"

#include "core/ParameterIDs.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/window/SampleLoaderButton.h"
#include "ui/main/window/VAStateFilterDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

// The processor as a host drives it: one thread renders blocks the way a plug-in wrapper does (the
// callback lock around each block, nothing while processing is held off), a second automates every
// parameter, while the message thread saves and restores the host's state chunk (hosts call these
// on their UI thread), loads and saves presets, loads samples, edits the modulation matrix and
// reorders the effect rack. Built with
// ThreadSanitizer in CI, so any data race fails it; in every build the output must stay finite.
namespace
{

// Written by the audio thread and read by the test thread while rendering runs, for example by the
// runMessagesUntil poll on blocks, so both counters are atomic.
struct AudioThreadResult
{
    std::atomic<int> blocks { 0 };
    // Counts single samples, not blocks, so one bad stereo block of 256 frames can add up to 512.
    std::atomic<int> badSamples { 0 };
};

// Renders 256-frame stereo blocks with a repeating MIDI pattern until stop is set, then checks
// every sample of each block.
void renderUntilStopped (_Vorlune2AudioProcessor& p, const std::atomic<bool>& stop, AudioThreadResult& result)
{
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Reserves 1024 bytes up front, which is plenty for the at most three short events a block
    // gets.
    midi.ensureSize (1024);
    // The fixed seed repeats the note and pitch-wheel values each run, though which block gets
    // which value still depends on timing.
    std::mt19937 random (7);

    while (! stop.load())
    {
        buffer.clear();
        midi.clear();

        // The block counter drives the pattern. A note-on (notes 30 to 69) comes every 8th block,
        // all-notes-off at index 5 of each 8, and a pitch-wheel value from 0 to 16383 every 3rd
        // block. Block 0, for example, gets a note-on at sample 3 and a pitch-wheel change at
        // sample 20.
        const int blockIndex = result.blocks.load();

        if (blockIndex % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + (int) (random() % 40), (juce::uint8) 100), 3);
        if (blockIndex % 8 == 5)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 10);
        if (blockIndex % 3 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 20);

        {
            // Holds the processor's callback lock around the block as a plug-in wrapper does.
            // While suspended, the buffer is cleared instead, and silence passes the check below.
            const juce::ScopedLock sl (p.getCallbackLock());

            if (! p.isSuspended())
                p.processBlock (buffer, midi);
            else
                buffer.clear();
        }

        // A sample is bad if it is NaN or infinite, or if its magnitude is above 0.9999, which
        // counts clipping too.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 0.9999f)
                    result.badSamples++;

        result.blocks++;
    }
}

/** A fresh folder in the temporary folder for the samples and presets a test writes. */
juce::File makeScratchFolder (const char* prefix)
{
    // getNonexistentChildFile picks a name built from the prefix that doesn't exist yet, so runs
    // that overlap don't share files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "", false);
    folder.createDirectory();
    return folder;
}

} // namespace

TEST (Concurrency, HostThreadsAndMessageThreadWorkAgainstRunningAudio)
{
    vorlune::test::ProcessorHarness harness (48000.0, 256);
    auto& p = harness.processor();

    auto& state = p.getPluginState();
    auto* matrix = state.getModulationMatrix();
    auto* order = state.getEffectRackOrder ("fxOrder");
    ASSERT_NE (matrix, nullptr);
    ASSERT_NE (order, nullptr);

    // Everything on, so every unit runs while the other threads change it.
    for (auto* id : { "o1On", "o2On", "subOn", "tranOn", "tranLoop", "AmpOn", "EqOn", "CompOn", "ChorusOn", "lpHpOn" })
        state.getParameter (id)->setValueNotifyingHost (1.0f);

    // Holds the two WAV files and the preset file, and is deleted recursively at the end of the
    // test.
    const auto folder = makeScratchFolder ("vorlune-concurrency-");
    // The two files differ only in their second argument, so loads of different lengths overlap
    // the running audio.
    const auto shortSample = vorlune::test::writeStereoSineWav (folder.getChildFile ("short.wav"), 2000, 0.5f, 0.05);
    const auto longSample = vorlune::test::writeStereoSineWav (folder.getChildFile ("long.wav"), 30000, 0.5f, 0.05);
    const auto presetFile = folder.getChildFile ("Race.808Preset");

    std::atomic<bool> stop { false };
    AudioThreadResult audio;
    std::atomic<int> automationRounds { 0 };

    std::thread audioThread ([&] { renderUntilStopped (p, stop, audio); });

    std::thread automationThread ([&] {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        // Sets each parameter with setValue, without notifying the host, as host automation does.
        // Every round writes every parameter once.
        const auto& parameters = state.getParameters();

        while (! stop.load())
        {
            for (auto* parameter : parameters)
                parameter->setValue (value (random));

            automationRounds++;
        }
    });

    std::mt19937 random (3);
    const auto& sources = matrix->getSourceNames();
    const auto& destinations = matrix->getDestinationNames();

    // Each of the 24 rounds edits the matrix, moves a rack slot, saves or loads a preset, loads a
    // sample and round-trips the host chunk, all on the message thread.
    for (int round = 0; round < 24; ++round)
    {
        // The route and the row toggled on the next lines are drawn separately from 0 to 15, so
        // the two often differ.
        const int route = (int) (random() % 16);
        const int source = (int) (random() % (unsigned) sources.size());
        const int destination = (int) (random() % (unsigned) destinations.size());
        matrix->setConnection (route, source, destination, sources[source], destinations[destination]);
        matrix->setRowEnabled ((int) (random() % 16), random() % 2 == 0);
        // random() % 200 gives 0 to 199, which maps to -1.0 to 0.99; 150, for example, gives 0.5.
        matrix->setAmount (route, (float) (random() % 200) / 100.0f - 1.0f);

        // Both indices are drawn from 0 to 4, so a move onto the slot's own position also happens.
        order->move ((int) (random() % 5), (int) (random() % 5));

        // Round 0 saves first, so the first load at round 2 finds a file. Rounds 1 and 3 of each
        // four do neither.
        if (round % 4 == 0)
        {
            EXPECT_TRUE (state.savePreset (presetFile)) << "round " << round;
        }
        else if (round % 4 == 2)
        {
            EXPECT_TRUE (state.loadPreset (presetFile)) << "round " << round;
        }

        // Even rounds load the short file and odd rounds the long one; the flag is true on every
        // third round.
        EXPECT_TRUE (p.sampleSlot.loadSample (round % 2 == 0 ? shortSample : longSample, round % 3 == 0))
            << "round " << round;

        juce::MemoryBlock chunk;
        // A host chunk is saved and restored straight away while automation and audio keep
        // changing the same state.
        p.getStateInformation (chunk);
        EXPECT_GT (chunk.getSize(), 0u) << "round " << round;
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());

        // Lets the message-thread work queued by this round's edits run before the next round.
        vorlune::test::runMessagesFor (10);
    }

    // Waits for any sample loads still pending before the threads are stopped.
    EXPECT_TRUE (p.sampleSlot.waitForLoads (20000));

    // Let the other threads reach a few rounds each, however slow the build.
    vorlune::test::runMessagesUntil ([&] { return automationRounds.load() >= 3 && audio.blocks.load() >= 50; });

    // Threads are joined before the counters are read and before anything they reference goes out
    // of scope.
    stop.store (true);
    audioThread.join();
    automationThread.join();
    // Runs the message work posted by the threads' last iterations before the asserts and the
    // folder removal.
    vorlune::test::runMessagesFor (10);

    EXPECT_EQ (audio.badSamples.load(), 0) << "non-finite or clipped samples while other threads worked";
    EXPECT_GE (audio.blocks.load(), 50) << "the audio thread must keep rendering";
    EXPECT_GE (automationRounds.load(), 3);

    folder.deleteRecursively();
}

// The sample field and the filter display poll the engine on their timers (play position, sample
// length, live cut-off modulation) while the audio thread plays and drops load samples on the
// slot's pool.
TEST (Concurrency, InterfaceTimersReadTheEngineWhileAudioRunsAndDropsLoad)
{
    vorlune::test::ProcessorHarness harness (48000.0, 256);
    auto& p = harness.processor();

    auto& state = p.getPluginState();
    auto* matrix = state.getModulationMatrix();
    ASSERT_NE (matrix, nullptr);

    auto* cutoff = state.getParameter (ParameterIDs::filCut);
    // indexOf returns -1 for a missing name, so requiring more than 0 also rules out the first
    // entry.
    const auto lfo = matrix->getSourceNames().indexOf ("LFO 1");
    ASSERT_GT (lfo, 0);
    // Route 0 sends LFO 1 to the cut-off, so the drawn cut-off should move away from its base
    // value while audio runs.
    matrix->setConnection (0, lfo, cutoff->getModulationDestination(), "LFO 1", cutoff->getDisplayName());
    state.getParameter (ParameterIDs::tranLoop)->setValueNotifyingHost (1.0f);
    cutoff->setValueNotifyingHost (cutoff->getNormalisedValueFor (1000.0f));

    const auto folder = makeScratchFolder ("vorlune-interface-");
    const auto shortSample = vorlune::test::writeStereoSineWav (folder.getChildFile ("short.wav"), 2000, 0.5f, 0.05);
    const auto longSample = vorlune::test::writeStereoSineWav (folder.getChildFile ("long.wav"), 30000, 0.5f, 0.05);
    // A text file with a WAV name, so one of the drops has to fail and leave the field consistent.
    const auto notAudio = folder.getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SampleLoaderButton field (formats);
    field.player = &p.samplePlayer;
    field.setSize (404, 136);
    field.setSample (&p.sampleSlot);

    VAStateFilterDisplay display;
    display.setSize (410, 170);
    display.setUp (state);
    // The display reads the live modulation of the cut-off through this value on each timer tick.
    display.cutoffModulation = matrix->getDisplayValue (cutoff->getModulationDestination());

    std::atomic<bool> stop { false };
    AudioThreadResult audio;
    std::thread audioThread ([&] { renderUntilStopped (p, stop, audio); });

    // A drop every 10 rounds cycles through these: round 0 short, 10 not audio, 20 long, 30 short,
    // 40 not audio, 50 long.
    const juce::File drops[] = { shortSample, notAudio, longSample };
    bool sawModulation = false;

    for (int round = 0; round < 60; ++round)
    {
        if (round % 10 == 0)
            field.filesDropped (juce::StringArray (drops[(round / 10) % 3].getFullPathName()), 0, 0);

        // Timer callbacks are called directly, so every round polls the engine whatever the
        // timers' rate.
        field.timerCallback();
        display.timerCallback();
        // The base value is clamped to the display's 40 to 18000 range first. At 1000 Hz it stays
        // 1000, so any other drawn value means modulation was seen.
        sawModulation |= display.getDrawnCutoff() != juce::jlimit (40.0f, 18000.0f, cutoff->getRealValue());
        vorlune::test::runMessagesFor (5);
    }

    EXPECT_TRUE (p.sampleSlot.waitForLoads (20000));
    stop.store (true);
    audioThread.join();
    // One more tick after the loads finish lets the field take the last result, which the name
    // check below compares.
    field.timerCallback();

    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_GT (audio.blocks.load(), 10);
    EXPECT_TRUE (sawModulation) << "the display followed the live modulation";
    EXPECT_FALSE (field.isDropPending());
    EXPECT_EQ (field.getSampleName(), p.sampleSlot.getDisplayName());
    // A non-zero hold count would mean a load left processing held off.
    EXPECT_EQ (p.getProcessingHoldCount(), 0);

    folder.deleteRecursively();
}

TEST (Concurrency, MainWindowFollowsTheEngineWhileAudioRunsAndAHostThreadLoadsStates)
{
    vorlune::test::ProcessorHarness harness (48000.0, 256);
    auto& p = harness.processor();

    auto& state = p.getPluginState();
    const auto folder = makeScratchFolder ("vorlune-window-");
    // Loaded before the chunk is taken, so every host restore brings back this sample, which is
    // why its name is "key" at the end.
    ASSERT_TRUE (p.sampleSlot.loadSample (vorlune::test::writeStereoSineWav (folder.getChildFile ("key.wav"), 20000, 0.8f, 0.02), false));
    state.getParameter (ParameterIDs::sideOn)->setValueNotifyingHost (1.0f);
    state.getParameter (ParameterIDs::sideThresh)->setRealValue (-24.0f);

    juce::MemoryBlock chunk;
    // Captured once; the host thread restores this same chunk over and over.
    p.getStateInformation (chunk);

    MainUI window (state);
    window.setVisible (true);
    p.setEditorOpen (true); // the level meter is fed while an editor is open

    std::atomic<bool> stop { false };
    AudioThreadResult audio;
    std::thread audioThread ([&] { renderUntilStopped (p, stop, audio); });

    // A host restoring its project on its own thread now and then.
    std::atomic<int> loads { 0 };
    // Restores the chunk about every 7 ms until stop is set, competing with the audio thread and
    // the window's timer.
    std::thread hostThread ([&] {
        while (! stop.load())
        {
            p.setStateInformation (chunk.getData(), (int) chunk.getSize());
            loads++;
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
        }
    });

    // A destination button dragged onto the cut-off knob now and then.
    juce::TextButton button;
    // These properties mark which row and source the dragged button stands for.
    button.getProperties().set ("Row", 2);
    button.getProperties().set ("Source", "LFO 1");
    window.getBottomTabs().addAndMakeVisible (button);
    // Placed so its drag starts inside the bottom tabs.
    button.setBounds (10, 40, 100, 30);

    vorlune::test::SyntheticMouse mouse (button, &window, &window); // the window hears the button's mouse

    // The knob's centre in its parent's coordinates, used as the drag's end point.
    const auto cutoffKnob = state.getParameter (ParameterIDs::filCut)->getSlider1()->getBoundsInParent().getCentre();
    bool metersMoved = false;

    for (int round = 0; round < 80; ++round)
    {
        if (round % 10 == 0)
        {
            // A drag every 10th round, so 8 in all, each ending on the cut-off knob.
            mouse.dragThrough ({ { 390.0f, 870.0f }, cutoffKnob.toFloat() });
        }

        window.timerCallback();
        // The meters are fed only while the editor is open, so a positive value shows audio
        // reached the window.
        metersMoved |= window.getLeftMeter().getValue() > 0.0;
        vorlune::test::runMessagesFor (5);
    }

    stop.store (true);
    hostThread.join();
    audioThread.join();
    // Closed after the threads stop and before the last timer tick, so no more meter data arrives.
    p.setEditorOpen (false);
    window.timerCallback(); // the refresh the last host load asked for

    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_GT (audio.blocks.load(), 10);
    EXPECT_GT (loads.load(), 5);
    EXPECT_TRUE (metersMoved) << "the output meters followed the audio";
    EXPECT_EQ (window.getSampleLoaderButton().getSampleName(), "key");
    EXPECT_EQ (p.getProcessingHoldCount(), 0);

    // The button is declared after the window and is destroyed first, so it is taken out of the
    // tabs beforehand.
    window.getBottomTabs().removeChildComponent (&button);
    folder.deleteRecursively();
}
