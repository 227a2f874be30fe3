/*
 * Gives every effect module its switch and its two reorder arrows. The constructor builds and
 * wires the buttons, and a deriving page calls finishModule() to size itself and bind the switch.
 * The arrows act only through the Rack pointer and effectIndex, which the holding page must set
 * before a click can reorder anything.
 */
#include "ui/main/rack/RackComponent.h"

#include "core/EffectRackOrder.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

RackComponent::RackComponent()
    : enableButton (std::make_unique<quillon::ImageToggleButton>()),
      moveUpButton (std::make_unique<quillon::ImageToggleButton>()),
      moveDownButton (std::make_unique<quillon::ImageToggleButton>())
{
    for (auto* button : { enableButton.get(), moveUpButton.get(), moveDownButton.get() })
        addAndMakeVisible (*button);

    enableButton->setImages (quillon::ProductImages::rackSwitch);
    moveUpButton->setImages (quillon::ProductImages::rackUp);
    moveDownButton->setImages (quillon::ProductImages::rackDown);

    // Only the switch latches its state; the arrows below are push buttons.
    enableButton->setClickingTogglesState (true);

    for (auto* arrow : { moveUpButton.get(), moveDownButton.get() })
    {
        arrow->setClickingTogglesState (false);
        arrow->addListener (this);
    }

    moveUpButton->setTooltip ("Move up in the effect order");
    moveDownButton->setTooltip ("Move down in the effect order");
}

RackComponent::~RackComponent()
{
    // The listeners are removed before the buttons are deleted, so no click reaches a module that
    // is being destroyed.
    moveUpButton->removeListener (this);
    moveDownButton->removeListener (this);
}

void RackComponent::resized()
{
    enableButton->setBounds (7, 5, 34, 34);
    moveUpButton->setBounds (427, 3, 20, 20);
    moveDownButton->setBounds (427, 23, 20, 20);
}

void RackComponent::buttonClicked (juce::Button* button)
{
    const bool up = button == moveUpButton.get();

    if ((! up && button != moveDownButton.get()) || rack == nullptr || rack->getOrder() == nullptr)
        return;

    auto& order = *rack->getOrder();
    // indexOf gives -1 when this effect is missing from the order, and the bounds test below then
    // falls through to a plain change notice.
    const int position = order.indexOf (effectIndex);
    // Example: at position 2 the up arrow targets 1. At position 0 it targets -1, which fails
    // isPositiveAndBelow, so only sendChange() runs.
    const int target = up ? position - 1 : position + 1;

    // move() tells the listeners itself; a module already at that end re-stacks the page too.
    if (position >= 0 && juce::isPositiveAndBelow (target, order.size()))
        order.move (position, target);
    else
        order.sendChange();
}

void RackComponent::finishModule (quillon::PluginState& state, const juce::String& switchParameterID, int height)
{
    setOpaque (true);
    // The width is the same for every module; only the height differs from effect to effect.
    setSize (moduleWidth, height);
    state.attachButton (switchParameterID, *enableButton);
}
