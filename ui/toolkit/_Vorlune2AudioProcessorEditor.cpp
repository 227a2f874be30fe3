#include "_Vorlune2AudioProcessorEditor.h"

#include "core/_Vorlune2AudioProcessor.h"

_Vorlune2AudioProcessorEditor::_Vorlune2AudioProcessorEditor (_Vorlune2AudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    const int width = p.uiWidth > 0 ? p.uiWidth : designWidth / 2;
    const int height = p.uiHeight > 0 ? p.uiHeight : (designHeight + 1) / 2;
    setSize (width, height);
    p.setEditorOpen (true);
}

_Vorlune2AudioProcessorEditor::~_Vorlune2AudioProcessorEditor()
{
    processor.setEditorOpen (false);
}

void _Vorlune2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (28.0f));
    g.drawFittedText (processor.getName(), getLocalBounds(), juce::Justification::centred, 1);
}
