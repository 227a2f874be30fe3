#include "engine/voice/VoiceSubRenderer.h"

#include "engine/voice/Voice808.h"

VoiceSubRenderer::VoiceSubRenderer (const std::atomic<bool>& subFat, const std::atomic<float>& subOctave, const std::atomic<float>& subGain,
                                    quillon::SineLFO& subSine, quillon::SineLFO& subFatSine, quillon::Overdrive& subDrive,
                                    VoiceTuning& voiceTuning) noexcept
    : fat (subFat), octave (subOctave), gain (subGain), sine (subSine), fatSine (subFatSine), drive (subDrive), tuning (voiceTuning)
{
}

void VoiceSubRenderer::render (const VoiceLayerInputs& in, float* left, float* right) noexcept
{
    // Everything in locals: the loops store floats, which could otherwise alias what they read.
    const int start = in.start, end = in.end;
    const bool withFat = fat.load (std::memory_order_relaxed);
    const float octaveValue = octave.load (std::memory_order_relaxed);
    const float gainValue = gain.load (std::memory_order_relaxed);
    const float* mOctave = in.rows[Voice808::subOctaveDestination];
    const float* mGain = in.rows[Voice808::subGainDestination];
    const float* mDrive = in.rows[Voice808::subDriveDestination];
    const float* pitch = in.pitch;
    const float* slide = in.slide;
    const float* V = in.velocity;

    // In stretches of three passes: the tuning and the phases (a chain from sample to sample),
    // the sines (independent per sample, so several run at once), then drive and gain; each
    // value comes from the same operations as sample by sample.
    constexpr int stretch = 64;
    float phases[stretch], fatPhases[stretch], sines[stretch];

    for (int from = start; from < end; from += stretch)
    {
        const int n = juce::jmin (stretch, end - from);

        for (int k = 0; k < n; ++k)
        {
            const int i = from + k;
            const float octaveMod = mOctave[i] * 12.0f;
            const float p = pitch[i];

            tuning.tune (sine, ((p + octaveValue) + slide[i]) + octaveMod, lastNote);
            sine.stepPhase();
            phases[k] = sine.phase;

            if (withFat)
            {
                tuning.tune (fatSine, (((p + octaveValue) - 12.0f) + slide[i]) + octaveMod, fatLastNote);
                fatSine.stepPhase();
                fatPhases[k] = fatSine.phase;
            }
        }

        if (withFat)
            for (int k = 0; k < n; ++k)
                sines[k] = quillon::SineLFO::sineOfPhase (phases[k]) + quillon::SineLFO::sineOfPhase (fatPhases[k]);
        else
            for (int k = 0; k < n; ++k)
                sines[k] = quillon::SineLFO::sineOfPhase (phases[k]);

        for (int k = 0; k < n; ++k)
        {
            const int i = from + k;
            const float g = juce::jlimit (0.0f, 1.5f, gainValue + mGain[i]);
            drive.externalModulation = mDrive[i];
            // The qualified call is the one the virtual call would reach, without the indirect jump.
            const float y = drive.quillon::Overdrive::processSample (sines[k]) * (g * V[i]);
            left[i] = y;
            right[i] = y;
        }
    }
}
