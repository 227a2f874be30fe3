/*
 * Moves the calling thread into a private mount namespace and mounts a size-limited tmpfs on the
 * folder. The errno text of the first step that fails is kept in problem. leaveFree writes filler
 * files to shrink the free space. The destructor detaches the mount only when it was made.
 */
#include "support/ScopedSmallDisk.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vorlune::test
{

namespace
{
    std::string describe (const char* what)
    {
        // Must run right after the failing call, before anything else can overwrite errno.
        return std::string (what) + ": " + std::strerror (errno);
    }
} // namespace

ScopedSmallDisk::ScopedSmallDisk (const std::string& mountPoint, std::size_t sizeInBytes)
    : folder (mountPoint)
{
    if (unshare (CLONE_NEWNS) != 0)
    {
        problem = describe ("cannot make a mount namespace (not root, or a container without CAP_SYS_ADMIN)");
        return;
    }

    // Without this, a mount made here would also show in the namespace the test came from.
    if (mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    {
        problem = describe ("cannot make the mounts private");
        return;
    }

    const auto options = "size=" + std::to_string (sizeInBytes) + ",mode=0755";

    if (mount ("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    {
        problem = describe ("cannot mount a tmpfs");
        return;
    }

    mounted = true;
}

ScopedSmallDisk::~ScopedSmallDisk()
{
    // MNT_DETACH unmounts lazily, so files still open on the disk do not make the unmount fail.
    if (mounted)
        umount2 (folder.c_str(), MNT_DETACH);
}

std::size_t ScopedSmallDisk::getFreeBytes() const
{
    struct statvfs info;

    if (! mounted || statvfs (folder.c_str(), &info) != 0)
        return 0;

    // f_bavail counts the blocks available to unprivileged users, in units of f_frsize.
    return (std::size_t) info.f_bavail * (std::size_t) info.f_frsize;
}

bool ScopedSmallDisk::leaveFree (std::size_t bytesLeft)
{
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    const auto freeNow = getFreeBytes();

    if (! mounted || freeNow < bytesLeft)
        return false;

    // Rounded down to whole pages: with 4096-byte pages, 10000 bytes free and 1000 to leave gives
    // 8192 to fill.
    const auto toFill = (freeNow - bytesLeft) / page * page;
    // The counter gives each call a new name, and O_EXCL refuses a file that already exists.
    const auto filler = folder + "/.filler-" + std::to_string (++fillerCount);
    const auto fd = open (filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    std::vector<char> block (page, 'f');
    std::size_t written = 0;

    while (written < toFill)
    {
        const auto n = write (fd, block.data(), block.size());

        // A full disk ends the loop early; the final check decides whether that counts as success.
        if (n <= 0)
            break;

        written += (std::size_t) n;
    }

    close (fd);
    const auto left = getFreeBytes();
    // Accepts free space within one page either side of bytesLeft, allowing for the page rounding
    // of toFill.
    return left + page >= bytesLeft && left <= bytesLeft + page;
}

} // namespace vorlune::test
