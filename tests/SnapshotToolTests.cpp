#include "core/_Vorlune2AudioProcessor.h"
#include "support/VirtualDisplay.h"
#include "ui/main/tabs/BottomTabbedScreen.h"
#include "ui/main/tabs/LFOComponent.h"
#include "ui/main/window/MainUI.h"
#include "ui/toolkit/WaveDisplaySelector.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

// The snapshot tool is how a reviewer sees the product without a display: each view must show what
// its description says, with the content a musician installs as without it.
namespace
{

/** The first LFO's wave display in the editor's pixels at the default half size, on its tab. */
juce::Rectangle<int> firstLfoDisplayArea()
{
    _Vorlune2AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& shell = dynamic_cast<_Vorlune2AudioProcessorEditor&> (*editor);
    auto& tabs = dynamic_cast<BottomTabbedScreen&> (dynamic_cast<MainUI&> (*shell.getContent()).getBottomTabs());
    tabs.setCurrentTab (BottomTabbedScreen::lfo1Tab);

    auto& selector = *tabs.lfoPage1->waveSelector;
    const auto area = shell.getLocalArea (&selector, selector.getLocalBounds());

    processor.editorBeingDeleted (editor.get());
    return area;
}

/** Pixels of the region that are white: the name a wave display writes over a missing table. */
int whitePixels (const juce::Image& image, juce::Rectangle<int> region)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 0xf0 && c.getGreen() > 0xf0 && c.getBlue() > 0xf0)
                ++count;

    return count;
}

} // namespace

TEST (SnapshotTool, WavesViewNamesTheFirstLfosMissingTable)
{
    const auto area = firstLfoDisplayArea();
    ASSERT_FALSE (area.isEmpty());

    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("snapshots", "", false);

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
    };

    const Case cases[] = {
        { "empty data folder", {} },
        { "factory content", { "--content", VORLUNE_CONTENT_DIR } }, // where the LFO's default table exists
    };

    for (const auto& c : cases)
    {
        out.deleteRecursively();
        std::vector<std::string> arguments { "--out", out.getFullPathName().toStdString(), "--view", "waves" };
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());

        const auto status = vorlune::test::runProgram (VORLUNE_SNAPSHOT_TOOL, arguments, {}, 120);
        ASSERT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0) << c.name;

        const auto picture = juce::ImageFileFormat::loadFrom (out.getChildFile ("waves.png"));
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (1024, 614)) << c.name;

        // The name, "...-MISSING", in white over the display.
        EXPECT_GT (whitePixels (picture, area), 40) << c.name << ": no name over the first LFO's display " << area.toString();
    }

    out.deleteRecursively();
}
