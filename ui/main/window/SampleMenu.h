#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillon
{
class PluginState;
}

class SampleLoaderButton;

/** The sample field's menu: the WAV files of the samples folder ("<data folder>/Samples"), a
    sub-menu per sub-folder, and what choosing one of them does. MainUI owns it and keeps the list
    of the files behind the items, which this fills. [message thread]
*/
class SampleMenu
{
public:
    /** Builds menus of the state's samples folder; the files behind their items go into files. */
    SampleMenu (quillon::PluginState& state, juce::StringArray& files);

    /** "<data folder>/Samples". */
    juce::File getSamplesFolder() const;

    /** The menu of a folder: a sub-menu per sub-folder (sorted) listing its files that match the
        wildcard, then the folder's own matching files, each named without its extension and
        ticked when that name equals currentName. Item id i + 1 stands for entry i of the files,
        which this rebuilds from the same listing, so a chosen item always loads its own file. A
        missing folder gives an empty menu and no files. */
    juce::PopupMenu build (const juce::File& folder, const juce::String& currentName, const juce::String& wildcard);

    /** The id of the last ticked item of the last menu built (kept visible), 0 if none. */
    int getTickedItemId() const noexcept { return tickedItemId; }

    /** Opens the menu of the samples folder for "*.wav" files at the field, asynchronously, in
        the look-and-feel given; the chosen id (0 when dismissed) goes to whenChosen. */
    void show (SampleLoaderButton& field, juce::LookAndFeel& lookAndFeel, std::function<void (int)> whenChosen);

    /** Id 1 or more loads that entry of the files into the sample slot at once (block processing
        held off while the sample changes) and shows it in the field; a file that fails to load
        leaves the slot's sample in place and shown, and the field says why. 0 or an unknown id
        changes nothing. Answers whether a sample was loaded. */
    bool choose (int itemId, SampleLoaderButton& field);

private:
    quillon::PluginState& state;
    juce::StringArray& files;
    int tickedItemId = 0;

    JUCE_DECLARE_NON_COPYABLE (SampleMenu)
};
