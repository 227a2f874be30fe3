#pragma once

/** What the voice's sound layers share for one render: the range, three per-sample buffers and
    the modulation rows of the voice's settings, all indexed by the sample's position in the host
    block (valid from start to end - 1).

    [audio thread] Built by the voice for each render, read by its layer renderers.
*/
struct VoiceLayerInputs
{
    int start, end;        // the range, start < end <= the voice's maxBlockSize
    const float* pitch;    // note + glide + bend, semitones on the MIDI note scale
    const float* velocity; // velocity gain, 0 to 1 (1 throughout while velocity is off)
    const float* slide;    // pitch slide of the oscillators and the sub, semitones

    const float* const* rows;    // the row each of the voice's destinations reads, by Voice808::Destination
    const float* unmodulatedRow; // the matrix's row that reads 0 throughout (every row not in use)
};
