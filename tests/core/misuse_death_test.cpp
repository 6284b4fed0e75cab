// SPDX-License-Identifier: MIT
// Misuse that a loop can see on its way: a record of another tree, a header
// reset or re-added while linked, a root record copied by value, a cycle.
// Each such call ends through the assertion routine (SIGABRT, full
// diagnostic matched) instead of looping forever or losing records.
//
// Not reachable, so not tested here: rb_delete_fixup line 425, the level
// bound of deletion's climb.  Its only climbing case paints the sibling red,
// so a climb that came round to a parent again takes the red-sibling case
// there, after which the pass ends the loop; a search over damaged trees of
// up to seven nodes found none that climbs for ever.
#include "death_support.h"
#include "support/rbfixture.h"

#include <csignal>
#include <cstring>
#include <string>

using namespace rbtest;

namespace {

// t holds 1..7 and u 11..17, both added in ascending order:
//   t: 2B(1B,4R(3B,6B(5R,7R)))      u: 12B(11B,14R(13B,16B(15R,17R)))
struct two_trees {
    tree t, u;
    two_trees()
    {
        t.add_all({1, 2, 3, 4, 5, 6, 7});
        u.add_all({11, 12, 13, 14, 15, 16, 17});
    }
};

int count_visit(node_t *, void *arg)
{
    ++*static_cast<int *>(arg);
    return 0;
}
void dump_nothing(void *, node_t *, int) {}
void free_nothing(node_t *) {}

struct misuse_case {
    const char *name;
    void (*misuse)(two_trees &);
    const char *function;
    int line;
    const char *expression;
};

void PrintTo(const misuse_case &c, std::ostream *os) { *os << c.name; }

// A byte copy of t's root: its links still lead to t's sentinel.
root_t copy_of(const root_t &root)
{
    root_t copy;
    std::memcpy(&copy, &root, sizeof copy);
    return copy;
}

const misuse_case misuse_cases[] = {
    // Records of another tree: a leaf's child is u's sentinel, which names
    // no parent; an inner node's successor search reaches u's sentinel,
    // which links to itself.
    {"DeleteLeafOfAnotherTree", [](two_trees &s) { kovra_redblack_delete(&s.t.root, s.u.node(17)); },
     "kovra_redblack_delete", 614, "node->rb_left == &root->nil || node->rb_left->rb_parent == node"},
    {"DeleteInnerNodeOfAnotherTree",
     [](two_trees &s) { kovra_redblack_delete(&s.t.root, s.u.node(14)); }, "rb_minimum", 262,
     "node->rb_left != node"},
    {"StepForwardFromAnotherTree", [](two_trees &s) { kovra_redblack_find_next(&s.t.root, s.u.node(12)); },
     "rb_minimum", 262, "node->rb_left != node"},
    {"StepBackwardFromAnotherTree",
     [](two_trees &s) { kovra_redblack_find_prev(&s.t.root, s.u.node(12)); }, "rb_maximum", 276,
     "node->rb_right != node"},

    // A node's parent or child that does not link back to it.
    {"DeleteUnderResetParent",
     [](two_trees &s) {
         kovra_redblack_node_init(&s.t.root, s.t.node(4));
         kovra_redblack_delete(&s.t.root, s.t.node(6));
     },
     "kovra_redblack_delete", 612,
     "node->rb_parent->rb_left == node || node->rb_parent->rb_right == node"},
    {"DeleteOverResetLeftChild",
     [](two_trees &s) {
         kovra_redblack_node_init(&s.t.root, s.t.node(5));
         kovra_redblack_delete(&s.t.root, s.t.node(6));
     },
     "kovra_redblack_delete", 614, "node->rb_left == &root->nil || node->rb_left->rb_parent == node"},
    {"DeleteOverResetRightChild",
     [](two_trees &s) {
         kovra_redblack_node_init(&s.t.root, s.t.node(7));
         kovra_redblack_delete(&s.t.root, s.t.node(6));
     },
     "kovra_redblack_delete", 615,
     "node->rb_right == &root->nil || node->rb_right->rb_parent == node"},
    {"DeleteClimbsToResetNode",
     [](two_trees &) {
         // Removing 1 starts a fix-up whose climb reaches 4, which the
         // reset has left without a parent.
         tree d;
         for (int k = 1; k <= 18; ++k)
             d.add(k);
         kovra_redblack_node_init(&d.root, d.node(4));
         kovra_redblack_delete(&d.root, d.node(1));
     },
     "rb_delete_fixup", 426, "x->rb_parent != NULL"},
    {"StepForwardUnderResetParent",
     [](two_trees &s) {
         kovra_redblack_node_init(&s.t.root, s.t.node(6));
         kovra_redblack_find_next(&s.t.root, s.t.node(5));
     },
     "rb_successor", 299, "g->rb_left == c"},
    {"StepBackwardUnderResetParent",
     [](two_trees &s) {
         kovra_redblack_node_init(&s.t.root, s.t.node(6));
         kovra_redblack_find_prev(&s.t.root, s.t.node(7));
     },
     "rb_predecessor", 323, "g->rb_right == c"},
    // A climb that ends at a parentless node other than the top.
    {"StepForwardToDetachedSubtree",
     [](two_trees &s) {
         s.t.node(4)->rb_parent = nullptr;
         kovra_redblack_find_next(&s.t.root, s.t.node(7));
     },
     "rb_successor", 297, "c == node || c == root->root"},
    {"StepBackwardToDetachedSubtree",
     [](two_trees &s) {
         s.t.node(4)->rb_parent = nullptr;
         kovra_redblack_find_prev(&s.t.root, s.t.node(3));
     },
     "rb_predecessor", 321, "c == node || c == root->root"},

    // Re-adding a linked record to its own tree: the descent meets it.
    {"ReAddLinkedTop", [](two_trees &s) { kovra_redblack_add(&s.t.root, s.t.node(2), cmp_int); },
     "kovra_redblack_add", 367, "parent != node"},
    {"ReAddLinkedInner", [](two_trees &s) { kovra_redblack_add(&s.t.root, s.t.node(6), cmp_int); },
     "kovra_redblack_add", 367, "parent != node"},
    {"ReAddLinkedWithDuplicates",
     [](two_trees &) {
         tree d(true);
         d.add_all({1, 2, 3});
         kovra_redblack_add(&d.root, d.node(1), cmp_int);
     },
     "kovra_redblack_add", 371, "parent != node"},

    // A root record copied by value: every descent meets t's sentinel,
    // which is not the copy's.
    {"FirstOfCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         kovra_redblack_find_next(&copy, nullptr);
     },
     "rb_minimum", 262, "node->rb_left != node"},
    {"LastOfCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         kovra_redblack_find_prev(&copy, nullptr);
     },
     "rb_maximum", 276, "node->rb_right != node"},
    {"LookupInCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         int key = 100; // t's sentinel's key bytes hold the settings, never 100
         kovra_redblack_get(&copy, &key, cmp_int);
     },
     "rb_search", 684, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"AddToCopiedRoot",
     [](two_trees &) {
         // With duplicates every answer of the comparator about the
         // sentinel's key bytes leads on, so the descent spins until the
         // bound ends it.
         tree d(true);
         d.add_all({1, 2, 3});
         root_t copy = copy_of(d.root);
         rec r{};
         r.key = 9;
         kovra_redblack_add(&copy, &r.node, cmp_int);
     },
     "kovra_redblack_add", 368, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"WalkCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         int visits = 0;
         kovra_redblack_walk(&copy, count_visit, &visits);
     },
     "rb_walk", 781, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"WalkBackwardsCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         int visits = 0;
         kovra_redblack_walk_backwards(&copy, count_visit, &visits);
     },
     "rb_walk_backwards", 801, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"DumpCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         kovra_redblack_dump(nullptr, &copy, dump_nothing, 0);
     },
     "rb_dump", 821, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"FreeCopiedRoot",
     [](two_trees &s) {
         root_t copy = copy_of(s.t.root);
         kovra_redblack_free(&copy, free_nothing);
     },
     "rb_free", 841, "levels < 2 * CHAR_BIT * sizeof(void *)"},

    // Cycles: two nodes that lead to each other on one side.
    {"MinimumCycle",
     [](two_trees &s) {
         s.t.node(1)->rb_left = s.t.node(2);
         kovra_redblack_find_next(&s.t.root, nullptr);
     },
     "rb_minimum", 263, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"MaximumCycle",
     [](two_trees &s) {
         s.t.node(7)->rb_right = s.t.node(4);
         kovra_redblack_find_prev(&s.t.root, nullptr);
     },
     "rb_maximum", 277, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {"InsertFixupCycle",
     [](two_trees &) {
         // 10 is the top, 5 its red left child, whose parent link names a
         // red record Q linked to itself on every side: each pass of the
         // red-uncle case lands on Q again.
         tree d;
         rec &top = d.add(10);
         rec &five = d.add(5);
         rec &q = d.make(0, 'Q');
         q.node.rb_left = q.node.rb_right = q.node.rb_parent = &q.node;
         q.node.rb_color = 1;
         ASSERT_EQ(top.node.rb_left, &five.node);
         ASSERT_EQ(five.node.rb_color, 1);
         five.node.rb_parent = &q.node;
         rec &three = d.make(3);
         kovra_redblack_add(&d.root, &three.node, cmp_int);
     },
     "rb_insert_fixup", 395, "levels < 2 * CHAR_BIT * sizeof(void *)"},
};

class MisuseDeathTest : public ::testing::TestWithParam<misuse_case> {};

TEST_P(MisuseDeathTest, EndsInItsCheck)
{
    const misuse_case &c = GetParam();
    two_trees s;
    EXPECT_EXIT(c.misuse(s), ::testing::KilledBySignal(SIGABRT),
                check_message(c.function, c.line, c.expression));
}

INSTANTIATE_TEST_SUITE_P(Checks, MisuseDeathTest, ::testing::ValuesIn(misuse_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every record of a tree of 31, given to the calls of another tree of 31:
// each call either ends in a check or, for the other tree's top node (no
// parent, so "in no tree" as far as this tree can see), returns 0 and
// changes nothing.
TEST(MisuseDeathTest, EveryRecordOfAnotherTree)
{
    tree t, u;
    for (int k = 1; k <= 31; ++k) {
        t.add(k);
        u.add(100 + k);
    }
    const std::string any_check = "Assertion `.*' failed\\.";
    for (rec &r : u.recs) {
        node_t *x = &r.node;
        if (x == u.root.root) {
            const snapshot before_t = take_snapshot(&t.root), before_u = take_snapshot(&u.root);
            EXPECT_EQ(kovra_redblack_delete(&t.root, x), 0);
            EXPECT_EQ(take_snapshot(&t.root), before_t);
            EXPECT_EQ(take_snapshot(&u.root), before_u);
        } else {
            EXPECT_EXIT(kovra_redblack_delete(&t.root, x), ::testing::KilledBySignal(SIGABRT),
                        any_check)
                << r.key;
        }
        EXPECT_EXIT(kovra_redblack_find_next(&t.root, x), ::testing::KilledBySignal(SIGABRT),
                    any_check)
            << r.key;
        EXPECT_EXIT(kovra_redblack_find_prev(&t.root, x), ::testing::KilledBySignal(SIGABRT),
                    any_check)
            << r.key;
    }
}

} // namespace
