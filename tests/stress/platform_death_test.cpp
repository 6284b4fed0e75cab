// SPDX-License-Identifier: MIT
// platform_death_test.cpp - the default release function's own check.  No
// exported call can hand it NULL (root_delete returns early for NULL), so it
// is driven directly: the platform unit is compiled into this test.
#include "redblack_platform.h"

#include "core/death_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(PlatformDeathTest, DefaultRootFreeRefusesNull)
{
    EXPECT_EXIT(redblack_root_free(nullptr), ::testing::KilledBySignal(SIGABRT),
                check_message("redblack_root_free", 55, "root"));
}

TEST(PlatformDeathTest, DefaultPairRoundTrip)
{
    kovra_redblack_root_t *root = redblack_root_alloc();
    ASSERT_NE(root, nullptr);
    redblack_root_free(root); // leak and double-free checks are the sanitizers' and valgrind's
}

} // namespace
