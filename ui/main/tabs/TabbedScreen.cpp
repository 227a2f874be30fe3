/*
 * Shows one page at a time, chosen by a row or column of radio-grouped image toggle buttons. The
 * buttons and pages are held in parallel arrays and match by index. A click on a tab shows the
 * page with that index, hides the others and tells the listeners. The tabs and pages are laid out
 * in relative bounds according to the orientation.
 */
#include "ui/main/tabs/TabbedScreen.h"

TabbedScreen::~TabbedScreen()
{
    tabButtons.clear();
    pages.clear();
    listeners.clear();
}

void TabbedScreen::addTab (const juce::String& name, juce::Component* page)
{
    auto* button = new quillon::ImageToggleButton();
    // The button's index is its position in tabButtons and in pages, which is the number that
    // setCurrentTab and the listeners receive.
    button->index = tabButtons.size();
    button->setRadioGroupId (1);
    button->setButtonText (name);
    button->addListener (this);

    tabButtons.add (button);
    // A null page is still stored so that the indices stay aligned; such a tab just shows no page.
    pages.add (page);

    // Pages start hidden until setCurrentTab shows one.
    if (page != nullptr)
        addChildComponent (*page);

    addAndMakeVisible (*button);
}

void TabbedScreen::setCurrentTab (int index)
{
    // An index outside the range hides every page and switches every tab off, yet listeners are
    // still told.
    for (int k = 0; k < tabButtons.size(); ++k)
    {
        if (auto* page = pages[k])
            page->setVisible (k == index);

        // Set without notification, so this does not call back into buttonClicked.
        tabButtons[k]->setToggleState (k == index, juce::dontSendNotification);
    }

    listeners.call ([this, index] (Listener& l) { l.tabChanged (this, index); });
}

void TabbedScreen::buttonClicked (juce::Button* button)
{
    for (auto* tab : tabButtons)
    {
        // The radio group switches the tab that was selected off with a click message of its own:
        // only the tab that is on now was chosen.
        if (tab == button && tab->getToggleState())
        {
            setCurrentTab (tab->index);
            return;
        }
    }
}

//==============================================================================
void TabbedScreen::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (tabColour);

    // Orientation 0 paints the tab strip at the bottom and 1 at the top; any other orientation
    // paints no strip.
    if (orientation == 0)
        g.fillRect (0.0f, h - h * tabSize, w, h * tabSize);
    else if (orientation == 1)
        g.fillRect (0.0f, 0.0f, w, h * tabSize);
}

void TabbedScreen::resized()
{
    int numVisible = 0;

    for (auto* button : tabButtons)
        if (button->isVisible())
            ++numVisible;

    // Hidden tabs take no slot. For example, 4 visible tabs get a quarter of the width each; with
    // none visible the width is 0.
    const float tabWidth = numVisible > 0 ? 1.0f / (float) numVisible : 0.0f;
    // In orientation 2 the tabs stack downward from tabListTop in steps of tabSize; in the strips
    // they run from the left edge in steps of tabWidth.
    float position = orientation == 2 ? tabListTop : 0.0f;

    for (auto* button : tabButtons)
    {
        if (! button->isVisible())
            continue;

        if (orientation == 0)
            button->setBoundsRelative (position, 1.0f - tabSize, tabWidth, tabSize);
        else if (orientation == 1)
            button->setBoundsRelative (position, 0.0f, tabWidth, tabSize);
        else
            button->setBoundsRelative (0.01f, position, 0.4f, tabSize);

        position += orientation == 2 ? tabSize : tabWidth;
    }

    for (int k = 0; k < pages.size(); ++k)
    {
        auto* page = pages[k];

        if (page == nullptr)
            continue;

        // The inset page gets the extra margin on both sides: a margin of 0.02 plus 0.03 gives a
        // width of 0.9.
        const auto margin = pageMargin + (k == insetPageIndex ? insetPageExtraMargin : 0.0f);

        if (orientation == 0)
            page->setBoundsRelative (margin, 0.0f, 1.0f - 2.0f * margin, 1.0f - tabSize);
        else if (orientation == 1)
            page->setBoundsRelative (margin, tabSize, 1.0f - 2.0f * margin, 1.0f - tabSize);
        else
            page->setBoundsRelative (pageMargin + 0.4f, tabListTop, 0.6f - pageMargin, 1.0f - tabSize - tabListTop);
    }
}
