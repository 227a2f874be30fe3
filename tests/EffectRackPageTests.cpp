/*
 * Tests the effect column page built on a live processor's plug-in state. It checks the page's
 * layout against the stored effect order, its knob and switch bindings, and how its switches
 * change the rendered sound. It also checks the equaliser display's handles, curve, dragging and
 * info bubble. The RackPage fixture builds an EffectRackGUI from the harness's state and equaliser
 * for each test, and EqualiserPage adds helpers that work out where handles and curve values
 * belong from the band settings. Changes arrive through the order object, host chunks, presets or
 * parameter writes; those made off the message thread are checked only after the message loop has
 * run. RackInMainWindow builds the whole MainUI and drops a modulation destination button onto
 * effect knobs.
 */
#include "core/ParameterIDs.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/effects/MultiEQ.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "support/HostEar.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticMouse.h"
#include "ui/main/rack/AmpGUI.h"
#include "ui/main/rack/ChorusGUI.h"
#include "ui/main/rack/CompressorGUI.h"
#include "ui/main/rack/EQGUI.h"
#include "ui/main/rack/EffectRackGUI.h"
#include "ui/main/rack/LowpassHighpassGUI.h"
#include "ui/main/window/MainUI.h"
#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The effect column on the real processor's plug-in state: the modules stacked in "fxOrder" and
// moved by their arrows, the effect pages' bindings and switches, and the equaliser's display with
// its handles, curve and bubble.
namespace
{
using vorlune::test::HostEar;
using vorlune::test::ProcessorHarness;

using vorlune::test::noButtons;
using vorlune::test::SyntheticMouse;

// Presses and releases at the component's centre, so a click lands on a button wherever the page
// has stacked it.
void click (juce::Component& c) { SyntheticMouse (c).click (c.getLocalBounds().getCentre().toFloat()); }

// Counts order notifications so a test can check that exactly one arrives per arrow click,
// including clicks that leave the order unchanged.
struct OrderListener : public quillon::EffectRackOrder::Listener
{
    void effectRackOrderChanged() override { ++calls; }
    int calls = 0;
};

// Module tops for the order "0,1,2,3,4". The gaps between them give the module heights the other
// cases rely on: amp 228, compressor 251, equaliser 246, chorus 207.
constexpr int defaultTops[] = { 0, 228, 479, 725, 932 };

//==============================================================================
class RackPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The page is given the same equaliser the processor renders with, so display tests can
        // compare its curve with MultiEQ's own band settings.
        page = std::make_unique<EffectRackGUI> (&state(), &harness.processor().effectRack->getEqualiser());
        page->setLookAndFeel (state().getLookAndFeel());
        // A width of 449 and the fixed column height match the rack's bounds inside MainUI, which
        // RackInMainWindow checks.
        page->setBounds (0, 0, 449, EffectRackGUI::columnHeight);
    }

    void TearDown() override
    {
        // A test may already have deleted the page to check what happens afterwards, so a null
        // page is skipped here.
        if (page != nullptr)
            page->setLookAndFeel (nullptr);

        page.reset();
    }

    quillon::PluginState& state() { return harness.processor().getPluginState(); }
    quillon::EffectRackOrder& order() { return *state().getEffectRackOrder (ParameterIDs::fxOrder); }
    RackComponent& module (int effect) { return *page->getModule (effect); }
    // The reference dynamic_cast throws std::bad_cast if module 2 is not an EQGUI, which fails the
    // test instead of dereferencing a wrong type.
    EQDisplay& display() { return dynamic_cast<EQGUI&> (module (2)).getDisplay(); }

    // Collects the module tops by effect index, not by stacking position, so the expected vectors
    // in the cases read amp, compressor, equaliser, chorus, lowpass/highpass.
    std::vector<int> tops()
    {
        std::vector<int> y;

        for (int i = 0; i < EffectRackGUI::numModules; ++i)
            y.push_back (module (i).getY());

        return y;
    }

    /** The state as the host saves it, with some attributes replaced, applied as the host does. */
    void loadHostState (const std::vector<std::pair<juce::String, juce::String>>& changes)
    {
        juce::MemoryBlock chunk;
        harness.processor().getStateInformation (chunk);
        auto xml = quillon::OrbAudioProcessor::readStateChunk (chunk.getData(), (int) chunk.getSize());
        // A fatal assertion in this void helper returns only from the helper, so the calling test
        // goes on and reports its own failures.
        ASSERT_NE (xml, nullptr);

        for (auto& [key, value] : changes)
            xml->setAttribute (key, value);

        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        // Goes through the same binary path a host uses, so the page must react to a full state
        // replacement and not just to one parameter change.
        harness.processor().setStateInformation (changed.getData(), (int) changed.getSize());
    }

    // Declared before the page, so the page is destroyed first even if TearDown did not reset it.
    ProcessorHarness harness;
    std::unique_ptr<EffectRackGUI> page;
};

} // namespace

//==============================================================================
TEST_F (RackPage, ArrowsMoveAModuleInTheOrderAndRestackThePage)
{
    // With the default order each module sits directly below the previous one, starting at 0.
    EXPECT_EQ (tops(), std::vector<int> (std::begin (defaultTops), std::end (defaultTops)));

    struct Case
    {
        const char* name;
        int effect;
        bool up;
        const char* order;
        std::vector<int> tops;
    };

    // "equaliser up" swaps positions 1 and 2. The amp stays at 0, the equaliser takes 228, and the
    // compressor moves down by the equaliser's 246 to 474. The last two cases press an arrow that
    // cannot move the module.
    const Case cases[] = {
        { "equaliser up", 2, true, "0,2,1,3,4", { 0, 474, 228, 725, 932 } },
        { "amp down", 0, false, "1,0,2,3,4", { 251, 0, 479, 725, 932 } },
        { "up on the top module", 0, true, "0,1,2,3,4", { 0, 228, 479, 725, 932 } },
        { "down on the bottom module", 4, false, "0,1,2,3,4", { 0, 228, 479, 725, 932 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the default order, so one case's move does not carry into the
        // next.
        order().setFromString ("0,1,2,3,4");
        OrderListener told;
        order().addListener (&told);

        click (c.up ? module (c.effect).getMoveUpButton() : module (c.effect).getMoveDownButton());

        EXPECT_EQ (order().toString(), c.order);
        // This holds even for the two no-move cases, so listeners cannot use a notification to
        // infer that the order changed.
        EXPECT_EQ (told.calls, 1) << "the order's listeners are told whether or not the module moved";
        EXPECT_EQ (tops(), c.tops);
        order().removeListener (&told);
    }

    // The arrows are push buttons: they never stay lit.
    EXPECT_FALSE (module (2).getMoveUpButton().getToggleState());

    // The next save writes the order the page set.
    order().setFromString ("0,1,2,3,4");
    // The save must reflect the order the click set, with no extra step to copy the page's state
    // into the processor.
    click (module (2).getMoveUpButton());
    juce::MemoryBlock chunk;
    harness.processor().getStateInformation (chunk);
    const auto xml = quillon::OrbAudioProcessor::readStateChunk (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute (ParameterIDs::fxOrder), "0,2,1,3,4");
}

// For any order, each module's height stays at its own value and only its top moves, so no module
// is squeezed to fit.
TEST_F (RackPage, RestacksForEveryOrderAndKeepsEveryModuleWholeInTheColumn)
{
    struct Case
    {
        const char* order;
        std::vector<int> tops;
    };

    // The reversed order stacks lowpass/highpass (220) first, then chorus at 220, the equaliser at
    // 427, the compressor at 673 and the amp at 924. In the duplicate case the two amp entries
    // take slots 0 and 228, so the equaliser begins at 456, and the amp is shown in its first
    // slot.
    const Case cases[] = {
        { "4,3,2,1,0", { 924, 673, 427, 220, 0 } },
        { "2,4,0,1,3", { 466, 694, 0, 945, 246 } },
        // An order without the compressor puts it at the top, over the first module.
        { "0,0,2,3,4", { 0, 0, 456, 702, 909 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        order().setFromString (c.order);
        EXPECT_EQ (tops(), c.tops);

        for (int i = 0; i < EffectRackGUI::numModules; ++i)
        {
            // Checks the bottom against the page height, so a long stacking cannot push the last
            // module below the column.
            EXPECT_LE (module (i).getBottom(), page->getHeight()) << "module " << i << " clipped";
            EXPECT_EQ (module (i).getHeight(), page->moduleHeights[(size_t) i]);
        }
    }
}

TEST_F (RackPage, RestacksAfterAHostStateLoadOnAnyThread)
{
    // A restack after a host load on the message thread takes effect by the time
    // setStateInformation returns, with no message loop run.
    loadHostState ({ { ParameterIDs::fxOrder, "4,3,2,1,0" } });
    EXPECT_EQ (tops(), (std::vector<int> { 924, 673, 427, 220, 0 }));

    // A host that loads its state on a thread of its own: the page moves on the message thread.
    juce::MemoryBlock chunk;
    harness.processor().getStateInformation (chunk);
    auto xml = quillon::OrbAudioProcessor::readStateChunk (chunk.getData(), (int) chunk.getSize());
    xml->setAttribute (ParameterIDs::fxOrder, "1,0,2,3,4");
    // Reuses the chunk as the destination of the rewritten XML, so the thread below loads the
    // changed order.
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    // The thread is joined before any check, so only the page's delivery back to the message
    // thread is left pending.
    std::thread host ([&] { harness.processor().setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();
    // Runs the message loop so the restack posted from the host thread can reach the page. Without
    // it the tops would still show the reversed order.
    vorlune::test::runMessagesFor (80);

    EXPECT_EQ (order().toString(), "1,0,2,3,4");
    EXPECT_EQ (tops(), (std::vector<int> { 251, 0, 479, 725, 932 }));
}

// Checks each effect knob's binding, size, parent module and modulation destination, then each
// module's switch, background and the containment of every child component.
TEST_F (RackPage, ModulesHoldTheirKnobsAndSwitchesWholeOverTheirBackgrounds)
{
    struct Knob
    {
        int effect;
        // Binds directly to the ParameterIDs strings, so SCOPED_TRACE and getParameter use the
        // real IDs.
        const juce::String& parameterID;
        int x, y;
    };

    // Each module lays its knobs out at its own y, with x steps of 107 where there are four knobs.
    const Knob knobs[] = {
        { 0, ParameterIDs::driveAmt, 111, 88 },
        { 0, ParameterIDs::distortionAmt, 265, 88 },
        { 1, ParameterIDs::compThresh, 24, 96 },
        { 1, ParameterIDs::compAttack, 131, 96 },
        { 1, ParameterIDs::compRelease, 238, 96 },
        { 1, ParameterIDs::compMakeup, 345, 96 },
        { 3, ParameterIDs::chorLowpass, 24, 81 },
        { 3, ParameterIDs::chorusRate, 131, 81 },
        { 3, ParameterIDs::chorusDepth, 238, 81 },
        { 3, ParameterIDs::chorusMix, 345, 81 },
        { 4, ParameterIDs::hpCut, 24, 82 },
        { 4, ParameterIDs::hpRes, 131, 82 },
        { 4, ParameterIDs::lpCut, 238, 82 },
        { 4, ParameterIDs::lpRes, 345, 82 },
    };

    // Every effect knob is a drop target of drag-to-modulate: its name is a modulation destination,
    // and together they are the effect units' destinations 14 to 28 (the equaliser has none).
    const auto& destinations = state().getModulationMatrix()->getDestinationNames();
    // Collects each knob's destination index so the test can check that the fourteen knobs plus
    // compInput cover 14 to 28 with none missing or repeated.
    juce::Array<int> reached;

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.parameterID);
        auto* parameter = state().getParameter (k.parameterID);
        auto* knob = dynamic_cast<quillon::Knob*> (parameter->getSlider1());
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getParentComponent(), &module (k.effect));
        EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (k.x, k.y, 73, 73));
        EXPECT_EQ (knob->getFilmstrip().getWidth(), 73);
        EXPECT_NE (knob->modulationValue, nullptr) << "the knob shows its modulation ring";

        // A knob's component name is what drag-to-modulate looks up in the destination list, so it
        // has to match the parameter's own destination index.
        const int destination = destinations.indexOf (knob->getName());
        EXPECT_EQ (destination, parameter->getModulationDestination());
        reached.add (destination);
    }

    // The bandwidth knob's name must not be a destination name, or a drop on it would route
    // modulation.
    const auto* bandwidth = state().getParameter (ParameterIDs::eqBandwidth[0])->getSlider1();
    ASSERT_NE (bandwidth, nullptr);
    EXPECT_EQ (destinations.indexOf (bandwidth->getName()), -1);

    reached.sort();
    juce::Array<int> effectDestinations;

    for (int d = 14; d <= 28; ++d)
        effectDestinations.add (d);

    // Fourteen knobs plus this one index give exactly the fifteen values 14 to 28, so any
    // duplicate or gap fails the equality.
    reached.add (16); // "compInput" has no control on its page
    reached.sort();
    EXPECT_EQ (reached, effectDestinations);

    // In module index order, so switches[i] is the parameter bound to module i's enable button.
    const juce::String* switches[] = { &ParameterIDs::AmpOn, &ParameterIDs::CompOn, &ParameterIDs::EqOn,
                                       &ParameterIDs::ChorusOn, &ParameterIDs::lpHpOn };

    for (int i = 0; i < EffectRackGUI::numModules; ++i)
    {
        SCOPED_TRACE ("module " + juce::String (i));
        auto& m = module (i);
        EXPECT_EQ (state().getParameter (*switches[i])->getButton1(), &m.getEnableButton());
        EXPECT_EQ (m.getEnableButton().getBounds(), juce::Rectangle<int> (7, 5, 34, 34));
        EXPECT_TRUE (m.isOpaque());

        // The background covers the module exactly: its top-left and bottom-right pixels are the
        // picture's.
        const auto background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[i]);
        // The background picture is the size of the module, so an opaque module paints every pixel
        // it claims.
        EXPECT_EQ (background.getBounds(), m.getLocalBounds());

        // Nothing the user reaches is cut by its module or by the equaliser's working area.
        std::function<void (juce::Component&)> checkWhole = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                // Recurses through the whole child tree, so a control nested inside a sub-panel
                // such as the equaliser's working area is checked against its direct parent.
                EXPECT_TRUE (parent.getLocalBounds().contains (child->getBounds()))
                    << child->getName() << " " << child->getBounds().toString() << " outside " << parent.getLocalBounds().toString();
                checkWhole (*child);
            }
        };
        checkWhole (m);
    }
}

// Each module's switch is clicked twice. The first click must change the harness's output compared
// with an identical reference processor, and the second must bring it back into line.
TEST_F (RackPage, SwitchingAUnitFromItsPageChangesWhatTheProcessorRenders)
{
    // A second processor set up alike, whose units are never touched, as the reference.
    ProcessorHarness reference;

    struct Case
    {
        int effect;
        const juce::String& switchID;
        std::vector<std::pair<const juce::String*, float>> settings;
    };

    // Each setting makes its unit audible when on: drive 4, a -50 threshold with 6 of makeup, band
    // 1 gain at 1, half chorus mix, and a 150 lowpass cutoff.
    const Case cases[] = {
        { 0, ParameterIDs::AmpOn, { { &ParameterIDs::driveAmt, 4.0f } } },
        { 1, ParameterIDs::CompOn, { { &ParameterIDs::compThresh, -50.0f }, { &ParameterIDs::compMakeup, 6.0f } } },
        { 2, ParameterIDs::EqOn, { { &ParameterIDs::eqGain[0], 1.0f } } },
        { 3, ParameterIDs::ChorusOn, { { &ParameterIDs::chorusMix, 0.5f } } },
        { 4, ParameterIDs::lpHpOn, { { &ParameterIDs::lpCut, 150.0f } } },
    };

    // Quiet enough that the output limiter never acts: then only the switched unit can make the
    // two outputs differ.
    for (auto* h : { &harness, &reference })
    {
        // Both processors get identical settings, so any output difference comes from the switch
        // clicked on the harness's page.
        h->setParameter (ParameterIDs::mastGain, -24.0f);

        for (const auto& c : cases)
            for (auto& [id, value] : c.settings)
                h->setParameter (*id, value);
    }

    // Both processors render this same note list, so their voices run in step sample for sample.
    const std::vector<vorlune::test::Note> note { { 0, 48000 * 60, 36, 100 } };
    // Renders the same number of samples on both processors before comparing them, which keeps the
    // two in lockstep for the next call.
    const auto maxDifference = [&] (int numSamples) {
        const auto ours = harness.render (numSamples, note);
        const auto theirs = reference.render (numSamples, note);
        EXPECT_TRUE (vorlune::test::allFinite (ours));
        float difference = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                difference = juce::jmax (difference, std::abs (ours.getSample (ch, i) - theirs.getSample (ch, i)));

        return difference;
    };

    // Checks that the reference makes sound at all. Without this a silent pair would pass every
    // "sound alike" check.
    const auto sound = reference.render (4800, note);
    ASSERT_GT (vorlune::test::rms (sound, 0), 0.01f);
    // Renders the harness for the same 4800 samples, so both processors have processed the same
    // stretch before the first comparison.
    harness.render (4800, note);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.switchID);
        auto& button = module (c.effect).getEnableButton();
        auto* parameter = state().getParameter (c.switchID);
        // Reads the current state instead of assuming a default, so the case holds whether the
        // unit starts on or off.
        const bool wasOn = parameter->getValue() != 0.0f;

        click (button);
        EXPECT_EQ (parameter->getValue() != 0.0f, ! wasOn);
        EXPECT_EQ (button.getToggleState(), ! wasOn);
        // 9600 samples give the switched unit time to change the output by more than 0.01 at some
        // sample.
        EXPECT_GT (maxDifference (9600), 0.01f) << "the unit's switch changed nothing";

        click (button);
        EXPECT_EQ (parameter->getValue() != 0.0f, wasOn);

        // Units run only while on, so after switching back the two sound alike once the tail of
        // the different stretch has left the output.
        maxDifference (24000);
        // The 24000-sample render above is discarded. After it, 4800 samples must agree to 1e-4,
        // so no state left from the switched stretch may still reach the output.
        EXPECT_LT (maxDifference (4800), 1.0e-4f);
    }
}

// Deletes the page, then changes the order, loads host state and moves a parameter. If any of
// these still reaches the deleted page, a crash or sanitiser report fails the test.
TEST_F (RackPage, NothingOfThePageIsToldAfterItIsDeleted)
{
    page->setLookAndFeel (nullptr);
    page.reset();

    // Each of these would reach a deleted listener (the sanitiser builds see that).
    order().setFromString ("4,3,2,1,0");
    loadHostState ({ { ParameterIDs::fxOrder, "0,1,2,3,4" }, { ParameterIDs::eqGain[1], "0.9" } });
    state().getParameter (ParameterIDs::eqFrequency[0])->setValue (0.7f);
    vorlune::test::runMessagesFor (80);
    // Nothing here can fail an expectation; the test passes unless one of the calls above crashes.
    SUCCEED();
}

//==============================================================================
namespace
{
// The equaliser display's size in pixels, used to turn normalised band values into handle
// positions and curve columns.
constexpr int displayWidth = 337, displayHeight = 190;

// Adds helpers that compute, from the parameters or MultiEQ itself, where a handle or a curve
// value belongs, so tests compare the display against the equaliser and not against fixed numbers.
class EqualiserPage : public RackPage
{
protected:
    MultiEQ& equaliser() { return harness.processor().effectRack->getEqualiser(); }
    quillon::OrbAudioParameter& gain (int band) { return *state().getParameter (ParameterIDs::eqGain[band]); }
    quillon::OrbAudioParameter& frequency (int band) { return *state().getParameter (ParameterIDs::eqFrequency[band]); }

    /** Where a band's handle belongs: its normalised frequency across, its gain up. */
    static juce::Rectangle<float> handleFor (float normalisedFrequency, float normalisedGain)
    {
        // A 30 by 30 handle centred on the band's point. For example, frequency 0.2 and gain 0.5
        // give x = 337 × 0.2 − 15 = 52.4 and y = 190 × 0.5 − 15 = 80.
        return { displayWidth * normalisedFrequency - 15.0f, displayHeight * (1.0f - normalisedGain) - 15.0f, 30.0f, 30.0f };
    }

    // Also checks each handle's number, which is one more than its band index, so handles stay
    // tied to their bands when positions overlap.
    void expectHandles (const float (&frequencies)[3], const float (&gains)[3])
    {
        ASSERT_EQ (display().getNumHandles(), 3);

        for (int band = 0; band < 3; ++band)
        {
            SCOPED_TRACE ("band " + juce::String (band + 1));
            const auto expected = handleFor (frequencies[band], gains[band]);
            const auto actual = display().getHandle (band)->bounds;
            EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f);
            EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f);
            EXPECT_EQ (actual.getWidth(), 30.0f);
            EXPECT_EQ (display().getHandle (band)->number, band + 1);
        }
    }

    /** The whole equaliser's response in dB at a column, from the bands' own settings. */
    double expectedResponse (int column)
    {
        // Columns map logarithmically from 20 Hz to 20 kHz: column 0 is 20 Hz, column 168 is about
        // 632 Hz and column 336 is 20000 Hz.
        const auto hz = 20.0 * std::pow (1000.0, column / (double) (displayWidth - 1));
        double sum = 0.0;

        for (int band = 0; band < 3; ++band)
        {
            const auto c = MultiEQ::makePeaking (equaliser().getBandFrequencyHz (band), equaliser().getBandGainDb (band),
                                                 equaliser().getBandQ (band), 48000.0);
            sum += MultiEQ::magnitudeDb (c, hz, 48000.0);
        }

        return sum;
    }

    juce::Point<float> centreOf (int band) { return display().getHandle (band)->bounds.getCentre(); }

    void hover (juce::Point<float> at) { SyntheticMouse (display()).move (at); }
};
} // namespace

// The display sits at the top-left of its parent, which is at (8, 48) in the module. The three
// bandwidth knobs are the parameters' own sliders.
TEST_F (EqualiserPage, DisplayAndKnobsSitWhereTheModuleDrawsThem)
{
    EXPECT_EQ (display().getBounds(), juce::Rectangle<int> (0, 0, displayWidth, displayHeight));
    EXPECT_EQ (display().getParentComponent()->getBounds(), juce::Rectangle<int> (8, 48, 392, 192));

    auto& knobs = dynamic_cast<EQGUI&> (module (2)).getEQComponent().getWidthKnobs();
    ASSERT_EQ (knobs.size(), 3);

    // Knob tops 58 pixels apart, one per band.
    const int tops[] = { 19, 77, 135 };

    for (int band = 0; band < 3; ++band)
    {
        EXPECT_EQ (knobs[band]->getY(), tops[band]);
        EXPECT_EQ (knobs[band]->getFilmstrip().getWidth(), 36);
        EXPECT_EQ (state().getParameter (ParameterIDs::eqBandwidth[band])->getSlider1(), knobs[band]);
    }
}

// Default positions use frequencies 0.2, about 0.467 and about 0.733, each band at the 0 dB
// midline.
TEST_F (EqualiserPage, HandlesFollowTheBandsThroughLoadsAndAutomation)
{
    // Defaults: every band at 0 dB, across at its frequency parameter's default.
    expectHandles ({ 0.2f, 0.2f + 0.8f / 3.0f, 0.2f + 1.6f / 3.0f }, { 0.5f, 0.5f, 0.5f });
    EXPECT_NEAR (display().getHandle (0)->bounds.getCentreY(), displayHeight / 2.0f, 1.0e-4f) << "on the 0dB line";

    // A host state load: placed at once from the loaded bands, before the handles' sliders hear
    // of the new values.
    loadHostState ({ { "EQ-freq1", "0.1" }, { "EQ-gain1", "0.75" }, { "EQ-freq2", "0.6" }, { "EQ-gain2", "0" }, { "EQ-freq3", "0.95" }, { "EQ-gain3", "1" } });
    expectHandles ({ 0.1f, 0.6f, 0.95f }, { 0.75f, 0.0f, 1.0f });
    // Checked right after the load with no message loop run, so the curve is recomputed as part of
    // the load and not later.
    EXPECT_NEAR (display().getCurve()[0], (float) expectedResponse (0), 1.0e-3f);

    // A preset load, the same way.
    auto xml = state().createXml();
    // Writes into the plug-in state's own XML, so this exercises the preset path through
    // setStateFromXml and not the host chunk path.
    xml->setAttribute ("EQ-freq2", 0.3);
    xml->setAttribute ("EQ-gain2", 0.25);
    ASSERT_TRUE (state().setStateFromXml (xml.get()));
    expectHandles ({ 0.1f, 0.3f, 0.95f }, { 0.75f, 0.25f, 1.0f });

    // Host automation on the host's thread: the handle and the curve follow.
    std::thread host ([this] {
        frequency (2).setValue (0.5f);
        gain (2).setValue (0.4f);
    });
    host.join();
    // Parameter writes from another thread reach the display through the message loop, so it runs
    // before the handles are checked.
    vorlune::test::runMessagesFor (80);
    expectHandles ({ 0.1f, 0.3f, 0.5f }, { 0.75f, 0.25f, 0.4f });

    for (int column : { 0, 120, 240, displayWidth - 1 })
        EXPECT_NEAR (display().getCurve()[(size_t) column], (float) expectedResponse (column), 1.0e-3f) << "column " << column;
}

// The display's curve must equal the sum of the three bands' magnitudes computed by MultiEQ, and
// the drawn stroke must sit where that value maps on the gain axis.
TEST_F (EqualiserPage, CurveIsTheEqualisersOwnResponseAndIsDrawnThere)
{
    gain (0).setValue (1.0f);
    gain (1).setValue (0.2f);
    frequency (1).setValue (0.45f);
    // Sets band 3's width in real units so the curve depends on a non-default Q as well.
    state().getParameter (ParameterIDs::eqBandwidth[2])->setRealValue (2.0f);
    vorlune::test::runMessagesFor (80);

    for (int column : { 0, 40, 168, 250, displayWidth - 1 })
        EXPECT_NEAR (display().getCurve()[(size_t) column], (float) expectedResponse (column), 1.0e-3f) << "column " << column;

    // A width knob turned by the user: the curve follows at once.
    auto& knob = *dynamic_cast<EQGUI&> (module (2)).getEQComponent().getWidthKnobs()[0];
    // A synchronous notification, so the check below shows the curve updated without a message
    // loop run.
    knob.setValue (0.4, juce::sendNotificationSync);
    // The width knob's value becomes the band's Q directly.
    EXPECT_NEAR (equaliser().getBandQ (0), 0.4, 1.0e-6);
    EXPECT_NEAR (display().getCurve()[30], (float) expectedResponse (30), 1.0e-3f);

    // The stroke at a column (away from the handles' rings) lies where the gain axis puts the
    // curve's value (+18 dB at the top).
    const auto image = display().createComponentSnapshot (display().getLocalBounds(), true, 1.0f);

    for (int column : { 40, 110, 200, 300 })
    {
        const auto c = juce::jlimit (-18.0f, 18.0f, display().getCurve()[(size_t) column]);
        // Maps ±18 dB onto the display height: +18 gives y 0, 0 dB gives 95 and −18 gives 190.
        // Values outside are clamped first.
        const auto expectedY = (1.0f - (c + 18.0f) / 36.0f) * displayHeight;
        int greenest = -1;
        float mostGreen = 0.0f;

        for (int y = 0; y < displayHeight; ++y)
        {
            const auto p = image.getPixelAt (column, y);
            // Weights green by alpha and subtracts red, so the curve stroke scores highest, not
            // light or grey background pixels.
            const auto green = (float) p.getGreen() * p.getFloatAlpha() - (float) p.getRed() * p.getFloatAlpha();

            if (green > mostGreen)
            {
                mostGreen = green;
                greenest = y;
            }
        }

        // A 2-pixel tolerance allows for stroke thickness and antialiasing around the exact mapped
        // value.
        EXPECT_NEAR (greenest, expectedY, 2.0f) << "column " << column;
    }
}

// Listeners on both parameters check that one drag reports a single begin, value and end to the
// host for each of them.
TEST_F (EqualiserPage, DragToTheTopLeftCornerSetsFrequencyZeroAndGainOneInOneGesture)
{
    HostEar frequencyEar, gainEar;
    frequency (1).addListener (&frequencyEar);
    gain (1).addListener (&gainEar);

    SyntheticMouse mouse (display());
    mouse.press (centreOf (1));
    EXPECT_EQ (display().getDraggedBand(), 1);

    // Beyond the corner, then just inside it: coordinates below 1 count as 0.
    mouse.dragTo ({ -40.0f, -30.0f });
    // Dragging past the corner and back just inside must clamp both axes, so the handle centres on
    // (0, 0).
    mouse.dragTo ({ 0.6f, 0.9f });
    EXPECT_EQ (display().getHandle (1)->bounds, juce::Rectangle<float> (-15.0f, -15.0f, 30.0f, 30.0f));
    EXPECT_EQ (frequency (1).getValue(), 0.0f);
    EXPECT_EQ (gain (1).getValue(), 1.0f);
    // Normalised frequency 0 and gain 1 map to the band's extremes, 20 Hz and +18 dB.
    EXPECT_NEAR (equaliser().getBandFrequencyHz (1), 20.0, 1.0e-9);
    EXPECT_NEAR (equaliser().getBandGainDb (1), 18.0, 1.0e-9);

    // While dragging, the band's own response is drawn too.
    EXPECT_NEAR (display().getBandCurve()[0], equaliser().getBand (1).curve[0], 1.0e-6f);
    // At +18 dB the dragged band's own curve at 20 Hz is well above 10 dB, which shows it is the
    // boosted band and not a flat line.
    EXPECT_GT (display().getBandCurve()[0], 10.0f);

    mouse.release ({ 0.6f, 0.9f }, noButtons);
    EXPECT_EQ (display().getDraggedBand(), -1);

    for (auto* ear : { &frequencyEar, &gainEar })
        EXPECT_EQ (ear->events, juce::StringArray ({ "begin", "value", "end" }));

    frequency (1).removeListener (&frequencyEar);
    gain (1).removeListener (&gainEar);

    // A press on no handle drags nothing.
    mouse.press ({ 300.0f, 20.0f });
    // The press misses every handle, so the drag must leave band 2's frequency at the 0 the
    // earlier drag set.
    mouse.dragTo ({ 200.0f, 100.0f });
    EXPECT_EQ (display().getDraggedBand(), -1);
    EXPECT_EQ (frequency (1).getValue(), 0.0f);
}

// Bands 2 and 3 are placed at the same point, so their handles overlap completely.
TEST_F (EqualiserPage, OverlappingHandlesPickTheLowerBand)
{
    for (int band : { 1, 2 })
    {
        frequency (band).setValue (0.5f);
        gain (band).setValue (0.5f);
    }

    vorlune::test::runMessagesFor (80);
    // A hit on the shared centre resolves to band index 1, the lower of the two.
    EXPECT_EQ (display().findBandAt (centreOf (2)), 1);
    // Handle bounds include their top and left edges and exclude their bottom and right edges, as
    // juce::Rectangle::contains does.
    EXPECT_EQ (display().findBandAt (display().getHandle (1)->bounds.getBottomRight()), -1) << "right and bottom edges are outside";
    EXPECT_EQ (display().findBandAt (display().getHandle (1)->bounds.getTopLeft()), 1);
}

// The bubble must be a child of the editor's content and never a desktop window, and it must be
// removed when the page is deleted.
TEST_F (EqualiserPage, BubbleLivesInsideTheEditorContentAndGoesWithThePage)
{
    auto& processor = harness.processor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* content = dynamic_cast<quillon::OrbAudioProcessorEditor&> (*editor).getContent();
    ASSERT_NE (content, nullptr);
    content->addAndMakeVisible (*page);
    // Placed where MainUI puts the rack, so the bubble's position is tested at the page's real
    // place in the content.
    page->setTopLeftPosition (1223, 1);

    // Counts windows and children before hovering, so the bubble's effect on each can be measured.
    const int windows = juce::Desktop::getInstance().getNumComponents();
    const int children = content->getNumChildComponents();

    hover (centreOf (0));
    auto* bubble = display().getInfoBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), content);
    EXPECT_FALSE (bubble->isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
    // Each line is formatted to two decimals. The band 1 defaults give gain 0.00 and Q 0.50.
    EXPECT_EQ (bubble->frequencyLine, "Freq: " + juce::String (equaliser().getBandFrequencyHz (0), 2));
    EXPECT_EQ (bubble->gainLine, "Gain: 0.00");
    EXPECT_EQ (bubble->qLine, "Q: 0.50");

    // 20 screen pixels right of and below the pointer, 90 by 50 on screen at the editor's scale.
    const auto pointer = content->getLocalPoint (&display(), centreOf (0));
    const auto scale = state().uiScale;
    const auto area = bubble->getBoundsInParent();
    // Offsets and size are in screen pixels, so content coordinates divide them by uiScale. At
    // scale 2 the 20-pixel offset becomes 10.
    EXPECT_NEAR (area.getX(), pointer.x + 20.0f / scale, 1.0f);
    EXPECT_NEAR (area.getY(), pointer.y + 20.0f / scale, 1.0f);
    EXPECT_NEAR (area.getWidth(), 90.0f / scale, 1.0f);
    EXPECT_NEAR (area.getHeight(), 50.0f / scale, 1.0f);

    // Off every handle, and leaving the display, delete it.
    hover ({ 300.0f, 20.0f });
    EXPECT_EQ (display().getInfoBubble(), nullptr);
    hover (centreOf (2));
    ASSERT_NE (display().getInfoBubble(), nullptr);
    SyntheticMouse (display()).exit ({ -1.0f, -1.0f });
    EXPECT_EQ (display().getInfoBubble(), nullptr);

    // Shown again, it goes with the page, and never was a window that could outlive the editor.
    hover (centreOf (1));
    // Hovering a handle adds the bubble as one more content child.
    EXPECT_EQ (content->getNumChildComponents(), children + 1);
    page->setLookAndFeel (nullptr);
    page.reset();
    // Both the page and its bubble leave the content, so the count drops to one below the number
    // taken while the page was still shown.
    EXPECT_EQ (content->getNumChildComponents(), children - 1);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);

    // Tells the processor first that its editor is going, as a host wrapper does, so JUCE's editor
    // destructor does not find itself still marked as the active editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

//==============================================================================
// The column in the real main window: drops of drag-to-modulate on the effect knobs.
namespace
{
// Builds the whole main window so drops travel through MainUI's own mouse handling to the rack
// knobs at their real window positions.
class RackInMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui = std::make_unique<MainUI> (state(), EngineReferences::of (harness.processor()));
        ui->setLookAndFeel (state().getLookAndFeel());
        ui->setVisible (true);

        // A destination button as the modulation pages make them: "Row", "Source", and the
        // window as its mouse listener.
        ui->addAndMakeVisible (button);
        // The button is a child of the window placed in its lower area, so drags start from inside
        // the window.
        button.setBounds (396, 886, 120, 30);
        // Drops are read from these properties: row 6 of the modulation matrix, with "LFO 2" as
        // the source.
        button.getProperties().set ("Row", 6);
        button.getProperties().set ("Source", "LFO 2");
        button.addMouseListener (ui.get(), false);
    }

    void TearDown() override
    {
        button.removeMouseListener (ui.get());
        ui->removeChildComponent (&button);
        ui->setLookAndFeel (nullptr);
        ui.reset();
    }

    quillon::PluginState& state() { return harness.processor().getPluginState(); }

    /** Drags the button, whose events the window listens to, through a point far off onto a point
        of the window. */
    void dragButtonTo (juce::Point<int> windowPoint)
    {
        const auto start = ui->getLocalPoint (&button, button.getLocalBounds().getCentre());
        // Passes through a far point first, so the drop is a real drag and not a click on the
        // spot.
        SyntheticMouse (button, ui.get(), ui.get()).dragThrough ({ start.toFloat(), { 900.0f, 700.0f }, windowPoint.toFloat() });
    }

    ProcessorHarness harness;
    std::unique_ptr<MainUI> ui;
    juce::TextButton button { "destination" };
};
} // namespace

// Every effect knob, in both the default and the reversed stacking, must set row 6 to that knob's
// destination when the button is dropped on it.
TEST_F (RackInMainWindow, DropOnAnEffectKnobRoutesThatEffectDestinationInEveryOrder)
{
    auto& rack = ui->getEffectRack();
    EXPECT_EQ (rack.getBounds(), juce::Rectangle<int> (1223, 1, 449, EffectRackGUI::columnHeight));
    EXPECT_TRUE (ui->getLocalBounds().contains (rack.getBounds())) << "the bottom module is whole in the window";

    const juce::String* knobIDs[] = { &ParameterIDs::driveAmt, &ParameterIDs::distortionAmt, &ParameterIDs::compThresh,
                                      &ParameterIDs::compAttack, &ParameterIDs::compRelease, &ParameterIDs::compMakeup,
                                      &ParameterIDs::chorLowpass, &ParameterIDs::chorusRate, &ParameterIDs::chorusDepth,
                                      &ParameterIDs::chorusMix, &ParameterIDs::hpCut, &ParameterIDs::hpRes,
                                      &ParameterIDs::lpCut, &ParameterIDs::lpRes };
    auto& matrix = *state().getModulationMatrix();
    auto& order = *state().getEffectRackOrder (ParameterIDs::fxOrder);

    // The knobs move with their modules: a drop reaches the knob where the window shows it.
    for (const char* stacking : { "0,1,2,3,4", "4,3,2,1,0" })
    {
        order.setFromString (stacking);

        for (auto* id : knobIDs)
        {
            SCOPED_TRACE (juce::String (stacking) + " " + *id);
            auto* parameter = state().getParameter (*id);
            auto* knob = parameter->getSlider1();
            ASSERT_NE (knob, nullptr);
            ASSERT_TRUE (rack.isParentOf (knob));

            // Resets row 6 to a non-effect route before each drop, so each knob's route is shown
            // to come from its own drop.
            matrix.setConnection (6, 1, 1, "Mod Env 1", "Filter Cutoff");
            dragButtonTo (ui->getLocalPoint (knob, knob->getLocalBounds().getCentre()));

            const auto& route = matrix.getRoute (6);
            // Source 4 is the route the "LFO 2" source property gives here.
            EXPECT_EQ (route.source, 4);
            EXPECT_GE (route.destination, 14);
            EXPECT_LE (route.destination, 28);
            EXPECT_EQ (route.destination, parameter->getModulationDestination());
            EXPECT_EQ (route.destinationName, parameter->getName (100));
            EXPECT_FALSE (ui->isCableShown());
            // After a completed drop no cable is left shown and no processing hold is left on the
            // processor.
            EXPECT_EQ (harness.processor().getProcessingHoldCount(), 0);
        }
    }

    // The equaliser's display and bandwidth knobs are no destinations: a drop there keeps the row.
    matrix.setConnection (6, 1, 1, "Mod Env 1", "Filter Cutoff");
    auto* display = rack.getEqualiserDisplay();
    ASSERT_NE (display, nullptr);
    dragButtonTo (ui->getLocalPoint (display, display->getLocalBounds().getCentre()));
    // Drops onto band 2's bandwidth knob inside its bounds, at (18, 18) of a 36-wide filmstrip.
    dragButtonTo (ui->getLocalPoint (state().getParameter (ParameterIDs::eqBandwidth[1])->getSlider1(), juce::Point<int> (18, 18)));
    // Neither drop on the equaliser may change row 6, so it still holds destination 1 from the
    // last reset.
    EXPECT_EQ (matrix.getRoute (6).destination, 1);
}
