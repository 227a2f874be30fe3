/*
 * Checks and reads regular files only. Outside Windows, exists() asks stat() directly, and read()
 * builds on it. After the existence and reported-size checks, read() takes 64 KiB pieces into a
 * growing block, holds maxBytes against the bytes actually read, and hands each piece to the
 * optional check. The result is swapped into destination only on success.
 */
#include "engine/RegularFile.h"

#include <cstring>
#include <new>

#if ! JUCE_WINDOWS
    #include <sys/stat.h>
#endif

namespace quillon
{

const juce::Result RegularFile::outOfMemory = juce::Result::fail (RegularFile::notEnoughMemory);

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

juce::Result RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination,
                                const PieceCheck& checkPiece)
{
    // Emptied first, so every failing return below leaves destination empty.
    destination.reset();

    if (! exists (file))
        return juce::Result::fail (file.isDirectory() || ! file.exists() ? "there is no such file" : "it is not a regular file");

    const auto tooLarge = [maxBytes] { return juce::Result::fail ("it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes)); };
    const auto reportedSize = file.getSize();

    if (reportedSize > maxBytes)
        return tooLarge();

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("it could not be opened");

    try
    {
        // Room for the size the file reports, taken at once; a file that grows meanwhile still
        // stops at the bound.
        constexpr size_t pieceSize = 1 << 16;
        juce::MemoryBlock data;
        data.ensureSize ((size_t) reportedSize);
        juce::HeapBlock<char, true> piece (pieceSize);
        size_t numRead = 0;

        for (;;)
        {
            const auto n = in.read (piece, (int) pieceSize);

            if (n <= 0)
                break;

            // Checked before the piece is checked or stored, so a file that grows past the bound
            // after getSize() still fails. With maxBytes 100000, the second piece brings the total
            // to 131072 and fails here.
            if ((juce::int64) (numRead + (size_t) n) > maxBytes)
                return tooLarge();

            if (checkPiece != nullptr)
                if (const auto checked = checkPiece (piece, (size_t) n); checked.failed())
                    return checked;

            if (numRead + (size_t) n > data.getSize())
                data.ensureSize (juce::jmax (numRead + (size_t) n, data.getSize() + data.getSize() / 2));

            std::memcpy (static_cast<char*> (data.getData()) + numRead, piece, (size_t) n);
            numRead += (size_t) n;
        }

        if (in.getStatus().failed())
            return juce::Result::fail ("it could not be read: " + in.getStatus().getErrorMessage());

        // Trims the reserved room to the bytes actually read, which can be fewer than the reported
        // size.
        data.setSize (numRead);
        destination.swapWith (data);
        return juce::Result::ok();
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail (notEnoughMemory);
    }
}

void RegularFile::removeIrregularFiles (juce::Array<juce::File>& files)
{
    files.removeIf ([] (const juce::File& f) { return ! exists (f); });
}

} // namespace quillon
