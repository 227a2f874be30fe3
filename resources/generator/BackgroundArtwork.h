#pragma once

#include <juce_graphics/juce_graphics.h>

/** The opaque backgrounds: the main window's (panel frames, titles, every caption, the wells under
    the components that draw themselves, the maker's mark and the product title) and one per effect
    module of the rack. Captions are placed from the controls' bounds; drawing throws
    std::runtime_error when a caption would lie under a control. [any thread, one drawing at a time] */
class BackgroundArtwork
{
public:
    static juce::Image mainWindow();

    /** The background of the rack module with that effect index (0 amp, 1 compressor, 2 equaliser,
        3 chorus, 4 low-pass and high-pass), at the module's size. */
    static juce::Image rackModule (int effectIndex);

    static constexpr int rackModuleWidth = 449;

    /** Knob bounds of a rack module in its own coordinates (73 by 73; the equaliser's are its 36 by 36
        band-width knobs). */
    static juce::Array<juce::Rectangle<int>> rackKnobs (int effectIndex);

    /** The equaliser module's response display, in module coordinates. */
    static juce::Rectangle<int> equaliserDisplay() { return { 8, 48, 337, 190 }; }
};
