/*
 * Paints the read-out bubble from three text lines handed over through setLines. The constructor
 * fixes the bubble's size, keeps it above its siblings and lets every mouse event pass through to
 * whatever lies beneath. Where it sits is left to its parent.
 */
#include "ui/main/rack/EQBandInfoComponent.h"

EQBandInfoComponent::EQBandInfoComponent()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setSize (bubbleWidth, bubbleHeight);
}

EQBandInfoComponent::~EQBandInfoComponent() = default;

void EQBandInfoComponent::setLines (const juce::String& frequency, const juce::String& gain, const juce::String& q)
{
    frequencyLine = frequency;
    gainLine = gain;
    qLine = q;
    // Only stores the text and repaints. The size and position stay as the parent set them.
    repaint();
}

void EQBandInfoComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const juce::Colour text (0xffd3d3d3);

    g.setColour (juce::Colours::black.brighter (0.2f));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (text);
    g.drawRoundedRectangle (area.reduced (1.0f), 5.0f, 2.0f);

    g.setFont (juce::Font (12.0f));
    g.drawSingleLineText (frequencyLine + "hz", 4, 16);
    g.drawSingleLineText (gainLine + "dB", 4, 28);
    g.drawSingleLineText (qLine, 4, 40);
}
