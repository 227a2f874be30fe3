/*
 * Lowers the soft file-size limit while the object lives and ignores SIGXFSZ meanwhile. Both are
 * restored only when setting the limit succeeded.
 */
#include "support/ScopedFileSizeLimit.h"

#include <csignal>

namespace vorlune::test
{

ScopedFileSizeLimit::ScopedFileSizeLimit (unsigned long long maxFileBytes)
{
    if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
        return;

    previousHandler = std::signal (SIGXFSZ, SIG_IGN);

    struct rlimit limited = previous;
    limited.rlim_cur = (rlim_t) maxFileBytes;
    // Only the soft limit changes; the hard limit is copied from previous and stays as it was.
    active = setrlimit (RLIMIT_FSIZE, &limited) == 0;

    if (! active)
        std::signal (SIGXFSZ, previousHandler);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (! active)
        return;

    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);
}

} // namespace vorlune::test
