/* SPDX-License-Identifier: MIT */
/* The companion header alone, first and twice, in strict C99, with a
 * bounds family and a static root expanded. */
#include <kovra_redblack_util.h>
#include <kovra_redblack_util.h>

static int kovra_header_check_cmp(const void *a, const void *b)
{
    return *(const char *)a - *(const char *)b;
}
KOVRA_REDBLACK_BOUNDS(kovra_header_check, kovra_header_check_cmp);

kovra_redblack_root_t kovra_header_check_util_root =
    KOVRA_REDBLACK_ROOT_INITIALIZER(kovra_header_check_util_root, 1, 16, 1);
