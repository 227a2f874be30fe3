/*
 * Hosts the equaliser display and builds the per-band width knobs. setUp hands the equaliser and
 * state to the display, drops any earlier knobs, then makes one knob per band that has a parameter
 * and binds it to the state. A change on any width knob makes the display recompute its curve.
 * Knob positions are computed only in setUp from the current size, so the component must be sized
 * before setUp runs.
 */
#include "ui/main/rack/EQComponent.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "engine/effects/MultiEQ.h"
#include "ui/toolkit/ProductImages.h"

EQComponent::EQComponent()
{
    addAndMakeVisible (display);
}

EQComponent::~EQComponent()
{
    for (auto* knob : widthKnobs)
        knob->removeListener (this);
}

juce::Colour EQComponent::bandColour (int band)
{
    auto colour = juce::Colour (0xffffa500);

    // For example, band 2 is orange with its hue turned twice, 0.2 of the colour wheel in all.
    for (int i = 0; i < band; ++i)
        colour = colour.withRotatedHue (0.1f);

    return colour;
}

void EQComponent::setUp (MultiEQ* newEqualiser, quillon::PluginState* state)
{
    equaliser = newEqualiser;
    pluginState = state;
    display.setUp (equaliser, pluginState);

    // The old knobs are unhooked and deleted first, so calling setUp again replaces the knobs
    // instead of adding more.
    for (auto* knob : widthKnobs)
        knob->removeListener (this);

    widthKnobs.clear();

    // With either pointer null, no knobs are made, though the display has still been given the
    // null values.
    if (equaliser == nullptr || pluginState == nullptr)
        return;

    // The count is capped at the parameter bands, because eqBandwidth is indexed by band below.
    const int numBands = juce::jmin (equaliser->getBandCount(), MultiEQ::numParameterBands);
    const auto w = getWidth();
    const auto h = getHeight();

    // With a height of 218 and 4 bands, the knob tops fall at 19, 69, 119 and 169, each band 200 /
    // 4 = 50 pixels below the last.
    for (int band = 0; band < numBands; ++band)
    {
        auto* knob = widthKnobs.add (new quillon::Knob());
        knob->addListener (this);
        knob->setColour (juce::Slider::rotarySliderFillColourId, bandColour (band).darker (0.1f));
        addAndMakeVisible (*knob);

        // Inside the component's right edge, so the knob is never clipped.
        knob->setBounds (w - 36, juce::roundToInt (19.0 + band * (h - 18) / (double) numBands), 36, 36);
        pluginState->attachSlider (ParameterIDs::eqBandwidth[band], *knob);
        knob->setKnobImage (quillon::ProductImages::get (quillon::ProductImages::smallKnobStrip));
    }
}

void EQComponent::paint (juce::Graphics&) {}

void EQComponent::resized()
{
    display.setBoundsRelative (0.0f, 0.001f, 0.86f, 0.99f);
}

void EQComponent::sliderValueChanged (juce::Slider* slider)
{
    // The dynamic_cast yields null for sliders that are not knobs, and contains then fails, so
    // only this component's width knobs refresh the curve.
    if (widthKnobs.contains (dynamic_cast<quillon::Knob*> (slider)))
        display.refreshResponse();
}
