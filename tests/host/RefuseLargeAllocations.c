/* Loaded into the standalone program with LD_PRELOAD by its tests: from the moment the file named
   by VORLUNE_REFUSE_LARGE_ALLOCATIONS exists, every allocation of VORLUNE_REFUSE_ALLOCATIONS_FROM
   bytes or more (a mebibyte when unset) fails as it does when memory has run out: a null pointer
   and ENOMEM. Smaller allocations and everything before that moment go through, so the program
   starts and runs normally until a test makes memory run out at the moment it chooses. */

#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/stat.h>

extern void* __libc_malloc (size_t size);
extern void* __libc_calloc (size_t count, size_t size);
extern void* __libc_realloc (void* block, size_t size);
extern void* __libc_memalign (size_t alignment, size_t size);

static int armed = 0;

/* Reads only the environment and the file system: nothing here allocates. */
static int refuses (size_t size)
{
    const char* from = getenv ("VORLUNE_REFUSE_ALLOCATIONS_FROM");
    const size_t threshold = from != NULL ? (size_t) strtoull (from, NULL, 10) : (size_t) 1 << 20;

    if (size < threshold)
        return 0;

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
