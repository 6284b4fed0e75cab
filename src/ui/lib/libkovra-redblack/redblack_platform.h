/* SPDX-License-Identifier: MIT */
// redblack_platform.h - the library's platform layer: the assertion-failure
// routine through which every detected misuse is reported, and the default
// allocator pair for root records.  Nothing else of the library touches the
// C library's allocator or its diagnostics.
#ifndef KOVRA_REDBLACK_PLATFORM_H
#define KOVRA_REDBLACK_PLATFORM_H

#include "kovra_redblack.h"
#include "kovra_redblack_checks.h"

// The checks by id, and each one's row: what the diagnostic reports.
enum redblack_check_id : unsigned {
#define REDBLACK_CHECK_ID(id, function, line, expression, catches) id,
    KOVRA_REDBLACK_CHECKS(REDBLACK_CHECK_ID)
#undef REDBLACK_CHECK_ID
};

struct redblack_check_row {
    const char *function;
    unsigned line;
    const char *expression;
};

inline constexpr redblack_check_row redblack_checks[] = {
#define REDBLACK_CHECK_ROW(id, function, line, expression, catches) {function, line, expression},
    KOVRA_REDBLACK_CHECKS(REDBLACK_CHECK_ROW)
#undef REDBLACK_CHECK_ROW
};

// Whether a check's condition, as the preprocessor spells it, is its row's
// expression text: the text in a diagnostic is then the code that failed.
constexpr bool redblack_same_text(const char *code, const char *text)
{
    for (; *code == *text; ++code, ++text)
        if (*code == '\0')
            return true;
    return false;
}

// Reports a failed check with the four values the C library's routine
// takes (function name, source path, line, expression text), all from the
// check's row, and ends the process.
[[noreturn]] void redblack_assert_fail(redblack_check_id id);

// A check that runs in every build, NDEBUG included: these are part of the
// library's contract, not debugging aids.  The condition must be written
// exactly as its row's expression text; the build fails otherwise.
#define REDBLACK_CHECK(cond, id)                                                                   \
    do {                                                                                           \
        static_assert(redblack_same_text(#cond, redblack_checks[id].expression),                   \
                      "the condition of " #id " is not its expression text");                     \
        if (__builtin_expect(!(cond), 0))                                                          \
            redblack_assert_fail(id);                                                              \
    } while (0)

// The default allocator pair.  redblack_root_alloc never returns NULL (it
// ends the process instead); redblack_root_free refuses NULL.
kovra_redblack_root_t *redblack_root_alloc(void);
void redblack_root_free(kovra_redblack_root_t *root);

#endif
