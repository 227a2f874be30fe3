#include "EditorTooltipWindow.h"

EditorTooltipWindow::EditorTooltipWindow (juce::Component& editorToServe, int millisecondsBeforeTipAppears)
    : juce::TooltipWindow (nullptr, millisecondsBeforeTipAppears), editor (editorToServe)
{
}

float EditorTooltipWindow::getDesktopScaleFactor() const
{
    auto* underMouse = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

    if (underMouse == nullptr || (underMouse != &editor && ! editor.isParentOf (underMouse)))
        return juce::TooltipWindow::getDesktopScaleFactor();

    // JUCE's measure divides out the desktop's global scale, which a window on the desktop applies
    // itself; taken back in, it is the scale the editor's window is drawn at.
    return juce::Component::getApproximateScaleFactorForComponent (&editor) * juce::Desktop::getInstance().getGlobalScaleFactor();
}
