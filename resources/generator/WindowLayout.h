#pragma once

#include <juce_graphics/juce_graphics.h>

/** Design-pixel bounds of the main window's children and of the panels that land in it, as the
    window places them. The background's captions are placed from these, the preview puts every
    picture at them, and the generator refuses to write a caption that any of them would cover.
    [any thread] */
struct WindowLayout
{
    using Box = juce::Rectangle<int>;

    static constexpr int width = 2048;
    static constexpr int height = 1229;

    //==============================================================================
    // Panels that paint over their whole area.
    static Box presetBrowser() { return { 0, 0, 368, 1144 }; }
    static Box bottomTabs() { return { 376, 826, 840, 316 }; }
    static Box effectRack() { return { 1223, 1, 449, 1150 }; }
    static Box sequencerStrip() { return { 368, 16, 856, 50 }; }

    //==============================================================================
    // Sampler
    static Box sampleOnButton() { return { 373, 88, 34, 32 }; }
    static Box sampleBypassFxButton() { return { 373, 133, 208, 42 }; }
    static Box followPitchButton() { return { 581, 133, 208, 42 }; }
    static Box sampleLoaderButton() { return { 378, 198, 404, 136 }; }
    static Box loopButton() { return { 632, 302, 72, 30 }; }
    static Box retrigButton() { return { 708, 302, 72, 30 }; }
    static Box sampleDriveKnob() { return { 389, 357, 73, 73 }; }
    static Box sampleGainKnob() { return { 542, 357, 73, 73 }; }
    static Box samplePitchKnob() { return { 699, 357, 73, 73 }; }

    // Oscillators
    static Box osc1OnButton() { return { 373, 477, 34, 32 }; }
    static Box osc1WaveSelector() { return { 378, 524, 186, 116 }; }
    static Box osc1OctaveKnob() { return { 590, 540, 73, 73 }; }
    static Box osc1GainKnob() { return { 698, 540, 73, 73 }; }
    static Box osc2OnButton() { return { 373, 648, 34, 32 }; }
    static Box osc2WaveSelector() { return { 378, 695, 186, 116 }; }
    static Box osc2OctaveKnob() { return { 590, 712, 73, 73 }; }
    static Box osc2GainKnob() { return { 698, 712, 73, 73 }; }

    // Sub oscillator
    static Box subOnButton() { return { 801, 88, 34, 32 }; }
    static Box subBypassFxButton() { return { 801, 133, 208, 42 }; }
    static Box subFatButton() { return { 1009, 133, 208, 42 }; }
    static Box subOctaveKnob() { return { 818, 276, 73, 73 }; }
    static Box subDriveKnob() { return { 973, 276, 73, 73 }; }
    static Box subGainKnob() { return { 1128, 276, 73, 73 }; }

    // Filter
    static Box filterDisplay() { return { 804, 522, 410, 170 }; }
    static Box filterDriveKnob() { return { 818, 712, 73, 73 }; }
    static Box filterCutoffKnob() { return { 973, 712, 73, 73 }; }
    static Box filterResonanceKnob() { return { 1128, 712, 73, 73 }; }

    // Master, voice and slide
    static Box leftMeter() { return { 1770, 65, 18, 224 }; }
    static Box rightMeter() { return { 1932, 65, 18, 224 }; }
    static Box masterGainKnob() { return { 1824, 345, 73, 73 }; }
    static Box velocityButton() { return { 1701, 548, 64, 64 }; }
    static Box portamentoKnob() { return { 1824, 545, 73, 73 }; }
    static Box pitchBendRangeSlider() { return { 1960, 552, 56, 56 }; }
    static Box slideTimeKnob() { return { 1696, 803, 73, 73 }; }
    static Box slideOctavesKnob() { return { 1824, 803, 73, 73 }; }
    static Box slideCurveSlider() { return { 1960, 808, 56, 64 }; }

    // Sidechain
    static Box sideOnButton() { return { 1679, 951, 34, 32 }; }
    static Box sideThresholdKnob() { return { 1700, 1026, 73, 73 }; }
    static Box sideReleaseKnob() { return { 1824, 1026, 73, 73 }; }
    static Box reductionMeter() { return { 1979, 1020, 19, 86 }; }

    // Under the preset browser
    static Box exportButton() { return { 125, 1089, 116, 44 }; }
    static Box openFolderButton() { return { 244, 1089, 116, 44 }; }
    static Box importButton() { return { 185, 1170, 98, 44 }; }
    static Box infoButton() { return { 285, 1170, 76, 44 }; }
    static Box websiteLink() { return { 16, 1168, 152, 48 }; }
    static Box progressBar() { return { 127, 1079, 112, 10 }; }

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

    /** Every control the window or a landed panel places outside the three opaque panels, in window
        coordinates: no caption of the background may touch one of these. */
    static juce::Array<Box> controls()
    {
        return { sampleOnButton(), sampleBypassFxButton(), followPitchButton(), sampleLoaderButton(), loopButton(),
                 retrigButton(), sampleDriveKnob(), sampleGainKnob(), samplePitchKnob(), osc1OnButton(),
                 osc1WaveSelector(), osc1OctaveKnob(), osc1GainKnob(), osc2OnButton(), osc2WaveSelector(),
                 osc2OctaveKnob(), osc2GainKnob(), subOnButton(), subBypassFxButton(), subFatButton(),
                 subOctaveKnob(), subDriveKnob(), subGainKnob(), filterDisplay(), filterDriveKnob(),
                 filterCutoffKnob(), filterResonanceKnob(), leftMeter(), rightMeter(), masterGainKnob(),
                 velocityButton(), portamentoKnob(), pitchBendRangeSlider(), slideTimeKnob(), slideOctavesKnob(),
                 slideCurveSlider(), sideOnButton(), sideThresholdKnob(), sideReleaseKnob(), reductionMeter(),
                 exportButton(), openFolderButton(), importButton(), infoButton(), websiteLink(), progressBar(),
                 bankNameEditor(), createBankButton(), bankCombo(), previousBankButton(), nextBankButton(),
                 presetList(), previousPresetButton(), nextPresetButton(), presetNameEditor(), savePresetButton(),
                 sequencerOnButton(), sequencerMiniDisplay(), sequencerLoadButton(), sequencerPreviousButton(),
                 sequencerNextButton(), bottomTabs(), effectRack() };
    }

private:
    static Box sequencerChild (int x, int y, int w, int h)
    {
        return { sequencerStrip().getX() + x, sequencerStrip().getY() + y, w, h };
    }
};
