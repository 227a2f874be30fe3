#include "ui/main/rack/ChorusGUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

ChorusGUI::ChorusGUI (quillon::PluginState* state)
{
    jassert (state != nullptr);

    addEffectKnob (lowpassKnob, *state, ParameterIDs::chorLowpass, 24, 81);
    addEffectKnob (rateKnob, *state, ParameterIDs::chorusRate, 131, 81);
    addEffectKnob (depthKnob, *state, ParameterIDs::chorusDepth, 238, 81);
    addEffectKnob (mixKnob, *state, ParameterIDs::chorusMix, 345, 81);

    background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[3]);
    finishModule (*state, ParameterIDs::ChorusOn, moduleHeight);
}

ChorusGUI::~ChorusGUI() = default;

void ChorusGUI::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}
