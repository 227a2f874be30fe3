#pragma once

#include "ui/toolkit/ProductImages.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The main window's children, grouped by the panel they sit in: for each its name, the kind of
    control it is, its bounds in design pixels, the parameter it is bound to, its pictures, its
    tooltip and the words that name it on screen.

    MainUI creates, binds, dresses and deletes its children by walking this table in its order,
    which is also the order they are stacked in: a later row lies over an earlier one where they
    overlap (the file buttons over the preset browser, the loop and retrig switches over the
    sample field, the sequencer strip, opened, over everything beneath it). The image generator
    places the background's captions and the preview's controls from the same rows. Adding a knob
    is one row here and the member of MainUI that owns it.

    It compiles with the graphics module alone, so the image generator builds it without the
    product. [any thread] Constants only.
*/
class MainWindowLayout
{
public:
    /** The window's size in design pixels. */
    static constexpr int width = 2048;
    static constexpr int height = 1229;

    /** The maker's web site behind the logo. */
    static constexpr const char* websiteAddress = "https://www.quillonaudio.example";

    /** What a row's child is, and so how the window makes, binds and dresses it. */
    enum class Kind
    {
        knob,            // quillon::Knob on the knob strip, bound with its modulation ring
        knobWithoutRing, // the same, never showing a ring: it steps in whole octaves
        knobInOwnUnits,  // the same, its ring in the knob's own units: the voice adds a drive's modulation to the drive
        meter,           // quillon::Knob on a horizontal strip, bound to nothing and taking no clicks
        curveSlider,     // CurveSlider, bound without modulation, drawn by its class
        numberSlider,    // NumberDragSlider, likewise
        toggle,          // quillon::ImageToggleButton bound to its parameter
        textToggle,      // quillon::ImageToggleButton without pictures: its caption is its text
        pushButton,      // quillon::ImageToggleButton that never stays on; the window hears its clicks
        link,            // juce::HyperlinkButton to the maker's web site
        waveSelector,    // quillon::WaveDisplaySelector showing the wavetable its parameter names
        sampleField,     // SampleLoaderButton showing the sample slot its parameter names
        filterDisplay,   // VAStateFilterDisplay
        presetBrowser,   // PresetBrowser
        bottomTabs,      // BottomTabbedScreen
        effectRack,      // EffectRackGUI
        sequencerStrip   // SequencerComponent
    };

    /** A knob's or meter's filmstrip, or a button's three pictures; none for the rest. */
    struct Pictures
    {
        Pictures() = default;
        Pictures (const char* stripName) : strip (stripName) {}
        Pictures (const quillon::ProductImages::SetNames& names) : set (names) {}

        bool hasStrip() const noexcept { return strip != nullptr; }
        bool hasSet() const noexcept { return set.on != nullptr; }

        const char* strip = nullptr;
        quillon::ProductImages::SetNames set { nullptr, nullptr, nullptr };
    };

    /** The words naming a control: the background prints them under it (one line per '\n',
        moved sideways by shift pixels), except on a text toggle, which shows them itself. */
    struct Caption
    {
        const char* text = nullptr;
        int shift = 0;

        juce::StringArray getLines() const { return juce::StringArray::fromLines (text != nullptr ? text : ""); }
    };

    struct Row
    {
        const char* name;
        Kind kind;
        juce::Rectangle<int> bounds;
        /** A ParameterIDs key; for a wave selector a wavetable slot, for the sample field a
            sample slot. Null for a child the window binds to nothing. */
        const juce::String* parameter = nullptr;
        Pictures pictures = {};
        const char* tooltip = nullptr;
        Caption caption = {};

        bool isKnob() const noexcept { return kind == Kind::knob || kind == Kind::knobWithoutRing || kind == Kind::knobInOwnUnits; }
        bool isImageButton() const noexcept { return kind == Kind::toggle || kind == Kind::textToggle || kind == Kind::pushButton; }
    };

    /** Every row, in the order the window creates and stacks its children. */
    static const std::vector<Row>& getRows();

    /** The row of that name; null when there is none. */
    static const Row* findRow (const juce::String& name);

    /** Outside the table: the export progress bar, hidden just above the export button. */
    static juce::Rectangle<int> getProgressBarBounds() { return { 127, 1079, 112, 10 }; }
};
