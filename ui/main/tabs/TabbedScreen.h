#pragma once

#include "ui/toolkit/ImageToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A strip of image tab buttons and a stack of pages, exactly one of which is shown: tabs along the
    bottom (orientation 0), along the top (1) or as a column at the left (2). Tabs and pages are
    placed by fractions of the screen's size; hidden tab buttons take no room.

    The screen does not own its pages; it adds each as a child.

    [message thread]
*/
class TabbedScreen : public juce::Component,
                     public juce::Button::Listener
{
public:
    /** Told of every tab change. [message thread] */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void tabChanged (TabbedScreen* screen, int newIndex) = 0;
    };

    TabbedScreen() = default;
    ~TabbedScreen() override;

    /** Appends a tab: a button in radio group 1 carrying its position in index and the name as
        its text, and the page (may be null), added as a hidden child. */
    void addTab (const juce::String& name, juce::Component* page);

    /** Shows page index and selects its button (without notification), hiding the others, then
        tells the listeners, last added first. An index outside the tabs shows no page and selects
        no button, and is announced all the same. */
    void setCurrentTab (int index);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    int getNumTabs() const noexcept { return tabButtons.size(); }
    quillon::ImageToggleButton* getTabButton (int index) const noexcept { return tabButtons[index]; }
    juce::Component* getPage (int index) const noexcept { return pages[index]; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A click on a tab button (JUCE has already switched the radio group) selects its tab, also
        when it was selected already. */
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    /** Fill of the tab strip; transparent draws nothing. */
    juce::Colour tabColour { 0x00000000 };

    /** Orientations 0 and 1: the strip's share of the height; orientation 2: each tab's share. */
    float tabSize = 0.1f;

    /** Orientations 0 and 1: share of the width left free on each side of a page; orientation 2:
        added to the page's left edge. */
    float pageMargin = 0.0f;

    /** Orientation 2: top of the first tab and of the page. */
    float tabListTop = 0.02f;

    /** The page that gets extraMargin more on each side (orientations 0 and 1); -1 for none. */
    int insetPageIndex = -1;
    float insetPageExtraMargin = 0.0f;

    juce::ListenerList<Listener> listeners;

    /** 0 tabs along the bottom, 1 along the top, 2 in a column at the left. */
    int orientation = 0;

    juce::OwnedArray<quillon::ImageToggleButton> tabButtons;
    juce::Array<juce::Component*> pages;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedScreen)
};
