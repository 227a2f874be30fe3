#include "FuzzSupport.h"

// WAV files dropped on the sample layer: a file that cannot be used keeps the previous sample; one
// that loads plays (looped, through every sample-layer path) as finite audio.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& state = vorlune::fuzz::environment().processor->getPluginState();

    for (auto* id : { "tranOn", "tranLoop" })
        state.getParameter (id)->setValueNotifyingHost (1.0f);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = vorlune::fuzz::environment();
    const auto file = env.writeInput (data, size, "Fuzz.wav");

    if (env.processor->sampleSlot.loadSample (file, false))
        env.processor->sampleSlot.createXml();

    env.renderAndCheck();
    return 0;
}
