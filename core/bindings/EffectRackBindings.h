#pragma once

class VorluneEffectRack;

namespace quillon
{
class EffectRackOrder;
class PluginState;
} // namespace quillon

/** Connects the effect rack to the plug-in state: finds the order the rack plays ("fxOrder"),
    creates the equaliser's band parameters (host-visible, after every parameter of the
    processor's own) and registers one value callback per effect parameter. Each callback runs once
    at registration, so every unit starts from its parameter's value; modulatable parameters also
    hand their unit the matrix row it reads for them.

    [message thread] The binding, while the processor is built.
    [any thread] The callbacks then run on whichever thread sets a parameter, and write single
    fields the audio thread reads.
*/
class EffectRackBindings
{
public:
    /** The state's "fxOrder" order. The processor registers it before the rack exists; a state
        without it gets a new one, so a rack always has an order to read. */
    static quillon::EffectRackOrder& findOrder (quillon::PluginState& state);

    /** Creates the equaliser's parameters and registers the units' callbacks and rows. */
    static void bind (VorluneEffectRack& rack, quillon::PluginState& state);
};
