// SPDX-License-Identifier: MIT
// The default root allocation running out of memory.  Built into its own
// program because it replaces malloc for the whole process.
#include "support/death_support.h"

#include <kovra_redblack.h>

#include <gtest/gtest.h>

#include <csignal>

extern "C" {
extern volatile int kovra_test_fail_next_malloc;
extern const int kovra_test_malloc_interposed;
}

namespace {

TEST(CheckDeathTest, DefaultRootAllocOutOfMemory)
{
    if (!kovra_test_malloc_interposed)
        GTEST_SKIP() << "a sanitizer runtime owns malloc in this build";
    EXPECT_EXIT(
        {
            kovra_redblack_set_allocator(nullptr, nullptr); // the defaults, as at load
            kovra_test_fail_next_malloc = 1;                // the library's malloc is next
            kovra_redblack_root_init(nullptr, 0, 0, 0);
        },
        ::testing::KilledBySignal(SIGABRT), check_message(CHECK_ROOT_ALLOC_NULL));
}

// The same path with malloc working: the replacement itself is sound.
TEST(AllocDefault, RootFromMallocWhenMemoryIsThere)
{
    kovra_redblack_set_allocator(nullptr, nullptr);
    kovra_redblack_root_t *root = kovra_redblack_root_init(nullptr, 0, 0, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->root, &root->nil);
    kovra_redblack_root_delete(root);
}

} // namespace
