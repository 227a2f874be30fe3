#include "FuzzSupport.h"

// Host state chunks are untrusted bytes: a damaged one must change nothing, any accepted one must
// leave a processor that plays finite audio.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vorlune::fuzz::environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = vorlune::fuzz::environment();
    env.processor->setStateInformation (data, (int) size);
    env.renderAndCheck();
    return 0;
}
