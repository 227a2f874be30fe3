#include "engine/RegularFile.h"

#if ! JUCE_WINDOWS
    #include <sys/stat.h>
#endif

namespace quillon
{

bool RegularFile::exists (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info;
    return stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

juce::Result RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    destination.reset();

    if (! exists (file))
        return juce::Result::fail (file.isDirectory() || ! file.exists() ? "there is no such file" : "it is not a regular file");

    if (file.getSize() > maxBytes)
        return juce::Result::fail ("it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes));

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("it could not be opened");

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);

    if ((juce::int64) data.getSize() > maxBytes)
        return juce::Result::fail ("it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes));

    destination.swapWith (data);
    return juce::Result::ok();
}

void RegularFile::removeIrregularFiles (juce::Array<juce::File>& files)
{
    files.removeIf ([] (const juce::File& f) { return ! exists (f); });
}

} // namespace quillon
