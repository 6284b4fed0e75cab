// SPDX-License-Identifier: MIT
// The table-driven death test, once for every program whose tables of
// cases (KOVRA_DEATH_CASES) instantiate it: each misuse ends the process
// through the C library's assertion routine (SIGABRT) with the full
// diagnostic of its case's row.
#include "support/death_support.h"

namespace {

TEST_P(CheckDeathTest, EndsInItsCheck)
{
    const death_case &c = GetParam();
    EXPECT_EXIT(c.misuse(), ::testing::KilledBySignal(SIGABRT), check_message(c.id));
}

} // namespace
