// SPDX-License-Identifier: MIT
// Must not compile: a check whose condition is written otherwise than its
// row's expression text ("node->rb_left != node") would print a diagnostic
// that is not the code that failed.
#include "redblack_platform.h"

void step_left(kovra_redblack_node_t *node)
{
    kovra_redblack_node_t *left = node->rb_left;
    REDBLACK_CHECK(left != node, CHECK_MIN_SELF_LINK);
}
