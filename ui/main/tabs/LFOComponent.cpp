/*
 * Builds the page of one LFO and keeps its wave display in step with the LFO's parameters. The
 * constructor creates the wave display, the knobs and their captions, the three switches, the
 * phase bar and the destination list. setUp then binds these controls, through the plug-in state,
 * to the parameter IDs of one LFO and listens to that LFO's phase and smoothing parameters. The
 * display's phase and smoothing are fed by two paths that use the same mapping: slider callbacks
 * for hand moves, and parameter callbacks for changes that reach the controls without slider
 * notifications. setUp may run again, because every path that adds parameter listeners first drops
 * the earlier ones.
 */
#include "ui/main/tabs/LFOComponent.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

namespace
{
const juce::Colour captionColour { 0xffd3d3d3 };

// Builds the caption under a knob. The text serves as both the label's name and its text, and the
// label cannot be edited.
std::unique_ptr<juce::Label> makeCaption (const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (text, text);
    label->setFont (juce::Font (24.0f).withTypefaceStyle ("Regular"));
    label->setJustificationType (juce::Justification::centred);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, captionColour);
    // Clicks pass through the caption to whatever lies beneath it.
    label->setInterceptsMouseClicks (false, false);
    return label;
}

/** The IDs one LFO's controls are bound to. */
struct LfoIDs
{
    // The members are references, so the table refers to the ParameterIDs strings themselves and
    // copies none of them.
    const juce::String &speed, &gain, &retrigger, &bipolar, &phase, &sync, &smooth;
};

// Answers the ID set for LFO 0 or 1 and null for any other number; the function-local table is
// built on the first call.
const LfoIDs* idsOf (int lfoNumber)
{
    static const LfoIDs lfos[] = {
        { ParameterIDs::l1Sp, ParameterIDs::l1Ga, ParameterIDs::l1Re, ParameterIDs::l1Bi, ParameterIDs::l1Ph, ParameterIDs::l1Fr, ParameterIDs::l1Sm },
        { ParameterIDs::l2Sp, ParameterIDs::l2Ga, ParameterIDs::l2Re, ParameterIDs::l2Bi, ParameterIDs::l2Ph, ParameterIDs::l2Fr, ParameterIDs::l2Sm },
    };

    return juce::isPositiveAndBelow (lfoNumber, 2) ? &lfos[lfoNumber] : nullptr;
}
} // namespace

//==============================================================================
LFOComponent::LFOComponent (quillon::Wavetable* table, const juce::String& name)
{
    waveSelector = std::make_unique<quillon::WaveDisplaySelector>();
    addAndMakeVisible (*waveSelector);

    nameLabel = std::make_unique<juce::Label>();
    nameLabel->setText (name, juce::dontSendNotification);
    // The name is added as a hidden child; nothing here shows it.
    addChildComponent (*nameLabel);

    speedKnob = std::make_unique<quillon::Knob>();
    gainKnob = std::make_unique<quillon::Knob>();
    addAndMakeVisible (*speedKnob);
    addAndMakeVisible (*gainKnob);

    speedLabel = makeCaption ("Speed");
    gainLabel = makeCaption ("Gain");
    addAndMakeVisible (*speedLabel);
    addAndMakeVisible (*gainLabel);

    retrigButton = std::make_unique<juce::ToggleButton> ("Retrig");
    syncButton = std::make_unique<juce::ToggleButton> ("Sync");
    bipolarButton = std::make_unique<juce::ToggleButton> ("Bipolar");

    // All three switches report to this page, but buttonClicked reacts only to the bipolar switch.
    for (auto* button : { retrigButton.get(), syncButton.get(), bipolarButton.get() })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->getProperties().set ("Colour2", true);
    }

    phaseSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    phaseSlider->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    addAndMakeVisible (*phaseSlider);
    phaseSlider->addListener (this);

    smoothKnob = std::make_unique<quillon::Knob>();
    addAndMakeVisible (*smoothKnob);
    // Only the smoothing knob is listened to; speed and gain do not change the drawing.
    smoothKnob->addListener (this);
    smoothLabel = makeCaption ("Smooth");
    addAndMakeVisible (*smoothLabel);

    destinations = std::make_unique<DestinationsComponent>();
    addAndMakeVisible (*destinations);

    // The table is not owned by the page.
    waveSelector->setWavetable (table);
    waveSelector->repaint();

    const auto knobStrip = quillon::ProductImages::get (quillon::ProductImages::smallKnobStrip);

    for (auto* knob : { speedKnob.get(), gainKnob.get(), smoothKnob.get() })
        knob->setKnobImage (knobStrip, true);
}

LFOComponent::~LFOComponent()
{
    // Parameter listeners are dropped before any control is released, so a late parameter callback
    // cannot reach a destroyed wave display.
    detachParameters();

    destinations.reset();
    syncButton.reset();
    smoothLabel.reset();
    smoothKnob.reset();
    bipolarButton.reset();
    phaseSlider.reset();
    retrigButton.reset();
    gainLabel.reset();
    speedLabel.reset();
    gainKnob.reset();
    speedKnob.reset();
    waveSelector.reset();
    nameLabel.reset();
}

void LFOComponent::setUp (quillon::PluginState& state, int lfoNumber, int firstRow, int sourceIndex,
                          juce::Component* dragReceiver)
{
    // Removes the listeners of a previous setUp; if lfoNumber is invalid, both parameter pointers
    // stay null and no listener is added.
    detachParameters();

    pluginState = &state;
    waveSelector->pluginState = &state;
    // The destination list is set up whatever the LFO number is.
    destinations->setUp (state, firstRow, sourceIndex, dragReceiver);
    waveSelector->smoothingOn = true;

    if (const auto* ids = idsOf (lfoNumber))
    {
        state.attachSlider (ids->speed, *speedKnob);
        state.attachSlider (ids->gain, *gainKnob);
        state.attachButton (ids->retrigger, *retrigButton);
        state.attachButton (ids->bipolar, *bipolarButton);
        state.attachSliderWithoutModulation (ids->phase, *phaseSlider);
        state.attachButton (ids->sync, *syncButton);
        state.attachSlider (ids->smooth, *smoothKnob);

        // The bound controls are set without slider notifications: the drawn cycle follows the
        // parameters themselves, so a reopened page, a preset or automation shows the cycle the
        // LFO plays.
        phaseParameter = state.getParameter (ids->phase);
        smoothParameter = state.getParameter (ids->smooth);
        phaseParameter->addListener (this);
        smoothParameter->addListener (this);
    }

    // Runs after the bindings, so the first drawing uses the values the controls hold now.
    showPhaseAndSmoothing();
}

void LFOComponent::detachParameters()
{
    for (auto* parameter : { phaseParameter, smoothParameter })
        if (parameter != nullptr)
            parameter->removeListener (this);

    phaseParameter = nullptr;
    smoothParameter = nullptr;
}

void LFOComponent::parameterChanged (quillon::OrbAudioParameter* parameter)
{
    // Smoothing is drawn inverted: for example, a smoothing value of 0.25 gives the display 0.75.
    if (parameter == phaseParameter)
        waveSelector->phaseOffset = parameter->getRealValue();
    else if (parameter == smoothParameter)
        waveSelector->smoothing = 1.0f - parameter->getRealValue();
    else
        return;

    // Repaints only when the callback came from one of the two tracked parameters.
    waveSelector->repaint();
}

void LFOComponent::showPhaseAndSmoothing()
{
    waveSelector->phaseOffset = (float) phaseSlider->getValue();
    waveSelector->smoothing = 1.0f - (float) smoothKnob->getValue();
    waveSelector->repaint();
}

//==============================================================================
void LFOComponent::sliderValueChanged (juce::Slider* slider)
{
    // Uses the same mapping as parameterChanged, so a moved control and a changed parameter draw
    // the same cycle.
    if (slider == phaseSlider.get())
        waveSelector->phaseOffset = (float) slider->getValue();
    else if (slider == smoothKnob.get())
        waveSelector->smoothing = 1.0f - (float) slider->getValue();
    else
        return;

    waveSelector->repaint();
}

void LFOComponent::buttonClicked (juce::Button* button)
{
    // Retrigger and sync clicks change nothing in the drawing.
    if (button != bipolarButton.get())
        return;

    waveSelector->drawCentreLine = button->getToggleState();
    waveSelector->repaint();
}

//==============================================================================
void LFOComponent::paint (juce::Graphics& g)
{
    // The transparent fill lets the parent's background show through.
    g.fillAll (juce::Colours::transparentBlack);
}

void LFOComponent::resized()
{
    // The display, name, phase bar and destination list scale with the page, and the list takes
    // the right 35%. The knobs, captions and switches below use fixed pixel positions.
    waveSelector->setBoundsRelative (0.05f, 0.08f, 0.5f, 0.42f);
    nameLabel->setBoundsRelative (0.2f, 0.0f, 0.6f, 0.04f);
    phaseSlider->setBoundsRelative (0.05f, 0.5f, 0.5f, 0.05f);
    destinations->setBoundsRelative (0.65f, 0.0f, 0.35f, 1.0f);
    speedKnob->setBounds (40, 162, 56, 56);
    gainKnob->setBounds (120, 162, 56, 56);
    smoothKnob->setBounds (200, 162, 56, 56);
    speedLabel->setBounds (32, 218, 72, 24);
    gainLabel->setBounds (112, 218, 72, 24);
    smoothLabel->setBounds (188, 218, 80, 24);
    retrigButton->setBounds (280, 162, 88, 32);
    bipolarButton->setBounds (280, 210, 88, 32);
    syncButton->setBounds (32, 242, 80, 32);
}
