#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// The four cases of VorluneBench timed through the built VST3 bundle, loaded as a host loads it
// (JUCE's VST3 hosting; nothing of the product is linked in): the whole render loop of the
// wrapper and the plug-in, one core, 48 kHz, blocks of 512.
//
// Usage: VorluneHostBench <folder>, where the folder holds the patches' states as VorluneBench
// writes them with VORLUNE_BENCH_STATES=<folder> (patch-a.state, patch-b.state, patch-c.state and
// the sample they name). VORLUNE_BENCH_SECONDS sets the timed length (60 by default);
// VORLUNE_BENCH_BUNDLE names another bundle to load. A second argument (a, b, c or d) runs that
// case alone.

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The benchmark's bass line (eighth notes at 120 BPM, each ending an eighth of a step into the
    next), with no note starting at or after stopNotesAt. */
void addBassLineEvents (juce::MidiBuffer& midi, int pos, int numSamples, int stopNotesAt)
{
    const int step = (int) (rate / 4);
    const int notes[] = { 36, 36, 43, 41, 36, 39, 34, 31 };

    for (int i = 0; i < numSamples; ++i)
    {
        const int t = pos + i;
        const int index = t / step;

        if (t % step == 0 && t < stopNotesAt)
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[index % 8], (juce::uint8) 100), i);

        if (t % step == step / 8 && index > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, notes[(index - 1) % 8]), i);
    }
}

struct Timing
{
    double elapsed, processorTime;
};

/** The RMS level of both channels over numSamples of the bass line, untimed: shows the state
    took (a patch that did not load plays at another level from VorluneBench's render). */
double levelOf (juce::AudioPluginInstance& plugin, int numSamples)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    double sum = 0.0;

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        buffer.clear();
        midi.clear();
        addBassLineEvents (midi, pos, blockSize, std::numeric_limits<int>::max());
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    }

    return std::sqrt (sum / (2.0 * numSamples));
}

Timing render (juce::AudioPluginInstance& plugin, int from, int numSamples, int stopNotesAt)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const auto start = std::chrono::steady_clock::now();
    const auto startClock = std::clock();

    for (int pos = from; pos < from + numSamples; pos += blockSize)
    {
        buffer.clear();
        midi.clear();
        addBassLineEvents (midi, pos, blockSize, stopNotesAt);
        plugin.processBlock (buffer, midi);
    }

    return { std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(),
             (double) (std::clock() - startClock) / CLOCKS_PER_SEC };
}

/** The plug-in's own state bytes as a host hands them to the component: JUCE's host-side state
    with the bytes as the IComponent's. */
juce::MemoryBlock asHostState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (state, data);
    return data;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: VorluneHostBench <folder with the states VorluneBench writes>\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vorlune-host-bench-" + juce::Uuid().toString());
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeScratch { [scratch] { scratch.deleteRecursively(); } };

    juce::ScopedJuceInitialiser_GUI juceInit;

    double seconds = 60.0;

    if (const auto* text = std::getenv ("VORLUNE_BENCH_SECONDS"))
        seconds = juce::jlimit (1.0, 3600.0, juce::String (text).getDoubleValue());

    const int numSamples = (int) (seconds * rate) / blockSize * blockSize;

    struct Case
    {
        const char* name;
        const char* state;
        bool silent;
    };

    const Case cases[] = { { "(a) defaults", "patch-a.state", false },
                           { "(b) two oscillators, filter, glide", "patch-b.state", false },
                           { "(c) full patch with distortion", "patch-c.state", false },
                           { "(d) full patch, silent", "patch-c.state", true } };

    // VORLUNE_BENCH_BUNDLE times another build's bundle, e.g. one from before a change.
    const auto* bundle = std::getenv ("VORLUNE_BENCH_BUNDLE") != nullptr ? std::getenv ("VORLUNE_BENCH_BUNDLE") : VORLUNE_VST3_BUNDLE;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);

    if (found.isEmpty())
    {
        std::fprintf (stderr, "no plug-in in %s\n", bundle);
        return 1;
    }

    for (const auto& c : cases)
    {
        if (argc > 2 && juce::String (argv[2]) != juce::String (c.name).substring (1, 2))
            continue;

        juce::MemoryBlock pluginState;

        if (! folder.getChildFile (c.state).loadFileAsData (pluginState))
        {
            std::fprintf (stderr, "cannot read %s\n", folder.getChildFile (c.state).getFullPathName().toRawUTF8());
            return 1;
        }

        const auto state = asHostState (pluginState);

        juce::String error;
        auto plugin = format.createInstanceFromDescription (*found[0], rate, blockSize, error);

        if (plugin == nullptr)
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            return 1;
        }

        plugin->enableAllBuses();
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->prepareToPlay (rate, blockSize);

        if (! c.silent)
        {
            std::printf ("%-44s RMS %.4f over the first 2 s\n", c.name, levelOf (*plugin, (int) (2.0 * rate) / blockSize * blockSize));
            plugin->releaseResources();
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            plugin->prepareToPlay (rate, blockSize);
        }

        Timing t;

        if (c.silent)
        {
            // A bar of the bass line, then 20 s for its tail to die away, untimed; then silence.
            const int bar = (int) (2.0 * rate) / blockSize * blockSize;
            const int tail = (int) (20.0 * rate) / blockSize * blockSize;
            render (*plugin, 0, bar + tail, bar);
            t = render (*plugin, bar + tail, numSamples, 0);
        }
        else
        {
            t = render (*plugin, 0, numSamples, std::numeric_limits<int>::max());
        }

        plugin->releaseResources();
        std::printf ("%-44s %8.1f ns per frame  %7.0fx real time  (%.1f ns per frame of processor time)\n", c.name,
                     t.elapsed * 1.0e9 / numSamples, numSamples / rate / t.elapsed, t.processorTime * 1.0e9 / numSamples);
    }

    return 0;
}
