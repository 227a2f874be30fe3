#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{

/** juce::GlowEffect's look (the image blurred in the glow colour under the image itself) with the
    blur computed only where every tap of the kernel lies inside the image: JUCE's own convolution
    forms pixel pointers left of the image's first column for the edge pixels, which is undefined
    behaviour. A control's glow shows only inside its own bounds anyway, so the outermost pixels
    lose nothing visible.

    Threads: [message thread], or wherever the component it is put on paints.
*/
class SafeGlowEffect : public juce::ImageEffectFilter
{
public:
    /** radius: blur radius in pixels, above 0; colour: the glow's colour; offset: where the image
        and its glow are drawn, in pixels. JUCE's GlowEffect defaults: 2, white, (0, 0). */
    void setGlowProperties (float newRadius, juce::Colour newColour, juce::Point<int> newOffset = {});

    float getRadius() const noexcept { return radius; }
    juce::Colour getColour() const noexcept { return colour; }
    juce::Point<int> getOffset() const noexcept { return offset; }

    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;

    /** The image blurred with a Gaussian kernel of the radius (in pixels, times the scale), computed
        only where every tap lies inside the image; a transparent image for a kernel under a pixel. */
    static juce::Image blurred (const juce::Image& image, float radius, float scaleFactor = 1.0f);

private:
    float radius = 2.0f;
    juce::Colour colour { juce::Colours::white };
    juce::Point<int> offset;
};

} // namespace quillon
