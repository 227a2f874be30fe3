#pragma once

#include <juce_graphics/juce_graphics.h>

/** The palette, the typefaces and the drawing vocabulary every picture of the interface shares:
    panels, recessed wells, faces of buttons, captions, the power symbol and arrows.

    Text is drawn only in the DejaVu faces that the set-up installs (fonts-dejavu-core), named
    here explicitly; requireFonts() fails when JUCE resolves any of them to something else, so no
    machine draws different pixels without saying so. [any thread, one drawing at a time] */
class ArtworkStyle
{
public:
    //==============================================================================
    // The product's palette.
    static constexpr juce::uint32 accent = 0xffebd351;    // yellow: what is on or active
    static constexpr juce::uint32 secondary = 0xffd3d3d3; // light grey: captions
    static constexpr juce::uint32 dark = 0xff2a2a2a;
    static constexpr juce::uint32 windowFill = 0xff323e44;
    static constexpr juce::uint32 hover = 0xfff29a38;     // orange: what the mouse is over
    static constexpr juce::uint32 rackGreen = 0xff7bca30; // the effect rack's switches and handles
    static constexpr juce::uint32 logoRed = 0xffd8342c;

    // Shades derived from the palette.
    static constexpr juce::uint32 base = 0xff1c2124; // between the panels: the window fill, darkened
    static constexpr juce::uint32 panelTop = 0xff2e2f32;
    static constexpr juce::uint32 panelBottom = 0xff27282a;
    static constexpr juce::uint32 panelEdge = 0xff3d3f43;
    static constexpr juce::uint32 wellFill = 0xff161719;
    static constexpr juce::uint32 wellEdge = 0xff0b0c0d;
    static constexpr juce::uint32 faceFill = 0xff222326;
    static constexpr juce::uint32 faceEdge = 0xff45474c;
    static constexpr juce::uint32 idle = 0xff8d8f94; // grey of switched-off symbols and captions
    static constexpr juce::uint32 ink = 0xff1b1c1e;  // dark text and symbols on a lit face

    static juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    //==============================================================================
    /** The three faces the interface uses. */
    enum class Face
    {
        sans,     // "DejaVu Sans", style "Book"
        sansBold, // "DejaVu Sans", style "Bold"
        mono      // "DejaVu Sans Mono", style "Book"
    };

    /** Throws std::runtime_error naming the face when JUCE does not resolve one of the three faces
        to exactly that family and style. */
    static void requireFonts();

    static juce::Font font (Face face, float height);

    /** Width in pixels of the text in that font, kerning included. */
    static float textWidth (const juce::Font& font, const juce::String& text);

    /** The largest font of the face, no taller than maxHeight, whose text fits the width when
        narrowed to no less than minHorizontalScale; throws when even minHeight does not fit. */
    static juce::Font fittedFont (Face face, const juce::String& text, float maxWidth, float maxHeight, float minHeight,
                                  float minHorizontalScale = 1.0f);

    //==============================================================================
    /** A raised panel with rounded corners. */
    static void drawPanel (juce::Graphics&, juce::Rectangle<float> area, float corner = 10.0f);

    /** A recessed field in which a component draws (list, display, text field). */
    static void drawWell (juce::Graphics&, juce::Rectangle<float> area, float corner = 6.0f);

    /** A button face: rounded, filled and outlined in the given colours. */
    static void drawFace (juce::Graphics&, juce::Rectangle<float> area, float corner, juce::Colour fill, juce::Colour edge,
                          float edgeThickness = 1.5f);

    /** Text centred in the area in one line. */
    static void drawCentred (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, const juce::Font&,
                             juce::Colour);

    //==============================================================================
    /** The power symbol, an open ring with a bar, centred at the point. */
    static juce::Path powerSymbol (juce::Point<float> centre, float radius);

    /** A filled triangle pointing in the direction (0 up, 1 right, 2 down, 3 left), fitted into
        a square of the given size around the centre. */
    static juce::Path arrow (juce::Point<float> centre, float size, int direction);

    /** A five-pointed star fitted into the area. */
    static juce::Path star (juce::Rectangle<float> area);
};
