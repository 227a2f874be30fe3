#include "support/MessageLoop.h"
#include "support/Signals.h"
#include "support/SyntheticMouse.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"
#include "ui/toolkit/WaveDisplaySelector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The wave selector over a folder of tables written here: arrows, the preview menu, the missing
// name, and the drawn waveform.
using quillon::WaveDisplaySelector;
using quillon::WaveformDisplay;
using quillon::Wavetable;
using vorlune::test::SyntheticMouse;

namespace
{

/** Tables of distinct sizes, so the one loaded can be told by its size, and one damaged file. The
    names in natural order: "Basic", "Wave 1", "Wave 2", "Wave 10", "Wave 11" (damaged). */
struct TableFolder
{
    TableFolder()
    {
        folder.createDirectory();

        for (auto [name, size] : { std::pair { "Wave 10", 500 }, { "Wave 2", 400 }, { "Basic", 200 }, { "Wave 1", 300 } })
        {
            juce::AudioBuffer<float> audio (1, size);

            for (int i = 0; i < size; ++i)
                audio.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * i / size));

            vorlune::test::writeWav (folder.getChildFile (juce::String (name) + ".wav"), audio, 44100.0);
        }

        // A RIFF header that claims a data chunk far longer than the file.
        juce::MemoryOutputStream damaged;
        damaged.write ("RIFF\xff\xff\xff\x0fWAVEfmt ", 16);
        damaged.writeInt (16);
        damaged.writeShort (1);
        damaged.writeShort (1);
        damaged.writeInt (44100);
        damaged.writeInt (88200);
        damaged.writeShort (2);
        damaged.writeShort (16);
        damaged.write ("data\xff\xff\xff\x0f", 8);
        damaged.write ("\x01\x02\x03", 3);
        folder.getChildFile ("Wave 11.wav").replaceWithData (damaged.getData(), damaged.getDataSize());

        // The order of a folder scan that sorts whole file names, not the natural order of names.
        table.setFolder (folder);
        table.setSelectableNames ({ "Basic", "Wave 1", "Wave 10", "Wave 11", "Wave 2" });
        table.loadByName ("Wave 2");
        table.sendChangeMessage();

        selector.setBounds (0, 0, 186, 116);
        selector.setWavetable (&table);
    }

    ~TableFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tables", "", false);
    Wavetable table { "osc1Wave" };
    WaveDisplaySelector selector;
};

juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

/** Rows of a column where the stroke (alpha above 0xc8) is drawn: the topmost and the bottommost. */
std::pair<int, int> strokeRows (const juce::Image& image, int x)
{
    int top = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        if (image.getPixelAt (x, y).getAlpha() > 0xc8)
        {
            if (top < 0)
                top = y;

            bottom = y;
        }
    }

    return { top, bottom };
}

/** Rows of a column drawn in red, the accent the tests give: the topmost and the bottommost. */
std::pair<int, int> redRows (const juce::Image& image, int x)
{
    int top = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        if (const auto c = image.getPixelAt (x, y); c.getRed() > 0xc0 && c.getGreen() < 0x80)
        {
            if (top < 0)
                top = y;

            bottom = y;
        }
    }

    return { top, bottom };
}

} // namespace

//==============================================================================
TEST (WaveSelector, NamesComeInNaturalOrder)
{
    TableFolder f;
    EXPECT_EQ (f.selector.getSortedNames(), juce::StringArray ({ "Basic", "Wave 1", "Wave 2", "Wave 10", "Wave 11" }));
    EXPECT_EQ (f.selector.getName(), "display");
    EXPECT_EQ (f.selector.currentName, "Wave 2");
    EXPECT_EQ (f.selector.getButtonText(), "Wave 2");
}

// The arrows step from the last table chosen here, load it through the table, and do nothing past
// either end. A damaged table on the way shows as missing and keeps the old samples.
TEST (WaveSelector, ArrowsStepThroughTheTablesAndStopAtBothEnds)
{
    TableFolder f;
    ASSERT_EQ (f.table.getSize(), 400);

    f.selector.buttonClicked (&f.selector.previousButton);
    EXPECT_EQ (f.selector.currentIndex, 0.0f) << "at the first table \"<\" does nothing";
    EXPECT_EQ (f.table.getSize(), 400);

    f.selector.buttonClicked (&f.selector.nextButton);
    EXPECT_EQ (f.selector.currentIndex, 1.0f);
    EXPECT_EQ (f.table.getSize(), 300) << "Wave 1 loaded";
    EXPECT_EQ (f.selector.currentName, "Wave 1");

    f.selector.buttonClicked (&f.selector.nextButton);
    f.selector.buttonClicked (&f.selector.nextButton);
    EXPECT_EQ (f.table.getSize(), 500) << "Wave 10 after Wave 2";

    f.selector.buttonClicked (&f.selector.nextButton);
    EXPECT_EQ (f.selector.currentIndex, 4.0f);
    EXPECT_TRUE (f.table.isMissing()) << "Wave 11 is damaged";
    EXPECT_EQ (f.table.getSize(), 500) << "the old samples stay";
    EXPECT_EQ (f.selector.currentName, "Wave 11-MISSING");

    f.selector.buttonClicked (&f.selector.nextButton);
    EXPECT_EQ (f.selector.currentIndex, 4.0f) << "at the last table \">\" does nothing";

    f.selector.buttonClicked (&f.selector.previousButton);
    EXPECT_FALSE (f.table.isMissing());
    EXPECT_EQ (f.selector.currentName, "Wave 10");
}

// The menu holds a preview of every table in natural order with the current one marked; a
// damaged file gives a flat preview named missing and the menu goes on past it. A choice loads
// that table; a dismissed menu changes nothing.
TEST (WaveSelector, PreviewMenuListsEveryTableAndItsChoiceLoadsIt)
{
    TableFolder f;
    WaveDisplaySelector::PreviewItems items;
    const auto menu = f.selector.createPreviewMenu (f.selector.currentName, items);

    juce::StringArray texts;
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
        EXPECT_NE (it.getItem().customComponent, nullptr);
    }

    EXPECT_EQ (texts, f.selector.getSortedNames());
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 4, 5 }));

    ASSERT_EQ (items.displays.size(), 5);
    const int sizes[] = { 200, 300, 400, 500, Wavetable::defaultSize };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (items.displays[i]->tableSize, sizes[i]) << texts[i];
        EXPECT_EQ (items.displays[i]->isCurrent, i == 2) << texts[i];
        EXPECT_EQ (items.displays[i]->missingText, i == 4 ? "Wave 11-MISSING" : "") << texts[i];
    }

    // Dismissed (0) or an item that is not there: nothing loads, the index stays.
    f.selector.currentIndex = 3.0f;
    for (int id : { 0, 6, -1 })
    {
        f.selector.previewMenuItemChosen (id);
        EXPECT_EQ (f.table.getSize(), 400) << id;
        EXPECT_EQ (f.selector.currentIndex, 3.0f) << id;
    }

    SyntheticMouse (f.selector).enter ({ 90.0f, 58.0f });
    ASSERT_TRUE (f.selector.hovered);

    f.selector.previewMenuItemChosen (2);
    EXPECT_EQ (f.table.getSize(), 300) << "Wave 1 loaded";
    EXPECT_EQ (f.selector.currentIndex, 1.0f);
    EXPECT_EQ (f.selector.currentName, "Wave 1");
    EXPECT_FALSE (f.selector.hovered);
    EXPECT_FALSE (f.selector.nextButton.isVisible());

    // A name that is not in the list marks no preview.
    WaveDisplaySelector::PreviewItems none;
    f.selector.createPreviewMenu ("Gone-MISSING", none);
    for (auto* display : none.displays)
        EXPECT_FALSE (display->isCurrent);
}

// A table changed elsewhere (a preset) is shown, but the arrows go on from the last choice here.
TEST (WaveSelector, ArrowsStepFromTheLastChoiceAfterAPresetChange)
{
    TableFolder f;
    f.selector.previewMenuItemChosen (2); // "Wave 1"

    f.table.loadByName ("Wave 10");
    f.table.sendChangeMessage();
    EXPECT_EQ (f.selector.currentName, "Wave 10");
    EXPECT_EQ (f.selector.currentIndex, 1.0f);

    f.selector.buttonClicked (&f.selector.nextButton);
    EXPECT_EQ (f.selector.currentName, "Wave 2");
    EXPECT_EQ (f.table.getSize(), 400);
}

// A click on the display opens the menu asynchronously; dismissing it reaches the result function.
// The menu never outlives its previews. It can outlive the selector (JUCE keeps a menu open when its
// target is deleted); its result then reaches nothing.
TEST (WaveSelector, ClickOpensTheMenuAsynchronously)
{
    TableFolder f;
    f.selector.addToDesktop (0);
    f.selector.setVisible (true);

    ASSERT_TRUE (vorlune::test::becomeForegroundApplication()) << "JUCE closes a background program's menus at once";
    SyntheticMouse (f.selector).enter ({ 90.0f, 58.0f });
    f.selector.buttonClicked (&f.selector);
    ASSERT_TRUE (vorlune::test::runPendingMessages());

    EXPECT_TRUE (vorlune::test::isModalComponentOpen()) << "the menu shows without waiting";
    EXPECT_TRUE (f.selector.hovered) << "nothing is decided while the menu is open";
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&f] { return ! f.selector.hovered; })) << "the dismissal reached the result function";
    EXPECT_EQ (f.table.getSize(), 400);

    auto doomed = std::make_unique<WaveDisplaySelector>();
    doomed->setWavetable (&f.table);
    doomed->setBounds (0, 0, 186, 116);
    doomed->addToDesktop (0);
    doomed->setVisible (true);
    doomed->buttonClicked (doomed.get());
    ASSERT_TRUE (vorlune::test::runPendingMessages());
    doomed.reset();
    ASSERT_TRUE (vorlune::test::runPendingMessages());
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (vorlune::test::runPendingMessages()) << "the menu's result";
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu closed after its selector had gone";
    f.selector.removeFromDesktop();
}

//==============================================================================
TEST (WaveSelector, HoverShowsTheArrowsUntilTheMouseLeavesBoth)
{
    TableFolder f;
    auto& s = f.selector;
    EXPECT_FALSE (s.previousButton.isVisible());
    EXPECT_EQ (s.previousButton.getBounds(), juce::Rectangle<int> (8, 46, 30, 30));
    EXPECT_EQ (s.nextButton.getBounds(), juce::Rectangle<int> (148, 46, 30, 30));

    // The arrows' events reach the selector as their mouse listener.
    SyntheticMouse display (s), previousArrow (s.previousButton, &s), nextArrow (s.nextButton, &s);
    display.enter ({ 90.0f, 58.0f });
    EXPECT_TRUE (s.hovered && s.previousButton.isVisible() && s.nextButton.isVisible());

    // From the display onto the arrow: the display's exit is at the arrow, the arrow's enter follows.
    display.exit ({ 20.0f, 58.0f });
    previousArrow.enter ({ 12.0f, 12.0f });
    EXPECT_TRUE (s.hovered && s.previousButton.isVisible());

    // Back from the arrow onto the display: still over the selector.
    previousArrow.exit ({ 40.0f, 12.0f });
    EXPECT_TRUE (s.hovered && s.previousButton.isVisible());

    // Out of the arrow past the selector's edge: gone.
    previousArrow.exit ({ -20.0f, 12.0f });
    EXPECT_FALSE (s.hovered || s.previousButton.isVisible() || s.nextButton.isVisible());

    // A press on an arrow never presses the display.
    display.enter ({ 90.0f, 58.0f });
    nextArrow.press ({ 10.0f, 10.0f });
    EXPECT_FALSE (s.isDown());
    nextArrow.release ({ 10.0f, 10.0f });
}

// Hovering darkens the display and names a missing table in white.
TEST (WaveSelector, HoverNamesAMissingTable)
{
    TableFolder f;
    const auto whiteInNameBand = [&f] {
        const auto image = snapshot (f.selector);

        for (int y = 4; y < 24; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 0xf0 && c.getGreen() > 0xf0 && c.getBlue() > 0xf0)
                    return true;

        return false;
    };

    SyntheticMouse (f.selector).enter ({ 90.0f, 58.0f });
    EXPECT_FALSE (whiteInNameBand()) << "a table that loaded shows no name";

    f.table.loadByName ("Gone");
    EXPECT_EQ (f.selector.currentName, "Gone-MISSING");
    SyntheticMouse (f.selector).enter ({ 90.0f, 58.0f });
    EXPECT_EQ (f.selector.getButtonText(), "Gone-MISSING");
    EXPECT_TRUE (whiteInNameBand());

    SyntheticMouse (f.selector).exit ({ 300.0f, 58.0f });
    EXPECT_FALSE (whiteInNameBand()) << "only while hovered";
}

// A square table: high in the first half, low in the second, one stroke per column; a phase offset
// of 0.5 swaps the halves; smoothing 0.1 rounds the step.
TEST (WaveSelector, DrawsTheTableWithPhaseAndSmoothing)
{
    Wavetable table;
    std::vector<float> square (1000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i < 500 ? 0.8f : -0.8f;
    table.setData (square.data(), (int) square.size());

    WaveDisplaySelector s;
    s.setColour (quillon::VexmoorDefaultLookAndFeel::accentColourId, juce::Colours::red);
    s.drawOutline = false;
    s.setBounds (0, 0, 204, 104);

    EXPECT_TRUE (snapshot (s).getPixelAt (50, 50).isTransparent()) << "no table: nothing drawn";
    s.setWavetable (&table);

    const int high = (int) std::lround (0.1 * 100 + 2), low = (int) std::lround (0.9 * 100 + 2), middle = 52;
    auto image = snapshot (s);
    EXPECT_NEAR (strokeRows (image, 50).first, high, 2) << "first half high";
    EXPECT_NEAR (strokeRows (image, 50).second, middle, 2) << "down to the closing line";
    EXPECT_NEAR (strokeRows (image, 150).first, middle, 2);
    EXPECT_NEAR (strokeRows (image, 150).second, low, 2) << "second half low";

    s.phaseOffset = 0.5f;
    image = snapshot (s);
    EXPECT_NEAR (strokeRows (image, 50).second, low, 2) << "half-way in: low first";
    EXPECT_NEAR (strokeRows (image, 150).first, high, 2);

    s.phaseOffset = 0.0f;
    s.smoothingOn = true;
    s.smoothing = 0.1f;
    image = snapshot (s);
    EXPECT_LT (strokeRows (image, 106).second, low - 15) << "three columns after the step the smoothed curve is still on its way down";
    EXPECT_NEAR (strokeRows (image, 190).second, low, 3) << "and arrives later";
}

TEST (WaveSelector, PreviewDrawsItsTableOnTheMenuBackground)
{
    std::vector<float> ramp (2048);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = -0.9f + 1.8f * (float) i / 2048.0f;

    WaveformDisplay preview;
    preview.setColour (quillon::VexmoorDefaultLookAndFeel::accentColourId, juce::Colours::red);
    preview.setBounds (0, 0, 200, 100);
    const auto background = preview.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);

    EXPECT_EQ (snapshot (preview).getPixelAt (100, 50), background) << "no table: background only";

    preview.tableData = ramp.data();
    preview.tableSize = (int) ramp.size();
    const auto image = snapshot (preview);
    // The curve starts s x w samples in (wrapped), so the rising ramp crosses the middle a few
    // columns right of the centre.
    EXPECT_NEAR (redRows (image, 100).first, 53, 3);
    EXPECT_LT (redRows (image, 190).first, 20) << "near its top at the right";
    EXPECT_GT (redRows (image, 10).first, 85) << "near its bottom at the left";

    preview.isCurrent = true;
    EXPECT_GT (snapshot (preview).getPixelAt (5, 95).getBrightness(), background.getBrightness()) << "the current table is lighter";
}
