// SPDX-License-Identifier: MIT
// The checks of the C++ face (kovra_redblack.hpp) that have rows of their
// own: a stale or self-adjacent hint, a push of the end record, moves and
// swaps of a damaged tree, a build that lists a record twice or takes one
// of another tree, a reversed erase range and a step from end(); a safe
// hook's record destroyed or taken while linked; pushes and builds out of
// order, a build into a tree that is not empty, and a replacement whose key
// is not equivalent; a disposing erasure of a reversed range, a commit
// whose checked place is stale, a record of another key or a linked one,
// and the tree of an iterator that is not an end(); the rank of a record
// in no tree, and the order-statistics and overlap loops on a damaged
// tree.  Each
// misuse ends in its row's diagnostic before the tree is damaged further.
#include "support/death_support.h"

#include <kovra_redblack.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace {

struct frec {
    kovra_redblack_node_t hook;
    int key;
};
using multi = kovra::rbtree<frec, &frec::hook, &frec::key, std::less<>, kovra::allow_dups>;
using unique = kovra::rbtree<frec, &frec::hook, &frec::key>;

struct srec {
    kovra::safe_hook hook;
    int key;
};
using safe_multi = kovra::rbtree<srec, &srec::hook, &srec::key, std::less<>, kovra::allow_dups>;
// A computed key: twice the stored number.
struct twice {
    int operator()(const frec &r) const noexcept { return 2 * r.key; }
};
using computed_multi =
    kovra::rbtree<frec, &frec::hook, kovra::key_from<twice>, std::less<>, kovra::allow_dups>;
using safe_unique = kovra::rbtree<srec, &srec::hook, &srec::key>;

// Augmented trees: order statistics and intervals.
struct orec {
    kovra_redblack_node_t hook;
    int key;
    unsigned size;
};
using order_tree = kovra::rbtree<orec, &orec::hook, &orec::key, std::less<>, kovra::allow_dups,
                                 kovra::linear_size, kovra::subtree_size<&orec::size>>;
struct irec {
    kovra_redblack_node_t hook;
    int lo, hi, max_hi;
};
using interval_tree =
    kovra::rbtree<irec, &irec::hook, &irec::lo, std::less<>, kovra::allow_dups, kovra::linear_size,
                  kovra::interval_max_hi<&irec::lo, &irec::hi, &irec::max_hi>>;
// Ten records of each kind in their trees; intervals [k, k + 5).
struct augmented_filled {
    std::vector<orec> orecs = std::vector<orec>(10);
    std::vector<irec> irecs = std::vector<irec>(10);
    order_tree ot;
    interval_tree it;
    augmented_filled()
    {
        for (int i = 0; i < 10; ++i) {
            orecs[std::size_t(i)].key = i;
            ot.insert(orecs[std::size_t(i)]);
            irecs[std::size_t(i)].lo = i;
            irecs[std::size_t(i)].hi = i + 5;
            it.insert(irecs[std::size_t(i)]);
        }
    }
};

// A tree of type Tree holding one record of key 10, and a record of key k
// that is in no tree.
template <class Tree, class Rec = frec> struct one_and {
    Rec in{}, out{};
    Tree t;
    explicit one_and(int k)
    {
        in.key = 10;
        out.key = k;
        t.insert(in);
    }
};

// Ten records, keys 0, 10, ..., 90, in a tree of type Tree.
template <class Tree> struct filled {
    std::vector<frec> recs = std::vector<frec>(10);
    Tree t;
    filled()
    {
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].key = int(10 * i);
            t.insert(recs[i]);
        }
    }
    frec &first() { return *t.begin(); }
    frec &last() { return *std::prev(t.end()); }
    // A record below the top, whose erasure leaves it parentless.
    frec &inner()
    {
        frec &r = recs[2];
        if (&r.hook == t.c_read_root()->root)
            return recs[3];
        return r;
    }
};

// The first record's free left link now names another tree's sentinel.
template <class Tree> void link_first_to(Tree &t, Tree &other)
{
    multi::node_of(*t.begin())->rb_left = &other.c_read_root()->nil;
}
// The first record's free left link now names the top: a cycle.
template <class Tree> void link_first_to_top(Tree &t)
{
    multi::node_of(*t.begin())->rb_left = t.c_read_root()->root;
}

const death_case face_cases[] = {
    {"FaceHintErased",
     [] {
         filled<multi> f;
         frec &gone = f.inner();
         auto hint = f.t.iterator_to(gone);
         f.t.erase(gone);
         frec x{};
         x.key = 25;
         f.t.insert(hint, x);
     },
     CHECK_FACE_HINT_STALE},
    {"FaceHintErasedUniqueKeys",
     [] {
         filled<unique> f;
         frec &gone = f.inner();
         auto hint = f.t.iterator_to(gone);
         f.t.erase(gone);
         frec x{};
         x.key = 25;
         f.t.insert(hint, x);
     },
     CHECK_FACE_HINT_STALE},
    {"FaceHintEndWithLastRecord",
     [] {
         multi t;
         frec a{};
         t.insert(a);
         t.insert(t.end(), a); // one record: it would be its own child
     },
     CHECK_FACE_HINT_LINKED},
    {"FaceHintBeginWithFirstRecord",
     [] {
         filled<multi> f;
         f.t.insert(f.t.begin(), f.first());
     },
     CHECK_FACE_HINT_LINKED},
    {"FaceHintWithItsNeighbour",
     [] {
         filled<multi> f;
         f.t.insert(f.t.find(50), f.recs[4]); // 40, just before the hint
     },
     CHECK_FACE_HINT_LINKED},
    {"FacePushBackLast",
     [] {
         filled<multi> f;
         f.t.push_back(f.last());
     },
     CHECK_FACE_PUSH_BACK_LINKED},
    {"FacePushBackOnlyRecord",
     [] {
         multi t;
         frec a{};
         t.push_back(a);
         t.push_back(a);
     },
     CHECK_FACE_PUSH_BACK_LINKED},
    {"FacePushFrontFirst",
     [] {
         filled<multi> f;
         f.t.push_front(f.first());
     },
     CHECK_FACE_PUSH_FRONT_LINKED},
    {"FaceMoveOfTreeLinkedToAnother",
     [] {
         filled<multi> f, g;
         link_first_to(f.t, g.t);
         multi moved(std::move(f.t));
     },
     CHECK_FACE_MOVE_SELF_LINK},
    {"FaceMoveOfCycle",
     [] {
         filled<multi> f;
         link_first_to_top(f.t);
         multi moved(std::move(f.t));
     },
     CHECK_FACE_MOVE_LEVELS},
    {"FaceMoveAssignOfTreeLinkedToAnother",
     [] {
         filled<multi> f, g;
         link_first_to(f.t, g.t);
         multi moved;
         moved = std::move(f.t);
     },
     CHECK_FACE_MOVE_ASSIGN_SELF_LINK},
    {"FaceMoveAssignOfCycle",
     [] {
         filled<multi> f;
         link_first_to_top(f.t);
         multi moved;
         moved = std::move(f.t);
     },
     CHECK_FACE_MOVE_ASSIGN_LEVELS},
    {"FaceSwapOfTreeLinkedToAnother",
     [] {
         filled<multi> f, g, h;
         link_first_to(f.t, g.t);
         swap(h.t, f.t);
     },
     CHECK_FACE_SWAP_SELF_LINK},
    {"FaceSwapOfCycle",
     [] {
         filled<multi> f, h;
         link_first_to_top(f.t);
         f.t.swap(h.t);
     },
     CHECK_FACE_SWAP_LEVELS},
    // A vector of trees that grows moves each tree.
    {"FaceVectorGrowthOfDamagedTree",
     [] {
         filled<multi> f, g;
         std::vector<multi> trees;
         trees.push_back(std::move(f.t));
         link_first_to(trees[0], g.t);
         trees.emplace_back();
         trees.emplace_back();
     },
     CHECK_FACE_MOVE_SELF_LINK},
    {"FaceBuildListsRecordTwice",
     [] {
         std::vector<frec> recs(5);
         std::vector<std::reference_wrapper<frec>> run(recs.begin(), recs.end());
         run.insert(run.begin() + 3, recs[1]); // 0 1 2 1 3 4, all key 0
         multi t;
         t.build_sorted(run.begin(), run.end());
     },
     CHECK_FACE_BUILD_LINKED},
    {"FaceBuildTakesRecordOfAnotherTree",
     [] {
         filled<multi> f;
         frec &taken = f.inner();
         std::vector<std::reference_wrapper<frec>> run{taken};
         multi t;
         t.build_sorted(run.begin(), run.end());
     },
     CHECK_FACE_BUILD_LINKED},
    {"FaceEraseRangeLastBeforeFirst",
     [] {
         filled<multi> f;
         f.t.erase(f.t.find(50), f.t.find(20));
     },
     CHECK_FACE_ERASE_RANGE_PAST_END},
    {"FaceStepFromEnd",
     [] {
         filled<multi> f;
         auto it = f.t.end();
         ++it;
     },
     CHECK_FACE_STEP_PAST_END},
    {"FaceStepFromEndOfEmptyTree",
     [] {
         multi t;
         auto it = t.cend();
         ++it;
     },
     CHECK_FACE_STEP_PAST_END},
    // A safe hook sees what a plain header cannot: its record destroyed,
    // or taken by any member that links a record, while it is in a tree.
    {"FaceSafeHookDestroyedLinked",
     [] {
         safe_unique t;
         {
             srec r{};
             t.insert(r);
         } // r ends here, still in t
     },
     CHECK_FACE_HOOK_DESTROYED_LINKED},
    {"FaceSafeInsertLinked",
     [] {
         one_and<safe_multi, srec> f(20);
         f.t.insert(f.in);
     },
     CHECK_FACE_INSERT_HOOK_LINKED},
    {"FaceSafeHintInsertLinked",
     [] {
         one_and<safe_multi, srec> f(20);
         f.t.insert(f.t.end(), f.in);
     },
     CHECK_FACE_INSERT_HOOK_LINKED},
    {"FaceSafeInsertNewestFirstLinked",
     [] {
         one_and<safe_multi, srec> f(20);
         f.t.insert_newest_first(f.in);
     },
     CHECK_FACE_INSERT_NEWEST_HOOK_LINKED},
    {"FaceSafeInsertUniqueLinked",
     [] {
         one_and<safe_unique, srec> f(20);
         f.t.insert_unique(f.in);
     },
     CHECK_FACE_INSERT_UNIQUE_HOOK_LINKED},
    {"FaceSafePushBackLinked",
     [] {
         one_and<safe_multi, srec> f(20);
         f.t.push_back(f.in);
     },
     CHECK_FACE_PUSH_BACK_HOOK_LINKED},
    {"FaceSafePushFrontLinked",
     [] {
         one_and<safe_multi, srec> f(0);
         f.t.push_front(f.in);
     },
     CHECK_FACE_PUSH_FRONT_HOOK_LINKED},
    {"FaceSafeBuildTakesLinked",
     [] {
         one_and<safe_multi, srec> f(20);
         std::vector<std::reference_wrapper<srec>> refs{f.in};
         safe_multi other;
         other.build_sorted(refs.begin(), refs.end());
     },
     CHECK_FACE_BUILD_HOOK_LINKED},
    {"FaceSafeReplaceWithLinked",
     [] {
         one_and<safe_multi, srec> f(10), g(10);
         f.t.replace_node(f.in, g.in); // g.in is in g's tree
     },
     CHECK_FACE_REPLACE_HOOK_LINKED},
    // The pushes keep the order: with unique keys an equal key is refused
    // too; with equal keys allowed only one beyond the end.
    {"FacePushBackBelowLast", [] { one_and<unique> f(5); f.t.push_back(f.out); },
     CHECK_FACE_PUSH_BACK_ORDER},
    {"FacePushBackEqualToLastUniqueKeys", [] { one_and<unique> f(10); f.t.push_back(f.out); },
     CHECK_FACE_PUSH_BACK_ORDER},
    {"FacePushBackBelowLastEqualKeys", [] { one_and<multi> f(5); f.t.push_back(f.out); },
     CHECK_FACE_PUSH_BACK_ORDER_EQUAL},
    {"FacePushFrontAboveFirst", [] { one_and<unique> f(15); f.t.push_front(f.out); },
     CHECK_FACE_PUSH_FRONT_ORDER},
    {"FacePushFrontEqualToFirstUniqueKeys", [] { one_and<unique> f(10); f.t.push_front(f.out); },
     CHECK_FACE_PUSH_FRONT_ORDER},
    {"FacePushFrontAboveFirstEqualKeys", [] { one_and<multi> f(15); f.t.push_front(f.out); },
     CHECK_FACE_PUSH_FRONT_ORDER_EQUAL},
    {"FaceBuildIntoTreeNotEmpty",
     [] {
         one_and<multi> f(20);
         std::vector<std::reference_wrapper<frec>> run{f.out};
         f.t.build_sorted(run.begin(), run.end());
     },
     CHECK_FACE_BUILD_NOT_EMPTY},
    {"FaceBuildEqualKeysUniqueKeys",
     [] {
         std::vector<frec> recs(2); // both key 0
         std::vector<std::reference_wrapper<frec>> run(recs.begin(), recs.end());
         unique t;
         t.build_sorted(run.begin(), run.end());
     },
     CHECK_FACE_BUILD_ORDER},
    {"FaceBuildDescendingEqualKeys",
     [] {
         std::vector<frec> recs(3);
         recs[1].key = 2;
         recs[2].key = 1;
         std::vector<std::reference_wrapper<frec>> run(recs.begin(), recs.end());
         multi t;
         t.build_sorted(run.begin(), run.end());
     },
     CHECK_FACE_BUILD_ORDER_EQUAL},
    {"FaceReplaceWithOtherKey",
     [] {
         one_and<multi> f(11);
         f.t.replace_node(f.in, f.out);
     },
     CHECK_FACE_REPLACE_KEYS},
    {"FaceReplaceWithOtherComputedKey",
     [] {
         one_and<computed_multi> f(11);
         f.t.replace_node(f.in, f.out);
     },
     CHECK_FACE_REPLACE_COMPUTED_KEYS},
    {"FaceEraseAndDisposeRangeReversed",
     [] {
         filled<multi> f;
         f.t.erase_and_dispose(std::next(f.t.cbegin(), 5), f.t.cbegin(), [](frec &) {});
     },
     CHECK_FACE_DISPOSE_RANGE_PAST_END},
    {"FaceCommitLinkedSafeRecord",
     [] {
         one_and<safe_multi, srec> f(20);
         safe_multi::insert_commit_data data;
         f.t.insert_check(20, data);
         f.t.insert_commit(f.in, data);
     },
     CHECK_FACE_COMMIT_HOOK_LINKED},
    // The place a check found, taken by an insertion since.
    {"FaceCommitPlaceTaken",
     [] {
         one_and<unique> f(20);
         unique::insert_commit_data data;
         f.t.insert_check(20, data);
         frec other{};
         other.key = 30;
         f.t.insert(other);
         f.t.insert_commit(f.out, data);
     },
     CHECK_FACE_COMMIT_STALE},
    // The place's record erased since: it has no parent and is not the top.
    {"FaceCommitPlaceErased",
     [] {
         filled<unique> f;
         frec &gone = f.inner();
         frec x{};
         x.key = gone.key + 1;
         unique::insert_commit_data data;
         f.t.insert_check(x.key, data);
         f.t.erase(gone);
         f.t.insert_commit(x, data); // the place was gone's, or its successor's left
     },
     CHECK_FACE_COMMIT_STALE},
    {"FaceCommitEmptyPlaceInFilledTree",
     [] {
         unique t;
         unique::insert_commit_data data;
         t.insert_check(5, data);
         frec a{}, b{};
         a.key = 5;
         b.key = 6;
         t.insert(b);
         t.insert_commit(a, data);
     },
     CHECK_FACE_COMMIT_STALE},
    {"FaceCommitAnotherKey",
     [] {
         one_and<multi> f(20);
         multi::insert_commit_data data;
         f.t.insert_check(20, data); // right of 10
         f.out.key = 5;
         f.t.insert_commit(f.out, data);
     },
     CHECK_FACE_COMMIT_ORDER},
    {"FaceContainerOfARecord",
     [] {
         filled<unique> f;
         unique::container_from_end_iterator(f.t.begin());
     },
     CHECK_FACE_CONTAINER_NOT_END},
    {"FaceRankOfRecordInNoTree",
     [] {
         augmented_filled f;
         orec out{};
         f.ot.rank(out);
     },
     CHECK_FACE_RANK_UNLINKED},
    // The top's parent link names a leaf: the climb goes round.
    {"FaceRankClimbCycle",
     [] {
         augmented_filled f;
         kovra_redblack_node_t *leaf = order_tree::node_of(*f.ot.begin());
         f.ot.c_read_root()->root->rb_parent = leaf;
         f.ot.rank(*f.ot.begin());
     },
     CHECK_FACE_RANK_LEVELS},
    // The last record's right link names the top: the descent goes round.
    {"FaceNthDescentCycle",
     [] {
         augmented_filled f;
         order_tree::node_of(*std::prev(f.ot.end()))->rb_right = f.ot.c_read_root()->root;
         f.ot.nth(std::size_t(-1) / 2);
     },
     CHECK_FACE_NTH_LEVELS},
    // The first record's left link names the top.
    {"FaceFirstOverlapDescentCycle",
     [] {
         augmented_filled f;
         interval_tree::node_of(*f.it.begin())->rb_left = f.it.c_read_root()->root;
         f.it.first_overlap(-100, -90);
     },
     CHECK_FACE_OVERLAP_LEVELS},
    {"FaceOverlapVisitCycle",
     [] {
         augmented_filled f;
         interval_tree::node_of(*f.it.begin())->rb_left = f.it.c_read_root()->root;
         f.it.for_each_overlap(-100, -90, [](irec &) {});
     },
     CHECK_FACE_OVERLAP_VISIT_LEVELS},
    // A forward pass that leaves its tree for another one's sentinel: the
    // climb to the top finds that the sentinel's root names another top.
    {"FaceForwardPassReachingAnotherSentinel",
     [] {
         filled<multi> f, g;
         multi::node_of(f.last())->rb_right = &g.t.c_read_root()->nil;
         for (auto it = f.t.begin(); it != f.t.end(); ++it) {
         }
     },
     CHECK_SUCC_LEAVES_TOP},
};
KOVRA_DEATH_CASES(Face, face_cases);

// Every row of the face is driven by a death test of this program.
TEST(CheckTable, EveryFaceRowHasADeathTest)
{
    expect_every_row_driven(is_face_row);
}

} // namespace
