/*
 * Builds review images from a drawn picture list: a full-size mock of the main window, a labelled
 * sheet of every picture but the background, and a resampled copy. The mock fills the window
 * colour and lays the background over it. It then walks the window's layout rows, drawing one
 * strip frame or one button state at each row's bounds, and finally places the sequencer, browser,
 * tab and rack children from WindowLayout by hand. A Composer bundles the Graphics and the picture
 * list so that each placement is one call by picture name.
 */
#include "PreviewComposer.h"

#include "ArtworkStyle.h"
#include "BackgroundArtwork.h"
#include "WindowLayout.h"

#include <map>

namespace
{

using L = WindowLayout;
using Box = juce::Rectangle<int>;

/** The generator's name of an embedded picture. */
juce::String pictureName (const char* resourceName)
{
    // Cuts the name at the last "_png", e.g. "knobStrip_png" gives "knobStrip"; a name without
    // that text comes back whole.
    return juce::String (resourceName).upToLastOccurrenceOf ("_png", false, false);
}

// Holds only references, so it must not outlive the Graphics or the picture list it was built
// from.
class Composer
{
public:
    Composer (juce::Graphics& graphics, const std::vector<ImageGenerator::Picture>& set) : g (graphics), pictures (set) {}

    juce::Image get (const juce::String& name) const
    {
        auto image = ImageGenerator::find (pictures, name);
        // A missing name trips this assertion in debug builds; otherwise the invalid image is
        // passed on to the drawing call.
        jassert (image.isValid());
        return image;
    }

    void whole (const juce::String& name, Box box) const
    {
        // Scales the whole picture to fill the box, whatever the picture's own size.
        g.drawImage (get (name), box.toFloat());
    }

    /** One frame of a strip of 128: vertical strips stack frames, horizontal ones line them up. */
    void frame (const juce::String& name, Box box, float proportion) const
    {
        const auto strip = get (name);
        // Truncates to a frame index from 0 to 127, e.g. 0.72 gives 91 and 1.0 gives 127.
        const auto index = (int) (proportion * 127.0f);
        // Orientation comes from the shape: the 73-pixel knob strip is 73 by 9344, so it is
        // taller; the 18-pixel meter strip is 2304 by 224, so it is wider.
        const auto vertical = strip.getHeight() > strip.getWidth();
        // A frame is the full width by a 128th of the height when vertical, or a 128th of the
        // width by the full height otherwise; e.g. the meter at 0.72 reads from source x 91 * 18 =
        // 1638.
        const auto w = vertical ? strip.getWidth() : strip.getWidth() / 128;
        const auto h = vertical ? strip.getHeight() / 128 : strip.getHeight();
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (strip, box.getX(), box.getY(), box.getWidth(), box.getHeight(), vertical ? 0 : index * w,
                     vertical ? index * h : 0, w, h);
    }

    void button (const juce::String& stem, Box box, const char* state) const
    {
        // The state is the suffix addSet appended: "On", "Off" or "Over".
        whole (stem + state, box);
    }

private:
    juce::Graphics& g;
    const std::vector<ImageGenerator::Picture>& pictures;
};

void drawPresetRows (juce::Graphics& g, const Composer& composer)
{
    const auto list = L::presetList();
    const char* names[] = { "Boom Sub", "Cavern 808", "Deep Sub", "Drill Slide", "Glass Knock", "Night Drive",
                            "Pressure", "Rolling Thunder", "Short Punch", "Tape Bass" };
    const auto star = composer.get ("starIcon");
    const auto accent = ArtworkStyle::colour (ArtworkStyle::accent);
    const auto secondary = ArtworkStyle::colour (ArtworkStyle::secondary);

    for (int row = 0; row < (int) std::size (names); ++row)
    {
        // Rows are 34 pixels apart from the list's top, so the ten names fill 340 of its 838
        // pixels.
        const auto r = Box (list.getX(), list.getY() + row * 34, list.getWidth(), 34);
        g.setColour (secondary.withAlpha ((juce::uint8) 0xcc));
        // A one-pixel divider along each row's bottom edge, 80% opaque (0xcc of 255) and two
        // pixels short on the right.
        g.fillRect (r.getX(), r.getBottom() - 1, r.getWidth() - 2, 1);

        auto ink = accent;

        // Row 2 is filled solid in the accent with contrasting text, and row 5 gets a faint
        // 0x33-alpha accent tint; the other rows keep accent text on the background.
        if (row == 2)
        {
            g.setColour (accent);
            g.fillRect (r.reduced (1));
            ink = accent.contrasting (1.0f);
        }
        else if (row == 5)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x33));
            g.fillRect (r.reduced (1));
        }

        // The star sits 8 pixels in from the row's top-left at 18 by 18, inside the 32-pixel text
        // inset.
        if (row == 1 || row == 2 || row == 6)
            g.drawImage (star, r.toFloat().withTrimmedLeft (8.0f).withTrimmedTop (8.0f).withSize (18.0f, 18.0f));

        g.setColour (ink);
        // The font height of 25.5 is three quarters of the row height.
        g.setFont (ArtworkStyle::font (ArtworkStyle::Face::sans, 34.0f * 0.75f));
        g.drawFittedText (names[row], r.withTrimmedLeft (32), juce::Justification::centredLeft, 1);
    }
}

} // namespace

juce::Image PreviewComposer::mainWindow (const std::vector<ImageGenerator::Picture>& pictures)
{
    juce::Image image (juce::Image::RGB, L::width, L::height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const Composer c (g, pictures);

    g.fillAll (ArtworkStyle::colour (ArtworkStyle::windowFill));
    // A box built from a width and height alone sits at the origin, so the background is scaled to
    // cover the whole window.
    c.whole ("background", { L::width, L::height });

    // The window's own children from its table: knobs at assorted values, so the pointers read at
    // several angles, meters part-way up, and switches in each of their states.
    const std::map<juce::String, float> values {
        { "sampleDriveKnob", 0.3f },
        { "sampleGainKnob", 0.75f },
        { "samplePitchKnob", 0.5f },
        { "osc1OctaveKnob", 0.5f },
        { "osc1GainKnob", 0.8f },
        { "osc2OctaveKnob", 0.25f },
        { "osc2GainKnob", 0.6f },
        { "subOctaveKnob", 0.25f },
        { "subDriveKnob", 0.1f },
        { "subGainKnob", 0.7f },
        { "filterDriveKnob", 0.0f },
        { "filterCutoffKnob", 0.65f },
        { "filterResonanceKnob", 0.35f },
        { "portamentoKnob", 0.2f },
        { "slideOctavesKnob", 0.5f },
        { "masterGainKnob", 0.72f },
        { "slideTimeKnob", 0.4f },
        { "sideThresholdKnob", 0.55f },
        { "sideReleaseKnob", 1.0f },
        { "leftMeter", 0.72f },
        { "rightMeter", 0.64f },
        { "reductionMeter", 0.4f }
    };

    using SetNames = quillon::ProductImages::SetNames;
    using State = const char* SetNames::*;
    // Each entry is a pointer to a member of SetNames that picks which of the row's on, off and
    // over resource names to draw; rows not listed here show on.
    const std::map<juce::String, State> states {
        { "osc2OnButton", &SetNames::off },
        { "sideOnButton", &SetNames::over },
        { "sampleBypassFxButton", &SetNames::off },
        { "subBypassFxButton", &SetNames::over },
        { "exportButton", &SetNames::off },
        { "openFolderButton", &SetNames::over },
        { "importButton", &SetNames::off },
        { "infoButton", &SetNames::off }
    };

    for (auto& row : MainWindowLayout::getRows())
    {
        // A row that has a strip is drawn as a frame even if it also has a set; rows with neither
        // are skipped and are left to the hand-placed sections below.
        if (row.pictures.hasStrip())
        {
            const auto value = values.find (row.name);
            // Knobs and meters missing from values show frame 63, the frame for 0.5.
            c.frame (pictureName (row.pictures.strip), row.bounds, value != values.end() ? value->second : 0.5f);
        }
        else if (row.pictures.hasSet())
        {
            const auto state = states.find (row.name);
            // The .* operator applies the chosen member pointer to the row's SetNames, and
            // pictureName then turns that resource name into the generator's name.
            c.whole (pictureName (row.pictures.set.*(state != states.end() ? state->second : &SetNames::on)), row.bounds);
        }
    }

    // The sequencer strip.
    c.button ("sequencerSwitch", L::sequencerOnButton(), "On");
    c.button ("sequencerLoad", L::sequencerLoadButton(), "Off");
    c.button ("sequencerPrevious", L::sequencerPreviousButton(), "Off");
    c.button ("sequencerNext", L::sequencerNextButton(), "Over");

    // The preset browser.
    c.button ("createBank", L::createBankButton(), "Off");
    // The bank arrows and the preset arrows share the browserPrevious and browserNext pictures.
    c.button ("browserPrevious", L::previousBankButton(), "Off");
    c.button ("browserNext", L::nextBankButton(), "Over");
    c.button ("browserPrevious", L::previousPresetButton(), "Off");
    c.button ("browserNext", L::nextPresetButton(), "Off");
    c.button ("savePreset", L::savePresetButton(), "Off");
    drawPresetRows (g, c);

    // The bottom tabs: the first selected, the second under the mouse.
    const char* tabs[] = { "tabMasterEnvelope", "tabModEnvelope1", "tabModEnvelope2", "tabLfo1", "tabLfo2" };

    for (int i = 0; i < 5; ++i)
        c.button (tabs[i], L::tabButton (i), i == 0 ? "On" : i == 1 ? "Over"
                                                                    : "Off");

    // Small knobs of the master envelope page, where its editor puts them.
    const auto page = L::tabPages();
    // The knob row starts 74% of the way down the tab page.
    const auto knobY = page.getY() + (int) ((float) page.getHeight() * 0.74f);

    // Four 50-pixel knobs, 80 pixels apart starting 30 in, at values 0.2, 0.4, 0.6 and 0.8.
    for (int i = 0; i < 4; ++i)
        c.frame ("smallKnobStrip", { page.getX() + 30 + 80 * i, knobY, 50, 50 }, 0.2f + 0.2f * (float) i);

    // The effect rack in its default order.
    const char* modules[] = { "rackAmp", "rackCompressor", "rackEqualiser", "rackChorus", "rackLowpassHighpass" };

    for (int effect = 0; effect < 5; ++effect)
    {
        const auto module = L::rackModule (effect);
        // Rack buttons and knobs are given relative to a module, so each one is moved by the
        // module's top-left corner.
        const auto origin = module.getPosition();
        c.whole (modules[effect], module);
        // Module 3 shows its switch off, module 1 under the mouse, and the rest on.
        c.button ("rackSwitch", L::rackSwitch() + origin, effect == 3 ? "Off" : effect == 1 ? "Over"
                                                                                            : "On");
        c.button ("rackUp", L::rackUpButton() + origin, "Off");
        c.button ("rackDown", L::rackDownButton() + origin, effect == 0 ? "Over" : "Off");

        // Knob values step by 0.23 from 0.15, giving 0.15, 0.38, 0.61 and 0.84 for a module's
        // first four knobs.
        auto value = 0.15f;

        for (auto knob : BackgroundArtwork::rackKnobs (effect))
        {
            // Module 2 uses the small knob strip; the other modules use the green effect knob
            // strip.
            c.frame (effect == 2 ? "smallKnobStrip" : "effectKnobStrip", knob + origin, value);
            value += 0.23f;
        }
    }

    return image;
}

juce::Image PreviewComposer::contactSheet (const std::vector<ImageGenerator::Picture>& pictures)
{
    constexpr int sheetWidth = 1600;
    constexpr int margin = 16;
    // Drawn on a fixed 2400-pixel-tall sheet and cropped to the used height at the end.
    juce::Image sheet (juce::Image::RGB, sheetWidth, 2400, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (ArtworkStyle::colour (ArtworkStyle::base));

    const auto label = ArtworkStyle::font (ArtworkStyle::Face::mono, 14.0f);
    int x = margin, y = margin, rowHeight = 0;

    for (auto& picture : pictures)
    {
        if (picture.name == "background")
            continue;

        // Strips show five frames across their range.
        const auto image = picture.image;
        // Strips are detected by shape. Vertical needs a height of at least 64 times the width
        // that is also a multiple of 128, which the 73 by 9344 knob meets. Horizontal needs a
        // width that is a multiple of 128 and at least 2304, which both meter strips meet.
        const auto vertical = image.getHeight() >= 128 * image.getWidth() / 2 && image.getHeight() % 128 == 0;
        const auto horizontal = image.getWidth() % 128 == 0 && image.getWidth() >= 128 * 18;
        // Strips show five frames, at indices 0, 31, 63, 95 and 127 from i * 127 / 4; every other
        // picture shows one.
        const auto frames = vertical || horizontal ? 5 : 1;
        const auto w = horizontal ? image.getWidth() / 128 : image.getWidth();
        const auto h = vertical ? image.getHeight() / 128 : image.getHeight();
        // Cells are at least 150 wide so that labels fit; the knob strip gives (73 + 6) * 5 = 395.
        // The 22 extra pixels of height hold the label, which starts 4 below the picture.
        const auto cellWidth = juce::jmax ((w + 6) * frames, 150);
        const auto cellHeight = h + 22;

        // Wraps when the cell would cross the right margin; the next row starts below the tallest
        // cell of this one plus the margin.
        if (x + cellWidth > sheetWidth - margin)
        {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }

        for (int i = 0; i < frames; ++i)
        {
            const auto index = frames == 1 ? 0 : i * 127 / (frames - 1);
            g.drawImage (image, x + i * (w + 6), y, w, h, horizontal ? index * w : 0, vertical ? index * h : 0, w, h);
        }

        g.setColour (ArtworkStyle::colour (ArtworkStyle::idle));
        g.setFont (label);
        g.drawText (picture.name, x, y + h + 4, cellWidth, 16, juce::Justification::topLeft, true);
        x += cellWidth + margin;
        rowHeight = juce::jmax (rowHeight, cellHeight);
    }

    // Crops to the last row's bottom plus the margin, but no taller than the sheet; createCopy
    // keeps the result from sharing the larger sheet's pixel data.
    return sheet.getClippedImage ({ sheetWidth, juce::jmin (sheet.getHeight(), y + rowHeight + margin) }).createCopy();
}

juce::Image PreviewComposer::scaled (const juce::Image& source, float scale)
{
    // Sizes round to the nearest pixel, e.g. scale 0.5 of 2000 gives 1000.
    const auto w = juce::roundToInt ((float) source.getWidth() * scale);
    const auto h = juce::roundToInt ((float) source.getHeight() * scale);
    juce::Image result (source.getFormat(), w, h, true, juce::SoftwareImageType());
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Draws the whole source into the new size at the origin with high-quality resampling, keeping
    // the source's pixel format.
    g.drawImage (source, { (float) w, (float) h });
    return result;
}
