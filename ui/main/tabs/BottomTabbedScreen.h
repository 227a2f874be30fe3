#pragma once

#include "ui/main/tabs/LFOComponent.h"
#include "ui/main/tabs/ModEnvComponent.h"
#include "ui/main/tabs/TabbedScreen.h"
#include "ui/toolkit/MultiStageEnvelopeComponent.h"

#include <memory>

namespace quillon
{
class PluginState;
}

/** The tabs at the bottom of the main window: the master amplitude envelope, the two modulation
    envelopes and the two LFOs, bound to the engine. The tab last chosen is kept in the plug-in
    state's property "bottomTab" (not saved), so an editor opened again shows it.

    [message thread]
*/
class BottomTabbedScreen : public TabbedScreen,
                           public TabbedScreen::Listener
{
public:
    /** The tab order and names. */
    enum Tab
    {
        masterEnvelopeTab,
        modEnvelope1Tab,
        modEnvelope2Tab,
        lfo1Tab,
        lfo2Tab,
        numTabs
    };

    /** Tabs along the top, 0.135 of the height. */
    BottomTabbedScreen();
    ~BottomTabbedScreen() override;

    /** Builds the five pages on the state's envelopes "mEnState", "mEnv1", "mEnv2" and tables
        "lfo1WT", "lfo2WT", binds them, gives the tabs and knobs their pictures and shows the tab
        "bottomTab" names (the first when it names none of the five). dragReceiver is the main
        window, which runs drag-to-modulate from the destination buttons (may be null). Call once;
        the owner calls resized() afterwards, since the pages arrive after the bounds were set. */
    void setUp (quillon::PluginState& state, juce::Component* dragReceiver);

    /** Stores the new index under "bottomTab". */
    void tabChanged (TabbedScreen*, int newIndex) override;

    quillon::PluginState* pluginState = nullptr;

    std::unique_ptr<quillon::MultiStageEnvelopeComponent> masterEnvelopePage;
    std::unique_ptr<ModEnvComponent> modEnvelopePage1, modEnvelopePage2;
    std::unique_ptr<LFOComponent> lfoPage1, lfoPage2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomTabbedScreen)
};
