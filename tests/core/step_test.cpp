// SPDX-License-Identifier: MIT
// Ordered stepping: forwards and backwards with wrap-around through NULL,
// getnext with both flags, equal keys, removed nodes, and a tree that
// changes between two steps.
#include "support/rbfixture.h"

#include <random>
#include <set>

using namespace rbtest;

namespace {

// Checks in-order movement through a red-black tree by starting each walk from a null position and
// feeding every returned node into the next call. The steps helper turns such a walk into a string
// of labels, which fixed trees compare with a literal. Other tests hold a node pointer while
// records around it are added or deleted, then ask for its neighbours again. The last one mirrors
// the tree in a std::set, whose answers decide what each step must return.
std::string steps(root_t *root, node_t *(*step)(root_t *, node_t *), int count)
{
    std::string out;
    // Null means before the first or after the last record, so a null result fed back in restarts
    // the walk: three keys and five steps give "10 20 30 NULL 10".
    node_t *n = nullptr;
    for (int i = 0; i < count; i++) {
        n = step(root, n);
        if (!out.empty())
            out += ' ';
        out += n ? label(n) : "NULL";
        // The end must be reported as null, not as the root's own nil node; the extra word makes
        // the comparison fail, and the walk stops there.
        if (n == &root->nil)
            return out + " SENTINEL";
    }
    return out;
}

TEST(Step, ForwardsAndBackwardsWrapThroughNull)
{
    tree t;
    t.add_all({10, 20, 30});
    EXPECT_EQ(steps(&t.root, kovra_redblack_find_next, 5), "10 20 30 NULL 10");
    EXPECT_EQ(steps(&t.root, kovra_redblack_find_prev, 5), "30 20 10 NULL 30");
}

TEST(Step, OneNodeAndEmptyTree)
{
    tree t;
    EXPECT_EQ(kovra_redblack_find_next(&t.root, nullptr), nullptr);
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, nullptr), nullptr);
    int k = 5;
    // The counter is shared between tests, so it is cleared before checking that an empty tree
    // answers without calling the comparator.
    compare_calls = 0;
    for (int leq : {0, 1})
        EXPECT_EQ(kovra_redblack_getnext(&t.root, &k, leq, cmp_int), nullptr);
    EXPECT_EQ(compare_calls, 0);

    node_t *n = &t.add(5).node;
    EXPECT_EQ(kovra_redblack_find_next(&t.root, nullptr), n);
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, nullptr), n);
    EXPECT_EQ(kovra_redblack_find_next(&t.root, n), nullptr);
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, n), nullptr);
}

// Cannot collide with a wanted key, since the tree under test holds only 10, 20 and 30.
constexpr int NONE = -1;

// With distinct keys, leq 0 asks for the nearest key strictly above and a non-zero leq for the
// nearest at or below: 25 gives 30 or 20, and 10 gives 20 or 10.
struct getnext_case {
    int key;
    int leq;
    int want; // key of the expected node, or NONE
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing case.
void PrintTo(const getnext_case &c, std::ostream *os) { *os << "key " << c.key << " leq " << c.leq; }

class GetNext : public ::testing::TestWithParam<getnext_case> {};

TEST_P(GetNext, KeysTenTwentyThirty)
{
    const getnext_case c = GetParam();
    tree t;
    t.add_all({10, 20, 30});
    node_t *want = c.want == NONE ? nullptr : t.node(c.want);
    EXPECT_EQ(kovra_redblack_getnext(&t.root, &c.key, c.leq, cmp_int), want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetNext,
    ::testing::Values(getnext_case{5, 0, 10}, getnext_case{10, 0, 20}, getnext_case{25, 0, 30},
                      getnext_case{30, 0, NONE}, getnext_case{35, 0, NONE},
                      getnext_case{5, 1, NONE}, getnext_case{10, 1, 10},
                      getnext_case{25, 1, 20}, getnext_case{30, 1, 30},
                      getnext_case{35, 1, 30},
                      // any non-zero flag counts as true
                      getnext_case{25, -1, 20}, getnext_case{25, 1 << 20, 20}));

TEST(Step, EqualKeys)
{
    tree t(true);
    rec &x = t.add(7, 'X');
    rec &y = t.add(7, 'Y');
    t.add(7, 'Z');
    // Each new equal key goes to the left of those present, so the order is newest first, and
    // rebalancing puts Y on top.
    ASSERT_EQ(shape(&t.root), "YB(ZR,XR)");
    EXPECT_EQ(steps(&t.root, kovra_redblack_find_next, 4), "Z Y X NULL");
    EXPECT_EQ(steps(&t.root, kovra_redblack_find_prev, 4), "X Y Z NULL");
    int k = 7;
    // The search meets Y at the top and returns its in-order successor, so with duplicates the
    // result of flag 0 need not have a greater key.
    EXPECT_EQ(kovra_redblack_getnext(&t.root, &k, 0, cmp_int), &x.node)
        << "the node after Y, itself equal";
    EXPECT_EQ(kovra_redblack_getnext(&t.root, &k, 1, cmp_int), &y.node);
}

// The first and the last of a run of equal keys, through comparators that
// never answer 0 (the README's idiom): the descent runs past every equal.
int key_above_equals(const void *a, const void *b) { return cmp_int(a, b) < 0 ? -1 : 1; }
// An equal record answers -1, which places the key just before the run: 7 then falls between 3 and
// V, and getnext with flag 0 returns V.
int key_below_equals(const void *a, const void *b) { return cmp_int(a, b) > 0 ? 1 : -1; }

TEST(Step, RunOfEqualKeysFromBothEnds)
{
    tree t(true);
    t.add(3, 'a');
    for (char tag : {'P', 'Q', 'R', 'S', 'T', 'U', 'V'})
        t.add(7, tag);
    t.add(9, 'b');
    t.add(1, 'c');
    // The run reads backwards from insertion order, so P, added first, is the last of the equals
    // and V the first.
    ASSERT_EQ(inorder(&t.root), "c a V U T S R Q P b");
    int k = 7;
    EXPECT_EQ(label(kovra_redblack_get_leq(&t.root, &k, key_above_equals)), "P");
    EXPECT_EQ(label(kovra_redblack_getnext(&t.root, &k, 0, key_below_equals)), "V");
    // Plain lookups give the equal record nearest the top instead.
    EXPECT_EQ(kovra_redblack_get_leq(&t.root, &k, cmp_int), kovra_redblack_get(&t.root, &k, cmp_int));
    // Outside the keys: no last below 1, no first above 9.
    int low = 0, high = 10;
    EXPECT_EQ(kovra_redblack_get_leq(&t.root, &low, key_above_equals), nullptr);
    EXPECT_EQ(kovra_redblack_getnext(&t.root, &high, 0, key_below_equals), nullptr);
}

// Deleting while stepping: the next record is taken before the delete.
TEST(Step, DeleteWhileStepping)
{
    tree t;
    t.add_all({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::string visited;
    for (node_t *n = kovra_redblack_find_next(&t.root, nullptr), *next; n; n = next) {
        // A deleted node steps to null, so asking after the delete would end the loop at record 1.
        next = kovra_redblack_find_next(&t.root, n);
        visited += label(n) + " ";
        if (as_rec(n)->key % 3 != 0) {
            ASSERT_EQ(kovra_redblack_delete(&t.root, n), 1);
        }
    }
    EXPECT_EQ(visited, "1 2 3 4 5 6 7 8 9 10 ");
    EXPECT_EQ(inorder(&t.root), "3 6 9");
    EXPECT_EQ(t.verify(), "");
}

TEST(Step, RemovedNodeStepsToNull)
{
    tree t;
    t.add_all({10, 20, 30, 40});
    // 20 has neighbours on both sides and 40 only a smaller one, so a stale link in either
    // direction would show up as a non-null result.
    for (int k : {20, 40}) {
        node_t *n = t.node(k);
        ASSERT_EQ(kovra_redblack_delete(&t.root, n), 1);
        EXPECT_EQ(kovra_redblack_find_next(&t.root, n), nullptr) << k;
        EXPECT_EQ(kovra_redblack_find_prev(&t.root, n), nullptr) << k;
    }
    // So does a node prepared for this tree and not yet added.
    rec &fresh = t.make(25);
    kovra_redblack_node_init(&t.root, &fresh.node);
    EXPECT_EQ(kovra_redblack_find_next(&t.root, &fresh.node), nullptr);
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, &fresh.node), nullptr);
}

TEST(Step, NeighboursChangedBetweenSteps)
{
    tree t;
    for (int k = 10; k <= 100; k += 10)
        t.add(k);
    // This pointer is kept through all the changes below; only its neighbours are looked up
    // afresh, so the next one goes from 60 to 70 and then to 55.
    node_t *pos = t.node(50);
    ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(60)), 1);
    EXPECT_EQ(kovra_redblack_find_next(&t.root, pos), t.node(70));
    t.add(55);
    EXPECT_EQ(kovra_redblack_find_next(&t.root, pos), t.node(55));
    ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(40)), 1);
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, pos), t.node(30));
    t.add(45);
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, pos), t.node(45));
    // The position's own node may move within the tree; stepping follows.
    ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(20)), 1);
    ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(80)), 1);
    EXPECT_EQ(inorder(&t.root), "10 30 45 50 55 70 90 100");
    EXPECT_EQ(kovra_redblack_find_next(&t.root, pos), t.node(55));
    EXPECT_EQ(kovra_redblack_find_prev(&t.root, pos), t.node(45));
    EXPECT_EQ(t.verify(), "");
}

// A cursor walks forwards while records ahead of and behind it come and go.
TEST(Step, CursorAcrossRandomChanges)
{
    for (unsigned seed : {31u, 32u, 33u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        tree t;
        std::set<int> model;
        for (int k = 0; k < 400; k += 2) {
            t.add(k);
            model.insert(k);
        }
        node_t *pos = kovra_redblack_find_next(&t.root, nullptr);
        for (int guard = 0; pos != nullptr; guard++) {
            // The cursor's key rises at every step and keys stay within 0 to 399, so a sound walk
            // needs at most 400 rounds.
            ASSERT_LT(guard, 1000) << "the cursor never reaches the end";
            const int here = as_rec(pos)->key;
            for (int change = 0; change < 3; change++) {
                int k = int(rng() % 400);
                // The cursor's own record must stay linked, because a removed node steps to null
                // and the walk would end early.
                if (k == here)
                    continue;
                if (model.count(k)) {
                    for (rec &r : t.recs) {
                        // Records stay in recs after leaving the tree, so several may carry this
                        // key; only the linked one may be deleted.
                        if (r.key == k && kovra_redblack_node_in_tree(&t.root, &r.node)) {
                            ASSERT_EQ(kovra_redblack_delete(&t.root, &r.node), 1);
                        }
                    }
                    model.erase(k);
                } else {
                    t.add(k);
                    model.insert(k);
                }
                // Verifying after each single change ties any damage to the change that caused it.
                ASSERT_EQ(t.verify(), "");
            }
            node_t *next = kovra_redblack_find_next(&t.root, pos);
            // The set gives the smallest key above the cursor after the changes: at 10, with 12
            // deleted and 11 added, the step must reach 11.
            auto it = model.upper_bound(here);
            if (it == model.end()) {
                EXPECT_EQ(next, nullptr);
            } else {
                ASSERT_NE(next, nullptr);
                EXPECT_EQ(as_rec(next)->key, *it);
                // Stepping back must give the very same node, not merely one with an equal key.
                node_t *back = kovra_redblack_find_prev(&t.root, next);
                EXPECT_EQ(back, pos);
            }
            pos = next;
        }
    }
}

} // namespace
