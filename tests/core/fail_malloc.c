/* SPDX-License-Identifier: MIT */
/* fail_malloc.c - a malloc that can be told to fail once, so that the
 * library's default root allocation can be driven into its out-of-memory
 * check.  It forwards to the C library's allocator otherwise, so free,
 * realloc and calloc stay consistent with it.
 *
 * Sanitizer runtimes bring their own malloc; interposing on top of theirs
 * would mix two allocators, so under them this file defines nothing and the
 * test that needs it skips. */
#include <stddef.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) ||                          \
    __has_feature(thread_sanitizer)
#define KOVRA_OWN_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVRA_OWN_MALLOC 1
#endif

volatile int kovra_test_fail_next_malloc;

#ifndef KOVRA_OWN_MALLOC
const int kovra_test_malloc_interposed = 1;

extern void *__libc_malloc(size_t size);

void *malloc(size_t size)
{
    if (kovra_test_fail_next_malloc) {
        kovra_test_fail_next_malloc = 0;
        return NULL;
    }
    return __libc_malloc(size);
}
#else
const int kovra_test_malloc_interposed = 0;
#endif
