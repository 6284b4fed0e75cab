/* SPDX-License-Identifier: MIT */
/* compare.h - the benchmarks' one comparison of 64-bit keys.
 *
 * bench_order_u64 is the three-way order itself, for the peers that inline
 * their comparator.  kovra_bench_compare_u64 is the same order behind a
 * function pointer, out of line in compare.c, so that no compiler can see
 * through it: that is how every caller's comparator reaches this library.
 * It also serves qsort. */
#ifndef KOVRA_BENCH_COMPARE_H
#define KOVRA_BENCH_COMPARE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1, 0 or -1 as x is above, equal to or below y. */
static inline int bench_order_u64(uint64_t x, uint64_t y)
{
    return (x > y) - (x < y);
}

/* bench_order_u64 of the 64-bit values at a and b, which need no alignment. */
int kovra_bench_compare_u64(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif
