#include "OrbAudioProcessorEditor.h"

#include "core/ParameterIDs.h"
#include "engine/DocumentLimits.h"
#include "engine/NumberText.h"
#include "engine/SafeFileWriter.h"
#include "engine/StrictXml.h"

#include <cmath>

namespace quillon
{

OrbAudioProcessorEditor::OrbAudioProcessorEditor (OrbAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), orbProcessor (processorToEdit)
{
    // The corner resizes this editor through this editor's own constraints, and stays above the
    // content whenever that is added.
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, this);
    resizeCorner->setAlwaysOnTop (true);
    addAndMakeVisible (*resizeCorner);
    resizeCorner->addMouseListener (this, false); // to see the corner's double-clicks
}

OrbAudioProcessorEditor::~OrbAudioProcessorEditor()
{
    resizeCorner->removeMouseListener (this);
}

//==============================================================================
void OrbAudioProcessorEditor::setContent (std::unique_ptr<juce::Component> newContent)
{
    if (content != nullptr)
        removeChildComponent (content.get());

    content = std::move (newContent);

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->setTransform (juce::AffineTransform::scale ((float) scale));
    }
}

void OrbAudioProcessorEditor::setBaseSize (int width, int height)
{
    jassert (width > 0 && height > 0);
    baseWidth = juce::jmax (1, width);
    baseHeight = juce::jmax (1, height);

    setFixedAspectRatio ((double) ((float) baseWidth / (float) baseHeight));
    setSizeLimits (juce::jmax (1, baseWidth / 3), juce::jmax (1, baseHeight / 3), baseWidth, baseHeight);

    juce::Rectangle<int> size;

    if (orbProcessor.uiWidth > 0)
        size = constrainRestoredSize (orbProcessor.uiWidth, orbProcessor.uiHeight);

    if (! size.isEmpty())
    {
        scale = (double) ((float) size.getWidth() / (float) baseWidth);
    }
    else if (const auto stored = readScaleFile (getSizeFile(), scale))
    {
        scale = *stored;
        size = { juce::jmax (1, (int) (baseWidth * scale)), juce::jmax (1, (int) (baseHeight * scale)) };
    }
    else
    {
        scale = 0.5;
        size = { juce::jmax (1, baseWidth / 2), juce::jmax (1, baseHeight / 2) };
    }

    publishScale();
    setBounds (getX(), getY(), size.getWidth(), size.getHeight());
}

juce::Rectangle<int> OrbAudioProcessorEditor::constrainRestoredSize (int width, int height)
{
    if (width <= 0)
        return {};

    // Sizes this editor records itself (a corner drag, the default half size, a scale from the
    // file) fit their width to within a pixel of rounding; anything else, e.g. a host that kept
    // only one dimension, would cut off the content or show a strip beside it.
    const auto fittingHeight = width / getFixedAspectRatio();
    const bool fits = width >= getMinimumWidth() && width <= getMaximumWidth()
                      && height >= getMinimumHeight() && height <= getMaximumHeight()
                      && std::abs (height - fittingHeight) < 1.0;

    if (fits)
        return { width, height };

    // As a drag of the right edge to that width would end.
    juce::Rectangle<int> bounds (width, juce::jmax (1, height));
    checkBounds (bounds, bounds, {}, false, false, false, true);
    return { bounds.getWidth(), bounds.getHeight() };
}

std::optional<double> OrbAudioProcessorEditor::readScaleFile (const juce::File& file, double defaultScale)
{
    // Read in pieces within the size file's limits and only from a regular file: the size a file
    // reports says nothing for a device, and a named pipe would stop the editor from opening.
    const auto xml = StrictXml::readFile (file, DocumentLimits::sizeFile);

    if (xml == nullptr)
        return {};

    if (! xml->hasAttribute ("scale"))
        return defaultScale;

    // The whole text must be one number: JUCE's reader answers 0 for "abc", which would open the
    // smallest window instead of the default one.
    const auto text = xml->getStringAttribute ("scale").trim();
    auto end = text.getCharPointer();
    const auto value = NumberText::readDouble (end);

    if (text.isEmpty() || ! end.isEmpty() || ! std::isfinite (value))
        return {};

    return juce::jlimit (minimumScale, maximumScale, value);
}

juce::File OrbAudioProcessorEditor::getSizeFile() const
{
    return orbProcessor.getPluginState().getDataFolder().getChildFile (sizeFileName);
}

//==============================================================================
void OrbAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent != resizeCorner.get())
        return;

    applyBoundsToComponent (*this, { 0, 0, baseWidth / 2, baseHeight / 2 });
    resizeEnd();
}

void OrbAudioProcessorEditor::resized()
{
    // The content keeps its design size: the transform does the scaling.
    if (content != nullptr)
        content->setBounds (0, 0, baseWidth, baseHeight);

    resizeCorner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);
}

void OrbAudioProcessorEditor::resizeEnd()
{
    orbProcessor.uiWidth = getWidth();
    orbProcessor.uiHeight = getHeight();

    juce::XmlElement xml ("GUISize");
    xml.setAttribute ("scale", NumberText::xmlDouble (scale));

    const auto file = getSizeFile();
    file.getParentDirectory().createDirectory();
    // A failed write keeps the old file whole and is not shown: the processor has the size all the same.
    SafeFileWriter::replaceWithXml (file, xml);
}

void OrbAudioProcessorEditor::applyBoundsToComponent (juce::Component&, juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    setBounds (bounds);
    scale = (double) ((float) bounds.getWidth() / (float) baseWidth);
    publishScale();
}

void OrbAudioProcessorEditor::publishScale()
{
    auto& state = orbProcessor.getPluginState();
    state.setProperty (ParameterIDs::uiRatio, scale);
    state.uiScale = (float) scale;

    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale ((float) scale));
}

} // namespace quillon
