#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the place of a panel of the main window that is built elsewhere (the preset browser, the
    bottom tabs, the effect rack, the sequencer strip, the wave selectors, the overlays) until that
    panel lands, so nothing else in the window moves when it does.

    It is named like the window's member it stands for, sits at the panel's bounds, draws nothing
    and takes no clicks itself: the background shows through and clicks reach the window. Its
    children still take clicks. [message thread]
*/
class PanelPlaceholder : public juce::Component
{
public:
    explicit PanelPlaceholder (const juce::String& memberName)
        : juce::Component (memberName)
    {
        setInterceptsMouseClicks (false, true);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelPlaceholder)
};
