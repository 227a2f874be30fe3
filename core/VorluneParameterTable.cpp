/*
 * Holds the product's parameter definitions as rows and turns them into parameters of a
 * PluginState. Each Row carries an id, a display name, a Kind, a default, a range, an interval, a
 * skew and a flag saying whether it is modulatable. createParameter maps the Kind to a parameter
 * class, and addRows registers each result as modulatable or plain. The three add functions
 * register their rows in a fixed order: the first group; then LFO and sequencer rows followed by
 * 16 route amounts; then effects followed by 6 spares. getAllRows returns the same rows in that
 * order without creating anything.
 */
#include "VorluneParameterTable.h"

#include "BeatFractionParameterType.h"
#include "DecibelsParameter.h"
#include "FrequencyParameter.h"
#include "FrequencyParameterType.h"
#include "MilliSecondsParameter.h"
#include "OnOffParameter.h"
#include "ParameterIDs.h"
#include "PercentParameter.h"
#include "SecondsParameter.h"

using Kind = VorluneParameterTable::Kind;
using Row = VorluneParameterTable::Row;

namespace
{

// These are readable values for a row's last field: mod sends the parameter through
// addModulatableParameter, and fixed sends it through addParameter.
constexpr bool mod = true;
constexpr bool fixed = false;

// The fields of each row are, in order: id, display name, kind, default, min, max, interval, skew
// and the mod/fixed flag. For seconds rows the default and range are in seconds.
const Row firstGroup[] = {
    { ParameterIDs::filCut, "Filter Cutoff", Kind::plainFrequencyType, 20000.0f, 20.0f, 20000.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::filRes, "Filter Resonance", Kind::percent, 0.3f, 0.0f, 1.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::filDrive, "Filter Drive", Kind::percent, 1.0f, 1.0f, 10.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::mAttack, "Master Attack", Kind::seconds, 0.001f, 0.0f, 1.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mDecay, "Master Decay", Kind::seconds, 1.0f, 0.0f, 4.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mSustain, "Master Sustain", Kind::percent, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::mRelease, "Master Release", Kind::seconds, 0.01f, 0.0f, 4.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::pSlideCur, "Slide Curve", Kind::percent, 0.2f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::pSlideOct, "Slide Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, fixed },
    { ParameterIDs::pBendRange, "Pitch Bend Range", Kind::plain, 12.0f, 0.0f, 48.0f, 1.0f, 1.0f, fixed },
    { ParameterIDs::pSlideTime, "Slide Time", Kind::seconds, 0.1f, 0.01f, 5.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mastGain, "Master Gain", Kind::decibels, -3.0f, -24.0f, 3.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::porta, "Portamento Time", Kind::seconds, 0.5f, 0.0f, 4.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::tranPitch, "Sample Pitch", Kind::plain, 0.0f, -24.0f, 24.0f, 1.0f, 1.0f, mod },
    { ParameterIDs::tranGain, "Sample Gain", Kind::decibels, -3.0f, -24.0f, 3.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::tranDrive, "Sample Drive", Kind::percent, 1.0f, 1.0f, 3.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::tranDirect, "Sample Direct Out", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::tranOn, "Sample", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::tranFolPitch, "Follow Pitch", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::tranPortaTrig, "Sample Porta Retrig", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::tranLoop, "Sample Loop", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::subOn, "Sub", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::subDrive, "Sub Drive", Kind::percent, 1.0f, 1.0f, 3.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::subGain, "Sub Gain", Kind::decibels, -3.0f, -24.0f, 3.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::subFat, "Sub Fat", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::subOct, "Sub Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, mod },
    { ParameterIDs::subDirect, "Sub Direct Out", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::o1On, "Osc1", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::o2On, "Osc2", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::o1Gain, "Osc1  Gain", Kind::decibels, -3.0f, -48.0f, 3.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::o2Gain, "Osc2  Gain", Kind::decibels, -3.0f, -48.0f, 3.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::o1Oct, "Osc1 Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, mod },
    { ParameterIDs::o2Oct, "Osc2 Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, mod },
    { ParameterIDs::mod1Attack, "Env1 Attack", Kind::seconds, 0.001f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mod1Decay, "Env1 Decay", Kind::seconds, 1.0f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mod1Sustain, "Env1 Sustain", Kind::percent, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::mod1Release, "Env1 Release", Kind::seconds, 0.01f, 0.001f, 2.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mod2Attack, "Env2 Attack", Kind::seconds, 0.001f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mod2Decay, "Env2 Decay", Kind::seconds, 1.0f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { ParameterIDs::mod2Sustain, "Env2 Sustain", Kind::percent, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::mod2Release, "Env2 Release", Kind::seconds, 0.01f, 0.001f, 2.0f, 0.0f, 0.5f, fixed },
};

// The speed rows use the frequency type with their own default and range. Seq Speed passes only
// its default on to its type; its min, max, interval and skew are not read by createParameter.
const Row lfoAndSequencer[] = {
    { ParameterIDs::l1Sp, "LFO1 Speed", Kind::plainFrequencyType, 2.0f, 0.04f, 120.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l1Ga, "LFO1 Gain", Kind::plain, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l1Fr, "LFO1 Sync", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l1Bi, "LFO1 Bipolar", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l1Ph, "LFO1 Phase", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l1Re, "LFO1 Retrigger", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l1Sm, "LFO1 Smooth", Kind::percent, 0.0f, 0.0f, 0.95f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Sp, "LFO2 Speed", Kind::plainFrequencyType, 2.0f, 0.04f, 120.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Ga, "LFO2 Gain", Kind::plain, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Fr, "LFO2 Sync", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Bi, "LFO2 Bipolar", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Ph, "LFO2 Phase", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Re, "LFO2 Retrigger", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::l2Sm, "LFO2 Smooth", Kind::percent, 0.0f, 0.0f, 0.95f, 0.0f, 1.0f, fixed },
    { ParameterIDs::seqOn, "Seq", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::seqSpeed, "Seq Speed", Kind::plainBeatFractionType, 0.4f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::seqSteps, "Seq Steps", Kind::plain, 8.0f, 4.0f, 16.0f, 1.0f, 1.0f, fixed },
    { ParameterIDs::sideOn, "Sample SideChain", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::sideRel, "SideChain Release", Kind::milliseconds, 150.0f, 50.0f, 500.0f, 1.0f, 0.5f, fixed },
    { ParameterIDs::sideThresh, "SideChain  Threshold", Kind::decibels, -6.0f, -24.0f, 0.0f, 0.0f, 1.0f, fixed },
};

// The effect switches come first and their amounts after. Every switch here is fixed and every
// amount is mod.
const Row effects[] = {
    { ParameterIDs::AmpOn, "Amp", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::EqOn, "Equalizer", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::CompOn, "Compressor", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::ChorusOn, "Chorus", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::lpHpOn, "Filters", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { ParameterIDs::driveAmt, "Overdrive", Kind::plain, 1.0f, 1.0f, 4.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::distortionAmt, "Distortion", Kind::plain, 1.0f, 1.0f, 4.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::compInput, "Comp InputGain", Kind::decibels, 1.0f, -30.0f, 30.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::compThresh, "Comp ThreshHold", Kind::decibels, -30.0f, -60.0f, 0.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::compMakeup, "Comp MakeUpGain", Kind::decibels, 0.0f, 0.0f, 24.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::compAttack, "Comp Attack", Kind::milliseconds, 40.0f, 0.0f, 300.0f, 0.0f, 0.5f, mod },
    { ParameterIDs::compRelease, "Comp Release", Kind::milliseconds, 20.0f, 0.0f, 2000.0f, 0.0f, 0.5f, mod },
    { ParameterIDs::chorusRate, "Chorus Rate", Kind::frequency, 0.14f, 0.01f, 4.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::chorusDepth, "Chorus Depth", Kind::milliseconds, 5.0f, 0.0001f, 20.0f, 0.1f, 0.5f, mod },
    { ParameterIDs::chorusMix, "Chorus Mix", Kind::percent, 0.3f, 0.0f, 0.5f, 0.0f, 1.0f, mod },
    { ParameterIDs::chorLowpass, "Chorus Lowpass", Kind::frequency, 20.0f, 20.0f, 5000.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::lpCut, "Lowpass Cutoff", Kind::frequency, 20000.0f, 20.0f, 20000.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::hpCut, "Highpass Cutoff", Kind::frequency, 1.0f, 1.0f, 20000.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::lpRes, "Lowpass Resonance", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, mod },
    { ParameterIDs::hpRes, "Highpass Resonance", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, mod },
};

// This array runs parallel to spareDefaults: index i pairs spareIds[i] with spareDefaults[i]. Both
// hold six entries, the count that spareRows loops over.
const juce::String* const spareIds[] = { &ParameterIDs::sp1, &ParameterIDs::sp2, &ParameterIDs::sp3,
                                         &ParameterIDs::sp4, &ParameterIDs::sp5, &ParameterIDs::sp6 };
const float spareDefaults[] = { 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f };

// Creates each row's parameter and hands it to the state in row order, so the state receives the
// parameters in the order they appear in the arrays.
void addRows (quillon::PluginState& state, const Row* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        auto* parameter = VorluneParameterTable::createParameter (rows[i], state);

        if (rows[i].modulatable)
            state.addModulatableParameter (parameter);
        else
            state.addParameter (parameter);
    }
}

// Builds the 16 route amount rows at call time, because their ids come from
// ParameterIDs::routeAmount(route) rather than from constants. Each row is named "Amount", runs
// from -1 to 1 with a default of 1, and is fixed.
juce::Array<Row> amountRows()
{
    juce::Array<Row> rows;

    for (int route = 0; route < 16; ++route)
        rows.add ({ ParameterIDs::routeAmount (route), "Amount", Kind::plain, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, fixed });

    return rows;
}

// Builds six rows named "Not Used", of percent kind over 0 to 1, with defaults taken by index from
// spareDefaults.
juce::Array<Row> spareRows()
{
    juce::Array<Row> rows;

    for (int i = 0; i < 6; ++i)
        rows.add ({ *spareIds[i], "Not Used", Kind::percent, spareDefaults[i], 0.0f, 1.0f, 0.0f, 1.0f, fixed });

    return rows;
}

} // namespace

quillon::OrbAudioParameter* VorluneParameterTable::createParameter (const Row& r, quillon::PluginState& state)
{
    using namespace quillon;

    // Kinds differ in what they pass on. onOff uses only the default; frequency and the frequency
    // type use the default, min and max; the beat fraction type uses the default and the tempo.
    // Every other kind passes the default, range, interval and skew.
    switch (r.kind)
    {
        case Kind::percent:
            return new PercentParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue, r.interval, r.skew);
        case Kind::seconds:
            return new SecondsParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue, r.interval, r.skew);
        case Kind::milliseconds:
            return new MilliSecondsParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue, r.interval, r.skew);
        case Kind::decibels:
            return new DecibelsParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue, r.interval, r.skew);
        case Kind::onOff:
            // Example: Sample's default of 1.0 gives on and Sample Direct Out's 0.0 gives off. The
            // row's range, interval and skew are not used.
            return new OnOffParameter (r.id, r.name, r.defaultValue != 0.0f);
        case Kind::frequency:
            return new FrequencyParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue);
        case Kind::plainFrequencyType:
            // The type gets the row's default, min and max; the row's interval and skew are not
            // passed.
            return new OrbAudioParameter (r.id, r.name, new FrequencyParameterType (r.defaultValue, r.minValue, r.maxValue));
        case Kind::plainBeatFractionType:
            // The tempo is read from the state at the moment the parameter is created. The row's
            // default becomes the type's third argument.
            return new OrbAudioParameter (r.id, r.name, new BeatFractionParameterType (0, state.getTempo(), r.defaultValue));
        case Kind::plain:
        // Any kind without a case of its own falls through to a plain parameter built with the
        // row's full range, interval and skew.
        default:
            return new OrbAudioParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue, r.interval, r.skew);
    }
}

void VorluneParameterTable::addFirstGroup (quillon::PluginState& state)
{
    addRows (state, firstGroup, std::size (firstGroup));
}

void VorluneParameterTable::addSecondGroup (quillon::PluginState& state)
{
    addRows (state, lfoAndSequencer, std::size (lfoAndSequencer));
    // The route amounts are added right after the LFO and sequencer rows. The local array keeps
    // the rows alive while addRows reads them.
    const auto amounts = amountRows();
    addRows (state, amounts.begin(), (size_t) amounts.size());
}

void VorluneParameterTable::addThirdGroup (quillon::PluginState& state)
{
    addRows (state, effects, std::size (effects));
    const auto spares = spareRows();
    addRows (state, spares.begin(), (size_t) spares.size());
}

// Joins the rows in the order the three groups add them when called first to third: 41 + 20 + 16 +
// 20 + 6 = 103 rows.
juce::Array<Row> VorluneParameterTable::getAllRows()
{
    juce::Array<Row> rows;
    rows.addArray (firstGroup, (int) std::size (firstGroup));
    rows.addArray (lfoAndSequencer, (int) std::size (lfoAndSequencer));
    rows.addArray (amountRows());
    rows.addArray (effects, (int) std::size (effects));
    rows.addArray (spareRows());
    return rows;
}
