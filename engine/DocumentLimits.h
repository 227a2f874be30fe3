#pragma once

#include "engine/StrictXml.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/samples/SampleSlot.h"
#include "engine/sequencer/SequencerSteps.h"

#include <limits>

namespace quillon
{

/** What each XML document the product reads may hold (StrictXml::Limits): its bytes, its elements
    and its attributes, in one place. Each bound is derived from the largest document of its kind
    the product itself writes, with room to spare, so no document the product wrote is ever
    refused, and reading any document costs at most a small multiple of what the product could
    have written: JUCE's parser holds the text, a copy of it in the element's values and about two
    hundred bytes per element or attribute; the readers let the file's bytes go before it runs.

    The largest state is the bound of every reader a state reaches: the host's state chunk, the
    "Init" preset and the presets of the browser, a bank archive's presets, and (in base 64) the
    standalone program's settings file.

    [any thread] Constants.
*/
namespace DocumentLimits
{
    //==============================================================================
    /** Bytes of JUCE's base-64 text of a block of numBytes (juce::MemoryBlock::toBase64Encoding):
        the size in decimal (at most 20 digits), a dot, then one character per six bits. */
    constexpr juce::int64 base64Bytes (juce::int64 numBytes) noexcept { return 20 + 1 + (numBytes * 8 + 5) / 6; }

    /** The product's state holds one sample slot, four envelopes and four wavetables. */
    inline constexpr int numSampleSlots = 1;
    inline constexpr int numEnvelopes = 4;
    inline constexpr int numWavetables = 4;

    /** One attribute around its value at most: a space, a name (the product's are shorter than 32
        bytes), '=' and two quotes, and in a preset file a line break ("\r\n") and an indentation
        of at most 40 spaces. */
    inline constexpr juce::int64 attributeBytes = 1 + 32 + 3 + 2 + 40;

    /** One element's tags around its attributes: a line break, indentation, "<", the name, "/>"
        or ">" and "</name>". */
    inline constexpr juce::int64 elementTagBytes = 2 + 40 + 2 * (32 + 3);

    /** The longest text of one number the product writes, with its separator
        ("-1.17549435e-38,"). */
    inline constexpr juce::int64 numberBytes = 16;

    /** A name the user gives (a preset, bank or file name: at most 255 bytes, so at most 255
        characters), each character written as a reference of at most ten bytes ("&#1114111;"). */
    inline constexpr juce::int64 nameBytes = 255 * 10;

    /** A path to a wavetable file relative to its folder, as long as a path may be (4096 bytes),
        written in references at worst. */
    inline constexpr juce::int64 pathBytes = 4096 * 10;

    //==============================================================================
    /** The sample slot's element: the stored WAV image in base 64, the file's name, the loop
        points and the length. */
    inline constexpr juce::int64 sampleElementBytes = elementTagBytes + base64Bytes (SampleSlot::maxImageBytes) + nameBytes
                                                      + 5 * attributeBytes + 3 * numberBytes;

    /** A wavetable's element: its samples (32-bit floats) in base 64, its name and its size. */
    inline constexpr juce::int64 wavetableElementBytes = elementTagBytes + base64Bytes ((juce::int64) Wavetable::maxSize * 4)
                                                         + nameBytes + 3 * attributeBytes + numberBytes;

    /** An envelope's element: four lists of a number per point, a preset name and nine numbers. */
    inline constexpr juce::int64 envelopeElementBytes = elementTagBytes + 4 * EnvelopeStages::maxPoints * numberBytes + nameBytes
                                                        + 13 * attributeBytes + 9 * numberBytes;

    /** The modulation matrix's element: seven fields per route, two of them names. */
    inline constexpr juce::int64 matrixElementBytes = elementTagBytes
                                                      + ModulationMatrixState::numRoutes * (7 * attributeBytes + 2 * nameBytes + 5 * numberBytes);

    /** The pattern's element: four numbers per step, a name and five numbers. */
    inline constexpr juce::int64 patternElementBytes = elementTagBytes + 4 * (juce::int64) SequencerSteps::maxNumSteps * numberBytes
                                                       + nameBytes + 7 * attributeBytes + 5 * numberBytes;

    /** The state element's own attributes: a number for each (a parameter, a property, an
        order), at most as many as one element may hold, and the preset's and bank's names and
        the wavetables' file references. */
    inline constexpr juce::int64 stateAttributeBytes = StrictXml::maxAttributesPerElement * (attributeBytes + numberBytes)
                                                       + 2 * nameBytes + numWavetables * pathBytes;

    /** The largest state the product writes, as a preset file (the XML declaration first); the
        state chunk holds the same text on one line. */
    inline constexpr juce::int64 largestStateBytes = 64 + elementTagBytes + stateAttributeBytes
                                                     + numSampleSlots * sampleElementBytes + numWavetables * wavetableElementBytes
                                                     + numEnvelopes * envelopeElementBytes + matrixElementBytes + patternElementBytes;

    /** The elements of the largest state: the state, the sample slot's, the envelopes', the
        wavetables', the matrix's and the pattern's. */
    inline constexpr int largestStateElements = 1 + numSampleSlots + numEnvelopes + numWavetables + 1 + 1;

    /** The attributes of the largest state: the state element's own (at most as many as one
        element may hold) and those of its children (5 for the sample, 13 for an envelope, 3 for a
        wavetable, 7 for each route of the matrix, 7 for the pattern). */
    inline constexpr int largestStateAttributes = StrictXml::maxAttributesPerElement + numSampleSlots * 5 + numEnvelopes * 13
                                                  + numWavetables * 3 + ModulationMatrixState::numRoutes * 7 + 7;

    //==============================================================================
    /** A state chunk, the "Init" preset and any other preset file, a bank archive's preset: the
        largest state with a sixteenth more, sixteen times its elements and its attributes. */
    inline constexpr StrictXml::Limits state { largestStateBytes + largestStateBytes / 16, 16 * largestStateElements,
                                               largestStateAttributes };

    /** The standalone program's settings file: the largest state chunk (the text and nine bytes) in
        base 64, and a mebibyte for the rest (the audio device setup with an element per MIDI input,
        the window's place); a thousand elements, four thousand attributes. */
    inline constexpr StrictXml::Limits settingsFile { base64Bytes (state.maxBytes + 9) + (1 << 20), 1024,
                                                      StrictXml::maxAttributesPerElement };

    /** A pattern file: one "SeqPreset" element of seven attributes; the file's bound is the
        pattern's own (SequencerSteps::maxFileSize), which holds the largest pattern eight times. */
    inline constexpr StrictXml::Limits pattern { SequencerSteps::maxFileSize, 16, 64 };

    /** The editor's size file "GUISize.txt": one element with one attribute. */
    inline constexpr StrictXml::Limits sizeFile { 64 * 1024, 16, 16 };

    /** The XML chunk of a WAV file ("iXML", "aXML"), which JUCE's WAV reader parses: as long as
        the chunk, with room for a recorder's track list. */
    inline constexpr StrictXml::Limits wavMetadata { std::numeric_limits<int>::max(), 4096, 4 * StrictXml::maxAttributesPerElement };

    static_assert (SequencerSteps::maxFileSize >= 8 * (64 + patternElementBytes));
    static_assert (state.maxBytes < std::numeric_limits<int>::max());
    static_assert (settingsFile.maxBytes < std::numeric_limits<int>::max());
} // namespace DocumentLimits

} // namespace quillon
