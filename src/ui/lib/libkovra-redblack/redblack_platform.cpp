// SPDX-License-Identifier: MIT
// redblack_platform.cpp - assertion routine and default allocator pair.
#include "redblack_platform.h"

// The checks run in every build; glibc declares its routine only without
// NDEBUG.
#undef NDEBUG
#include <assert.h>
#include <stdlib.h>

void redblack_assert_fail(redblack_check_id id)
{
    // glibc's routine takes the four values in its own order: expression,
    // file, line, function.  It prints the diagnostic and aborts.
    const redblack_check_row &row = redblack_checks[id];
    __assert_fail(row.expression, KOVRA_REDBLACK_CHECK_PATH, row.line, row.function);
}

kovra_redblack_root_t *redblack_root_alloc(void)
{
    // Storage is handed out uninitialised: kovra_redblack_root_init writes
    // every field before anything reads one.
    kovra_redblack_root_t *root = static_cast<kovra_redblack_root_t *>(malloc(sizeof *root));
    REDBLACK_CHECK(root, CHECK_ROOT_ALLOC_NULL);
    return root;
}

void redblack_root_free(kovra_redblack_root_t *root)
{
    REDBLACK_CHECK(root, CHECK_ROOT_FREE_NULL);
    free(root);
}
