#pragma once

#include "ui/main/rack/EQDisplay.h"
#include "ui/toolkit/Knob.h"

class MultiEQ;

namespace quillon
{
class PluginState;
}

/** The equaliser module's working area: the response display with its band handles, and beside
    it one small knob per band for the band's width (Q).

    Threads: [message thread]
*/
class EQComponent : public juce::Component,
                    public juce::Slider::Listener
{
public:
    EQComponent();
    ~EQComponent() override;

    /** Sets the display up with the equaliser and the state, and makes one bandwidth knob per band
        with a parameter, bound to "EQBandwidth<n>" and drawn from the small knob strip. */
    void setUp (MultiEQ* equaliser, quillon::PluginState* state);

    /** Draws nothing: the module's background shows through. */
    void paint (juce::Graphics&) override;

    /** The display at (0, 0.001, 0.86, 0.99) of the component's size. */
    void resized() override;

    /** A width knob moved: the display's curve follows. */
    void sliderValueChanged (juce::Slider*) override;

    EQDisplay& getDisplay() noexcept { return display; }
    const juce::OwnedArray<quillon::Knob>& getWidthKnobs() const noexcept { return widthKnobs; }

    /** The colour of band i (0 based): orange, with the hue turned on by 0.1 per band. */
    static juce::Colour bandColour (int band);

private:
    juce::OwnedArray<quillon::Knob> widthKnobs;
    quillon::PluginState* pluginState = nullptr;
    EQDisplay display;
    MultiEQ* equaliser = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQComponent)
};
