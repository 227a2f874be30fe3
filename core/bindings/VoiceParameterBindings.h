#pragma once

class Voice808;

namespace quillon
{
class PluginState;
}

/** Connects the voice to the plug-in state: its oscillators and envelope players to the state's
    named wavetables and envelopes, and one value callback per parameter. Each callback runs once
    at registration, so every voice field starts from its parameter's value; modulatable parameters
    also hand the voice the matrix row it reads for them.

    [message thread] The binding, while the processor is built.
    [any thread] The callbacks then run on whichever thread sets a parameter, and write single
    fields the audio thread reads.
*/
class VoiceParameterBindings
{
public:
    static void bind (Voice808& voice, quillon::PluginState& state);
};
