#pragma once

#include <sys/resource.h>

namespace vorlune::test
{

/** Makes this process's writes into files fall short as on a full disk, without root: while it
    lives, no file may grow past the given size (RLIMIT_FSIZE), so a write that crosses it places
    what fits and the next one fails with EFBIG (SIGXFSZ is ignored meanwhile, which would otherwise
    end the process). Programs started meanwhile inherit both. The limit and the signal's handling
    are restored when it goes.

    The limit holds for every thread and every file the process writes: set it once the test's
    fixtures are written. CTest runs each test in a process of its own. Plain POSIX: test programs
    with and without JUCE use it. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (unsigned long long maxFileBytes);
    ~ScopedFileSizeLimit();

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    /** False when the limit could not be set. */
    bool isActive() const noexcept { return active; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};

} // namespace vorlune::test
