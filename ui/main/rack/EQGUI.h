#pragma once

#include "ui/main/rack/EQComponent.h"
#include "ui/main/rack/RackComponent.h"

namespace quillon
{
class PluginState;
}

class MultiEQ;

/** The equaliser's page (effect index 2): the response display with the three band handles and
    the three bandwidth knobs; the switch is bound to "EqOn".

    Threads: [message thread]
*/
class EQGUI : public RackComponent
{
public:
    static constexpr int moduleHeight = 246;

    /** Draws and edits the equaliser given, bound through the state; without one the display
        shows an empty grid. */
    explicit EQGUI (quillon::PluginState* state, MultiEQ* equaliser = nullptr);
    ~EQGUI() override;

    /** The module's background picture, opaque, covering the whole module. */
    void paint (juce::Graphics&) override;

    EQComponent& getEQComponent() noexcept { return *eqComponent; }
    EQDisplay& getDisplay() noexcept { return eqComponent->getDisplay(); }

private:
    std::unique_ptr<EQComponent> eqComponent;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGUI)
};
