/* SPDX-License-Identifier: MIT */
// redblack_platform.h - the library's platform layer: the assertion-failure
// routine through which every detected misuse is reported, and the default
// allocator pair for root records.  Nothing else of the library touches the
// C library's allocator or its diagnostics.
#ifndef KOVRA_REDBLACK_PLATFORM_H
#define KOVRA_REDBLACK_PLATFORM_H

#include "kovra_redblack.h"

// Every diagnostic names this path, whatever directory the library is built
// in, so reports from any build of the library read alike.
#define REDBLACK_SOURCE_PATH "../../../../../../src/ui/lib/libkovra-redblack/redblack"

// Reports a failed check with the four values the C library's routine
// takes (function name, source path, line, expression text) and ends the
// process.  Line and text are the check's own fixed values, not the
// position of the call in this file.
[[noreturn]] void redblack_assert_fail(const char *function, unsigned line, const char *expr);

// A check that runs in every build, NDEBUG included: these are part of the
// library's contract, not debugging aids.
#define REDBLACK_CHECK(cond, function, line, expr)                                                 \
    do {                                                                                           \
        if (__builtin_expect(!(cond), 0))                                                          \
            redblack_assert_fail((function), (line), (expr));                                      \
    } while (0)

// The default allocator pair.  redblack_root_alloc never returns NULL (it
// ends the process instead); redblack_root_free refuses NULL.
kovra_redblack_root_t *redblack_root_alloc(void);
void redblack_root_free(kovra_redblack_root_t *root);

#endif
