/*
 * Each call passes to the overdrive and then the waveshaper. Audio is therefore driven through
 * tanh before it is shaped, and both stages get the same sample rate and modulation matrix as the
 * base class.
 */
#include "engine/effects/Amp.h"

Amp::Amp() = default;
Amp::~Amp() = default;

void Amp::reset() noexcept
{
    overdrive.reset();
    waveshaper.reset();
}

void Amp::processStereo (float* left, float* right, int numSamples)
{
    overdrive.processStereo (left, right, numSamples);
    waveshaper.processStereo (left, right, numSamples);
}

void Amp::setSampleRate (double newSampleRate)
{
    AudioComponent::setSampleRate (newSampleRate);
    overdrive.setSampleRate (newSampleRate);
    waveshaper.setSampleRate (newSampleRate);
}

void Amp::setModulationMatrix (quillon::ModulationMatrix* matrix)
{
    AudioComponent::setModulationMatrix (matrix);
    overdrive.setModulationMatrix (matrix);
    waveshaper.setModulationMatrix (matrix);
}
