/*
 * Blurs the component's image into a new transparent one, draws that tinted in the glow colour,
 * then draws the image itself on top, with both faded by the alpha JUCE passes in.
 */
#include "SafeGlowEffect.h"

namespace quillon
{

void SafeGlowEffect::setGlowProperties (float newRadius, juce::Colour newColour, juce::Point<int> newOffset)
{
    radius = newRadius;
    colour = newColour;
    offset = newOffset;
}

juce::Image SafeGlowEffect::blurred (const juce::Image& image, float radius, float scaleFactor)
{
    juce::Image result (image.getFormat(), image.getWidth(), image.getHeight(), true);
    // The kernel spans the blur's diameter in device pixels. Radius 2 at scale 1.5 gives a kernel
    // of 6, and the blurred area then leaves a 3-pixel transparent border.
    const auto kernelSize = juce::roundToInt (radius * scaleFactor * 2.0f);

    if (kernelSize > 0)
    {
        juce::ImageConvolutionKernel blur (kernelSize);
        blur.createGaussianBlur (radius);
        blur.rescaleAllValues (radius);
        blur.applyToImage (result, image, image.getBounds().reduced (kernelSize / 2));
    }

    return result;
}

void SafeGlowEffect::applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha)
{
    const auto blurredImage = blurred (image, radius, scaleFactor);

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.drawImageAt (blurredImage, offset.x, offset.y, true);

    g.setOpacity (alpha);
    g.drawImageAt (image, offset.x, offset.y, false);
}

} // namespace quillon
