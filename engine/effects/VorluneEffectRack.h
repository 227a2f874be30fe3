#pragma once

#include "EffectRack.h"

namespace quillon
{
class OrbCompressor;
class MegaChorus;
} // namespace quillon

class Amp;
class MultiEQ;
class LowpassHighpass;

/** The product's effect rack: builds its five units ("amp", "compressor", "eq", "chorus",
    "lowHigh") and plays them in the order of the state's "fxOrder". EffectRackBindings creates the
    equaliser's band parameters and feeds each unit from its parameters and modulation rows.

    [audio thread] process().
    [message thread] Construction, after the processor's parameters exist.
    [any thread] The switches and the parameter callbacks, on whichever thread sets a value.
*/
class VorluneEffectRack : public quillon::EffectRack
{
public:
    /** The five units, playing in the given order (the state's "fxOrder"; not owned, must outlive
        the rack). */
    explicit VorluneEffectRack (quillon::EffectRackOrder& playingOrder);
    ~VorluneEffectRack() override;

    /** Hands the voice's modulation rows to every unit. */
    void setModulationMatrix (quillon::ModulationMatrix* matrix) override;

    /** Clears the filter histories that must not ring into a newly loaded state. */
    void resetFilterStates();

    Amp& getAmp() noexcept { return *amp; }
    quillon::OrbCompressor& getCompressor() noexcept { return *compressor; }
    MultiEQ& getEqualiser() noexcept { return *equaliser; }
    quillon::MegaChorus& getChorus() noexcept { return *chorus; }
    LowpassHighpass& getLowHigh() noexcept { return *lowHigh; }

private:
    Amp* amp = nullptr;
    quillon::OrbCompressor* compressor = nullptr;
    MultiEQ* equaliser = nullptr;
    quillon::MegaChorus* chorus = nullptr;
    LowpassHighpass* lowHigh = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorluneEffectRack)
};
