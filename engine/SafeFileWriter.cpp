/*
 * Writes a file's new content into a hidden temporary file beside it and renames that over the
 * target only once every byte is known to be on the disk. The constructor follows a link to a
 * file, creates the temporary file under a random free name and allocates a 64 KiB buffer. write()
 * fills that buffer or passes large blocks straight to writeToFile(), which loops over partial
 * writes. status keeps the first failure; write, flush and commit all check it, so a failed writer
 * never renames.
 */
#include "engine/SafeFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace quillon
{

namespace
{
    constexpr size_t bufferSize = 65536;

    // Temporary names stay well below the file system's limit (255 bytes) whatever the target is
    // called: a name of 255 bytes must still be writable, so the part taken from it is counted in
    // the bytes of the name as stored, and cut between two characters.
    constexpr size_t maxNamePartBytes = 64;

    // Counts characters while their UTF-8 byte total stays within maxBytes; the character that
    // passes the bound is not counted, so the cut falls between characters. Example: with maxBytes
    // 64, a name of 40 two-byte characters keeps 32 characters, which is 64 bytes.
    juce::String leadingBytesOf (const juce::String& name, size_t maxBytes)
    {
        size_t bytes = 0;
        int numCharacters = 0;

        for (auto c = name.getCharPointer(); ! c.isEmpty(); ++numCharacters)
        {
            bytes += juce::CharPointer_UTF8::getBytesRequiredFor (c.getAndAdvance());

            if (bytes > maxBytes)
                break;
        }

        return name.substring (0, numCharacters);
    }

    juce::File temporaryNameFor (const juce::File& target, juce::Random& random)
    {
        // The name is a dot, up to 64 bytes of the target's name, a dash, eight hex digits and the
        // suffix, for example .A.xml-0a1b2c3d.partial for a target called A.xml.
        return target.getSiblingFile ("." + leadingBytesOf (target.getFileName(), maxNamePartBytes) + "-"
                                      + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8)
                                      + SafeFileWriter::temporarySuffix);
    }

#if ! JUCE_WINDOWS
    // A name that is a symbolic link to a file stands for that file: the save replaces the file the
    // link leads to (a user's presets may live in a shared library elsewhere) and the link stays.
    // A link that leads nowhere, or to something other than a file, is replaced like any name.
    juce::File throughLinks (const juce::File& file)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        struct stat info;

        // lstat sees the link itself, and stat then follows it and must find a regular file.
        // Otherwise the name is returned unchanged and replaced as it stands.
        if (::lstat (path, &info) != 0 || ! S_ISLNK (info.st_mode) || ::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
            return file;

        // realpath with a null buffer allocates its result; the unique_ptr frees it with free, and
        // a failed resolution falls back to the name given.
        std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path, nullptr), &std::free);
        return resolved != nullptr ? juce::File (juce::CharPointer_UTF8 (resolved.get())) : file;
    }
#endif

#if ! JUCE_WINDOWS
    // After the rename, so the new name itself survives a power cut; a folder that cannot be synced
    // changes nothing about the file, which is complete either way.
    void syncFolder (const juce::File& folder)
    {
        // O_DIRECTORY makes the open fail on anything but a folder, and a failed open skips the
        // sync without a failure.
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
#endif
} // namespace

//==============================================================================
SafeFileWriter::SafeFileWriter (const juce::File& targetFile)
#if JUCE_WINDOWS
    : named (targetFile), target (targetFile)
#else
    : named (targetFile), target (targetFile.getFullPathName().isEmpty() ? targetFile : throughLinks (targetFile))
#endif
{
    // With no name the writer is failed from the start, and temporary stays empty, so neither
    // commit() nor the destructor deletes anything.
    if (target.getFullPathName().isEmpty())
    {
        fail ("no file was named");
        return;
    }

    juce::Random random;
    random.setSeedRandomly();

#if JUCE_WINDOWS
    // Up to 100 random names are tried. A name that exists is skipped, but a name that cannot be
    // opened ends the attempt with the stream's reason.
    for (int attempt = 0; attempt < 100 && stream == nullptr; ++attempt)
    {
        const auto candidate = temporaryNameFor (target, random);

        if (candidate.exists())
            continue;

        // Unbuffered, so every write goes to the file at once and reports what did not fit.
        auto opened = std::make_unique<juce::FileOutputStream> (candidate, 0);

        if (opened->failedToOpen())
        {
            fail (opened->getStatus().getErrorMessage());
            return;
        }

        temporary = candidate;
        stream = std::move (opened);
    }

    if (stream == nullptr)
    {
        fail ("no temporary file could be made beside it");
        return;
    }
#else
    // O_CREAT with O_EXCL creates the file only if the name is free, in one step, so an existing
    // file is never reused. EEXIST tries another name, and any other error stops at once with its
    // reason.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        const auto candidate = temporaryNameFor (target, random);
        descriptor = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (descriptor >= 0)
        {
            temporary = candidate;
        }
        else if (errno != EEXIST)
        {
            fail (describeError (errno));
            return;
        }
    }

    if (descriptor < 0)
    {
        fail ("no temporary file could be made beside it");
        return;
    }

    // The new file keeps the permissions of the one it replaces.
    struct stat existing;

    // Applies only when a regular file already stands at target; a new target keeps the 0644 given
    // at open, less the process umask. The mask 07777 keeps the permission, setuid, setgid and
    // sticky bits and drops the file-type bits.
    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        ::fchmod (descriptor, existing.st_mode & 07777);
#endif

    // A failed allocation fails the writer but leaves the temporary file open, so the destructor
    // still removes it.
    buffer.malloc (bufferSize);

    if (buffer == nullptr)
        fail ("there is not enough memory to save it");
}

SafeFileWriter::~SafeFileWriter()
{
    // Closed first, so the descriptor or stream is released before the temporary file is deleted.
    closeFile();

    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

void SafeFileWriter::fail (const juce::String& reason)
{
    // Keeps only the first failure; later reasons never overwrite it.
    if (! status.wasOk())
        return;

    auto text = reason.isNotEmpty() ? reason : juce::String ("the file could not be written");

    // The reason is about the place the link leads to, not the folder the user named.
    if (target != named)
        text << " (it is a link to " << target.getFullPathName().quoted() << ")";

    status = juce::Result::fail (text);
}

void SafeFileWriter::closeFile()
{
#if JUCE_WINDOWS
    stream = nullptr;
#else
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }
#endif
}

bool SafeFileWriter::writeToFile (const void* data, size_t numBytes)
{
    if (status.failed() || committed)
        return false;

#if JUCE_WINDOWS
    // The stream is unbuffered, so false means these bytes did not fit. With no error message from
    // the stream, the reason falls back to a full disk.
    if (numBytes > 0 && ! stream->write (data, numBytes))
    {
        fail (stream->getStatus().failed() ? stream->getStatus().getErrorMessage() : describeError (ENOSPC));
        return false;
    }
#else
    auto* bytes = static_cast<const char*> (data);

    // A write may place only part of its bytes (the disk is filling up); the next one then says why.
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0)
        {
            // EINTR means a signal came before anything was written, so the same write is tried
            // again.
            if (errno == EINTR)
                continue;

            fail (describeError (errno));
            return false;
        }

        // A write that places nothing and reports no error is taken as a full disk, which also
        // ends a loop that could never progress.
        if (written == 0)
        {
            fail (describeError (ENOSPC));
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }
#endif

    return true;
}

bool SafeFileWriter::write (const void* data, size_t numBytes)
{
    if (status.failed() || committed)
        return false;

    // What is buffered goes out first whenever the new bytes would not fit, so bytes reach the
    // file in the order given.
    if (bytesInBuffer + numBytes > bufferSize)
    {
        flush();

        if (status.failed())
            return false;
    }

    // A block of 64 KiB or more skips the buffer, which is empty by now. For example, 10 bytes
    // buffered followed by a 70000-byte write flushes the 10 and writes the 70000 directly.
    if (numBytes >= bufferSize)
    {
        if (! writeToFile (data, numBytes))
            return false;
    }
    else if (numBytes > 0)
    {
        std::memcpy (buffer + bytesInBuffer, data, numBytes);
        bytesInBuffer += numBytes;
    }

    // position counts every byte accepted, buffered or written, and commit() compares the file's
    // size with it.
    position += (juce::int64) numBytes;
    return true;
}

void SafeFileWriter::flush()
{
    if (bytesInBuffer > 0)
    {
        const auto pending = bytesInBuffer;
        // Reset before the write so a failed write does not leave the same bytes pending; the
        // failure stays in status.
        bytesInBuffer = 0;
        writeToFile (buffer, pending);
    }
}

juce::Result SafeFileWriter::commit()
{
    // A second call returns a failure without touching status or either file.
    if (committed)
        return juce::Result::fail ("the file was already written");

    flush();

    if (status.wasOk())
    {
#if JUCE_WINDOWS
        stream->flush();

        if (stream->getStatus().failed())
            fail (stream->getStatus().getErrorMessage());

        closeFile();

        // The size is checked after the close, when the stream has handed over all it holds.
        if (status.wasOk() && temporary.getSize() != position)
            fail ("the file was not written in full");

        // replaceFileIn moves the temporary file over target, and a folder standing at target gets
        // the reason for a folder in the way.
        if (status.wasOk() && ! temporary.replaceFileIn (target))
            fail (target.isDirectory() ? describeError (EISDIR) : juce::String ("the new file could not replace the earlier one"));
#else
        struct stat written;

        // The sync comes first, so the size check and the rename act on data already on the disk.
        // Each check runs only if the one before it succeeded.
        if (::fsync (descriptor) != 0)
            fail (describeError (errno));
        else if (::fstat (descriptor, &written) != 0)
            fail (describeError (errno));
        else if ((juce::int64) written.st_size != position)
            fail ("the file was not written in full");

        // Some file systems (network ones) report a failed write only when the file is closed.
        if (::close (descriptor) != 0)
            fail (describeError (errno));

        // Cleared whatever close returned, since closing the same number again could close another
        // file that was given it meanwhile.
        descriptor = -1;

        // A rename within one folder replaces target in one step, so a reader sees the old file or
        // the new one, never a mix.
        if (status.wasOk() && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            fail (describeError (errno));

        if (status.wasOk())
            syncFolder (target.getParentDirectory());
#endif
    }

    // Does nothing when already closed. It covers the path where status had failed before the
    // platform steps ran.
    closeFile();
    committed = true;

    // Deleted here because committed is now set and the destructor will no longer remove it.
    if (status.failed() && temporary != juce::File())
        temporary.deleteFile();

    return status;
}

//==============================================================================
juce::Result SafeFileWriter::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    // write and commit share one status, so a failed write makes commit() return that failure
    // without renaming.
    SafeFileWriter writer (target);
    writer.write (data, numBytes);
    return writer.commit();
}

juce::Result SafeFileWriter::replaceWithText (const juce::File& target, const juce::String& text)
{
    return replaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result SafeFileWriter::replaceWithXml (const juce::File& target, const juce::XmlElement& xml,
                                             const juce::XmlElement::TextFormat& format)
{
    SafeFileWriter writer (target);
    // Any failed write during writeTo lands in the writer's status, which commit() returns.
    xml.writeTo (writer, format);
    return writer.commit();
}

juce::Result SafeFileWriter::copyFile (const juce::File& source, const juce::File& target)
{
    // A source equal to target counts as copied, and neither file is touched.
    if (source == target)
        return juce::Result::ok();

    juce::FileInputStream in (source);

    if (in.failedToOpen() || source.isDirectory())
        return juce::Result::fail ("the file " + source.getFileName().quoted() + " could not be read");

    const auto length = in.getTotalLength();
    SafeFileWriter writer (target);
    juce::HeapBlock<char> block (bufferSize);
    juce::int64 copied = 0;

    if (block == nullptr)
        return juce::Result::fail ("there is not enough memory to copy it");

    // Stops at the first write failure, which commit() then reports, or at the end of the input.
    while (writer.getStatus().wasOk())
    {
        const auto numRead = in.read (block, (int) bufferSize);

        if (numRead <= 0)
            break;

        writer.write (block, (size_t) numRead);
        copied += numRead;
    }

    // A short read fails even when every write succeeded. The writer is destroyed uncommitted, so
    // its temporary file is deleted and target is left as it was.
    if (writer.getStatus().wasOk() && (in.getStatus().failed() || copied != length))
        return juce::Result::fail ("the file " + source.getFileName().quoted() + " could not be read in full");

    return writer.commit();
}

juce::String SafeFileWriter::describeError (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EFBIG:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "there is not enough room on the disk";

        case EACCES:
        case EPERM:
            return "the folder may not be written to";

        case EROFS:
            return "the disk is read-only";

        case ENOENT:
            return "the folder does not exist";

        case ENOTDIR:
            return "a file is in the way of its folder";

        case EISDIR:
            return "a folder is in the way of the file";

        case ENAMETOOLONG:
            return "its name is too long";

        case EIO:
            return "the disk reported an error";

        default:
            break;
    }

    const juce::String text (std::strerror (errorNumber));
    // The strerror text, with its first letter lowered so it can follow "could not be saved: ",
    // for example "bad file descriptor". An empty text falls back to "error" and the number.
    return text.isNotEmpty() ? text.substring (0, 1).toLowerCase() + text.substring (1) : "error " + juce::String (errorNumber);
}

} // namespace quillon
