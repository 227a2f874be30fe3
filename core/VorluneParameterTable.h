#pragma once

#include "PluginState.h"

/** The product's host-visible parameters, created in three groups so that the wavetables and the
    effect order are registered between them, as the saved state and the host expect. The host
    order is the registration order and must never change: saved automation follows it.

    [message thread] While the processor is built.
*/
class VorluneParameterTable
{
public:
    enum class Kind
    {
        plain,
        percent,
        seconds,
        milliseconds,
        decibels,
        onOff,
        frequency,
        plainFrequencyType,
        plainBeatFractionType
    };

    struct Row
    {
        juce::String id;
        const char* name;
        Kind kind;
        float defaultValue, minValue, maxValue, interval, skew;
        bool modulatable;
    };

    /** Filter, envelopes, glide, levels, layers and modulation envelopes (before the wavetables). */
    static void addFirstGroup (quillon::PluginState& state);

    /** LFOs, sequencer, side-chain and matrix amounts (before the effect order). */
    static void addSecondGroup (quillon::PluginState& state);

    /** Effect switches and effect settings, then the spare parameters. */
    static void addThirdGroup (quillon::PluginState& state);

    /** Every row in host order (for tests and tools). */
    static juce::Array<Row> getAllRows();

    /** Builds the parameter a row describes. */
    static quillon::OrbAudioParameter* createParameter (const Row& row, quillon::PluginState& state);
};
