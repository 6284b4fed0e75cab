// SPDX-License-Identifier: MIT
// Misuse that a call can see: a root record copied by value (at the call's
// entry), a record of another tree, a header reset or re-added while
// linked, a header that never went through the library, a cycle.  Each
// such call ends through the assertion routine (SIGABRT, full diagnostic
// matched) instead of looping forever, losing records or handing the
// comparator bytes that are no key.  Re-adding a linked record to a tree
// with duplicates, which a call cannot always see, is at the end.
#include "support/death_support.h"
#include "support/rbfixture.h"

#include <kovra_redblack_util.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// The root whose sentinel a descent must not hand to the comparator.
root_t *foreign = nullptr;

// cmp_int, except that a key address inside the foreign root's record or
// just after it (its sentinel's "key area") ends the process with status 3,
// which fails a death test that expects the check.
int no_foreign_key(const void *key, const void *node_key)
{
    // As integers: the area past the record is no object to point into.
    const auto p = reinterpret_cast<std::uintptr_t>(node_key);
    const auto r = reinterpret_cast<std::uintptr_t>(foreign);
    if (foreign != nullptr && p >= r && p < r + sizeof *foreign + 256)
        std::_Exit(3);
    return cmp_int(key, node_key);
}

// A comparator or callback that must not run at all: the check comes first.
int compare_must_not_run(const void *, const void *) { std::_Exit(3); }
int walk_must_not_run(node_t *, void *) { std::_Exit(3); }
void dump_must_not_run(void *, node_t *, int) { std::_Exit(3); }
void free_must_not_run(node_t *) { std::_Exit(3); }

// Records whose int key lies behind a pointer word (key_is_ptr 1) or at an
// offset into a wide key area, with keys 1..7 added in ascending order.
struct placed_rec {
    node_t node;
    char area[256];
};
struct placed_tree {
    root_t root;
    placed_rec recs[7]{};
    int keys[7];
    placed_tree(uint8_t key_is_ptr, uint8_t key_offset)
    {
        kovra_redblack_root_init(&root, key_is_ptr, key_offset, 0);
        for (int i = 0; i < 7; ++i) {
            keys[i] = i + 1;
            if (key_is_ptr) {
                const char *word = reinterpret_cast<const char *>(&keys[i]) - key_offset;
                std::memcpy(recs[i].area, &word, sizeof word);
            } else {
                std::memcpy(recs[i].area + key_offset, &keys[i], sizeof keys[i]);
            }
            kovra_redblack_add(&root, &recs[i].node, cmp_int);
        }
    }
    node_t *top_rightmost()
    {
        node_t *n = root.root;
        while (n->rb_right != &root.nil)
            n = n->rb_right;
        return n;
    }
};

// A byte copy of a root: its links still lead to the original's sentinel.
root_t copy_of(const root_t &root)
{
    root_t copy;
    std::memcpy(&copy, &root, sizeof copy);
    return copy;
}

const death_case misuse_cases[] = {
    // Records of another tree: a leaf's child is u's sentinel, which names
    // no parent; an inner node's successor search reaches u's sentinel,
    // which links to itself.
    {"DeleteLeafOfAnotherTree", [] {
         two_trees s; kovra_redblack_delete(&s.t.root, s.u.node(17)); },
     CHECK_DELETE_LEFT_LINK},
    {"DeleteInnerNodeOfAnotherTree",
     [] {
         two_trees s; kovra_redblack_delete(&s.t.root, s.u.node(14)); }, CHECK_MIN_SELF_LINK},
    {"StepForwardFromAnotherTree", [] {
         two_trees s; kovra_redblack_find_next(&s.t.root, s.u.node(12)); },
     CHECK_MIN_SELF_LINK},
    {"StepBackwardFromAnotherTree",
     [] {
         two_trees s; kovra_redblack_find_prev(&s.t.root, s.u.node(12)); }, CHECK_MAX_SELF_LINK},

    // A node's parent or child that does not link back to it.
    {"DeleteUnderResetParent",
     [] {
         two_trees s;
         kovra_redblack_node_init(&s.t.root, s.t.node(4));
         kovra_redblack_delete(&s.t.root, s.t.node(6));
     },
     CHECK_DELETE_PARENT_LINK},
    {"DeleteOverResetLeftChild",
     [] {
         two_trees s;
         kovra_redblack_node_init(&s.t.root, s.t.node(5));
         kovra_redblack_delete(&s.t.root, s.t.node(6));
     },
     CHECK_DELETE_LEFT_LINK},
    {"DeleteOverResetRightChild",
     [] {
         two_trees s;
         kovra_redblack_node_init(&s.t.root, s.t.node(7));
         kovra_redblack_delete(&s.t.root, s.t.node(6));
     },
     CHECK_DELETE_RIGHT_LINK},
    {"DeleteClimbsToResetNode",
     [] {
         // Removing 1 starts a fix-up whose climb reaches 4, which the
         // reset has left without a parent.
         tree d;
         for (int k = 1; k <= 18; ++k)
             d.add(k);
         kovra_redblack_node_init(&d.root, d.node(4));
         kovra_redblack_delete(&d.root, d.node(1));
     },
     CHECK_DELETE_FIXUP_PARENT},
    {"StepForwardUnderResetParent",
     [] {
         two_trees s;
         kovra_redblack_node_init(&s.t.root, s.t.node(6));
         kovra_redblack_find_next(&s.t.root, s.t.node(5));
     },
     CHECK_SUCC_PARENT_LINK},
    {"StepBackwardUnderResetParent",
     [] {
         two_trees s;
         kovra_redblack_node_init(&s.t.root, s.t.node(6));
         kovra_redblack_find_prev(&s.t.root, s.t.node(7));
     },
     CHECK_PRED_PARENT_LINK},
    // A climb that ends at a parentless node other than the top.
    {"StepForwardToDetachedSubtree",
     [] {
         two_trees s;
         s.t.node(4)->rb_parent = nullptr;
         kovra_redblack_find_next(&s.t.root, s.t.node(7));
     },
     CHECK_SUCC_LEAVES_TOP},
    {"StepBackwardToDetachedSubtree",
     [] {
         two_trees s;
         s.t.node(4)->rb_parent = nullptr;
         kovra_redblack_find_prev(&s.t.root, s.t.node(3));
     },
     CHECK_PRED_LEAVES_TOP},

    // Re-adding a linked record to its own tree: the descent meets it.
    {"ReAddLinkedTop", [] {
         two_trees s; kovra_redblack_add(&s.t.root, s.t.node(2), cmp_int); },
     CHECK_ADD_MEETS_NODE_EQUAL},
    {"ReAddLinkedInner", [] {
         two_trees s; kovra_redblack_add(&s.t.root, s.t.node(6), cmp_int); },
     CHECK_ADD_MEETS_NODE_EQUAL},
    {"ReAddLinkedWithDuplicates",
     [] {
         tree d(true);
         d.add_all({1, 2, 3});
         kovra_redblack_add(&d.root, d.node(1), cmp_int);
     },
     CHECK_ADD_MEETS_NODE_PARENT},

    // Cycles: two nodes that lead to each other on one side.
    {"LookupCycle",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = s.t.node(4); // 100 goes right for ever
         int key = 100;
         kovra_redblack_get(&s.t.root, &key, cmp_int);
     },
     CHECK_SEARCH_LEVELS},
    {"AddCycle",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = s.t.node(4);
         rec r{};
         r.key = 100;
         kovra_redblack_add(&s.t.root, &r.node, cmp_int);
     },
     CHECK_ADD_LEVELS},
    {"WalkCycle",
     [] {
         two_trees s;
         s.t.node(1)->rb_left = s.t.node(2);
         int visits = 0;
         kovra_redblack_walk(&s.t.root, count_visit, &visits);
     },
     CHECK_WALK_LEVELS},
    {"WalkBackwardsCycle",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = s.t.node(4);
         int visits = 0;
         kovra_redblack_walk_backwards(&s.t.root, count_visit, &visits);
     },
     CHECK_WALK_BACK_LEVELS},
    {"DumpCycle",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = s.t.node(4);
         kovra_redblack_dump(nullptr, &s.t.root, dump_nothing, 0);
     },
     CHECK_DUMP_LEVELS},
    {"FreeCycle",
     [] {
         two_trees s;
         s.t.node(1)->rb_left = s.t.node(2);
         kovra_redblack_free(&s.t.root, free_nothing);
     },
     CHECK_FREE_LEVELS},

    // Another tree's sentinel reached by a descent: t's last node leads to
    // u's sentinel.  The comparator must never see it (see no_foreign_key).
    {"LookupReachesForeignSentinel",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = &s.u.root.nil;
         foreign = &s.u.root;
         int key = 100;
         kovra_redblack_get(&s.t.root, &key, no_foreign_key);
     },
     CHECK_SEARCH_FOREIGN_SENTINEL},
    {"AddReachesForeignSentinel",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = &s.u.root.nil;
         foreign = &s.u.root;
         rec r{};
         r.key = 100;
         kovra_redblack_add(&s.t.root, &r.node, no_foreign_key);
     },
     CHECK_ADD_FOREIGN_SENTINEL},
    // Keys behind pointers: the foreign sentinel's pointer word is the other
    // root's settings bytes, which the comparator would follow.
    {"LookupReachesForeignSentinelPointerKeys",
     [] {
         placed_tree t(1, 0), u(1, 0);
         t.top_rightmost()->rb_right = &u.root.nil;
         int key = 100;
         kovra_redblack_get(&t.root, &key, cmp_int);
     },
     CHECK_SEARCH_FOREIGN_SENTINEL},

    // Headers with NULL links (zeroed, never given to the library) on a
    // tree that is not empty: a step must not follow them.
    {"StepForwardFromZeroedHeader",
     [] {
         two_trees s;
         rec zeroed{};
         kovra_redblack_find_next(&s.t.root, &zeroed.node);
     },
     CHECK_NEXT_NULL_LINK},
    {"StepBackwardFromZeroedHeader",
     [] {
         two_trees s;
         rec zeroed{};
         kovra_redblack_find_prev(&s.t.root, &zeroed.node);
     },
     CHECK_PREV_NULL_LINK},
    {"StepForwardFromHeaderWithNullChildren",
     [] {
         two_trees s;
         rec r{};
         r.node.rb_parent = s.t.node(7);
         kovra_redblack_find_next(&s.t.root, &r.node);
     },
     CHECK_NEXT_NULL_LINK},
    {"StepBackwardFromHeaderWithNullChildren",
     [] {
         two_trees s;
         rec r{};
         r.node.rb_parent = s.t.node(1);
         kovra_redblack_find_prev(&s.t.root, &r.node);
     },
     CHECK_PREV_NULL_LINK},

    {"MinimumCycle",
     [] {
         two_trees s;
         s.t.node(1)->rb_left = s.t.node(2);
         kovra_redblack_find_next(&s.t.root, nullptr);
     },
     CHECK_MIN_LEVELS},
    {"MaximumCycle",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = s.t.node(4);
         kovra_redblack_find_prev(&s.t.root, nullptr);
     },
     CHECK_MAX_LEVELS},
    {"InsertFixupCycle",
     [] {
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
     CHECK_INSERT_FIXUP_LEVELS},
    // Records kept from a bulk release still link to each other and to the
    // sentinel, which the re-initialised root has at the same address.
    // Deleting 1 leaves its parent 2, the forgotten top, with a black
    // deficit and a red far nephew: the fix-up rotates at 2, and 2 has no
    // parent, but it is not this tree's top.
    {"DeleteKeptRecordRotatesAtItsOldTop",
     [] {
         tree t;
         t.add_all({1, 2, 3, 4});
         if (shape(&t.root) != "2B(1B,3B(-,4R))")
             std::_Exit(2);
         kovra_redblack_free(&t.root, free_nothing);
         kovra_redblack_root_init(&t.root, 0, 0, 0);
         t.add_all({10, 11});
         kovra_redblack_delete(&t.root, t.node(1));
     },
     CHECK_REPLACE_CHILD_NOT_TOP},
    // A damaged tree: 5 below the top has lost its parent link.  Adding 1
    // under the red 3 rotates at 5, which has no parent but is not the top.
    {"InsertFixupRotatesAtParentlessNode",
     [] {
         tree t;
         rec &a = t.make(10), &g = t.make(5), &p = t.make(3);
         node_t *nil = &t.root.nil;
         a.node = {&g.node, nil, nullptr, 0};
         g.node = {&p.node, nil, nullptr, 0}; // damage: no parent
         p.node = {nil, nil, &g.node, 1};
         t.root.root = &a.node;
         rec &one = t.make(1);
         kovra_redblack_add(&t.root, &one.node, cmp_int);
     },
     CHECK_REPLACE_CHILD_SELECT_NOT_TOP},
    // Attached as a red leaf, the sentinel would make every absent child red.
    {"AddSentinel",
     [] {
         tree t;
         t.add_all({1, 2});
         kovra_redblack_add(&t.root, &t.root.nil, compare_must_not_run);
     },
     CHECK_ADD_SENTINEL},
    {"AddSentinelOnEmptyTree",
     [] {
         tree t;
         kovra_redblack_add(&t.root, &t.root.nil, compare_must_not_run);
     },
     CHECK_ADD_SENTINEL},

    // The batched lookups' descents, each lane as the single one: a cycle
    // met by one lane of a full group, the others ending on the way, and
    // another tree's sentinel, below the tree and as its top.
    {"LookupManyCycle",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = s.t.node(4);
         int keys[33];
         const void *ptrs[33];
         for (int i = 0; i < 33; ++i) {
             keys[i] = i == 16 ? 100 : i % 8;
             ptrs[i] = &keys[i];
         }
         node_t *out[33];
         kovra_redblack_get_many(&s.t.root, ptrs, 33, cmp_int, out);
     },
     CHECK_SEARCH_MANY_LEVELS},
    {"LookupManyReachesForeignSentinel",
     [] {
         two_trees s;
         s.t.node(7)->rb_right = &s.u.root.nil;
         foreign = &s.u.root;
         int keys[3] = {1, 5, 100};
         node_t *out[3];
         kovra_redblack_get_leq_many_strided(&s.t.root, keys, sizeof keys[0], 3, no_foreign_key,
                                             out);
     },
     CHECK_SEARCH_MANY_FOREIGN_SENTINEL},
    {"LookupManyReachesForeignSentinelPointerKeys",
     [] {
         placed_tree t(1, 0), u(1, 0);
         t.top_rightmost()->rb_right = &u.root.nil;
         int key = 100;
         const void *ptrs[1] = {&key};
         node_t *out[1];
         kovra_redblack_get_many(&t.root, ptrs, 1, cmp_int, out);
     },
     CHECK_SEARCH_MANY_FOREIGN_SENTINEL},
    {"LookupManyForeignTop",
     [] {
         two_trees s;
         s.t.root.root = &s.u.root.nil;
         foreign = &s.u.root;
         int key = 4;
         const void *ptrs[1] = {&key};
         node_t *out[1];
         kovra_redblack_get_many(&s.t.root, ptrs, 1, no_foreign_key, out);
     },
     CHECK_SEARCH_MANY_FOREIGN_SENTINEL},
};

KOVRA_DEATH_CASES(Misuse, misuse_cases);

// A root record copied by value, with keys behind pointers (whose copy
// would hand the comparator the original sentinel's settings bytes as a
// pointer) and at offset 200 (whose key address lies past the original
// root): every call that takes a root ends in its own check at its entry,
// before any comparator call, callback or key read.
template <int KeyIsPtr> root_t copied()
{
    static placed_tree *t = new placed_tree(KeyIsPtr, KeyIsPtr ? 0 : 200);
    return copy_of(t->root);
}

const death_case copied_root_cases[] = {
    {"RootDelete", [] { root_t c = copied<0>(); kovra_redblack_root_delete(&c); },
     CHECK_ROOT_DELETE_COPIED},
    {"NodeInTree",
     [] {
         root_t c = copied<1>();
         kovra_redblack_node_in_tree(&c, c.root);
     },
     CHECK_IN_TREE_COPIED},
    {"AddPointerKeys",
     [] {
         root_t c = copied<1>();
         placed_rec r{};
         kovra_redblack_add(&c, &r.node, compare_must_not_run);
     },
     CHECK_ADD_COPIED},
    {"AddOffset200",
     [] {
         root_t c = copied<0>();
         placed_rec r{};
         kovra_redblack_add(&c, &r.node, compare_must_not_run);
     },
     CHECK_ADD_COPIED},
    {"Delete", [] { root_t c = copied<0>(); kovra_redblack_delete(&c, c.root); }, CHECK_DELETE_COPIED},
    {"GetPointerKeys",
     [] {
         root_t c = copied<1>();
         int key = 4;
         kovra_redblack_get(&c, &key, compare_must_not_run);
     },
     CHECK_GET_COPIED},
    {"GetOffset200",
     [] {
         root_t c = copied<0>();
         int key = 4;
         kovra_redblack_get(&c, &key, compare_must_not_run);
     },
     CHECK_GET_COPIED},
    {"GetLeq",
     [] {
         root_t c = copied<1>();
         int key = 4;
         kovra_redblack_get_leq(&c, &key, compare_must_not_run);
     },
     CHECK_GET_LEQ_COPIED},
    {"Getnext",
     [] {
         root_t c = copied<0>();
         int key = 4;
         kovra_redblack_getnext(&c, &key, 0, compare_must_not_run);
     },
     CHECK_GETNEXT_COPIED},
    {"FindNext", [] { root_t c = copied<1>(); kovra_redblack_find_next(&c, nullptr); },
     CHECK_NEXT_COPIED},
    {"FindPrev", [] { root_t c = copied<0>(); kovra_redblack_find_prev(&c, nullptr); },
     CHECK_PREV_COPIED},
    {"Walk", [] { root_t c = copied<1>(); kovra_redblack_walk(&c, walk_must_not_run, nullptr); },
     CHECK_WALK_COPIED},
    {"WalkBackwards",
     [] {
         root_t c = copied<0>();
         kovra_redblack_walk_backwards(&c, walk_must_not_run, nullptr);
     },
     CHECK_WALK_BACK_COPIED},
    {"Dump", [] { root_t c = copied<1>(); kovra_redblack_dump(nullptr, &c, dump_must_not_run, 0); },
     CHECK_DUMP_COPIED},
    {"Free", [] { root_t c = copied<0>(); kovra_redblack_free(&c, free_must_not_run); },
     CHECK_FREE_COPIED},
    {"GetMany",
     [] {
         root_t c = copied<1>();
         int key = 4;
         const void *ptrs[1] = {&key};
         node_t *out[1];
         kovra_redblack_get_many(&c, ptrs, 1, compare_must_not_run, out);
     },
     CHECK_GET_MANY_COPIED},
    {"GetLeqMany",
     [] {
         root_t c = copied<0>();
         int key = 4;
         const void *ptrs[1] = {&key};
         node_t *out[1];
         kovra_redblack_get_leq_many(&c, ptrs, 1, compare_must_not_run, out);
     },
     CHECK_GET_LEQ_MANY_COPIED},
    {"GetManyStrided",
     [] {
         root_t c = copied<0>();
         int keys[2] = {4, 5};
         node_t *out[2];
         kovra_redblack_get_many_strided(&c, keys, sizeof keys[0], 2, compare_must_not_run, out);
     },
     CHECK_GET_MANY_STRIDED_COPIED},
    {"GetLeqManyStrided",
     [] {
         root_t c = copied<1>();
         int keys[2] = {4, 5};
         node_t *out[2];
         kovra_redblack_get_leq_many_strided(&c, keys, sizeof keys[0], 2, compare_must_not_run,
                                             out);
     },
     CHECK_GET_LEQ_MANY_STRIDED_COPIED},
    // A copy of an empty root is caught as well: its top pointer names the
    // original's sentinel, not its own.
    {"EmptyRootDelete",
     [] {
         root_t original;
         kovra_redblack_root_init(&original, 0, 0, 0);
         root_t c = copy_of(original);
         kovra_redblack_root_delete(&c);
     },
     CHECK_ROOT_DELETE_COPIED},
};
KOVRA_DEATH_CASES(CopiedRoot, copied_root_cases);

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

// Re-adding a record that is still linked into a tree with duplicates.  The
// descent goes left at every equal key, so it meets the record, and ends in
// the check, only when the record lies on that path: the first of its run
// of equals in key order, or an ancestor of that one.  Any other record is
// not seen: add links it a second time at the front of the run and returns
// 1, the records that hung below its old position are cut off, and the
// tree is damaged.  With seven records of one key the path is the left
// spine.
TEST(MisuseDeathTest, ReAddLinkedRecordWithDuplicates)
{
    for (int victim = 0; victim < 7; ++victim) {
        SCOPED_TRACE(victim);
        tree d(true);
        for (int i = 0; i < 7; ++i)
            d.add(5, char('A' + i));
        node_t *r = &d.recs[size_t(victim)].node;
        bool on_path = false;
        for (node_t *n = d.root.root; n != &d.root.nil; n = n->rb_left)
            on_path |= n == r;
        if (on_path) {
            EXPECT_EXIT(kovra_redblack_add(&d.root, r, cmp_int), ::testing::KilledBySignal(SIGABRT),
                        check_message(CHECK_ADD_MEETS_NODE_PARENT));
        } else {
            EXPECT_EQ(kovra_redblack_add(&d.root, r, cmp_int), 1);
            EXPECT_NE(d.verify(), "") << "the tree holds the record twice and has lost others";
        }
    }
}

// ---------------------------------------------------------------------------
// Records kept from a released or re-initialised tree
// ---------------------------------------------------------------------------

// Such a record still holds its old links: to the other forgotten records,
// and to the sentinel, which a root re-initialised on the same storage has
// at the same address, so its links pass every check of a deletion.  Its
// deletion is misuse, but it must either end in a check or leave the live
// tree whole: never a live record lost.  Each trial runs in a child, which
// says "live tree whole" and exits 0, or says what broke and exits 1.
bool check_or_clean_exit(int status)
{
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
           (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}
const char *const check_or_whole = "Assertion `.*' failed\\.|live tree whole";

// The live tree holds exactly `live`, every key found, and is sound.
void expect_live_tree_whole(root_t *root, const std::vector<int> &live)
{
    std::string broken;
    if (kovra_redblack_count(root) != live.size())
        broken = "count " + std::to_string(kovra_redblack_count(root)) + " of " +
                 std::to_string(live.size());
    for (int k : live)
        if (broken.empty() && kovra_redblack_get(root, &k, cmp_int) == nullptr)
            broken = "key " + std::to_string(k) + " lost";
    char why[200];
    if (broken.empty() && kovra_redblack_check(root, cmp_int, why, sizeof why) != 0)
        broken = why;
    if (!broken.empty()) {
        std::fprintf(stderr, "live tree broken: %s\n", broken.c_str());
        std::_Exit(1);
    }
}

void keep_all(node_t *) {}

// 100 records released and kept, the root re-initialised, 100 new records
// added, then one kept record deleted: every one of the 100 in turn.
TEST(MisuseDeathTest, KeptRecordAfterReleaseLeavesLiveTreeWhole)
{
    for (int victim = 1; victim <= 100; ++victim) {
        EXPECT_EXIT(
            {
                tree t;
                for (int k = 1; k <= 100; ++k)
                    t.add(k);
                kovra_redblack_free(&t.root, keep_all);
                kovra_redblack_root_init(&t.root, 0, 0, 0);
                std::vector<int> live;
                for (int k = 101; k <= 200; ++k) {
                    t.add(k);
                    live.push_back(k);
                }
                kovra_redblack_delete(&t.root, t.node(victim));
                expect_live_tree_whole(&t.root, live);
                std::fprintf(stderr, "live tree whole\n");
                std::_Exit(0);
            },
            check_or_clean_exit, check_or_whole)
            << "kept record " << victim;
    }
}

// The same at random: one or two generations of kept records (released, or
// forgotten by a root_init over the non-empty tree), unique or duplicate
// keys, a live tree of 1 to 100 records, then up to eight deletions of kept
// records, some repeated, the live tree checked after each.
void stale_trial(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    tree t(pick(0, 1) == 1);
    std::vector<node_t *> kept;
    const int generations = pick(1, 2);
    for (int gen = 0; gen < generations; ++gen) {
        const int n = pick(1, 64);
        std::vector<int> keys;
        for (int i = 0; i < n; ++i)
            keys.push_back(t.root.allow_dups ? pick(1, n / 2 + 1) : i + 1);
        std::shuffle(keys.begin(), keys.end(), rng);
        const size_t first = t.recs.size();
        for (int k : keys)
            t.add(k);
        for (size_t i = first; i < t.recs.size(); ++i)
            kept.push_back(&t.recs[i].node);
        if (pick(0, 1) == 0)
            kovra_redblack_free(&t.root, keep_all);
        kovra_redblack_root_init(&t.root, 0, 0, t.root.allow_dups);
    }
    std::vector<int> live;
    const int n_live = pick(1, 100);
    for (int i = 0; i < n_live; ++i)
        live.push_back(1000 + i);
    std::shuffle(live.begin(), live.end(), rng);
    for (int k : live)
        t.add(k);
    const int deletions = pick(1, 8);
    for (int d = 0; d < deletions; ++d) {
        node_t *victim = kept[size_t(pick(0, int(kept.size()) - 1))];
        kovra_redblack_delete(&t.root, victim);
        expect_live_tree_whole(&t.root, live);
    }
}

TEST(MisuseDeathTest, KeptRecordsAtRandomLeaveLiveTreeWhole)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        EXPECT_EXIT(
            {
                stale_trial(seed);
                std::fprintf(stderr, "live tree whole\n");
                std::_Exit(0);
            },
            check_or_clean_exit, check_or_whole)
            << "seed " << seed;
    }
}

} // namespace
