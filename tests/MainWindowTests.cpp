/*
 * Drives the main window, a MainUI built on a ProcessorHarness's real processor, through Google
 * Test cases. The cases check its children against MainWindowLayout's table, the two-way binding
 * between controls and parameters, the sample menu, the file and info buttons, the meters and the
 * refresh after a state load. The MainWindow fixture points the plug-in state at a fresh temporary
 * data folder and opens the window before each test. On teardown it closes the window, waits for
 * the sample slot's pending loads and deletes the folder. Tests that need the message thread pump
 * it through the support helpers, and the last test builds whole editors itself while a second
 * thread runs the audio callback.
 */
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include "core/ParameterIDs.h"
#include "engine/effects/LevelMeter.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/window/MainWindowLayout.h"
#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vorlune::test;
using quillon::ProductImages;

// The main window on the real processor with a temporary data folder: its children and their
// bindings, the file buttons, the sample menu, the meters, the refresh after a state load, and
// opening and closing it while audio runs. Every WAV is generated here.
namespace
{
// Sample rate shared by the harness and every generated WAV, so the frequency writeSine is given
// is the pitch the processor plays back; at 48000 a 110 Hz sine repeats every 436.4 samples.
constexpr double rate = 48000.0;

// Writes a two-channel sine to file after creating its parent folder, and returns the same file so
// a call can sit inside loadSample. numSamples defaults to one second at rate; gain sets the peak,
// so the default 0.8 peaks near -1.9 dBFS.
juce::File writeSine (const juce::File& file, double hz, int numSamples = 48000, float gain = 0.8f)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // Both channels get the same wave, so a pitch estimate taken on channel 0 stands for the whole
    // file.
    juce::AudioBuffer<float> b (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    // The path is streamed into the expectation so a failed write names its file; the file is
    // returned either way.
    EXPECT_TRUE (writeWav (file, b, rate)) << file.getFullPathName();
    return file;
}

// Writes plain text under whatever name it is given, so a file ending in .wav that holds no audio
// can be offered to the loader.
juce::File writeText (const juce::File& file)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText ("This is a text file, not audio.\n"));
    return file;
}

// Returns the first direct child of parent whose component name matches, or nullptr; grandchildren
// are not searched.
juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;

    return nullptr;
}

//==============================================================================
class MainWindow : public ::testing::Test
{
protected:
    // Each test gets its own uniquely named temporary folder, so sample and preset files from one
    // test never appear in another. The data folder is set before open() so the window sees it
    // when it is built.
    void SetUp() override
    {
        dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("main-window-", "", false);
        ASSERT_TRUE (dataFolder.createDirectory().wasOk());
        state().setDataFolder (dataFolder);
        open();
    }

    // Closing first releases the window; waiting up to 20 s for the slot's loads lets any
    // background load finish before its folder is deleted beneath it.
    void TearDown() override
    {
        close();
        EXPECT_TRUE (slot().waitForLoads (20000));
        dataFolder.deleteRecursively();
    }

    // Builds the window from the plug-in state and the processor's engine references, then gives
    // it the state's look-and-feel. Tests call close() and then open() when they need a freshly
    // constructed window.
    void open()
    {
        ui = std::make_unique<MainUI> (state(), EngineReferences::of (h.processor()));
        ui->setLookAndFeel (state().getLookAndFeel());
    }

    // The look-and-feel is cleared before the window is destroyed, so the component holds no
    // reference to it at teardown. A second close() does nothing, since ui is already null.
    void close()
    {
        if (ui != nullptr)
            ui->setLookAndFeel (nullptr);

        ui.reset();
    }

    quillon::PluginState& state() { return h.processor().getPluginState(); }
    SampleSlot& slot() { return h.processor().sampleSlot; }
    // Dereferences what getParameter returns without a check, so callers pass only IDs the state
    // holds.
    quillon::OrbAudioParameter& parameter (const juce::String& id) { return *state().getParameter (id); }

    // Looks up a direct child of the window by name and records a failure if it is absent. It then
    // returns the window itself, so the test goes on and a later cast or check fails rather than a
    // null dereference.
    juce::Component& child (const juce::String& name)
    {
        auto* c = childNamed (*ui, name);
        EXPECT_NE (c, nullptr) << name;
        return c != nullptr ? *c : *ui;
    }

    // 48 kHz with 512-sample blocks.
    ProcessorHarness h { rate, 512 };
    juce::File dataFolder;
    std::unique_ptr<MainUI> ui;
};

} // namespace

//==============================================================================
// The window against its layout table: every row a child, in the table's order (which is the
// stacking order), at its bounds, of its kind, bound to its parameter, with its pictures and texts.
// The background's captions and the preview are placed from the same table.
namespace
{
// Maps a layout kind to the class its component must have. Several kinds share a class: all knob
// kinds and the meter are Knob, and all three button kinds are ImageToggleButton. The test below
// tells these apart by their settings. A kind the switch does not name returns false.
bool isOfKind (juce::Component& c, MainWindowLayout::Kind kind)
{
    using Kind = MainWindowLayout::Kind;

    switch (kind)
    {
        case Kind::knob:
        case Kind::knobWithoutRing:
        case Kind::knobInOwnUnits:
        case Kind::meter:
            return dynamic_cast<quillon::Knob*> (&c) != nullptr;
        case Kind::curveSlider:
            return dynamic_cast<CurveSlider*> (&c) != nullptr;
        case Kind::numberSlider:
            return dynamic_cast<NumberDragSlider*> (&c) != nullptr;
        case Kind::toggle:
        case Kind::textToggle:
        case Kind::pushButton:
            return dynamic_cast<quillon::ImageToggleButton*> (&c) != nullptr;
        case Kind::link:
            return dynamic_cast<juce::HyperlinkButton*> (&c) != nullptr;
        case Kind::waveSelector:
            return dynamic_cast<quillon::WaveDisplaySelector*> (&c) != nullptr;
        case Kind::sampleField:
            return dynamic_cast<SampleLoaderButton*> (&c) != nullptr;
        case Kind::filterDisplay:
            return dynamic_cast<VAStateFilterDisplay*> (&c) != nullptr;
        case Kind::presetBrowser:
            return dynamic_cast<PresetBrowser*> (&c) != nullptr;
        case Kind::bottomTabs:
            return dynamic_cast<BottomTabbedScreen*> (&c) != nullptr;
        case Kind::effectRack:
            return dynamic_cast<EffectRackGUI*> (&c) != nullptr;
        case Kind::sequencerStrip:
            return dynamic_cast<SequencerComponent*> (&c) != nullptr;
    }

    return false;
}
} // namespace

// Child i is checked against table row i, so any change in the children's order, which changes
// which control is drawn on top, fails here.
TEST_F (MainWindow, HoldsEveryRowOfItsLayoutTableInStackingOrderBoundAndDressed)
{
    using Kind = MainWindowLayout::Kind;
    const auto& rows = MainWindowLayout::getRows();
    auto* matrix = state().getModulationMatrix();
    ASSERT_NE (matrix, nullptr);

    // The window works at 2048 by 1229 pixels; the editor shows it at half that size, as the last
    // test checks.
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229));

    const auto numRows = (int) rows.size();
    // The three extra children are added after the table, so the rows occupy indices 0 to numRows
    // - 1 and the extras the last three.
    ASSERT_EQ (ui->getNumChildComponents(), numRows + 3) << "the table, the progress bar and two overlays";

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.name);
        auto& c = *ui->getChildComponent (i);
        EXPECT_EQ (c.getBounds(), row.bounds);
        EXPECT_TRUE (c.isVisible());
        ASSERT_TRUE (isOfKind (c, row.kind));

        // A control the window binds carries its parameter's display name, which drag-to-modulate
        // matches; the parameter holds the control. ("velocity" reaches the unregistered parameter.)
        auto* p = row.parameter != nullptr ? state().getParameter (*row.parameter) : nullptr;
        // Only knobs, image buttons, curve sliders and number sliders are bound by the window. Any
        // other row, and a bindable row whose parameter the state does not hold, keeps the row's
        // own name instead.
        const auto attached = row.isKnob() || row.isImageButton() || row.kind == Kind::curveSlider || row.kind == Kind::numberSlider;

        if (attached && p != nullptr)
        {
            EXPECT_EQ (c.getName(), p->getDisplayName());
            // The parameter records its bound control, a button as button 1 and every slider kind
            // as slider 1; this compares pointers, so it proves the very child on screen is the
            // one bound.
            EXPECT_EQ (row.isImageButton() ? (juce::Component*) p->getButton1() : (juce::Component*) p->getSlider1(), &c);
        }
        else
        {
            EXPECT_EQ (c.getName(), juce::String (row.name));
        }

        if (auto* knob = dynamic_cast<quillon::Knob*> (&c))
        {
            EXPECT_TRUE (knob->getFilmstrip() == ProductImages::get (row.pictures.strip));
            // Meters use a horizontal filmstrip and every other knob a vertical one.
            EXPECT_EQ (knob->isFilmstripVertical(), row.kind != Kind::meter);

            // Octave knobs never show a ring; drives show theirs in the knob's own units.
            if (row.isKnob())
            {
                // A ringed knob reads the matrix's display value for its parameter's modulation
                // destination, so it must hold the exact pointer the matrix hands out for that
                // destination.
                EXPECT_EQ (knob->modulationValue, row.kind == Kind::knobWithoutRing ? nullptr : matrix->getDisplayValue (p->getModulationDestination()));
                EXPECT_EQ (knob->modulationIsNormalised, row.kind != Kind::knobInOwnUnits);
            }
        }

        if (auto* button = dynamic_cast<quillon::ImageToggleButton*> (&c))
        {
            // A push button fires once per click without staying on; every other button kind
            // toggles its state.
            EXPECT_EQ (button->getClickingTogglesState(), row.kind != Kind::pushButton);

            if (row.kind == Kind::textToggle)
            {
                EXPECT_TRUE (button->noImages);
                EXPECT_EQ (button->getButtonText(), row.caption.text);
                // Text toggles draw no images, show the row's caption and carry the Colour2
                // property set to true.
                EXPECT_TRUE ((bool) button->getProperties()["Colour2"]);
            }
            else
            {
                const auto set = ProductImages::get (row.pictures.set);
                EXPECT_TRUE (button->onImage == set.on && button->offImage == set.off && button->overImage == set.over);
            }
        }

        // The curve and number sliders are the non-knob sliders here; both must be rotary with
        // vertical drag and no text box.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && ! row.isKnob() && row.kind != Kind::meter)
        {
            EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        }

        if (auto* selector = dynamic_cast<quillon::WaveDisplaySelector*> (&c))
        {
            // A wave selector shows the wavetable the state keeps for the row's parameter,
            // compared by pointer.
            EXPECT_EQ (selector->getWavetable(), state().getWavetable (*row.parameter));
        }

        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        {
            // The row's tooltip is compared as given, so a row with no tooltip expects an empty
            // one.
            EXPECT_EQ (client->getTooltip(), juce::String (row.tooltip));
        }
    }

    // Outside the table: the progress bar above the export button and the overlays over
    // everything, all hidden.
    EXPECT_EQ (ui->getChildComponent (numRows), &ui->getProgressBar());
    // The progress bar's place comes from the layout, just like the rows, rather than from the
    // window.
    EXPECT_EQ (ui->getProgressBar().getBounds(), MainWindowLayout::getProgressBarBounds());
    EXPECT_EQ (ui->getChildComponent (numRows + 1), &ui->getInfoScreen());
    EXPECT_EQ (ui->getChildComponent (numRows + 2), &ui->getSavePresetScreen());

    for (auto* hidden : { (juce::Component*) &ui->getProgressBar(), (juce::Component*) &ui->getInfoScreen(),
                          (juce::Component*) &ui->getSavePresetScreen() })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

    // Both overlays cover the whole window, so when shown they take every click.
    EXPECT_EQ (ui->getInfoScreen().getBounds(), ui->getLocalBounds());
    EXPECT_EQ (ui->getSavePresetScreen().getBounds(), ui->getLocalBounds());
}

TEST_F (MainWindow, ControlsLyingOverAPanelTakeTheClicksThere)
{
    // The table's order is the stacking order: a control listed after the panel it overlaps must
    // stay reachable, whatever the panel draws beneath it.
    const std::pair<const char*, const char*> overlaps[] = {
        { "exportButton", "presetBrowser" },
        { "openFolderButton", "presetBrowser" },
        { "loopButton", "sampleLoaderButton" },
        { "retrigButton", "sampleLoaderButton" },
    };

    ui->setVisible (true); // a hit test answers only on a shown window

    for (const auto& [control, panel] : overlaps)
    {
        SCOPED_TRACE (control);
        const auto* row = MainWindowLayout::findRow (control);
        const auto* beneath = MainWindowLayout::findRow (panel);
        ASSERT_TRUE (row != nullptr && beneath != nullptr);
        // Checks the test's own premise: if a layout change moves the control off its panel, the
        // hit test below would prove nothing, so this fails instead.
        ASSERT_TRUE (beneath->bounds.contains (row->bounds.getCentre())) << "no overlap left to test";

        // getComponentAt returns the topmost child at the point; since the control comes later in
        // the child list than the panel, it must be the one returned.
        auto* hit = ui->getComponentAt (row->bounds.getCentre());
        ASSERT_NE (hit, nullptr);
        // The hit child is identified by its bounds and its parent, since the table gives no
        // pointer to compare with.
        EXPECT_EQ (hit->getBounds(), row->bounds);
        EXPECT_EQ (hit->getParentComponent(), ui.get());
    }
}

TEST_F (MainWindow, ControlsOfEveryKindCarryTheirBindingImagesAndTexts)
{
    auto* matrix = state().getModulationMatrix();
    ASSERT_NE (matrix, nullptr);

    // The expected set-up of one knob: its filmstrip name, whether the strip runs vertically,
    // whether it shows a modulation ring and whether the ring's value is normalised.
    struct KnobRow
    {
        const char* id;
        const char* strip;
        bool vertical, ring, normalised;
    };

    const KnobRow knobs[] = {
        { "filCut", ProductImages::knobStrip, true, true, true },
        { "tranPitch", ProductImages::knobStrip, true, true, true },
        { "filDrive", ProductImages::knobStrip, true, true, false }, // its modulation is in drive units
        { "subDrive", ProductImages::knobStrip, true, true, false },
        { "mastGain", ProductImages::knobStrip, true, true, true }, // no destination: its ring reads the zero row
        { "o1Oct", ProductImages::knobStrip, true, false, true },   // octave knobs never show a ring
        { "o2Oct", ProductImages::knobStrip, true, false, true },
        { "subOct", ProductImages::knobStrip, true, false, true },
    };

    // Each knob is reached through its parameter rather than by name, so finding it also proves
    // the window registered it with that parameter.
    for (const auto& k : knobs)
    {
        auto& p = parameter (k.id);
        auto* knob = dynamic_cast<quillon::Knob*> (p.getSlider1());
        ASSERT_NE (knob, nullptr) << k.id;
        EXPECT_EQ (knob->getParentComponent(), ui.get()) << k.id;
        EXPECT_EQ (knob->getName(), p.getDisplayName()) << k.id;
        EXPECT_TRUE (knob->getFilmstrip() == ProductImages::get (k.strip)) << k.id;
        EXPECT_EQ (knob->isFilmstripVertical(), k.vertical) << k.id;
        // The knob's range ends equal the parameter's real range ends, so the knob's value is in
        // the parameter's own units.
        EXPECT_EQ (knob->getRange().getStart(), p.getNormalisableRange().start) << k.id;
        EXPECT_EQ (knob->getRange().getEnd(), p.getNormalisableRange().end) << k.id;
        EXPECT_EQ (knob->modulationValue != nullptr, k.ring) << k.id;
        EXPECT_EQ (knob->modulationIsNormalised, k.normalised) << k.id;

        if (k.ring)
        {
            // A ringed knob points at the matrix's display value for its own destination; a knob
            // with no destination still gets a non-null pointer, per the table's comment.
            EXPECT_EQ (knob->modulationValue, matrix->getDisplayValue (p.getModulationDestination())) << k.id;
        }
    }

    struct ButtonRow
    {
        // The name doubles as lookup key: parameter ID when bound, child name when not.
        const char* name; // the member name for unbound buttons, else the parameter ID
        bool bound;
        ProductImages::SetNames images;
        bool push;
    };

    const ButtonRow buttons[] = {
        { "tranOn", true, ProductImages::power, false },
        { "sideOn", true, ProductImages::power, false },
        { "tranDirect", true, ProductImages::sampleBypassFx, false },
        { "subDirect", true, ProductImages::subBypassFx, false },
        { "subFat", true, ProductImages::fat, false },
        { "tranFolPitch", true, ProductImages::followPitch, false },
        { "exportButton", false, ProductImages::exportBank, true },
        { "openFolderButton", false, ProductImages::openFolder, true },
        { "importButton", false, ProductImages::importBank, true },
        { "infoButton", false, ProductImages::settings, true },
    };

    for (const auto& b : buttons)
    {
        // Bound buttons are reached through their parameter and unbound ones by child name; the
        // cast fails for anything that is not an ImageToggleButton.
        auto* button = dynamic_cast<quillon::ImageToggleButton*> (b.bound ? parameter (b.name).getButton1() : &child (b.name));
        ASSERT_NE (button, nullptr) << b.name;
        const auto set = ProductImages::get (b.images);
        EXPECT_TRUE (button->onImage == set.on && button->offImage == set.off && button->overImage == set.over) << b.name;
        // Push buttons must not toggle on click, every bound switch must.
        EXPECT_EQ (button->getClickingTogglesState(), ! b.push) << b.name;

        if (b.bound)
        {
            // A bound toggle starts in the state its parameter holds: on for any non-zero value,
            // off for exactly zero.
            EXPECT_EQ (button->getToggleState(), parameter (b.name).getValue() != 0.0f) << b.name;
        }
    }

    // The velocity switch drives the plug-in state's unregistered parameter.
    auto* velocity = dynamic_cast<quillon::ImageToggleButton*> (state().getDummyParameter().getButton1());
    ASSERT_NE (velocity, nullptr);
    // The velocity switch is placed from its table row even though its parameter is not one of the
    // state's registered ones.
    EXPECT_EQ (velocity->getBounds(), MainWindowLayout::findRow ("velocityButton")->bounds);
    EXPECT_TRUE (velocity->onImage == ProductImages::get (ProductImages::velocity).on);

    // Retrig and Loop: texts on the look-and-feel's toggle in the secondary colour.
    auto* retrig = parameter (ParameterIDs::tranPortaTrig).getButton1();
    auto* loop = parameter (ParameterIDs::tranLoop).getButton1();
    ASSERT_NE (retrig, nullptr);
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (retrig->getButtonText(), "Retrig");
    EXPECT_EQ (retrig->getTooltip(), "Set Retrig to ensure the sample will always retrigger, even during overlapping notes.");
    EXPECT_EQ (loop->getButtonText(), "Loop");
    EXPECT_TRUE ((bool) retrig->getProperties()["Colour2"] && (bool) loop->getProperties()["Colour2"]);
    EXPECT_TRUE (dynamic_cast<quillon::ImageToggleButton*> (retrig)->noImages);

    EXPECT_EQ (dynamic_cast<juce::Button&> (child ("exportButton")).getTooltip(), "Export the currently selected Bank as a Zip File.");
    EXPECT_EQ (dynamic_cast<juce::Button&> (child ("importButton")).getTooltip(), "Import a Bank.");

    auto& link = dynamic_cast<juce::HyperlinkButton&> (child ("websiteLink"));
    // The link carries the site address as both URL and tooltip, and shows no text of its own.
    EXPECT_EQ (link.getURL().toString (false), MainUI::websiteAddress);
    EXPECT_EQ (link.getTooltip(), MainUI::websiteAddress);
    EXPECT_EQ (link.getButtonText(), "");

    // Sliders drawn by their own class, bound without a ring.
    EXPECT_EQ (parameter (ParameterIDs::pSlideCur).getSlider1(), dynamic_cast<CurveSlider*> (&child ("Slide Curve")));
    EXPECT_EQ (parameter (ParameterIDs::pBendRange).getSlider1(), dynamic_cast<NumberDragSlider*> (&child ("Pitch Bend Range")));
    // The number slider keeps the rotary vertical-drag style of the other non-knob sliders.
    EXPECT_EQ (parameter (ParameterIDs::pBendRange).getSlider1()->getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    // Meters: horizontal strips that take no clicks; the reduction meter starts at its bottom.
    for (auto* meter : { &ui->getLeftMeter(), &ui->getRightMeter() })
    {
        EXPECT_TRUE (meter->getFilmstrip() == ProductImages::get (ProductImages::meterStrip));
        EXPECT_FALSE (meter->isFilmstripVertical());
        bool clicks = true, childClicks = true;
        // The out flags start true, so a false reading can only come from the meter itself.
        meter->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
    }

    auto& reduction = ui->getReductionMeter();
    EXPECT_TRUE (reduction.getFilmstrip() == ProductImages::get (ProductImages::reductionStrip));
    // The reduction meter spans -12 to 0 and starts at -12, which is frame 0 of its strip.
    EXPECT_EQ (reduction.getRange(), juce::Range<double> (-12.0, 0.0));
    EXPECT_EQ (reduction.getValue(), -12.0);
    EXPECT_EQ (reduction.getFrameIndex(), 0);

    // The displays: the filter curve follows the cut-off's live modulation; the sample field
    // plays the processor's slot.
    EXPECT_EQ (ui->getFilterDisplay().cutoffModulation, matrix->getDisplayValue (1));
    // The sample field plays the processor's own sample player, compared by pointer.
    EXPECT_EQ (ui->getSampleLoaderButton().player, &h.processor().samplePlayer);
}

//==============================================================================
TEST_F (MainWindow, ParameterMovedByTheHostMovesItsControlAndTheControlMovesTheParameter)
{
    struct Case
    {
        const char* id;
        // hostValue is in the parameter's real units and is set through setRealValue.
        float hostValue;     // real units, set on another thread as a host would
        double controlValue; // the control's own value (the cut-off knob's range is its value type's)
    };

    // The cases cover a knob, a meter threshold in negative units, a number slider and two
    // toggles; for the toggles the host sets 1 and the click below takes them back to 0.
    const Case cases[] = {
        { "filCut", 440.0f, 0.8 },
        { "sideThresh", -18.0f, -3.0 },
        { "pBendRange", 24.0f, 7.0 },
        { "tranLoop", 1.0f, 0.0 },
        { "subFat", 1.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        auto* slider = p.getSlider1();
        auto* button = p.getButton1();
        ASSERT_TRUE (slider != nullptr || button != nullptr);

        // Setting the value from a separate, joined thread mirrors a host's automation thread; the
        // control may change only once the message loop runs.
        std::thread host ([&p, &c] { p.setRealValue (c.hostValue); });
        host.join();

        // What the control shows: the value through the parameter's range.
        const auto expected = [&p] { return (double) p.getNormalisableRange().convertFrom0to1 (p.getValue()); };
        // A button's shown value is 1 when toggled on and 0 when off, so it compares with the
        // range-mapped value the same way a slider does.
        const auto shown = [slider, button] { return slider != nullptr ? slider->getValue() : (button->getToggleState() ? 1.0 : 0.0); };
        // Relative tolerance of 1e-3 times (1 + |b|): near 440 the allowed error is 0.441, near 0
        // it is 0.001.
        const auto near = [] (double a, double b) { return std::abs (a - b) < 1.0e-3 * (1.0 + std::abs (b)); };

        // The message loop is pumped until the control matches or the helper gives up, so an
        // update posted from the host thread has a chance to arrive.
        EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return near (shown(), expected()); }))
            << "the control follows the host: " << shown() << " vs " << expected();
        EXPECT_NEAR (p.getRealValue(), c.hostValue, 1.0e-3 * (1.0 + std::abs (c.hostValue)));

        // Sliders are set synchronously with notification; buttons are clicked, which flips a
        // toggle set on by the host back to 0.
        if (slider != nullptr)
            slider->setValue (c.controlValue, juce::sendNotificationSync);
        else
            button->triggerClick();

        // The parameter must end where the control was put, checked through the same range
        // mapping.
        EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return near (expected(), c.controlValue); }))
            << "the parameter follows the control: " << expected();
    }

    // A click on Retrig toggles its parameter and does nothing else.
    auto& retrig = parameter (ParameterIDs::tranPortaTrig);
    // The value before the click is kept, so the check below looks for a change rather than a
    // fixed value.
    const auto before = retrig.getValue();
    retrig.getButton1()->triggerClick();
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return retrig.getValue() != before; }));
    // No modal component may be open afterwards, which shows the click raised no dialog.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

//==============================================================================
TEST_F (MainWindow, SampleMenuListsSubFoldersThenRootFilesAndEachItemLoadsItsOwnFile)
{
    const auto samples = dataFolder.getChildFile ("Samples");
    // With no Samples folder on disk, the menu has no items and the window's file list stays
    // empty.
    EXPECT_EQ (ui->buildSampleFolderMenu (samples, "old", "*.wav").getNumItems(), 0) << "no Samples folder: no items";
    EXPECT_TRUE (ui->getSampleFiles().isEmpty());

    // The worked example: A (x, y), B (z), then w; and names whose orders differ by sort rules.
    writeSine (samples.getChildFile ("A").getChildFile ("x.wav"), 110.0);
    writeSine (samples.getChildFile ("A").getChildFile ("y.wav"), 165.0);
    writeSine (samples.getChildFile ("B").getChildFile ("z.wav"), 330.0);
    writeSine (samples.getChildFile ("w.wav"), 220.0);
    writeSine (samples.getChildFile ("kick10.wav"), 55.0, 4800);
    writeSine (samples.getChildFile ("Kick9.wav"), 55.0, 4800);
    writeSine (samples.getChildFile ("C").getChildFile ("w.wav"), 440.0);
    writeText (samples.getChildFile ("notes.txt"));
    writeText (samples.getChildFile ("bad.wav"));
    // A folder whose name ends in .wav must be listed as a folder, not offered as a sample file.
    ASSERT_TRUE (samples.getChildFile ("D.wav").createDirectory().wasOk()) << "a folder named like a sample";

    // Builds the menu for the Samples root with *.wav as the pattern and w as the name to tick.
    // The window keeps the file behind each item in getSampleFiles, at index item id minus one.
    auto menu = ui->buildSampleFolderMenu (samples, "w", "*.wav");
    const auto& files = ui->getSampleFiles();

    struct Item
    {
        juce::String folder, text;
        int id;
        bool ticked;
    };

    std::vector<Item> items;
    juce::StringArray topLevel;

    // Flattens the menu: items inside a sub-menu are recorded with that sub-menu's text as their
    // folder, and items at the top level with an empty folder.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        topLevel.add (item.text);

        if (item.subMenu != nullptr)
        {
            for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu); inner.next();)
                items.push_back ({ item.text, inner.getItem().text, inner.getItem().itemID, inner.getItem().isTicked });
        }
        else
        {
            items.push_back ({ {}, item.text, item.itemID, item.isTicked });
        }
    }

    // Sorting ignores case and compares numbers by value, so bad comes before Kick9 and Kick9
    // before kick10. notes.txt fails the pattern, while bad.wav matches it by name and is listed
    // as bad.
    EXPECT_EQ (topLevel.joinIntoString ("|"), "A|B|C|D.wav|bad|Kick9|kick10|w") << "sub-menus (a folder named x.wav among them) before the root's files";
    // One file per item with an id: the window's list and the menu's items must agree in count.
    ASSERT_EQ ((int) items.size(), files.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        SCOPED_TRACE ((item.folder + "/" + item.text).toStdString());
        // Ids start at 1, leaving 0 for a dismissed menu, and follow the flattened order: A's x is
        // 1, A's y is 2, B's z is 3, C's w is 4, then the root's files.
        EXPECT_EQ (item.id, (int) i + 1) << "ids count up through the sub-menus, then the root";

        // The file behind the item is the one it names, in the folder it is listed under.
        const juce::File file (files[item.id - 1]);
        EXPECT_EQ (file.getFileNameWithoutExtension(), item.text);
        EXPECT_EQ (file.getParentDirectory(), item.folder.isEmpty() ? samples : samples.getChildFile (item.folder));
        // Both C's w and the root's w are ticked, because ticking goes by name in every folder.
        EXPECT_EQ (item.ticked, item.text == "w") << "ticked by name, in every folder";
    }

    EXPECT_EQ (items[0].text, "x");
    EXPECT_EQ (items[2].text, "z");
    EXPECT_EQ (items[2].id, 3);
    // The root's w is the last item, so its id, equal to the item count, is the one kept as
    // ticked.
    EXPECT_EQ (ui->getTickedSampleItemId(), (int) items.size()) << "the last ticked item is kept visible";

    // Choosing an item loads its own file, held off from the audio, and the field shows it.
    ASSERT_TRUE (slot().loadSample (writeSine (dataFolder.getChildFile ("old.wav"), 220.0), false));
    ui->getSampleLoaderButton().setSample (&slot());

    // 0 is the dismissed result and one past the last id is out of range; both return false and
    // old stays loaded.
    EXPECT_FALSE (ui->sampleMenuItemChosen (0)) << "dismissed";
    EXPECT_FALSE (ui->sampleMenuItemChosen ((int) items.size() + 1));
    EXPECT_EQ (slot().getDisplayName(), "old");

    // Id 3 is B's z, so the slot must now hold B/z.wav by full path.
    EXPECT_TRUE (ui->sampleMenuItemChosen (3));
    EXPECT_EQ (slot().getFilePath(), samples.getChildFile ("B").getChildFile ("z.wav").getFullPathName());
    EXPECT_EQ (ui->getSampleLoaderButton().getSampleName(), "z");
    // A hold count of 0 shows the load released any hold it took on processing.
    EXPECT_EQ (h.processor().getProcessingHoldCount(), 0);

    // With sub switched off, channel 0 is expected to carry z's 330 Hz.
    h.setParameter (ParameterIDs::subOn, 0.0f);
    const auto out = h.render (24000, { { 0, 23000, 60, 100 } });
    // The estimate reads samples 4800 to 19200 of channel 0, 0.1 to 0.4 s at 48 kHz, searching 50
    // to 1000 Hz; 3.3 Hz is 1% of 330.
    EXPECT_NEAR (estimatePitch (out.getReadPointer (0) + 4800, 14400, rate, 50.0, 1000.0), 330.0, 3.3) << "z sounds";

    // A listed file that is no WAV: the slot and the field keep what they had.
    const auto bad = files.indexOf (samples.getChildFile ("bad.wav").getFullPathName());
    ASSERT_GE (bad, 0);
    EXPECT_FALSE (ui->sampleMenuItemChosen (bad + 1));
    EXPECT_EQ (slot().getDisplayName(), "z");
    EXPECT_EQ (ui->getSampleLoaderButton().getSampleName(), "z");
    EXPECT_NE (slot().getLastLoadError(), "");
    // The field's problem text quotes the refused file's name and then the slot's own error.
    EXPECT_EQ (ui->getSampleLoaderButton().getLoadProblem(), "\"bad.wav\" was not loaded. " + slot().getLastLoadError())
        << "the field says which file was refused and why";
    EXPECT_EQ (h.processor().getProcessingHoldCount(), 0);
    // After the refused load, processing is neither held nor suspended.
    EXPECT_FALSE (h.processor().isSuspended());

    // Choosing a good file again clears the problem text.
    EXPECT_TRUE (ui->sampleMenuItemChosen (3));
    EXPECT_EQ (ui->getSampleLoaderButton().getLoadProblem(), "") << "gone once a file loads";
}

TEST_F (MainWindow, ClickOnTheSampleFieldOpensTheMenuAsynchronously)
{
    writeSine (dataFolder.getChildFile ("Samples").getChildFile ("kick.wav"), 110.0);
    ASSERT_TRUE (slot().loadSample (writeSine (dataFolder.getChildFile ("old.wav"), 220.0), false));
    ui->stateLoaded();
    ASSERT_EQ (ui->getSampleLoaderButton().getSampleName(), "old");

    // A plain desktop window at half the main window's size holds it scaled by 0.5, as the editor
    // does, so the click reaches a component that is really on screen.
    juce::Component window;
    window.setBounds (0, 0, 1024, 614);
    ui->setTransform (juce::AffineTransform::scale (0.5f));
    window.addAndMakeVisible (*ui);
    window.addToDesktop (0);

    // The rest of the test needs this program in the foreground.
    ASSERT_TRUE (vorlune::test::becomeForegroundApplication()) << "JUCE closes a background program's menus at once";
    ui->getSampleLoaderButton().triggerClick();
    // The menu is built after the click has been handled; the file list reaching one entry shows
    // it was built. The wait is up to 20 s.
    vorlune::test::runMessagesUntil ([this] { return ui->getSampleFiles().size() == 1; }, 20000);
    EXPECT_EQ (ui->getSampleFiles().size(), 1) << "the click built the menu";
    // dismissAllActiveMenus returns true only if a menu was showing.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the menu's result";
    EXPECT_EQ (slot().getDisplayName(), "old") << "dismissing loads nothing";

    // ui outlives this local window, so it is detached before the window is destroyed.
    window.removeChildComponent (ui.get());
}

//==============================================================================
TEST_F (MainWindow, OpenFolderOnlyEverOffersTheExistingPresetsRootInAFormTheShellTakesWhole)
{
    struct Case
    {
        const char* folderName;
        bool offered;
    };

    // Only the plain name is offered; names holding $(...), double quotes, backticks or a
    // backslash are refused even though the folders exist.
    const Case cases[] = {
        { "Preset Banks", true },
        { "Banks $(touch pwned)", false },
        { "Banks \"quoted\"", false },
        { "Banks `cmd`", false },
        { "Banks \\ back", false },
    };

    for (const auto& c : cases)
    {
        const auto root = dataFolder.getChildFile (c.folderName);
        // setPresetFolder leaves the folder in place, as the next assertion checks, so a refusal
        // comes from the name and not from a missing folder.
        state().setPresetFolder (root, "808Preset");
        ASSERT_TRUE (root.isDirectory()) << c.folderName;
        // A refusal returns a default juce::File rather than any other path.
        EXPECT_EQ (ui->getOpenFolderTarget(), c.offered ? root : juce::File()) << c.folderName;
    }

    // A root that has gone offers nothing.
    const auto gone = dataFolder.getChildFile ("Gone");
    state().setPresetFolder (gone, "808Preset");
    // The root is deleted after it is set, so the state still names it while it no longer exists.
    ASSERT_TRUE (gone.deleteRecursively());
    EXPECT_EQ (ui->getOpenFolderTarget(), juce::File());

    // Whatever bank name the state carries, the target stays the root.
    state().setPresetFolder (dataFolder.getChildFile ("Preset Banks"), "808Preset");
    // A bank name made of parent-directory steps must not move the target away from the root.
    state().setBankName ("../../etc");
    EXPECT_EQ (ui->getOpenFolderTarget(), dataFolder.getChildFile ("Preset Banks"));
}

TEST_F (MainWindow, ExportShowsProgressUntilItReportsThenTheSuccessOverlay)
{
    const auto root = dataFolder.getChildFile ("Preset Banks");
    state().setPresetFolder (root, "808Preset");
    ASSERT_TRUE (root.getChildFile ("Trap").createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("Trap").getChildFile ("Hit.808Preset").replaceWithText ("<PluginState/>"));
    // The bank Trap exists on disk with one preset file in it.
    state().setBankName ("Trap");

    // The export packs the bank the preset browser shows; it lists the banks when the window opens.
    close();
    open();

    auto& exportButton = dynamic_cast<juce::Button&> (child ("exportButton"));
    exportButton.triggerClick();
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the click";
    // Right after the click, either the progress bar is up or a fast export has already reached
    // its success overlay.
    EXPECT_TRUE (ui->getProgressBar().isVisible() || ui->getZipSuccessScreen() != nullptr);
    EXPECT_FALSE (exportButton.getToggleState()) << "a push button never stays on";

    // Waits up to 10 s for the success overlay.
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([this] { return ui->getZipSuccessScreen() != nullptr; }, 10000));
    EXPECT_FALSE (ui->getProgressBar().isVisible());
    EXPECT_TRUE (ui->getZipSuccessScreen()->isVisible());
    // The success overlay is the last child, so it is drawn above everything else.
    EXPECT_EQ (ui->getChildComponent (ui->getNumChildComponents() - 1), ui->getZipSuccessScreen()) << "above everything";
    // The archive is named after the bank and written next to it in the presets root.
    EXPECT_EQ (ui->getZipSuccessScreen()->getZipPath(), root.getChildFile ("Trap.zip").getFullPathName());
    EXPECT_TRUE (root.getChildFile ("Trap.zip").existsAsFile());

    // A bank name that is no folder name starts nothing and shows no progress.
    for (auto* bank : { "..", "../Trap", "", "a/b" })
    {
        ui->getPresetBrowser().selectBank (bank);
        ui->exportCurrentBank();
        EXPECT_FALSE (ui->getZipThread().isBusy()) << bank;
        EXPECT_FALSE (ui->getProgressBar().isVisible()) << bank;
    }

    // Clears whatever modal overlays remain and lets their messages run before teardown.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    vorlune::test::runMessagesFor (50);
}

TEST_F (MainWindow, InfoButtonShowsTheInfoScreenAndStaysOff)
{
    auto& info = dynamic_cast<juce::Button&> (child ("infoButton"));
    info.triggerClick();
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the click";
    EXPECT_TRUE (ui->getInfoScreen().isVisible());
    // The info button opens the overlay but never stays on itself.
    EXPECT_FALSE (info.getToggleState());

    // A save request shows the save overlay at once, without pumping the message loop.
    ui->savePresetRequested ("Trap", "Hit", ".808Preset");
    EXPECT_TRUE (ui->getSavePresetScreen().isVisible());
}

//==============================================================================
TEST_F (MainWindow, OutputMetersFollowTheLevelMeterAndTheReductionMeterTheDucker)
{
    // Output meters: one complete run through the level meter.
    auto* meter = state().getLevelMeter ("Meter");
    ASSERT_NE (meter, nullptr);
    // One run of runLength samples with one peak per channel: 0.5 on the left at sample 10 and
    // -0.25 on the right at sample 20; the meters show magnitudes.
    juce::AudioBuffer<float> run (2, quillon::LevelMeter::runLength);
    run.clear();
    run.setSample (0, 10, 0.5f);
    run.setSample (1, 20, -0.25f);
    meter->pushSamples (run);
    meter->pushSamples (run); // completes the first run
    // Only the level meter is ticked here, yet the window's meters change, so they follow it
    // through its own notification.
    meter->timerCallback();
    EXPECT_FLOAT_EQ ((float) ui->getLeftMeter().getValue(), 0.5f);
    EXPECT_FLOAT_EQ ((float) ui->getRightMeter().getValue(), 0.25f);

    // Reduction meter: 0 dB of ducking at the bottom, 12 dB or more at the top.
    auto& reduction = ui->getReductionMeter();
    const auto& ducker = h.processor().voice->getOscillatorDucker();

    // A two-second, 110 Hz key at 0.9 peak is loaded as the sample.
    ASSERT_TRUE (slot().loadSample (writeSine (dataFolder.getChildFile ("key.wav"), 110.0, 96000, 0.9f), false));
    h.setParameter (ParameterIDs::tranOn, 1.0f);
    h.setParameter (ParameterIDs::o1On, 1.0f);
    // Sidechain threshold at -24 with sidechain switched on, with the sample layer and oscillator
    // 1 both on.
    h.setParameter (ParameterIDs::sideThresh, -24.0f);
    h.setParameter (ParameterIDs::sideOn, 1.0f);

    // Notes are placed by absolute sample position.
    juce::int64 rendered = 0;
    // Advances rendered by every call, so a note asked for in this call starts at its first
    // absolute sample and spans the whole call.
    const auto render = [this, &rendered] (int numSamples, bool withNote) {
        std::vector<Note> notes;

        if (withNote)
            notes.push_back ({ (int) rendered, numSamples, 60, 110 });

        rendered += numSamples;
        h.render (numSamples, notes);
    };

    render (2048, false);
    // The window's timer tick copies the ducker's reduction to the reduction meter; tests call it
    // directly rather than waiting for it.
    ui->timerCallback();
    EXPECT_EQ (ducker.getGainReduction(), 0.0f) << "silence ducks nothing";
    // The meter shows -12 minus the gain reduction, capped at 0: 0 dB of reduction reads -12 and
    // frame 0.
    EXPECT_EQ (reduction.getValue(), -12.0);
    EXPECT_EQ (reduction.getFrameIndex(), 0);

    render (9600, true);
    ui->timerCallback();
    EXPECT_LE (ducker.getGainReduction(), -12.0f) << "a key about 22 dB over the threshold";
    // A reduction of 12 dB or more reads 0, the top of the range and the strip's last frame.
    EXPECT_EQ (reduction.getValue(), 0.0);
    EXPECT_EQ (reduction.getFrameIndex(), ProductImages::stripFrames - 1);

    // Some ducking in between shows in between.
    h.setParameter (ParameterIDs::sideThresh, -6.0f);
    render (9600, true);
    ui->timerCallback();
    const auto gain = ducker.getGainReduction();
    ASSERT_LT (gain, -0.5f);
    ASSERT_GT (gain, -12.0f);
    // Worked number: a reduction of -4 dB reads -12 - (-4) = -8.
    EXPECT_NEAR (reduction.getValue(), -12.0 - gain, 1.0e-6);

    // Switched off, the meter keeps its last value.
    const auto kept = reduction.getValue();
    h.setParameter (ParameterIDs::sideOn, 0.0f);
    render (9600, false);
    ui->timerCallback();
    // With sidechain off, the tick leaves the meter at the value it had.
    EXPECT_EQ (reduction.getValue(), kept);
}

//==============================================================================
TEST_F (MainWindow, StateLoadShowsTheLoadedSampleWithoutAClickFromAnyThread)
{
    ASSERT_TRUE (slot().loadSample (writeSine (dataFolder.getChildFile ("Saved Kick.wav"), 110.0), false));
    juce::MemoryBlock withKick;
    h.processor().getStateInformation (withKick);

    // The slot is cleared and the window told, so the field starts empty for the load below.
    slot().clearSample();
    ui->stateLoaded();
    ASSERT_EQ (ui->getSampleLoaderButton().getSampleName(), "");

    // A host loading on the message thread: at once.
    h.processor().setStateInformation (withKick.getData(), (int) withKick.getSize());
    EXPECT_EQ (ui->getSampleLoaderButton().getSampleName(), "Saved Kick");

    // A host loading on its own thread: on the window's next tick, on the message thread.
    slot().clearSample();
    ui->stateLoaded();
    ASSERT_EQ (ui->getSampleLoaderButton().getSampleName(), "");

    // From another thread the load must not change the field until the message loop runs.
    std::thread host ([&] { h.processor().setStateInformation (withKick.getData(), (int) withKick.getSize()); });
    host.join();
    EXPECT_EQ (ui->getSampleLoaderButton().getSampleName(), "") << "nothing touched off the message thread";
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([this] { return ui->getSampleLoaderButton().getSampleName() == "Saved Kick"; }));
}

//==============================================================================
TEST_F (MainWindow, EditorShowsItAndLeavesNoListenerBehindWhenClosedWhileAudioRuns)
{
    // The fixture's window is closed first, so the listener counts below start from the processor
    // alone.
    close();

    auto& processor = h.processor();
    auto* meter = state().getLevelMeter ("Meter");
    auto* order = state().getEffectRackOrder (ParameterIDs::fxOrder);
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (order, nullptr);

    // Baselines taken with no window open; each round must return every count to these.
    const auto stateListeners = state().getNumListeners();
    const auto meterListeners = meter->getNumListeners();
    std::vector<int> parameterListeners;

    for (auto* p : state().getParameters())
        parameterListeners.push_back (p->getNumListeners());

    // A listener that does nothing, registered on the rack order as the effect-rack page would;
    // the count going back to 0 shows the editor's teardown removes it.
    struct RackPageStandIn : public quillon::EffectRackOrder::Listener
    {
        void effectRackOrderChanged() override {}
    } rackPage;

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    // Runs processBlock in a loop under the processor's callback lock, skipped while suspended,
    // with a note-on at key 48 every 40 blocks, about 0.43 s at 512 samples and 48 kHz. It also
    // records whether every output stayed finite.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int n = 0;

        while (! stop.load())
        {
            midi.clear();

            if (n % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);

            buffer.clear();
            {
                const juce::ScopedLock sl (processor.getCallbackLock());

                if (! processor.isSuspended())
                    processor.processBlock (buffer, midi);
            }

            // Once a block has held a non-finite sample, finite stays false for the rest of the
            // run.
            finite = finite && allFinite (buffer);
            ++n;
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // Three rounds of build and destroy show that no listener or binding from one editor lasts
        // into the next.
        auto editor = std::make_unique<_Vorlune2AudioProcessorEditor> (processor);
        auto* window = dynamic_cast<MainUI*> (editor->getContent());
        ASSERT_NE (window, nullptr) << "the editor's content is the main window";
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229));
        // The editor is half the window in each dimension: 2048 / 2 is 1024, and 1229 / 2 rounded
        // down is 614.
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1024, 614));

        order->addListener (&rackPage); // as the effect-rack page does
        EXPECT_GT (state().getNumListeners(), stateListeners);
        EXPECT_GT (meter->getNumListeners(), meterListeners);
        EXPECT_NE (parameter (ParameterIDs::filCut).getSlider1(), nullptr);

        // Waits up to 1.5 s for audio to move the left meter, then pumps a little longer so the
        // meter updates keep running.
        vorlune::test::runMessagesUntil ([window] { return window->getLeftMeter().getValue() > 0.0; }, 1500);
        vorlune::test::runMessagesFor (60);

        // editorBeingDeleted is called before destruction, as a host would, and the editor is
        // destroyed after it.
        processor.editorBeingDeleted (editor.get());
        editor.reset();

        // Every count taken at the start must be back at its baseline once the editor is gone.
        EXPECT_EQ (state().getNumListeners(), stateListeners);
        EXPECT_EQ (meter->getNumListeners(), meterListeners);
        EXPECT_EQ (order->getNumListeners(), 0);

        // Every parameter has lost its bound controls and has only the listeners it had before the
        // editor opened.
        for (int i = 0; i < state().getParameters().size(); ++i)
        {
            auto* p = state().getParameters()[i];
            EXPECT_EQ (p->getSlider1(), nullptr) << p->getParameterID();
            EXPECT_EQ (p->getButton1(), nullptr) << p->getParameterID();
            EXPECT_EQ (p->getNumListeners(), parameterListeners[(size_t) i]) << p->getParameterID();
        }

        EXPECT_EQ (state().getDummyParameter().getButton1(), nullptr);

        // The old window hears nothing more: a state load and a meter tick reach no one.
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        meter->timerCallback();
        vorlune::test::runMessagesFor (30);
    }

    // The audio thread stops only after all three rounds, so every open and close happened while
    // blocks were running.
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}
