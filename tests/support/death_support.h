/* SPDX-License-Identifier: MIT */
// death_support.h - the diagnostic that a failed check of the library
// prints, as a regular expression for the death tests, taken from the
// check's row; and the cases of the table-driven death tests, which record
// the rows they drive so that a test can find any row without one.
#ifndef KOVRA_TESTS_DEATH_SUPPORT_H
#define KOVRA_TESTS_DEATH_SUPPORT_H

#include "redblack_platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

// The death tests name the rows by their ids, and the algorithms they drive
// by their own names.
using namespace kovra::detail;

// The C library prints "<program>: <file>:<line>: <function>: Assertion
// `<expression>' failed." and aborts; every check of the library names the
// same fixed source path.
inline std::string check_message(const char *function, int line, const char *expression)
{
    const std::string text = std::string(KOVRA_REDBLACK_CHECK_PATH ":") + std::to_string(line) +
                             ": " + function + ": Assertion `" + expression + "' failed.";
    std::string re;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            re += '\\';
        re += c;
    }
    return re;
}

inline std::string check_message(redblack_check_id id)
{
    const redblack_check_row &row = redblack_checks[id];
    return check_message(row.function, int(row.line), row.expression);
}

// One misuse and the check it must end in.
struct death_case {
    const char *name;
    void (*misuse)();
    redblack_check_id id;
};

inline void PrintTo(const death_case &c, std::ostream *os) { *os << c.name; }

// The rows that this program's death tests drive.
inline std::set<redblack_check_id> &rows_driven()
{
    static std::set<redblack_check_id> rows;
    return rows;
}

template <size_t N> bool drive_rows(const death_case (&cases)[N])
{
    for (const death_case &c : cases)
        rows_driven().insert(c.id);
    return true;
}

// The C++ face's rows, whose function is a member of namespace kovra, are
// driven by the face's own death tests (face_death_test); the others by
// the core's (core_test, and core_alloc_death_test for the one that needs
// malloc itself to fail).  Each program finds its own rows without a test.
inline bool is_face_row(redblack_check_id id)
{
    return std::string_view(redblack_checks[id].function).substr(0, 7) == "kovra::";
}

// Fails for each row that the predicate gives this program and none of its
// death tests drives.
template <class Owned> void expect_every_row_driven(Owned owned)
{
    for (unsigned id = 0; id < std::size(redblack_checks); ++id) {
        if (!owned(redblack_check_id(id)))
            continue;
        EXPECT_TRUE(rows_driven().count(redblack_check_id(id)))
            << redblack_checks[id].function << " line " << redblack_checks[id].line
            << " has no death test";
    }
}

class CheckDeathTest : public ::testing::TestWithParam<death_case> {};

// Runs every case of a table in a death test of its own, matching the full
// diagnostic of the case's row.
#define KOVRA_DEATH_CASES(suite, cases)                                                            \
    [[maybe_unused]] const bool suite##_registered = drive_rows(cases);                            \
    INSTANTIATE_TEST_SUITE_P(suite, CheckDeathTest, ::testing::ValuesIn(cases),                    \
                             [](const auto &info) { return std::string(info.param.name); })

#endif
