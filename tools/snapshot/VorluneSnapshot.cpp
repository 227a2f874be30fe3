#include "ControlStrip.h"
#include "core/ParameterIDs.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/main/InfoScreen.h"
#include "ui/main/PresetBrowser.h"
#include "ui/main/SavePresetComponent.h"
#include "ui/main/MainUI.h"
#include "ui/main/ZipSuccessComponent.h"
#include "ui/toolkit/ProductImages.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/oscillators/Wavetable.h"
#include "ui/toolkit/MultiStageEnvelopeDisplay.h"
#include "ui/toolkit/WaveDisplaySelector.h"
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
// tab shown, an overlay open), or, for a view of loose components, a function that draws them. To
// picture another screen, add a row to the table in views().

namespace
{

struct View
{
    const char* name;
    const char* description;
    std::function<void (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&)> prepare;

    /** Set for views drawn without an editor: draws the picture at the scale. */
    std::function<juce::Image (_Vorlune2AudioProcessor&, double scale)> draw = {};

    /** Optional: a component laid over the editor's content, for panels the main window does not
        hold yet; made after prepare() and deleted before the editor. */
    std::function<std::unique_ptr<juce::Component> (_Vorlune2AudioProcessor&)> standIn = {};
};

/** The strip of every control, in the product's look-and-feel, at the editor's scale. */
juce::Image drawControlStrip (_Vorlune2AudioProcessor& processor, double scale)
{
    ControlStrip strip;
    strip.setLookAndFeel (processor.getPluginState().getLookAndFeel());
    strip.drawRings();
    return strip.createComponentSnapshot (strip.getLocalBounds(), true, (float) scale);
}

/** The window's background with one panel component at its place in the window. */
struct PanelStandIn : public juce::Component
{
    PanelStandIn() { setSize (_Vorlune2AudioProcessorEditor::designWidth, _Vorlune2AudioProcessorEditor::designHeight); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff323e44));
        g.setOpacity (1.0f);
        g.drawImageAt (quillon::ProductImages::get (quillon::ProductImages::background), 0, 0);
    }

    juce::AudioFormatManager formats;
    std::unique_ptr<juce::Component> panel;
};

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

/** The sequencer strip with a bass line loaded as a pattern would be, the sequencer on and its
    fifth step playing; open, the editor shows below the strip over the panels. */
void showSequencer (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor, bool open)
{
    auto& state = processor.getPluginState();
    juce::XmlElement pattern ("SeqPreset");
    pattern.setAttribute ("Version", 2);
    pattern.setAttribute ("Seq", "0,24,1.00000,0,2,12,0.50000,0,3,17,1.00000,0,4,24,2.00000,0,7,19,0.50000,0,"
                                 "8,22,1.00000,0,10,10,1.50000,0,12,24,1.00000,0,13,15,0.50000,0");
    pattern.setAttribute ("Steps", 14);
    pattern.setAttribute ("Name", "Deep Walk");
    state.getSequencerSteps().loadFromXml (&pattern);
    state.getParameter (ParameterIDs::seqOn)->setRealValue (1.0f);
    state.currentStep.store (4);

    auto& strip = mainWindowOf (editor).getSequencerStrip();
    strip.getEditor().timerCallback();

    if (open)
    {
        strip.getMiniDisplay().setToggleState (true, juce::sendNotificationSync);

        for (int tick = 0; tick < SequencerComponent::animationSteps; ++tick)
            strip.timerCallback();
    }
}

/** Components a view adds to the editor's content for its picture; deleted once it is taken. */
juce::OwnedArray<juce::Component> viewExtras;

template <typename ComponentType>
ComponentType& addToContent (_Vorlune2AudioProcessorEditor& editor, std::unique_ptr<ComponentType> component,
                             juce::Rectangle<int> designBounds)
{
    auto& added = *component;
    editor.getContent()->addAndMakeVisible (added);
    added.setBounds (designBounds);
    viewExtras.add (component.release());
    return added;
}

/** Saw-like and square-like single cycles for the oscillator tables: the scratch data folder has no
    wavetables. */
void fillOscillatorTables (_Vorlune2AudioProcessor& processor)
{
    constexpr int size = 2048;
    std::vector<float> saw (size), square (size);

    for (int i = 0; i < size; ++i)
    {
        const double x = juce::MathConstants<double>::twoPi * i / size;
        double s = 0.0, q = 0.0;

        for (int k = 1; k <= 24; ++k)
        {
            s += std::sin (k * x) / k;
            q += (k % 2 == 1) ? std::sin (k * x) / k : 0.0;
        }

        saw[(size_t) i] = (float) (0.55 * s);
        square[(size_t) i] = (float) (0.75 * q);
    }

    auto& state = processor.getPluginState();
    const std::tuple<const char*, const char*, const std::vector<float>*> tables[] = { { "osc1Wave", "Saw", &saw },
                                                                                       { "osc2Wave", "Square", &square } };

    for (const auto& [slot, name, samples] : tables)
    {
        // Through the table's own element, which also clears the missing mark the empty data
        // folder left.
        auto* table = state.getWavetable (slot);
        table->setData (samples->data(), size);
        table->setDisplayName (name);
        table->loadFromXml (*table->createXml());
    }
}

/** The master envelope's display where the envelope tab shows it, with the play dot on the decay. */
void showEnvelopeDisplay (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    auto& envelope = *processor.getPluginState().getEnvelope ("mEnState");
    auto& display = addToContent (editor, std::make_unique<quillon::MultiStageEnvelopeDisplay> (envelope), { 376, 883, 823, 191 });
    envelope.currentPoint = 1;
    envelope.playPosition = 0.1f;
    display.timerCallback();
}

/** An envelope with each curve kind (exponential, stairs, sine, sine ramp) and a sustain loop. */
void showEnvelopeShapes (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    auto& envelope = *processor.getPluginState().getEnvelope ("mEnv1");
    auto xml = envelope.createXml();
    xml->setAttribute ("Mode", 2);
    xml->setAttribute ("LoopStart", 2);
    xml->setAttribute ("LoopEnd", 4);
    xml->setAttribute ("times", "0,0.5,0.6,0.6,0.7,0.5");
    xml->setAttribute ("amps", "0.1,1,0.3,0.9,0.6,0");
    xml->setAttribute ("curveTypes", "0,1,2,3,3,0");
    xml->setAttribute ("curves", "0.8,0.5,0.6,0.3,0.8,0.3");
    envelope.loadFromXml (*xml);

    auto& display = addToContent (editor, std::make_unique<quillon::MultiStageEnvelopeDisplay> (envelope), { 376, 883, 823, 191 });
    display.hoverPoint = 3;
    display.hoverSegment = 4;
}

/** Both oscillator displays where the main window shows them, the second one under the mouse. */
void showWaveSelectors (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    fillOscillatorTables (processor);
    auto& state = processor.getPluginState();
    const std::pair<const char*, juce::Rectangle<int>> slots[] = { { "osc1Wave", { 378, 524, 186, 116 } },
                                                                   { "osc2Wave", { 378, 695, 186, 116 } } };

    for (const auto& [slot, bounds] : slots)
    {
        auto& selector = addToContent (editor, std::make_unique<quillon::WaveDisplaySelector>(), bounds);
        selector.pluginState = &state;
        selector.drawOutline = false;
        selector.setWavetable (state.getWavetable (slot));
    }

    auto& hovered = *dynamic_cast<quillon::WaveDisplaySelector*> (viewExtras.getLast());
    hovered.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 90.0f, 58.0f },
                                          juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &hovered, &hovered,
                                          juce::Time(), { 90.0f, 58.0f }, juce::Time(), 0, false));

    // A missing table, as the LFO page would show it, with its outline and centre line.
    auto& missing = addToContent (editor, std::make_unique<quillon::WaveDisplaySelector>(), { 620, 524, 186, 116 });
    missing.drawCentreLine = true;
    missing.setWavetable (state.getWavetable ("lfo1WT"));
    missing.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 90.0f, 10.0f },
                                          juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &missing, &missing,
                                          juce::Time(), { 90.0f, 10.0f }, juce::Time(), 0, false));
}

/** The preview items of the wave menu, current one included, at their menu size. */
void showWavePreviews (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    fillOscillatorTables (processor);
    auto& state = processor.getPluginState();

    for (int i = 0; i < 3; ++i)
    {
        auto& preview = addToContent (editor, std::make_unique<quillon::WaveformDisplay>(), { 378, 300 + 100 * i, 200, 100 });
        preview.setLookAndFeel (state.getLookAndFeel());
        auto* table = state.getWavetable (i == 1 ? "osc2Wave" : "osc1Wave");
        preview.tableData = table->getData();
        preview.tableSize = table->getSize();
        preview.isCurrent = i == 1;
        preview.missingText = i == 2 ? "Broken-MISSING" : "";
    }
}

/** The window's background with the preset browser at its place, over a few banks of presets
    written into the scratch data folder, two of them favourites; optionally one overlay above. */
struct BrowserStandIn : public PanelStandIn
{
    std::unique_ptr<juce::Component> overlay;
};

PresetBrowser& addPresetBrowser (_Vorlune2AudioProcessor& processor, PanelStandIn& standIn)
{
    auto& state = processor.getPluginState();
    const auto root = state.getPresetFolder();

    for (auto bank : { "Arps", "Bass", "Keys", "Trap.v2" })
        root.getChildFile (bank).createDirectory();

    for (auto name : { "Boom 808", "Deep Sub", "Distorted", "Glide Long", "Growl", "Kick Bass", "Punchy", "Round", "Sub Drop",
                       "Tape Bass", "Zapper" })
        state.savePreset (root.getChildFile ("Bass").getChildFile (juce::String (name) + ".808Preset"));

    auto browser = std::make_unique<PresetBrowser> (root.getFullPathName(), root.getChildFile ("Favourites").getFullPathName(),
                                                    quillon::ProductImages::get (quillon::ProductImages::starIcon), "Bass",
                                                    "Glide Long");
    browser->setBounds (0, 0, 368, 1144);
    browser->pluginState = &state;
    browser->toggleFavourite ("Deep Sub");
    browser->toggleFavourite ("Growl");
    browser->getPresetList()->rowUnderMouse = 4;

    auto& added = *browser;
    standIn.addAndMakeVisible (added);
    standIn.panel = std::move (browser);
    return added;
}

std::unique_ptr<juce::Component> presetBrowserStandIn (_Vorlune2AudioProcessor& processor, bool refusedName)
{
    auto standIn = std::make_unique<BrowserStandIn>();
    auto& browser = addPresetBrowser (processor, *standIn);

    if (refusedName)
    {
        for (auto* c : browser.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (c); field != nullptr && c->getName() == "presetNameEditor")
                field->setText ("../Escape", false);

        for (auto* c : browser.getChildren())
            if (c->getName() == "savePresetButton")
                browser.buttonClicked (dynamic_cast<juce::Button*> (c));
    }

    return standIn;
}

std::unique_ptr<juce::Component> savePresetStandIn (_Vorlune2AudioProcessor& processor, bool refusedName)
{
    auto standIn = std::make_unique<BrowserStandIn>();
    auto& browser = addPresetBrowser (processor, *standIn);
    auto overlay = std::make_unique<SavePresetComponent>();
    overlay->presetBrowser = &browser;
    overlay->setPresetInfo (&processor.getPluginState(), browser.getCurrentBank(), browser.getCurrentPreset(),
                            browser.getExtension());

    if (refusedName)
    {
        for (auto* c : overlay->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (c))
                field->setText ("a/b", false);

        for (auto* c : overlay->getChildren())
            if (c->getName() == "Save")
                overlay->buttonClicked (dynamic_cast<juce::Button*> (c));
    }

    standIn->addAndMakeVisible (*overlay);
    standIn->overlay = std::move (overlay);
    return standIn;
}

template <typename Overlay>
std::unique_ptr<juce::Component> overlayStandIn (std::unique_ptr<Overlay> overlay)
{
    auto standIn = std::make_unique<PanelStandIn>();
    standIn->addAndMakeVisible (*overlay);
    standIn->panel = std::move (overlay);
    return standIn;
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
        { "sequencer", "the main window with a pattern in the sequencer strip and its playing step",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { showSequencer (p, e, false); } },
        { "sequencer-open", "the main window with the sequencer editor open over the panels",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { showSequencer (p, e, true); } },
        { "envelope", "the master envelope display, playing", showEnvelopeDisplay },
        { "envelopeShapes", "an envelope display with every curve kind and a sustain loop", showEnvelopeShapes },
        { "waves", "the oscillator wave displays, one under the mouse, and a missing table", showWaveSelectors },
        { "wavePreviews", "preview items of the wave menu: plain, current, missing", showWavePreviews },
        { "preset-browser", "the preset browser: banks, a bank's presets, two favourites, one selected, one hovered",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {}, nullptr,
          [] (_Vorlune2AudioProcessor& p) { return presetBrowserStandIn (p, false); } },
        { "preset-name-refused", "the preset browser after saving under a name that would leave the bank",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {}, nullptr,
          [] (_Vorlune2AudioProcessor& p) { return presetBrowserStandIn (p, true); } },
        { "save-preset", "the save-preset overlay over the window and its preset browser",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {}, nullptr,
          [] (_Vorlune2AudioProcessor& p) { return savePresetStandIn (p, false); } },
        { "save-preset-refused", "the save-preset overlay after Save with a name that would leave the bank",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {}, nullptr,
          [] (_Vorlune2AudioProcessor& p) { return savePresetStandIn (p, true); } },
        { "info", "the info screen over the window",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {}, nullptr,
          [] (_Vorlune2AudioProcessor&) { return overlayStandIn (std::make_unique<InfoScreen>()); } },
        { "zip-success", "the overlay after a bank export",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {}, nullptr,
          [] (_Vorlune2AudioProcessor& p) {
              return overlayStandIn (std::make_unique<ZipSuccessComponent> (
                  p.getPluginState().getPresetFolder().getChildFile ("Bass.zip").getFullPathName()));
          } },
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

    std::unique_ptr<juce::Component> standIn;

    if (view.standIn != nullptr && shell.getContent() != nullptr)
    {
        standIn = view.standIn (processor);
        shell.getContent()->addAndMakeVisible (*standIn);
    }

    // Controls refresh asynchronously: let those messages land before the picture is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    auto image = shell.createComponentSnapshot (shell.getLocalBounds());
    viewExtras.clear();

    standIn.reset();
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
                std::printf ("%-20s %s\n", view.name, view.description);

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
