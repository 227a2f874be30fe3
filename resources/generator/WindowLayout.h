#pragma once

#include "ui/main/window/MainWindowLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <stdexcept>
#include <string>

/** Design-pixel bounds in the main window: its children come from the window's own table
    (MainWindowLayout); the children of the panels that land in it (the preset browser, the
    sequencer strip, the tabs, the effect rack's modules) are placed here as those panels place
    them. The background's captions are placed from these, the preview puts every picture at
    them, and the generator refuses to write a caption that any of them would cover.
    [any thread] */
struct WindowLayout
{
    using Box = juce::Rectangle<int>;
    using Row = MainWindowLayout::Row;
    using Kind = MainWindowLayout::Kind;

    static constexpr int width = MainWindowLayout::width;
    static constexpr int height = MainWindowLayout::height;

    //==============================================================================
    /** The bounds of the window's child of that name, from the window's own table. */
    static Box of (const char* name)
    {
        if (auto* row = MainWindowLayout::findRow (name))
            return row->bounds;

        throw std::runtime_error (std::string ("no such child of the main window: ") + name);
    }

    static Box presetBrowser() { return of ("presetBrowser"); }
    static Box bottomTabs() { return of ("bottomTabs"); }
    static Box effectRack() { return of ("effectRack"); }
    static Box sequencerStrip() { return of ("sequencerStrip"); }
    static Box progressBar() { return MainWindowLayout::getProgressBarBounds(); }

    //==============================================================================
    // The preset browser's own children (the browser sits at the window's origin).
    static Box bankNameEditor() { return { 8, 20, 248, 40 }; }
    static Box createBankButton() { return { 261, 19, 100, 44 }; }
    static Box bankCombo() { return { 54, 82, 208, 40 }; }
    static Box previousBankButton() { return { 262, 80, 48, 44 }; }
    static Box nextBankButton() { return { 313, 80, 48, 44 }; }
    static Box presetList() { return { 10, 168, 348, 838 }; }
    static Box previousPresetButton() { return { 262, 1026, 48, 44 }; }
    static Box nextPresetButton() { return { 313, 1026, 48, 44 }; }
    static Box presetNameEditor() { return { 9, 1030, 248, 40 }; }
    static Box savePresetButton() { return { 6, 1089, 116, 44 }; }

    //==============================================================================
    // The sequencer strip's children while it is closed (the strip itself is transparent).
    static Box sequencerOnButton() { return sequencerChild (91, 3, 46, 44); }
    static Box sequencerMiniDisplay() { return sequencerChild (142, 4, 550, 42); }
    static Box sequencerLoadButton() { return sequencerChild (856 - 162, 8, 80, 32); }
    static Box sequencerPreviousButton() { return sequencerChild (856 - 78, 8, 32, 32); }
    static Box sequencerNextButton() { return sequencerChild (856 - 44, 8, 32, 32); }

    //==============================================================================
    // The bottom tabs: five tab buttons along the top (0.135 of the height), pages below.
    static Box tabButton (int index)
    {
        const auto area = bottomTabs();
        const auto left = area.getX() + juce::roundToInt (area.getWidth() * index / 5.0);
        const auto right = area.getX() + juce::roundToInt (area.getWidth() * (index + 1) / 5.0);
        return { left, area.getY(), right - left, juce::roundToInt (area.getHeight() * 0.135) };
    }

    static Box tabPages()
    {
        return bottomTabs().withTrimmedTop (tabButton (0).getHeight());
    }

    //==============================================================================
    // Effect rack modules in the default order, and the places their base class gives its buttons.
    static constexpr int rackModuleHeights[] = { 228, 251, 246, 207, 220 };

    static Box rackModule (int effectIndex)
    {
        int top = 0;

        for (int i = 0; i < effectIndex; ++i)
            top += rackModuleHeights[i];

        return { effectRack().getX(), effectRack().getY() + top, effectRack().getWidth(), rackModuleHeights[effectIndex] };
    }

    static Box rackSwitch() { return { 7, 5, 34, 34 }; }
    static Box rackUpButton() { return { 427, 3, 20, 20 }; }
    static Box rackDownButton() { return { 427, 23, 20, 20 }; }

    /** Every control the window or a landed panel places, in window coordinates: no caption of the
        background may touch one of these. The preset browser and the sequencer strip let the
        background show through, so their own children stand in for them. */
    static juce::Array<Box> controls()
    {
        juce::Array<Box> boxes;

        for (auto& row : MainWindowLayout::getRows())
            if (row.kind != Kind::presetBrowser && row.kind != Kind::sequencerStrip)
                boxes.add (row.bounds);

        boxes.addArray ({ progressBar(), bankNameEditor(), createBankButton(), bankCombo(), previousBankButton(),
                          nextBankButton(), presetList(), previousPresetButton(), nextPresetButton(), presetNameEditor(),
                          savePresetButton(), sequencerOnButton(), sequencerMiniDisplay(), sequencerLoadButton(),
                          sequencerPreviousButton(), sequencerNextButton() });
        return boxes;
    }

private:
    static Box sequencerChild (int x, int y, int w, int h)
    {
        return { sequencerStrip().getX() + x, sequencerStrip().getY() + y, w, h };
    }
};
