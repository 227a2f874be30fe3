#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's tooltip window: a window of its own on the desktop, drawn at the scale of the
    editor's window rather than of the component under the pointer.

    JUCE draws a parentless tooltip window at the scale of the component under the pointer, which
    inside the editor includes the content's own scale transform. The look-and-feel already sizes
    the tip by that scale ("uiRatio"), so the content's scale would count twice: at the default
    half size the text came out half as high as meant and the offsets from the pointer halved, and
    the pointer's position, scaled the other way, put the tip far from it. Over the editor this
    window therefore takes the editor's own scale (the host's or the desktop's, without the
    content's); over anything else, JUCE's.

    Threads: [message thread].
*/
class EditorTooltipWindow : public juce::TooltipWindow
{
public:
    /** A tooltip window for the components of the editor given, which must outlive it, shown after
        the delay given in milliseconds. */
    EditorTooltipWindow (juce::Component& editorToServe, int millisecondsBeforeTipAppears);

    float getDesktopScaleFactor() const override;

private:
    juce::Component& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTooltipWindow)
};
