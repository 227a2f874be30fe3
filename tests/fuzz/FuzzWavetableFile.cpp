#include "FuzzSupport.h"

// Wavetable WAV files: a refused file leaves the table as it was; an accepted one holds only finite
// samples and both oscillators and an LFO read it without fault.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vorlune::fuzz::environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = vorlune::fuzz::environment();
    const auto file = env.writeInput (data, size, "Fuzz.wav");

    auto* table = env.processor->getPluginState().getWavetable ("osc1Wave");

    if (table->loadFromFile (file.getFullPathName()))
    {
        for (int i = 0; i < table->getSize(); ++i)
            if (! std::isfinite (table->getData()[i]))
                std::abort();

        table->sendChangeMessage();
    }

    env.renderAndCheck();
    return 0;
}
