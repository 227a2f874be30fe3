#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The read-out bubble of the equaliser display: a band's frequency (Hz), gain (dB) and Q on a
    dark rounded panel. It takes no mouse clicks, so the pointer keeps talking to the display.

    Threads: [message thread]
*/
class EQBandInfoComponent : public juce::Component
{
public:
    EQBandInfoComponent();
    ~EQBandInfoComponent() override;

    /** The bubble's size before any scaling, in pixels. */
    static constexpr int bubbleWidth = 90;
    static constexpr int bubbleHeight = 50;

    /** Sets the three lines ("Freq: 79.62", "Gain: 0.00", "Q: 0.50") and repaints. */
    void setLines (const juce::String& frequency, const juce::String& gain, const juce::String& q);

    void paint (juce::Graphics&) override;

    juce::String frequencyLine, gainLine, qLine;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQBandInfoComponent)
};
