// SPDX-License-Identifier: MIT
// Root records and the allocator pair: initialisation, the defaults and the
// refill rule, disposal through the current root_free, and node_in_tree.
#include "support/rbfixture.h"

#include <cstdlib>
#include <cstring>

using namespace rbtest;

namespace {

// Counting pair over a static pool: nothing here needs releasing.
root_t pool[4];
int alloc_calls, free_calls;
root_t *last_freed;

root_t *counting_alloc()
{
    return &pool[alloc_calls++];
}

void counting_free(root_t *r)
{
    ++free_calls;
    last_freed = r;
}

int other_free_calls;
void other_free(root_t *) { ++other_free_calls; }

// Each test starts from the state at load: both members NULL.
class Allocator : public ::testing::Test {
protected:
    void SetUp() override
    {
        kovra_redblack_set_allocator(nullptr, nullptr);
        alloc_calls = free_calls = other_free_calls = 0;
        last_freed = nullptr;
        std::memset(pool, 0xA5, sizeof pool);
    }
    void TearDown() override { kovra_redblack_set_allocator(nullptr, nullptr); }
};

void expect_empty_tree(root_t *r)
{
    EXPECT_EQ(r->root, &r->nil);
    EXPECT_EQ(r->nil.rb_left, &r->nil);
    EXPECT_EQ(r->nil.rb_right, &r->nil);
    EXPECT_EQ(r->nil.rb_parent, nullptr);
    EXPECT_EQ(r->nil.rb_color, 0);
}

TEST_F(Allocator, NullRootWithNoPairUsesTheDefaults)
{
    root_t *r = kovra_redblack_root_init(nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    expect_empty_tree(r);
    rec a{};
    a.key = 1;
    EXPECT_EQ(kovra_redblack_add(r, &a.node, cmp_int), 1);
    EXPECT_EQ(kovra_redblack_delete(r, &a.node), 1);
    kovra_redblack_root_delete(r); // the default free; a leak checker sees the rest
}

TEST_F(Allocator, CallerStorageStillInstallsTheDefaults)
{
    // The refill rule tests root_alloc only: the root_free set beside a NULL
    // root_alloc is replaced, so a later delete goes to the default free.
    kovra_redblack_set_allocator(nullptr, counting_free);
    root_t mine;
    EXPECT_EQ(kovra_redblack_root_init(&mine, 0, 0, 0), &mine);
    expect_empty_tree(&mine);

    // An empty root on malloc storage, made ready by hand so that no
    // further root_init can do the installing.
    root_t *heap = static_cast<root_t *>(std::malloc(sizeof(root_t)));
    ASSERT_NE(heap, nullptr);
    heap->root = &heap->nil;
    heap->nil.rb_left = heap->nil.rb_right = &heap->nil; // a sound root's sentinel
    kovra_redblack_root_delete(heap);
    EXPECT_EQ(free_calls, 0);
}

TEST_F(Allocator, CallerPairIsUsedForNullRootOnly)
{
    kovra_redblack_set_allocator(counting_alloc, counting_free);
    root_t mine;
    EXPECT_EQ(kovra_redblack_root_init(&mine, 0, 0, 0), &mine);
    EXPECT_EQ(alloc_calls, 0);
    EXPECT_EQ(free_calls, 0);
    kovra_redblack_root_delete(&mine); // caller storage goes to root_free too
    EXPECT_EQ(free_calls, 1);
    EXPECT_EQ(last_freed, &mine);

    // Storage from root_alloc is used as given, whatever it holds.
    root_t *r = kovra_redblack_root_init(nullptr, 1, 9, 1);
    EXPECT_EQ(r, &pool[0]);
    EXPECT_EQ(alloc_calls, 1);
    expect_empty_tree(r);
    EXPECT_EQ(r->key_is_ptr, 1);
    EXPECT_EQ(r->key_offset, 9);
    EXPECT_EQ(r->allow_dups, 1);
    kovra_redblack_root_delete(r);
    EXPECT_EQ(free_calls, 2);
    EXPECT_EQ(last_freed, r);
}

TEST_F(Allocator, PairChangedBetweenInitAndDelete)
{
    kovra_redblack_set_allocator(counting_alloc, counting_free);
    root_t *r = kovra_redblack_root_init(nullptr, 0, 0, 0);
    kovra_redblack_set_allocator(counting_alloc, other_free);
    kovra_redblack_root_delete(r);
    EXPECT_EQ(free_calls, 0);
    EXPECT_EQ(other_free_calls, 1);
}

TEST_F(Allocator, DeleteOfNullCallsNothing)
{
    kovra_redblack_set_allocator(counting_alloc, counting_free);
    kovra_redblack_root_delete(nullptr);
    EXPECT_EQ(alloc_calls, 0);
    EXPECT_EQ(free_calls, 0);
}

TEST_F(Allocator, NullRootAllocIsRefilledOnEveryInit)
{
    kovra_redblack_set_allocator(counting_alloc, counting_free);
    root_t a;
    kovra_redblack_root_init(&a, 0, 0, 0); // keeps the caller pair
    kovra_redblack_root_delete(&a);
    EXPECT_EQ(free_calls, 1);

    kovra_redblack_set_allocator(nullptr, counting_free);
    root_t *r = kovra_redblack_root_init(nullptr, 0, 0, 0); // defaults again
    EXPECT_EQ(alloc_calls, 0);
    kovra_redblack_root_delete(r);
    EXPECT_EQ(free_calls, 1);
}

// ---------------------------------------------------------------------------
// Settings: truth values stored as 0/1, the offset as given; nothing of the
// old contents is read.
// ---------------------------------------------------------------------------

struct flags_case {
    uint8_t arg;
    uint8_t stored;
};

void PrintTo(const flags_case &c, std::ostream *os) { *os << int(c.arg) << " -> " << int(c.stored); }

class RootFlags : public ::testing::TestWithParam<flags_case> {};

TEST_P(RootFlags, TruthValuesStoredAsOneOrZero)
{
    const flags_case c = GetParam();
    root_t r;
    std::memset(&r, 0xFF, sizeof r);
    ASSERT_EQ(kovra_redblack_root_init(&r, c.arg, 255, c.arg), &r);
    EXPECT_EQ(r.key_is_ptr, c.stored);
    EXPECT_EQ(r.allow_dups, c.stored);
    EXPECT_EQ(r.key_offset, 255);
    expect_empty_tree(&r);

    ASSERT_EQ(kovra_redblack_root_init(&r, 0, c.arg, 0), &r);
    EXPECT_EQ(r.key_offset, c.arg);
    EXPECT_EQ(r.key_is_ptr, 0);
    EXPECT_EQ(r.allow_dups, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RootFlags,
                         ::testing::Values(flags_case{0, 0}, flags_case{1, 1}, flags_case{2, 1},
                                           flags_case{255, 1}));

TEST(NodeInit, ResetsHeaderOnlyAndReadsNoRoot)
{
    root_t r;
    std::memset(&r, 0x77, sizeof r); // not initialised: only &r.nil is used
    rec a;
    std::memset(&a, 0x33, sizeof a);
    kovra_redblack_node_init(&r, &a.node);
    EXPECT_EQ(a.node.rb_left, &r.nil);
    EXPECT_EQ(a.node.rb_right, &r.nil);
    EXPECT_EQ(a.node.rb_parent, nullptr);
    EXPECT_EQ(a.node.rb_color, 0);
    int untouched;
    std::memset(&untouched, 0x33, sizeof untouched);
    EXPECT_EQ(a.key, untouched);
}

// ---------------------------------------------------------------------------
// node_in_tree: fresh, only node, any other node (whichever root is passed),
// and after removal or refusal.
// ---------------------------------------------------------------------------

TEST(NodeInTree, FourSituations)
{
    tree a, b;
    rec &fresh = a.make(1);
    kovra_redblack_node_init(&a.root, &fresh.node);
    EXPECT_EQ(kovra_redblack_node_in_tree(&a.root, &fresh.node), 0) << "fresh";

    rec &only = b.add(5);
    EXPECT_EQ(kovra_redblack_node_in_tree(&b.root, &only.node), 1) << "only node, no parent";
    EXPECT_EQ(kovra_redblack_node_in_tree(&a.root, &only.node), 0)
        << "another tree's parentless top node";

    a.add_all({10, 20, 30});
    for (int k : {10, 30}) {
        EXPECT_EQ(kovra_redblack_node_in_tree(&a.root, a.node(k)), 1) << k;
        EXPECT_EQ(kovra_redblack_node_in_tree(&b.root, a.node(k)), 1)
            << k << " has a parent, whichever root is passed";
    }
    EXPECT_EQ(kovra_redblack_node_in_tree(&a.root, a.node(20)), 1) << "top node";

    rec &refused = a.add(20, 0, 0);
    EXPECT_EQ(kovra_redblack_node_in_tree(&a.root, &refused.node), 0) << "refused";

    ASSERT_EQ(kovra_redblack_delete(&a.root, a.node(30)), 1);
    EXPECT_EQ(kovra_redblack_node_in_tree(&a.root, a.node(30)), 0) << "deleted";
    ASSERT_EQ(kovra_redblack_delete(&b.root, &only.node), 1);
    EXPECT_EQ(kovra_redblack_node_in_tree(&b.root, &only.node), 0) << "deleted last node";
}

} // namespace
