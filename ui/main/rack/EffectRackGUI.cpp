/*
 * Stacks the five effect modules in one column and moves them whenever the state's effect order
 * changes. The constructor builds each module, then listens to the order. Both resized and restack
 * put effect i at the top of its position in that order, which getTopOfPosition sums from the
 * heights of the effects placed before it. Order changes reported off the message thread are
 * deferred through the AsyncUpdater.
 */
#include "ui/main/rack/EffectRackGUI.h"

#include "ui/main/rack/AmpGUI.h"
#include "ui/main/rack/ChorusGUI.h"
#include "ui/main/rack/CompressorGUI.h"
#include "ui/main/rack/EQGUI.h"
#include "ui/main/rack/LowpassHighpassGUI.h"
#include "core/ParameterIDs.h"
#include "core/PluginState.h"

EffectRackGUI::EffectRackGUI (quillon::PluginState* state, MultiEQ* equaliser)
    : pluginState (state)
{
    jassert (state != nullptr);

    modules[0] = std::make_unique<AmpGUI> (state);
    modules[1] = std::make_unique<CompressorGUI> (state);
    modules[2] = std::make_unique<EQGUI> (state, equaliser);
    modules[3] = std::make_unique<ChorusGUI> (state);
    modules[4] = std::make_unique<LowpassHighpassGUI> (state);

    // First a plain stack in effect-index order; the setSize below triggers resized, which moves
    // each module to its place in the order.
    for (int i = 0, top = 0; i < numModules; ++i)
    {
        addAndMakeVisible (*modules[(size_t) i]);
        modules[(size_t) i]->setBounds (0, top, RackComponent::moduleWidth, moduleHeights[(size_t) i]);
        top += moduleHeights[(size_t) i];
    }

    order = pluginState->getEffectRackOrder (ParameterIDs::fxOrder);

    if (order != nullptr)
        order->addListener (this);

    for (int i = 0; i < numModules; ++i)
    {
        modules[(size_t) i]->rack = this;
        modules[(size_t) i]->effectIndex = i;
    }

    // Tall enough for every module whole, whatever the order.
    setSize (RackComponent::moduleWidth, columnHeight);
}

EffectRackGUI::~EffectRackGUI()
{
    // A queued restack is cancelled before the listener and the modules go, so none runs on a page
    // being torn down.
    cancelPendingUpdate();

    if (order != nullptr)
        order->removeListener (this);

    for (auto& module : modules)
        module.reset();
}

void EffectRackGUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

int EffectRackGUI::getTopOfPosition (int position) const
{
    if (order == nullptr)
        return 0;

    int top = 0;

    // With order 2, 0, 1, 3, 4, position 2 sums the equaliser's 246 and the amp's 228, giving 474.
    for (int k = 0; k < position; ++k)
    {
        const int effect = order->get (k);

        if (juce::isPositiveAndBelow (effect, numModules))
            top += moduleHeights[(size_t) effect];
    }

    return top;
}

RackComponent* EffectRackGUI::getModule (int effectIndex) const
{
    return juce::isPositiveAndBelow (effectIndex, numModules) ? modules[(size_t) effectIndex].get() : nullptr;
}

EQDisplay* EffectRackGUI::getEqualiserDisplay() const
{
    if (auto* equaliser = dynamic_cast<EQGUI*> (modules[2].get()))
        return &equaliser->getDisplay();

    return nullptr;
}

void EffectRackGUI::resized()
{
    for (int i = 0; i < numModules; ++i)
    {
        // indexOf gives the effect's place in the order; without an order, effect i sits at
        // position i.
        const int position = order != nullptr ? order->indexOf (i) : i;
        modules[(size_t) i]->setBounds (0, getTopOfPosition (position), getWidth(), moduleHeights[(size_t) i]);
    }
}

void EffectRackGUI::effectRackOrderChanged()
{
    // A host may report order changes from its own thread during a state load, and components may
    // move only on the message thread.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        restack();
    else
        triggerAsyncUpdate();
}

void EffectRackGUI::handleAsyncUpdate()
{
    restack();
}

void EffectRackGUI::restack()
{
    // Called directly, this drops any queued restack, which would repeat the same placement.
    cancelPendingUpdate();

    for (int i = 0; i < numModules; ++i)
    {
        const int position = order != nullptr ? order->indexOf (i) : i;
        // Only the position changes; each size stays as resized set it.
        modules[(size_t) i]->setTopLeftPosition (0, getTopOfPosition (position));
    }

    repaint();
}
