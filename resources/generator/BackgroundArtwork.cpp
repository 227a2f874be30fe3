/*
 * Paints the fixed backgrounds behind the interface as opaque images: one for the main window and
 * one for each effect rack module. Positions come from WindowLayout and rackKnobs. Almost all text
 * goes through CaptionSheet, which throws when a line would leave the image or overlap a control's
 * box, so a layout change that collides with the artwork fails during generation. Each picture is
 * built back to front: base fill, panels, dividers, wells, titles and captions, then scale marks
 * and logos.
 */
#include "BackgroundArtwork.h"

#include "ArtworkStyle.h"
#include "ControlArtwork.h"
#include "WindowLayout.h"

#include <cmath>
#include <stdexcept>

namespace
{

using Style = ArtworkStyle;
using Box = juce::Rectangle<int>;

// titleHeight is both the tallest size fittedFont tries for a title and the height of the title's
// box.
constexpr float titleHeight = 30.0f;
constexpr float captionHeight = 24.0f;
// The space between a control's bottom edge and the first line of its caption.
constexpr float captionGap = 3.0f;

/** Draws captions and refuses any that would leave the picture or lie under a control. */
class CaptionSheet
{
public:
    // picture is the image's own bounds and controls are the boxes that no text may overlap.
    CaptionSheet (juce::Graphics& graphics, Box pictureBounds, juce::Array<Box> controlBounds)
        : g (graphics), picture (pictureBounds.toFloat()), controls (std::move (controlBounds))
    {
    }

    /** One line of text placed in the area with the justification. */
    void text (const juce::String& line, juce::Rectangle<float> area, const juce::Font& font, juce::Colour colour,
               juce::Justification justification)
    {
        // The checked box is the measured text width by the font height, centred in area, then
        // moved to the area's left or right edge for those justifications, matching where drawText
        // places the line horizontally.
        const auto width = Style::textWidth (font, line);
        const auto ink = juce::Rectangle<float> (width, font.getHeight()).withCentre (area.getCentre());
        auto placed = ink;

        if (justification.testFlags (juce::Justification::left))
            placed.setX (area.getX());
        else if (justification.testFlags (juce::Justification::right))
            placed.setX (area.getRight() - width);

        // The check runs before drawing, so a line that throws leaves nothing on the image.
        check (line, placed);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (line, area, justification, false);
    }

    /** A caption of one or more lines centred under a control. */
    void under (Box control, const juce::StringArray& lines, float shift = 0.0f)
    {
        const auto font = Style::font (Style::Face::sans, captionHeight);
        // Lines stack downward from captionGap below the control, one captionHeight each; a
        // control ending at y 200 puts two lines at 203 and 227.
        auto top = (float) control.getBottom() + captionGap;

        for (auto& line : lines)
        {
            // The area is 160 px wider than the control, 80 px on each side, and moved by shift.
            // Only the measured text is checked against neighbours, not this whole area.
            const auto area = juce::Rectangle<float> ((float) control.getX() - 80.0f + shift, top,
                                                      (float) control.getWidth() + 160.0f, captionHeight);
            text (line, area, font, Style::colour (Style::secondary), juce::Justification::centred);
            top += captionHeight;
        }
    }

    /** A panel title, vertically centred on the given line. */
    void title (const juce::String& name, float left, float centreY, float maxWidth = 400.0f)
    {
        // Titles shrink from 30 px to 18 px to fit maxWidth and are never narrowed horizontally,
        // because fittedFont's minimum scale defaults to 1.
        const auto font = Style::fittedFont (Style::Face::sansBold, name, maxWidth, titleHeight, 18.0f);
        text (name, { left, centreY - titleHeight * 0.5f, maxWidth, titleHeight }, font, Style::colour (Style::accent),
              juce::Justification::centredLeft);
    }

private:
    void check (const juce::String& line, juce::Rectangle<float> ink) const
    {
        // The text must lie wholly inside the picture, and any overlap with a control's box
        // throws.
        if (! picture.contains (ink))
            throw std::runtime_error ("caption leaves the picture: " + line.toStdString());

        for (auto& control : controls)
            if (control.toFloat().intersects (ink))
                throw std::runtime_error ("caption lies under a control: " + line.toStdString());
    }

    juce::Graphics& g;
    juce::Rectangle<float> picture;
    juce::Array<Box> controls;
};

juce::Rectangle<float> around (Box box, float margin)
{
    return box.toFloat().expanded (margin);
}

juce::Image opaque (int width, int height)
{
    // An RGB image has no alpha channel, so the picture is opaque; it starts out cleared to black.
    return juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
}

//==============================================================================
void drawDivider (juce::Graphics& g, float y, float left, float right)
{
    // A dark 1 px line with a faint light line below it reads as an engraved groove.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (left, y, right - left, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (left, y + 1.0f, right - left, 1.0f);
}

/** Level marks between the output meters: linear amplitude, as the meters show it. */
void drawMeterScale (juce::Graphics& g, CaptionSheet& sheet)
{
    const auto left = WindowLayout::of ("leftMeter");
    const auto right = WindowLayout::of ("rightMeter");
    const auto top = (float) left.getY() + 3.0f;
    const auto span = (float) left.getHeight() - 6.0f;
    const auto font = Style::font (Style::Face::mono, 20.0f);

    for (auto decibels : { 0, -3, -6, -12, -18 })
    {
        // Marks are placed by linear amplitude measured down from the top. 0 dB sits at the top,
        // -6 dB (about 0.501) roughly half way down, and -18 dB (about 0.126) roughly 87% of the
        // way down.
        const auto y = top + span * (1.0f - std::pow (10.0f, (float) decibels / 20.0f));
        g.setColour (Style::colour (Style::idle));
        // Ticks sit on the inner side of each meter, 4 px clear of it.
        g.fillRect ((float) left.getRight() + 4.0f, y - 0.75f, 12.0f, 1.5f);
        g.fillRect ((float) right.getX() - 16.0f, y - 0.75f, 12.0f, 1.5f);

        const auto label = decibels == 0 ? juce::String ("0") : juce::String (decibels);
        // Each label is centred between the meters with 18 px clear on each side, in a 22 px box
        // centred on its tick.
        sheet.text (label, { (float) left.getRight() + 18.0f, y - 11.0f, (float) (right.getX() - left.getRight()) - 36.0f, 22.0f },
                    font, Style::colour (Style::idle), juce::Justification::centred);
    }
}

/** Marks every 3 dB beside the hanging reduction bar. */
void drawReductionScale (juce::Graphics& g)
{
    const auto meter = WindowLayout::of ("reductionMeter");
    const auto top = (float) meter.getY() + 3.0f;
    const auto span = (float) meter.getHeight() - 6.0f;

    for (int step = 0; step <= 4; ++step)
    {
        // Five marks at quarters of the bar's span inside 3 px insets. Even steps are longer (7 px
        // against 4 px) and reach 10 px out from the meter instead of 7.
        const auto y = top + span * (float) step / 4.0f;
        g.setColour (Style::colour (Style::idle));
        g.fillRect ((float) meter.getX() - (step % 2 == 0 ? 10.0f : 7.0f), y - 0.75f, step % 2 == 0 ? 7.0f : 4.0f, 1.5f);
    }
}

void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Insets the body by 8% of the width and 20% of the height. The outline traces a raised tab at
    // the upper left, then the body, and a line at 42% of the body's height crosses it.
    const auto body = area.reduced (area.getWidth() * 0.08f, area.getHeight() * 0.2f);
    juce::Path folder;
    folder.startNewSubPath (body.getX(), body.getY() + body.getHeight() * 0.12f);
    folder.lineTo (body.getX() + body.getWidth() * 0.38f, body.getY() + body.getHeight() * 0.12f);
    folder.lineTo (body.getX() + body.getWidth() * 0.48f, body.getY() + body.getHeight() * 0.26f);
    folder.lineTo (body.getRight(), body.getY() + body.getHeight() * 0.26f);
    folder.lineTo (body.getRight(), body.getBottom());
    folder.lineTo (body.getX(), body.getBottom());
    folder.closeSubPath();
    g.setColour (Style::colour (Style::idle));
    g.strokePath (folder, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawLine (body.getX(), body.getY() + body.getHeight() * 0.42f, body.getRight(), body.getY() + body.getHeight() * 0.42f,
                2.0f);
}

//==============================================================================
juce::Array<Box> rackControls (int effectIndex)
{
    // The list a module's captions must avoid: its switch, both order buttons and its knobs, plus
    // the equaliser display for effect 2.
    juce::Array<Box> controls { WindowLayout::rackSwitch(), WindowLayout::rackUpButton(), WindowLayout::rackDownButton() };
    controls.addArray (BackgroundArtwork::rackKnobs (effectIndex));

    if (effectIndex == 2)
        controls.add (BackgroundArtwork::equaliserDisplay());

    return controls;
}

/** A heading over a group of knobs, with rules running out to the group's edges. */
void drawGroupHeading (juce::Graphics& g, CaptionSheet& sheet, const juce::String& heading, Box first, Box last, float y)
{
    const auto font = Style::font (Style::Face::sansBold, 20.0f);
    const auto left = (float) first.getX() + 4.0f;
    const auto right = (float) last.getRight() - 4.0f;
    const auto centre = (left + right) * 0.5f;
    // The rules stop 10 px short of the heading text on each side, and 8 px uprights at both ends
    // bracket the knob group.
    const auto half = Style::textWidth (font, heading) * 0.5f + 10.0f;

    g.setColour (Style::colour (Style::rackGreen).withAlpha (0.7f));
    g.fillRect (left, y - 0.75f, centre - half - left, 1.5f);
    g.fillRect (centre + half, y - 0.75f, right - centre - half, 1.5f);
    g.fillRect (left, y - 0.75f, 1.5f, 8.0f);
    g.fillRect (right - 1.5f, y - 0.75f, 1.5f, 8.0f);
    sheet.text (heading, { left, y - 12.0f, right - left, 24.0f }, font, Style::colour (Style::rackGreen),
                juce::Justification::centred);
}

} // namespace

//==============================================================================
juce::Image BackgroundArtwork::mainWindow()
{
    using L = WindowLayout;

    auto image = opaque (L::width, L::height);
    juce::Graphics g (image);
    // The sheet receives the whole window and every control WindowLayout lists, so each title and
    // caption below is checked against all of them.
    CaptionSheet sheet (g, { L::width, L::height }, L::controls());

    g.fillAll (Style::colour (Style::base));

    // Panels, back to front.
    const auto browser = juce::Rectangle<float> (2.0f, 2.0f, 362.0f, 1142.0f);
    const auto footer = juce::Rectangle<float> (2.0f, 1148.0f, 362.0f, 79.0f);
    const auto sequencer = juce::Rectangle<float> (368.0f, 8.0f, 853.0f, 64.0f);
    const auto sampler = juce::Rectangle<float> (368.0f, 76.0f, 425.0f, 389.0f);
    const auto sub = juce::Rectangle<float> (797.0f, 76.0f, 424.0f, 389.0f);
    const auto oscillators = juce::Rectangle<float> (368.0f, 469.0f, 425.0f, 354.0f);
    const auto filter = juce::Rectangle<float> (797.0f, 469.0f, 424.0f, 354.0f);
    // The pages panel follows the tab pages' box from WindowLayout and extends one pixel beyond it
    // above and below.
    const auto pages = juce::Rectangle<float> (372.0f, (float) L::tabPages().getY() - 1.0f, 848.0f,
                                               (float) (L::tabPages().getBottom() - L::tabPages().getY()) + 2.0f);
    const auto master = juce::Rectangle<float> (1675.0f, 8.0f, 371.0f, 688.0f);
    const auto slide = juce::Rectangle<float> (1675.0f, 700.0f, 371.0f, 240.0f);
    const auto sidechain = juce::Rectangle<float> (1675.0f, 944.0f, 371.0f, 200.0f);

    // Panels are drawn in list order, so a later panel paints over an earlier one wherever they
    // meet.
    for (auto panel : { browser, footer, sequencer, sampler, sub, oscillators, filter, pages, master, slide, sidechain })
        Style::drawPanel (g, panel);

    drawDivider (g, 644.0f, oscillators.getX() + 12.0f, oscillators.getRight() - 12.0f);
    drawDivider (g, 496.0f, master.getX() + 16.0f, master.getRight() - 16.0f);

    // The effect rack covers its column completely; the base shows only between its modules.
    g.setColour (juce::Colours::black);
    g.fillRect (L::effectRack());

    // Wells under the components that draw themselves without a frame.
    for (auto box : { L::bankNameEditor(), L::bankCombo(), L::presetNameEditor() })
        Style::drawWell (g, around (box, 2.0f));

    // Each well is 2 px larger than its control so the recess shows around it; the sample loader
    // and the filter display get a rounder 8 px corner.
    Style::drawWell (g, around (L::presetList(), 2.0f));
    Style::drawWell (g, around (L::sequencerMiniDisplay(), 2.0f));
    Style::drawWell (g, around (L::of ("sampleLoaderButton"), 2.0f), 8.0f);
    Style::drawWell (g, around (L::of ("osc1WaveSelector"), 2.0f));
    Style::drawWell (g, around (L::of ("osc2WaveSelector"), 2.0f));
    Style::drawWell (g, around (L::of ("filterDisplay"), 2.0f), 8.0f);
    Style::drawWell (g, around (L::of ("pitchBendRangeSlider"), 2.0f));
    Style::drawWell (g, around (L::of ("slideCurveSlider"), 2.0f));

    //==============================================================================
    // Titles: beside the power switch where a panel has one.
    const auto besideSwitch = [] (Box button) { return (float) button.getRight() + 10.0f; };
    const auto middleOf = [] (Box button) { return (float) button.getCentreY(); };

    // Each title starts 10 px right of its power switch and is centred on the switch's height.
    sheet.title ("Sampler", besideSwitch (L::of ("sampleOnButton")), middleOf (L::of ("sampleOnButton")));
    sheet.title ("Sub Osc", besideSwitch (L::of ("subOnButton")), middleOf (L::of ("subOnButton")));
    sheet.title ("Osc 1", besideSwitch (L::of ("osc1OnButton")), middleOf (L::of ("osc1OnButton")));
    sheet.title ("Osc 2", besideSwitch (L::of ("osc2OnButton")), middleOf (L::of ("osc2OnButton")));
    // The filter has no switch, so its title uses the Osc 1 switch's height and lines up with the
    // oscillator titles on the same row.
    sheet.title ("Filter", filter.getX() + 14.0f, middleOf (L::of ("osc1OnButton")));
    sheet.title ("Sidechain", besideSwitch (L::of ("sideOnButton")), middleOf (L::of ("sideOnButton")));
    sheet.title ("Master", master.getX() + 16.0f, 36.0f);
    sheet.title ("Slide", slide.getX() + 16.0f, slide.getY() + 24.0f);

    // The strip is transparent left of its switch: the title fits there and nothing covers it.
    {
        // The area runs from 6 px inside the sequencer panel to 4 px before the on-button and
        // takes the strip's height.
        const auto area = juce::Rectangle<float> (sequencer.getX() + 6.0f, (float) L::sequencerStrip().getY(),
                                                  (float) (L::sequencerOnButton().getX() - 4) - sequencer.getX() - 6.0f,
                                                  (float) L::sequencerStrip().getHeight());
        // This title is drawn directly rather than through the sheet, so no overlap check runs on
        // it. It may narrow to 75% width at heights from 24 px down to 18 px.
        g.setFont (Style::fittedFont (Style::Face::sansBold, "Sequencer", area.getWidth(), 24.0f, 18.0f, 0.75f));
        g.setColour (Style::colour (Style::accent));
        g.drawText ("Sequencer", area, juce::Justification::centredLeft, false);
    }

    //==============================================================================
    // The captions the window's table gives its controls, under each; a text switch shows its own.
    for (auto& row : MainWindowLayout::getRows())
        if (row.caption.text != nullptr && row.kind != L::Kind::textToggle)
            sheet.under (row.bounds, row.caption.getLines(), (float) row.caption.shift);

    drawMeterScale (g, sheet);
    drawReductionScale (g);

    //==============================================================================
    // The preset browser's own labels.
    drawFolderIcon (g, { 12.0f, 84.0f, 36.0f, 36.0f });
    sheet.text ("Presets", { 16.0f, 128.0f, 200.0f, 36.0f }, Style::font (Style::Face::sansBold, 26.0f),
                Style::colour (Style::secondary), juce::Justification::centredLeft);

    // The maker's mark under the web link, the product's name at the lower right.
    ControlArtwork::drawMakerMark (g, L::of ("websiteLink").toFloat());
    // The logo fills the master column's width less 12 px on each side, in a 66 px band near the
    // bottom of the window.
    ControlArtwork::drawProductLogo (g, { master.getX() + 12.0f, 1154.0f, master.getWidth() - 24.0f, 66.0f });

    return image;
}

//==============================================================================
juce::Array<juce::Rectangle<int>> BackgroundArtwork::rackKnobs (int effectIndex)
{
    const auto row = [] (int y) {
        // Four 73 px knobs spaced 107 px apart, starting at x 24.
        return juce::Array<Box> { Box (24, y, 73, 73), Box (131, y, 73, 73), Box (238, y, 73, 73), Box (345, y, 73, 73) };
    };

    // Any index without a case, including those past 4, gets no knobs, and rackModule then places
    // no knob captions.
    switch (effectIndex)
    {
        case 0:
            return { Box (111, 88, 73, 73), Box (265, 88, 73, 73) };
        case 1:
            return row (96);
        case 2:
            // The equaliser's three small 36 px knobs stack in one column, 58 px apart.
            return { Box (364, 67, 36, 36), Box (364, 125, 36, 36), Box (364, 183, 36, 36) };
        case 3:
            return row (81);
        case 4:
            return row (82);
        default:
            break;
    }

    return {};
}

juce::Image BackgroundArtwork::rackModule (int effectIndex)
{
    // effectIndex indexes rackModuleHeights and the titles array directly, so it must be one of
    // the five effects, 0 to 4.
    const auto height = WindowLayout::rackModuleHeights[effectIndex];
    auto image = opaque (rackModuleWidth, height);
    juce::Graphics g (image);
    CaptionSheet sheet (g, { rackModuleWidth, height }, rackControls (effectIndex));

    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) rackModuleWidth, (float) height);
    g.fillAll (juce::Colours::black);
    // The panel is inset 2 px horizontally and 1.5 px vertically, so the black fill shows as a gap
    // between stacked modules.
    Style::drawPanel (g, area.reduced (2.0f, 1.5f), 8.0f);

    // Header band with the module's switch, title and order arrows.
    const auto header = area.reduced (3.0f, 2.5f).withHeight (42.0f);
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRoundedRectangle (header, 6.0f);
    drawDivider (g, header.getBottom() + 1.0f, header.getX() + 6.0f, header.getRight() - 6.0f);
    Style::drawWell (g, around (WindowLayout::rackSwitch(), 2.0f));
    // A single well surrounds both order buttons together.
    Style::drawWell (g, WindowLayout::rackUpButton().getUnion (WindowLayout::rackDownButton()).toFloat().expanded (1.0f, 1.0f),
                     4.0f);

    const char* titles[] = { "Overdrive / Distortion", "Compressor", "Eq", "Chorus", "Filter" };
    const auto titleLeft = (float) WindowLayout::rackSwitch().getRight() + 12.0f;
    const auto titleFont = Style::font (Style::Face::sansBold, 26.0f);
    sheet.text (titles[effectIndex], { titleLeft, 3.0f, 360.0f, 36.0f }, titleFont, Style::colour (Style::secondary),
                juce::Justification::centredLeft);

    const auto knobs = rackKnobs (effectIndex);

    switch (effectIndex)
    {
        case 0:
            sheet.under (knobs[0], { "Overdrive" });
            sheet.under (knobs[1], { "Distortion" });
            break;

        case 1:
            sheet.under (knobs[0], { "Threshold" });
            sheet.under (knobs[1], { "Attack" });
            sheet.under (knobs[2], { "Release" });
            sheet.under (knobs[3], { "Makeup", "Gain" });
            break;

        case 2:
        {
            Style::drawWell (g, around (equaliserDisplay(), 2.0f));

            // Band numbers in the colours the equaliser gives its width knobs.
            auto bandColour = juce::Colour (0xffffa500);
            const auto numberFont = Style::font (Style::Face::sansBold, 22.0f);

            // Each number sits in a 20 px column to the right of its knob, and the hue turns by a
            // tenth of the colour wheel for each following band.
            for (int band = 0; band < knobs.size(); ++band)
            {
                const auto knob = knobs[band];
                sheet.text (juce::String (band + 1), { (float) knob.getRight() + 4.0f, (float) knob.getY(), 20.0f, (float) knob.getHeight() },
                            numberFont, bandColour, juce::Justification::centred);
                bandColour = bandColour.withRotatedHue (0.1f);
            }

            const auto bandwidthFont = Style::font (Style::Face::sans, 20.0f);
            // Bandwidth sits just below the last knob, right-aligned in a box that reaches x 446.
            sheet.text ("Bandwidth", { 300.0f, (float) knobs.getLast().getBottom() + 2.0f, 146.0f, 22.0f }, bandwidthFont,
                        Style::colour (Style::secondary), juce::Justification::centredRight);
            break;
        }

        case 3:
            sheet.under (knobs[0], { "Lowpass" });
            sheet.under (knobs[1], { "Rate" });
            sheet.under (knobs[2], { "Depth" });
            sheet.under (knobs[3], { "Mix" });
            break;

        case 4:
            // Both headings sit at y 62, so the two pairs of knobs read as separate Highpass and
            // Lowpass groups.
            drawGroupHeading (g, sheet, "Highpass", knobs[0], knobs[1], 62.0f);
            drawGroupHeading (g, sheet, "Lowpass", knobs[2], knobs[3], 62.0f);
            sheet.under (knobs[0], { "Cutoff" });
            sheet.under (knobs[1], { "Resonance" });
            sheet.under (knobs[2], { "Cutoff" });
            sheet.under (knobs[3], { "Resonance" });
            break;

        default:
            break;
    }

    return image;
}
