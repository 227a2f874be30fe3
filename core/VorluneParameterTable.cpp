#include "VorluneParameterTable.h"

#include "BeatFractionParameterType.h"
#include "DecibelsParameter.h"
#include "FrequencyParameter.h"
#include "FrequencyParameterType.h"
#include "MilliSecondsParameter.h"
#include "OnOffParameter.h"
#include "PercentParameter.h"
#include "SecondsParameter.h"

using Kind = VorluneParameterTable::Kind;
using Row = VorluneParameterTable::Row;

namespace
{

constexpr bool mod = true;
constexpr bool fixed = false;

const Row firstGroup[] = {
    { "filCut", "Filter Cutoff", Kind::plainFrequencyType, 20000.0f, 20.0f, 20000.0f, 0.0f, 1.0f, mod },
    { "filRes", "Filter Resonance", Kind::percent, 0.3f, 0.0f, 1.0f, 0.0f, 1.0f, mod },
    { "filDrive", "Filter Drive", Kind::percent, 1.0f, 1.0f, 10.0f, 0.0f, 1.0f, mod },
    { "mAttack", "Master Attack", Kind::seconds, 0.001f, 0.0f, 1.0f, 0.0f, 0.5f, fixed },
    { "mDecay", "Master Decay", Kind::seconds, 1.0f, 0.0f, 4.0f, 0.0f, 0.5f, fixed },
    { "mSustain", "Master Sustain", Kind::percent, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "mRelease", "Master Release", Kind::seconds, 0.01f, 0.0f, 4.0f, 0.0f, 0.5f, fixed },
    { "pSlideCur", "Slide Curve", Kind::percent, 0.2f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "pSlideOct", "Slide Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, fixed },
    { "pBendRange", "Pitch Bend Range", Kind::plain, 12.0f, 0.0f, 48.0f, 1.0f, 1.0f, fixed },
    { "pSlideTime", "Slide Time", Kind::seconds, 0.1f, 0.01f, 5.0f, 0.0f, 0.5f, fixed },
    { "mastGain", "Master Gain", Kind::decibels, -3.0f, -24.0f, 3.0f, 0.0f, 1.0f, fixed },
    { "porta", "Portamento Time", Kind::seconds, 0.5f, 0.0f, 4.0f, 0.0f, 0.5f, fixed },
    { "tranPitch", "Sample Pitch", Kind::plain, 0.0f, -24.0f, 24.0f, 1.0f, 1.0f, mod },
    { "tranGain", "Sample Gain", Kind::decibels, -3.0f, -24.0f, 3.0f, 0.0f, 1.0f, mod },
    { "tranDrive", "Sample Drive", Kind::percent, 1.0f, 1.0f, 3.0f, 0.0f, 1.0f, mod },
    { "tranDirect", "Sample Direct Out", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "tranOn", "Sample", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "tranFolPitch", "Follow Pitch", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "tranPortaTrig", "Sample Porta Retrig", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "tranLoop", "Sample Loop", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "subOn", "Sub", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "subDrive", "Sub Drive", Kind::percent, 1.0f, 1.0f, 3.0f, 0.0f, 1.0f, mod },
    { "subGain", "Sub Gain", Kind::decibels, -3.0f, -24.0f, 3.0f, 0.0f, 1.0f, mod },
    { "subFat", "Sub Fat", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "subOct", "Sub Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, mod },
    { "subDirect", "Sub Direct Out", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "o1On", "Osc1", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "o2On", "Osc2", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "o1Gain", "Osc1  Gain", Kind::decibels, -3.0f, -48.0f, 3.0f, 0.0f, 1.0f, mod },
    { "o2Gain", "Osc2  Gain", Kind::decibels, -3.0f, -48.0f, 3.0f, 0.0f, 1.0f, mod },
    { "o1Oct", "Osc1 Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, mod },
    { "o2Oct", "Osc2 Octave", Kind::plain, 0.0f, -2.0f, 2.0f, 1.0f, 1.0f, mod },
    { "mod1Attack", "Env1 Attack", Kind::seconds, 0.001f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { "mod1Decay", "Env1 Decay", Kind::seconds, 1.0f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { "mod1Sustain", "Env1 Sustain", Kind::percent, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "mod1Release", "Env1 Release", Kind::seconds, 0.01f, 0.001f, 2.0f, 0.0f, 0.5f, fixed },
    { "mod2Attack", "Env2 Attack", Kind::seconds, 0.001f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { "mod2Decay", "Env2 Decay", Kind::seconds, 1.0f, 0.0f, 5.0f, 0.0f, 0.5f, fixed },
    { "mod2Sustain", "Env2 Sustain", Kind::percent, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "mod2Release", "Env2 Release", Kind::seconds, 0.01f, 0.001f, 2.0f, 0.0f, 0.5f, fixed },
};

const Row lfoAndSequencer[] = {
    { "l1Sp", "LFO1 Speed", Kind::plainFrequencyType, 2.0f, 0.04f, 120.0f, 0.0f, 1.0f, fixed },
    { "l1Ga", "LFO1 Gain", Kind::plain, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l1Fr", "LFO1 Sync", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l1Bi", "LFO1 Bipolar", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l1Ph", "LFO1 Phase", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l1Re", "LFO1 Retrigger", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l1Sm", "LFO1 Smooth", Kind::percent, 0.0f, 0.0f, 0.95f, 0.0f, 1.0f, fixed },
    { "l2Sp", "LFO2 Speed", Kind::plainFrequencyType, 2.0f, 0.04f, 120.0f, 0.0f, 1.0f, fixed },
    { "l2Ga", "LFO2 Gain", Kind::plain, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l2Fr", "LFO2 Sync", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l2Bi", "LFO2 Bipolar", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l2Ph", "LFO2 Phase", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l2Re", "LFO2 Retrigger", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "l2Sm", "LFO2 Smooth", Kind::percent, 0.0f, 0.0f, 0.95f, 0.0f, 1.0f, fixed },
    { "seqOn", "Seq", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "seqSpeed", "Seq Speed", Kind::plainBeatFractionType, 0.4f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "seqSteps", "Seq Steps", Kind::plain, 8.0f, 4.0f, 16.0f, 1.0f, 1.0f, fixed },
    { "sideOn", "Sample SideChain", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "sideRel", "SideChain Release", Kind::milliseconds, 150.0f, 50.0f, 500.0f, 1.0f, 0.5f, fixed },
    { "sideThresh", "SideChain  Threshold", Kind::decibels, -6.0f, -24.0f, 0.0f, 0.0f, 1.0f, fixed },
};

const Row effects[] = {
    { "AmpOn", "Amp", Kind::onOff, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "EqOn", "Equalizer", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "CompOn", "Compressor", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "ChorusOn", "Chorus", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "lpHpOn", "Filters", Kind::onOff, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, fixed },
    { "driveAmt", "Overdrive", Kind::plain, 1.0f, 1.0f, 4.0f, 0.0f, 1.0f, mod },
    { "distortionAmt", "Distortion", Kind::plain, 1.0f, 1.0f, 4.0f, 0.0f, 1.0f, mod },
    { "compInput", "Comp InputGain", Kind::decibels, 1.0f, -30.0f, 30.0f, 0.0f, 1.0f, mod },
    { "compThresh", "Comp ThreshHold", Kind::decibels, -30.0f, -60.0f, 0.0f, 0.0f, 1.0f, mod },
    { "compMakeup", "Comp MakeUpGain", Kind::decibels, 0.0f, 0.0f, 24.0f, 0.0f, 1.0f, mod },
    { "compAttack", "Comp Attack", Kind::milliseconds, 40.0f, 0.0f, 300.0f, 0.0f, 0.5f, mod },
    { "compRelease", "Comp Release", Kind::milliseconds, 20.0f, 0.0f, 2000.0f, 0.0f, 0.5f, mod },
    { "chorusRate", "Chorus Rate", Kind::frequency, 0.14f, 0.01f, 4.0f, 0.0f, 1.0f, mod },
    { "chorusDepth", "Chorus Depth", Kind::milliseconds, 5.0f, 0.0001f, 20.0f, 0.1f, 0.5f, mod },
    { "chorusMix", "Chorus Mix", Kind::percent, 0.3f, 0.0f, 0.5f, 0.0f, 1.0f, mod },
    { "chorLowpass", "Chorus Lowpass", Kind::frequency, 20.0f, 20.0f, 5000.0f, 0.0f, 1.0f, mod },
    { "lpCut", "Lowpass Cutoff", Kind::frequency, 20000.0f, 20.0f, 20000.0f, 0.0f, 1.0f, mod },
    { "hpCut", "Highpass Cutoff", Kind::frequency, 1.0f, 1.0f, 20000.0f, 0.0f, 1.0f, mod },
    { "lpRes", "Lowpass Resonance", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, mod },
    { "hpRes", "Highpass Resonance", Kind::percent, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, mod },
};

const float spareDefaults[] = { 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f };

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

// The amount rows and spare rows are made at run time; their texts must outlive the Row records.
juce::StringArray& amountIds()
{
    static juce::StringArray ids = [] {
        juce::StringArray a;
        for (int i = 1; i <= 16; ++i)
            a.add ("r" + juce::String (i) + "Am");
        return a;
    }();
    return ids;
}

juce::StringArray& spareIds()
{
    static juce::StringArray ids = [] {
        juce::StringArray a;
        for (int i = 1; i <= 6; ++i)
            a.add ("sp" + juce::String (i));
        return a;
    }();
    return ids;
}

juce::Array<Row> amountRows()
{
    juce::Array<Row> rows;

    for (auto& id : amountIds())
        rows.add ({ id.toRawUTF8(), "Amount", Kind::plain, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, fixed });

    return rows;
}

juce::Array<Row> spareRows()
{
    juce::Array<Row> rows;

    for (int i = 0; i < 6; ++i)
        rows.add ({ spareIds()[i].toRawUTF8(), "Not Used", Kind::percent, spareDefaults[i], 0.0f, 1.0f, 0.0f, 1.0f, fixed });

    return rows;
}

} // namespace

quillon::OrbAudioParameter* VorluneParameterTable::createParameter (const Row& r, quillon::PluginState& state)
{
    using namespace quillon;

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
            return new OnOffParameter (r.id, r.name, r.defaultValue != 0.0f);
        case Kind::frequency:
            return new FrequencyParameter (r.id, r.name, r.defaultValue, r.minValue, r.maxValue);
        case Kind::plainFrequencyType:
            return new OrbAudioParameter (r.id, r.name, new FrequencyParameterType (r.defaultValue, r.minValue, r.maxValue));
        case Kind::plainBeatFractionType:
            return new OrbAudioParameter (r.id, r.name, new BeatFractionParameterType (0, state.getTempo(), r.defaultValue));
        case Kind::plain:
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
    const auto amounts = amountRows();
    addRows (state, amounts.begin(), (size_t) amounts.size());
}

void VorluneParameterTable::addThirdGroup (quillon::PluginState& state)
{
    addRows (state, effects, std::size (effects));
    const auto spares = spareRows();
    addRows (state, spares.begin(), (size_t) spares.size());
}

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
