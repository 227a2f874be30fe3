#pragma once

#include "EditorTooltipWindow.h"
#include "OpenGLRender.h"
#include "OrbAudioProcessorEditor.h"
#include "PendingWindowEvents.h"

class _Vorlune2AudioProcessor;
struct EngineReferences;

namespace quillon
{
class PluginState;
}

/** The product's editor: the shell with the instrument's content, the product look-and-feel, a
    tooltip window, OpenGL drawing with its software fall-back, and the window events JUCE leaves
    waiting handed to it (a closed dialog's picture would stay on the window otherwise).

    Threads: built and deleted by the host [message thread]; paint() [OpenGL render thread] while
    OpenGL draws the editor, else [message thread].
*/
class _Vorlune2AudioProcessorEditor : public quillon::OrbAudioProcessorEditor
{
public:
    explicit _Vorlune2AudioProcessorEditor (_Vorlune2AudioProcessor&);
    ~_Vorlune2AudioProcessorEditor() override;

    /** Tests the OpenGL version in the first paint, then fills the editor with black; the content
        draws everything visible on top. */
    void paint (juce::Graphics&) override;

    OpenGLRender& getOpenGLRender() noexcept { return openGLRender; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    /** The component the shell scales as one piece; its size is the design size. The window's
        panels get the engine parts they drive from the references. */
    static std::unique_ptr<juce::Component> createContent (quillon::PluginState&, const EngineReferences&);

    /** The design size of the instrument's window, in design pixels. */
    static constexpr int designWidth = 2048;
    static constexpr int designHeight = 1229;

private:
    _Vorlune2AudioProcessor& vorluneProcessor;
    OpenGLRender openGLRender;
    EditorTooltipWindow tooltipWindow { *this, 2000 };
    PendingWindowEvents pendingWindowEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (_Vorlune2AudioProcessorEditor)
};
