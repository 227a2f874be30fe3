#include "_Vorlune2AudioProcessorEditor.h"

#include "core/_Vorlune2AudioProcessor.h"
#include "ui/main/window/MainUI.h"

_Vorlune2AudioProcessorEditor::_Vorlune2AudioProcessorEditor (_Vorlune2AudioProcessor& p)
    : quillon::OrbAudioProcessorEditor (p), vorluneProcessor (p)
{
    setOpaque (true);
    openGLRender.attach (*this);

    auto& state = p.getPluginState();

    if (auto* lookAndFeel = state.getLookAndFeel(); lookAndFeel != nullptr && lookAndFeel != &getLookAndFeel())
    {
        setLookAndFeel (lookAndFeel);
        tooltipWindow.setLookAndFeel (lookAndFeel); // a desktop window of its own: it inherits nothing
    }

    setContent (createContent (state));
    setBaseSize (getContent()->getWidth(), getContent()->getHeight());

    vorluneProcessor.setEditorOpen (true);
}

_Vorlune2AudioProcessorEditor::~_Vorlune2AudioProcessorEditor()
{
    vorluneProcessor.setEditorOpen (false);

    // The render thread paints the content: stop it before anything of the editor goes.
    openGLRender.fallBackToSoftwareRenderer();
}

std::unique_ptr<juce::Component> _Vorlune2AudioProcessorEditor::createContent (quillon::PluginState& state)
{
    return std::make_unique<MainUI> (state);
}

void _Vorlune2AudioProcessorEditor::paint (juce::Graphics& g)
{
    if (openGLRender.isVersionCheckPending())
        openGLRender.checkVersion();

    g.fillAll (juce::Colour (0xff000000));
}
