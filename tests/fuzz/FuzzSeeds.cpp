#include "FuzzSupport.h"

#include "core/BankArchive.h"

#include <iostream>

// Writes the seed corpora of the fuzz targets, all made by the product's own code: a state chunk,
// a preset, a pattern, small WAV files in the encodings the readers accept, and bank archives.
// Usage: FuzzSeeds <corpus folder>   (one sub-folder per target is made)
namespace
{

void writeWav (const juce::File& file, int numChannels, int bitsPerSample, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * (i * (ch + 1)) / numSamples));

    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file),
                                                                             sampleRate, (unsigned int) numChannels,
                                                                             bitsPerSample, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
}

void writeZip (const juce::ZipFile::Builder& builder, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
}

void addText (juce::ZipFile::Builder& builder, const juce::String& name, const juce::String& text, int compression)
{
    builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), compression, name,
                      juce::Time (2024, 0, 1, 12, 0));
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: FuzzSeeds <corpus folder>\n";
        return 1;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto& env = vorlune::fuzz::environment();
    auto& state = env.processor->getPluginState();

    const auto folder = [&] (const char* name) {
        auto f = root.getChildFile (name);
        f.createDirectory();
        return f;
    };

    juce::MemoryBlock chunk;
    env.processor->getStateInformation (chunk);
    folder ("state").getChildFile ("default.bin").replaceWithData (chunk.getData(), chunk.getSize());

    state.savePreset (folder ("preset").getChildFile ("default.808Preset"));

    auto& steps = state.getSequencerSteps();
    steps.addStep (0, 12, 1.0f, false);
    steps.addStep (2, 15, 0.5f, true);
    steps.addStep (5, 7, 2.0f, false);
    steps.saveToFile (folder ("pattern").getChildFile ("default.seq"));

    const auto samples = folder ("sample");
    writeWav (samples.getChildFile ("mono16.wav"), 1, 16, 64, 44100.0);
    writeWav (samples.getChildFile ("stereo24.wav"), 2, 24, 48, 48000.0);
    writeWav (samples.getChildFile ("stereo32.wav"), 2, 32, 32, 96000.0);

    const auto tables = folder ("wavetable");
    writeWav (tables.getChildFile ("sine32.wav"), 1, 32, 256, 44100.0);
    writeWav (tables.getChildFile ("sine16.wav"), 1, 16, 128, 44100.0);

    // Bank archives: an exported bank (a preset and a file in a sub-folder), one stored without
    // compression, and one holding a symbolic link, which the importer refuses.
    const auto archives = folder ("bank");
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bank-seeds", "", false);
    const auto bank = scratch.getChildFile ("Trap");
    bank.getChildFile ("Sub").createDirectory();
    state.savePreset (bank.getChildFile ("Deep.808Preset"));
    bank.getChildFile ("Sub/notes.txt").replaceWithText ("notes");
    BankArchive::exportBank (bank, archives.getChildFile ("exported.zip"));

    juce::ZipFile::Builder stored;
    addText (stored, "Stored/a.808Preset", "<PluginState/>", 0);
    addText (stored, "Stored/Sub/b.txt", "b", 0);
    writeZip (stored, archives.getChildFile ("stored.zip"));

    // A link that leads out of its bank folder.
    const auto link = bank.getChildFile ("link");
    scratch.getChildFile ("outside.txt").replaceWithText ("outside");
    juce::File::createSymbolicLink (link, "../outside.txt", true);
    juce::ZipFile::Builder linked;
    addText (linked, "Linked/a.808Preset", "<PluginState/>", 5);
    linked.addFile (link, 0, "Linked/link");
    writeZip (linked, archives.getChildFile ("symlink.zip"));

    scratch.deleteRecursively();
    return 0;
}
