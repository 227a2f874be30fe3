#pragma once

#include "ui/toolkit/OrbListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset browser's list of presets: one row per name of the browser's preset list, the
    selected row filled in the accent colour, the row under the mouse tinted, a star on favourites.

    A click on a row loads that preset, except a second click on the row just loaded (a left click
    on the empty area below the rows arms the reload again). The cursor keys step through the
    presets and on into the neighbouring banks. A right-click on a row adds the preset to the
    favourites or removes it.

    It is its own model and holds no names of its own: it reads the browser's list. It knows the
    browser only through BrowserSection::Owner, which PresetBrowser implements.

    Threads: [message thread]
*/
class BrowserSection : public quillon::OrbListBox,
                       public juce::ListBoxModel
{
public:
    /** What the list asks of the preset browser that owns it. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** Loads and selects a preset of the current bank, telling the listeners when notify. */
        virtual void selectPreset (const juce::String& name, bool notify) = 0;

        /** A step of the cursor keys in list to index (see PresetBrowser). */
        virtual void selectPresetByIndex (BrowserSection* list, const juce::String& name, int index) = 0;

        /** Copies the current bank's preset into the favourites, or removes the copy. */
        virtual void toggleFavourite (const juce::String& name) = 0;

        /** The favourites root lies apart from the presets root, so favourites can be kept. */
        virtual bool keepsFavourites() const = 0;

        /** The names of the current bank's favourites, and the icon drawn on their rows. */
        virtual const juce::StringArray& getFavourites() const = 0;
        virtual const juce::Image& getFavouriteIcon() const = 0;

        /** The owner's list of presets, the one a click loads from. */
        virtual BrowserSection* getPresetList() const = 0;
    };

    /** The list of the browser (may be null for a list on its own) showing the names. */
    BrowserSection (Owner* owningBrowser, const juce::StringArray* namesToShow);
    ~BrowserSection() override;

    /** Selects the row of that name alone (none when absent) and scrolls it fully into view. */
    void selectRowByName (const juce::String& name);

    /** The next click on the current row loads it again. */
    bool reloadArmed = true;

    /** Right-clicks toggle favourites, and a second click on the current row does not reload it. */
    bool favouritesEnabled = false;

    /** The row of the preset selected last, -1 when none; may lie outside the rows for a moment
        while a cursor key steps into another bank. */
    int currentRow = 0;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void rowRightClicked (int row) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    juce::String getTooltipForRow (int row) override;

private:
    juce::String nameOfRow (int row) const;

    Owner* browser = nullptr;
    const juce::StringArray* names = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserSection)
};
