/*
 * Generates the data set the processor reads from its data folder and installs it. main either
 * writes wavetables, drum one-shots, sequencer patterns and presets into a folder, or copies such
 * a folder into the processor's data folder without replacing anything. generate runs the writers
 * in a fixed order because presets load the tables, the click sample and a pattern that the
 * earlier steps wrote. Each writer returns a bool and the results are combined with &=, so one
 * failure does not stop the rest from being written, but it makes the exit status 1.
 */
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/SafeFileWriter.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/oscillators/Wavetable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

// Generates every file the product ships in its data folder: single-cycle wavetables, 808-style
// one-shot samples, sequencer patterns and the factory preset bank. All of it is synthesised here.
//
//   VorluneContent --out DIR        writes the whole set into DIR
//   VorluneContent --install DIR    copies DIR into the user's data folder, keeping existing files

namespace
{

constexpr double pi = 3.14159265358979323846;

// Writes one mono WAV at the given bit depth and replaces any file already there. It returns false
// when the stream or the writer cannot be created, or when the write fails. The stream moves to
// the writer only after createWriterFor succeeds, so on failure this unique_ptr still destroys it.
bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate, int bits)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, bits, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // writeFromFloatArrays takes an array of channel pointers, and here the one channel is the
    // vector's data; an empty vector writes zero samples.
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

// Scales every sample so that the largest absolute value becomes peakLevel. An empty or all-zero
// buffer is left as it is, which avoids dividing by zero. For example, a peak of 0.5 with a
// peakLevel of 0.99 multiplies each sample by 1.98.
void normalise (std::vector<float>& samples, float peakLevel)
{
    float peak = 0.0f;

    for (auto s : samples)
        peak = juce::jmax (peak, std::abs (s));

    if (peak > 0.0f)
        for (auto& s : samples)
            s *= peakLevel / peak;
}

//==============================================================================
std::vector<float> singleCycle (int size, const std::function<double (double)>& shape)
{
    // Samples shape at phases 0, 1/size, up to (size-1)/size, so the table stops one step before
    // the cycle repeats and loops without a seam. With size 2048, index 1024 is phase 0.5.
    std::vector<float> table ((size_t) size);

    for (int i = 0; i < size; ++i)
        table[(size_t) i] = (float) shape ((double) i / size);

    normalise (table, 0.99f);
    return table;
}

// Sums sine harmonics 1 to harmonics, each weighted by amplitude(h). With a 2048-sample table the
// highest usable harmonic is 1023, so 64 partials stay well clear of it.
std::vector<float> additive (int size, int harmonics, const std::function<double (int)>& amplitude)
{
    return singleCycle (size, [=] (double phase) {
        double v = 0.0;

        for (int h = 1; h <= harmonics; ++h)
            v += amplitude (h) * std::sin (2.0 * pi * h * phase);

        return v;
    });
}

// Writes seven 2048-sample, 24-bit, 44.1 kHz tables, and writeWav creates the folder. BASIC SINE,
// 808 Blackout and 808 Maybach are the names writePreset later loads by name.
bool writeWavetables (const juce::File& folder)
{
    constexpr int size = 2048;
    bool ok = true;

    ok &= writeWav (folder.getChildFile ("BASIC SINE.wav"),
                    singleCycle (size, [] (double p) { return std::sin (2.0 * pi * p); }), 44100.0, 24);

    // A driven sine: the rounded-square body of a distorted 808.
    ok &= writeWav (folder.getChildFile ("808 Blackout.wav"),
                    singleCycle (size, [] (double p) { return std::tanh (3.5 * std::sin (2.0 * pi * p)); }), 44100.0, 24);

    // Sine with a little second and third harmonic: warm, still clean on small speakers.
    ok &= writeWav (folder.getChildFile ("808 Maybach.wav"),
                    additive (size, 3, [] (int h) { return h == 1 ? 1.0 : (h == 2 ? 0.35 : 0.2); }), 44100.0, 24);

    // Band-limited classics, so the oscillators do not alias on low notes' upper partials.
    ok &= writeWav (folder.getChildFile ("BASIC SAW.wav"),
                    additive (size, 64, [] (int h) { return 1.0 / h; }), 44100.0, 24);
    // Only odd harmonics, at 1/h (1, 3, 5 up to 63); the even terms are zero.
    ok &= writeWav (folder.getChildFile ("BASIC SQUARE.wav"),
                    additive (size, 63, [] (int h) { return (h % 2) != 0 ? 1.0 / h : 0.0; }), 44100.0, 24);
    // Odd harmonics at 1/h² with alternating sign. (h/2)%2 gives plus for h = 1, 5, 9 and minus
    // for h = 3, 7, 11, so h = 3 weighs -1/9.
    ok &= writeWav (folder.getChildFile ("BASIC TRIANGLE.wav"),
                    additive (size, 63, [] (int h) { return (h % 2) != 0 ? ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (h * h) : 0.0; }),
                    44100.0, 24);
    // Soft-clips the fundamental together with a third harmonic (6πp), then adds a small fifth
    // harmonic (10πp) after the clipping.
    ok &= writeWav (folder.getChildFile ("808 Growl.wav"),
                    singleCycle (size, [] (double p) {
                        const double s = std::sin (2.0 * pi * p);
                        return std::tanh (2.0 * s + 0.6 * std::sin (6.0 * pi * p)) + 0.15 * std::sin (10.0 * pi * p);
                    }),
                    44100.0, 24);
    return ok;
}

//==============================================================================
/** A pitched drum: a sine whose pitch falls from startHz to endHz, with a click and a decay. */
std::vector<float> drum (double sampleRate, double seconds, double startHz, double endHz, double sweepSeconds,
                         double decaySeconds, double drive, double clickLevel, juce::uint32 seed)
{
    // The length is seconds × rate, truncated; 808 Long's 3.0 s at 44100 Hz gives 132300 samples.
    std::vector<float> out ((size_t) (seconds * sampleRate));
    // A fixed seed makes each click's noise the same on every run, so the generated files can be
    // reproduced.
    juce::Random random ((juce::int64) seed);
    double phase = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        // The pitch falls exponentially from startHz toward endHz with time constant sweepSeconds.
        // For 808 Long at t = 0.04 s it is 49 + 71/e, about 75 Hz.
        const double hz = endHz + (startHz - endHz) * std::exp (-t / sweepSeconds);
        // The phase accumulates the instantaneous frequency, so the sweep stays continuous.
        // Evaluating sin(2π·hz·t) directly would jump as hz changes.
        phase += hz / sampleRate;
        const double body = std::sin (2.0 * pi * phase) * std::exp (-t / decaySeconds);
        // White noise within ±clickLevel, decaying with a 2 ms time constant, forms the attack
        // click.
        const double click = clickLevel * (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.002);
        // The value is 1 until the last 10 ms, then ramps linearly to zero so the file ends silent
        // instead of cutting mid-cycle.
        const double fadeOut = juce::jmin (1.0, (seconds - t) / 0.01);
        // tanh saturates the body and the click together, and the normalise that follows brings
        // the peak back to 0.95.
        out[i] = (float) (std::tanh (drive * (body + click)) * fadeOut);
    }

    normalise (out, 0.95f);
    return out;
}

// Four one-shots whose arguments follow drum's order: length, start and end pitch, sweep, decay,
// drive, click level and seed. A distinct seed gives each its own click noise.
bool writeSamples (const juce::File& folder)
{
    constexpr double rate = 44100.0;
    bool ok = true;
    ok &= writeWav (folder.getChildFile ("808 Long.wav"), drum (rate, 3.0, 120.0, 49.0, 0.04, 1.2, 1.2, 0.2, 1), rate, 24);
    ok &= writeWav (folder.getChildFile ("808 Short.wav"), drum (rate, 0.8, 140.0, 52.0, 0.03, 0.25, 1.5, 0.3, 2), rate, 24);
    ok &= writeWav (folder.getChildFile ("808 Punch.wav"), drum (rate, 1.2, 220.0, 55.0, 0.015, 0.4, 3.0, 0.5, 3), rate, 24);
    ok &= writeWav (folder.getChildFile ("808 Click.wav"), drum (rate, 0.15, 900.0, 180.0, 0.004, 0.02, 2.0, 1.0, 4), rate, 24);
    return ok;
}

//==============================================================================
struct PatternStep
{
    // column is the step index within the pattern; row counts pitch as the comment before
    // writePatterns describes.
    int column, row;
    float length;
};

// Builds a SequencerSteps with the name, step count and speed, then adds each note with its last
// argument false. Only the result of the save decides the return value.
bool writePattern (const juce::File& file, const juce::String& name, int steps, double speed,
                   std::initializer_list<PatternStep> notes)
{
    quillon::SequencerSteps pattern;
    pattern.setName (name);
    pattern.setStepCount (steps);
    pattern.setSpeed (speed);

    for (const auto& n : notes)
        pattern.addStep (n.column, n.row, n.length, false);

    return pattern.saveToFile (file).wasOk();
}

// Rows are counted down from two octaves above the held key: row 24 is the key, row 12 an octave up.
bool writePatterns (const juce::File& folder)
{
    // writePattern creates no parent directory, unlike writeWav, so the folder is made here first.
    folder.createDirectory();
    bool ok = true;
    // Row 24 is the held key and row 12 an octave up, so the pattern alternates key and octave and
    // ends on row 17, seven semitones above the key.
    ok &= writePattern (folder.getChildFile ("Octave Bounce.seq"), "Octave Bounce", 8, 0.4,
                        { { 0, 24, 0.9f }, { 1, 12, 0.5f }, { 2, 24, 0.9f }, { 3, 12, 0.5f }, { 4, 24, 0.9f }, { 5, 12, 0.5f }, { 6, 24, 0.9f }, { 7, 17, 0.5f } });
    ok &= writePattern (folder.getChildFile ("Trap Roll.seq"), "Trap Roll", 16, 0.6,
                        { { 0, 24, 2.0f }, { 3, 24, 0.4f }, { 4, 24, 0.4f }, { 5, 24, 0.4f }, { 8, 19, 1.5f }, { 11, 24, 0.4f }, { 12, 22, 0.4f }, { 14, 21, 1.0f } });
    // Rows 24, 21, 19, 17 and 16 sit 0, 3, 5, 7 and 8 semitones above the key, climbing and then
    // falling back.
    ok &= writePattern (folder.getChildFile ("Minor Walk.seq"), "Minor Walk", 8, 0.4,
                        { { 0, 24, 0.95f }, { 1, 21, 0.95f }, { 2, 19, 0.95f }, { 3, 17, 0.95f }, { 4, 16, 0.95f }, { 5, 17, 0.95f }, { 6, 19, 0.95f }, { 7, 21, 0.95f } });
    return ok;
}

//==============================================================================
void set (_Vorlune2AudioProcessor& p, const char* id, float realValue)
{
    // Sets a parameter by id in real units rather than normalised ones. getParameter's result is
    // dereferenced directly, so every id passed in must exist.
    p.getPluginState().getParameter (id)->setRealValue (realValue);
}

/** Builds one preset on a fresh processor whose tables come from the generated content, then saves
    it through the product's own preset path. */
bool writePreset (const juce::File& content, const juce::String& bank, const juce::String& name,
                  const std::function<void (_Vorlune2AudioProcessor&)>& shape)
{
    // Each preset gets a fresh processor, so settings from one preset never carry into the next.
    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();
    const auto tables = content.getChildFile ("Wavetables");
    // A slot that the state does not return, or a table that fails to load, keeps whatever the
    // processor gave it. A change message goes out only after a successful load.
    const std::pair<const char*, const char*> slots[] = {
        { "osc1Wave", "808 Blackout.wav" },
        { "osc2Wave", "808 Maybach.wav" },
        { "lfo1WT", "BASIC SINE.wav" },
        { "lfo2WT", "BASIC SINE.wav" }
    };

    for (const auto& [slot, file] : slots)
        if (auto* table = state.getWavetable (slot))
            if (table->loadFromFile (tables.getChildFile (file).getFullPathName(), tables))
                table->sendChangeMessage();

    // shape runs once the tables are in place; the state is then saved to Preset
    // Banks/<bank>/<name>.808Preset under content.
    shape (p);
    return state.savePreset (content.getChildFile ("Preset Banks").getChildFile (bank).getChildFile (name + ".808Preset"));
}

bool writePresets (const juce::File& content)
{
    bool ok = true;

    ok &= writePreset (content, "Arps", "Deep Sub", [] (auto& p) {
        set (p, "mDecay", 3.0f);
        set (p, "mSustain", 0.4f);
        set (p, "mRelease", 0.4f);
        set (p, "subGain", 0.0f);
    });

    ok &= writePreset (content, "Arps", "Glide Bass", [] (auto& p) {
        set (p, "o1On", 1.0f);
        set (p, "o2On", 1.0f);
        set (p, "o2Oct", 1.0f);
        set (p, "o2Gain", -12.0f);
        set (p, "filCut", 900.0f);
        set (p, "filRes", 0.35f);
        set (p, "porta", 0.12f);
    });

    ok &= writePreset (content, "Arps", "Distorted 808", [] (auto& p) {
        set (p, "subFat", 1.0f);
        set (p, "subDrive", 2.5f);
        set (p, "driveAmt", 3.0f);
        set (p, "distortionAmt", 2.0f);
        set (p, "mastGain", -6.0f);
    });

    // Reads the Octave Bounce pattern that writePatterns saved, so that file must already exist;
    // generate's order ensures it does.
    ok &= writePreset (content, "Arps", "Octave Arp", [&content] (auto& p) {
        p.getPluginState().getSequencerSteps().loadFromFile (content.getChildFile ("Sequences").getChildFile ("Octave Bounce.seq"));
        set (p, "seqOn", 1.0f);
        set (p, "seqSteps", 8.0f);
        set (p, "o1On", 1.0f);
        set (p, "filCut", 2400.0f);
        set (p, "mDecay", 0.3f);
        set (p, "mSustain", 0.0f);
    });

    ok &= writePreset (content, "Arps", "Wobble", [] (auto& p) {
        set (p, "o1On", 1.0f);
        set (p, "filCut", 400.0f);
        set (p, "filRes", 0.5f);
        set (p, "l1Sp", 3.0f);
        set (p, "l1Bi", 1.0f);
        auto* matrix = p.getPluginState().getModulationMatrix();
        // Sets slot 8 of the modulation matrix to route LFO 1 to the filter cutoff, then gives
        // that slot an amount of 0.6.
        matrix->setConnection (8, 3, 1, "LFO 1", "Filter Cutoff");
        matrix->setAmount (8, 0.6f);
    });

    ok &= writePreset (content, "Arps", "Punch Layer", [&content] (auto& p) {
        // Loads the click one-shot written by writeSamples into the processor's sample slot.
        p.sampleSlot.loadSample (content.getChildFile ("Samples").getChildFile ("808 Click.wav"), false);
        set (p, "sideOn", 1.0f);
        set (p, "tranGain", -6.0f);
    });

    return ok;
}

// The order matters: writePresets reads the wavetables, the click sample and the Octave Bounce
// pattern written by the three steps before it.
bool generate (const juce::File& out)
{
    bool ok = true;
    ok &= writeWavetables (out.getChildFile ("Wavetables"));
    ok &= writeSamples (out.getChildFile ("Samples"));
    ok &= writePatterns (out.getChildFile ("Sequences"));
    ok &= writePresets (out);
    return ok;
}

/** Copies every file below source into destination, keeping any file that already exists there. */
int install (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory())
    {
        std::fprintf (stderr, "no content folder at %s\n", source.getFullPathName().toRawUTF8());
        return 1;
    }

    int copied = 0, kept = 0, failed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        // Skips any file whose name starts with a dot.
        if (file.getFileName().startsWithChar ('.'))
            continue;

        // Mirrors the path relative to source, so source/Wavetables/BASIC SINE.wav lands at
        // destination/Wavetables/BASIC SINE.wav.
        const auto target = destination.getChildFile (file.getRelativePathFrom (source));

        if (target.exists())
        {
            ++kept;
            continue;
        }

        target.getParentDirectory().createDirectory();

        // Whole or not at all: a copy cut short by a full disk would count as the user's own file
        // at every later install and never be replaced.
        if (const auto result = quillon::SafeFileWriter::copyFile (file, target); result.wasOk())
        {
            ++copied;
        }
        else
        {
            ++failed;
            std::fprintf (stderr, "could not install %s: %s\n", target.getFullPathName().toRawUTF8(),
                          result.getErrorMessage().toRawUTF8());
        }
    }

    // Files already there may be factory files installed earlier or the user's own; either way they
    // are never replaced, and the line says so rather than claiming them all for the user.
    std::printf ("factory content: %d new files installed into %s; %d files already there kept as they are\n",
                 copied, destination.getFullPathName().toRawUTF8(), kept);
    // Returns 1 when any copy failed, even if others succeeded; files kept because they already
    // existed do not count as failures.
    return failed == 0 ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const juce::String mode = argc > 1 ? argv[1] : "";
    // The folder is resolved against the working directory, so relative and absolute paths both
    // work. With fewer than two arguments it stays the default File, and both mode checks then
    // fall through to the usage message.
    const juce::File folder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();

    if (mode == "--out" && folder != juce::File())
    {
        // The processors made for the presets must not read or write a real user's data folder.
        const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getNonexistentChildFile ("vorlune-content-", "", false);
        scratch.createDirectory();
        setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
        // JUCE finds the application-data folder through HOME ("~/.config").
        setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
        // The scratch folder is deleted when this scope ends, on the success return and on the
        // failure return alike.
        const juce::ScopeGuard removeScratch { [scratch] { scratch.deleteRecursively(); } };

        folder.createDirectory();

        if (! generate (folder))
        {
            std::fprintf (stderr, "could not write the factory content into %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }

        return 0;
    }

    if (mode == "--install" && folder != juce::File())
    {
        // A processor is built here only to ask where its data folder lies.
        _Vorlune2AudioProcessor processor;
        return install (folder, processor.getPluginState().getDataFolder());
    }

    std::fprintf (stderr, "usage: VorluneContent --out DIR | --install DIR\n");
    // Exits with 2 for bad usage, which is distinct from the 1 of a run that failed.
    return 2;
}
