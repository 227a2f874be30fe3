/*
 * Wires the effect rack's units to the plug-in state. findOrder returns the state's fxOrder order
 * and adds a new one first when the state has none. bind creates the equaliser's band parameters
 * from one list of specs, then registers a callback per effect parameter. Where a unit keeps a
 * modulation row for a parameter, the row returned by the registration is stored on that unit. The
 * same spec list later gives the equaliser its callbacks.
 */
#include "EffectRackBindings.h"

#include "core/ParameterIDs.h"
#include "core/PercentParameter.h"
#include "core/PluginState.h"
#include "engine/effects/Amp.h"
#include "engine/effects/LowpassHighpass.h"
#include "engine/effects/MegaChorus.h"
#include "engine/effects/MultiEQ.h"
#include "engine/effects/OrbCompressor.h"
#include "engine/effects/VorluneEffectRack.h"

#include <cmath>

quillon::EffectRackOrder& EffectRackBindings::findOrder (quillon::PluginState& state)
{
    if (auto* order = state.getEffectRackOrder (ParameterIDs::fxOrder))
        return *order;

    // The order is looked up again after adding it, so both branches return what the state's
    // lookup yields.
    state.addEffectRackOrder (new quillon::EffectRackOrder (ParameterIDs::fxOrder));
    return *state.getEffectRackOrder (ParameterIDs::fxOrder);
}

void EffectRackBindings::bind (VorluneEffectRack& rack, quillon::PluginState& state)
{
    // The equaliser's band parameters come after every parameter of the processor's own.
    auto* eq = &rack.getEqualiser();
    // The specs are kept after the parameters are made, because each equaliser callback below
    // captures its spec by value and passes it back to setParameterValue.
    const auto specs = eq->createParameters (ParameterIDs::equaliserPrefix);

    // Each spec becomes a PercentParameter with its own range, interval and skew, under the ID
    // that its callback is registered with further down.
    for (const auto& s : specs)
        state.addParameter (new quillon::PercentParameter (s.parameterID, s.name, s.defaultValue,
                                                           s.minimum, s.maximum, s.interval, s.skew));

    auto* a = &rack.getAmp();
    a->overdrive.modulationRow = state.addParameterCallback (ParameterIDs::driveAmt, [a] (float v) { a->setDriveAmount (v); });
    a->waveshaper.modulationRow = state.addParameterCallback (ParameterIDs::distortionAmt, [a] (float v) { a->setDistortionAmount (v); });

    auto* c = &rack.getCompressor();
    // Input and makeup arrive in dB and become a linear factor, 10^(dB/20): 6 dB gives about
    // 1.995, and -20 dB gives 0.1.
    c->inputRow = state.addParameterCallback (ParameterIDs::compInput, [c] (float v) { c->setInputGain ((float) std::pow (10.0, v / 20.0)); });
    c->thresholdRow = state.addParameterCallback (ParameterIDs::compThresh, [c] (float v) { c->setThreshold (v); });
    c->makeupRow = state.addParameterCallback (ParameterIDs::compMakeup, [c] (float v) { c->setMakeupGain ((float) std::pow (10.0, v / 20.0)); });
    c->attackRow = state.addParameterCallback (ParameterIDs::compAttack, [c] (float v) { c->setAttack (v); });
    c->releaseRow = state.addParameterCallback (ParameterIDs::compRelease, [c] (float v) { c->setTimes (v); });
    // Ratio and saturation get no parameter callback here, so their rows are set to
    // noModulationRow rather than left at whatever they held.
    c->ratioRow = quillon::ModulationMatrix::noModulationRow;
    c->saturationRow = quillon::ModulationMatrix::noModulationRow;

    // Callbacks go in setting by setting, so all frequencies come first, then bandwidths, then
    // gains. A spec whose setting is none of these three gets no callback, and the rows these
    // registrations return are not kept.
    for (auto which : { MultiEQ::Setting::frequency, MultiEQ::Setting::bandwidth, MultiEQ::Setting::gain })
        for (const auto& s : specs)
            if (s.setting == which)
                state.addParameterCallback (s.parameterID, [eq, s] (float v) { eq->setParameterValue (s, v); });

    auto* ch = &rack.getChorus();
    ch->rateRow = state.addParameterCallback (ParameterIDs::chorusRate, [ch] (float v) { ch->setRate (v); });
    ch->depthRow = state.addParameterCallback (ParameterIDs::chorusDepth, [ch] (float v) { ch->setDepth (v); });
    ch->mixRow = state.addParameterCallback (ParameterIDs::chorusMix, [ch] (float v) { ch->setMix (v); });
    ch->lowpassRow = state.addParameterCallback (ParameterIDs::chorLowpass, [ch] (float v) { ch->setLowpassFrequency (v); });

    auto* lh = &rack.getLowHigh();
    lh->lowpassCutoffRow = state.addParameterCallback (ParameterIDs::lpCut, [lh] (float v) { lh->setLowpassCutoff (v); });
    lh->highpassCutoffRow = state.addParameterCallback (ParameterIDs::hpCut, [lh] (float v) { lh->setHighpassCutoff (v); });
    lh->lowpassResonanceRow = state.addParameterCallback (ParameterIDs::lpRes, [lh] (float v) { lh->setLowpassResonance (v); });
    lh->highpassResonanceRow = state.addParameterCallback (ParameterIDs::hpRes, [lh] (float v) { lh->setHighpassResonance (v); });
}
