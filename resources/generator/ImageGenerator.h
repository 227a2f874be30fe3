#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Draws every picture of the interface, each under the file name (without ".png") that becomes
    its embedded resource name, and encodes them as PNG. Drawing is deterministic: the same JUCE,
    FreeType and DejaVu faces give the same bytes. [any thread, one drawing at a time] */
class ImageGenerator
{
public:
    struct Picture
    {
        juce::String name;
        juce::Image image;
    };

    /** Every picture, in a fixed order. Throws std::runtime_error when a typeface does not resolve
        or a caption would lie under a control. */
    static std::vector<Picture> drawAll();

    static juce::MemoryBlock encodePng (const juce::Image&);

    /** Finds a picture by name in a drawn set; an invalid image when absent. */
    static juce::Image find (const std::vector<Picture>&, const juce::String& name);
};
