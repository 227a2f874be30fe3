#include "_Vorlune2AudioProcessorEditor.h"

#include "BrellumLookAndFeel.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "ui/main/window/MainUI.h"

//==============================================================================
// The processor's interface pieces live here, with the editor, so the core never includes the
// interface.
juce::AudioProcessorEditor* _Vorlune2AudioProcessor::createEditor()
{
    // The host's call: nothing may be thrown back into it. JUCE's wrappers show no editor when
    // none comes (the VST3 view stays empty, the standalone window shows only its frame).
    try
    {
        return new _Vorlune2AudioProcessorEditor (*this);
    }
    catch (...)
    {
        jassertfalse;
        return nullptr;
    }
}

std::unique_ptr<juce::LookAndFeel> _Vorlune2AudioProcessor::createDefaultLookAndFeel (quillon::PluginState& state)
{
    return quillon::VexmoorDefaultLookAndFeel::createFor (state);
}

std::unique_ptr<juce::LookAndFeel> _Vorlune2AudioProcessor::createProductLookAndFeel (quillon::PluginState& state)
{
    return BrellumLookAndFeel::createFor (state);
}

//==============================================================================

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

    setContent (createContent (state, EngineReferences::of (p)));
    setBaseSize (getContent()->getWidth(), getContent()->getHeight());

    vorluneProcessor.setEditorOpen (true);
}

_Vorlune2AudioProcessorEditor::~_Vorlune2AudioProcessorEditor()
{
    vorluneProcessor.setEditorOpen (false);

    // The render thread paints the content: stop it before anything of the editor goes.
    openGLRender.fallBackToSoftwareRenderer();
}

std::unique_ptr<juce::Component> _Vorlune2AudioProcessorEditor::createContent (quillon::PluginState& state,
                                                                               const EngineReferences& engine)
{
    return std::make_unique<MainUI> (state, engine);
}

void _Vorlune2AudioProcessorEditor::paint (juce::Graphics& g)
{
    if (openGLRender.isVersionCheckPending())
        openGLRender.checkVersion();

    g.fillAll (juce::Colour (0xff000000));
}
