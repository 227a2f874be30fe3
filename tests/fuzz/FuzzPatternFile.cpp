#include "FuzzSupport.h"

// Pattern files are read into the sequencer the processor plays: a load either takes a usable
// pattern or leaves the old one, and the sequencer then runs over it without fault.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& env = vorlune::fuzz::environment();
    env.processor->getPluginState().getParameter ("seqOn")->setValueNotifyingHost (1.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = vorlune::fuzz::environment();
    const auto file = env.writeInput (data, size, "Fuzz.seq");

    auto& steps = env.processor->getPluginState().getSequencerSteps();

    if (steps.loadFromFile (file).wasOk())
        steps.createXml();

    env.renderAndCheck();
    return 0;
}
