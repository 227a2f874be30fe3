#pragma once

#include "core/OrbAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace quillon
{

/** The framework's editor: one content component laid out once at its design size and shown
    scaled by a single transform, an aspect-locked resize corner, and the chosen scale remembered in
    "GUISize.txt" in the data folder and, as a pixel size, in the processor (uiWidth, uiHeight).

    The editor is its own constrainer: the corner's drags pass JUCE's checkBounds (aspect ratio,
    a third of the design size up to the design size) and then applyBoundsToComponent(), which
    sets the scale. The scale is published as the plug-in state's "uiRatio" property and uiScale.

    Threads: everything here runs on the message thread. [message thread]
*/
class OrbAudioProcessorEditor : public juce::AudioProcessorEditor,
                                public juce::ComponentBoundsConstrainer
{
public:
    explicit OrbAudioProcessorEditor (OrbAudioProcessor& processorToEdit);
    ~OrbAudioProcessorEditor() override;

    //==============================================================================
    /** Takes the content, adds it visible beneath the resize corner. Its size when setBaseSize()
        runs is the design size. */
    void setContent (std::unique_ptr<juce::Component> newContent);
    juce::Component* getContent() const noexcept { return content.get(); }

    /** Sets the design size (positive) and the limits derived from it, then restores the editor's
        size: from the processor's recorded size when there is one, else from "GUISize.txt", else
        half the design size. Every restored size is kept within the limits and the aspect ratio. */
    void setBaseSize (int width, int height);

    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }

    /** Editor width over design width: 1/3 to 1 once a size was restored. */
    double getScale() const noexcept { return scale; }

    juce::ResizableCornerComponent& getResizeCorner() noexcept { return *resizeCorner; }

    /** "GUISize.txt" in the plug-in state's data folder. */
    juce::File getSizeFile() const;

    //==============================================================================
    /** A double-click on the resize corner returns to half the design size at (0, 0) and stores
        it; double-clicks elsewhere do nothing here. */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

    /** Records the size in the processor and writes "GUISize.txt" (a failed write is ignored). */
    void resizeEnd() override;

    /** The editor takes the bounds and the scale follows the new width. */
    void applyBoundsToComponent (juce::Component&, juce::Rectangle<int> bounds) override;

    //==============================================================================
    static constexpr const char* sizeFileName = "GUISize.txt";
    static constexpr int cornerSize = 20;
    static constexpr double minimumScale = 1.0 / 3.0;
    static constexpr double maximumScale = 1.0;

    /** Reads the scale stored in a "GUISize.txt" document: the "scale" attribute of the root
        element (its name is not examined), limited to 1/3 to 1. Answers defaultScale when the
        attribute is missing, and nothing when the file is missing, past the size file's limits
        (DocumentLimits::sizeFile), not XML or holds a scale that is not a finite number. */
    static std::optional<double> readScaleFile (const juce::File& file, double defaultScale);

    /** The size a restored width and height open at: the width within the limits, and the height
        kept when it fits the width to within a pixel, else the height the corner would give that
        width. Answers an empty rectangle for a width that is not positive. */
    juce::Rectangle<int> constrainRestoredSize (int width, int height);

private:
    void publishScale();

    OrbAudioProcessor& orbProcessor;
    std::unique_ptr<juce::Component> content;
    int baseWidth = 400, baseHeight = 200;
    double scale = 0.5;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbAudioProcessorEditor)
};

} // namespace quillon
