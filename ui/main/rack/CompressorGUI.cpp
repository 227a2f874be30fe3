#include "ui/main/rack/CompressorGUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

CompressorGUI::CompressorGUI (quillon::PluginState* state)
{
    jassert (state != nullptr);

    addEffectKnob (thresholdKnob, *state, ParameterIDs::compThresh, 24, 96);
    addEffectKnob (attackKnob, *state, ParameterIDs::compAttack, 131, 96);
    addEffectKnob (releaseKnob, *state, ParameterIDs::compRelease, 238, 96);
    addEffectKnob (makeupKnob, *state, ParameterIDs::compMakeup, 345, 96);

    background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[1]);
    finishModule (*state, ParameterIDs::CompOn, moduleHeight);
}

CompressorGUI::~CompressorGUI() = default;

void CompressorGUI::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}
