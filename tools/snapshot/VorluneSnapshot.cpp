#include "ControlStrip.h"
#include "core/ParameterIDs.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "ui/main/MainUI.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <cmath>
#include <cstdio>
#include <functional>

// Draws the editor of the real processor offscreen (no window on the desktop) and writes one PNG
// per named view into a folder:
//
//   VorluneSnapshot --out DIR [--scale 0.5|1] [--view NAME]...   (every view when none is named)
//   VorluneSnapshot --list
//
// A view is a name and a function that puts a freshly opened editor into the state to picture (a
// sample loaded, the pointer over a display, a tab shown, an overlay open), or, for a view of
// loose components, a function that draws them. To picture another screen, add a row to the
// table in views().

namespace
{

struct View
{
    const char* name;
    const char* description;
    std::function<void (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&)> prepare;

    /** Set for views drawn without an editor: draws the picture at the scale. */
    std::function<juce::Image (_Vorlune2AudioProcessor&, double scale)> draw = {};
};

/** The strip of every control, in the product's look-and-feel, at the editor's scale. */
juce::Image drawControlStrip (_Vorlune2AudioProcessor& processor, double scale)
{
    ControlStrip strip;
    strip.setLookAndFeel (processor.getPluginState().getLookAndFeel());
    strip.drawRings();
    return strip.createComponentSnapshot (strip.getLocalBounds(), true, (float) scale);
}

/** Renders blocks of the processor, with a note starting in the first one. */
void playNote (_Vorlune2AudioProcessor& processor, int numSamples)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    for (int done = 0; done < numSamples; done += block.getNumSamples())
    {
        block.clear();
        processor.processBlock (block, midi);
        midi.clear();
    }
}

/** A short bass drum drawn by a falling sine, written as a WAV into the scratch home. */
juce::File writeDrumSample()
{
    constexpr double rate = 48000.0;
    const int length = (int) (0.7 * rate);
    juce::AudioBuffer<float> audio (2, length);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        phase += juce::MathConstants<double>::twoPi * (45.0 + 120.0 * std::exp (-t * 30.0)) / rate;
        const auto value = (float) (0.9 * std::sin (phase) * std::exp (-t * 5.0) * std::min (1.0, t * 2000.0));
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Deep Drum.wav");
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, length);

    return file;
}

MainUI& mainWindowOf (_Vorlune2AudioProcessorEditor& editor)
{
    return dynamic_cast<MainUI&> (*editor.getContent());
}

/** The sample field holding a drum sample, its play line a little way in, the pointer over it. */
void showSampleField (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    auto& window = mainWindowOf (editor);
    processor.sampleSlot.loadSample (writeDrumSample(), false);
    window.stateLoaded();
    playNote (processor, 12000);

    auto& button = window.getSampleLoaderButton();
    button.timerCallback();
    button.setState (juce::Button::buttonOver);

    for (int wait = 0; wait < 200 && ! button.getThumbnail().isFullyLoaded(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** The filter display at 1200 Hz and resonance 0.6, with the pointer over it. */
void showFilterDisplay (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    auto& state = processor.getPluginState();
    state.getParameter (ParameterIDs::filCut)->setRealValue (1200.0f);
    state.getParameter (ParameterIDs::filRes)->setRealValue (0.6f);

    auto& display = mainWindowOf (editor).getFilterDisplay();
    const juce::Point<float> at (150.0f, 60.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent move (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &display, &display, now, at, now, 0, false);
    display.mouseEnter (move);
    display.mouseMove (move);
}

const std::vector<View>& views()
{
    static const std::vector<View> table {
        { "main", "the main window as it opens", [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {} },
        { "controls", "every control in its states (knobs, meters, toggles, combo boxes, sliders)", nullptr, drawControlStrip },
        { "sample-field", "the main window with a sample in the sample field, its play line and the pointer over it",
          showSampleField },
        { "filter-display", "the main window with the filter display at 1200 Hz, resonance 0.6, and its crosshair",
          showFilterDisplay },
    };

    return table;
}

const View* findView (const juce::String& name)
{
    for (auto& view : views())
        if (name == view.name)
            return &view;

    return nullptr;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && stream.getStatus().wasOk();
}

/** Opens an editor on a fresh processor at the given scale, puts it into the view's state and
    draws it. */
juce::Image drawView (const View& view, double scale)
{
    _Vorlune2AudioProcessor processor;

    if (view.draw != nullptr)
        return view.draw (processor, scale);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& shell = dynamic_cast<_Vorlune2AudioProcessorEditor&> (*editor);

    // The size a corner drag to this scale would give.
    shell.applyBoundsToComponent (shell, { 0, 0, (int) (shell.getBaseWidth() * scale), (int) (shell.getBaseHeight() * scale) });
    view.prepare (processor, shell);

    // Controls refresh asynchronously: let those messages land before the picture is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    auto image = shell.createComponentSnapshot (shell.getLocalBounds());

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return image;
}

int usage()
{
    std::fprintf (stderr, "usage: VorluneSnapshot --out DIR [--scale 0.5|1] [--view NAME]...\n"
                          "       VorluneSnapshot --list\n");
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    juce::File folder;
    double scale = 0.5;
    juce::StringArray chosen;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (arg == "--list")
        {
            for (auto& view : views())
                std::printf ("%-16s %s\n", view.name, view.description);

            return 0;
        }

        if (arg == "--out" && hasValue)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--scale" && hasValue)
            scale = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--view" && hasValue)
            chosen.add (argv[++i]);
        else
            return usage();
    }

    if (folder == juce::File())
        return usage();

    // The editor's own limits: a third of the design size up to the design size.
    if (! std::isfinite (scale) || scale < quillon::OrbAudioProcessorEditor::minimumScale || scale > 1.0)
    {
        std::fprintf (stderr, "the scale must lie between 1/3 and 1\n");
        return 2;
    }

    for (auto& name : chosen)
    {
        if (findView (name) == nullptr)
        {
            std::fprintf (stderr, "no view named \"%s\" (see --list)\n", name.toRawUTF8());
            return 2;
        }
    }

    // The processors and editors made here must never read or write a real user's data folder
    // ("GUISize.txt", presets): JUCE finds the application-data folder through HOME ("~/.config").
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vorlune-snapshot-" + juce::Uuid().toString());
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeScratch { [scratch] { scratch.deleteRecursively(); } };

    juce::ScopedJuceInitialiser_GUI juceInit;

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "could not create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (auto& view : views())
    {
        if (! chosen.isEmpty() && ! chosen.contains (view.name))
            continue;

        const auto file = folder.getChildFile (juce::String (view.name) + ".png");
        const auto image = drawView (view, scale);

        if (! writePng (image, file))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("%s: %d x %d\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    }

    return 0;
}
