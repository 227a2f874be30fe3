#pragma once

#include "ui/main/rack/RackComponent.h"
#include "core/EffectRackOrder.h"

#include <array>

namespace quillon
{
class PluginState;
}

class EQDisplay;
class MultiEQ;

/** The main window's effect column: the five effect modules stacked top to bottom in the
    processing order of the plug-in state's "fxOrder", each with its switch and its up and down
    arrows. The modules are, by effect index: 0 AmpGUI, 1 CompressorGUI, 2 EQGUI, 3 ChorusGUI,
    4 LowpassHighpassGUI.

    Threads: [message thread]. The order's listeners may be told on the host's thread while a host
    loads a state (under the callback lock): the page then re-stacks on the message thread.
*/
class EffectRackGUI : public juce::Component,
                      public RackComponent::Rack,
                      public quillon::EffectRackOrder::Listener,
                      private juce::AsyncUpdater
{
public:
    static constexpr int numModules = 5;

    /** The height of the column the modules fill: the sum of their heights. */
    static constexpr int columnHeight = 228 + 251 + 246 + 207 + 220;

    /** Builds the five modules on the state's parameters and listens to its "fxOrder". The
        equaliser module draws and edits the equaliser given (an empty grid without one). */
    explicit EffectRackGUI (quillon::PluginState* state, MultiEQ* equaliser = nullptr);

    /** Deletes the modules in effect-index order; stops listening to the order. */
    ~EffectRackGUI() override;

    /** Black: the modules paint themselves. */
    void paint (juce::Graphics&) override;

    /** Each module at the top of its position, the page's width, its own height. */
    void resized() override;

    /** Moves each module to the top of its position, keeping its size; then repaints. */
    void effectRackOrderChanged() override;

    /** The y of a position in the order: the sum of the heights of the modules before it (an
        entry outside 0 to 4 counts 0). Position 0 and -1 (an absent effect) give 0. */
    int getTopOfPosition (int position) const;

    /** The module of an effect index 0 to 4, else null. */
    RackComponent* getModule (int effectIndex) const;

    /** The equaliser module's response display, which the main window refreshes after a load. */
    EQDisplay* getEqualiserDisplay() const;

    /** The order the page shows, null when the state has none. */
    quillon::EffectRackOrder* getOrder() const override { return order; }

    /** Module heights by effect index, in design pixels. */
    const std::array<int, numModules> moduleHeights { { 228, 251, 246, 207, 220 } };

private:
    void handleAsyncUpdate() override;
    void restack();

    quillon::EffectRackOrder* order = nullptr;
    quillon::PluginState* pluginState = nullptr;
    std::array<std::unique_ptr<RackComponent>, numModules> modules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRackGUI)
};
