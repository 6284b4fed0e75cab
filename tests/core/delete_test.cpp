// SPDX-License-Identifier: MIT
// Deletion: each distinct path (leaf, one child, successor near and deep,
// colour exchange), each rebalancing case on both sides, the sentinel's
// scratch parent, the removed node's final state, and refusal of nodes that
// are in no tree.
#include "support/rbfixture.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

using namespace rbtest;

namespace {

constexpr int NULL_PARENT = 0; // the sentinel's rb_parent expected NULL
constexpr int UNCHANGED = -1;  // the sentinel's rb_parent expected untouched

struct path_case {
    const char *what;
    std::vector<int> keys;    // added in this order
    std::vector<int> removed; // then deleted, to reach the fixture's shape
    const char *before;
    int victim;
    const char *after;
    uint8_t victim_colour; // colour byte the removed node is left with
    int sentinel_parent;   // key, NULL_PARENT or UNCHANGED
};

void PrintTo(const path_case &c, std::ostream *os) { *os << c.what; }

// Sets up a fixture tree: adds, removes, and compares the shape.
void build(tree &t, const std::vector<int> &keys, const std::vector<int> &removed,
           const char *expect)
{
    for (int k : keys)
        t.add(k);
    for (int k : removed)
        ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(k)), 1);
    ASSERT_EQ(shape(&t.root), expect);
    ASSERT_EQ(t.verify(), "");
}

// What every removal leaves on the removed record, and what it allows next.
void expect_removed_state(tree &t, rec &r, uint8_t colour)
{
    EXPECT_EQ(r.node.rb_left, &t.root.nil);
    EXPECT_EQ(r.node.rb_right, &t.root.nil);
    EXPECT_EQ(r.node.rb_parent, nullptr);
    EXPECT_EQ(r.node.rb_color, colour);
    EXPECT_EQ(kovra_redblack_node_in_tree(&t.root, &r.node), 0);
    EXPECT_EQ(kovra_redblack_get(&t.root, &r.key, cmp_int), nullptr);
}

class DeletePath : public ::testing::TestWithParam<path_case> {};

TEST_P(DeletePath, ShapeColoursAndSentinel)
{
    const path_case &c = GetParam();
    tree t;
    build(t, c.keys, c.removed, c.before);
    node_t canary{};
    t.root.nil.rb_parent = &canary; // whatever an earlier deletion left there
    rec &victim = t.find(c.victim);

    EXPECT_EQ(kovra_redblack_delete(&t.root, &victim.node), 1);
    EXPECT_EQ(shape(&t.root), c.after);
    EXPECT_EQ(t.verify(), "");
    expect_removed_state(t, victim, c.victim_colour);
    node_t *want = c.sentinel_parent == UNCHANGED     ? &canary
                   : c.sentinel_parent == NULL_PARENT ? nullptr
                                                      : t.node(c.sentinel_parent);
    EXPECT_EQ(t.root.nil.rb_parent, want);

    // The removed record goes back in like any other.
    EXPECT_EQ(kovra_redblack_add(&t.root, &victim.node, cmp_int), 1);
    EXPECT_EQ(t.verify(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeletePath,
    ::testing::Values(
        path_case{"only node", {5}, {}, "5B", 5, "-", 0, NULL_PARENT},
        path_case{"red leaf, nothing else recoloured",
                  {1, 2, 3}, {}, "2B(1R,3R)", 1, "2B(-,3R)", 1, 2},
        path_case{"black node with one red child",
                  {1, 2, 3, 4}, {}, "2B(1B,3B(-,4R))", 3, "2B(1B,4B)", 0, UNCHANGED},
        path_case{"black leaf: fix-up climbs from the sentinel",
                  {1, 2, 3, 4}, {4}, "2B(1B,3B)", 1, "2B(-,3R)", 0, 2},
        path_case{"successor is the red right child: colours exchanged, no fix-up",
                  {1, 2, 3}, {}, "2B(1R,3R)", 2, "3B(1R,-)", 1, 3},
        path_case{"successor is the black right child: fix-up from the sentinel below it",
                  {1, 2, 3, 4}, {4}, "2B(1B,3B)", 2, "3B(1R,-)", 0, 3},
        path_case{"successor is the right child and keeps its right subtree",
                  {1, 2, 3, 4}, {}, "2B(1B,3B(-,4R))", 2, "3B(1B,4B)", 0, UNCHANGED},
        path_case{"successor lies deeper, red: its parent's left becomes the sentinel",
                  {1, 2, 3, 4, 5, 6, 7}, {}, "2B(1B,4R(3B,6B(5R,7R)))", 4,
                  "2B(1B,5R(3B,6B(-,7R)))", 1, 6},
        path_case{"successor lies deeper, black: its right child moves up",
                  {10, 5, 20, 15, 25, 17}, {}, "10B(5B,20R(15B(-,17R),25B))", 10,
                  "15B(5B,20R(17B,25B))", 0, UNCHANGED},
        path_case{"red node, black successor: the fix-up runs all the same",
                  {2, 1, 4, 3, 5, 6}, {}, "2B(1B,4R(3B,5B(-,6R)))", 4, "2B(1B,5R(3B,6B))", 0,
                  UNCHANGED}));

// ---------------------------------------------------------------------------
// Rebalancing cases.  Each fixture deletes a black leaf and asserts, before
// the delete, the colours around the sibling that select its first case.
// ---------------------------------------------------------------------------

enum class fixup { red_sibling = 1, black_nephews = 2, near_red_far_black = 3, far_red = 4 };

struct fixup_case {
    const char *what;
    std::vector<int> keys;
    std::vector<int> removed;
    const char *before;
    int victim;
    fixup first_case;
    const char *after;
};

void PrintTo(const fixup_case &c, std::ostream *os) { *os << c.what; }

class DeleteFixup : public ::testing::TestWithParam<fixup_case> {};

bool red(const node_t *n) { return n->rb_color == 1; }

TEST_P(DeleteFixup, CaseSelectedAndExactResult)
{
    const fixup_case &c = GetParam();
    tree t;
    build(t, c.keys, c.removed, c.before);
    node_t *x = t.node(c.victim);
    ASSERT_FALSE(red(x));
    ASSERT_EQ(x->rb_left, &t.root.nil);
    ASSERT_EQ(x->rb_right, &t.root.nil);
    node_t *p = x->rb_parent;
    ASSERT_NE(p, nullptr);
    const bool left = p->rb_left == x;
    node_t *sibling = left ? p->rb_right : p->rb_left;
    node_t *near = left ? sibling->rb_left : sibling->rb_right;
    node_t *far = left ? sibling->rb_right : sibling->rb_left;
    switch (c.first_case) {
    case fixup::red_sibling:
        ASSERT_TRUE(red(sibling));
        break;
    case fixup::black_nephews:
        ASSERT_FALSE(red(sibling));
        ASSERT_FALSE(red(near));
        ASSERT_FALSE(red(far));
        break;
    case fixup::near_red_far_black:
        ASSERT_FALSE(red(sibling));
        ASSERT_TRUE(red(near));
        ASSERT_FALSE(red(far));
        break;
    case fixup::far_red:
        ASSERT_FALSE(red(sibling));
        ASSERT_TRUE(red(far));
        break;
    }

    ASSERT_EQ(kovra_redblack_delete(&t.root, x), 1);
    EXPECT_EQ(shape(&t.root), c.after);
    EXPECT_EQ(t.verify(), "");
    EXPECT_EQ(t.root.nil.rb_parent, p) << "the fix-up started from the sentinel below " << label(p);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeleteFixup,
    ::testing::Values(
        fixup_case{"left, red sibling (then black nephews)", {2, 1, 4, 3, 5, 6}, {},
                   "2B(1B,4R(3B,5B(-,6R)))", 1, fixup::red_sibling, "4B(2B(-,3R),5B(-,6R))"},
        fixup_case{"right, red sibling (then black nephews)", {5, 6, 3, 4, 2, 1}, {},
                   "5B(3R(2B(1R,-),4B),6B)", 6, fixup::red_sibling, "3B(2B(1R,-),5B(4R,-))"},
        fixup_case{"left, black nephews", {1, 2, 3, 4}, {4}, "2B(1B,3B)", 1,
                   fixup::black_nephews, "2B(-,3R)"},
        fixup_case{"right, black nephews", {1, 2, 3, 4}, {4}, "2B(1B,3B)", 3,
                   fixup::black_nephews, "2B(1R,-)"},
        fixup_case{"left, near nephew red (then far red)", {1, 2, 4, 3}, {}, "2B(1B,4B(3R,-))",
                   1, fixup::near_red_far_black, "3B(2B,4B)"},
        fixup_case{"right, near nephew red (then far red)", {4, 3, 1, 2}, {},
                   "3B(1B(-,2R),4B)", 4, fixup::near_red_far_black, "2B(1B,3B)"},
        fixup_case{"left, far nephew red", {1, 2, 3, 4}, {}, "2B(1B,3B(-,4R))", 1,
                   fixup::far_red, "3B(2B,4B)"},
        fixup_case{"right, far nephew red", {4, 3, 2, 1}, {}, "3B(2B(1R,-),4B)", 4,
                   fixup::far_red, "2B(1B,3B)"}));

// ---------------------------------------------------------------------------
// Nodes in no tree, and the empty tree.
// ---------------------------------------------------------------------------

TEST(Delete, EmptyTreeAnswersZeroWithoutLookingAtTheNode)
{
    tree t;
    rec junk;
    std::memset(&junk, 0xEE, sizeof junk);
    const rec copy = junk;
    EXPECT_EQ(kovra_redblack_delete(&t.root, &junk.node), 0);
    EXPECT_EQ(std::memcmp(&junk, &copy, sizeof junk), 0);
    EXPECT_EQ(kovra_redblack_delete(&t.root, &t.root.nil), 0);
    EXPECT_EQ(t.root.root, &t.root.nil);
    EXPECT_EQ(t.verify(), "");
}

// The plain algorithm would make the sentinel the top node and lose every
// record; a node without a parent that is not the top node is refused.
TEST(Delete, NodeInNoTreeIsRefusedAndNothingChanges)
{
    tree t;
    t.add_all({1, 2, 3, 4, 5, 6, 7});
    rec &initialised = t.make(8);
    kovra_redblack_node_init(&t.root, &initialised.node);
    rec &zeroed = t.make(9); // never touched by the library at all
    rec &refused = t.add(4, 0, 0);
    rec &removed = t.find(6);
    ASSERT_EQ(kovra_redblack_delete(&t.root, &removed.node), 1);
    ASSERT_EQ(t.verify(), "");

    for (rec *r : {&initialised, &zeroed, &refused, &removed}) {
        const snapshot before = take_snapshot(&t.root, {&r->node});
        EXPECT_EQ(kovra_redblack_delete(&t.root, &r->node), 0) << r->key;
        EXPECT_EQ(take_snapshot(&t.root, {&r->node}), before) << r->key;
    }
    EXPECT_EQ(inorder(&t.root), "1 2 3 4 5 7");
    EXPECT_EQ(t.verify(), "");
}

TEST(Delete, EqualKeysRemoveThatVeryRecord)
{
    const char tags[] = {'X', 'Y', 'Z', 'W'};
    for (char victim : tags) {
        SCOPED_TRACE(victim);
        tree t(true);
        t.add(1);
        for (char tag : tags)
            t.add(5, tag);
        t.add(9);
        ASSERT_EQ(inorder(&t.root), "1 W Z Y X 9");
        rec *r = nullptr;
        for (rec &c : t.recs)
            if (c.tag == victim)
                r = &c;
        ASSERT_EQ(kovra_redblack_delete(&t.root, &r->node), 1);
        std::string want = "1 W Z Y X 9";
        want.erase(want.find(victim), 2);
        EXPECT_EQ(inorder(&t.root), want);
        EXPECT_EQ(t.verify(), "");
    }
}

// Every size up to 64, every record removed in a seeded random order: the
// tree stays valid, the rest stay in order, and the emptied root is accepted
// by root_delete.
TEST(Delete, AllRecordsInRandomOrderLeaveAnEmptyTree)
{
    for (unsigned seed = 1; seed <= 3; seed++) {
        for (int n = 1; n <= 64; n++) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " size " << n);
            std::mt19937 rng(seed * 1000 + n);
            root_t *root = kovra_redblack_root_init(nullptr, 0, 0, seed & 1);
            std::vector<rec> recs(n);
            std::vector<int> order(n);
            for (int i = 0; i < n; i++) {
                recs[i].key = seed & 1 ? int(rng() % 8) : i;
                ASSERT_EQ(kovra_redblack_add(root, &recs[i].node, cmp_int), 1);
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), rng);
            std::multiset<int> model;
            for (auto &r : recs)
                model.insert(r.key);
            for (int i : order) {
                ASSERT_EQ(kovra_redblack_delete(root, &recs[i].node), 1);
                model.erase(model.find(recs[i].key));
                auto res = rbverify::verify_tree(root, cmp_int);
                ASSERT_EQ(res.error, "");
                ASSERT_EQ(res.count, model.size());
                ASSERT_EQ(kovra_redblack_delete(root, &recs[i].node), 0) << "second delete";
            }
            EXPECT_EQ(root->root, &root->nil);
            EXPECT_EQ(root->nil.rb_parent, nullptr);
            kovra_redblack_root_delete(root);
        }
    }
}

} // namespace
