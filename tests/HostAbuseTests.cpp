#include "support/ProcessorHarness.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// What hosts really do to a plug-in: automate every parameter with any value (out of range, NaN,
// infinities), change block sizes from 1 to 10000 and sample rates from 22050 to 192000, prepare
// again between blocks, hold notes for a very long time and leave long silences. The output must
// always be finite and inside the ceiling, and exactly silent once nothing sounds.
namespace
{

constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

struct Renderer
{
    explicit Renderer (_Vorlune2AudioProcessor& processor) : p (processor)
    {
        buffer.setSize (2, 10000);
        midi.ensureSize (4096);
    }

    /** Renders numSamples in host blocks of the given size; counts samples that are not finite or
        over the ceiling, and whether any sample was non-zero. */
    void render (int numSamples, int blockSize, const std::function<void (juce::MidiBuffer&, int)>& addEvents = {})
    {
        nonZero = false;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = juce::jmin (blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            midi.clear();

            if (addEvents)
                addEvents (midi, n);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto x = buffer.getSample (ch, i);

                    if (! std::isfinite (x) || std::abs (x) > 0.9999f)
                        ++badSamples;

                    if (x != 0.0f)
                    {
                        nonZero = true;
                        lastNonZero = renderedSamples + i;
                    }
                }
            }

            renderedSamples += n;
        }
    }

    _Vorlune2AudioProcessor& p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 renderedSamples = 0, lastNonZero = -1;
    int badSamples = 0;
    bool nonZero = false;
};

float hostValue (std::mt19937& random)
{
    // Mostly plain values, sometimes what a careless host or a damaged automation lane sends.
    const float odd[] = { -1.0f, 2.0f, -1.0e9f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min(), 0.0f, 1.0f };

    if (random() % 8 == 0)
        return odd[random() % std::size (odd)];

    return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
}

int hostBlockSize (std::mt19937& random)
{
    const int sizes[] = { 1, 2, 3, 17, 64, 128, 441, 512, 1024, 2048, 4096, 4097, 8192, 10000 };
    return sizes[random() % std::size (sizes)];
}

void addRandomEvents (std::mt19937& random, juce::MidiBuffer& midi, int numSamples)
{
    for (int e = (int) (random() % 4); --e >= 0;)
    {
        const int at = (int) (random() % (unsigned) numSamples);

        switch (random() % 6)
        {
            case 0:
            case 1:
                midi.addEvent (juce::MidiMessage::noteOn (1, (int) (random() % 128), (juce::uint8) (1 + random() % 127)), at);
                break;
            case 2:
                midi.addEvent (juce::MidiMessage::noteOff (1, (int) (random() % 128)), at);
                break;
            case 3:
                midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), at);
                break;
            case 4:
                midi.addEvent (juce::MidiMessage::controllerEvent (1, (int) (random() % 128), (int) (random() % 128)), at);
                break;
            default:
                midi.addEvent (juce::MidiMessage::channelPressureChange (1, (int) (random() % 128)), at);
                break;
        }
    }
}

} // namespace

//==============================================================================
class HostAbuse : public ::testing::TestWithParam<unsigned int>
{};

TEST_P (HostAbuse, AnyAutomationBlockSizeAndRateGivesFiniteBoundedOutputThenSilenceThenSoundAgain)
{
    const auto seed = GetParam();
    std::mt19937 random (seed);

    _Vorlune2AudioProcessor p;
    juce::MemoryBlock defaults;
    p.getStateInformation (defaults);

    Renderer r (p);
    auto& parameters = p.getParameters();
    double sampleRate = 48000.0;

    for (int segment = 0; segment < 24; ++segment)
    {
        if (segment % 3 == 0)
        {
            sampleRate = sampleRates[random() % std::size (sampleRates)];
            const int maxBlock = hostBlockSize (random);
            p.setRateAndBufferSizeDetails (sampleRate, maxBlock);
            p.prepareToPlay (sampleRate, maxBlock);
        }

        const int blockSize = hostBlockSize (random);
        const int numSamples = juce::jmax (blockSize, (int) (sampleRate * 0.25));

        r.render (numSamples, blockSize, [&] (juce::MidiBuffer& midi, int n) {
            for (int k = (int) (random() % 12); --k >= 0;)
                parameters[(int) (random() % (unsigned) parameters.size())]->setValue (hostValue (random));

            addRandomEvents (random, midi, n);
        });

        ASSERT_EQ (r.badSamples, 0) << "seed " << seed << ", segment " << segment << ", rate " << sampleRate
                                    << ", block " << blockSize;
    }

    // Every note off and the sequencer stopped: once the longest release and the effect tails have
    // run out, the output must be exact zeros, whatever the automation left behind.
    p.getPluginState().getParameter ("seqOn")->setValue (0.0f);
    r.render (512, 512, [] (juce::MidiBuffer& midi, int) { midi.addEvent (juce::MidiMessage::allNotesOff (1), 0); });

    const auto silenceStart = r.renderedSamples;
    r.render ((int) (sampleRate * 10.0), 512);
    r.render ((int) (sampleRate * 5.0), 512);
    EXPECT_EQ (r.badSamples, 0) << "seed " << seed;
    EXPECT_FALSE (r.nonZero) << "seed " << seed << ": sound went on "
                             << (double) (r.lastNonZero - silenceStart) / sampleRate << " s after all notes off";

    // Nothing the abuse did may leave the engine stuck: back on the default state, a note sounds.
    p.setStateInformation (defaults.getData(), (int) defaults.getSize());
    p.prepareToPlay (48000.0, 512);
    r.render (24000, 512, [&, first = true] (juce::MidiBuffer& midi, int) mutable {
        if (std::exchange (first, false))
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    });

    const auto level = juce::Decibels::gainToDecibels (vorlune::test::rms (r.buffer, 0), -200.0f);
    EXPECT_GT (level, -40.0f) << "seed " << seed << ": a default note after the abuse must sound";
    EXPECT_EQ (r.badSamples, 0) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P (Seeds, HostAbuse, ::testing::Values (1u, 2u, 3u));

//==============================================================================
// A note held for most of a minute (at low, common and high rates) with the sequencer off stays finite and keeps sounding;
// the long silence before it leaves nothing behind (no denormal or stale state comes out as sound).
class LongNotes : public ::testing::TestWithParam<double>
{};

TEST_P (LongNotes, LongSilenceThenAVeryLongHeldNote)
{
    const auto sampleRate = GetParam();
    _Vorlune2AudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, 512);
    p.prepareToPlay (sampleRate, 512);

    for (auto* id : { "o1On", "o2On", "subOn", "AmpOn", "EqOn", "CompOn", "ChorusOn", "lpHpOn" })
        p.getPluginState().getParameter (id)->setValueNotifyingHost (1.0f);

    Renderer r (p);
    r.render ((int) (sampleRate * 20.0), 512);
    EXPECT_FALSE (r.nonZero) << sampleRate << " Hz: long silence must be exact zeros";

    bool first = true;
    r.render ((int) (sampleRate * 45.0), 4096, [&] (juce::MidiBuffer& midi, int) {
        if (std::exchange (first, false))
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 110), 0);
    });

    EXPECT_EQ (r.badSamples, 0) << sampleRate << " Hz";
    const auto level = juce::Decibels::gainToDecibels (vorlune::test::rms (r.buffer, 0), -200.0f);
    EXPECT_GT (level, -50.0f) << sampleRate << " Hz: the held note must still sound after 45 s";

    // The release and the effect tails take about two seconds; after five, only exact zeros.
    const auto release = r.renderedSamples;
    r.render (4096, 4096, [] (juce::MidiBuffer& midi, int) { midi.addEvent (juce::MidiMessage::noteOff (1, 40), 0); });
    r.render ((int) (sampleRate * 5.0), 4096);
    r.render ((int) (sampleRate * 5.0), 4096);
    EXPECT_FALSE (r.nonZero) << sampleRate << " Hz: sound went on " << (double) (r.lastNonZero - release) / sampleRate
                             << " s after the release";
}

INSTANTIATE_TEST_SUITE_P (Rates, LongNotes, ::testing::Values (22050.0, 48000.0, 192000.0));

//==============================================================================
// JUCE's XML parser never returns from a processing instruction followed by text inside an
// element; a state chunk, a preset or a pattern file holding one must be refused, not hang.
TEST (HostAbuseFiles, ProcessingInstructionInsideAnElementIsRefusedAtOnce)
{
    const juce::String text ("<PluginState mastGain=\"0.1\"><?\?>\"</PluginState>");

    _Vorlune2AudioProcessor p;
    juce::MemoryBlock before, after;
    p.getStateInformation (before);
    const auto chunk = vorlune::test::chunkOf (text);

    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    p.getStateInformation (after);
    EXPECT_TRUE (before == after) << "the state chunk must change nothing";

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorlune-pi-", "", false);
    folder.createDirectory();
    const auto file = folder.getChildFile ("pi.808Preset");
    file.replaceWithText (text);

    EXPECT_FALSE (p.getPluginState().loadPreset (file)) << "preset";
    EXPECT_FALSE (p.getPluginState().getSequencerSteps().loadFromFile (file).wasOk()) << "pattern";
    folder.deleteRecursively();
}
