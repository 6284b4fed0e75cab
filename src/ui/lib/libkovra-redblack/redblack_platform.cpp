// SPDX-License-Identifier: MIT
// redblack_platform.cpp - the assertion routine and the default allocator
// pair.
#include "redblack_platform.h"

#include <stdlib.h>

using enum kovra::detail::redblack_check_id;

// The library's copy (see kovra_redblack_tree.hpp).  A program that builds
// this unit into itself without KOVRA_REDBLACK_LIBRARY uses the header's.
#if defined(KOVRA_REDBLACK_LIBRARY)
void kovra::detail::redblack_assert_fail(redblack_check_id id)
{
    redblack_report(id);
}
#endif

kovra_redblack_root_t *redblack_root_alloc(void)
{
    // Storage is handed out uninitialised: kovra_redblack_root_init writes
    // every field before anything reads one.
    kovra_redblack_root_t *root = static_cast<kovra_redblack_root_t *>(malloc(sizeof *root));
    KOVRA_REDBLACK_CHECK(root, CHECK_ROOT_ALLOC_NULL);
    return root;
}

void redblack_root_free(kovra_redblack_root_t *root)
{
    KOVRA_REDBLACK_CHECK(root, CHECK_ROOT_FREE_NULL);
    free(root);
}
