#pragma once

#include <cstddef>
#include <string>

namespace vorlune::test
{

/** A small real disk for one test: a tmpfs of the given size mounted on an empty folder, which the
    test can fill until a save no longer fits, and unmounted when the object goes.

    Mounting needs root and the right to make a mount namespace (CI runs as root in a fresh system;
    a container without CAP_SYS_ADMIN refuses it): isMounted() then answers false and getProblem()
    says why, for the test to skip with. The calling thread moves into a mount namespace of its own
    first, so the mount never shows outside the test: only that thread and the programs it starts
    see the disk, not the process's other threads. Plain POSIX: test programs with and without JUCE
    use it. */
class ScopedSmallDisk
{
public:
    /** Mounts a tmpfs of sizeInBytes (whole pages) on folder, which must exist and be empty. */
    ScopedSmallDisk (const std::string& folder, std::size_t sizeInBytes);
    ~ScopedSmallDisk();

    ScopedSmallDisk (const ScopedSmallDisk&) = delete;
    ScopedSmallDisk& operator= (const ScopedSmallDisk&) = delete;

    bool isMounted() const noexcept { return mounted; }
    const std::string& getProblem() const noexcept { return problem; }

    /** Bytes a new file can still take. */
    std::size_t getFreeBytes() const;

    /** Writes a hidden filler file so that about bytesLeft stay free (rounded down to whole pages);
        true when the disk then has that much free, give or take a page. */
    bool leaveFree (std::size_t bytesLeft);

private:
    std::string folder, problem;
    bool mounted = false;
    int fillerCount = 0;
};

} // namespace vorlune::test
