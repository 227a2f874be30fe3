#include "VoiceParameterBindings.h"

#include "core/OrbAudioProcessor.h"
#include "core/PluginState.h"
#include "engine/voice/Voice808.h"

void VoiceParameterBindings::bind (Voice808& voice, quillon::PluginState& state)
{
    auto* v = &voice;
    auto& s = state;

    v->setWavetables (s.getWavetable ("osc1Wave"), s.getWavetable ("osc2Wave"),
                      s.getWavetable ("lfo1WT"), s.getWavetable ("lfo2WT"));
    v->setEnvelopes (s.getEnvelope ("mEnState"), s.getEnvelope ("pSlideState"),
                     s.getEnvelope ("mEnv1"), s.getEnvelope ("mEnv2"));

    auto keep = [v] (Voice808::Destination d, int row) { v->setDestinationIndex (d, row); };

    keep (Voice808::sampleGainDestination, s.addParameterCallback ("tranGain", [v] (float x) { v->setSampleGainDecibels (x); }));
    s.addParameterCallback ("tranOn", [v] (float x) { v->setSampleOn (x); });
    keep (Voice808::sampleDriveDestination, s.addParameterCallback ("tranDrive", [v] (float x) { v->setSampleDrive (x); }));
    s.addParameterCallback ("tranFolPitch", [v] (float x) { v->setSampleFollowPitch (x); });
    keep (Voice808::samplePitchDestination, s.addParameterCallback ("tranPitch", [v] (float x) { v->setSamplePitch (x); }));
    s.addParameterCallback ("tranDirect", [v] (float x) { v->setSampleDirectOut (x); });
    s.addParameterCallback ("tranPortaTrig", [v] (float x) { v->setSamplePortaRetrigger (x); });
    s.addParameterCallback ("tranLoop", [v] (float x) { v->setSampleLoop (x); });
    s.addParameterCallback ("subDirect", [v] (float x) { v->setSubDirectOut (x); });
    keep (Voice808::subOctaveDestination, s.addParameterCallback ("subOct", [v] (float x) { v->setSubOctave (x); }));
    keep (Voice808::subGainDestination, s.addParameterCallback ("subGain", [v] (float x) { v->setSubGainDecibels (x); }));
    keep (Voice808::subDriveDestination, s.addParameterCallback ("subDrive", [v] (float x) { v->setSubDrive (x); }));
    s.addParameterCallback ("subFat", [v] (float x) { v->setSubFat (x); });
    s.addParameterCallback ("subOn", [v] (float x) { v->setSubOn (x); });
    keep (Voice808::filterDrive, s.addParameterCallback ("filDrive", [v] (float x) { v->setFilterDrive (x); }));
    keep (Voice808::filterCutoff, s.addParameterCallback ("filCut", [v] (float x) { v->setFilterCutoffHz (x); }));
    keep (Voice808::filterResonance, s.addParameterCallback ("filRes", [v] (float x) { v->setFilterResonance (x); }));
    s.addParameterCallback ("o1On", [v] (float x) { v->setOscillatorOn (0, x); });
    s.addParameterCallback ("o2On", [v] (float x) { v->setOscillatorOn (1, x); });
    keep (Voice808::oscillator1Octave, s.addParameterCallback ("o1Oct", [v] (float x) { v->setOscillatorOctave (0, x); }));
    keep (Voice808::oscillator2Octave, s.addParameterCallback ("o2Oct", [v] (float x) { v->setOscillatorOctave (1, x); }));
    keep (Voice808::oscillator1Gain, s.addParameterCallback ("o1Gain", [v] (float x) { v->setOscillatorGainDecibels (0, x); }));
    keep (Voice808::oscillator2Gain, s.addParameterCallback ("o2Gain", [v] (float x) { v->setOscillatorGainDecibels (1, x); }));
    s.addParameterCallback ("pSlideOct", [v] (float x) { v->setSlideOctaves (x); });
    // The slide envelope's stage lists are read by the audio thread and may grow: edit them only
    // between blocks.
    auto& callbackLock = s.getProcessor().getCallbackLock();
    s.addParameterCallback ("pSlideTime", [v, &callbackLock] (float x) { const juce::ScopedLock sl (callbackLock); v->setSlideTime (x); });
    s.addParameterCallback ("pSlideCur", [v, &callbackLock] (float x) { const juce::ScopedLock sl (callbackLock); v->setSlideCurve (x); });
    s.addParameterCallback ("l1Sp", [v] (float x) { v->setLfoRate (0, x); });
    s.addParameterCallback ("l1Ga", [v] (float x) { v->setLfoGain (0, x); });
    s.addParameterCallback ("l1Re", [v] (float x) { v->setLfoRetrigger (0, x); });
    s.addParameterCallback ("l1Ph", [v] (float x) { v->setLfoPhase (0, x); });
    s.addParameterCallback ("l1Bi", [v] (float x) { v->setLfoBipolar (0, x); });
    s.addParameterCallback ("l1Sm", [v] (float x) { v->setLfoSmoothing (0, x); });
    s.addParameterCallback ("l2Sp", [v] (float x) { v->setLfoRate (1, x); });
    s.addParameterCallback ("l2Ga", [v] (float x) { v->setLfoGain (1, x); });
    s.addParameterCallback ("l2Re", [v] (float x) { v->setLfoRetrigger (1, x); });
    s.addParameterCallback ("l2Bi", [v] (float x) { v->setLfoBipolar (1, x); });
    s.addParameterCallback ("l2Ph", [v] (float x) { v->setLfoPhase (1, x); });
    s.addParameterCallback ("l2Sm", [v] (float x) { v->setLfoSmoothing (1, x); });
    s.addParameterCallback ("sideOn", [v] (float x) { v->setSideChainOn (x); });
    s.addParameterCallback ("sideRel", [v] (float x) { v->setSideChainRelease (x); });
    s.addParameterCallback ("sideThresh", [v] (float x) { v->setSideChainThreshold (x); });
    s.addParameterCallback ("velocity", [v] (float x) { v->setVelocityOn (x); });
}
