#include "ui/main/rack/LowpassHighpassGUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

LowpassHighpassGUI::LowpassHighpassGUI (quillon::PluginState* state)
{
    jassert (state != nullptr);

    addEffectKnob (highpassCutoffKnob, *state, ParameterIDs::hpCut, 24, 82);
    addEffectKnob (highpassResonanceKnob, *state, ParameterIDs::hpRes, 131, 82);
    addEffectKnob (lowpassCutoffKnob, *state, ParameterIDs::lpCut, 238, 82);
    addEffectKnob (lowpassResonanceKnob, *state, ParameterIDs::lpRes, 345, 82);

    background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[4]);
    finishModule (*state, ParameterIDs::lpHpOn, moduleHeight);
}

LowpassHighpassGUI::~LowpassHighpassGUI() = default;

void LowpassHighpassGUI::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}
