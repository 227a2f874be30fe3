#pragma once

#include "ui/main/rack/BandHandle.h"
#include "ui/main/rack/EQBandInfoComponent.h"
#include "ui/toolkit/ParameterAttachment.h"
#include "core/PluginState.h"

#include <array>

class MultiEQ;

/** The equaliser's response display: a grid in dB over a logarithmic frequency axis, the whole
    equaliser's magnitude response computed by the equaliser's own band maths, and one round
    handle per band. Dragging a handle sets the band's frequency (left to right) and gain (bottom
    to top) as one host gesture per parameter; hovering one shows a bubble with the band's
    frequency, gain and Q.

    The handles and the curve follow the bands wherever their values come from: a drag, a state or
    preset load, a knob or host automation.

    The bubble is a child of the editor's content (or of the display's top-level component when
    there is no editor), never a window of its own, and is deleted with the display.

    Threads: [message thread]. refreshResponse() and stateLoaded() may be called on another thread
    (a host's state load); they then do their work on the message thread.
*/
class EQDisplay : public juce::Component,
                  public quillon::PluginState::Listener,
                  private juce::AsyncUpdater
{
public:
    /** The widest display: the size of the curve and of the equaliser's band curves. */
    static constexpr int maxWidth = 4096;

    EQDisplay();

    /** Deletes the bubble, ends any drag's gestures, stops listening and deletes the handles. */
    ~EQDisplay() override;

    /** Takes the equaliser (null: an empty grid) and the plug-in state whose band parameters the
        handles set; listens to the state's loads and, through the handles and the bandwidth
        attachments, to the band parameters; computes the curve and places the handles. */
    void setUp (MultiEQ* equaliser, quillon::PluginState* state);

    /** Recomputes the curve for the display's width from the equaliser and repaints. */
    void refreshResponse();

    /** Places the handles from the loaded bands and refreshes the curve. */
    void stateLoaded() override;

    //==============================================================================
    /** The first band (in band order) whose handle holds the point (left and top edges inside,
        right and bottom outside), or -1. */
    int findBandAt (juce::Point<float> position) const;

    int getNumHandles() const noexcept { return handles.size(); }
    const BandHandle* getHandle (int band) const noexcept { return handles[band]; }

    /** The combined response in dB, one value per pixel column of the display's width. */
    const std::array<float, maxWidth>& getCurve() const noexcept { return curve; }

    /** The dragged band's own response in dB, one value per column (while a band is dragged). */
    const std::array<float, maxWidth>& getBandCurve() const noexcept { return bandCurve; }

    EQBandInfoComponent* getInfoBubble() const noexcept { return infoBubble.get(); }
    int getHoveredBand() const noexcept { return hoveredBand; }
    int getDraggedBand() const noexcept { return draggedBand; }
    const juce::NormalisableRange<float>& getGainRange() const noexcept { return gainRange; }

    /** The editor's scale (the plug-in state's uiScale), which sizes the bubble so that it reads
        the same at every editor size; null counts as 1. */
    const float* uiScale = nullptr;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;

    /** A band parameter changed (a drag, host automation, a knob, a load): the handles, the
        curve and the bubble follow. */
    void bandChanged();

    void placeHandles();
    void placeHandle (int band);
    void computeCurve();
    juce::Point<float> clampToDisplay (juce::Point<float> position) const;
    float columnY (float decibels) const;
    juce::Path responsePath (const std::array<float, maxWidth>& values) const;

    void showBubble (int band, juce::Point<float> at);
    void moveBubble (juce::Point<float> at);
    void setBubbleLines (int band, int decimals);
    void deleteBubble();
    juce::Component* findBubbleParent();
    float getScale() const noexcept;

    void endGestures();
    void detach();

    //==============================================================================
    quillon::PluginState* pluginState = nullptr;
    std::unique_ptr<EQBandInfoComponent> infoBubble;
    int hoveredBand = -1, lastHoveredBand = -1;
    double logMinFrequency, logMaxFrequency;
    float handleSize = BandHandle::size, handleRadius = BandHandle::radius;
    int draggedBand = -1;
    juce::NormalisableRange<float> gainRange { -18.0f, 18.0f };
    juce::OwnedArray<BandHandle> handles;
    std::array<float, maxWidth> curve {}, bandCurve {};
    MultiEQ* equaliser = nullptr;

    /** The bands' width parameters, followed for the curve; no control here sets them. */
    juce::OwnedArray<quillon::ParameterAttachment> bandwidthAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQDisplay)
};
