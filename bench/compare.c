/* SPDX-License-Identifier: MIT */
/* A unit of its own, so that the comparator is called through its pointer
 * and never inlined, as a caller's comparator is. */
#include "compare.h"

#include <string.h>

int kovra_bench_compare_u64(const void *a, const void *b)
{
    uint64_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return bench_order_u64(x, y);
}
