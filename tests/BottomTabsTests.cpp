/*
 * Checks the tabbed screen and the bottom tab area built on it, from layout through parameter
 * bindings to rendered sound. Small helpers come first: a click that pumps the message loop, a
 * listener that records each tab announcement, and a bare five-tab screen. The fixtures each own a
 * real processor and build screens or destination lists on its plug-in state, which they share
 * through the modulation matrix. Updates that arrive later as messages are awaited with the
 * message-loop helpers before any assertion. The audio test moves knobs, drops the screen, renders
 * a note and times its envelope from 2 ms window peaks.
 */
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticMouse.h"

#include "core/ParameterIDs.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/main/tabs/BottomTabbedScreen.h"
#include "ui/main/tabs/DestinationsComponent.h"
#include "ui/main/tabs/LFOComponent.h"
#include "ui/main/window/MainUI.h"
#include "ui/main/tabs/OnOffButton.h"
#include "ui/main/tabs/TabbedScreen.h"
#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

#include <thread>

// The bottom tabs of the main window on the real processor's plug-in state: the tab container, the
// five pages and their bindings, the destination lists with their menus, the LFO page and the
// remembered tab.
using quillon::ModulationMatrixState;

namespace
{

/** Clicks a button as the mouse would (JUCE delivers the click as a message). */
void click (juce::Button& button)
{
    button.triggerClick();
    // Without pumping the queue the button would still be in its old state when the caller
    // asserts.
    EXPECT_TRUE (vorlune::test::runPendingMessages()) << "the click";
}

// Appends every tabChanged call in arrival order, with the screen and the index at the same
// position in the two arrays. Tests can then count announcements and see repeats.
struct TabRecorder : TabbedScreen::Listener
{
    void tabChanged (TabbedScreen* screen, int newIndex) override
    {
        screens.add (screen);
        indices.add (newIndex);
    }

    juce::Array<TabbedScreen*> screens;
    juce::Array<int> indices;
};

/** A bare screen of five tabs over plain pages, at the bottom tabs' size. */
struct FiveTabs
{
    // tabSize 0.135 of the 316-pixel height gives 42.66, seen as 43-pixel tabs, so each page is
    // 316 - 43 = 273 high. Five tabs share 840, so each is 168 wide.
    explicit FiveTabs (int orientation)
    {
        screen.orientation = orientation;
        screen.tabSize = 0.135f;

        for (int k = 0; k < 5; ++k)
            screen.addTab ("Tab " + juce::String (k), &pages[k]);

        // Bounds are set after all five tabs exist, so the layout that follows covers every tab.
        screen.setBounds (0, 0, 840, 316);
    }

    // The pages are declared before the screen, so the screen is destroyed first and never
    // outlives the pages it shows.
    juce::Component pages[5];
    TabbedScreen screen;
};

} // namespace

//==============================================================================
TEST (TabbedScreen, PlacesTabsAndPagesByOrientation)
{
    struct Case
    {
        int orientation;
        juce::Rectangle<int> firstTab, secondTab, page;
    };

    // Orientation 0 puts the tab row along the bottom edge (y 273) over a full-width page.
    // Orientation 1 puts it on top and the page below at y 43. Orientation 2 stacks 336-wide tabs
    // down the left edge (second tab at 6 + 43 = 49) with a 504-wide page to their right.
    const Case cases[] = {
        { 0, { 0, 273, 168, 43 }, { 168, 273, 168, 43 }, { 0, 0, 840, 273 } },
        { 1, { 0, 0, 168, 43 }, { 168, 0, 168, 43 }, { 0, 43, 840, 273 } },
        { 2, { 8, 6, 336, 43 }, { 8, 49, 336, 43 }, { 336, 6, 504, 267 } },
    };

    for (const auto& c : cases)
    {
        FiveTabs tabs (c.orientation);
        EXPECT_EQ (tabs.screen.getTabButton (0)->getBounds(), c.firstTab) << "orientation " << c.orientation;
        EXPECT_EQ (tabs.screen.getTabButton (1)->getBounds(), c.secondTab) << "orientation " << c.orientation;
        // Page 3 is never the shown page here, so this proves layout does not depend on
        // visibility.
        EXPECT_EQ (tabs.pages[3].getBounds(), c.page) << "every page is placed, shown or not";
    }

    // A hidden tab takes no room: the other four share the width.
    FiveTabs tabs (1);
    // Captured before hiding, to prove that layout leaves a hidden tab where it was.
    const auto hiddenBounds = tabs.screen.getTabButton (2)->getBounds();
    tabs.screen.getTabButton (2)->setVisible (false);
    // Layout is run explicitly, so the check does not depend on whether hiding a child re-lays the
    // parent.
    tabs.screen.resized();

    // With four visible tabs each gets 840 / 4 = 210. Tab 3 follows tabs 0 and 1 and skips tab 2,
    // so it sits at 2 * 210 = 420.
    for (int k : { 0, 1, 3, 4 })
        EXPECT_EQ (tabs.screen.getTabButton (k)->getWidth(), 210) << k;

    EXPECT_EQ (tabs.screen.getTabButton (3)->getX(), 420);
    EXPECT_EQ (tabs.screen.getTabButton (2)->getBounds(), hiddenBounds) << "the hidden tab keeps its bounds";

    // The page at insetPageIndex gets its extra margin on both sides.
    tabs.screen.insetPageIndex = 1;
    // A margin of 0.1 * 840 = 84 on each side gives x 84 and width 840 - 168 = 672. Other pages
    // keep the full width.
    tabs.screen.insetPageExtraMargin = 0.1f;
    tabs.screen.resized();
    EXPECT_EQ (tabs.pages[1].getBounds(), juce::Rectangle<int> (84, 43, 672, 273));
    EXPECT_EQ (tabs.pages[0].getBounds(), juce::Rectangle<int> (0, 43, 840, 273));
}

// `first` is registered twice but must receive each announcement once, so its record holds only
// the single index 2.
TEST (TabbedScreen, ShowsOnePageSelectsItsTabAndAnnouncesEveryChoice)
{
    FiveTabs tabs (1);
    TabRecorder first, second;
    tabs.screen.addListener (&first);
    tabs.screen.addListener (&second);
    tabs.screen.addListener (&first); // once only

    // Two characters per tab, in tab order: P when the page is visible and T when the tab button
    // is toggled on. "----PT----" therefore means tab 2 alone.
    const auto shown = [&tabs] {
        juce::String s;

        for (int k = 0; k < 5; ++k)
            s << (tabs.pages[k].isVisible() ? "P" : "-") << (tabs.screen.getTabButton (k)->getToggleState() ? "T" : "-");

        return s;
    };

    tabs.screen.setCurrentTab (2);
    EXPECT_EQ (shown(), "----PT----");
    EXPECT_EQ (first.indices, juce::Array<int> ({ 2 }));
    EXPECT_EQ (first.screens[0], &tabs.screen);

    // Clicks: another tab, then the selected one again, which stays selected and is announced again.
    click (*tabs.screen.getTabButton (4));
    EXPECT_EQ (shown(), "--------PT");
    // Clicking the tab already selected keeps it selected yet announces it again, so the record
    // ends 4, 4.
    click (*tabs.screen.getTabButton (4));
    EXPECT_EQ (shown(), "--------PT");
    EXPECT_EQ (second.indices, juce::Array<int> ({ 2, 4, 4 }));

    // Index 7 names no tab. Every page is hidden and every button untoggled, yet listeners still
    // hear 7.
    tabs.screen.setCurrentTab (7);
    EXPECT_EQ (shown(), "----------") << "no page and no tab";
    EXPECT_EQ (first.indices.getLast(), 7) << "announced all the same";
}

//==============================================================================
namespace
{

/** One processor; screens made on its state, deleted before it, as editors are. */
class BottomTabs : public ::testing::Test
{
protected:
    // Bounds are set before setUp and layout is run explicitly after it. The unique_ptr lets each
    // test delete the screen at scope end, while the fixture's processor is still alive.
    std::unique_ptr<BottomTabbedScreen> open()
    {
        auto screen = std::make_unique<BottomTabbedScreen>();
        screen->setBounds (376, 826, 840, 316);
        screen->setUp (state(), nullptr);
        screen->resized();
        return screen;
    }

    // Counts tabs whose page is visible and whose button is on. It returns that tab's index if
    // there is exactly one, -1 if none, and -2 if more than one. For example, matches at 1 and 3
    // give 1, then -2, and -2 stays for any later match.
    static int shownPage (const BottomTabbedScreen& screen)
    {
        int shown = -1;

        for (int k = 0; k < screen.getNumTabs(); ++k)
            if (screen.getPage (k)->isVisible() && screen.getTabButton (k)->getToggleState())
                shown = shown == -1 ? k : -2;

        return shown;
    }

    quillon::PluginState& state() { return processor.getPluginState(); }
    quillon::OrbAudioParameter& parameter (const juce::String& id) { return *state().getParameter (id); }

    // Each test gets a fresh processor, so the stored tab and matrix routes start at their
    // defaults.
    _Vorlune2AudioProcessor processor;
};

} // namespace

// A fresh instance opens on the master envelope; the tab chosen last comes back when the editor
// opens again; a stored tab that names none of the five opens the first.
TEST_F (BottomTabs, OpenOnTheTabChosenLast)
{
    {
        // The screen lives only in this block, so reopening proves the choice was kept in the
        // state's "bottomTab" property rather than in the screen.
        auto screen = open();
        EXPECT_EQ (shownPage (*screen), 0);
        EXPECT_EQ (screen->getPage (0), screen->masterEnvelopePage.get());
        EXPECT_EQ (screen->getPage (0)->getBounds(), juce::Rectangle<int> (0, 43, 840, 273));

        click (*screen->getTabButton (4));
        EXPECT_EQ (shownPage (*screen), 4);
        EXPECT_EQ ((int) state().getProperty ("bottomTab"), 4);
    }

    EXPECT_EQ (shownPage (*open()), 4) << "reopened on LFO 2";

    // An out-of-range number, a negative, a string and a void var all fall back to tab 0.
    for (const auto& stored : { juce::var (7), juce::var (-1), juce::var ("LFO 2"), juce::var() })
    {
        state().setProperty ("bottomTab", stored);
        EXPECT_EQ (shownPage (*open()), 0) << stored.toString();
    }
}

// Every page's controls are bound to their parameters, every list to its rows and source, and the
// tabs and knobs carry their pictures.
TEST_F (BottomTabs, PagesAreBoundToTheirParametersRowsAndPictures)
{
    auto screen = open();

    struct EnvelopeCase
    {
        quillon::MultiStageEnvelopeComponent* editor;
        const juce::String* ids[4];
    };

    // Each editor is paired with its four ids in the same order that getAdsrKnobs returns the
    // knobs.
    const EnvelopeCase envelopes[] = {
        { screen->masterEnvelopePage.get(), { &ParameterIDs::mAttack, &ParameterIDs::mDecay, &ParameterIDs::mSustain, &ParameterIDs::mRelease } },
        { screen->modEnvelopePage1->envelopeEditor.get(), { &ParameterIDs::mod1Attack, &ParameterIDs::mod1Decay, &ParameterIDs::mod1Sustain, &ParameterIDs::mod1Release } },
        { screen->modEnvelopePage2->envelopeEditor.get(), { &ParameterIDs::mod2Attack, &ParameterIDs::mod2Decay, &ParameterIDs::mod2Sustain, &ParameterIDs::mod2Release } },
    };

    // The same small knob strip is expected on every ADSR knob and on each LFO speed knob.
    const auto smallStrip = quillon::ProductImages::get (quillon::ProductImages::smallKnobStrip);

    for (const auto& c : envelopes)
    {
        ASSERT_NE (c.editor, nullptr);
        const auto knobs = c.editor->getAdsrKnobs();

        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (parameter (*c.ids[k]).getSlider1(), knobs[k]) << *c.ids[k];
            EXPECT_EQ (knobs[k]->getFilmstrip(), smallStrip) << *c.ids[k];
        }

        // An empty component name stands for an unbound knob here.
        EXPECT_EQ (c.editor->holdKnob->getName(), "") << "the hold knob stays unbound";
    }

    struct ListCase
    {
        DestinationsComponent* list;
        int firstRow;
        const char* source;
    };

    const ListCase lists[] = {
        { &screen->modEnvelopePage1->destinations, 0, "Mod Env 1" },
        { &screen->modEnvelopePage2->destinations, 4, "Mod Env 2" },
        { screen->lfoPage1->destinations.get(), 8, "LFO 1" },
        { screen->lfoPage2->destinations.get(), 12, "LFO 2" },
    };

    for (const auto& c : lists)
    {
        for (int i = 0; i < DestinationsComponent::numLines; ++i)
        {
            const auto& button = *c.list->destinationButtons[(size_t) i];
            EXPECT_EQ ((int) button.getProperties()["Row"], c.firstRow + i) << c.source;
            EXPECT_EQ (button.getProperties()["Source"].toString(), c.source);
            // Each line's amount knob is bound to the route-amount parameter of the same row.
            EXPECT_EQ (parameter (ParameterIDs::routeAmount (c.firstRow + i)).getSlider1(), c.list->amountKnobs[(size_t) i].get())
                << c.source << " line " << i;
        }
    }

    struct LfoCase
    {
        LFOComponent* page;
        const juce::String *speed, *gain, *smooth, *phase, *retrigger, *bipolar, *sync;
    };

    // The ids follow the field order: speed, gain, smooth, phase, retrigger, bipolar, sync.
    const LfoCase lfos[] = {
        { screen->lfoPage1.get(), &ParameterIDs::l1Sp, &ParameterIDs::l1Ga, &ParameterIDs::l1Sm, &ParameterIDs::l1Ph,
          &ParameterIDs::l1Re, &ParameterIDs::l1Bi, &ParameterIDs::l1Fr },
        { screen->lfoPage2.get(), &ParameterIDs::l2Sp, &ParameterIDs::l2Ga, &ParameterIDs::l2Sm, &ParameterIDs::l2Ph,
          &ParameterIDs::l2Re, &ParameterIDs::l2Bi, &ParameterIDs::l2Fr },
    };

    for (const auto& c : lfos)
    {
        EXPECT_EQ (parameter (*c.speed).getSlider1(), c.page->speedKnob.get()) << *c.speed;
        EXPECT_EQ (parameter (*c.gain).getSlider1(), c.page->gainKnob.get()) << *c.gain;
        EXPECT_EQ (parameter (*c.smooth).getSlider1(), c.page->smoothKnob.get()) << *c.smooth;
        EXPECT_EQ (parameter (*c.phase).getSlider1(), c.page->phaseSlider.get()) << *c.phase;
        EXPECT_EQ (parameter (*c.retrigger).getButton1(), c.page->retrigButton.get()) << *c.retrigger;
        EXPECT_EQ (parameter (*c.bipolar).getButton1(), c.page->bipolarButton.get()) << *c.bipolar;
        EXPECT_EQ (parameter (*c.sync).getButton1(), c.page->syncButton.get()) << *c.sync;
        EXPECT_EQ (c.page->speedKnob->getFilmstrip(), smallStrip);
    }

    // Each LFO page draws the wavetable the state holds for that LFO.
    EXPECT_EQ (screen->lfoPage1->waveSelector->getWavetable(), state().getWavetable (ParameterIDs::lfo1WT));
    EXPECT_EQ (screen->lfoPage2->waveSelector->getWavetable(), state().getWavetable (ParameterIDs::lfo2WT));
    EXPECT_EQ (screen->lfoPage2->nameLabel->getText(), "LFO 2");

    for (int k = 0; k < 5; ++k)
    {
        const auto images = quillon::ProductImages::get (quillon::ProductImages::tabs[k]);
        auto& tab = *screen->getTabButton (k);
        EXPECT_EQ (tab.onImage, images.on) << k;
        EXPECT_EQ (tab.offImage, images.off) << k;
        EXPECT_EQ (tab.overImage, images.over) << k;
        // The first tab's images are one pixel wider than the other four.
        EXPECT_EQ (tab.onImage.getWidth(), k == 0 ? 169 : 168) << k;
    }

    // Tab 0 is selected on a fresh state, so it shows its on image and tab 1 its off image.
    EXPECT_EQ (*screen->getTabButton (0)->getCurrentImage(), quillon::ProductImages::get (quillon::ProductImages::tabs[0]).on);
    EXPECT_EQ (*screen->getTabButton (1)->getCurrentImage(), quillon::ProductImages::get (quillon::ProductImages::tabs[1]).off);
}

//==============================================================================
namespace
{
using namespace vorlune::test;

constexpr double rate = 48000.0;
// 96 samples at 48 kHz is 2 ms per window.
constexpr int window = 96;

/** Window peaks (2 ms) of the left channel. */
std::vector<float> windowPeaks (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> peaks;

    // Only whole windows count, and a trailing partial window is dropped. For example, 96000
    // samples give 1000 peaks.
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        peaks.push_back (peak (audio, 0, start, window));

    return peaks;
}

/** Seconds from fromSample until the window peak first crosses fraction of reference. */
double secondsUntil (const std::vector<float>& peaks, int fromSample, float fraction, float reference, bool rising)
{
    // The scan starts at the window holding fromSample and returns the time from fromSample to the
    // end of the first crossing window, or -1 if there is none. For example, fromSample 57600 and
    // a crossing at window 743 give (71328 + 96 - 57600) / 48000 = 0.288 s.
    for (size_t w = (size_t) (fromSample / window); w < peaks.size(); ++w)
        if (rising ? peaks[w] >= fraction * reference : peaks[w] < fraction * reference)
            return (double) ((int) w * window + window - fromSample) / rate;

    return -1.0;
}
} // namespace

// The master tab's knobs, turned by hand, time the rendered note: attack and release measured.
TEST (BottomTabsSound, MasterEnvelopeKnobsTimeTheRenderedNote)
{
    // 48 kHz with 512-sample blocks, matching `rate` so that window indices map to seconds.
    ProcessorHarness h (rate, 512);
    h.setParameter (ParameterIDs::tranOn, 0.0f);
    h.setParameter (ParameterIDs::AmpOn, 0.0f);

    auto screen = std::make_unique<BottomTabbedScreen>();
    screen->setBounds (376, 826, 840, 316);
    screen->setUp (h.processor().getPluginState(), nullptr);
    screen->resized();

    // One time unit is a 4/4 bar: 2 s at 120 BPM.
    screen->masterEnvelopePage->attackKnob->setValue (0.2, juce::sendNotificationSync);
    // 0.15 of 2 s is a 0.3 s release.
    screen->masterEnvelopePage->releaseKnob->setValue (0.15, juce::sendNotificationSync);
    // The screen is deleted before rendering, so only the parameter values it wrote can shape the
    // sound.
    screen.reset();

    const double noteSeconds = 1.2;
    // Two seconds of audio with one note held from sample 0 until 1.2 s, leaving 0.8 s for the
    // release.
    const auto peaks = windowPeaks (h.render ((int) (2.0 * rate), { { 0, (int) (noteSeconds * rate), 60, 127 } }));
    float top = 0.0f;

    // The reference level is the loudest window between 0.8 s and 1.2 s (windows 400 to 599), well
    // after the 0.4 s attack.
    for (auto w = (size_t) (0.8 * rate / window); w < (size_t) (noteSeconds * rate / window); ++w)
        top = juce::jmax (top, peaks[w]);

    // Guards the ratio checks below against a near-silent render.
    ASSERT_GT (top, 0.05f);

    // The attack's curve (0.6) reaches 90 % at 0.93 of its time; the release ends the voice at its end.
    EXPECT_NEAR (secondsUntil (peaks, 0, 0.9f, top, true), 0.93 * 0.4, 0.012);
    // Measured from note-off at 57600 samples, the level must fall below 1 % within about the 0.3
    // s release, within eight windows.
    EXPECT_NEAR (secondsUntil (peaks, (int) (noteSeconds * rate), 0.01f, top, false), 0.3, 0.016);
}

//==============================================================================
namespace
{

/** Destination lists on one processor's matrix: two on the rows of "LFO 1" and one on those of
    "Mod Env 1", as two open pages and another tab would show them. */
class Destinations : public ::testing::Test
{
protected:
    // All three lists share one matrix. lfoList and sameRows both show rows 8–11 with source 3,
    // and envelopeList shows rows 0–3 with source 1. Bounds are set before setUp, so lines are
    // laid out at that size.
    void SetUp() override
    {
        for (auto* list : { &lfoList, &sameRows, &envelopeList })
            list->setBounds (0, 0, 294, 273);

        lfoList.setUp (state(), 8, 3, nullptr);
        sameRows.setUp (state(), 8, 3, nullptr);
        envelopeList.setUp (state(), 0, 1, nullptr);
    }

    quillon::PluginState& state() { return processor.getPluginState(); }
    ModulationMatrixState& matrix() { return *state().getModulationMatrix(); }
    // Gives -1 when the name is not a destination.
    int destinationIndex (const juce::String& name) { return matrix().getDestinationNames().indexOf (name); }

    /** What line i of a list shows: destination, and "on" or "off". */
    static juce::String line (const DestinationsComponent& list, int i)
    {
        // Combines the destination button's text with the enable switch, for example "Filter
        // Cutoff on".
        return list.destinationButtons[(size_t) i]->getButtonText() + (list.enableButtons[(size_t) i]->getToggleState() ? " on" : " off");
    }

    _Vorlune2AudioProcessor processor;
    // sameRows is set up after lfoList, so it holds the amount-parameter bindings for rows 8–11.
    DestinationsComponent lfoList, sameRows, envelopeList;
};

} // namespace

TEST_F (Destinations, ListOfLfoTwoShowsItsRowsAndCarriesTheDragProperties)
{
    matrix().setConnection (13, 4, destinationIndex ("Filter Cutoff"), "LFO 2", "Filter Cutoff");
    state().getParameter (ParameterIDs::r14Am)->setRealValue (-0.25f);

    DestinationsComponent list;
    list.setBounds (0, 0, 294, 273);
    juce::Component receiver;
    // The list starts at row 12 with source 4, and receiver is passed as the component given to
    // setUp.
    list.setUp (state(), 12, 4, &receiver);

    for (int i = 0; i < 4; ++i)
    {
        const auto& button = *list.destinationButtons[(size_t) i];
        EXPECT_EQ ((int) button.getProperties()["Row"], 12 + i);
        EXPECT_EQ (button.getProperties()["Source"].toString(), "LFO 2");
        EXPECT_TRUE ((bool) button.getProperties()["Colour2"]);
        EXPECT_TRUE ((bool) list.amountKnobs[(size_t) i]->getProperties()["uni"]);
        // Lines repeat every 56 pixels from y 56. Each knob starts 2 pixels higher and is 45
        // pixels square.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (4, 56 + 56 * i, 180, 40));
        EXPECT_EQ (list.amountKnobs[(size_t) i]->getBounds(), juce::Rectangle<int> (192, 54 + 56 * i, 45, 45));
        EXPECT_EQ (list.enableButtons[(size_t) i]->getBounds(), juce::Rectangle<int> (246, 56 + 56 * i, 40, 40));
    }

    // Row 12 has no route and shows "---" switched off. Row 13 shows the connection and its -0.25
    // amount.
    EXPECT_EQ (line (list, 0), "--- off");
    EXPECT_EQ (line (list, 1), "Filter Cutoff on");
    EXPECT_DOUBLE_EQ (list.amountKnobs[1]->getValue(), -0.25);
    EXPECT_EQ (list.titleLabel->getText(), "Destinations");
}

// A destination chosen from one list's menu sets the route with this list's source and shows in
// every list of those rows at once, as does a route set elsewhere (a drag onto a knob); "---"
// clears the route.
TEST_F (Destinations, ChosenRouteShowsInEveryListAndDashesClearIt)
{
    const auto& names = matrix().getDestinationNames();
    int ticked = -1;
    // The menu has one item per destination name, with item id equal to name index + 1. `ticked`
    // receives the id of the current destination, so 1 means "---" for a row with no route.
    auto menu = DestinationsComponent::createDestinationMenu (&lfoList, "---", names, ticked);
    EXPECT_EQ (menu.getNumItems(), names.size());
    EXPECT_EQ (ticked, 1) << "the current destination is ticked";

    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "---");
    EXPECT_TRUE (items.getItem().isTicked);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, 2);
    EXPECT_EQ (items.getItem().text, names[1]);

    const int cutoff = destinationIndex ("Filter Cutoff");
    ASSERT_GT (cutoff, 0);
    lfoList.destinationMenuItemChosen (1, cutoff + 1);

    // A reference into the matrix, so later reads see the route as it is cleared.
    const auto& route = matrix().getRoute (9);
    EXPECT_TRUE (route.enabled);
    EXPECT_EQ (route.source, 3);
    EXPECT_EQ (route.sourceName, "LFO 1");
    EXPECT_EQ (route.destination, cutoff);
    EXPECT_EQ (line (lfoList, 1), "Filter Cutoff on");
    EXPECT_EQ (line (sameRows, 1), "Filter Cutoff on") << "the other list follows at once";

    // As drag-to-modulate sets a route: straight through the matrix state.
    matrix().setConnection (10, 3, destinationIndex ("Filter Resonance"), "LFO 1", "Filter Resonance");
    EXPECT_EQ (line (lfoList, 2), "Filter Resonance on");
    EXPECT_EQ (line (sameRows, 2), "Filter Resonance on");
    // Route changes reach only the lists on the changed rows.
    EXPECT_EQ (line (envelopeList, 2), "--- off") << "another source's rows are untouched";

    // Item id 1 is "---". Chosen from the other list, it clears row 9 and resets source and
    // destination to 0.
    sameRows.destinationMenuItemChosen (1, 1);
    EXPECT_FALSE (route.enabled);
    EXPECT_EQ (route.source, 0);
    EXPECT_EQ (route.destination, 0);
    EXPECT_EQ (line (lfoList, 1), "--- off");
    EXPECT_EQ (line (sameRows, 1), "--- off");
}

// The switch turns its route off and every list shows it; a dismissed menu sets the current
// destination again, which switches the routed row back on.
TEST_F (Destinations, SwitchAndDismissedMenu)
{
    lfoList.destinationMenuItemChosen (0, destinationIndex ("Filter Cutoff") + 1);
    ASSERT_TRUE (matrix().getRoute (8).enabled);

    // Switching off keeps the destination, so the other list shows it as "off".
    click (*lfoList.enableButtons[0]);
    EXPECT_FALSE (matrix().getRoute (8).enabled);
    EXPECT_EQ (line (sameRows, 0), "Filter Cutoff off");

    // Item id 0 is what a dismissed menu delivers. The row's current destination is applied again,
    // which turns the route back on.
    lfoList.destinationMenuItemChosen (0, 0);
    EXPECT_TRUE (matrix().getRoute (8).enabled);
    EXPECT_EQ (matrix().getRoute (8).destinationName, "Filter Cutoff");
    EXPECT_EQ (line (lfoList, 0), "Filter Cutoff on");

    // A dismissed menu on an empty row leaves it empty.
    lfoList.destinationMenuItemChosen (3, 0);
    // Row 11 had no destination, so re-applying it leaves the route off and at destination 0.
    EXPECT_FALSE (matrix().getRoute (11).enabled);
    EXPECT_EQ (matrix().getRoute (11).destination, 0);
}

// (A parameter keeps one knob: the list set up last holds the binding.)
TEST_F (Destinations, AmountKnobsWriteTheRouteAmountAndItsParameter)
{
    auto& amountParameter = *state().getParameter (ParameterIDs::r10Am);
    // A hard assert, because the writes below go through the knob bound last.
    ASSERT_EQ (amountParameter.getSlider1(), sameRows.amountKnobs[1].get());
    EXPECT_EQ (sameRows.amountKnobs[1]->getMinimum(), -1.0) << "the amount's range";

    // Synchronous notification writes both the route amount and the parameter before the checks.
    // The knob's range runs down to -1.
    sameRows.amountKnobs[1]->setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (matrix().getRoute (9).getAmount(), -0.5f);
    EXPECT_FLOAT_EQ (amountParameter.getRealValue(), -0.5f);

    // Automation of the amount reaches the route at once, the knob on the refresh.
    amountParameter.setRealValue (0.75f);
    // The route follows the parameter immediately, while the knob is only refreshed by a later
    // message, hence the loop that pumps messages.
    EXPECT_FLOAT_EQ (matrix().getRoute (9).getAmount(), 0.75f);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([this] { return sameRows.amountKnobs[1]->getValue() == 0.75; }));
    EXPECT_DOUBLE_EQ (sameRows.amountKnobs[1]->getValue(), 0.75);
}

// A state restored on a host thread tells the lists there; they show it on the message thread.
TEST_F (Destinations, StateLoadedOnAHostThreadShowsOnTheMessageThread)
{
    // The state is exported, row 8 is rewritten in the Matrix element, and the result is loaded
    // back.
    auto xml = state().createXml();
    auto* element = xml->getChildByName ("Matrix");
    ASSERT_NE (element, nullptr);
    element->setAttribute ("Row8source", 3);
    element->setAttribute ("Row8sourceName", "LFO 1");
    element->setAttribute ("Row8dest", destinationIndex ("Filter Cutoff"));
    element->setAttribute ("Row8destName", "Filter Cutoff");
    element->setAttribute ("Row8enabled", true);

    // The load runs and finishes on another thread. The lists then change only when the message
    // loop delivers the update.
    std::thread host ([this, &xml] { state().setStateFromXml (xml.get()); });
    host.join();
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([this] { return line (lfoList, 0) == "Filter Cutoff on" && line (sameRows, 0) == "Filter Cutoff on"; }));

    EXPECT_EQ (line (lfoList, 0), "Filter Cutoff on");
    EXPECT_EQ (line (sameRows, 0), "Filter Cutoff on");
}

TEST_F (Destinations, ClickOpensTheMenuAsynchronously)
{
    // Row 10 is given a destination and then switched off in the matrix directly, so a menu
    // dismissed on it must switch it back on.
    lfoList.destinationMenuItemChosen (2, destinationIndex ("Filter Cutoff") + 1);
    matrix().setRowEnabled (10, false);

    // The list is put into a real desktop window so that clicking its button can open a popup
    // menu.
    juce::Component desktopWindow;
    desktopWindow.setBounds (100, 100, 294, 273);
    desktopWindow.addAndMakeVisible (lfoList);
    desktopWindow.addToDesktop (0);

    ASSERT_TRUE (vorlune::test::becomeForegroundApplication()) << "JUCE closes a background program's menus at once";
    // The menu opens from the click message, not inside triggerClick, so the queue is pumped
    // first.
    lfoList.destinationButtons[2]->triggerClick();
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the click";
    EXPECT_TRUE (vorlune::test::isModalComponentOpen()) << "the click opened the menu";
    EXPECT_FALSE (matrix().getRoute (10).enabled) << "nothing changes while the menu is open";
    // Returns true only if a menu was open. Dismissing it delivers item 0, and that switches row
    // 10 back on on a later message.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([this] { return matrix().getRoute (10).enabled; }))
        << "the dismissed menu set the route again";

    // Detaches the fixture's list before the local window is destroyed.
    desktopWindow.removeChildComponent (&lfoList);
}

//==============================================================================
TEST (OnOffButton, DotShowsTheStateAndGrowsUnderTheMouse)
{
    OnOffButton button;
    button.setBounds (0, 0, 40, 40);
    button.setVisible (true);
    button.setColour (quillon::VexmoorDefaultLookAndFeel::accentColourId, juce::Colour (0xffff8040));
    button.setColour (quillon::VexmoorDefaultLookAndFeel::secondaryColourId, juce::Colour (0xff2080ff));
    // Each channel is scaled by 5/7 and truncated: 255 → 182 (0xb6), 128 → 91 (0x5b), 64 → 45
    // (0x2d).
    EXPECT_EQ (button.getOnColour(), juce::Colour (0xffb65b2d)) << "the accent scaled by 5/7, truncated";
    EXPECT_EQ (button.getTooltip(), "Enable or disable");

    // Renders the button alone at scale 1 and reads one pixel.
    const auto pixel = [&button] (int x, int y) {
        return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    };

    // The centre pixel shows the secondary colour when off. At x 32 the pixel is 12 from the
    // centre, past the 10-pixel radius, so it is transparent.
    EXPECT_EQ (pixel (20, 20), juce::Colour (0xff2080ff)) << "off";
    EXPECT_EQ (pixel (32, 20).getAlpha(), 0) << "the 20-pixel dot ends well inside";
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (pixel (20, 20), juce::Colour (0xffb65b2d)) << "on";

    vorlune::test::SyntheticMouse mouse (button);
    // Under the mouse the dot grows to 24 pixels. x 31 lies 11 from the centre, on its
    // secondary-colour outline, and leaving shrinks the dot again.
    mouse.enter ({ 20.0f, 20.0f });
    EXPECT_EQ (pixel (31, 20), juce::Colour (0xff2080ff)) << "the 24-pixel dot's outline";
    mouse.exit ({ 20.0f, 20.0f });
    EXPECT_EQ (pixel (32, 20).getAlpha(), 0);
}

//==============================================================================
namespace
{
// Each test gets a fresh processor, so the LFO parameters start at their defaults unless a test
// sets them.
class LfoPage : public ::testing::Test
{
protected:
    quillon::PluginState& state() { return processor.getPluginState(); }
    quillon::OrbAudioParameter& parameter (const juce::String& id) { return *state().getParameter (id); }

    _Vorlune2AudioProcessor processor;
};
} // namespace

// The phase bar, the smoothing knob and the bipolar switch steer the drawn cycle, whether moved
// by hand or set from their parameters (a preset, automation, a reopened page).
TEST_F (LfoPage, ControlsAndParametersSteerTheDrawnCycle)
{
    // Set before the page exists, so the page must read the stored phase during setUp.
    parameter (ParameterIDs::l1Ph).setRealValue (0.5f);

    LFOComponent page (state().getWavetable (ParameterIDs::lfo1WT), "LFO 1");
    page.setBounds (0, 0, 840, 273);
    // The first number selects the LFO's parameters: here 0 binds the l1 ids. Rows 8–11 with
    // source 3 are passed on to the destination list.
    page.setUp (state(), 0, 8, 3, nullptr);

    EXPECT_TRUE (page.waveSelector->smoothingOn);
    EXPECT_FLOAT_EQ (page.waveSelector->phaseOffset, 0.5f) << "an opened page shows the stored phase";
    // The drawn smoothing is 1 minus the knob value: knob 0 gives 1.0, knob 0.9 gives 0.1, and
    // parameter 0.5 gives 0.5.
    EXPECT_FLOAT_EQ (page.waveSelector->smoothing, 1.0f) << "no smoothing at the default";
    EXPECT_EQ (page.waveSelector->getBounds(), juce::Rectangle<int> (42, 22, 420, 115));
    EXPECT_EQ (page.destinations->getBounds(), juce::Rectangle<int> (546, 0, 294, 273));
    // The name label is hidden after this setUp, while LFO 2's page on the bottom tabs carries the
    // text "LFO 2".
    EXPECT_FALSE (page.nameLabel->isVisible());

    page.phaseSlider->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (page.waveSelector->phaseOffset, 0.25f);
    EXPECT_NEAR (parameter (ParameterIDs::l1Ph).getRealValue(), 0.25f, 1.0e-6f);

    page.smoothKnob->setValue (0.9, juce::sendNotificationSync);
    EXPECT_NEAR (page.waveSelector->smoothing, 0.1f, 1.0e-6f);

    // The click goes through the message loop, then both the parameter and the centre line show
    // bipolar on.
    click (*page.bipolarButton);
    EXPECT_TRUE (page.waveSelector->drawCentreLine);
    EXPECT_EQ (parameter (ParameterIDs::l1Bi).getRealValue(), 1.0f);

    // From the host.
    parameter (ParameterIDs::l1Bi).setRealValue (0.0f);
    parameter (ParameterIDs::l1Ph).setRealValue (0.75f);
    parameter (ParameterIDs::l1Sm).setRealValue (0.5f);
    // Changes made through the parameters reach the drawing only on later messages, so the loop
    // waits for all three together.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&page] {
        const auto& selector = *page.waveSelector;
        return ! selector.drawCentreLine && selector.phaseOffset == 0.75f && std::abs (selector.smoothing - 0.5f) <= 1.0e-6f;
    }));
    EXPECT_FALSE (page.waveSelector->drawCentreLine);
    EXPECT_FLOAT_EQ (page.waveSelector->phaseOffset, 0.75f);
    EXPECT_NEAR (page.waveSelector->smoothing, 0.5f, 1.0e-6f);
}

TEST_F (LfoPage, UnknownLfoNumberBindsNothingButSetsUpItsRows)
{
    LFOComponent page (state().getWavetable (ParameterIDs::lfo2WT), "LFO 2");
    // Number 2 selects no LFO parameters, yet rows 12–15 with source 4 are still passed to the
    // destination list.
    page.setUp (state(), 2, 12, 4, nullptr);

    for (auto* id : { &ParameterIDs::l1Sp, &ParameterIDs::l2Sp })
        EXPECT_NE (parameter (*id).getSlider1(), page.speedKnob.get()) << *id;

    EXPECT_EQ (page.destinations->matrixState, state().getModulationMatrix());
    EXPECT_EQ ((int) page.destinations->destinationButtons[3]->getProperties()["Row"], 15);
    // r16Am belongs to row 15, the fourth line of rows 12–15.
    EXPECT_EQ (parameter (ParameterIDs::r16Am).getSlider1(), page.destinations->amountKnobs[3].get());
}

//==============================================================================
// The main window holds the real tabs at their place and the real oscillator selectors, and the
// destination buttons of its pages start drag-to-modulate there.
TEST (MainWindowTabs, TabsAndSelectorsAreWiredIntoTheWindow)
{
    ProcessorHarness h (48000.0, 512);
    auto& state = h.processor().getPluginState();
    // Set before the window is built, so the bottom tabs must open on tab 3, the first LFO page.
    state.setProperty ("bottomTab", 3);

    auto ui = std::make_unique<MainUI> (state, EngineReferences::of (h.processor()));
    // The look-and-feel is cleared before the window is deleted at the end of the test.
    ui->setLookAndFeel (state.getLookAndFeel());
    ui->setVisible (true);

    auto* tabs = dynamic_cast<BottomTabbedScreen*> (&ui->getBottomTabs());
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getBounds(), juce::Rectangle<int> (376, 826, 840, 316));
    EXPECT_TRUE (tabs->lfoPage1->isVisible()) << "opens on the tab chosen last";
    EXPECT_EQ (tabs->lfoPage1->getBounds(), juce::Rectangle<int> (0, 43, 840, 273)) << "laid out after setUp";

    const std::pair<const char*, const juce::String*> selectors[] = { { "osc1WaveSelector", &ParameterIDs::osc1Wave },
                                                                      { "osc2WaveSelector", &ParameterIDs::osc2Wave } };

    for (const auto& [name, table] : selectors)
    {
        quillon::WaveDisplaySelector* selector = nullptr;

        // Searches the window's direct children by name, and the last match wins.
        for (auto* child : ui->getChildren())
            if (child->getName() == name)
                selector = dynamic_cast<quillon::WaveDisplaySelector*> (child);

        ASSERT_NE (selector, nullptr) << name;
        EXPECT_EQ (selector->getWavetable(), state.getWavetable (*table)) << name;
        EXPECT_EQ (selector->pluginState, &state) << name;
        EXPECT_FALSE (selector->drawOutline) << name;
    }

    // A drag from the first destination button of "LFO 1" onto the cutoff knob routes row 8.
    auto& button = *tabs->lfoPage1->destinations->destinationButtons[0];
    // The slider bound to the filter cutoff parameter is the drop target.
    auto& cutoff = *state.getParameter (ParameterIDs::filCut)->getSlider1();
    // Converted into the window's coordinates, since the drag is delivered to the window.
    const auto press = ui->getLocalPoint (&button, juce::Point<int> (20, 20));
    // The drop point is the centre of the knob's bounds, in its parent's coordinates.
    const auto drop = cutoff.getBoundsInParent().getCentre();

    // The window's drag handlers take the button's events, as its mouse listener gets them. (Not
    // through a desktop peer: the drag-hand cursor JUCE then decodes trips the sanitizer build.)
    vorlune::test::SyntheticMouse (button, ui.get(), ui.get()).dragThrough ({ press.toFloat(), ((press + drop) / 2).toFloat(), drop.toFloat() });

    const auto& route = state.getModulationMatrix()->getRoute (8);
    EXPECT_TRUE (route.enabled);
    EXPECT_EQ (route.sourceName, "LFO 1");
    EXPECT_EQ (route.destinationName, "Filter Cutoff");
    EXPECT_EQ (tabs->lfoPage1->destinations->destinationButtons[0]->getButtonText(), "Filter Cutoff");

    // The look-and-feel is cleared while the window still exists, then the window is deleted
    // before the harness.
    ui->setLookAndFeel (nullptr);
    ui.reset();
}
