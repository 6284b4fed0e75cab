// SPDX-License-Identifier: MIT
// Must not compile: a check whose condition is written otherwise than its
// row's expression text ("node->rb_left != node") would print a diagnostic
// that is not the code that failed.
#include "redblack_platform.h"

using enum kovra::detail::redblack_check_id;

void step_left(kovra_redblack_node_t *node)
{
    kovra_redblack_node_t *left = node->rb_left;
    KOVRA_REDBLACK_CHECK(left != node, CHECK_MIN_SELF_LINK);
}
