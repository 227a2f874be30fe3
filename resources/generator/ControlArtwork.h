#pragma once

#include <juce_graphics/juce_graphics.h>

/** Pictures of the controls: knob and meter filmstrips, the three pictures of every image button
    and tab, the star icon and the product logo. [any thread, one drawing at a time] */
class ControlArtwork
{
public:
    /** The three pictures of an image toggle button, in the order it takes them. */
    struct ButtonSet
    {
        juce::Image on, off, over;
    };

    /** How a set of three pictures shows its states. */
    enum class Look
    {
        underline, // grey caption; orange on hover; orange with a yellow underline when on
        lit,       // grey caption; orange on hover; dark caption on a yellow face when on
        browser,   // grey caption; gold on hover; dark caption on a gold face when on
        rack       // grey symbol; green on hover; dark symbol on a green face when on
    };

    static constexpr int stripFrames = 128;

    //==============================================================================
    /** 128 frames of a knob, stacked vertically, turning clockwise from the rotary start to its end
        (JUCE's default range, 1.2 pi to 2.8 pi from twelve o'clock). With a value arc the track
        fills in the arc colour from the start to the pointer; without one the pointer itself is
        drawn in that colour (for knobs that may be bipolar). */
    static juce::Image knobStrip (int size, juce::Colour arcColour, bool valueArc);

    /** 128 frames of a vertical bar meter side by side: frame 0 empty, frame 127 full; the bar
        rises from the bottom (level) or hangs from the top (gain reduction). */
    static juce::Image meterStrip (int frameWidth, int frameHeight, bool hangsFromTop);

    //==============================================================================
    static ButtonSet captionSet (int width, int height, const juce::String& caption, Look look, float maxFontHeight);
    static ButtonSet powerSet (int width, int height, Look look);
    static ButtonSet arrowSet (int width, int height, int direction, Look look);
    static ButtonSet velocitySet (int size);
    static ButtonSet rackArrowSet (int size, int direction);
    static ButtonSet tabSet (int width, int height, const juce::String& caption);

    //==============================================================================
    static juce::Image starIcon (int width, int height);

    /** The product logo: white lettering with red stripes on transparency. */
    static juce::Image productLogo (int width, int height);

    /** Draws the product logo into any area (the background carries a small copy). */
    static void drawProductLogo (juce::Graphics&, juce::Rectangle<float> area);

    /** The maker's mark for Quillon Audio: a quill in a ring and the name. */
    static void drawMakerMark (juce::Graphics&, juce::Rectangle<float> area);
};
