#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** A name or relative path under a folder, joined as text: juce::File::getChildFile would read a
    name that starts with '~' as the home folder, so a bank called "~Sub" would lie outside the
    presets. File() for File(); the folder itself for an empty name. Checking that the name is
    plain (no "..", no separators) stays with the caller. [any thread] */
inline juce::File childOf (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File())
        return {};

    const auto tail = name.trimCharactersAtEnd ("/");
    return tail.isEmpty() ? folder : juce::File (folder.getFullPathName() + "/" + tail);
}

} // namespace quillon
