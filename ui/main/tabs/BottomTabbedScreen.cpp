/*
 * Builds and owns the bottom tab pages on one plug-in state. setUp() creates the master envelope,
 * two mod envelope and two LFO pages and adds them as tabs. It then restores the tab stored under
 * "bottomTab", binds each page and gives tabs and knobs their images. The screen listens to
 * itself, so every tab change is written back to the same property.
 */
#include "ui/main/tabs/BottomTabbedScreen.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

BottomTabbedScreen::BottomTabbedScreen()
{
    orientation = 1;
    tabSize = 0.135f;
    // Registering itself as a listener is what routes tab changes to tabChanged().
    listeners.add (this);
}

BottomTabbedScreen::~BottomTabbedScreen()
{
    // The pages are destroyed in reverse order of creation.
    lfoPage2.reset();
    lfoPage1.reset();
    modEnvelopePage2.reset();
    modEnvelopePage1.reset();
    masterEnvelopePage.reset();
}

void BottomTabbedScreen::setUp (quillon::PluginState& state, juce::Component* dragReceiver)
{
    // Built once: the pages are bound to one state for the screen's life.
    jassert (getNumTabs() == 0);

    // In release builds, where the assertion is off, a second call simply returns.
    if (getNumTabs() != 0)
        return;

    pluginState = &state;

    // Without the "mEnState" envelope the master page stays null and its tab gets no page; the
    // later steps check for that.
    if (auto* envelope = state.getEnvelope (ParameterIDs::mEnState))
        masterEnvelopePage = std::make_unique<quillon::MultiStageEnvelopeComponent> (*envelope);

    modEnvelopePage1 = std::make_unique<ModEnvComponent> (state.getEnvelope (ParameterIDs::mEnv1));
    modEnvelopePage2 = std::make_unique<ModEnvComponent> (state.getEnvelope (ParameterIDs::mEnv2));
    lfoPage1 = std::make_unique<LFOComponent> (state.getWavetable (ParameterIDs::lfo1WT), "LFO 1");
    lfoPage2 = std::make_unique<LFOComponent> (state.getWavetable (ParameterIDs::lfo2WT), "LFO 2");

    addTab ("Master Envelope", masterEnvelopePage.get());
    addTab ("Mod Envelope 1", modEnvelopePage1.get());
    addTab ("Mod Envelope 2", modEnvelopePage2.get());
    addTab ("LFO 1", lfoPage1.get());
    addTab ("LFO 2", lfoPage2.get());

    // The remembered tab; anything that names none of the five (it is not saved, but a property
    // map takes any value) opens the first rather than an empty screen.
    const auto stored = state.getProperty ("bottomTab");
    // Numbers and bools convert to an int, for example 2.7 gives 2 and true gives 1; a string or
    // an empty var gives 0.
    const int tab = stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool() ? (int) stored : 0;
    // An out-of-range value such as 7 or -1 falls back to the master envelope tab.
    setCurrentTab (juce::isPositiveAndBelow (tab, (int) numTabs) ? tab : (int) masterEnvelopeTab);

    if (masterEnvelopePage != nullptr)
        masterEnvelopePage->setDisplayScale (2.0f);

    modEnvelopePage1->setUp (state, 0, 0, 1, dragReceiver);
    modEnvelopePage2->setUp (state, 1, 4, 2, dragReceiver);
    lfoPage1->setUp (state, 0, 8, 3, dragReceiver);
    lfoPage2->setUp (state, 1, 12, 4, dragReceiver);

    if (masterEnvelopePage != nullptr)
        masterEnvelopePage->bindKnobs (state, ParameterIDs::mAttack, ParameterIDs::mDecay, ParameterIDs::mSustain,
                                       ParameterIDs::mRelease);

    // Tab k takes image set k, so the image order must follow the tab order.
    for (int k = 0; k < getNumTabs(); ++k)
        getTabButton (k)->setImages (quillon::ProductImages::tabs[k]);

    const auto knobStrip = quillon::ProductImages::get (quillon::ProductImages::smallKnobStrip);

    // A null editor is skipped, which covers a missing master page.
    for (auto* editor : { masterEnvelopePage.get(), modEnvelopePage1->envelopeEditor.get(), modEnvelopePage2->envelopeEditor.get() })
        if (editor != nullptr)
            for (auto* knob : editor->getAdsrKnobs())
                knob->setKnobImage (knobStrip, true);
}

void BottomTabbedScreen::tabChanged (TabbedScreen*, int newIndex)
{
    if (pluginState != nullptr)
        pluginState->setProperty ("bottomTab", juce::var (newIndex));
}
