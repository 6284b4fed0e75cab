/* SPDX-License-Identifier: MIT */
/* The benchmark's comparator for kovra_frontier, in a unit of its own so
 * that it is called through its pointer and never inlined, as a caller's
 * comparator is. */
#include <stdint.h>
#include <string.h>

int kovra_bench_compare_u64(const void *a, const void *b);

int kovra_bench_compare_u64(const void *a, const void *b)
{
    uint64_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return (x > y) - (x < y);
}
