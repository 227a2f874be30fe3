#include "ui/main/rack/AmpGUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

AmpGUI::AmpGUI (quillon::PluginState* state)
{
    jassert (state != nullptr);

    addEffectKnob (driveKnob, *state, ParameterIDs::driveAmt, 111, 88);
    addEffectKnob (distortionKnob, *state, ParameterIDs::distortionAmt, 265, 88);

    background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[0]);
    finishModule (*state, ParameterIDs::AmpOn, moduleHeight);
}

AmpGUI::~AmpGUI() = default;

void AmpGUI::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}
