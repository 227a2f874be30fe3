/*
 * Builds a popup menu of the sample files under the state's data folder and turns a chosen item
 * back into a load. build() fills the shared file list and gives each item an id taken from its
 * place in that list. show() builds the menu for the field's current name and opens it
 * asynchronously. choose() later maps the id back through the same list, so the list must not be
 * rebuilt between show() and the callback that passes the id on.
 */
#include "ui/main/window/SampleMenu.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "engine/samples/SampleSlot.h"
#include "ui/main/window/SampleLoaderButton.h"

SampleMenu::SampleMenu (quillon::PluginState& pluginState, juce::StringArray& filesBehindItems)
    : state (pluginState),
      files (filesBehindItems)
{
}

juce::File SampleMenu::getSamplesFolder() const
{
    return state.getDataFolder().getChildFile ("Samples");
}

juce::PopupMenu SampleMenu::build (const juce::File& folder, const juce::String& currentName, const juce::String& wildcard)
{
    // The list and the tick are reset before the folder check, so a missing folder leaves no old
    // entries that a later choose() could map an id to.
    files.clear();
    tickedItemId = 0;

    juce::PopupMenu menu;

    if (! folder.isDirectory())
        return menu;

    // One listing serves the items and the files behind them: an item's id is its file's place in
    // the files plus one, whatever folder it sits in.
    quillon::PluginState::findFilesRecursively (folder, files, wildcard);

    const auto addItemsIn = [this, &currentName] (const juce::File& parent, juce::PopupMenu& target) {
        for (int i = 0; i < files.size(); ++i)
        {
            const juce::File file (files[i]);

            if (file.getParentDirectory() != parent)
                continue;

            const auto name = file.getFileNameWithoutExtension();
            const auto ticked = name == currentName;
            // Ids start at 1 because JUCE uses 0 for a dismissed menu: the file at entry 3 gets id
            // 4.
            target.addItem (i + 1, name, true, ticked);

            // When several files share the current name, each later one overwrites this, so the id
            // kept visible is the last ticked one in list order.
            if (ticked)
                tickedItemId = i + 1;
        }
    };

    juce::StringArray subFolders;
    quillon::PluginState::findSubFolders (folder, subFolders);

    for (const auto& name : subFolders)
    {
        juce::PopupMenu subMenu;
        addItemsIn (folder.getChildFile (name), subMenu);
        menu.addSubMenu (name, subMenu, true);
    }

    // The sub-menus are added first, so the folder's own files come after them in the menu.
    addItemsIn (folder, menu);
    return menu;
}

void SampleMenu::show (SampleLoaderButton& field, juce::LookAndFeel& lookAndFeel, std::function<void (int)> whenChosen)
{
    auto menu = build (getSamplesFolder(), field.getSampleName(), "*.wav");
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&field).withItemThatMustBeVisible (tickedItemId),
                        std::move (whenChosen));
}

bool SampleMenu::choose (int itemId, SampleLoaderButton& field)
{
    auto* slot = state.findSampleSlot (ParameterIDs::curTran);

    // The id is checked against the list as it is now, so an id beyond its end changes nothing.
    if (slot == nullptr || itemId < 1 || itemId > files.size())
        return false;

    const auto path = files[itemId - 1];

    // The slot holds block processing off from the start of the load until the sample is in place.
    if (slot->loadSample (path, false))
    {
        field.setFile (path);
        return true;
    }

    // The field goes back to the slot's sample before the note is set, because showing a sample
    // takes the note away again.
    field.setSample (slot);
    field.showLoadProblem (juce::File (path), slot->getLastLoadError());
    return false;
}
