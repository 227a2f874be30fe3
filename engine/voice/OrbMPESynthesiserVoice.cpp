/*
 * Sets up the voice's velocity, glide and bend ramps and starts them at each note. The sample rate
 * fixes the ramp lengths. startGlide() picks a glide or a jump from the key-down flag the
 * synthesiser shares, and setBend() sends the bend ramp toward a new target. getNextPitch() in the
 * header sums glide and bend at each sample and leaves lastPitch and lastBendValue, which the next
 * legato start reads.
 */
#include "engine/voice/OrbMPESynthesiserVoice.h"

#include <cmath>

namespace quillon
{

namespace
{
    // Whole samples in a duration, floored; zero, negative, NaN and results that overflow an int
    // all give 0. At 44100 Hz, 0.01 s gives 441 and 0.02 s gives 882.
    int samplesFor (double seconds, double rate) noexcept
    {
        const double n = std::floor (seconds * rate);
        return n > 0.0 && n < 2147483647.0 ? (int) n : 0;
    }
} // namespace

OrbMPESynthesiserVoice::OrbMPESynthesiserVoice()
{
    OrbMPESynthesiserVoice::setCurrentSampleRate (44100.0);
}

OrbMPESynthesiserVoice::~OrbMPESynthesiserVoice() = default;

void OrbMPESynthesiserVoice::connectToSynthesiser (const std::atomic<float>* portamentoSeconds,
                                                   const bool* monoFlag, const bool* keyDownFlag) noexcept
{
    portamentoTime = portamentoSeconds;
    mono = monoFlag;
    keyDown = keyDownFlag;
}

void OrbMPESynthesiserVoice::setCurrentSampleRate (double newRate)
{
    // A rate of 0, a negative rate or NaN leaves the rate and every ramp as they were.
    if (! (newRate > 0.0))
        return;

    currentSampleRate = newRate;

    velocityRamp.length = samplesFor (0.01, newRate);
    velocityRamp.countdown = 0;
    bendRamp.length = samplesFor (0.02, newRate);
    bendRamp.countdown = 0;
    glideRamp.length = 0;
    glideRamp.countdown = 0;
}

//==============================================================================
void OrbMPESynthesiserVoice::startGlide() noexcept
{
    // The 14-bit velocity is scaled to 0 to 1: 16383 gives 1.0 and 8192 gives about 0.5.
    const float gain = (float) currentlyPlayingNote.noteOnVelocity.as14BitInt() / 16383.0f;
    const bool legato = isKeyDown();

    // A jump with a 20 ms length is used only for a fresh note after a hard stop; otherwise the
    // ramp heads for the new gain from where it is.
    if (stopped && ! legato)
        velocityRamp.jumpTo (gain, samplesFor (0.02, currentSampleRate));
    else
        velocityRamp.setValue (gain);

    const float note = (float) currentlyPlayingNote.initialNote;

    if (legato)
    {
        // The last pitch holds the bend of that moment; the bend ramp adds the bend again below,
        // so the glide starts from the pitch without it, or every legato note would begin a
        // whole bend too high (or low).
        const float from = lastPitch - lastBendValue;
        glideRamp.jumpTo (from, samplesFor ((double) getPortamentoSeconds(), currentSampleRate));
        glideRamp.setValue (note);
    }
    else
    {
        // A non-legato note lands on its pitch at once.
        glideRamp.jumpTo (note, 0);
    }

    // The bend ramp restarts at the bend held now, so a bend made before the note carries into it.
    bendRamp.jumpTo (bend, samplesFor (0.02, currentSampleRate));
}

void OrbMPESynthesiserVoice::setBend (float semitones) noexcept
{
    if (! std::isfinite (semitones))
        return;

    bend = semitones;
    bendRamp.setValue (semitones);
}

} // namespace quillon
