/*
 * Builds the rack's five effect units, registers each with the base rack under its parameter ID
 * and fixes the compressor's settings at construction. Later calls hand the modulation matrix to
 * the rack and then to every unit, and clear the equaliser's and the low/high filter's histories.
 */
#include "VorluneEffectRack.h"

#include "Amp.h"
#include "LowpassHighpass.h"
#include "MegaChorus.h"
#include "MultiEQ.h"
#include "OrbCompressor.h"
#include "core/ParameterIDs.h"

VorluneEffectRack::VorluneEffectRack (quillon::EffectRackOrder& playingOrder)
    : quillon::EffectRack (playingOrder)
{
    amp = new Amp();
    compressor = new quillon::OrbCompressor();
    equaliser = new MultiEQ (20.0, 20000.0, -18.0, 18.0);
    chorus = new quillon::MegaChorus();
    lowHigh = new LowpassHighpass();

    addEffect (ParameterIDs::amp, amp);
    addEffect (ParameterIDs::compressor, compressor);
    addEffect (ParameterIDs::eq, equaliser);
    addEffect (ParameterIDs::chorus, chorus);
    addEffect (ParameterIDs::lowHigh, lowHigh);

    // The compressor's fixed settings: 10 % follower times, a 10:1 ratio.
    compressor->setTimeConstantForm (false);
    compressor->setAttack (40.0f);
    compressor->setTimes (20.0f);
    compressor->setRatio (10.0f);
}

VorluneEffectRack::~VorluneEffectRack() = default;

void VorluneEffectRack::setModulationMatrix (quillon::ModulationMatrix* matrix)
{
    // The rack keeps the matrix through its own base call before the units receive it.
    quillon::AudioComponent::setModulationMatrix (matrix);

    // Each pointer is cast to the common base so the braced list has one element type. A unit
    // added to the constructor must also be listed here, or it never receives the matrix.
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
