#include "Knob.h"

#include "SafeGlowEffect.h"

#include "VexmoorDefaultLookAndFeel.h"

#include <cmath>

namespace quillon
{

Knob::Knob()
    : DragComponent (this, false, true)
{
    setSize (60, 60);
    setRange (0.0, 1.0, 0.01);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRepaintsOnMouseActivity (true);
    startTimer (timerIntervalMs);
}

Knob::~Knob()
{
    stopTimer();
}

void Knob::setKnobImage (const juce::Image& image, bool vertical)
{
    filmstrip = image;
    frameCount = 128;
    filmstripVertical = vertical;
    useSliderPaint = false;
    repaint();
}

void Knob::setMeterImage (const juce::Image& strip)
{
    setKnobImage (strip, false);
    setInterceptsMouseClicks (false, false);
    setRepaintsOnMouseActivity (false);
}

int Knob::getFrameIndex()
{
    const auto proportion = valueToProportionOfLength (getValue());

    if (! std::isfinite (proportion))
        return 0;

    return juce::jlimit (0, frameCount - 1, (int) (proportion * (double) (frameCount - 1)));
}

//==============================================================================
void Knob::setModulationDisplay (const std::atomic<float>* value, bool isNormalised)
{
    modulationValue = value;
    modulationIsNormalised = isNormalised;
}

float Knob::readModulation() const noexcept
{
    return modulationValue != nullptr ? modulationValue->load (std::memory_order_relaxed) : 0.0f;
}

Knob::RingAngles Knob::getRingAngles()
{
    if (modulationValue == nullptr)
        return {};

    const auto rotary = getRotaryParameters();
    const auto start = rotary.startAngleRadians + ringAngleMargin;
    const auto end = rotary.endAngleRadians - ringAngleMargin;
    const auto valueAngle = (float) (start + valueToProportionOfLength (getValue()) * (double) (end - start));

    auto m = readModulation();

    if (! modulationIsNormalised)
    {
        const auto span = (float) (getMaximum() + std::abs (getMinimum()));
        m = span != 0.0f ? m / span : 0.0f;
    }

    // A value that is not a number would make the whole path not a number: it moves nothing.
    if (std::isnan (m))
        m = 0.0f;

    const auto modAngle = juce::jlimit (juce::jmin (start, end), juce::jmax (start, end), valueAngle + m * (end - start));
    return { valueAngle, modAngle };
}

void Knob::drawModulationRing()
{
    if (! ringImage.isValid())
        return;

    ringImage.clear (ringImage.getBounds(), juce::Colour (0x00ffffff));
    glowImage = {};

    const auto angles = getRingAngles();
    const auto r = (float) juce::jmin (getWidth() / 2, getHeight() / 2) - ringInset;

    if (r <= 0.0f)
        return;

    const juce::Rectangle<float> box ((float) getWidth() * 0.5f - r, (float) getHeight() * 0.5f - r, 2.0f * r, 2.0f * r);

    juce::Path ring;
    ring.addPieSegment (box, angles.valueAngle, angles.modulatedAngle, ringInnerProportion);

    {
        juce::Graphics g (ringImage);
        g.setColour (isEnabled() ? findColour (VexmoorDefaultLookAndFeel::modulationColourId) : juce::Colour (0x80808080));
        g.fillPath (ring);
    }

    blurRing();
}

void Knob::blurRing()
{
    // The ring keeps ringInset pixels from the edges, so the blur's untouched border loses nothing.
    glowImage = SafeGlowEffect::blurred (ringImage, (float) juce::jmax (1, glowRadius));
}

//==============================================================================
void Knob::mouseDown (const juce::MouseEvent& e)
{
    // The right button belongs to the parameter's context menu (it listens to this knob).
    rightButtonPress = e.mods.isRightButtonDown();

    if (! rightButtonPress)
        juce::Slider::mouseDown (e);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    // The slider never saw this press: its drag and release must not reach it either.
    if (! rightButtonPress)
        juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (rightButtonPress)
    {
        rightButtonPress = false;
        return;
    }

    juce::Slider::mouseUp (e);
}

void Knob::paint (juce::Graphics& g)
{
    if (useSliderPaint)
    {
        juce::Slider::paint (g);
    }
    else if (filmstrip.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        const int frame = getFrameIndex();
        const int w = filmstrip.getWidth(), h = filmstrip.getHeight();

        if (filmstripVertical)
            g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(), 0, frame * h / frameCount, w, h / frameCount);
        else
            g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(), frame * w / frameCount, 0, w / frameCount, h);
    }

    if (modulationValue != nullptr && ringImage.isValid())
    {
        // The glow: the blurred ring in the ring colour turned a little and brightened, then the
        // ring itself, both at 0.8 opacity.
        const auto colour = findColour (VexmoorDefaultLookAndFeel::modulationColourId).withRotatedHue (0.05f).brighter (0.1f);

        if (glowImage.isValid())
        {
            g.setColour (colour.withMultipliedAlpha (0.8f));
            g.drawImageAt (glowImage, 0, 0, true);
        }

        g.setOpacity (0.8f);
        g.drawImageAt (ringImage, 0, 0, false);
    }

    // The veil covers the round knob and its ring, not the corners of its square.
    if (! isEnabled())
    {
        g.setColour (juce::Colour (0x80000000));
        g.fillEllipse (getLocalBounds().toFloat());
    }
}

void Knob::resized()
{
    juce::Slider::resized();

    if (getWidth() > 0 && getHeight() > 0)
        ringImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    else
        ringImage = {};

    glowImage = {};
}

void Knob::timerCallback()
{
    if (modulationValue == nullptr)
        return;

    if (readModulation() != 0.0f) // not a number counts as not 0
    {
        // Redrawn and blurred only when the ring moved: most ticks of a held modulation show the
        // same ring.
        const auto angles = getRingAngles();

        if (ringDrawn && glowImage.isValid() && angles.valueAngle == drawnAngles.valueAngle
            && angles.modulatedAngle == drawnAngles.modulatedAngle && isEnabled() == drawnEnabled)
            return;

        ringDrawn = true;
        drawnAngles = angles;
        drawnEnabled = isEnabled();
        drawModulationRing();
        repaint();
    }
    else if (ringDrawn)
    {
        if (ringImage.isValid())
            ringImage.clear (ringImage.getBounds(), juce::Colour (0x00ffffff));

        glowImage = {};

        repaint();
        ringDrawn = false;
    }
}

} // namespace quillon
