#include "VorluneEffectRack.h"

#include "Amp.h"
#include "LowpassHighpass.h"
#include "MegaChorus.h"
#include "MultiEQ.h"
#include "OrbCompressor.h"
#include "core/PercentParameter.h"
#include "core/PluginState.h"

#include <cmath>

quillon::EffectRackOrder& VorluneEffectRack::findOrder (quillon::PluginState& state)
{
    if (auto* order = state.getEffectRackOrder ("fxOrder"))
        return *order;

    // The processor registers "fxOrder" before the rack exists; a rack built without it still
    // needs an order to read.
    state.addEffectRackOrder (new quillon::EffectRackOrder ("fxOrder"));
    return *state.getEffectRackOrder ("fxOrder");
}

VorluneEffectRack::VorluneEffectRack (quillon::PluginState& state)
    : quillon::EffectRack (findOrder (state)), pluginState (state)
{
    amp = new Amp();
    compressor = new quillon::OrbCompressor();
    equaliser = new MultiEQ (20.0, 20000.0, -18.0, 18.0);
    chorus = new quillon::MegaChorus();
    lowHigh = new LowpassHighpass();

    addEffect ("amp", amp);
    addEffect ("compressor", compressor);
    addEffect ("eq", equaliser);
    addEffect ("chorus", chorus);
    addEffect ("lowHigh", lowHigh);

    // The compressor's fixed settings: 10 % follower times, a 10:1 ratio.
    compressor->setTimeConstantForm (false);
    compressor->setAttack (40.0f);
    compressor->setTimes (20.0f);
    compressor->setRatio (10.0f);

    // The equaliser's band parameters come after every parameter of the processor's own.
    const auto specs = equaliser->createParameters ("EQ");

    for (const auto& s : specs)
        state.addParameter (new quillon::PercentParameter (s.parameterID, s.name, s.defaultValue,
                                                           s.minimum, s.maximum, s.interval, s.skew));

    auto* a = amp;
    amp->overdrive.modulationRow = state.addParameterCallback ("driveAmt", [a] (float v) { a->setDriveAmount (v); });
    amp->waveshaper.modulationRow = state.addParameterCallback ("distortionAmt", [a] (float v) { a->setDistortionAmount (v); });

    auto* c = compressor;
    compressor->inputRow = state.addParameterCallback ("compInput", [c] (float v) { c->setInputGain ((float) std::pow (10.0, v / 20.0)); });
    compressor->thresholdRow = state.addParameterCallback ("compThresh", [c] (float v) { c->setThreshold (v); });
    compressor->makeupRow = state.addParameterCallback ("compMakeup", [c] (float v) { c->setMakeupGain ((float) std::pow (10.0, v / 20.0)); });
    compressor->attackRow = state.addParameterCallback ("compAttack", [c] (float v) { c->setAttack (v); });
    compressor->releaseRow = state.addParameterCallback ("compRelease", [c] (float v) { c->setTimes (v); });
    compressor->ratioRow = quillon::ModulationMatrix::noModulationRow;
    compressor->saturationRow = quillon::ModulationMatrix::noModulationRow;

    auto* eq = equaliser;

    for (auto which : { MultiEQ::Setting::frequency, MultiEQ::Setting::bandwidth, MultiEQ::Setting::gain })
        for (const auto& s : specs)
            if (s.setting == which)
                state.addParameterCallback (s.parameterID, [eq, s] (float v) { eq->setParameterValue (s, v); });

    auto* ch = chorus;
    chorus->rateRow = state.addParameterCallback ("chorusRate", [ch] (float v) { ch->setRate (v); });
    chorus->depthRow = state.addParameterCallback ("chorusDepth", [ch] (float v) { ch->setDepth (v); });
    chorus->mixRow = state.addParameterCallback ("chorusMix", [ch] (float v) { ch->setMix (v); });
    chorus->lowpassRow = state.addParameterCallback ("chorLowpass", [ch] (float v) { ch->setLowpassFrequency (v); });

    auto* lh = lowHigh;
    lowHigh->lowpassCutoffRow = state.addParameterCallback ("lpCut", [lh] (float v) { lh->setLowpassCutoff (v); });
    lowHigh->highpassCutoffRow = state.addParameterCallback ("hpCut", [lh] (float v) { lh->setHighpassCutoff (v); });
    lowHigh->lowpassResonanceRow = state.addParameterCallback ("lpRes", [lh] (float v) { lh->setLowpassResonance (v); });
    lowHigh->highpassResonanceRow = state.addParameterCallback ("hpRes", [lh] (float v) { lh->setHighpassResonance (v); });
}

VorluneEffectRack::~VorluneEffectRack() = default;

void VorluneEffectRack::setModulationMatrix (quillon::ModulationMatrix* matrix)
{
    quillon::AudioComponent::setModulationMatrix (matrix);

    for (auto* unit : { (quillon::AudioComponent*) amp, (quillon::AudioComponent*) compressor,
                        (quillon::AudioComponent*) equaliser, (quillon::AudioComponent*) chorus,
                        (quillon::AudioComponent*) lowHigh })
        unit->setModulationMatrix (matrix);
}

void VorluneEffectRack::resetFilterStates()
{
    equaliser->resetState();
    lowHigh->reset();
}
