/*
 * Test helpers for processor state. stateOf returns what getStateInformation writes, and chunkOf
 * builds JUCE's binary XML layout by hand. presetFolderOf finds the presets root.
 */
#include "StateChunks.h"

namespace vorlune::test
{

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

juce::MemoryBlock chunkOf (const juce::String& text)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    // The length counts the terminating zero, which the next write includes.
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return chunk;
}

juce::File presetFolderOf (_Vorlune2AudioProcessor& processor)
{
    return processor.getPluginState().getDataFolder().getChildFile ("Preset Banks");
}

} // namespace vorlune::test
