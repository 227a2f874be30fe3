/*
 * Keeps the window's child table as one function-local static vector, built on the first call to
 * getRows and never changed afterwards, plus a name lookup over it. Rows are
 * aggregate-initialised, so each row lists fields only up to its last non-default one and the rest
 * keep the defaults declared in Row. Pictures converts implicitly from either a strip name or a
 * set of image names, which is how a knob row passes the knob strip and a button row passes an
 * image set in the same position.
 */
#include "ui/main/window/MainWindowLayout.h"

#include "core/ParameterIDs.h"

using quillon::ProductImages;

// Every caller gets the same vector, so anything that walks it (creation, binding, the image
// generator) sees the rows in one fixed order.
const std::vector<MainWindowLayout::Row>& MainWindowLayout::getRows()
{
    using K = Kind;
    namespace P = ParameterIDs;
    // Evaluated on every call, but only the first call's value reaches the table, because the
    // static below is initialised once.
    const auto knobs = ProductImages::knobStrip;

    // Initialised on first use only, and the language makes that initialisation run once even if
    // two threads call at the same time; after that the vector is never modified, so references
    // and pointers into it never dangle or move.
    static const std::vector<Row> rows {
        // The preset browser's column, with the file buttons and the maker's link below it
        { "presetBrowser", K::presetBrowser, { 0, 0, 368, 1144 } },
        { "exportButton", K::pushButton, { 125, 1089, 116, 44 }, nullptr, ProductImages::exportBank, "Export the currently selected Bank as a Zip File." },
        { "openFolderButton", K::pushButton, { 244, 1089, 116, 44 }, nullptr, ProductImages::openFolder },
        { "importButton", K::pushButton, { 185, 1170, 98, 44 }, nullptr, ProductImages::importBank, "Import a Bank." },
        { "infoButton", K::pushButton, { 285, 1170, 76, 44 }, nullptr, ProductImages::settings },
        { "websiteLink", K::link, { 16, 1168, 152, 48 }, nullptr, {}, websiteAddress },

        // Sampler
        { "sampleOnButton", K::toggle, { 373, 88, 34, 32 }, &P::tranOn, ProductImages::power },
        { "sampleBypassFxButton", K::toggle, { 373, 133, 208, 42 }, &P::tranDirect, ProductImages::sampleBypassFx },
        { "followPitchButton", K::toggle, { 581, 133, 208, 42 }, &P::tranFolPitch, ProductImages::followPitch },
        { "sampleLoaderButton", K::sampleField, { 378, 198, 404, 136 }, &P::curTran },
        { "loopButton", K::textToggle, { 632, 302, 72, 30 }, &P::tranLoop, {}, nullptr, { "Loop" } },
        { "retrigButton", K::textToggle, { 708, 302, 72, 30 }, &P::tranPortaTrig, {}, "Set Retrig to ensure the sample will always retrigger, even during overlapping notes.", { "Retrig" } },
        { "sampleDriveKnob", K::knobInOwnUnits, { 389, 357, 73, 73 }, &P::tranDrive, knobs, nullptr, { "Drive" } },
        { "sampleGainKnob", K::knob, { 542, 357, 73, 73 }, &P::tranGain, knobs, nullptr, { "Gain" } },
        { "samplePitchKnob", K::knob, { 699, 357, 73, 73 }, &P::tranPitch, knobs, nullptr, { "Pitch" } },

        // Sub oscillator
        { "subOnButton", K::toggle, { 801, 88, 34, 32 }, &P::subOn, ProductImages::power },
        { "subBypassFxButton", K::toggle, { 801, 133, 208, 42 }, &P::subDirect, ProductImages::subBypassFx },
        { "subFatButton", K::toggle, { 1009, 133, 208, 42 }, &P::subFat, ProductImages::fat },
        { "subOctaveKnob", K::knobWithoutRing, { 818, 276, 73, 73 }, &P::subOct, knobs, nullptr, { "Octave" } },
        { "subDriveKnob", K::knobInOwnUnits, { 973, 276, 73, 73 }, &P::subDrive, knobs, nullptr, { "Drive" } },
        { "subGainKnob", K::knob, { 1128, 276, 73, 73 }, &P::subGain, knobs, nullptr, { "Gain" } },

        // Oscillators 1 and 2
        { "osc1OnButton", K::toggle, { 373, 477, 34, 32 }, &P::o1On, ProductImages::power },
        { "osc1WaveSelector", K::waveSelector, { 378, 524, 186, 116 }, &P::osc1Wave },
        { "osc1OctaveKnob", K::knobWithoutRing, { 590, 540, 73, 73 }, &P::o1Oct, knobs, nullptr, { "Octave" } },
        { "osc1GainKnob", K::knob, { 698, 540, 73, 73 }, &P::o1Gain, knobs, nullptr, { "Gain" } },
        { "osc2OnButton", K::toggle, { 373, 648, 34, 32 }, &P::o2On, ProductImages::power },
        { "osc2WaveSelector", K::waveSelector, { 378, 695, 186, 116 }, &P::osc2Wave },
        { "osc2OctaveKnob", K::knobWithoutRing, { 590, 712, 73, 73 }, &P::o2Oct, knobs, nullptr, { "Octave" } },
        { "osc2GainKnob", K::knob, { 698, 712, 73, 73 }, &P::o2Gain, knobs, nullptr, { "Gain" } },

        // Filter
        { "filterDisplay", K::filterDisplay, { 804, 522, 410, 170 } },
        { "filterDriveKnob", K::knobInOwnUnits, { 818, 712, 73, 73 }, &P::filDrive, knobs, nullptr, { "Drive" } },
        { "filterCutoffKnob", K::knob, { 973, 712, 73, 73 }, &P::filCut, knobs, nullptr, { "Cutoff" } },
        { "filterResonanceKnob", K::knob, { 1128, 712, 73, 73 }, &P::filRes, knobs, nullptr, { "Resonance", -6 } },

        // The bottom tabs
        { "bottomTabs", K::bottomTabs, { 376, 826, 840, 316 } },

        // The effect rack: as tall as its five modules, one pixel below the window's top
        { "effectRack", K::effectRack, { 1223, 1, 449, 1152 } },

        // Master and voice
        { "leftMeter", K::meter, { 1770, 65, 18, 224 }, nullptr, ProductImages::meterStrip, nullptr, { "Left" } },
        { "rightMeter", K::meter, { 1932, 65, 18, 224 }, nullptr, ProductImages::meterStrip, nullptr, { "Right" } },
        { "masterGainKnob", K::knob, { 1824, 345, 73, 73 }, &P::mastGain, knobs, nullptr, { "Gain" } },
        { "velocityButton", K::toggle, { 1701, 548, 64, 64 }, &P::velocity, ProductImages::velocity, nullptr, { "Velocity" } },
        { "portamentoKnob", K::knob, { 1824, 545, 73, 73 }, &P::porta, knobs, nullptr, { "Portamento\nTime" } },
        { "pitchBendRangeSlider", K::numberSlider, { 1960, 552, 56, 56 }, &P::pBendRange, {}, nullptr, { "Pitchbend\nRange" } },

        // Slide
        { "slideTimeKnob", K::knob, { 1696, 803, 73, 73 }, &P::pSlideTime, knobs, nullptr, { "Slide\nTime" } },
        { "slideOctavesKnob", K::knob, { 1824, 803, 73, 73 }, &P::pSlideOct, knobs, nullptr, { "Slide\nOctaves" } },
        { "slideCurveSlider", K::curveSlider, { 1960, 808, 56, 64 }, &P::pSlideCur, {}, nullptr, { "Slide\nCurve" } },

        // Sidechain
        { "sideOnButton", K::toggle, { 1679, 951, 34, 32 }, &P::sideOn, ProductImages::power },
        { "sideThresholdKnob", K::knob, { 1700, 1026, 73, 73 }, &P::sideThresh, knobs, nullptr, { "Threshold" } },
        { "sideReleaseKnob", K::knob, { 1824, 1026, 73, 73 }, &P::sideRel, knobs, nullptr, { "Release" } },
        { "reductionMeter", K::meter, { 1979, 1020, 19, 86 }, nullptr, ProductImages::reductionStrip, nullptr, { "Reduction" } },

        // The sequencer strip, last: opened, its editor lies over the panels beneath it
        { "sequencerStrip", K::sequencerStrip, { 368, 16, 856, 50 } },
    };

    // A reference to the static, valid for the rest of the program; callers may keep it, or
    // pointers to its rows, without copying.
    return rows;
}

// Linear search by exact, case-sensitive name; the cost grows with the row count, which is fine
// for lookups done while building the window rather than per frame.
const MainWindowLayout::Row* MainWindowLayout::findRow (const juce::String& name)
{
    // The first row whose name matches wins, so a duplicated name would make the later row
    // unreachable through this lookup, though getRows still returns it.
    for (auto& row : getRows())
        if (name == row.name)
            return &row;

    // Reached for any name no row carries, including an empty string, so callers must check the
    // result before using it.
    return nullptr;
}
