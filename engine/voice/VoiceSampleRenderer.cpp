#include "engine/voice/VoiceSampleRenderer.h"

#include "engine/voice/Voice808.h"

VoiceSampleRenderer::VoiceSampleRenderer (const std::atomic<float>& sampleGain, const std::atomic<float>& samplePitch,
                                          quillon::Overdrive& sampleDrive)
    : gain (sampleGain), pitch (samplePitch), drive (sampleDrive)
{
    notes.calloc ((size_t) Voice808::maxBlockSize);
}

void VoiceSampleRenderer::render (quillon::VoiceSampleSource& source, const VoiceLayerInputs& in, float* left, float* right) noexcept
{
    const int start = in.start, end = in.end;
    const float pitchOffset = pitch.load (std::memory_order_relaxed);
    const float gainValue = gain.load (std::memory_order_relaxed);
    const float* mPitch = in.rows[Voice808::samplePitchDestination];
    const float* mGain = in.rows[Voice808::sampleGainDestination];
    const float* mDrive = in.rows[Voice808::sampleDriveDestination];
    const float* played = in.pitch;
    const float* V = in.velocity;

    // The source runs over the whole range in one call: its notes depend only on the pitch and
    // the modulation rows, which are complete before the layers render.
    const bool follow = source.followsPitch();
    const float root = source.getRootNote();

    for (int i = start; i < end; ++i)
        notes[i] = mPitch[i] * 12.0f + pitchOffset + (follow ? played[i] : root);

    source.render (notes.get(), left, right, start, end);

    for (int i = start; i < end; ++i)
    {
        const float g = juce::jlimit (0.0f, 1.5f, gainValue + mGain[i]);
        drive.externalModulation = mDrive[i];
        // The qualified call is the one the virtual call would reach, without the indirect jump.
        left[i] = (g * V[i]) * drive.quillon::Overdrive::processSample (left[i]);
        right[i] = (g * V[i]) * drive.quillon::Overdrive::processSample (right[i]);
    }
}
