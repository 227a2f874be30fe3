/*
 * Implements the shared drawing vocabulary. nameOf maps each Face to a fixed family and style, and
 * font, fittedFont and requireFonts all go through it, so they agree on which typeface a Face
 * means. requireFonts throws instead of letting a substituted face draw. The panel, well and face
 * helpers paint layered fills and outlines onto a given Graphics. The path helpers only return
 * shapes for the caller to fill.
 */
#include "ArtworkStyle.h"

#include <stdexcept>

namespace
{

struct FaceName
{
    const char* family;
    const char* style;
};

// Face::sans breaks out to the fallback after the switch, and that fallback also covers any value
// outside the three enumerators.
FaceName nameOf (ArtworkStyle::Face face)
{
    switch (face)
    {
        case ArtworkStyle::Face::sansBold:
            return { "DejaVu Sans", "Bold" };
        case ArtworkStyle::Face::mono:
            return { "DejaVu Sans Mono", "Book" };
        case ArtworkStyle::Face::sans:
            break;
    }

    return { "DejaVu Sans", "Book" };
}

} // namespace

//==============================================================================
void ArtworkStyle::requireFonts()
{
    for (auto face : { Face::sans, Face::sansBold, Face::mono })
    {
        const auto name = nameOf (face);
        const auto described = juce::String (name.family) + " " + name.style;

        // JUCE quietly falls back to another family or to the family's first style: catch both.
        if (! juce::Font::findAllTypefaceNames().contains (name.family))
            throw std::runtime_error ("typeface not installed: " + described.toStdString() + " (install fonts-dejavu-core)");

        // A family can be listed without the requested style, for example Book installed without
        // Bold, so the style is checked separately.
        if (! juce::Font::findAllTypefaceStyles (name.family).contains (name.style))
            throw std::runtime_error ("typeface style not installed: " + described.toStdString());

        // Even when the names are listed, the font that is actually built must resolve to exactly
        // that family and style and give a sample word a positive width.
        const juce::Font probe (name.family, name.style, 20.0f);
        const auto typeface = probe.getTypefacePtr();

        if (typeface == nullptr || typeface->getName() != name.family || typeface->getStyle() != name.style
            || probe.getStringWidthFloat ("Quillon") <= 0.0f)
            throw std::runtime_error ("typeface did not resolve: " + described.toStdString());
    }
}

juce::Font ArtworkStyle::font (Face face, float height)
{
    const auto name = nameOf (face);
    return juce::Font (name.family, name.style, height);
}

float ArtworkStyle::textWidth (const juce::Font& f, const juce::String& text)
{
    return f.getStringWidthFloat (text);
}

juce::Font ArtworkStyle::fittedFont (Face face, const juce::String& text, float maxWidth, float maxHeight, float minHeight,
                                     float minHorizontalScale)
{
    // Steps down from maxHeight in half-pixel heights, capping the width ratio at 1 so text that
    // already fits keeps its natural width. Example: text 250 px wide in a 200 px box gives a
    // scale of 0.8; with a minHorizontalScale of 0.75 that is accepted and the font is narrowed to
    // 80%.
    for (auto height = maxHeight; height >= minHeight; height -= 0.5f)
    {
        auto f = font (face, height);
        const auto scale = juce::jmin (1.0f, maxWidth / textWidth (f, text));

        if (scale >= minHorizontalScale)
            return scale < 1.0f ? f.withHorizontalScale (scale) : f;
    }

    // Reached when even the lowest height tried needs more narrowing than minHorizontalScale
    // allows, or when minHeight exceeds maxHeight and the loop never runs.
    throw std::runtime_error ("caption does not fit: " + text.toStdString());
}

//==============================================================================
void ArtworkStyle::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // A soft drop shadow towards the lower edge lifts the panel off the base.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The shadow is the panel moved 2 px down and grown by 1 px, so it shows mainly below the
    // panel and only slightly at the sides.
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f).expanded (1.0f), corner + 1.0f);

    g.setGradientFill (juce::ColourGradient::vertical (colour (panelTop), area.getY(), colour (panelBottom), area.getBottom()));
    g.fillRoundedRectangle (area, corner);

    g.setColour (colour (panelEdge));
    // Reducing by 0.75, half the 1.5 px stroke, keeps the whole outline inside the area.
    g.drawRoundedRectangle (area.reduced (0.75f), corner, 1.5f);

    // A faint highlight along the top edge.
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // The line stops short of each end by the corner radius so it does not cross the rounded
    // corners.
    g.drawHorizontalLine ((int) area.getY() + 2, area.getX() + corner, area.getRight() - corner);
}

void ArtworkStyle::drawWell (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setColour (colour (wellFill));
    g.fillRoundedRectangle (area, corner);

    // Shadow inside the upper edge, light on the lower edge: the field reads as sunk in.
    g.setColour (colour (wellEdge));
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawHorizontalLine ((int) area.getBottom(), area.getX() + corner, area.getRight() - corner);
}

void ArtworkStyle::drawFace (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill,
                             juce::Colour edge, float edgeThickness)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (edge);
    // Inset by half the thickness, so the stroke lies entirely within the area.
    g.drawRoundedRectangle (area.reduced (edgeThickness * 0.5f), corner, edgeThickness);
}

void ArtworkStyle::drawCentred (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                const juce::Font& f, juce::Colour c)
{
    g.setFont (f);
    g.setColour (c);
    g.drawText (text, area, juce::Justification::centred, false);
}

//==============================================================================
juce::Path ArtworkStyle::powerSymbol (juce::Point<float> centre, float radius)
{
    // The ring leaves 0.22π open on each side of 12 o'clock, where JUCE arcs put angle 0, so about
    // 79° of the top is open.
    const auto gap = juce::MathConstants<float>::pi * 0.22f;
    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, gap, juce::MathConstants<float>::twoPi - gap, true);

    juce::Path bar;
    // The bar starts above the ring at 1.22 radii and runs down through the gap to just above the
    // centre.
    bar.startNewSubPath (centre.x, centre.y - radius * 1.22f);
    bar.lineTo (centre.x, centre.y - radius * 0.15f);

    const juce::PathStrokeType stroke (radius * 0.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path symbol;
    stroke.createStrokedPath (symbol, ring);
    juce::Path barOutline;
    stroke.createStrokedPath (barOutline, bar);
    symbol.addPath (barOutline);
    // Non-zero winding keeps the place where the bar and ring outlines overlap filled instead of
    // cut out.
    symbol.setUsingNonZeroWinding (true);
    return symbol;
}

juce::Path ArtworkStyle::arrow (juce::Point<float> centre, float size, int direction)
{
    const auto h = size * 0.5f;
    juce::Path p;
    // Pointing up; turned below.
    p.addTriangle (centre.x - h, centre.y + h * 0.62f, centre.x + h, centre.y + h * 0.62f, centre.x, centre.y - h * 0.78f);
    // Each unit of direction turns the shape a quarter-turn clockwise about the centre: 1 points
    // right, 2 down, 3 left.
    p.applyTransform (juce::AffineTransform::rotation ((float) direction * juce::MathConstants<float>::halfPi, centre.x,
                                                       centre.y));
    return p;
}

juce::Path ArtworkStyle::star (juce::Rectangle<float> area)
{
    juce::Path p;
    p.addStar ({}, 5, 0.42f, 1.0f, 0.0f);
    // The star is built at the origin and then scaled to fit the area, keeping its proportions.
    p.applyTransform (p.getTransformToScaleToFit (area, true));
    return p;
}
