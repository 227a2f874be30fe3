/*
 * Declares the text keys as inline constants shared by every translation unit, plus a few lookups
 * over them. isBoundToDummy() scans the short list of keys that may bind to the fallback
 * parameter, and wavetableSlots lists the four wavetable keys. routeAmount() maps a route index to
 * its amount key, and the EQ arrays spell out the equaliser's band keys. The state saves each
 * parameter as an XML attribute named by its key and finds parameters by comparing key text, so
 * the text, not the C++ name, is what must stay stable and unique.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The keys that name every parameter, model and property: the same text names the host-visible
    parameter, its attribute in the saved state, the control bound to it and its callbacks. Every
    bind site (a callback, a control's attach, a lookup by ID) names its key through these
    constants; binding to a key that names no parameter stops a debug build (see isBoundToDummy()).

    [any thread] Constants only.
*/
namespace ParameterIDs
{

// The state's constructor sets a property under this key to 1.0 before any parameter is
// registered.
inline const juce::String uiRatio { "uiRatio" };
// Each key's text matches its constant's name. Changing the text renames the attribute in saved
// states, and a state saved under the old text then loads that parameter at its default, since a
// missing attribute gives the default. Two parameters given one key would write a single
// attribute, and lookups would only ever find the first registered.
inline const juce::String curTran { "curTran" };
inline const juce::String tranOn { "tranOn" };
inline const juce::String tranPitch { "tranPitch" };
inline const juce::String tranGain { "tranGain" };
inline const juce::String tranDrive { "tranDrive" };
inline const juce::String tranDirect { "tranDirect" };
inline const juce::String tranFolPitch { "tranFolPitch" };
inline const juce::String tranPortaTrig { "tranPortaTrig" };
inline const juce::String tranLoop { "tranLoop" };
inline const juce::String o1On { "o1On" };
inline const juce::String o2On { "o2On" };
inline const juce::String o1Gain { "o1Gain" };
inline const juce::String o2Gain { "o2Gain" };
// Two of the four entries in wavetableSlots. The state stores a table under its slot name: as a
// child element when the table is embedded, as an attribute holding its relative path otherwise.
inline const juce::String osc1Wave { "osc1Wave" };
inline const juce::String osc2Wave { "osc2Wave" };
inline const juce::String o1Oct { "o1Oct" };
inline const juce::String o2Oct { "o2Oct" };
inline const juce::String subOn { "subOn" };
inline const juce::String subDrive { "subDrive" };
inline const juce::String subGain { "subGain" };
inline const juce::String subFat { "subFat" };
inline const juce::String subOct { "subOct" };
inline const juce::String subDirect { "subDirect" };
inline const juce::String mastGain { "mastGain" };
inline const juce::String pSlideCur { "pSlideCur" };
inline const juce::String pSlideOct { "pSlideOct" };
inline const juce::String pSlideTime { "pSlideTime" };
inline const juce::String pSlideState { "pSlideState" };
inline const juce::String pBendRange { "pBendRange" };
inline const juce::String mEnState { "mEnState" };
inline const juce::String mAttack { "mAttack" };
inline const juce::String mDecay { "mDecay" };
inline const juce::String mSustain { "mSustain" };
inline const juce::String mRelease { "mRelease" };
inline const juce::String porta { "porta" };
// Listed in boundToDummy, so binding it reaches the dummy parameter without stopping a debug
// build; its value is neither saved nor seen by the host.
inline const juce::String velocity { "velocity" };
inline const juce::String fxOrder { "fxOrder" };
inline const juce::String filCut { "filCut" };
inline const juce::String filRes { "filRes" };
// filAtt to filRel, five keys, are likewise in boundToDummy. filCut, filRes and filDrive are not,
// so binding those needs a registered parameter.
inline const juce::String filAtt { "filAtt" };
inline const juce::String filEnv { "filEnv" };
inline const juce::String filDecay { "filDecay" };
inline const juce::String filSus { "filSus" };
inline const juce::String filRel { "filRel" };
inline const juce::String filDrive { "filDrive" };
inline const juce::String sideThresh { "sideThresh" };
inline const juce::String sideRel { "sideRel" };
inline const juce::String sideAtt { "sideAtt" };
inline const juce::String sideOn { "sideOn" };
inline const juce::String mEnv1 { "mEnv1" };
inline const juce::String mEnv2 { "mEnv2" };
inline const juce::String mod1Attack { "mod1Attack" };
inline const juce::String mod1Decay { "mod1Decay" };
inline const juce::String mod1Sustain { "mod1Sustain" };
inline const juce::String mod1Release { "mod1Release" };
inline const juce::String mod2Attack { "mod2Attack" };
inline const juce::String mod2Decay { "mod2Decay" };
inline const juce::String mod2Sustain { "mod2Sustain" };
inline const juce::String mod2Release { "mod2Release" };
inline const juce::String lfo1PA { "lfo1PA" };
inline const juce::String lfo2PA { "lfo2PA" };
inline const juce::String l1Sp { "l1Sp" };
inline const juce::String l2Sp { "l2Sp" };
inline const juce::String l1Ga { "l1Ga" };
inline const juce::String l2Ga { "l2Ga" };
inline const juce::String l1Fr { "l1Fr" };
inline const juce::String l2Fr { "l2Fr" };
inline const juce::String l1Re { "l1Re" };
inline const juce::String l2Re { "l2Re" };
inline const juce::String l1Bi { "l1Bi" };
inline const juce::String l2Bi { "l2Bi" };
inline const juce::String l1Ph { "l1Ph" };
inline const juce::String l2Ph { "l2Ph" };
inline const juce::String l1Sm { "l1Sm" };
inline const juce::String l2Sm { "l2Sm" };
// The other two entries of wavetableSlots.
inline const juce::String lfo1WT { "lfo1WT" };
inline const juce::String lfo2WT { "lfo2WT" };
inline const juce::String seqOn { "seqOn" };
inline const juce::String seqSpeed { "seqSpeed" };
inline const juce::String seqSteps { "seqSteps" };
// The sixteen route keys, which routeAmount() indexes from 0 ("r1Am") to 15 ("r16Am"). Another
// route key is reachable by index only once it is added to that function's table and its bound of
// 16 is raised.
inline const juce::String r1Am { "r1Am" };
inline const juce::String r2Am { "r2Am" };
inline const juce::String r3Am { "r3Am" };
inline const juce::String r4Am { "r4Am" };
inline const juce::String r5Am { "r5Am" };
inline const juce::String r6Am { "r6Am" };
inline const juce::String r7Am { "r7Am" };
inline const juce::String r8Am { "r8Am" };
inline const juce::String r9Am { "r9Am" };
inline const juce::String r10Am { "r10Am" };
inline const juce::String r11Am { "r11Am" };
inline const juce::String r12Am { "r12Am" };
inline const juce::String r13Am { "r13Am" };
inline const juce::String r14Am { "r14Am" };
inline const juce::String r15Am { "r15Am" };
inline const juce::String r16Am { "r16Am" };
inline const juce::String AmpOn { "AmpOn" };
inline const juce::String ChorusOn { "ChorusOn" };
inline const juce::String PhaserOn { "PhaserOn" };
inline const juce::String ReverbOn { "ReverbOn" };
inline const juce::String CompOn { "CompOn" };
inline const juce::String EqOn { "EqOn" };
inline const juce::String lpHpOn { "lpHpOn" };
inline const juce::String amp { "amp" };
inline const juce::String drive { "drive" };
inline const juce::String distortion { "distortion" };
inline const juce::String reverb { "reverb" };
inline const juce::String chorus { "chorus" };
inline const juce::String compressor { "compressor" };
inline const juce::String phaser { "phaser" };
inline const juce::String eq { "eq" };
inline const juce::String lowHigh { "lowHigh" };
inline const juce::String driveAmt { "driveAmt" };
inline const juce::String distortionAmt { "distortionAmt" };
inline const juce::String compInput { "compInput" };
inline const juce::String compThresh { "compThresh" };
inline const juce::String compMakeup { "compMakeup" };
inline const juce::String compAttack { "compAttack" };
inline const juce::String compRelease { "compRelease" };
inline const juce::String compSideChain { "compSideChain" };
inline const juce::String eqBand1Freq { "eqBand1Freq" };
inline const juce::String eqBand2Freq { "eqBand2Freq" };
inline const juce::String eqBand3Freq { "eqBand3Freq" };
inline const juce::String eqBand1Gain { "eqBand1Gain" };
inline const juce::String eqBand2Gain { "eqBand2Gain" };
inline const juce::String eqBand3Gain { "eqBand3Gain" };
inline const juce::String eqBand1Band { "eqBand1Band" };
inline const juce::String eqBand2Band { "eqBand2Band" };
inline const juce::String eqBand3Band { "eqBand3Band" };
inline const juce::String chorusRate { "chorusRate" };
inline const juce::String chorusDepth { "chorusDepth" };
inline const juce::String chorusPreDelay { "chorusPreDelay" };
inline const juce::String chorusMix { "chorusMix" };
inline const juce::String chorFeedBack { "chorFeedBack" };
inline const juce::String chorLowpass { "chorLowpass" };
inline const juce::String phaserRate { "phaserRate" };
inline const juce::String phaserFeed { "phaserFeed" };
inline const juce::String phaserDepth { "phaserDepth" };
inline const juce::String phaserMix { "phaserMix" };
inline const juce::String reverbRoom { "reverbRoom" };
inline const juce::String reverbDamp { "reverbDamp" };
inline const juce::String reverbWidth { "reverbWidth" };
inline const juce::String reverbMix { "reverbMix" };
inline const juce::String lpCut { "lpCut" };
inline const juce::String lpRes { "lpRes" };
inline const juce::String hpCut { "hpCut" };
inline const juce::String hpRes { "hpRes" };
inline const juce::String sp1 { "sp1" };
inline const juce::String sp2 { "sp2" };
inline const juce::String sp3 { "sp3" };
inline const juce::String sp4 { "sp4" };
inline const juce::String sp5 { "sp5" };
inline const juce::String sp6 { "sp6" };
inline const juce::String sp7 { "sp7" };
inline const juce::String sp8 { "sp8" };
inline const juce::String sp9 { "sp9" };
inline const juce::String sp10 { "sp10" };

//==============================================================================
/** The plug-in state's fallback parameter: a lookup by a key that names no parameter answers it.
    Neither host-visible nor saved. */
inline const juce::String dummy { "dummy" };

/** The keys bound on purpose although no parameter carries them, so they reach the dummy
    parameter: the velocity switch (velocity scaling that is neither saved nor host-visible) and
    the filter-envelope controls. */
inline const juce::String* const boundToDummy[] = { &velocity, &filAtt, &filEnv, &filDecay, &filSus, &filRel };

// Linear scan over the six entries of boundToDummy, comparing text, so any String with the same
// text matches. PluginState::isBindableParameterID() asks this only for keys that name no
// registered parameter.
inline bool isBoundToDummy (const juce::String& id)
{
    for (auto* key : boundToDummy)
        if (*key == id)
            return true;

    return false;
}

/** The state's wavetable slots, each table stored as a child element of the slot's name: the two
    oscillators' and the two LFOs'. */
inline const juce::String* const wavetableSlots[] = { &osc1Wave, &osc2Wave, &lfo1WT, &lfo2WT };

/** The route amounts "r1Am" to "r16Am" by route, 0 to 15; another route answers the first. */
inline const juce::String& routeAmount (int route)
{
    // Built once, on the first call, as a function-local static from pointers to the inline
    // constants, so no string is copied.
    static const juce::String* const keys[] = { &r1Am, &r2Am, &r3Am, &r4Am, &r5Am, &r6Am, &r7Am, &r8Am,
                                                &r9Am, &r10Am, &r11Am, &r12Am, &r13Am, &r14Am, &r15Am, &r16Am };
    // Stops a debug build on an index outside 0..15, such as 16 or -1.
    jassert (juce::isPositiveAndBelow (route, 16));
    // A release build answers the first key instead: routeAmount (16) and routeAmount (-1) both
    // give "r1Am".
    return *keys[juce::isPositiveAndBelow (route, 16) ? route : 0];
}

/** The equaliser's band parameters, which the equaliser creates from this prefix, by band 0 to 2:
    gain in dB, centre frequency and bandwidth. */
inline const juce::String equaliserPrefix { "EQ" };
// Spelled out in full rather than built from equaliserPrefix, so changing the prefix leaves these
// texts as they are. Index 0 is band 1: eqGain[0] is "EQ-gain1".
inline const juce::String eqGain[] = { "EQ-gain1", "EQ-gain2", "EQ-gain3" };
inline const juce::String eqFrequency[] = { "EQ-freq1", "EQ-freq2", "EQ-freq3" };
// Unlike the other two arrays, these keys have no hyphen after the prefix ("EQBandwidth1"), so a
// lookup must use them exactly as written.
inline const juce::String eqBandwidth[] = { "EQBandwidth1", "EQBandwidth2", "EQBandwidth3" };

} // namespace ParameterIDs
