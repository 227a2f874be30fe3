#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quillon
{

/** The interface's pictures, compiled into every deliverable as PNG data and decoded once per
    process through juce::ImageCache. Panels name a picture by one of the constants below (its
    embedded resource name), never by a string of their own.

    Filmstrips hold 128 frames: the knob strips stack them vertically (top frame first), the meter
    and reduction strips line them up horizontally (left frame first). [message thread] */
class ProductImages
{
public:
    /** The resource names of a button's three pictures, in the order setImages takes them. */
    struct SetNames
    {
        const char* on;
        const char* off;
        const char* over;
    };

    /** A button's three pictures, in the order setImages takes them. */
    struct Set
    {
        juce::Image on, off, over;
    };

    static constexpr int stripFrames = 128;

    //==============================================================================
    // Main window: its background, 2048 x 1229
    static constexpr const char* background = "background_png";
    // 73 x 9344, 128 frames of 73 x 73, vertical
    static constexpr const char* knobStrip = "knobStrip_png";
    // 2304 x 224, 128 frames of 18 x 224, horizontal
    static constexpr const char* meterStrip = "meterStrip_png";
    // 2432 x 86, 128 frames of 19 x 86, horizontal
    static constexpr const char* reductionStrip = "reductionStrip_png";
    // 13 x 12
    static constexpr const char* starIcon = "starIcon_png";
    // 34 x 32
    static constexpr SetNames power { "powerOn_png", "powerOff_png", "powerOver_png" };
    // 208 x 42
    static constexpr SetNames sampleBypassFx { "sampleBypassFxOn_png", "sampleBypassFxOff_png", "sampleBypassFxOver_png" };
    // 208 x 42
    static constexpr SetNames subBypassFx { "subBypassFxOn_png", "subBypassFxOff_png", "subBypassFxOver_png" };
    // 208 x 42
    static constexpr SetNames followPitch { "followPitchOn_png", "followPitchOff_png", "followPitchOver_png" };
    // 208 x 42
    static constexpr SetNames fat { "fatOn_png", "fatOff_png", "fatOver_png" };
    // 64 x 64
    static constexpr SetNames velocity { "velocityOn_png", "velocityOff_png", "velocityOver_png" };
    // 116 x 44
    static constexpr SetNames exportBank { "exportBankOn_png", "exportBankOff_png", "exportBankOver_png" };
    // 116 x 44
    static constexpr SetNames openFolder { "openFolderOn_png", "openFolderOff_png", "openFolderOver_png" };
    // 98 x 44
    static constexpr SetNames importBank { "importBankOn_png", "importBankOff_png", "importBankOver_png" };
    // 76 x 44
    static constexpr SetNames settings { "settingsOn_png", "settingsOff_png", "settingsOver_png" };

    // The effect pages' knobs: 73 x 9344, 128 frames of 73 x 73, vertical
    static constexpr const char* effectKnobStrip = "effectKnobStrip_png";

    // Info screen: the product logo, 717 x 145
    static constexpr const char* productLogo = "productLogo_png";

    // Bottom tabs, in tab order (the first 169 x 42, the others 168 x 42), and the small knobs of
    // the envelope, LFO, destination and sequencer pages (36 x 4608, 128 frames of 36 x 36, vertical)
    static constexpr SetNames tabs[] = {
        { "tabMasterEnvelopeOn_png", "tabMasterEnvelopeOff_png", "tabMasterEnvelopeOver_png" },
        { "tabModEnvelope1On_png", "tabModEnvelope1Off_png", "tabModEnvelope1Over_png" },
        { "tabModEnvelope2On_png", "tabModEnvelope2Off_png", "tabModEnvelope2Over_png" },
        { "tabLfo1On_png", "tabLfo1Off_png", "tabLfo1Over_png" },
        { "tabLfo2On_png", "tabLfo2Off_png", "tabLfo2Over_png" }
    };
    static constexpr const char* smallKnobStrip = "smallKnobStrip_png";

    // Sequencer strip: its switch, 46 x 44
    static constexpr SetNames sequencerSwitch { "sequencerSwitchOn_png", "sequencerSwitchOff_png", "sequencerSwitchOver_png" };
    // 80 x 32
    static constexpr SetNames sequencerLoad { "sequencerLoadOn_png", "sequencerLoadOff_png", "sequencerLoadOver_png" };
    // 32 x 32
    static constexpr SetNames sequencerPrevious { "sequencerPreviousOn_png", "sequencerPreviousOff_png", "sequencerPreviousOver_png" };
    // 32 x 32
    static constexpr SetNames sequencerNext { "sequencerNextOn_png", "sequencerNextOff_png", "sequencerNextOver_png" };

    // Preset browser: Create Bank, 100 x 44
    static constexpr SetNames createBank { "createBankOn_png", "createBankOff_png", "createBankOver_png" };
    // 48 x 44
    static constexpr SetNames browserPrevious { "browserPreviousOn_png", "browserPreviousOff_png", "browserPreviousOver_png" };
    // 48 x 44
    static constexpr SetNames browserNext { "browserNextOn_png", "browserNextOff_png", "browserNextOver_png" };
    // 116 x 44
    static constexpr SetNames savePreset { "savePresetOn_png", "savePresetOff_png", "savePresetOver_png" };

    // Effect rack: every module's switch (34 x 34) and order arrows (20 x 20), and each module's
    // background at its size, by effect index (amp 449 x 228, compressor 449 x 251, equaliser
    // 449 x 246, chorus 449 x 207, low-pass and high-pass 449 x 220)
    static constexpr SetNames rackSwitch { "rackSwitchOn_png", "rackSwitchOff_png", "rackSwitchOver_png" };
    static constexpr SetNames rackUp { "rackUpOn_png", "rackUpOff_png", "rackUpOver_png" };
    static constexpr SetNames rackDown { "rackDownOn_png", "rackDownOff_png", "rackDownOver_png" };
    static constexpr const char* rackBackgrounds[] = { "rackAmp_png", "rackCompressor_png", "rackEqualiser_png",
                                                       "rackChorus_png", "rackLowpassHighpass_png" };

    //==============================================================================
    /** The picture with that resource name, decoded on first use and shared afterwards; an invalid
        image for a name that is not embedded. */
    static juce::Image get (const char* resourceName);

    /** The three pictures of a button. */
    static Set get (const SetNames& names);

    /** Resource names of every embedded picture, in the order of the embedded list. */
    static juce::StringArray allNames();
};

} // namespace quillon
