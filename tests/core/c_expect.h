/* SPDX-License-Identifier: MIT */
/* c_expect.h - what the C test programs share: a non-fatal EXPECT that
 * counts failures (each program reports the count and exits non-zero), and
 * the int comparator most of their trees use. */
#ifndef KOVRA_TESTS_C_EXPECT_H
#define KOVRA_TESTS_C_EXPECT_H

#include <stdio.h>

static int failures;

#define EXPECT(cond)                                                                               \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond);                    \
            failures++;                                                                            \
        }                                                                                          \
    } while (0)

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

#endif
