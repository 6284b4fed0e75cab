// SPDX-License-Identifier: MIT
// redblack_platform.cpp - assertion routine and default allocator pair.
#include "redblack_platform.h"

// The checks run in every build; glibc declares its routine only without
// NDEBUG.
#undef NDEBUG
#include <assert.h>
#include <stdlib.h>

void redblack_assert_fail(const char *function, unsigned line, const char *expr)
{
    // glibc's routine takes the four values in its own order: expression,
    // file, line, function.  It prints the diagnostic and aborts.
    __assert_fail(expr, REDBLACK_SOURCE_PATH, line, function);
}

kovra_redblack_root_t *redblack_root_alloc(void)
{
    // Storage is handed out uninitialised: kovra_redblack_root_init writes
    // every field before anything reads one.
    kovra_redblack_root_t *root = static_cast<kovra_redblack_root_t *>(malloc(sizeof *root));
    REDBLACK_CHECK(root, "redblack_root_alloc", 42, "root");
    return root;
}

void redblack_root_free(kovra_redblack_root_t *root)
{
    REDBLACK_CHECK(root, "redblack_root_free", 55, "root");
    free(root);
}
