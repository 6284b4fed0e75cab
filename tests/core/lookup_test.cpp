// SPDX-License-Identifier: MIT
// Keyed lookup: equal and less-or-equal answers, comparator calls per
// visited node, pointer-held keys, and the tree left exactly as it was.
#include "support/rbfixture.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace rbtest;

namespace {

constexpr int NONE = -1; // no node expected

struct lookup_case {
    int key;
    int get;    // key of the expected node, or NONE
    int leq;    // likewise for get_leq
    int calls;  // comparator calls for each of the two lookups
};

void PrintTo(const lookup_case &c, std::ostream *os) { *os << "key " << c.key; }

// Keys 10, 20, 30 stand as 20 at the top, 10 and 30 below it.
class Lookup102030
    : public ::testing::TestWithParam<std::tuple<lookup_case, kovra_redblack_compare_fn>> {};

TEST_P(Lookup102030, EqualAndFloor)
{
    const auto [c, cmp] = GetParam();
    tree t;
    t.add_all({10, 20, 30});
    const snapshot before = take_snapshot(&t.root);
    auto expect = [&](int key) { return key == NONE ? nullptr : t.node(key); };

    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get(&t.root, &c.key, cmp), expect(c.get));
    EXPECT_EQ(compare_calls, c.calls);
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get_leq(&t.root, &c.key, cmp), expect(c.leq));
    EXPECT_EQ(compare_calls, c.calls);
    EXPECT_EQ(take_snapshot(&t.root), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lookup102030,
    ::testing::Combine(::testing::Values(lookup_case{5, NONE, NONE, 2},
                                         lookup_case{10, 10, 10, 2},
                                         lookup_case{15, NONE, 10, 2},
                                         lookup_case{20, 20, 20, 1},
                                         lookup_case{25, NONE, 20, 2},
                                         lookup_case{30, 30, 30, 2},
                                         lookup_case{35, NONE, 30, 2}),
                       // only the sign counts: INT_MIN and 100 steer alike
                       ::testing::Values(&cmp_int, &cmp_int_wide)));

TEST(Lookup, EmptyTreeNeverCompares)
{
    tree t;
    int k = 1;
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get(&t.root, &k, cmp_int), nullptr);
    EXPECT_EQ(kovra_redblack_get_leq(&t.root, &k, cmp_int), nullptr);
    EXPECT_EQ(compare_calls, 0);
}

TEST(Lookup, OneNode)
{
    tree t;
    node_t *n = &t.add(10).node;
    struct {
        int key;
        node_t *get, *leq;
    } cases[] = {{10, n, n}, {15, nullptr, n}, {5, nullptr, nullptr}};
    for (auto &c : cases) {
        compare_calls = 0;
        EXPECT_EQ(kovra_redblack_get(&t.root, &c.key, cmp_int), c.get) << c.key;
        EXPECT_EQ(kovra_redblack_get_leq(&t.root, &c.key, cmp_int), c.leq) << c.key;
        EXPECT_EQ(compare_calls, 2) << c.key;
    }
}

TEST(Lookup, EqualKeysAnswerTheOneNearestTheTop)
{
    tree t(true);
    t.add(7, 'X');
    rec &y = t.add(7, 'Y');
    t.add(7, 'Z');
    ASSERT_EQ(shape(&t.root), "YB(ZR,XR)");
    int k = 7;
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get(&t.root, &k, cmp_int), &y.node);
    EXPECT_EQ(compare_calls, 1);
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get_leq(&t.root, &k, cmp_int), &y.node);
    EXPECT_EQ(compare_calls, 1);

    // A floor among equal keys is the last of them from left to right.
    k = 8;
    EXPECT_EQ(kovra_redblack_get_leq(&t.root, &k, cmp_int), t.node(7)) << "X, the rightmost";
    EXPECT_EQ(as_rec(kovra_redblack_get_leq(&t.root, &k, cmp_int))->tag, 'X');
}

// Pointer-held keys: the caller's key goes to the comparator unchanged, and
// each node's key address is its pointer word plus key_offset.
struct ptr_rec {
    node_t node;
    const char *word;
};

std::vector<std::pair<const void *, const void *>> seen;

int cmp_seen(const void *a, const void *b)
{
    seen.emplace_back(a, b);
    return int_sign(*static_cast<const int *>(a), *static_cast<const int *>(b));
}

TEST(Lookup, PointerHeldKeys)
{
    // Each key lives 8 bytes into a separate block, reached through the word.
    struct block {
        char pad[8];
        int key;
    } blocks[3] = {{{}, 10}, {{}, 20}, {{}, 30}};
    ptr_rec recs[3];
    root_t root;
    kovra_redblack_root_init(&root, 1, 8, 0);
    for (int i = 0; i < 3; i++) {
        recs[i].word = reinterpret_cast<const char *>(&blocks[i]);
        ASSERT_EQ(kovra_redblack_add(&root, &recs[i].node, cmp_seen), 1);
    }
    const snapshot before = take_snapshot(&root);
    int k = 25;
    seen.clear();
    EXPECT_EQ(kovra_redblack_get_leq(&root, &k, cmp_seen), &recs[1].node);
    using ::testing::ElementsAre;
    using ::testing::Pair;
    EXPECT_THAT(seen, ElementsAre(Pair(&k, &blocks[1].key), Pair(&k, &blocks[2].key)));
    k = 30;
    EXPECT_EQ(kovra_redblack_get(&root, &k, cmp_seen), &recs[2].node);
    EXPECT_EQ(take_snapshot(&root), before);
}

// Many lookups, hits and misses, change no link, colour or root field, not
// even the sentinel's rb_parent left over from a deletion.
TEST(Lookup, NeverChangesTheTree)
{
    tree t(true);
    for (int i = 0; i < 64; i++)
        t.add((i * 13) % 40 * 2); // even keys, some twice
    ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(26)), 1);
    ASSERT_EQ(t.verify(), "");
    const snapshot before = take_snapshot(&t.root);
    for (int k = -3; k < 85; k++) {
        (void)kovra_redblack_get(&t.root, &k, cmp_int);
        (void)kovra_redblack_get_leq(&t.root, &k, cmp_int);
        (void)kovra_redblack_getnext(&t.root, &k, 0, cmp_int);
        (void)kovra_redblack_getnext(&t.root, &k, 1, cmp_int);
    }
    EXPECT_EQ(take_snapshot(&t.root), before);
}

} // namespace
