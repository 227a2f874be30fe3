#include "FuzzSupport.h"

// Preset files come from users and the internet: whatever they hold, a load either applies a state
// that plays finite audio or changes nothing.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vorlune::fuzz::environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = vorlune::fuzz::environment();
    const auto file = env.writeInput (data, size, "Fuzz.808Preset");
    env.processor->getPluginState().loadPreset (file);
    env.renderAndCheck();
    return 0;
}
