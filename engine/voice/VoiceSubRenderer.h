#pragma once

#include "engine/effects/Overdrive.h"
#include "engine/oscillators/SineLFO.h"
#include "engine/voice/VoiceLayerInputs.h"
#include "engine/voice/VoiceTuning.h"

#include <atomic>
#include <limits>

/** Renders the voice's sub layer: the sub sine and, with "Sub Fat", its twin an octave lower, on
    the played pitch with the sub octave, the slide and the octave modulation, then the sub drive
    and the layer gain.

    Works on the voice's sub members, bound at construction (not owned; they must outlive this
    object): it reads the settings once per render and runs the sines and the drive.

    [audio thread] render().
*/
class VoiceSubRenderer
{
public:
    /** subOctave: semitones; subGain: linear. */
    VoiceSubRenderer (const std::atomic<bool>& subFat, const std::atomic<float>& subOctave, const std::atomic<float>& subGain,
                      quillon::SineLFO& subSine, quillon::SineLFO& subFatSine, quillon::Overdrive& subDrive,
                      VoiceTuning& tuning) noexcept;

    /** Writes the layer over the inputs' range into left and right (the same samples in both):
        drive (sine + fat sine) x clamp (gain + m_gain, 0, 1.5) x velocity. */
    void render (const VoiceLayerInputs& inputs, float* left, float* right) noexcept;

private:
    const std::atomic<bool>& fat;
    const std::atomic<float>& octave;
    const std::atomic<float>& gain;
    quillon::SineLFO& sine;
    quillon::SineLFO& fatSine;
    quillon::Overdrive& drive;
    VoiceTuning& tuning;
    float lastNote = std::numeric_limits<float>::quiet_NaN(), fatLastNote = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE (VoiceSubRenderer)
};
