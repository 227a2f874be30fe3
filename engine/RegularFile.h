#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** The one check every scan and read of the user's folders makes: only regular files are listed
    or opened. Opening a named pipe for reading waits for a writer that may never come, and a
    device may never end, so a pipe named like a sample, a preset or "Init.808Preset" would stop a
    load, or the making of the plug-in, for good. juce::File::existsAsFile() answers true for them.

    [any thread] Pure functions of the file system.
*/
struct RegularFile
{
    /** True when the path names a regular file, symbolic links followed (the file's own status,
        as stat() reports it). */
    static bool exists (const juce::File& file);

    /** Reads a regular file whole when it holds at most maxBytes bytes; fails with the reason
        otherwise (not a regular file, too large, not readable) and leaves destination empty. The
        bound holds whatever size the file reports. */
    static juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

    /** Drops everything but regular files from a list, keeping the order. */
    static void removeIrregularFiles (juce::Array<juce::File>& files);
};

} // namespace quillon
