#pragma once

#include "core/_Vorlune2AudioProcessor.h"

namespace vorlune::test
{

/** The processor's state chunk, as a host saves it. */
juce::MemoryBlock stateOf (juce::AudioProcessor& processor);

/** JUCE's binary XML chunk around any text: the magic number, the text's length with its
    terminator, the text and a zero byte. */
juce::MemoryBlock chunkOf (const juce::String& text);

/** The processor's presets root ("Preset Banks" in its data folder). */
juce::File presetFolderOf (_Vorlune2AudioProcessor& processor);

} // namespace vorlune::test
