#pragma once

#include "engine/effects/Overdrive.h"
#include "engine/voice/VoiceLayerInputs.h"
#include "engine/voice/VoiceSampleSource.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** Renders the voice's sample layer: the source played at the layer's notes, then the sample
    drive and the layer gain. The layer takes neither the slide nor the oscillator octaves.

    Works on the voice's sample-layer members, bound at construction (not owned; they must outlive
    this object): it reads the gain and pitch settings once per render and runs the drive.

    [audio thread] render(). The constructor allocates, on the thread that builds the voice.
*/
class VoiceSampleRenderer
{
public:
    /** sampleGain: linear; samplePitch: semitones added to the note. */
    VoiceSampleRenderer (const std::atomic<float>& sampleGain, const std::atomic<float>& samplePitch,
                         quillon::Overdrive& sampleDrive);

    /** Writes the layer over the inputs' range into left and right (the voice's sample-layer
        buffers): frame i at note m_pitch x 12 + pitch + (the played pitch when the source follows
        it, its root note otherwise), each channel through the drive (left first, one shared drive
        state, its modulation m_drive) and times clamp (gain + m_gain, 0, 1.5) x velocity. */
    void render (quillon::VoiceSampleSource& source, const VoiceLayerInputs& inputs, float* left, float* right) noexcept;

private:
    const std::atomic<float>& gain;
    const std::atomic<float>& pitch;
    quillon::Overdrive& drive;
    juce::HeapBlock<float, true> notes; // the note of every frame, indexed as the inputs

    JUCE_DECLARE_NON_COPYABLE (VoiceSampleRenderer)
};
