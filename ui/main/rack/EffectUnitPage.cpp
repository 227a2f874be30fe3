#include "ui/main/rack/EffectUnitPage.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

namespace
{
struct PageRow
{
    int effectIndex, height;
    const juce::String& switchID;
};

struct KnobRow
{
    int effectIndex;
    const juce::String& parameterID;
    int x, y;
};

// Every page is 449 wide; the background picture of each is drawn at its size.
const PageRow pageTable[] = {
    { 0, 228, ParameterIDs::AmpOn },
    { 1, 251, ParameterIDs::CompOn },
    { 3, 207, ParameterIDs::ChorusOn },
    { 4, 220, ParameterIDs::lpHpOn },
};

// Left to right on each page; every knob is 73 by 73. The compressor's input gain has no knob:
// it keeps its value from the state and automation.
const KnobRow knobTable[] = {
    { 0, ParameterIDs::driveAmt, 111, 88 },
    { 0, ParameterIDs::distortionAmt, 265, 88 },

    { 1, ParameterIDs::compThresh, 24, 96 },
    { 1, ParameterIDs::compAttack, 131, 96 },
    { 1, ParameterIDs::compRelease, 238, 96 },
    { 1, ParameterIDs::compMakeup, 345, 96 },

    { 3, ParameterIDs::chorLowpass, 24, 81 },
    { 3, ParameterIDs::chorusRate, 131, 81 },
    { 3, ParameterIDs::chorusDepth, 238, 81 },
    { 3, ParameterIDs::chorusMix, 345, 81 },

    { 4, ParameterIDs::hpCut, 24, 82 },
    { 4, ParameterIDs::hpRes, 131, 82 },
    { 4, ParameterIDs::lpCut, 238, 82 },
    { 4, ParameterIDs::lpRes, 345, 82 },
};

const PageRow& findPage (int effectIndex)
{
    for (const auto& page : pageTable)
        if (page.effectIndex == effectIndex)
            return page;

    jassertfalse; // the equaliser has a page of its own
    return pageTable[0];
}
} // namespace

EffectUnitPage::EffectUnitPage (quillon::PluginState* state, int effectIndex)
{
    jassert (state != nullptr);
    const auto& page = findPage (effectIndex);

    for (const auto& row : knobTable)
    {
        if (row.effectIndex != page.effectIndex)
            continue;

        auto* knob = knobs.add (new quillon::Knob());
        addAndMakeVisible (*knob);
        knob->setBounds (row.x, row.y, 73, 73);
        knob->setKnobImage (quillon::ProductImages::get (quillon::ProductImages::effectKnobStrip));
        state->attachSlider (row.parameterID, *knob);
    }

    background = quillon::ProductImages::get (quillon::ProductImages::rackBackgrounds[page.effectIndex]);
    finishModule (*state, page.switchID, page.height);
}

EffectUnitPage::~EffectUnitPage() = default;

void EffectUnitPage::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}
