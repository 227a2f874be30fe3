/*
 * A toggle button that paints one of three images chosen from its toggle, hover and press state.
 * Before any images are set, it paints a hover glow under the standard toggle drawing instead. Its
 * mouse handlers keep the hover and press flags current for that choice.
 */
#include "ImageToggleButton.h"

#include "VexmoorDefaultLookAndFeel.h"

namespace quillon
{

ImageToggleButton::ImageToggleButton()
    : DragComponent (this, true, false)
{
    setButtonText ("Off");
    setRepaintsOnMouseActivity (true);
    addListener (this);
}

ImageToggleButton::~ImageToggleButton()
{
    removeListener (this);
}

void ImageToggleButton::setImages (juce::Image on, juce::Image off, juce::Image over)
{
    onImage = on;
    offImage = off;
    overImage = over;
    // From here on, paint uses the images and never falls back to the glow and standard drawing.
    noImages = false;
    repaint();
}

void ImageToggleButton::setImages (const ProductImages::SetNames& names)
{
    const auto set = ProductImages::get (names);
    setImages (set.on, set.off, set.over);
}

const juce::Image* ImageToggleButton::getCurrentImage() const
{
    if (noImages)
        return nullptr;

    // The on image wins over hover, so a button that is on never shows the over image.
    if (getToggleState())
        return &onImage;

    // The over image is skipped while pressed or when none was given, falling back to the off
    // image.
    if (hovered && ! pressed && overImage.isValid())
        return &overImage;

    return &offImage;
}

void ImageToggleButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (auto* image = getCurrentImage())
    {
        // An invalid chosen image draws nothing rather than falling back; a valid one is stretched
        // to the button's full size.
        if (image->isValid())
            g.drawImage (*image, 0, 0, getWidth(), getHeight(), 0, 0, image->getWidth(), image->getHeight());

        return;
    }

    if (hovered)
    {
        // The button's own colour only (else its look-and-feel's), never a parent's.
        const bool secondary = static_cast<bool> (getProperties()["Colour2"]);
        const auto colour = findColour (secondary ? VexmoorDefaultLookAndFeel::secondaryColourId
                                                  : VexmoorDefaultLookAndFeel::accentColourId);
        const int w = getWidth(), h = getHeight();
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (w / 2), (float) (h / 2),
                                                 juce::Colour (0x00ffffff), (float) w * 0.9f, (float) h * 0.8f, true));
        g.fillRect (getLocalBounds());
    }

    juce::ToggleButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ImageToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseEnter (e);
    hovered = true;
    repaint();
}

void ImageToggleButton::mouseExit (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseExit (e);
    hovered = false;
    repaint();
}

void ImageToggleButton::mouseDown (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseDown (e);
    pressed = true;
    repaint();
}

void ImageToggleButton::mouseUp (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseUp (e);
    pressed = false;
    repaint();
}

void ImageToggleButton::buttonClicked (juce::Button*)
{
    // The text changes only when showOnOffText is set; otherwise the constructor's "Off" stays.
    if (showOnOffText)
        setButtonText (getToggleState() ? "On" : "Off");
}

} // namespace quillon
