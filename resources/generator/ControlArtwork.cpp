/*
 * Renders the plug-in's control images into cleared ARGB software images: knob filmstrips stacked
 * vertically, meter filmstrips laid side by side, and three-image button sets (on, off, over),
 * plus a star icon, the product logo and the maker's mark. Helpers in the anonymous namespace
 * supply circle geometry, arcs and per-state colours. makeSet creates the three images of a button
 * set and calls each builder's lambda once per state. Palette colours and all fonts come from
 * ArtworkStyle; the dark track, body and tab tones are literal values. Each public function draws
 * on a fresh image and keeps no state of its own between calls.
 */
#include "ControlArtwork.h"

#include "ArtworkStyle.h"

#include <cmath>

namespace
{

using Style = ArtworkStyle;

constexpr float pi = juce::MathConstants<float>::pi;
// Angles are radians measured clockwise from twelve o'clock, as in onCircle and addCentredArc:
// 1.2π is 216° (lower left) and 2.8π is 504°, or 144° (lower right). The knob sweeps 288° and
// leaves a 72° gap at the bottom.
constexpr float rotaryStart = 1.2f * pi;
constexpr float rotaryEnd = 2.8f * pi;

// One value per image of a ButtonSet; makeSet draws each image with its own value.
enum class State
{
    off,
    over,
    on
};

juce::Image blank (int width, int height)
{
    // The true flag clears the image, so everything not painted stays transparent.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downward, so y subtracts the cosine. Angle 0 lands straight above the centre
    // and π/2 lands at centre + (radius, 0).
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness,
                juce::Colour colour)
{
    // Skips spans under a thousandth of a radian, so the value arc of the first knob frame, where
    // the angle equals rotaryStart, draws nothing.
    if (to - from < 0.001f)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Paints back to front: full dark track, optional value arc, drop shadow, gradient body, inset
// cap, outline, pointer. Every size scales with the frame width; for a 73 px knob with a value
// arc, the track radius is 27.4 and its thickness 4.5. valueArc also switches the pointer: white
// and stopping inside the body, or drawn in arcColour and reaching onto the track.
void drawKnobFrame (juce::Graphics& g, juce::Rectangle<float> frame, float angle, juce::Colour arcColour, bool valueArc)
{
    const auto size = frame.getWidth();
    const auto centre = frame.getCentre();

    // The track stays inside the knob's modulation ring, which the knob draws at its own edge.
    const auto trackRadius = size * (valueArc ? 0.375f : 0.35f);
    const auto trackThickness = size * (valueArc ? 0.062f : 0.07f);
    strokeArc (g, centre, trackRadius, rotaryStart, rotaryEnd, trackThickness, juce::Colour (0xff101113));

    if (valueArc)
        strokeArc (g, centre, trackRadius, rotaryStart, angle, trackThickness * 0.8f, arcColour);

    const auto bodyRadius = size * (valueArc ? 0.29f : 0.265f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow sits 2.5% of the size lower and is 1.5% of the size wider in radius than the
    // body, so it shows only below and around the rim.
    g.fillEllipse (circle (centre.translated (0.0f, size * 0.025f), bodyRadius + size * 0.015f));

    const auto body = circle (centre, bodyRadius);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff606267), body.getY(), juce::Colour (0xff242528),
                                                       body.getBottom()));
    g.fillEllipse (body);

    // An inset cap with the light from below reads as a machined top.
    const auto cap = body.reduced (bodyRadius * 0.16f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff35373b), cap.getY(), juce::Colour (0xff47494e),
                                                       cap.getBottom()));
    g.fillEllipse (cap);
    g.setColour (juce::Colour (0xff0c0d0e));
    g.drawEllipse (body.reduced (0.5f), 1.0f);

    const auto inner = size * 0.07f;
    // With a value arc the pointer stays on the body at 86% of its radius; without one it passes
    // the track's centre line by 30% of the track thickness.
    const auto outer = valueArc ? bodyRadius * 0.86f : trackRadius + trackThickness * 0.3f;
    juce::Path pointer;
    pointer.startNewSubPath (onCircle (centre, inner, angle));
    pointer.lineTo (onCircle (centre, outer, angle));
    g.setColour (valueArc ? juce::Colour (0xfff4f4f4) : arcColour);
    g.strokePath (pointer, juce::PathStrokeType (size * (valueArc ? 0.052f : 0.08f), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

//==============================================================================
struct FaceColours
{
    // fill and edge colour the face; ink colours the caption or symbol on it.
    juce::Colour fill, edge, ink;
};

/** Face, edge and ink colours of one state of a look. */
FaceColours coloursFor (ControlArtwork::Look look, State state)
{
    const auto face = Style::colour (Style::faceFill);
    const auto edge = Style::colour (Style::faceEdge);
    const auto idle = Style::colour (Style::idle);
    const auto ink = Style::colour (Style::ink);

    juce::Colour hot;
    juce::Colour lit;

    // hot is the hover colour and lit the pressed colour. The browser and rack looks use one
    // colour for both; underline and lit hover in one colour and light up in another.
    switch (look)
    {
        case ControlArtwork::Look::browser:
            hot = lit = Style::colour (Style::accent);
            break;
        case ControlArtwork::Look::rack:
            hot = lit = Style::colour (Style::rackGreen);
            break;
        case ControlArtwork::Look::underline:
        case ControlArtwork::Look::lit:
            hot = Style::colour (Style::hover);
            lit = Style::colour (Style::accent);
            break;
    }

    // Off keeps the plain face with idle ink. Over keeps the face, tints the edge with hot at 60%
    // alpha and inks in hot.
    switch (state)
    {
        case State::off:
            return { face, edge, idle };
        case State::over:
            return { face, hot.withAlpha (0.6f), hot };
        case State::on:
            break;
    }

    // The underline look keeps its face and edge when on and only turns the ink hot; captionSet
    // adds the bar that marks it.
    if (look == ControlArtwork::Look::underline)
        return { face, edge, hot };

    return { lit, lit.darker (0.35f), ink };
}

// Returns on, off and over images of one size, each cleared and drawn by calling draw with the
// whole-image rectangle and the matching State. draw runs before makeSet returns, so lambdas may
// capture their caller's locals by reference.
template <typename DrawState>
ControlArtwork::ButtonSet makeSet (int width, int height, DrawState&& draw)
{
    ControlArtwork::ButtonSet set { blank (width, height), blank (width, height), blank (width, height) };

    for (auto [image, state] : { std::pair<juce::Image*, State> { &set.on, State::on },
                                 std::pair<juce::Image*, State> { &set.off, State::off },
                                 std::pair<juce::Image*, State> { &set.over, State::over } })
    {
        // Each image gets its own Graphics, destroyed at the end of the iteration, so the three
        // drawings cannot affect one another.
        juce::Graphics g (*image);
        draw (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), state);
    }

    return set;
}

} // namespace

//==============================================================================
juce::Image ControlArtwork::knobStrip (int size, juce::Colour arcColour, bool valueArc)
{
    // Frames stack top to bottom, each size by size, so frame f starts at y = f * size.
    auto strip = blank (size, size * stripFrames);
    juce::Graphics g (strip);

    for (int frame = 0; frame < stripFrames; ++frame)
    {
        // Frame 0 sits at rotaryStart and the last frame at rotaryEnd, spaced evenly between.
        // stripFrames must be at least 2, or the divisor is zero.
        const auto angle = rotaryStart + (rotaryEnd - rotaryStart) * (float) frame / (float) (stripFrames - 1);
        drawKnobFrame (g, juce::Rectangle<int> (0, frame * size, size, size).toFloat(), angle, arcColour, valueArc);
    }

    return strip;
}

// Frames run left to right, each frameWidth wide; frame 0 shows only the empty track and the last
// frame a full bar.
juce::Image ControlArtwork::meterStrip (int frameWidth, int frameHeight, bool hangsFromTop)
{
    auto strip = blank (frameWidth * stripFrames, frameHeight);
    juce::Graphics g (strip);

    for (int frame = 0; frame < stripFrames; ++frame)
    {
        const auto area = juce::Rectangle<int> (frame * frameWidth, 0, frameWidth, frameHeight).toFloat();
        const auto track = area.reduced (1.0f);
        g.setColour (juce::Colour (0xff0f1012));
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (Style::colour (Style::panelEdge));
        g.drawRoundedRectangle (track.reduced (0.5f), 3.0f, 1.0f);

        const auto inner = area.reduced (3.0f);
        // Fractional heights: the edge row is partly lit, so even a short meter has 128 distinct frames.
        const auto filled = inner.getHeight() * (float) frame / (float) (stripFrames - 1);

        if (filled <= 0.0f)
            continue;

        // Colours belong to heights, not to the bar's length, as on a hardware meter.
        if (hangsFromTop)
        {
            // A hanging bar grows down from the top; its gradient runs from the hover colour at
            // the top to the logo red at the bottom.
            juce::ColourGradient gradient (Style::colour (Style::hover), 0.0f, inner.getY(), Style::colour (Style::logoRed),
                                           0.0f, inner.getBottom(), false);
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (inner.withHeight (filled), 1.5f);
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            // A faint white row marks the bar's moving end, here its lower edge.
            g.fillRect (inner.getX(), inner.getY() + filled - 1.0f, inner.getWidth(), 1.0f);
        }
        else
        {
            // A rising bar grows up from the bottom, through the accent at 55% and the hover
            // colour at 85% of the height to red at the top.
            juce::ColourGradient gradient (juce::Colour (0xff9d8b2d), 0.0f, inner.getBottom(), juce::Colour (0xffe0452f), 0.0f,
                                           inner.getY(), false);
            gradient.addColour (0.55, Style::colour (Style::accent));
            gradient.addColour (0.85, Style::colour (Style::hover));
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (inner.withTrimmedTop (inner.getHeight() - filled), 1.5f);
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            g.fillRect (inner.getX(), inner.getBottom() - filled, inner.getWidth(), 1.0f);
        }
    }

    return strip;
}

//==============================================================================
ControlArtwork::ButtonSet ControlArtwork::captionSet (int width, int height, const juce::String& caption, Look look,
                                                      float maxFontHeight)
{
    // The font is fitted once, outside the lambda, so all three states show the caption at the
    // same size; the fit width leaves 12 px of side padding.
    const auto font = Style::fittedFont (Style::Face::sansBold, caption, (float) width - 12.0f, maxFontHeight, 15.0f, 0.8f);

    return makeSet (width, height, [&] (juce::Graphics& g, juce::Rectangle<float> area, State state) {
        const auto colours = coloursFor (look, state);
        Style::drawFace (g, area.reduced (1.0f), 7.0f, colours.fill, colours.edge);

        // The underline look keeps room for its bar in every state, so the caption never jumps.
        auto textArea = area;

        if (look == Look::underline)
            textArea.removeFromBottom (5.0f);

        Style::drawCentred (g, caption, textArea, font, colours.ink);

        if (look == Look::underline && state == State::on)
        {
            // The bar is 10 px wider than the text but at most the width less 20; for a 100 px
            // button with a long caption it is 80. Its 3 px height spans from 10 to 7 px above the
            // bottom.
            const auto barWidth = juce::jmin (Style::textWidth (font, caption) + 10.0f, area.getWidth() - 20.0f);
            g.setColour (Style::colour (Style::accent));
            g.fillRoundedRectangle (juce::Rectangle<float> (barWidth, 3.0f)
                                        .withCentre ({ area.getCentreX(), area.getBottom() - 8.5f }),
                                    1.5f);
        }
    });
}

// Corner radius is 20% of the shorter side and the symbol radius 24%. For a 40 by 40 button that
// is 8 and 9.6, with the symbol lowered by 1.15 px.
ControlArtwork::ButtonSet ControlArtwork::powerSet (int width, int height, Look look)
{
    return makeSet (width, height, [&] (juce::Graphics& g, juce::Rectangle<float> area, State state) {
        const auto colours = coloursFor (look, state);
        const auto corner = juce::jmin (area.getWidth(), area.getHeight()) * 0.2f;
        Style::drawFace (g, area.reduced (1.0f), corner, colours.fill, colours.edge);

        const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.24f;
        g.setColour (colours.ink);
        g.fillPath (Style::powerSymbol (area.getCentre().translated (0.0f, radius * 0.12f), radius));
    });
}

// direction goes straight to Style::arrow; the arrow is sized at 38% of the shorter side.
ControlArtwork::ButtonSet ControlArtwork::arrowSet (int width, int height, int direction, Look look)
{
    return makeSet (width, height, [&] (juce::Graphics& g, juce::Rectangle<float> area, State state) {
        const auto colours = coloursFor (look, state);
        Style::drawFace (g, area.reduced (1.0f), 7.0f, colours.fill, colours.edge);
        g.setColour (colours.ink);
        g.fillPath (Style::arrow (area.getCentre(), juce::jmin (area.getWidth(), area.getHeight()) * 0.38f, direction));
    });
}

// Always coloured as the lit look. Only the on image reads "On", so off and over both read "Off".
ControlArtwork::ButtonSet ControlArtwork::velocitySet (int size)
{
    const auto font = Style::font (Style::Face::sansBold, 26.0f);

    return makeSet (size, size, [&] (juce::Graphics& g, juce::Rectangle<float> area, State state) {
        const auto colours = coloursFor (Look::lit, state);
        Style::drawFace (g, area.reduced (1.0f), 10.0f, colours.fill, colours.edge);
        Style::drawCentred (g, state == State::on ? "On" : "Off", area, font, colours.ink);
    });
}

// Shades rack green itself instead of using coloursFor: darkened when off, plain on hover,
// brightened when on. The edge is half darker than the fill, and the ink and arrow size, half the
// width, are the same in every state.
ControlArtwork::ButtonSet ControlArtwork::rackArrowSet (int size, int direction)
{
    return makeSet (size, size, [&] (juce::Graphics& g, juce::Rectangle<float> area, State state) {
        const auto green = Style::colour (Style::rackGreen);
        const auto fill = state == State::off ? green.darker (0.55f) : state == State::over ? green
                                                                                            : green.brighter (0.35f);
        Style::drawFace (g, area.reduced (1.0f), 4.0f, fill, fill.darker (0.5f), 1.0f);
        g.setColour (Style::colour (Style::ink));
        g.fillPath (Style::arrow (area.getCentre(), area.getWidth() * 0.5f, direction));
    });
}

ControlArtwork::ButtonSet ControlArtwork::tabSet (int width, int height, const juce::String& caption)
{
    const auto font = Style::fittedFont (Style::Face::sansBold, caption, (float) width - 16.0f, 24.0f, 20.0f);

    return makeSet (width, height, [&] (juce::Graphics& g, juce::Rectangle<float> area, State state) {
        // Rounded at the top only: the body runs on below the picture into the page.
        juce::Path shape;
        // The shape reaches 10 px below the image, so its lower edge and outline are clipped away
        // and the tab's sides run open off the bottom.
        shape.addRoundedRectangle (area.getX() + 1.0f, area.getY() + 1.0f, area.getWidth() - 2.0f, area.getHeight() + 10.0f,
                                   9.0f, 9.0f, true, true, false, false);

        const auto selected = state == State::on;
        g.setColour (selected ? Style::colour (Style::panelTop) : juce::Colour (state == State::over ? 0xff25272a : 0xff1e1f22));
        g.fillPath (shape);

        if (selected)
        {
            // Clipping to the shape lets the 4 px accent strip follow the rounded top corners.
            // Restoring afterwards matters, because the outline stroke straddles the shape's edge
            // and would be half cut off under the clip.
            g.saveState();
            g.reduceClipRegion (shape);
            g.setColour (Style::colour (Style::accent));
            g.fillRect (area.withHeight (4.0f));
            g.restoreState();
        }

        g.setColour (Style::colour (selected ? Style::panelEdge : Style::faceEdge).withAlpha (selected ? 1.0f : 0.7f));
        g.strokePath (shape, juce::PathStrokeType (1.5f));

        const auto ink = selected ? Style::colour (Style::accent)
                                  : Style::colour (state == State::over ? Style::hover : Style::idle);
        // The caption is centred in the area below the top 3 px, which moves it down 1.5 px, away
        // from the accent strip.
        Style::drawCentred (g, caption, area.withTrimmedTop (3.0f), font, ink);
    });
}

//==============================================================================
juce::Image ControlArtwork::starIcon (int width, int height)
{
    auto image = blank (width, height);
    juce::Graphics g (image);
    // The 0.6 px inset leaves room for the outline stroke, half of which falls outside the shape.
    const auto shape = Style::star (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.6f));
    g.setColour (Style::colour (Style::hover));
    g.fillPath (shape);
    g.setColour (Style::colour (Style::ink));
    g.strokePath (shape, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered));
    return image;
}

juce::Image ControlArtwork::productLogo (int width, int height)
{
    auto image = blank (width, height);
    juce::Graphics g (image);
    drawProductLogo (g, juce::Rectangle<int> (width, height).toFloat());
    return image;
}

void ControlArtwork::drawProductLogo (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Laid out on a 717 by 145 grid and scaled into the area.
    const auto scale = juce::jmin (area.getWidth() / 717.0f, area.getHeight() / 145.0f);
    const auto origin = area.getCentre() - juce::Point<float> (717.0f, 145.0f) * scale * 0.5f;
    const auto toArea = juce::AffineTransform::scale (scale).translated (origin);
    const auto slant = juce::AffineTransform::shear (-0.2f, 0.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (Style::font (Style::Face::sansBold, 100.0f), "VORLUNE II", 0.0f, 0.0f);
    juce::Path lettering;
    glyphs.createPath (lettering);
    // Glyphs sit above the baseline at negative y, so this shear moves their tops right and slants
    // the letters. The fit that follows does not keep proportions; it stretches the text to
    // exactly 560 by 100 at x 150.
    lettering.applyTransform (slant);
    lettering.applyTransform (lettering.getTransformToScaleToFit ({ 150.0f, 10.0f, 560.0f, 100.0f }, false));

    // Three speed stripes run into the lettering, a long one underlines it.
    juce::Path stripes;
    const float stripeTops[] = { 12.0f, 46.0f, 80.0f };
    const float stripeLefts[] = { 46.0f, 14.0f, 46.0f };

    for (int i = 0; i < 3; ++i)
        stripes.addRectangle (stripeLefts[i], stripeTops[i], 128.0f - stripeLefts[i], 18.0f);

    stripes.addRectangle (150.0f, 120.0f, 552.0f, 9.0f);
    stripes.addRectangle (300.0f, 134.0f, 402.0f, 4.0f);
    // The shift of 0.2 × 72 cancels the shear at y = 72, so the stripes lean about that height; a
    // stripe top at y 12 moves 12 px right.
    stripes.applyTransform (juce::AffineTransform::shear (-0.2f, 0.0f).translated (0.2f * 72.0f, 0.0f));

    // Stripes go first so the white lettering covers where they meet.
    g.setColour (Style::colour (Style::logoRed));
    g.fillPath (stripes, toArea);
    g.setColour (juce::Colours::white);
    g.fillPath (lettering, toArea);
}

void ControlArtwork::drawMakerMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The mark takes a square as tall as the content at its left; the name is drawn in what
    // remains, after a 6 px gap.
    auto content = area.reduced (2.0f);
    const auto markArea = content.removeFromLeft (content.getHeight()).reduced (2.0f);
    const auto centre = markArea.getCentre();
    const auto radius = markArea.getWidth() * 0.5f;

    g.setColour (Style::colour (Style::accent));
    g.drawEllipse (markArea.reduced (1.25f), 2.5f);

    // A quill: a leaf-shaped vane leaning right, its shaft running out to a nib at the lower left.
    juce::Path vane;
    const auto tip = centre + juce::Point<float> (radius * 0.52f, -radius * 0.58f);
    const auto root = centre + juce::Point<float> (-radius * 0.28f, radius * 0.34f);
    vane.startNewSubPath (root);
    vane.quadraticTo (centre + juce::Point<float> (radius * 0.62f, radius * 0.12f), tip);
    vane.quadraticTo (centre + juce::Point<float> (-radius * 0.18f, -radius * 0.42f), root);
    vane.closeSubPath();
    g.fillPath (vane);

    juce::Path shaft;
    shaft.startNewSubPath (tip);
    shaft.lineTo (centre + juce::Point<float> (-radius * 0.5f, radius * 0.58f));
    g.setColour (Style::colour (Style::ink));
    g.strokePath (shaft, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Style::colour (Style::accent));
    // A short accent stroke continues from the vane's root towards the nib.
    g.drawLine ({ root, centre + juce::Point<float> (-radius * 0.52f, radius * 0.6f) }, 2.0f);

    content.removeFromLeft (6.0f);
    const auto name = Style::fittedFont (Style::Face::sansBold, "QUILLON", content.getWidth(), 24.0f, 16.0f);
    auto small = Style::font (Style::Face::sans, 14.0f);
    small.setExtraKerningFactor (0.32f);

    g.setColour (Style::colour (Style::secondary));
    g.setFont (name);
    // The name fills the top 60% of the text area and sits on its bottom edge. The small, widely
    // spaced word hangs from the top of the remaining 40%, moved 1 px right.
    g.drawText ("QUILLON", content.removeFromTop (content.getHeight() * 0.6f), juce::Justification::bottomLeft, false);
    g.setColour (Style::colour (Style::idle));
    g.setFont (small);
    g.drawText ("AUDIO", content.translated (1.0f, 0.0f), juce::Justification::topLeft, false);
}
