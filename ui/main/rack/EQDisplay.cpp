#include "ui/main/rack/EQDisplay.h"

#include "core/ParameterIDs.h"
#include "engine/effects/MultiEQ.h"
#include "ui/toolkit/OrbAudioProcessorEditor.h"

#include <cmath>

namespace
{
const juce::Colour gridColour (0xff808080);
const juce::Colour numberColour (0xffd3d3d3);

bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

/** A value in dB the curve can draw: anything not finite counts as 0 dB. */
float drawable (float decibels)
{
    return std::isfinite (decibels) ? decibels : 0.0f;
}
} // namespace

//==============================================================================
EQDisplay::EQDisplay()
    : logMinFrequency (std::log10 (20.0)),
      logMaxFrequency (std::log10 (20000.0))
{
}

EQDisplay::~EQDisplay()
{
    deleteBubble();
    detach();
}

void EQDisplay::detach()
{
    cancelPendingUpdate();
    endGestures();

    if (pluginState != nullptr)
        pluginState->removeListener (this);

    bandwidthAttachments.clear();
    handles.clear();
}

void EQDisplay::setUp (MultiEQ* newEqualiser, quillon::PluginState* state)
{
    deleteBubble();
    detach();
    hoveredBand = lastHoveredBand = draggedBand = -1;

    equaliser = newEqualiser;
    pluginState = state;

    if (pluginState != nullptr)
        pluginState->addListener (this);

    if (equaliser != nullptr)
    {
        logMinFrequency = std::log10 (equaliser->getMinimumFrequency());
        logMaxFrequency = std::log10 (equaliser->getMaximumFrequency());
        gainRange = juce::NormalisableRange<float> ((float) equaliser->getMinimumGain(), (float) equaliser->getMaximumGain());
    }

    computeCurve();

    // Only the bands that have parameters get a handle.
    const int numBands = (equaliser != nullptr && pluginState != nullptr)
                             ? juce::jmin (equaliser->getBandCount(), MultiEQ::numParameterBands)
                             : 0;

    const auto onBandChange = [this] (float) { bandChanged(); };

    for (int band = 0; band < numBands; ++band)
    {
        handles.add (new BandHandle (band + 1, *pluginState->getParameter (ParameterIDs::eqFrequency[band]),
                                     *pluginState->getParameter (ParameterIDs::eqGain[band]), onBandChange));
        bandwidthAttachments.add (new quillon::ParameterAttachment (*pluginState->getParameter (ParameterIDs::eqBandwidth[band]), onBandChange));
        placeHandle (band);
    }

    repaint();
}

//==============================================================================
void EQDisplay::refreshResponse()
{
    if (! isOnMessageThread())
    {
        triggerAsyncUpdate();
        return;
    }

    computeCurve();
    repaint();
}

void EQDisplay::stateLoaded()
{
    // A host may load its state on its own thread; components move on the message thread only.
    if (! isOnMessageThread())
    {
        triggerAsyncUpdate();
        return;
    }

    // The bands already hold the loaded values; the parameters' refresh comes only later.
    placeHandles();
    computeCurve();
    repaint();
}

void EQDisplay::handleAsyncUpdate()
{
    placeHandles();
    computeCurve();
    repaint();
}

void EQDisplay::bandChanged()
{
    placeHandles();
    computeCurve();

    if (draggedBand >= 0)
        setBubbleLines (draggedBand, 1);
    else if (lastHoveredBand >= 0)
        setBubbleLines (lastHoveredBand, 2);

    repaint();
}

//==============================================================================
void EQDisplay::placeHandles()
{
    for (int band = 0; band < handles.size(); ++band)
        placeHandle (band);
}

void EQDisplay::placeHandle (int band)
{
    auto* handle = handles[band];

    if (handle == nullptr || equaliser == nullptr)
        return;

    // From the band the sound uses, not from the parameters: after a load the band already holds
    // the loaded values, and the display hears of them only with the parameters' refresh.
    const auto logSpan = logMaxFrequency - logMinFrequency;
    const auto hz = equaliser->getBandFrequencyHz (band);
    const auto across = hz > 0.0 && logSpan > 0.0 ? (std::log10 (hz) - logMinFrequency) / logSpan : 0.0;
    const auto gainSpan = (double) (gainRange.end - gainRange.start);
    const auto up = gainSpan > 0.0 ? (equaliser->getBandGainDb (band) - (double) gainRange.start) / gainSpan : 0.5;

    const auto x = (float) (getWidth() * juce::jlimit (0.0, 1.0, across));
    const auto y = (float) (getHeight() * (1.0 - juce::jlimit (0.0, 1.0, up)));
    handle->bounds = { x - handleRadius, y - handleRadius, handleSize, handleSize };
}

void EQDisplay::computeCurve()
{
    const int width = juce::jlimit (0, maxWidth, getWidth());

    if (equaliser == nullptr || width == 0)
    {
        curve.fill (0.0f);
        bandCurve.fill (0.0f);
        return;
    }

    // Every band's own curve is left in the band by the summed response.
    equaliser->getSummedResponse (curve.data(), width);

    if (juce::isPositiveAndBelow (draggedBand, equaliser->getBandCount()))
    {
        const auto& own = equaliser->getBand (draggedBand).curve;
        std::copy (own.begin(), own.begin() + width, bandCurve.begin());
    }
}

int EQDisplay::findBandAt (juce::Point<float> position) const
{
    for (int band = 0; band < handles.size(); ++band)
        if (handles.getUnchecked (band)->bounds.contains (position))
            return band;

    return -1;
}

juce::Point<float> EQDisplay::clampToDisplay (juce::Point<float> position) const
{
    auto x = juce::jlimit (0.0f, (float) getWidth(), position.x);
    auto y = juce::jlimit (0.0f, (float) getHeight(), position.y);

    if (! (x >= 1.0f))
        x = 0.0f;

    if (! (y >= 1.0f))
        y = 0.0f;

    return { x, y };
}

//==============================================================================
void EQDisplay::mouseDown (const juce::MouseEvent& event)
{
    endGestures();
    draggedBand = findBandAt (clampToDisplay (event.position));

    if (auto* handle = handles[draggedBand])
    {
        handle->beginGestures();
        computeCurve();
    }

    repaint();
}

void EQDisplay::mouseDrag (const juce::MouseEvent& event)
{
    auto* handle = handles[draggedBand];

    if (handle == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto at = clampToDisplay (event.position);
    handle->bounds.setPosition (at.x - handleRadius, at.y - handleRadius);

    // At once, so the band (and the curve below) takes the value within this drag step and
    // the host hears it inside the gesture.
    handle->frequencyAttachment.setValue (at.x / (float) getWidth());
    handle->gainAttachment.setValue (1.0f - at.y / (float) getHeight());

    computeCurve();

    setBubbleLines (draggedBand, 1);
    moveBubble (at);

    repaint();
}

void EQDisplay::mouseUp (const juce::MouseEvent&)
{
    endGestures();
    draggedBand = -1;
    repaint();
}

void EQDisplay::mouseMove (const juce::MouseEvent& event)
{
    const auto at = clampToDisplay (event.position);
    const int previous = hoveredBand;
    hoveredBand = findBandAt (at);

    if (hoveredBand >= 0 && hoveredBand != lastHoveredBand)
        showBubble (hoveredBand, at);

    lastHoveredBand = hoveredBand;

    if (lastHoveredBand < 0)
        deleteBubble();

    // The hovered ring pulses with each repaint.
    if (hoveredBand >= 0 || previous >= 0)
        repaint();
}

void EQDisplay::mouseExit (const juce::MouseEvent&)
{
    deleteBubble();
    hoveredBand = lastHoveredBand = -1;
    repaint();
}

void EQDisplay::endGestures()
{
    for (auto* handle : handles)
        handle->endGestures();
}

//==============================================================================
float EQDisplay::getScale() const noexcept
{
    const auto s = uiScale != nullptr ? *uiScale : 1.0f;
    return std::isfinite (s) && s > 0.0f ? s : 1.0f;
}

juce::Component* EQDisplay::findBubbleParent()
{
    // Inside the editor's content the bubble scales and goes with the editor; a desktop window
    // would outlive a plug-in editor that the host closes.
    if (auto* editor = findParentComponentOfClass<quillon::OrbAudioProcessorEditor>())
        if (auto* content = editor->getContent())
            return content;

    return getTopLevelComponent();
}

void EQDisplay::showBubble (int band, juce::Point<float> at)
{
    deleteBubble();

    if (equaliser == nullptr)
        return;

    infoBubble = std::make_unique<EQBandInfoComponent>();
    setBubbleLines (band, 2);
    findBubbleParent()->addAndMakeVisible (*infoBubble);
    moveBubble (at);
}

void EQDisplay::setBubbleLines (int band, int decimals)
{
    if (infoBubble == nullptr || equaliser == nullptr || ! juce::isPositiveAndBelow (band, handles.size()))
        return;

    // Frequency and gain with fewer decimals while dragging, where they change with every step.
    infoBubble->setLines ("Freq: " + juce::String (equaliser->getBandFrequencyHz (band), decimals),
                          "Gain: " + juce::String (equaliser->getBandGainDb (band), decimals),
                          "Q: " + juce::String (equaliser->getBandQ (band), 2));
}

void EQDisplay::moveBubble (juce::Point<float> at)
{
    auto* parent = infoBubble != nullptr ? infoBubble->getParentComponent() : nullptr;

    if (parent == nullptr)
        return;

    // 20 screen pixels right of and below the pointer, the same size on screen at every editor
    // scale, and kept inside the window.
    const auto s = getScale();
    const auto width = (float) EQBandInfoComponent::bubbleWidth / s;
    const auto height = (float) EQBandInfoComponent::bubbleHeight / s;
    auto topLeft = parent->getLocalPoint (this, at) + juce::Point<float> (20.0f / s, 20.0f / s);
    topLeft.x = juce::jmax (0.0f, juce::jmin (topLeft.x, (float) parent->getWidth() - width));
    topLeft.y = juce::jmax (0.0f, juce::jmin (topLeft.y, (float) parent->getHeight() - height));

    infoBubble->setTransform (juce::AffineTransform::scale (1.0f / s).translated (topLeft));
}

void EQDisplay::deleteBubble()
{
    infoBubble.reset();
}

//==============================================================================
float EQDisplay::columnY (float decibels) const
{
    const auto c = gainRange.convertTo0to1 (juce::jlimit (gainRange.start, gainRange.end, drawable (decibels)));
    return (1.0f - c) * (float) getHeight();
}

juce::Path EQDisplay::responsePath (const std::array<float, maxWidth>& values) const
{
    const int width = juce::jlimit (0, maxWidth, getWidth());
    const auto middle = (float) getHeight() / 2.0f;

    juce::Path path;
    path.startNewSubPath (-2.0f, middle);

    for (int x = 0; x < width; ++x)
        path.lineTo ((float) x, columnY (values[(size_t) x]));

    return path;
}

void EQDisplay::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    // Grid: a line every 6 dB from +12 to -12, where the curve and the handles put those gains
    // (a whole-pixel step would set the 0dB line above the flat curve), a line at each marked
    // frequency.
    g.setColour (gridColour);
    const auto gainLineY = [height] (int k) { return juce::roundToInt (k * height / 6.0); };

    for (int k = 1; k <= 5; ++k)
        g.fillRect (0, gainLineY (k), width, 1);

    g.setFont (juce::Font (15.0f));
    const char* gainLabels[] = { "+18dB", "+12dB", "+6dB", "0dB", "-6dB", "-12dB" };

    for (int k = 0; k < 6; ++k)
        g.drawText (gainLabels[k], width - 60, gainLineY (k), 60, 14, juce::Justification::centredRight, false);

    const double frequencies[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
    const char* frequencyLabels[] = { "50", "100", "200", "500", "1k", "2k", "5k", "10k" };
    const auto logSpan = logMaxFrequency - logMinFrequency;

    g.drawText ("20", 4, height - 15, 200, 15, juce::Justification::centredLeft, false);

    for (int i = 0; i < 8; ++i)
    {
        const auto x = logSpan > 0.0 ? (int) ((std::log10 (frequencies[i]) - logMinFrequency) / logSpan * width) : 0;
        g.fillRect (x, 0, 1, height);
        g.drawText (frequencyLabels[i], x + 4, height - 15, 200, 15, juce::Justification::centredLeft, false);
    }

    // The whole equaliser's response, then the dragged band's own.
    const auto drawResponse = [&] (const std::array<float, maxWidth>& values, juce::Colour colour) {
        auto path = responsePath (values);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.0f));
        path.lineTo ((float) width + 2.0f, (float) height / 2.0f);
        path.closeSubPath();
        g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
        g.fillPath (path);
    };

    if (! handles.isEmpty())
        drawResponse (curve, handles.getFirst()->colour);

    if (auto* dragged = handles[draggedBand])
        drawResponse (bandCurve, dragged->colour);

    // The handles: the number inside a ring; the hovered ring pulses.
    g.setFont (juce::Font (20.0f));

    for (int band = 0; band < handles.size(); ++band)
    {
        auto& handle = *handles.getUnchecked (band);
        g.setColour (numberColour);
        g.drawText (juce::String (handle.number), handle.bounds, juce::Justification::centred, false);

        g.setColour (handle.colour);

        if (band == hoveredBand)
        {
            const auto grown = handle.bounds.expanded ((float) handle.pulse);
            g.drawEllipse (grown.withSize (juce::jmax (0.0f, grown.getWidth()), juce::jmax (0.0f, grown.getHeight())), 3.0f);
            handle.advancePulse();
        }
        else
        {
            g.drawEllipse (handle.bounds, 3.0f);
        }
    }
}

void EQDisplay::resized()
{
    placeHandles();
    computeCurve();
}
