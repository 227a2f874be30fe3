#include "resources/generator/ImageGenerator.h"
#include "ui/toolkit/ProductImages.h"

#include "VorluneBinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using quillon::ProductImages;

namespace
{

enum class Frames
{
    single,
    vertical,  // stacked top to bottom
    horizontal // side by side, left to right
};

struct Listed
{
    std::vector<const char*> names; // one picture, or a button's on, off and over
    int width, height, frames;
    Frames layout;
};

Listed one (const char* name, int width, int height, int frames = 1, Frames layout = Frames::single)
{
    return { { name }, width, height, frames, layout };
}

Listed set (const ProductImages::SetNames& names, int width, int height)
{
    return { { names.on, names.off, names.over }, width, height, 1, Frames::single };
}

// Every picture the interface uses, at the size, frame count and orientation its users expect.
const std::vector<Listed> listed {
    // Main window
    one (ProductImages::background, 2048, 1229),
    one (ProductImages::knobStrip, 73, 9344, 128, Frames::vertical),
    one (ProductImages::meterStrip, 2304, 224, 128, Frames::horizontal),
    one (ProductImages::reductionStrip, 2432, 86, 128, Frames::horizontal),
    set (ProductImages::power, 34, 32),
    set (ProductImages::sampleBypassFx, 208, 42),
    set (ProductImages::subBypassFx, 208, 42),
    set (ProductImages::followPitch, 208, 42),
    set (ProductImages::fat, 208, 42),
    set (ProductImages::velocity, 64, 64),
    set (ProductImages::exportBank, 116, 44),
    set (ProductImages::openFolder, 116, 44),
    set (ProductImages::importBank, 98, 44),
    set (ProductImages::settings, 76, 44),
    one (ProductImages::starIcon, 13, 12),
    one (ProductImages::effectKnobStrip, 73, 9344, 128, Frames::vertical),
    // Info screen
    one (ProductImages::productLogo, 717, 145),
    // Bottom tabs and the small knobs of their pages, the sequencer editor and the equaliser
    set (ProductImages::tabs[0], 169, 42),
    set (ProductImages::tabs[1], 168, 42),
    set (ProductImages::tabs[2], 168, 42),
    set (ProductImages::tabs[3], 168, 42),
    set (ProductImages::tabs[4], 168, 42),
    one (ProductImages::smallKnobStrip, 36, 4608, 128, Frames::vertical),
    // Sequencer strip
    set (ProductImages::sequencerSwitch, 46, 44),
    set (ProductImages::sequencerLoad, 80, 32),
    set (ProductImages::sequencerPrevious, 32, 32),
    set (ProductImages::sequencerNext, 32, 32),
    // Preset browser
    set (ProductImages::createBank, 100, 44),
    set (ProductImages::browserPrevious, 48, 44),
    set (ProductImages::browserNext, 48, 44),
    set (ProductImages::savePreset, 116, 44),
    // Effect rack
    set (ProductImages::rackSwitch, 34, 34),
    set (ProductImages::rackUp, 20, 20),
    set (ProductImages::rackDown, 20, 20),
    one (ProductImages::rackBackgrounds[0], 449, 228),
    one (ProductImages::rackBackgrounds[1], 449, 251),
    one (ProductImages::rackBackgrounds[2], 449, 246),
    one (ProductImages::rackBackgrounds[3], 449, 207),
    one (ProductImages::rackBackgrounds[4], 449, 220),
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

juce::Image frameOf (const juce::Image& strip, int frame, bool vertical)
{
    const auto w = vertical ? strip.getWidth() : strip.getWidth() / 128;
    const auto h = vertical ? strip.getHeight() / 128 : strip.getHeight();
    return strip.getClippedImage (vertical ? juce::Rectangle<int> (0, frame * h, w, h) : juce::Rectangle<int> (frame * w, 0, w, h));
}

/** Clockwise angle from twelve o'clock, in degrees, of the bright pointer near the knob's centre. */
double pointerAngle (const juce::Image& frame)
{
    const auto size = frame.getWidth();
    const auto centre = size * 0.5;
    double sumX = 0.0, sumY = 0.0;

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto dx = x + 0.5 - centre;
            const auto dy = y + 0.5 - centre;
            const auto r = std::hypot (dx, dy) / size;
            const auto pixel = frame.getPixelAt (x, y);
            const auto weight = (double) pixel.getBrightness() - 0.6;

            if (r > 0.1 && r < 0.24 && pixel.getAlpha() > 128 && weight > 0.0)
            {
                sumX += dx * weight;
                sumY += dy * weight;
            }
        }
    }

    return juce::radiansToDegrees (std::atan2 (sumX, -sumY));
}

/** Rows of the frame's centre column lit by the meter's bar. */
std::vector<bool> litRows (const juce::Image& frame)
{
    std::vector<bool> rows ((size_t) frame.getHeight());

    for (int y = 0; y < frame.getHeight(); ++y)
    {
        const auto pixel = frame.getPixelAt (frame.getWidth() / 2, y);
        rows[(size_t) y] = pixel.getBrightness() > 0.45f && pixel.getSaturation() > 0.2f;
    }

    return rows;
}

int count (const std::vector<bool>& rows)
{
    return (int) std::count (rows.begin(), rows.end(), true);
}

} // namespace

//==============================================================================
TEST (Images, EveryPictureIsEmbeddedAtItsListedSizeAndFrames)
{
    for (auto& entry : listed)
    {
        std::vector<juce::Image> states;

        for (auto* name : entry.names)
        {
            SCOPED_TRACE (name);
            const auto image = ProductImages::get (name);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), entry.width);
            EXPECT_EQ (image.getHeight(), entry.height);

            // Each frame, cut along the strip's orientation, shows something and moves on from the last.
            if (entry.layout != Frames::single)
            {
                const auto vertical = entry.layout == Frames::vertical;
                auto previous = frameOf (image, 0, vertical);
                EXPECT_FALSE (samePixels (previous, juce::Image (previous.getFormat(), previous.getWidth(), previous.getHeight(), true)));

                for (int frame = 1; frame < entry.frames; ++frame)
                {
                    const auto next = frameOf (image, frame, vertical);
                    EXPECT_FALSE (samePixels (previous, next)) << "frame " << frame << " repeats the one before";
                    previous = next;
                }
            }

            states.push_back (image);
        }

        // A button whose hover or on picture repeats another shows no change of state.
        for (size_t i = 0; i < states.size(); ++i)
            for (size_t j = i + 1; j < states.size(); ++j)
                EXPECT_FALSE (samePixels (states[i], states[j])) << entry.names[i] << " repeats " << entry.names[j];
    }
}

TEST (Images, NothingIsEmbeddedThatIsNotListed)
{
    std::set<juce::String> names;

    for (auto& entry : listed)
        for (auto* name : entry.names)
            EXPECT_TRUE (names.insert (name).second) << name << " is listed twice";

    const auto embedded = ProductImages::allNames();
    EXPECT_EQ ((size_t) embedded.size(), names.size());

    for (auto& name : embedded)
        EXPECT_EQ (names.count (name), 1u) << name << " is embedded but not listed";
}

TEST (Images, EachPictureIsDecodedOnceAndShared)
{
    const auto first = ProductImages::get (ProductImages::knobStrip);
    const auto second = ProductImages::get (ProductImages::knobStrip);
    EXPECT_EQ (first.getPixelData(), second.getPixelData());

    const auto set = ProductImages::get (ProductImages::power);
    EXPECT_EQ (set.on.getPixelData(), ProductImages::get (ProductImages::power.on).getPixelData());

    EXPECT_FALSE (ProductImages::get ("noSuchPicture_png").isValid());
}

// Frame k of every knob strip points at the rotary start plus k/127 of the rotary range (JUCE's
// default, 1.2 pi to 2.8 pi clockwise from twelve o'clock), so a knob shows its value truly.
TEST (Images, KnobFramesTurnFromTheRotaryStartToTheRotaryEnd)
{
    for (auto* name : { ProductImages::knobStrip, ProductImages::effectKnobStrip, ProductImages::smallKnobStrip })
    {
        SCOPED_TRACE (name);
        const auto strip = ProductImages::get (name);

        for (int frame = 0; frame < 128; ++frame)
        {
            const auto expected = -144.0 + 288.0 * frame / 127.0;
            EXPECT_NEAR (pointerAngle (frameOf (strip, frame, true)), expected, 3.0) << "frame " << frame;
        }
    }
}

// The output meters rise from the bottom and the reduction meter hangs from the top; both are
// empty at frame 0, full at frame 127 and lit in proportion to the frame in between.
TEST (Images, MeterFramesFillInProportionToTheFrame)
{
    for (auto [name, hangsFromTop] : { std::pair<const char*, bool> { ProductImages::meterStrip, false },
                                       std::pair<const char*, bool> { ProductImages::reductionStrip, true } })
    {
        SCOPED_TRACE (name);
        const auto strip = ProductImages::get (name);
        const auto full = count (litRows (frameOf (strip, 127, false)));
        EXPECT_GT (full, strip.getHeight() * 9 / 10);
        EXPECT_EQ (count (litRows (frameOf (strip, 0, false))), 0);

        int previous = 0;

        for (int frame = 1; frame < 128; ++frame)
        {
            const auto rows = litRows (frameOf (strip, frame, false));
            const auto lit = count (rows);
            EXPECT_GE (lit, previous) << "frame " << frame;
            EXPECT_NEAR (lit, full * frame / 127.0, 1.5) << "frame " << frame;
            previous = lit;

            // The bar grows from its own end: that end is lit whenever anything is.
            const auto firstLit = std::find (rows.begin(), rows.end(), true) - rows.begin();
            const auto lastLit = rows.rend() - std::find (rows.rbegin(), rows.rend(), true) - 1;

            if (lit > 0 && hangsFromTop)
            {
                EXPECT_LT (firstLit, 5) << "frame " << frame;
            }
            else if (lit > 0)
            {
                EXPECT_GT (lastLit, strip.getHeight() - 6) << "frame " << frame;
            }
        }
    }
}

// The generator still draws exactly the committed pictures: they are ours and never drift from
// the code. A failure after a deliberate change means: run VorluneImages --out resources/images.
TEST (Images, TheGeneratorReproducesEveryEmbeddedPictureByteForByte)
{
    const auto pictures = ImageGenerator::drawAll();
    EXPECT_EQ ((int) pictures.size(), VorluneBinaryData::namedResourceListSize);

    for (auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        int size = 0;
        const auto* data = VorluneBinaryData::getNamedResource ((picture.name + "_png").toRawUTF8(), size);
        ASSERT_NE (data, nullptr);

        const auto drawn = ImageGenerator::encodePng (picture.image);
        EXPECT_TRUE (drawn.matches (data, (size_t) size));
    }
}
