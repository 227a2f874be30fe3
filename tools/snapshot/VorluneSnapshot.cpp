#include "ControlStrip.h"
#include "core/ParameterIDs.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/effects/MultiEQ.h"
#include "ui/main/tabs/BottomTabbedScreen.h"
#include "ui/main/rack/EQGUI.h"
#include "ui/main/rack/EffectRackGUI.h"
#include "ui/main/overlays/InfoScreen.h"
#include "ui/main/browser/PresetBrowser.h"
#include "ui/main/overlays/SavePresetComponent.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/overlays/ZipSuccessComponent.h"
#include "ui/toolkit/ProductImages.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/oscillators/Wavetable.h"
#include "ui/toolkit/MultiStageEnvelopeDisplay.h"
#include "ui/toolkit/WaveDisplaySelector.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

// Draws the editor of the real processor offscreen (no window on the desktop) and writes one PNG
// per named view into a folder:
//
//   VorluneSnapshot --out DIR [--scale 0.5|1] [--content DIR] [--view NAME]...   (every view when none is named)
//   VorluneSnapshot --list
//
// --content copies a content folder (the factory content build/content) into the scratch data
// folder first, so the window shows the wavetables and presets a musician has after installing.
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

/** One cycle of a sine, a saw-like and a square-like wave. */
std::vector<float> makeCycle (int kind, int size)
{
    std::vector<float> cycle ((size_t) size);

    for (int i = 0; i < size; ++i)
    {
        const double x = juce::MathConstants<double>::twoPi * i / size;
        double s = 0.0, q = 0.0;

        for (int k = 1; k <= 24; ++k)
        {
            s += std::sin (k * x) / k;
            q += (k % 2 == 1) ? std::sin (k * x) / k : 0.0;
        }

        cycle[(size_t) i] = (float) (kind == 0 ? std::sin (x) : (kind == 1 ? 0.55 * s : 0.75 * q));
    }

    return cycle;
}

/** Gives a table a cycle and a name through its own element, which also clears the missing mark
    the empty scratch data folder left. */
void fillTable (quillon::Wavetable& table, int kind, const char* name)
{
    constexpr int size = 2048;
    const auto cycle = makeCycle (kind, size);
    table.setData (cycle.data(), size);
    table.setDisplayName (name);
    table.loadFromXml (*table.createXml());
}

/** Saw-like and square-like single cycles for the oscillator tables: the scratch data folder has no
    wavetables. */
void fillOscillatorTables (_Vorlune2AudioProcessor& processor)
{
    auto& state = processor.getPluginState();
    fillTable (*state.getWavetable (ParameterIDs::osc1Wave), 1, "Saw");
    fillTable (*state.getWavetable (ParameterIDs::osc2Wave), 2, "Square");
}

BottomTabbedScreen& bottomTabsOf (_Vorlune2AudioProcessorEditor& editor)
{
    return dynamic_cast<BottomTabbedScreen&> (mainWindowOf (editor).getBottomTabs());
}

/** The pointer entering a component at a point of its own. */
void hover (juce::Component& component, juce::Point<float> at)
{
    juce::MouseListener& listener = component;
    listener.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f,
                                           0.0f, 0.0f, 0.0f, 0.0f, &component, &component, juce::Time(), at, juce::Time(), 0,
                                           false));
}

/** A few routes (one switched off) and filled LFO tables, so every page of the bottom tabs has
    something to show, then the tab given. */
void showBottomTab (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor, int tab)
{
    auto& state = processor.getPluginState();
    auto& matrix = *state.getModulationMatrix();
    const auto& names = matrix.getDestinationNames();
    const std::tuple<int, int, const char*, float> routes[] = { { 0, 1, "Filter Cutoff", 0.6f },
                                                                { 1, 1, "Sub Gain", -0.4f },
                                                                { 4, 2, "Filter Drive", 0.5f },
                                                                { 8, 3, "Filter Resonance", 0.35f },
                                                                { 12, 4, "Osc1  Gain", 1.0f } };

    for (const auto& [row, source, destination, amount] : routes)
    {
        if (! names.contains (destination))
            continue;

        matrix.setConnection (row, source, names.indexOf (destination), matrix.getSourceNames()[source], destination);
        state.getParameter (ParameterIDs::routeAmount (row))->setRealValue (amount);
    }

    matrix.setRowEnabled (1, false);

    fillTable (*state.getWavetable (ParameterIDs::lfo1WT), 0, "Sine");
    fillTable (*state.getWavetable (ParameterIDs::lfo2WT), 2, "Square");
    state.getParameter (ParameterIDs::l2Bi)->setRealValue (1.0f);
    state.getParameter (ParameterIDs::l2Sm)->setRealValue (0.6f);
    state.getParameter (ParameterIDs::l2Ph)->setRealValue (0.25f);

    bottomTabsOf (editor).setCurrentTab (tab);
}

/** The master envelope tab with the play dot on the decay and the pointer over the second tab. */
void showEnvelopeTab (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    showBottomTab (processor, editor, BottomTabbedScreen::masterEnvelopeTab);
    auto& tabs = bottomTabsOf (editor);
    auto& display = tabs.masterEnvelopePage->display;
    display.getEnvelope().currentPoint = 1;
    display.getEnvelope().playPosition = 0.1f;
    display.timerCallback();
    hover (*tabs.getTabButton (1), { 20.0f, 20.0f });
}

/** The first modulation envelope's tab on a shape with each curve kind (exponential, stairs, sine,
    sine ramp) and a sustain loop, the pointer over its fourth point. */
void showEnvelopeShapes (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    auto& envelope = *processor.getPluginState().getEnvelope (ParameterIDs::mEnv1);
    auto xml = envelope.createXml();
    xml->setAttribute ("Mode", 2);
    xml->setAttribute ("LoopStart", 2);
    xml->setAttribute ("LoopEnd", 4);
    xml->setAttribute ("times", "0,0.5,0.6,0.6,0.7,0.5");
    xml->setAttribute ("amps", "0.1,1,0.3,0.9,0.6,0");
    xml->setAttribute ("curveTypes", "0,1,2,3,3,0");
    xml->setAttribute ("curves", "0.8,0.5,0.6,0.3,0.8,0.3");
    envelope.loadFromXml (*xml);
    envelope.sendChangeMessage();

    showBottomTab (processor, editor, BottomTabbedScreen::modEnvelope1Tab);
    auto& display = bottomTabsOf (editor).modEnvelopePage1->envelopeEditor->display;
    display.hoverPoint = 3;
    display.hoverSegment = 4;
}

/** The first LFO's table in the view "waves": a name no data folder holds. */
const char* const missingTableName = "Lost Pulse";

/** Both oscillator selectors of the window, the second one under the pointer, and the first LFO's
    tab on a table the data folder lacks, with the pointer over it too, so that it shows the name
    marked missing. The table is chosen by a name no folder holds, whatever content was installed:
    with the factory content the LFO's default table exists and nothing would be missing. */
void showWaveSelectors (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    fillOscillatorTables (processor);
    auto& tabs = bottomTabsOf (editor);
    tabs.setCurrentTab (BottomTabbedScreen::lfo1Tab);

    for (auto* child : mainWindowOf (editor).getChildren())
        if (child->getName() == "osc2WaveSelector")
            hover (*child, { 90.0f, 58.0f });

    auto& lfoSelector = *tabs.lfoPage1->waveSelector;
    lfoSelector.loadTable (missingTableName);
    hover (lfoSelector, { 90.0f, 10.0f });
}

/** The popup menu's own background, under its items. */
struct MenuBackdrop : public juce::Component
{
    void paint (juce::Graphics& g) override { getLookAndFeel().drawPopupMenuBackground (g, getWidth(), getHeight()); }
};

/** What the view "wavePreviews" laid out; goes with the picture. */
std::unique_ptr<quillon::WaveDisplaySelector::PreviewItems> previewItems;
std::unique_ptr<MenuBackdrop> previewBackdrop;

/** A single cycle written as a mono WAV, as tables lie in the data folder. */
void writeTableFile (const juce::File& file, const std::vector<float>& cycle)
{
    file.deleteFile();
    juce::AudioBuffer<float> audio (1, (int) cycle.size());
    audio.copyFrom (0, 0, cycle.data(), (int) cycle.size());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 24, {}, 0));

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The first oscillator's preview menu, as its items draw, dropped below the selector: three tables
    of the data folder, the current one marked, and a damaged file shown missing. */
void showWavePreviews (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    fillOscillatorTables (processor);
    auto& state = processor.getPluginState();
    const auto folder = state.getWavetableFolder();
    folder.createDirectory();
    writeTableFile (folder.getChildFile ("Saw.wav"), makeCycle (1, 2048));
    writeTableFile (folder.getChildFile ("Sine.wav"), makeCycle (0, 2048));
    writeTableFile (folder.getChildFile ("Square.wav"), makeCycle (2, 2048));
    folder.getChildFile ("Broken.wav").replaceWithText ("RIFF");

    quillon::WaveDisplaySelector* selector = nullptr;

    for (auto* child : mainWindowOf (editor).getChildren())
        if (child->getName() == "osc1WaveSelector")
            selector = dynamic_cast<quillon::WaveDisplaySelector*> (child);

    if (selector == nullptr)
        return;

    selector->getWavetable()->setSelectableNames ({ "Square", "Broken", "Sine", "Saw" });
    previewItems = std::make_unique<quillon::WaveDisplaySelector::PreviewItems>();
    selector->createPreviewMenu ("Saw", *previewItems);

    auto y = selector->getBottom() + 4;
    previewBackdrop = std::make_unique<MenuBackdrop>();
    previewBackdrop->setLookAndFeel (state.getLookAndFeel());
    editor.getContent()->addAndMakeVisible (*previewBackdrop);
    previewBackdrop->setBounds (selector->getX(), y, (int) selector->previewItemWidth,
                                (int) selector->previewItemHeight * previewItems->displays.size());

    for (auto* preview : previewItems->displays)
    {
        preview->setLookAndFeel (state.getLookAndFeel());
        editor.getContent()->addAndMakeVisible (preview);
        preview->setBounds (selector->getX(), y, (int) selector->previewItemWidth, (int) selector->previewItemHeight);
        y += preview->getHeight();
    }

    if (auto* hovered = previewItems->displays[2])
        hover (*hovered, { 50.0f, 50.0f });
}

/** A few banks of presets in the data folder, the window's browser showing the bank "Bass" with
    "Glide Long" loaded, two favourites and the pointer over a row. */
PresetBrowser& showPresetBrowser (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor)
{
    auto& state = processor.getPluginState();
    const auto root = state.getPresetFolder();

    for (auto bank : { "Arps", "Bass", "Keys", "Trap.v2" })
        root.getChildFile (bank).createDirectory();

    for (auto name : { "Boom 808", "Deep Sub", "Distorted", "Glide Long", "Growl", "Kick Bass", "Punchy", "Round", "Sub Drop",
                       "Tape Bass", "Zapper" })
        state.savePreset (root.getChildFile ("Bass").getChildFile (juce::String (name) + ".808Preset"));

    auto& browser = mainWindowOf (editor).getPresetBrowser();
    browser.refreshBanks ("Bass");
    browser.selectPreset ("Glide Long", true);
    browser.toggleFavourite ("Deep Sub");
    browser.toggleFavourite ("Growl");
    browser.getPresetList()->rowUnderMouse = 4;
    return browser;
}

template <typename Type>
Type& childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            if (auto* typed = dynamic_cast<Type*> (c))
                return *typed;

    std::fprintf (stderr, "no child named %s\n", name.toRawUTF8());
    std::abort();
}

/** The browser after Save... with a typed name: one that would leave the bank, or the loaded
    preset's own name, which opens the save-preset overlay; optionally a refused name typed there. */
void typePresetName (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor, const juce::String& typed,
                     const juce::String& typedInOverlay = {})
{
    auto& browser = showPresetBrowser (processor, editor);
    childNamed<juce::TextEditor> (browser, "presetNameEditor").setText (typed, false);
    browser.buttonClicked (&childNamed<juce::Button> (browser, "savePresetButton"));

    if (typedInOverlay.isEmpty())
        return;

    auto& overlay = mainWindowOf (editor).getSavePresetScreen();
    childNamed<juce::TextEditor> (overlay, "nameEditor").setText (typedInOverlay, false);
    overlay.buttonClicked (&childNamed<juce::Button> (overlay, "Save"));
}

/** The effect column with every unit on, the equaliser shaped, and the pointer over a band (its
    bubble) or dragging it (its own curve); the order as given. */
void showEffectRack (_Vorlune2AudioProcessor& processor, _Vorlune2AudioProcessorEditor& editor, const juce::String& order,
                     bool dragging)
{
    auto& state = processor.getPluginState();

    for (auto* id : { &ParameterIDs::AmpOn, &ParameterIDs::CompOn, &ParameterIDs::EqOn, &ParameterIDs::ChorusOn, &ParameterIDs::lpHpOn })
        state.getParameter (*id)->setRealValue (1.0f);

    const float gains[] = { 0.8f, 0.3f, 0.62f };
    const float frequencies[] = { 0.18f, 0.45f, 0.75f };
    const float widths[] = { 0.7f, 1.4f, 0.4f };

    for (int band = 0; band < 3; ++band)
    {
        state.getParameter (ParameterIDs::eqGain[band])->setValue (gains[band]);
        state.getParameter (ParameterIDs::eqFrequency[band])->setValue (frequencies[band]);
        state.getParameter (ParameterIDs::eqBandwidth[band])->setRealValue (widths[band]);
    }

    state.getParameter (ParameterIDs::driveAmt)->setRealValue (2.5f);
    state.getParameter (ParameterIDs::chorusMix)->setRealValue (0.45f);
    state.getParameter (ParameterIDs::lpCut)->setRealValue (6000.0f);
    state.getEffectRackOrder (ParameterIDs::fxOrder)->setFromString (order);

    // The knobs follow their parameters through the asynchronous control refresh.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto& display = *mainWindowOf (editor).getEffectRack().getEqualiserDisplay();
    const auto handle = display.getHandle (1)->bounds.getCentre();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<float> at) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &display, &display, now, handle, now, 1, at != handle);
    };

    display.mouseMove (event (handle));

    if (dragging)
    {
        display.mouseDown (event (handle));
        display.mouseDrag (event (handle + juce::Point<float> (-30.0f, -25.0f)));
    }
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
        { "envelope", "the master envelope tab, playing, the pointer over the next tab", showEnvelopeTab },
        { "envelopeShapes", "the first modulation envelope's tab: every curve kind and a sustain loop", showEnvelopeShapes },
        { "tab-master-envelope", "the bottom tabs on the master envelope",
          [] (auto& p, auto& e) { showBottomTab (p, e, BottomTabbedScreen::masterEnvelopeTab); } },
        { "tab-mod-envelope-1", "the bottom tabs on the first modulation envelope: two routes, one switched off",
          [] (auto& p, auto& e) { showBottomTab (p, e, BottomTabbedScreen::modEnvelope1Tab); } },
        { "tab-mod-envelope-2", "the bottom tabs on the second modulation envelope",
          [] (auto& p, auto& e) { showBottomTab (p, e, BottomTabbedScreen::modEnvelope2Tab); } },
        { "tab-lfo-1", "the bottom tabs on the first LFO",
          [] (auto& p, auto& e) { showBottomTab (p, e, BottomTabbedScreen::lfo1Tab); } },
        { "tab-lfo-2", "the bottom tabs on the second LFO: bipolar, smoothed, a quarter cycle later",
          [] (auto& p, auto& e) { showBottomTab (p, e, BottomTabbedScreen::lfo2Tab); } },
        { "waves", "the oscillator wave selectors, one under the pointer, and the first LFO's missing table, named",
          showWaveSelectors },
        { "wavePreviews", "the first oscillator's preview menu items: plain, damaged, hovered, current", showWavePreviews },
        { "preset-browser", "the main window's preset browser: banks, a bank's presets, two favourites, one loaded, one hovered",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { showPresetBrowser (p, e); } },
        { "preset-name-refused", "the preset browser after saving under a name that would leave the bank",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { typePresetName (p, e, "../Escape"); } },
        { "save-preset", "the save-preset overlay, opened by saving under the loaded preset's name",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { typePresetName (p, e, "Glide Long"); } },
        { "save-preset-refused", "the save-preset overlay after Save with a name that would leave the bank",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { typePresetName (p, e, "Glide Long", "a/b"); } },
        { "info", "the info screen, opened by the Settings button",
          [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor& e) {
              mainWindowOf (e).buttonClicked (&childNamed<juce::Button> (mainWindowOf (e), "infoButton"));
          } },
        { "zip-success", "the overlay after a bank export",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) {
              ZipListener::Outcome exported;
              exported.succeeded = true;
              exported.zipPath = p.getPluginState().getPresetFolder().getChildFile ("Bass.zip").getFullPathName();
              mainWindowOf (e).zipFinished (exported);
          } },
        { "effect-rack", "the main window, every effect unit on, the pointer over equaliser band 2 (its bubble)",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { showEffectRack (p, e, "0,1,2,3,4", false); } },
        { "effect-rack-reordered", "the main window with the effects in the order 4,2,0,3,1, dragging equaliser band 2",
          [] (_Vorlune2AudioProcessor& p, _Vorlune2AudioProcessorEditor& e) { showEffectRack (p, e, "4,2,0,3,1", true); } },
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
    previewItems.reset();
    previewBackdrop.reset();

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return image;
}

int usage()
{
    std::fprintf (stderr, "usage: VorluneSnapshot --out DIR [--scale 0.5|1] [--content DIR] [--view NAME]...\n"
                          "       VorluneSnapshot --list\n");
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    juce::File folder, content;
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
        else if (arg == "--content" && hasValue)
            content = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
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

    // The window as a musician meets it after installing: the factory wavetables, samples,
    // patterns and presets in the (scratch) data folder.
    if (content != juce::File())
    {
        const auto dataFolder = _Vorlune2AudioProcessor().getPluginState().getDataFolder();

        if (! content.isDirectory() || ! content.copyDirectoryTo (dataFolder))
        {
            std::fprintf (stderr, "could not copy the content folder %s\n", content.getFullPathName().toRawUTF8());
            return 1;
        }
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
