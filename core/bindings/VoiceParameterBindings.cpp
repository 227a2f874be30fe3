/*
 * Connects one Voice808 to the plug-in state. bind first points the voice at four named wavetables
 * and four named envelopes, then registers one callback per voice parameter. For the parameters
 * the voice can modulate, the row that the registration returns is handed to the voice under the
 * matching destination. Every callback captures the voice by pointer, so each call needs the voice
 * still alive. Slide time and slide curve are the only callbacks that take the processor's
 * callback lock.
 */
#include "VoiceParameterBindings.h"

#include "core/OrbAudioProcessor.h"
#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "engine/voice/Voice808.h"

void VoiceParameterBindings::bind (Voice808& voice, quillon::PluginState& state)
{
    auto* v = &voice;
    auto& s = state;

    // The wavetables go in the order osc1Wave, osc2Wave, lfo1WT, lfo2WT.
    v->setWavetables (s.getWavetable (ParameterIDs::osc1Wave), s.getWavetable (ParameterIDs::osc2Wave),
                      s.getWavetable (ParameterIDs::lfo1WT), s.getWavetable (ParameterIDs::lfo2WT));
    // The envelopes go in the order mEnState, pSlideState, mEnv1, mEnv2.
    v->setEnvelopes (s.getEnvelope (ParameterIDs::mEnState), s.getEnvelope (ParameterIDs::pSlideState),
                     s.getEnvelope (ParameterIDs::mEnv1), s.getEnvelope (ParameterIDs::mEnv2));

    // keep runs only after addParameterCallback returns, so the callback's first run at
    // registration happens before the voice holds that destination's row.
    auto keep = [v] (Voice808::Destination d, int row) { v->setDestinationIndex (d, row); };

    // Each keep pairs a destination constant with the parameter that feeds it. Swapping two would
    // make one parameter's modulation read the other's row.
    keep (Voice808::sampleGainDestination, s.addParameterCallback (ParameterIDs::tranGain, [v] (float x) { v->setSampleGainDecibels (x); }));
    // Switches and modes such as tranOn, tranFolPitch and tranLoop have no destination, and the
    // rows returned for them are discarded.
    s.addParameterCallback (ParameterIDs::tranOn, [v] (float x) { v->setSampleOn (x); });
    keep (Voice808::sampleDriveDestination, s.addParameterCallback (ParameterIDs::tranDrive, [v] (float x) { v->setSampleDrive (x); }));
    s.addParameterCallback (ParameterIDs::tranFolPitch, [v] (float x) { v->setSampleFollowPitch (x); });
    keep (Voice808::samplePitchDestination, s.addParameterCallback (ParameterIDs::tranPitch, [v] (float x) { v->setSamplePitch (x); }));
    s.addParameterCallback (ParameterIDs::tranDirect, [v] (float x) { v->setSampleDirectOut (x); });
    s.addParameterCallback (ParameterIDs::tranPortaTrig, [v] (float x) { v->setSamplePortaRetrigger (x); });
    s.addParameterCallback (ParameterIDs::tranLoop, [v] (float x) { v->setSampleLoop (x); });
    s.addParameterCallback (ParameterIDs::subDirect, [v] (float x) { v->setSubDirectOut (x); });
    keep (Voice808::subOctaveDestination, s.addParameterCallback (ParameterIDs::subOct, [v] (float x) { v->setSubOctave (x); }));
    keep (Voice808::subGainDestination, s.addParameterCallback (ParameterIDs::subGain, [v] (float x) { v->setSubGainDecibels (x); }));
    keep (Voice808::subDriveDestination, s.addParameterCallback (ParameterIDs::subDrive, [v] (float x) { v->setSubDrive (x); }));
    s.addParameterCallback (ParameterIDs::subFat, [v] (float x) { v->setSubFat (x); });
    s.addParameterCallback (ParameterIDs::subOn, [v] (float x) { v->setSubOn (x); });
    keep (Voice808::filterDrive, s.addParameterCallback (ParameterIDs::filDrive, [v] (float x) { v->setFilterDrive (x); }));
    keep (Voice808::filterCutoff, s.addParameterCallback (ParameterIDs::filCut, [v] (float x) { v->setFilterCutoffHz (x); }));
    keep (Voice808::filterResonance, s.addParameterCallback (ParameterIDs::filRes, [v] (float x) { v->setFilterResonance (x); }));
    // Oscillators and LFOs are addressed by index: o1 and l1 go to 0, o2 and l2 go to 1.
    s.addParameterCallback (ParameterIDs::o1On, [v] (float x) { v->setOscillatorOn (0, x); });
    s.addParameterCallback (ParameterIDs::o2On, [v] (float x) { v->setOscillatorOn (1, x); });
    keep (Voice808::oscillator1Octave, s.addParameterCallback (ParameterIDs::o1Oct, [v] (float x) { v->setOscillatorOctave (0, x); }));
    keep (Voice808::oscillator2Octave, s.addParameterCallback (ParameterIDs::o2Oct, [v] (float x) { v->setOscillatorOctave (1, x); }));
    keep (Voice808::oscillator1Gain, s.addParameterCallback (ParameterIDs::o1Gain, [v] (float x) { v->setOscillatorGainDecibels (0, x); }));
    keep (Voice808::oscillator2Gain, s.addParameterCallback (ParameterIDs::o2Gain, [v] (float x) { v->setOscillatorGainDecibels (1, x); }));
    s.addParameterCallback (ParameterIDs::pSlideOct, [v] (float x) { v->setSlideOctaves (x); });
    // The slide envelope's stage lists are read by the audio thread and may grow: edit them only
    // between blocks.
    auto& callbackLock = s.getProcessor().getCallbackLock();
    // The lock holds the edit until the audio thread leaves its block, so the stage lists never
    // change mid-render. juce::CriticalSection is re-entrant, so a callback fired on the audio
    // thread while it holds the lock does not deadlock.
    s.addParameterCallback (ParameterIDs::pSlideTime, [v, &callbackLock] (float x) { const juce::ScopedLock sl (callbackLock); v->setSlideTime (x); });
    s.addParameterCallback (ParameterIDs::pSlideCur, [v, &callbackLock] (float x) { const juce::ScopedLock sl (callbackLock); v->setSlideCurve (x); });
    s.addParameterCallback (ParameterIDs::l1Sp, [v] (float x) { v->setLfoRate (0, x); });
    s.addParameterCallback (ParameterIDs::l1Ga, [v] (float x) { v->setLfoGain (0, x); });
    s.addParameterCallback (ParameterIDs::l1Re, [v] (float x) { v->setLfoRetrigger (0, x); });
    s.addParameterCallback (ParameterIDs::l1Ph, [v] (float x) { v->setLfoPhase (0, x); });
    s.addParameterCallback (ParameterIDs::l1Bi, [v] (float x) { v->setLfoBipolar (0, x); });
    s.addParameterCallback (ParameterIDs::l1Sm, [v] (float x) { v->setLfoSmoothing (0, x); });
    // LFO 2's bipolar callback is registered before its phase callback, the reverse of LFO 1, so
    // at registration they run in that order.
    s.addParameterCallback (ParameterIDs::l2Sp, [v] (float x) { v->setLfoRate (1, x); });
    s.addParameterCallback (ParameterIDs::l2Ga, [v] (float x) { v->setLfoGain (1, x); });
    s.addParameterCallback (ParameterIDs::l2Re, [v] (float x) { v->setLfoRetrigger (1, x); });
    s.addParameterCallback (ParameterIDs::l2Bi, [v] (float x) { v->setLfoBipolar (1, x); });
    s.addParameterCallback (ParameterIDs::l2Ph, [v] (float x) { v->setLfoPhase (1, x); });
    s.addParameterCallback (ParameterIDs::l2Sm, [v] (float x) { v->setLfoSmoothing (1, x); });
    s.addParameterCallback (ParameterIDs::sideOn, [v] (float x) { v->setSideChainOn (x); });
    s.addParameterCallback (ParameterIDs::sideRel, [v] (float x) { v->setSideChainRelease (x); });
    s.addParameterCallback (ParameterIDs::sideThresh, [v] (float x) { v->setSideChainThreshold (x); });
    // Like every callback here, the velocity switch passes the raw float straight to the voice,
    // and the voice's setter decides what counts as on.
    s.addParameterCallback (ParameterIDs::velocity, [v] (float x) { v->setVelocityOn (x); });
}
