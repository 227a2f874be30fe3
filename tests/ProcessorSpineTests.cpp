/*
 * Checks the processor's fixed host-facing answers, its default state, bus layouts, tempo
 * handling, state chunk format, and the independence of its sound from block size. Most tests
 * build a bare processor. Those that need audio go through ProcessorHarness, built with a rate and
 * a block size, with TestPlayHead standing in for the host's transport. The state tests compare
 * the saved chunk with what JUCE's binary XML writer makes, then feed damaged chunks back to show
 * that a failed load keeps the previous state.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vorlune::test;

TEST (ProcessorSpine, IdentityAndFixedAnswers)
{
    _Vorlune2AudioProcessor p;
    EXPECT_EQ (p.getName(), "Quillon Vorlune II");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Channel names are their 1-based numbers written as text.
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getBusCount (true), 0) << "the instrument only generates";
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // With no input bus the input channel total is 0, and the single output bus is stereo.
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorSpine, FreshProcessorHasInitPresetInArpsBank)
{
    _Vorlune2AudioProcessor p;
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_EQ (p.getPluginState().getBankName(), "Arps");
}

TEST (ProcessorSpine, OutputGainDefaultsToMinusThreeDecibels)
{
    _Vorlune2AudioProcessor p;
    // -3 dB as a linear gain: 10^(-3/20) ≈ 0.70795.
    EXPECT_NEAR (p.getOutputGainTarget(), 0.70795f, 1.0e-4f);
}

// The road must answer exact silence without notes, discard input audio and leave no MIDI behind,
// for every block size a host may use, including blocks longer than the engine's 4096 samples.
class SilentRoad : public ::testing::TestWithParam<std::tuple<double, int>>
{};

TEST_P (SilentRoad, AnswersExactSilenceAndClearsMidi)
{
    const auto [rate, blockSize] = GetParam();
    _Vorlune2AudioProcessor p;
    // Two inputs are configured even though the processor has no input bus, as a host might do, so
    // the buffer still arrives with two channels of input.
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);

    // Three rounds, so the silence is checked on later blocks as well as the first.
    for (int round = 0; round < 3; ++round)
    {
        // Every round refills the buffer with 0.5, so any input passed through would show in the
        // magnitude.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f);

        juce::MidiBuffer midi;
        // A controller message that must not survive the block.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);

        p.processBlock (buffer, midi);

        EXPECT_TRUE (midi.isEmpty()) << "block " << blockSize;
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << "rate " << rate << " block " << blockSize;
    }
}

// Every combination of three rates and five block sizes gives 15 cases; 10000 is larger than the
// engine's 4096.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SilentRoad,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (1, 64, 512, 4096, 10000)));

TEST (ProcessorSpine, HostTempoReachesTempoModelOnlyWhenItDiffers)
{
    // TestPlayHead starts at 120 BPM 4/4, which matches the model, so the first render must not
    // mark the tempo as changed.
    ProcessorHarness h (48000.0, 256);
    TestPlayHead head;
    h.setPlayHead (&head);

    auto& tempo = h.processor().getPluginState().getTempo();
    h.render (256);
    EXPECT_FALSE (tempo.hasChanged()) << "120 BPM 4/4 equals the model";

    // Only the numerator changes; that alone must count as a difference, while bpm and denominator
    // keep their values.
    head.numerator = 3;
    h.render (256);
    EXPECT_TRUE (tempo.hasChanged());
    EXPECT_EQ (tempo.getNumerator(), 3);
    EXPECT_EQ (tempo.getDenominator(), 4);
    EXPECT_DOUBLE_EQ (tempo.getBpm(), 120.0);
}

TEST (ProcessorSpine, NoPlayHeadKeepsDefaultTempo)
{
    ProcessorHarness h (44100.0, 512);
    // With no play head the host supplies nothing, so 4096 samples of rendering must leave the
    // default tempo untouched.
    h.render (4096);
    auto& tempo = h.processor().getPluginState().getTempo();
    EXPECT_FALSE (tempo.hasChanged());
    EXPECT_DOUBLE_EQ (tempo.getBpm(), 120.0);
    EXPECT_EQ (tempo.getNumerator(), 4);
}

//==============================================================================
TEST (ProcessorState, ChunkLayoutAndEditorSizeRoundTrip)
{
    _Vorlune2AudioProcessor a;
    juce::MemoryBlock chunk;
    a.getStateInformation (chunk);

    // The header is eight bytes and the text ends with a terminating zero, so any valid chunk is
    // longer than 9 bytes.
    ASSERT_GT (chunk.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    // Four fixed magic bytes open the chunk.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Bytes 4 to 7 hold, little-endian, the chunk size minus the 8-byte header and the final zero
    // byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    // A processor whose window size was never set writes no UIWidth attribute.
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize())
                      ->hasAttribute ("UIWidth"));

    // Byte for byte what JUCE's own writer makes of the same element, over an older, larger block.
    juce::MemoryBlock juces;
    juce::AudioProcessor::copyXmlToBinary (*a.getPluginState().createXml(), juces);
    EXPECT_TRUE (chunk == juces);
    // The block is zero-filled and twice the needed size; because the result must match exactly,
    // the old size and contents have to be replaced, not kept.
    juce::MemoryBlock reused (chunk.getSize() * 2, true);
    a.getStateInformation (reused);
    EXPECT_TRUE (reused == juces);

    a.uiWidth = 1024;
    a.uiHeight = 614;
    // Saving twice into the same block must give the same bytes as saving once.
    a.getStateInformation (chunk);
    a.getStateInformation (chunk);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("UIWidth"), "1024");
    EXPECT_EQ (saved->getStringAttribute ("UIHeight"), "614");

    _Vorlune2AudioProcessor b;
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (b.uiWidth, 1024);
    EXPECT_EQ (b.uiHeight, 614);

    juce::MemoryBlock plain;
    _Vorlune2AudioProcessor fresh;
    fresh.getStateInformation (plain);
    // A chunk without the size attributes resets them to 0 instead of keeping 1024 by 614.
    b.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (b.uiWidth, 0);
    EXPECT_EQ (b.uiHeight, 0);
}

TEST (ProcessorState, DamagedChunksChangeNothing)
{
    _Vorlune2AudioProcessor p;
    p.uiWidth = 800;
    p.uiHeight = 480;

    juce::MemoryBlock good;
    _Vorlune2AudioProcessor other;
    other.uiWidth = 1024;
    other.uiHeight = 614;
    // A valid chunk from another processor with a different window size, so a wrongly accepted
    // load would show up as 1024 by 614.
    other.getStateInformation (good);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back (good.getData(), 8);                  // too short
    bad.emplace_back (good.getData(), good.getSize() / 2); // text cut in the middle
    {
        juce::MemoryBlock m (good);
        static_cast<char*> (m.getData())[0] = 'X'; // wrong magic
        bad.push_back (m);
    }
    {
        juce::MemoryBlock m (good);
        // Byte 7 is the high byte of the little-endian length, so 0x80 there makes the length
        // negative when read as a signed 32-bit value.
        static_cast<juce::uint8*> (m.getData())[7] = 0x80; // length with top bit set
        bad.push_back (m);
    }
    {
        juce::MemoryBlock m (good);
        juce::ByteOrder::littleEndianInt (m.getData());
        std::memset (static_cast<char*> (m.getData()) + 4, 0, 4); // zero length
        bad.push_back (m);
    }
    {
        juce::MemoryBlock m;
        juce::XmlElement foreign ("SomethingElse");
        foreign.setAttribute ("UIWidth", 10);
        juce::AudioProcessor::copyXmlToBinary (foreign, m); // another tag
        bad.push_back (m);
    }

    // Every damaged case must leave the window size and the Init program as they were.
    for (size_t i = 0; i < bad.size(); ++i)
    {
        p.setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        EXPECT_EQ (p.uiWidth, 800) << "case " << i;
        EXPECT_EQ (p.uiHeight, 480) << "case " << i;
        EXPECT_EQ (p.getProgramName (0), "Init") << "case " << i;
    }

    // A null pointer with size zero is ignored as well, and processing must not be left suspended
    // afterwards.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.uiWidth, 800);
    EXPECT_FALSE (p.isSuspended());
}

TEST (ProcessorState, LoadResumesProcessing)
{
    _Vorlune2AudioProcessor a, b;
    juce::MemoryBlock chunk;
    a.getStateInformation (chunk);
    // setStateInformation must not return with the processor still suspended.
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (b.isSuspended());
}

//==============================================================================
TEST (ProcessorSpine, OnlyAStereoOutputIsAccepted)
{
    _Vorlune2AudioProcessor p;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        int numInputBuses; // the processor's own layout has none
        Set in, out;
        bool ok;
    };
    // Only a stereo output passes. An input bus that a host adds is accepted when it is stereo or
    // disabled, and refused when it is mono.
    const Case cases[] = {
        { 0, {}, Set::stereo(), true },
        { 0, {}, Set::mono(), false },
        { 0, {}, Set::create5point1(), false },
        { 0, {}, Set::disabled(), false },
        { 1, Set::stereo(), Set::stereo(), true }, // a host that adds an input: ignored
        { 1, Set::disabled(), Set::stereo(), true },
        { 1, Set::mono(), Set::stereo(), false },
        { 1, Set::stereo(), Set::mono(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        // An empty input array stands for the processor's own layout, which has no input bus.
        if (c.numInputBuses > 0)
            layout.inputBuses.add (c.in);

        layout.outputBuses.add (c.out);
        const auto trace = ::testing::Message() << c.numInputBuses << " x " << c.in.getDescription() << " -> " << c.out.getDescription();
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok) << trace;

        // Through JUCE's own check, which holds a layout to the processor's number of buses.
        if (c.numInputBuses == 0)
        {
            // checkBusesLayoutSupported also requires the bus counts to match the processor's own,
            // so only the zero-input cases can go through it.
            EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << trace;
        }
    }

    EXPECT_TRUE (p.setBusesLayout (p.getBusesLayout())) << "the processor's own layout";
}

TEST (ProcessorSpine, UnusableHostTempoKeepsTheLastGoodOne)
{
    ProcessorHarness h (48000.0, 256);
    TestPlayHead head;
    h.setPlayHead (&head);
    auto& tempo = h.processor().getPluginState().getTempo();

    // A valid 140 BPM first becomes the last good tempo.
    head.bpm = 140.0;
    h.render (256);
    EXPECT_DOUBLE_EQ (tempo.getBpm(), 140.0);

    struct Case
    {
        double bpm;
        int num, den;
    };
    // Each case has a zero, negative, NaN or infinite tempo, or a meter with a zero or negative
    // part.
    const Case bad[] = {
        { 0.0, 4, 4 },
        { -90.0, 4, 4 },
        { std::nan (""), 4, 4 },
        { INFINITY, 4, 4 },
        { 140.0, 0, 4 },
        { 140.0, 4, 0 },
        { 140.0, -3, -8 },
    };

    for (const auto& c : bad)
    {
        head.bpm = c.bpm;
        head.numerator = c.num;
        head.denominator = c.den;
        // A note plays through each bad tempo, so the output is also checked for NaN or infinity.
        auto out = h.render (256, { { 0, 128, 40, 100 } });
        EXPECT_TRUE (allFinite (out));
        EXPECT_DOUBLE_EQ (tempo.getBpm(), 140.0) << c.bpm << " " << c.num << "/" << c.den;
        EXPECT_EQ (tempo.getNumerator(), 4);
        EXPECT_EQ (tempo.getDenominator(), 4);
    }

    // A finite but huge tempo is taken and clamped; the test expects 999 BPM.
    head.bpm = 1.0e9;
    head.numerator = 4;
    head.denominator = 4;
    h.render (256);
    EXPECT_DOUBLE_EQ (tempo.getBpm(), 999.0) << "absurd tempos are limited";
}

// A long host block is rendered in pieces of at most 4096 samples, with every MIDI event in the
// piece it falls in: the sound must not depend on how the host cuts the blocks.
TEST (ProcessorSpine, SoundDoesNotDependOnTheHostBlockSize)
{
    // Three notes spread over the 30000 rendered samples, so their events fall at different places
    // within each host block.
    const std::vector<Note> notes { { 100, 9000, 36, 100 }, { 8800, 6000, 43, 80 }, { 16000, 5000, 31, 127 } };
    constexpr int length = 30000;

    ProcessorHarness reference (48000.0, 512);
    const auto expected = reference.render (length, notes);
    // Guards against a silent reference, which every other block size would match without proving
    // anything.
    ASSERT_GT (peak (expected, 0), 0.05f);

    // 1 and 17 cut the audio into tiny and odd pieces, 4096 and 4097 sit at the engine's piece
    // size and one past it, and 10000 needs pieces of 4096, 4096 and 1808.
    for (int blockSize : { 1, 17, 4096, 4097, 10000 })
    {
        ProcessorHarness h (48000.0, blockSize);
        const auto out = h.render (length, notes);
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));

        // A difference below 1e-5 leaves room for rounding noise only.
        EXPECT_LT (worst, 1.0e-5f) << "block size " << blockSize;
    }
}

// Hosts drop the MIDI that arrives while processing is held off (a sample or preset load): a key
// released meanwhile must not leave its note sounding for ever.
TEST (ProcessorSpine, NotesHeldAcrossAProcessingHoldAreReleased)
{
    // The run without a hold is the control: it shows the note would otherwise still be sounding.
    for (const bool hold : { false, true })
    {
        ProcessorHarness h (48000.0, 512);
        auto& p = h.processor();
        // A note-on with no note-off, so one key stays held.
        h.render (24000, {}, { { 0, juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) } });
        ASSERT_EQ (p.synth.getOrbInstrument().getNumHeldKeys(), 1);

        if (hold)
        {
            // The hold and its end stand for the host dropping the MIDI sent in between, including
            // the key's note-off.
            p.beginProcessingHold();
            p.endProcessingHold();
            EXPECT_EQ (p.synth.getOrbInstrument().getNumHeldKeys(), 0) << "the held keys are forgotten";
        }

        const auto after = h.render (96000);
        // The peak late in the render, from sample 72000, which is 1.5 s in at 48 kHz.
        const float tail = peak (after, 0, 72000, 24000);

        if (hold)
            EXPECT_LT (tail, 1.0e-5f) << "the note fades with its release";
        else
            EXPECT_GT (tail, 1.0e-2f) << "without a hold the key is still down and the note sounds";

        EXPECT_TRUE (allFinite (after));
    }
}
