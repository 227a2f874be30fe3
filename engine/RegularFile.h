#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

    /** The reason given when memory runs out while a file is read. */
    static constexpr const char* notEnoughMemory = "there is not enough memory to read it";

    /** A failure with that reason, made when the program starts: answering that memory ran out
        needs no memory of its own (a result's text is shared when it is copied). */
    static const juce::Result outOfMemory;

    /** Looks at each piece of a file as it is read; a failure stops the read with its reason. */
    using PieceCheck = std::function<juce::Result (const void* data, size_t numBytes)>;

    /** Reads a regular file whole when it holds at most maxBytes bytes; fails with the reason
        otherwise (not a regular file, too large, not readable, refused by checkPiece, not enough
        memory) and leaves destination empty. The bound holds whatever size the file reports. The
        file is read in pieces of 64 KiB, each handed to checkPiece (when given) as it arrives, so
        a check can refuse a file long before it is held whole. */
    static juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination,
                              const PieceCheck& checkPiece = {});

    /** Drops everything but regular files from a list, keeping the order. */
    static void removeIrregularFiles (juce::Array<juce::File>& files);
};

} // namespace quillon
