/*
 * Draws each interface picture through ControlArtwork and BackgroundArtwork and collects them as
 * name and image pairs, in the order the calls are made. A button set enters as three pictures
 * whose names add On, Off and Over to a stem, so a caller can rebuild any state's name from stem
 * plus suffix. Callers then search the list by name or encode each image as PNG; nothing is kept
 * between calls.
 */
#include "ImageGenerator.h"

#include "ArtworkStyle.h"
#include "BackgroundArtwork.h"
#include "ControlArtwork.h"

namespace
{

using Look = ControlArtwork::Look;

// Pushes the three states in the fixed order on, off, over, e.g. stem "power" gives "powerOn",
// "powerOff" and "powerOver".
void addSet (std::vector<ImageGenerator::Picture>& pictures, const juce::String& stem, ControlArtwork::ButtonSet set)
{
    pictures.push_back ({ stem + "On", set.on });
    pictures.push_back ({ stem + "Off", set.off });
    pictures.push_back ({ stem + "Over", set.over });
}

} // namespace

std::vector<ImageGenerator::Picture> ImageGenerator::drawAll()
{
    // Called before the first picture is drawn, so every caption below is drawn with the required
    // fonts.
    ArtworkStyle::requireFonts();

    const auto accent = ArtworkStyle::colour (ArtworkStyle::accent);
    std::vector<Picture> pictures;

    // The main window.
    pictures.push_back ({ "background", BackgroundArtwork::mainWindow() });
    // The 73-pixel knob has a value arc in the accent colour; the 36-pixel small knob further down
    // has none, so its pointer carries the colour instead.
    pictures.push_back ({ "knobStrip", ControlArtwork::knobStrip (73, accent, true) });
    pictures.push_back ({ "meterStrip", ControlArtwork::meterStrip (18, 224, false) });
    pictures.push_back ({ "reductionStrip", ControlArtwork::meterStrip (19, 86, true) });
    addSet (pictures, "power", ControlArtwork::powerSet (34, 32, Look::lit));
    // Both bypass switches are drawn from identical arguments so that each control has a resource
    // under its own name.
    addSet (pictures, "sampleBypassFx", ControlArtwork::captionSet (208, 42, "Bypass FX", Look::underline, 24.0f));
    addSet (pictures, "subBypassFx", ControlArtwork::captionSet (208, 42, "Bypass FX", Look::underline, 24.0f));
    addSet (pictures, "followPitch", ControlArtwork::captionSet (208, 42, "Follow Pitch", Look::underline, 24.0f));
    addSet (pictures, "fat", ControlArtwork::captionSet (208, 42, "Fat", Look::underline, 24.0f));
    addSet (pictures, "velocity", ControlArtwork::velocitySet (64));
    addSet (pictures, "exportBank", ControlArtwork::captionSet (116, 44, "Export Bank", Look::underline, 21.0f));
    addSet (pictures, "openFolder", ControlArtwork::captionSet (116, 44, "Open Folder", Look::underline, 21.0f));
    addSet (pictures, "importBank", ControlArtwork::captionSet (98, 44, "Import Bank", Look::underline, 21.0f));
    addSet (pictures, "settings", ControlArtwork::captionSet (76, 44, "Settings", Look::underline, 21.0f));
    pictures.push_back ({ "starIcon", ControlArtwork::starIcon (13, 12) });
    // Same size and arc as knobStrip, but in the rack green for the effect modules.
    pictures.push_back ({ "effectKnobStrip", ControlArtwork::knobStrip (73, ArtworkStyle::colour (ArtworkStyle::rackGreen), true) });

    // The info screen.
    pictures.push_back ({ "productLogo", ControlArtwork::productLogo (717, 145) });

    // The bottom tabs and the small knobs of the envelope, LFO, destination and sequencer pages.
    addSet (pictures, "tabMasterEnvelope", ControlArtwork::tabSet (169, 42, "Master Env"));
    addSet (pictures, "tabModEnvelope1", ControlArtwork::tabSet (168, 42, "Mod Env 1"));
    addSet (pictures, "tabModEnvelope2", ControlArtwork::tabSet (168, 42, "Mod Env 2"));
    addSet (pictures, "tabLfo1", ControlArtwork::tabSet (168, 42, "LFO 1"));
    addSet (pictures, "tabLfo2", ControlArtwork::tabSet (168, 42, "LFO 2"));
    pictures.push_back ({ "smallKnobStrip", ControlArtwork::knobStrip (36, accent, false) });

    // The sequencer strip.
    addSet (pictures, "sequencerSwitch", ControlArtwork::powerSet (46, 44, Look::lit));
    addSet (pictures, "sequencerLoad", ControlArtwork::captionSet (80, 32, "Load", Look::lit, 22.0f));
    addSet (pictures, "sequencerPrevious", ControlArtwork::arrowSet (32, 32, 3, Look::lit));
    addSet (pictures, "sequencerNext", ControlArtwork::arrowSet (32, 32, 1, Look::lit));

    // The preset browser.
    addSet (pictures, "createBank", ControlArtwork::captionSet (100, 44, "Create Bank", Look::browser, 21.0f));
    addSet (pictures, "browserPrevious", ControlArtwork::arrowSet (48, 44, 3, Look::browser));
    addSet (pictures, "browserNext", ControlArtwork::arrowSet (48, 44, 1, Look::browser));
    addSet (pictures, "savePreset", ControlArtwork::captionSet (116, 44, "Save Preset", Look::browser, 21.0f));

    // The effect rack.
    addSet (pictures, "rackSwitch", ControlArtwork::powerSet (34, 34, Look::rack));
    addSet (pictures, "rackUp", ControlArtwork::rackArrowSet (20, 0));
    addSet (pictures, "rackDown", ControlArtwork::rackArrowSet (20, 2));
    // The position of each name must match the effect index passed to rackModule, and
    // PreviewComposer looks these names up in the same order.
    const char* modules[] = { "rackAmp", "rackCompressor", "rackEqualiser", "rackChorus", "rackLowpassHighpass" };

    for (int effect = 0; effect < 5; ++effect)
        pictures.push_back ({ modules[effect], BackgroundArtwork::rackModule (effect) });

    return pictures;
}

juce::MemoryBlock ImageGenerator::encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    // Encodes into memory, so the caller decides where the bytes go.
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

juce::Image ImageGenerator::find (const std::vector<Picture>& pictures, const juce::String& name)
{
    // Linear search that returns the first match, e.g. "fatOver" finds the third picture addSet
    // added for "fat"; a later duplicate name could never be found.
    for (auto& picture : pictures)
        if (picture.name == name)
            return picture.image;

    // A default juce::Image is invalid, which is how callers tell that the name was absent.
    return {};
}
