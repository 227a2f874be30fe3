/*
 * A ListBox that is its own model and shows the names in a StringArray owned by the preset
 * browser, read live through a pointer. It keeps currentRow and reloadArmed so that it can tell a
 * repeated click from a new choice. It forwards clicks, cursor steps and right-clicks to its
 * Owner, which loads the preset and then calls selectRowByName back to set the row.
 */
#include "ui/main/browser/BrowserSection.h"

#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

BrowserSection::BrowserSection (Owner* owningBrowser, const juce::StringArray* namesToShow)
    : quillon::OrbListBox ("presetList"),
      browser (owningBrowser),
      names (namesToShow)
{
    // Being its own model, the list asks this object for its row count and for painting.
    setModel (this);
}

BrowserSection::~BrowserSection()
{
    // The list asks its model for rows while it goes; the model is this object's other half.
    setModel (nullptr);
}

juce::String BrowserSection::nameOfRow (int row) const
{
    // A row index out of range gives an empty string from StringArray.
    return names != nullptr ? (*names)[row] : juce::String();
}

void BrowserSection::selectRowByName (const juce::String& name)
{
    // An absent name sets currentRow to -1, so a later cursor step starts from before the first
    // row.
    currentRow = names != nullptr ? names->indexOf (name) : -1;

    if (currentRow < 0)
    {
        deselectAllRows();
        return;
    }

    selectRow (currentRow, true, true);
    scrollToEnsureRowIsOnscreen (currentRow);
    repaintRow (currentRow);
}

//==============================================================================
void BrowserSection::mouseDown (const juce::MouseEvent& e)
{
    // Rows take their own presses: this is the empty area below the last row.
    if (e.mods.isLeftButtonDown() && favouritesEnabled)
        reloadArmed = true;
}

bool BrowserSection::keyPressed (const juce::KeyPress& key)
{
    // The base class moves the selection first, so getSelectedRow below already names the row
    // stepped to.
    juce::ListBox::keyPressed (key);

    const bool down = key.isKeyCode (juce::KeyPress::downKey);

    if (down || key.isKeyCode (juce::KeyPress::upKey))
    {
        // The index can reach -1 or getNumRows(), and the owner takes those values as steps into
        // the previous or next bank.
        const auto index = currentRow + (down ? 1 : -1);
        reloadArmed = false;
        currentRow = index;

        if (browser != nullptr)
            browser->selectPresetByIndex (this, nameOfRow (getSelectedRow()), index);
    }

    // Every key counts as handled, so no key press reaches the parent components.
    return true;
}

void BrowserSection::rowRightClicked (int row)
{
    // Right-clicks do nothing unless favourites are enabled and the owner keeps them under a
    // separate root.
    if (! favouritesEnabled || browser == nullptr || ! browser->keepsFavourites())
        return;

    browser->toggleFavourite (nameOfRow (row));
    repaintRow (row);
}

//==============================================================================
int BrowserSection::getNumRows()
{
    return names != nullptr ? names->size() : 0;
}

void BrowserSection::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Stray row numbers, such as painting during a content update, draw nothing.
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;

    const auto accent = findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId).withAlpha (1.0f);
    const auto secondary = findColour (quillon::VexmoorDefaultLookAndFeel::secondaryColourId);
    // The fill is inset by one pixel on each side.
    const juce::Rectangle<int> fill (1, 1, width - 2, height - 2);

    if (width > 2)
    {
        g.setColour (secondary.withAlpha ((juce::uint8) 0xcc));
        // A one-pixel line along the bottom of the row separates it from the next.
        g.fillRect (0, height - 1, width - 2, 1);
    }

    auto textColour = accent;

    if (rowIsSelected)
    {
        g.setColour (accent);
        g.fillRect (fill);
        textColour = accent.contrasting (1.0f);
    }
    else if (row == rowUnderMouse)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x33));
        g.fillRect (fill);
    }

    const auto name = nameOfRow (row);

    if (browser != nullptr && browser->getFavourites().contains (name))
        g.drawImage (browser->getFavouriteIcon(), juce::Rectangle<float> (8.0f, 8.0f, (float) height - 16.0f, (float) height - 16.0f));

    // With 34-pixel rows the font is 25.5 pixels high, and the text runs from x 32 to 25 pixels
    // short of the right edge.
    const auto fontHeight = 0.75f * (float) height;
    g.setColour (textColour);
    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (name, 32, 0, width - 32 - (int) fontHeight, height, juce::Justification::centredLeft, 1);
}

void BrowserSection::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // When favourites are enabled, a repeat click on the current row is ignored unless a click
    // below the rows has armed a reload.
    if (row == currentRow && ! reloadArmed && favouritesEnabled)
        return;

    reloadArmed = false;
    currentRow = row;

    // Only the owner's own preset list loads on a click; any other list only records the row.
    if (browser != nullptr && browser->getPresetList() == this)
        browser->selectPreset (nameOfRow (row), true);
}

juce::String BrowserSection::getTooltipForRow (int)
{
    // Every row shows the list's own tooltip.
    return getTooltip();
}
