#pragma once

#include "ui/main/tabs/DestinationsComponent.h"
#include "core/OrbAudioParameter.h"
#include "ui/toolkit/Knob.h"
#include "ui/toolkit/WaveDisplaySelector.h"

#include <memory>

namespace quillon
{
class PluginState;
class Wavetable;
} // namespace quillon

/** The page of one LFO in the bottom tabs: the LFO's table in a wave display and selector with
    the start-phase bar under it, knobs for speed, gain and smoothing, switches for retrigger,
    bipolar output and tempo sync, and the LFO's four matrix rows on the right.

    The drawn cycle follows the phase and smoothing parameters (moved by hand, by a preset or by
    automation), and its centre line the bipolar switch.

    [message thread] Parameter changes reach the page through the parameters' message-thread
    listener.
*/
class LFOComponent : public juce::Component,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     private quillon::OrbAudioParameter::Listener
{
public:
    /** A page for the LFO's table (the plug-in state's "lfo1WT" or "lfo2WT"; not owned, it must
        outlive the page) and its name ("LFO 1" or "LFO 2"). */
    LFOComponent (quillon::Wavetable* table, const juce::String& name);
    ~LFOComponent() override;

    /** LFO number 0 binds the controls to "l1Sp", "l1Ga", "l1Re", "l1Bi", "l1Ph", "l1Fr", "l1Sm",
        1 to the "l2" ones, any other binds none; the destination list is set up with the rows from
        firstRow, the source and the drag receiver (the main window) in every case. */
    void setUp (quillon::PluginState& state, int lfoNumber, int firstRow, int sourceIndex,
                juce::Component* dragReceiver);

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    quillon::PluginState* pluginState = nullptr;

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<quillon::WaveDisplaySelector> waveSelector;
    std::unique_ptr<quillon::Knob> speedKnob, gainKnob;
    std::unique_ptr<juce::Label> speedLabel, gainLabel;
    std::unique_ptr<juce::ToggleButton> retrigButton;
    std::unique_ptr<juce::Slider> phaseSlider;
    std::unique_ptr<juce::ToggleButton> bipolarButton;
    std::unique_ptr<quillon::Knob> smoothKnob;
    std::unique_ptr<juce::Label> smoothLabel;
    std::unique_ptr<juce::ToggleButton> syncButton;
    std::unique_ptr<DestinationsComponent> destinations;

private:
    void parameterChanged (quillon::OrbAudioParameter*) override;
    void detachParameters();

    /** The drawn cycle from the phase bar and the smoothing knob. */
    void showPhaseAndSmoothing();

    quillon::OrbAudioParameter* phaseParameter = nullptr;
    quillon::OrbAudioParameter* smoothParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOComponent)
};
