/*
 * Builds the equaliser's rack module: the EQ component at a fixed place over the third rack
 * background, bound to the state and the equaliser, and switched by "EqOn"; paint only draws the
 * background.
 */
#include "ui/main/rack/EQGUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

EQGUI::EQGUI (quillon::PluginState* state, MultiEQ* equaliser)
    : eqComponent (std::make_unique<EQComponent>())
{
    jassert (state != nullptr);

    addAndMakeVisible (*eqComponent);
    eqComponent->setBounds (8, 48, 392, 192);

    background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[2]);
    eqComponent->setUp (equaliser, state);
    // The display reads the state's uiScale through this pointer to size its bubble.
    getDisplay().uiScale = &state->uiScale;

    finishModule (*state, ParameterIDs::EqOn, moduleHeight);
}

EQGUI::~EQGUI() = default;

void EQGUI::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}
