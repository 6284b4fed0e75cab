// SPDX-License-Identifier: MIT
// Every check the library can be driven into: the process ends through the
// C library's assertion routine (SIGABRT) with the function name, the fixed
// source path, the line and the expression text in its diagnostic.
//
// Not reachable, so not tested here:
//  - redblack_root_free line 55 "root": the default free is reachable only
//    through kovra_redblack_root_delete, which returns early for NULL and
//    otherwise passes the non-NULL record it was given.
//  - kovra_redblack_delete line 629 "y->rb_right == &root->nil": it is
//    tested only when y has a left child, and then y is the node itself,
//    chosen because one of its children is the sentinel (a successor never
//    has a left child).  Even a damaged tree cannot get there.
//  - redblack_root_alloc line 42 "root" needs malloc to fail; that test
//    lives in alloc_death_test.cpp with its own malloc.
#include "death_support.h"
#include "support/rbfixture.h"

#include <csignal>
#include <cstdlib>

using namespace rbtest;

namespace {

TEST(CheckDeathTest, RootDeleteOfNonEmptyTree)
{
    root_t root;
    kovra_redblack_root_init(&root, 0, 0, 0);
    rec a{};
    ASSERT_EQ(kovra_redblack_add(&root, &a.node, cmp_int), 1);
    EXPECT_EXIT(
        {
            // A root_free that ended the process cleanly would fail the
            // test: the check must come before it.
            kovra_redblack_set_allocator([] { return static_cast<root_t *>(nullptr); },
                                         [](root_t *) { std::_Exit(0); });
            kovra_redblack_root_delete(&root);
        },
        ::testing::KilledBySignal(SIGABRT),
        check_message("kovra_redblack_root_delete", 151, "root->root == &root->nil"));
}

TEST(CheckDeathTest, RootAllocReturningNull)
{
    EXPECT_EXIT(
        {
            kovra_redblack_set_allocator([] { return static_cast<root_t *>(nullptr); },
                                         [](root_t *) {});
            kovra_redblack_root_init(nullptr, 0, 0, 0);
        },
        ::testing::KilledBySignal(SIGABRT),
        check_message("kovra_redblack_root_init", 118, "root != NULL"));
}

root_t static_pool_root;

TEST(CheckDeathTest, RootFreeNull)
{
    EXPECT_EXIT(
        {
            kovra_redblack_set_allocator([] { return &static_pool_root; }, nullptr);
            root_t root;
            kovra_redblack_root_init(&root, 0, 0, 0); // root_alloc set: pair kept
            kovra_redblack_root_delete(&root);
        },
        ::testing::KilledBySignal(SIGABRT),
        check_message("kovra_redblack_root_delete", 156, "root_free != NULL"));
}

TEST(CheckDeathTest, DeleteSentinelOfNonEmptyTree)
{
    tree t;
    t.add_all({1, 2});
    EXPECT_EXIT(kovra_redblack_delete(&t.root, &t.root.nil), ::testing::KilledBySignal(SIGABRT),
                check_message("kovra_redblack_delete", 607, "node != &root->nil"));
}

// A red sibling whose inner child has been cut off: after the rotation of
// the red-sibling case the new sibling is the sentinel.
TEST(CheckDeathTest, FixupLeftSiblingMissing)
{
    tree t;
    t.add_all({2, 1, 4, 3, 5, 6});
    ASSERT_EQ(shape(&t.root), "2B(1B,4R(3B,5B(-,6R)))");
    t.node(4)->rb_left = &t.root.nil; // damage: 4 loses its black child 3
    EXPECT_EXIT(kovra_redblack_delete(&t.root, t.node(1)), ::testing::KilledBySignal(SIGABRT),
                check_message("rb_delete_fixup", 443, "sibling != &root->nil"));
}

TEST(CheckDeathTest, FixupRightSiblingMissing)
{
    tree t;
    t.add_all({5, 6, 3, 4, 2, 1});
    ASSERT_EQ(shape(&t.root), "5B(3R(2B(1R,-),4B),6B)");
    t.node(3)->rb_right = &t.root.nil; // damage: 3 loses its black child 4
    EXPECT_EXIT(kovra_redblack_delete(&t.root, t.node(6)), ::testing::KilledBySignal(SIGABRT),
                check_message("rb_delete_fixup", 491, "sibling != &root->nil"));
}

TEST(CheckDeathTest, StepFromNodeOnEmptyTree)
{
    tree t;
    rec &a = t.add(1);
    ASSERT_EQ(kovra_redblack_delete(&t.root, &a.node), 1); // a removed node, tree now empty
    EXPECT_EXIT(kovra_redblack_find_next(&t.root, &a.node), ::testing::KilledBySignal(SIGABRT),
                check_message("kovra_redblack_find_next", 717, "node == NULL"));
    EXPECT_EXIT(kovra_redblack_find_prev(&t.root, &a.node), ::testing::KilledBySignal(SIGABRT),
                check_message("kovra_redblack_find_prev", 749, "node == NULL"));
}

} // namespace
