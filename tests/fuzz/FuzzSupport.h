#pragma once

#include "core/_Vorlune2AudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: JUCE started once on the fuzzer's thread (which becomes the
// message thread), a user data folder in a fresh temporary folder, one processor kept for the whole
// run, and a render check that turns any non-finite or out-of-range output into a crash the fuzzer
// reports.
namespace vorlune::fuzz
{

struct Environment
{
    Environment()
    {
        auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("vorlune-fuzz-", "", false);
        root.createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        folder = root;

        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        processor = std::make_unique<_Vorlune2AudioProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    /** Writes the input to a file of the given name in the temporary folder. */
    juce::File writeInput (const uint8_t* data, size_t size, const juce::String& fileName) const
    {
        auto file = folder.getChildFile (fileName);
        file.replaceWithData (data, size);
        return file;
    }

    /** Plays one note through a few blocks; aborts when a sample is not finite or exceeds the
        output ceiling. */
    void renderAndCheck()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            midi.clear();

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
            else if (block == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);

            const juce::ScopedLock sl (processor->getCallbackLock());

            if (! processor->isSuspended())
                processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 0.9999f)
                    {
                        std::fprintf (stderr, "bad output sample %g\n", (double) buffer.getSample (ch, i));
                        std::abort();
                    }
        }
    }

    static constexpr int blockSize = 256;
    juce::File folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<_Vorlune2AudioProcessor> processor;
};

/** The one environment of the run, made on first use and kept until the process ends. */
inline Environment& environment()
{
    static auto* env = new Environment();
    return *env;
}

} // namespace vorlune::fuzz
