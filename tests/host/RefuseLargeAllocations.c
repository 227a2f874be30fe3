/* Loaded into the standalone program with LD_PRELOAD by its tests, to make memory run out where a
   test chooses. An allocation is large from VORLUNE_REFUSE_ALLOCATIONS_FROM bytes on (a mebibyte
   when unset); smaller ones always go through, and so does a block made smaller, as memory running
   out never refuses that. A refused allocation fails as it does when memory has run out: a null
   pointer and ENOMEM.

   Two ways to choose:
   - VORLUNE_REFUSE_LARGE_ALLOCATIONS names a file: from the moment it exists, every large
     allocation fails. The program starts and runs normally until the test makes memory run out.
   - VORLUNE_REFUSE_ONLY_ALLOCATION=k: the large allocations are counted from the start, and only
     the k-th fails (1 is the first); every other one goes through. When VORLUNE_REFUSAL_REPORT
     names a file, the refusal writes there its size and the call stack that asked for it, one
     frame a line as glibc's backtrace_symbols_fd() writes them ("object(+offset) [address]"). */

#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern void* __libc_malloc (size_t size);
extern void* __libc_calloc (size_t count, size_t size);
extern void* __libc_realloc (void* block, size_t size);
extern void* __libc_memalign (size_t alignment, size_t size);

static int armed = 0;
static unsigned long counted = 0;

/* The first backtrace() loads the unwinder, which allocates: done once at load time, not inside
   an allocation that is being refused. */
__attribute__ ((constructor)) static void prepareReport (void)
{
    if (getenv ("VORLUNE_REFUSAL_REPORT") != NULL)
    {
        void* frames[4];
        backtrace (frames, 4);
    }
}

/* Writes the refused size and the stack; open() and write() allocate nothing. */
static void report (size_t size)
{
    const char* path = getenv ("VORLUNE_REFUSAL_REPORT");

    if (path == NULL)
        return;

    const int fd = open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        return;

    char line[64];
    const int length = snprintf (line, sizeof (line), "size %zu\n", size);

    if (length > 0 && write (fd, line, (size_t) length) < 0)
    {
        close (fd);
        return;
    }

    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), fd);
    close (fd);
}

/* Reads only the environment and the file system: nothing here allocates. */
static int refuses (size_t size)
{
    const char* from = getenv ("VORLUNE_REFUSE_ALLOCATIONS_FROM");
    const size_t threshold = from != NULL ? (size_t) strtoull (from, NULL, 10) : (size_t) 1 << 20;

    if (size < threshold)
        return 0;

    const char* only = getenv ("VORLUNE_REFUSE_ONLY_ALLOCATION");

    if (only != NULL)
    {
        if (__atomic_add_fetch (&counted, 1, __ATOMIC_RELAXED) != strtoul (only, NULL, 10))
            return 0;

        report (size);
        errno = ENOMEM;
        return 1;
    }

    if (! __atomic_load_n (&armed, __ATOMIC_RELAXED))
    {
        const char* path = getenv ("VORLUNE_REFUSE_LARGE_ALLOCATIONS");
        struct stat info;

        if (path == NULL || stat (path, &info) != 0)
            return 0;

        __atomic_store_n (&armed, 1, __ATOMIC_RELAXED);
    }

    errno = ENOMEM;
    return 1;
}

void* malloc (size_t size)
{
    return refuses (size) ? NULL : __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    size_t total;

    if (__builtin_mul_overflow (count, size, &total) || refuses (total))
    {
        errno = ENOMEM;
        return NULL;
    }

    return __libc_calloc (count, size);
}

void* realloc (void* block, size_t size)
{
    // A block made smaller (or kept at its size) is neither refused nor counted.
    if (block != NULL && size <= malloc_usable_size (block))
        return __libc_realloc (block, size);

    return refuses (size) ? NULL : __libc_realloc (block, size);
}

void* memalign (size_t alignment, size_t size)
{
    return refuses (size) ? NULL : __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    return memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (refuses (size))
        return ENOMEM;

    void* block = __libc_memalign (alignment, size);

    if (block == NULL)
        return ENOMEM;

    *result = block;
    return 0;
}
