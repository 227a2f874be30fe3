#pragma once

#include "engine/effects/Overdrive.h"
#include "engine/effects/Waveshaper.h"

/** The effect rack's amp unit: a tanh overdrive followed by a six-stage arctangent waveshaper, both
    on the same stereo arrays.

    [audio thread] processStereo().
    [any thread] setDriveAmount() and setDistortionAmount(), from whichever thread sets the
    parameters; setSampleRate() and setModulationMatrix() under the processor's callback lock.
*/
class Amp : public quillon::AudioComponent
{
public:
    Amp();
    ~Amp() override;

    //==============================================================================
    /** "driveAmt": overdrive amount, 1 to 4 (1 = off), glided. [any thread] */
    void setDriveAmount (float newAmount) noexcept { overdrive.setAmount (newAmount); }

    /** "distortionAmt": waveshaper amount, 1 to 4 (1 = bypassed), glided. [any thread] */
    void setDistortionAmount (float newAmount) noexcept { waveshaper.setAmount (newAmount); }

    /** Ends both glides. [audio thread] Or before playback. */
    void reset() noexcept;

    //==============================================================================
    void processStereo (float* left, float* right, int numSamples) override;
    void setSampleRate (double newSampleRate) override;
    void setModulationMatrix (quillon::ModulationMatrix* matrix) override;

    //==============================================================================
    /** The two stages; the rack sets their modulationRow fields. */
    quillon::Overdrive overdrive;
    quillon::Waveshaper waveshaper;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Amp)
};
