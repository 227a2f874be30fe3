#include "ui/main/tabs/ModEnvComponent.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"

ModEnvComponent::ModEnvComponent (quillon::EnvelopeStages* envelope)
{
    if (envelope != nullptr)
    {
        envelopeEditor = std::make_unique<quillon::MultiStageEnvelopeComponent> (*envelope);
        addAndMakeVisible (*envelopeEditor);
    }

    addAndMakeVisible (destinations);

    // Four time units across once the page is laid out; the scale itself is noted with the display.
    if (envelopeEditor != nullptr)
        envelopeEditor->setDisplayScale (0.5f);
}

ModEnvComponent::~ModEnvComponent()
{
    // The list goes first (it is a member declared after the editor), then the editor.
}

void ModEnvComponent::setUp (quillon::PluginState& state, int envelopeNumber, int firstRow, int sourceIndex,
                             juce::Component* dragReceiver)
{
    if (envelopeEditor != nullptr)
    {
        if (envelopeNumber == 0)
            envelopeEditor->bindKnobs (state, ParameterIDs::mod1Attack, ParameterIDs::mod1Decay,
                                       ParameterIDs::mod1Sustain, ParameterIDs::mod1Release);
        else if (envelopeNumber == 1)
            envelopeEditor->bindKnobs (state, ParameterIDs::mod2Attack, ParameterIDs::mod2Decay,
                                       ParameterIDs::mod2Sustain, ParameterIDs::mod2Release);
    }

    destinations.setUp (state, firstRow, sourceIndex, dragReceiver);
}

void ModEnvComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);
}

void ModEnvComponent::resized()
{
    if (envelopeEditor != nullptr)
        envelopeEditor->setBoundsRelative (0.0f, 0.0f, 0.63f, 1.0f);

    destinations.setBoundsRelative (0.65f, 0.0f, 0.35f, 1.0f);
}
