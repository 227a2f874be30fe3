#pragma once

#include "ImageGenerator.h"

/** Composes a picture of the whole main window from the generated pictures: the background with a
    frame of every knob and meter and a state of every image button at its bounds, the tabs, the
    effect rack in its default order and a few preset rows. It is for looking at the face before
    the real window exists; nothing ships it. [any thread] */
class PreviewComposer
{
public:
    static juce::Image mainWindow (const std::vector<ImageGenerator::Picture>&);

    /** Every picture but the window's background on one sheet, each with its name: strips show five
        of their frames, button sets their three states side by side. */
    static juce::Image contactSheet (const std::vector<ImageGenerator::Picture>&);

    /** The picture resampled to the scale, as the editor shows it at that size. */
    static juce::Image scaled (const juce::Image&, float scale);
};
