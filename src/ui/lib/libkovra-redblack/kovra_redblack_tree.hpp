/* SPDX-License-Identifier: MIT */
/* kovra_redblack_tree.hpp - the node algorithms: rotations, neighbours, the
 * keyed descent with its two users (lookup and insertion), deletion and the
 * recursive visits.  One header, two bindings: the library instantiates it
 * with the caller's C comparator behind its exported functions, and the C++
 * face (kovra_redblack.hpp) with the user's comparator object, inlined into
 * the program.  Every name declared here is in kovra::detail and is no
 * interface of its own: it changes with the library.  Macros know no
 * namespace, though, and every includer sees these: the table of checks
 * (KOVRA_REDBLACK_CHECKS and KOVRA_REDBLACK_CHECK_PATH, from
 * kovra_redblack_checks.h) and the one macro defined here,
 * KOVRA_REDBLACK_CHECK.  That one is a macro because a function cannot see
 * how its argument is spelled: the macro compares the condition's source
 * text (#cond) with its row's expression text at compile time.  The header
 * includes nothing but the public headers and the C library's; a check
 * failed in inlined code ends the process through the C library's
 * assertion routine with its row's texts, exactly as the library's own
 * checks do.
 *
 * Red-black rules, true of every tree between calls:
 *   1. every node is red or black; the sentinel is black;
 *   2. the top node is black;
 *   3. a red node has only black children (the sentinel counting as black);
 *   4. every path from a node down to the sentinel passes the same number
 *      of black nodes (its black height);
 *   5. read left subtree, node, right subtree, keys never decrease.
 * Together they keep the height within 2 log2(n + 1).
 *
 * Sentinel: every absent child is &root->nil, never NULL; only rb_parent
 * links are tested against NULL (the top node's is NULL).  The sentinel's
 * rb_left and rb_right point at itself and never change; its rb_parent is
 * scratch space for deletion, which parks there the parent of a position the
 * sentinel fills so that the fix-up can climb from it like from any node.
 * Rotations and insertion never write it.
 *
 * Leaving the tree: a loop that follows links is only as good as the links.
 * A caller's record of another tree or a header reset while linked lead a
 * descent to a sentinel that is not this tree's, which links to itself, or
 * a climb to a parent that does not hold the child it came from.  Such
 * signs cost one compare of words the loop loads anyway.  Every loop that
 * could go round a cycle also counts its levels against a bound that no
 * red-black tree reaches, so a cycle made by misuse ends in a check too.
 * Checks are named by their rows in kovra_redblack_checks.h.
 *
 * Performance: each choice made for speed says why in one line here; the
 * figures behind it are in docs/performance-log.md.
 *
 * Drawings: upper case letters are nodes, lower case subtrees (possibly the
 * sentinel); (R) red, (B) black, (?) either colour.
 *
 *         X                 Y
 *        / \    left       / \        rotate left at X: Y rises,
 *       a   Y   ---->     X   c       its inner subtree b crosses to X.
 *          / \   <----   / \
 *         b   c  right  a   b
 */
#ifndef KOVRA_REDBLACK_TREE_HPP
#define KOVRA_REDBLACK_TREE_HPP

#include "kovra_redblack.h"
#include "kovra_redblack_checks.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The C library's assertion-failure routine.  <assert.h> declares it only
// without NDEBUG, so it is read once with NDEBUG undefined and once more as
// the includer has it, which leaves assert() as the includer expects.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#include <assert.h>
#pragma pop_macro("NDEBUG")
#include <assert.h>

namespace kovra::detail {

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

// A node's key area begins right after its header.  Its key address, the
// value the comparator receives for it, is
//
//     inline key (key_is_ptr 0):      key area + key_offset
//     key behind a pointer (1):       (pointer word at key area) + key_offset
//
// The offset is added to the address read, never to where the word is read.
// The key address is formed afresh for every comparison; nothing caches it.
// The placement is a template parameter so that the choice between the two
// rules is made once per call instead of once per visited node.
using node_t = kovra_redblack_node_t;
using root_t = kovra_redblack_root_t;

// Colour tests compare with RED exactly; no other value is ever stored.
constexpr uint8_t RED = 1;
constexpr uint8_t BLACK = 0;

inline node_t *rb_nil(root_t *root) { return &root->nil; }

inline const char *rb_key_area(const node_t *node)
{
    return reinterpret_cast<const char *>(node) + sizeof(node_t);
}

template <bool KeyIsPtr> inline const void *rb_key(const node_t *node, unsigned key_offset)
{
    if constexpr (KeyIsPtr) {
        // The word may have been stored as any object pointer type; copying
        // its bytes reads it without an aliasing assumption (one load).
        const char *target;
        memcpy(&target, rb_key_area(node), sizeof target);
        return target + key_offset;
    } else {
        return rb_key_area(node) + key_offset;
    }
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

// The checks by id, and each one's row: what the diagnostic reports.
enum redblack_check_id : unsigned {
#define REDBLACK_CHECK_ID(id, function, line, expression, catches) id,
    KOVRA_REDBLACK_CHECKS(REDBLACK_CHECK_ID)
#undef REDBLACK_CHECK_ID
};

struct redblack_check_row {
    const char *function;
    unsigned line;
    const char *expression;
};

inline constexpr redblack_check_row redblack_checks[] = {
#define REDBLACK_CHECK_ROW(id, function, line, expression, catches) {function, line, expression},
    KOVRA_REDBLACK_CHECKS(REDBLACK_CHECK_ROW)
#undef REDBLACK_CHECK_ROW
};

// Whether a check's condition, as the preprocessor spells it, is its row's
// expression text: the text in a diagnostic is then the code that failed.
constexpr bool redblack_same_text(const char *code, const char *text)
{
    for (; *code == *text; ++code, ++text)
        if (*code == '\0')
            return true;
    return false;
}

// Reports a failed check with the four values the C library's routine
// takes, all from the check's row, in its own order (expression, file,
// line, function), and ends the process.
[[noreturn, gnu::always_inline]] inline void redblack_report(redblack_check_id id)
{
    const redblack_check_row &row = redblack_checks[id];
    __assert_fail(row.expression, KOVRA_REDBLACK_CHECK_PATH, row.line, row.function);
}

// What a failed check calls: one call with the check's id, out of line.
// The library keeps its one copy in its platform unit; a program that
// inlines the algorithms gets one copy of its own, opaque to the optimiser
// so that it is not cloned per id.
#if defined(KOVRA_REDBLACK_LIBRARY)
[[noreturn]] void redblack_assert_fail(redblack_check_id id);
#else
#if defined(__clang__)
#define KOVRA_REDBLACK_OPAQUE_ [[gnu::noinline]]
#else
#define KOVRA_REDBLACK_OPAQUE_ [[gnu::noipa]]
#endif
[[noreturn]] KOVRA_REDBLACK_OPAQUE_ inline void redblack_assert_fail(redblack_check_id id)
{
    redblack_report(id);
}
#undef KOVRA_REDBLACK_OPAQUE_
#endif

} // namespace kovra::detail

// A check that runs in every build, NDEBUG included: these are part of the
// library's contract, not debugging aids.  The condition must be written
// exactly as its row's expression text; the build fails otherwise.  A
// macro, and so outside kovra::detail, for #cond: see the top of the file.
#define KOVRA_REDBLACK_CHECK(cond, id)                                                             \
    do {                                                                                           \
        static_assert(::kovra::detail::redblack_same_text(                                         \
                          #cond, ::kovra::detail::redblack_checks[id].expression),                 \
                      "the condition of " #id " is not its expression text");                     \
        if (__builtin_expect(!(cond), 0))                                                          \
            ::kovra::detail::redblack_assert_fail(id);                                             \
    } while (0)

namespace kovra::detail {

// ---------------------------------------------------------------------------
// Level bound
// ---------------------------------------------------------------------------

// One more level of a descent, climb or recursion that began at `levels` 0.
// No red-black tree has this many: its height stays within 2 log2(n + 1),
// and n is below 2^bits in a pointer.
template <redblack_check_id Id> [[gnu::always_inline]] inline void rb_check_level(unsigned levels)
{
    KOVRA_REDBLACK_CHECK(levels < 2 * CHAR_BIT * sizeof(void *), Id);
}

// ---------------------------------------------------------------------------
// Turning without a branch.  A descent turns on the comparator's sign, which
// is as likely one way as the other: the turn is a data dependency (a
// conditional move), never a branch that mispredicts on half of the levels.
// ---------------------------------------------------------------------------

// `a` when pick_a, else `b`, by masking: compilers keep a mask a data
// dependency where a second select on one condition tempts them to branch.
inline node_t *rb_select(bool pick_a, node_t *a, node_t *b)
{
    const uintptr_t mask = uintptr_t{0} - uintptr_t{pick_a};
    return reinterpret_cast<node_t *>((reinterpret_cast<uintptr_t>(a) & mask) |
                                      (reinterpret_cast<uintptr_t>(b) & ~mask));
}

// The address of parent's child link on the side `right` names, by masking
// (see rb_select).
inline node_t **rb_link(node_t *parent, bool right)
{
    const uintptr_t mask = uintptr_t{0} - uintptr_t{right};
    return reinterpret_cast<node_t **>((reinterpret_cast<uintptr_t>(&parent->rb_right) & mask) |
                                       (reinterpret_cast<uintptr_t>(&parent->rb_left) & ~mask));
}

// The child on the side `right` names; both links are loaded, one is kept.
inline node_t *rb_child(const node_t *node, bool right)
{
    node_t *left_child = node->rb_left;
    node_t *right_child = node->rb_right;
    return right ? right_child : left_child;
}

// Asks for both children while the comparator runs, so that the next
// level's load overlaps the call whichever way it turns.  A hint only: the
// sentinel is a valid address to hint.
[[gnu::always_inline]] inline void rb_prefetch_children(const node_t *node)
{
    __builtin_prefetch(node->rb_left);
    __builtin_prefetch(node->rb_right);
}

// ---------------------------------------------------------------------------
// Link helpers
// ---------------------------------------------------------------------------

// Points the link that led to `from` (its parent's child link, or the top
// pointer) at `to`.  `parent` is from's parent as it was.
//
// Only the top node lacks a parent among the nodes of this tree, so only it
// may hand the top pointer on.  Another parentless node is the top of a
// forgotten tree: records kept from a bulk release, or linked under a root
// that was re-initialised since, still link to each other and to the
// sentinel at this same address, so their own links pass every check of a
// deletion.  Rotating at their old top must not make it this tree's top.
// The test is made only where the parent is NULL, at the top: no pass of a
// loop pays for it.
inline void rb_replace_child(root_t *root, node_t *parent, node_t *from, node_t *to)
{
    if (parent == nullptr) {
        KOVRA_REDBLACK_CHECK(from == root->root, CHECK_REPLACE_CHILD_NOT_TOP);
        root->root = to;
    } else if (parent->rb_left == from)
        parent->rb_left = to;
    else
        parent->rb_right = to;
}

// The same with the side as data, for the insertion fix-up's rotations,
// whose nodes were just visited and sit in cache, where a coin-toss branch
// costs more than the mask.  Deletion keeps the branch: its parents are
// often cache misses, and a store whose address waits for a miss holds back
// what follows.
// The same holds for the top pointer (see rb_replace_child).
inline void rb_replace_child_select(root_t *root, node_t *parent, node_t *from, node_t *to)
{
    if (parent == nullptr) {
        KOVRA_REDBLACK_CHECK(from == root->root, CHECK_REPLACE_CHILD_SELECT_NOT_TOP);
        root->root = to;
    } else
        *rb_link(parent, parent->rb_left != from) = to;
}

// ---------------------------------------------------------------------------
// Augmentation: data a binding keeps in each node's record that follows
// from that record and its two children's data alone (a subtree's size, the
// largest interval end below a node).  Every change of links tells the
// policy which nodes now head a different subtree, lowest first, so that
// each one's children are current when it is recomputed:
//
//   Aug::active               false for the empty policy, whose hooks then
//                             compile to nothing: the library's code, and a
//                             plain face tree's, are those of no policy;
//   Aug::update(root, node)   recomputes node's data from its own record
//                             and its children's (the sentinel has none);
//   Aug::invertible           whether a record's share can be put into and
//                             taken out of the data of a subtree it joins
//                             or leaves, without the subtree's other
//                             children (a count, a sum):
//   Aug::add(node, came)      then puts came's share into node's data,
//   Aug::subtract(node, gone) takes gone's share out of it,
//   Aug::copy(to, from)       and gives to the data from holds.
//
// The climbs after an attachment and a splice then touch the ancestors
// alone: a recomputation reads each one's other child too, which erasure
// by record, running no descent, finds out of the cache, and which may lie
// in a cache line that the descent's prefetch of the header missed.
//
// A rotation updates the node it lowers, then the one it raises; an
// attached node and a splice update from the lowest node whose children
// changed up to the top, before the fix-up rotates.  Colours are no input.
// ---------------------------------------------------------------------------

struct rb_no_augment {
    static constexpr bool active = false;
    static constexpr bool invertible = false;
    static void update(root_t *, node_t *) {}
    static void add(node_t *, const node_t *) {}
    static void subtract(node_t *, const node_t *) {}
    static void copy(node_t *, const node_t *) {}
};

// Takes gone's share out of every node from `node` up to `stop`
// (exclusive; NULL: the top), which all held it below them.
template <class Aug>
[[gnu::always_inline]] inline void rb_augment_subtract(node_t *node, node_t *stop,
                                                       const node_t *gone)
{
    for (; node != stop; node = node->rb_parent)
        Aug::subtract(node, gone);
}

// Puts came's share into node and every node above it.
template <class Aug>
[[gnu::always_inline]] inline void rb_augment_add(node_t *node, const node_t *came)
{
    for (; node != nullptr; node = node->rb_parent)
        Aug::add(node, came);
}

// Recomputes node and every node above it, O(log n): their subtrees all
// hold the change made below node.
// Every call site is an `if constexpr (Aug::active)`: without one, the empty
// policy's call would still leave g++ a trace in the code around it.
template <class Aug> [[gnu::always_inline]] inline void rb_augment_up(root_t *root, node_t *node)
{
    for (; node != nullptr; node = node->rb_parent)
        Aug::update(root, node);
}

// ---------------------------------------------------------------------------
// Rotations.  At most six link writes each; no colour changes; the in-order
// sequence is unchanged.  The sentinel's rb_parent is never written.
// ---------------------------------------------------------------------------

template <bool SelectSide = false, class Aug = rb_no_augment>
inline void rb_rotate_left(root_t *root, node_t *x)
{
    node_t *nil = rb_nil(root);
    node_t *y = x->rb_right;
    x->rb_right = y->rb_left;
    if (y->rb_left != nil)
        y->rb_left->rb_parent = x;
    y->rb_parent = x->rb_parent;
    if constexpr (SelectSide)
        rb_replace_child_select(root, x->rb_parent, x, y);
    else
        rb_replace_child(root, x->rb_parent, x, y);
    y->rb_left = x;
    x->rb_parent = y;
    if constexpr (Aug::active) {
        Aug::update(root, x); // lowered: b in place of y's subtree, and so first
        Aug::update(root, y);
    }
}

template <bool SelectSide = false, class Aug = rb_no_augment>
inline void rb_rotate_right(root_t *root, node_t *x)
{
    node_t *nil = rb_nil(root);
    node_t *y = x->rb_left;
    x->rb_left = y->rb_right;
    if (y->rb_right != nil)
        y->rb_right->rb_parent = x;
    y->rb_parent = x->rb_parent;
    if constexpr (SelectSide)
        rb_replace_child_select(root, x->rb_parent, x, y);
    else
        rb_replace_child(root, x->rb_parent, x, y);
    y->rb_right = x;
    x->rb_parent = y;
    if constexpr (Aug::active) {
        Aug::update(root, x);
        Aug::update(root, y);
    }
}

// ---------------------------------------------------------------------------
// In-order neighbours.  Loops; the sentinel answers "none".
// ---------------------------------------------------------------------------

// A child link to the node itself is another tree's sentinel (or a cycle
// made by misuse): this tree's own sentinel ends the loop before.
[[gnu::always_inline]] inline node_t *rb_minimum(root_t *root, node_t *node)
{
    node_t *nil = rb_nil(root);
    for (unsigned levels = 0; node->rb_left != nil; node = node->rb_left) {
        KOVRA_REDBLACK_CHECK(node->rb_left != node, CHECK_MIN_SELF_LINK);
        rb_check_level<CHECK_MIN_LEVELS>(++levels);
    }
    return node;
}

[[gnu::always_inline]] inline node_t *rb_maximum(root_t *root, node_t *node)
{
    node_t *nil = rb_nil(root);
    for (unsigned levels = 0; node->rb_right != nil; node = node->rb_right) {
        KOVRA_REDBLACK_CHECK(node->rb_right != node, CHECK_MAX_SELF_LINK);
        rb_check_level<CHECK_MAX_LEVELS>(++levels);
    }
    return node;
}

// Next node left to right: the leftmost node of the right subtree, else the
// first ancestor of which `node` lies in the left subtree, else `none`.  The
// tree's own users want the sentinel for "none"; the exported steps want
// NULL, and taking it here spares them a test of every answer against the
// sentinel, which a leftmost node never is anyway.
//
// Only the top node lacks a parent, besides a start node in no tree; and the
// ancestor at which the climb stops holds c on its other side.  Anything
// else is a climb out of this tree.  The climb needs no level bound: each
// step goes to the node whose one right link holds the last, so it cannot
// come back to a node it has passed, and it began where the right link is
// the sentinel.
[[gnu::always_inline]] inline node_t *rb_successor_or(root_t *root, node_t *node, node_t *none)
{
    node_t *nil = rb_nil(root);
    if (node->rb_right != nil)
        return rb_minimum(root, node->rb_right);
    node_t *c = node;
    node_t *g = node->rb_parent;
    while (g != nullptr && c == g->rb_right) {
        c = g;
        g = g->rb_parent;
    }
    if (g == nullptr) {
        KOVRA_REDBLACK_CHECK(c == node || c == root->root, CHECK_SUCC_LEAVES_TOP);
        return none;
    }
    KOVRA_REDBLACK_CHECK(g->rb_left == c, CHECK_SUCC_PARENT_LINK);
    return g;
}

[[gnu::always_inline]] inline node_t *rb_successor(root_t *root, node_t *node)
{
    return rb_successor_or(root, node, rb_nil(root));
}

[[gnu::always_inline]] inline node_t *rb_predecessor_or(root_t *root, node_t *node, node_t *none)
{
    node_t *nil = rb_nil(root);
    if (node->rb_left != nil)
        return rb_maximum(root, node->rb_left);
    node_t *c = node;
    node_t *g = node->rb_parent;
    while (g != nullptr && c == g->rb_left) {
        c = g;
        g = g->rb_parent;
    }
    if (g == nullptr) {
        KOVRA_REDBLACK_CHECK(c == node || c == root->root, CHECK_PRED_LEAVES_TOP);
        return none;
    }
    KOVRA_REDBLACK_CHECK(g->rb_right == c, CHECK_PRED_PARENT_LINK);
    return g;
}

[[gnu::always_inline]] inline node_t *rb_predecessor(root_t *root, node_t *node)
{
    return rb_predecessor_or(root, node, rb_nil(root));
}

// ---------------------------------------------------------------------------
// Ordered stepping: the exported find_next/find_prev and the C++ face's
// iterators, with the same checks.  NULL is the position past either end:
// stepping from it gives the first (or last) node.
// ---------------------------------------------------------------------------

// A call on a root record copied by value ends here, before any comparator
// call or key read: a sound root's sentinel links to itself, a copy's to
// the original's sentinel.  One compare per call.
template <redblack_check_id Id> [[gnu::always_inline]] inline void rb_check_root(const root_t *root)
{
    KOVRA_REDBLACK_CHECK(root->nil.rb_left == &root->nil, Id);
}

// Also getnext's step from the floor, which has returned on an empty tree
// already and so never reaches the checks below.  The tree is not empty
// here, so the first or last node is a real node, and a neighbour search
// that finds none answers NULL itself: no answer needs converting from the
// sentinel.
[[gnu::always_inline]] inline node_t *rb_step_next(root_t *root, node_t *node)
{
    return node == nullptr ? rb_minimum(root, root->root) : rb_successor_or(root, node, nullptr);
}

[[gnu::always_inline]] inline node_t *rb_step_prev(root_t *root, node_t *node)
{
    return node == nullptr ? rb_maximum(root, root->root) : rb_predecessor_or(root, node, nullptr);
}

// On an empty tree no node can be a position in it.  A header that never
// went through node_init or add (zeroed storage) has NULL for links: its
// step would follow NULL.
[[gnu::always_inline]] inline node_t *rb_find_next(root_t *root, node_t *node)
{
    rb_check_root<CHECK_NEXT_COPIED>(root);
    if (root->root == &root->nil) {
        KOVRA_REDBLACK_CHECK(node == NULL, CHECK_NEXT_ON_EMPTY);
        return nullptr;
    }
    if (node != nullptr)
        KOVRA_REDBLACK_CHECK(node->rb_right != NULL, CHECK_NEXT_NULL_LINK);
    return rb_step_next(root, node);
}

[[gnu::always_inline]] inline node_t *rb_find_prev(root_t *root, node_t *node)
{
    rb_check_root<CHECK_PREV_COPIED>(root);
    if (root->root == &root->nil) {
        KOVRA_REDBLACK_CHECK(node == NULL, CHECK_PREV_ON_EMPTY);
        return nullptr;
    }
    if (node != nullptr)
        KOVRA_REDBLACK_CHECK(node->rb_left != NULL, CHECK_PREV_NULL_LINK);
    return rb_step_prev(root, node);
}

// ---------------------------------------------------------------------------
// Keyed descent, the one loop of lookup and insertion.  From the top node,
// each level compares, turns by the sign and steps to that child, until the
// policy stops at a node or a step reaches the sentinel.
//
//   sign      sign(node): the comparator's answer for the sought key against
//             node's key, of which only the sign counts.  The C face passes
//             rb_c_sign; any callable of that shape will do.
//   Policy    stops_at_equal(): whether an equal node ends the descent;
//             stopped(node): the result then;
//             turned(node, right): bookkeeping of a turn;
//             fell_off(parent, right): the result when the step from parent
//             to its child on side `right` reached the sentinel;
//             LEVELS, FOREIGN: the ids of the descent's two checks.
//   Pick      Pick::child(node, right): the child the descent moves to.
//             The default, rb_pick_by_data, keeps the choice a data
//             dependency (rb_child); a benchmark passes one that branches.
// ---------------------------------------------------------------------------

struct rb_pick_by_data {
    static node_t *child(const node_t *node, bool right) { return rb_child(node, right); }
};

// The C face's sign: the caller's comparator, given the sought key as it
// came and each node's key address by the tree's key placement.
template <bool KeyIsPtr> struct rb_c_sign {
    kovra_redblack_compare_fn compare;
    const void *key;
    unsigned key_offset;

    int operator()(const node_t *node) const
    {
        return compare(key, rb_key<KeyIsPtr>(node, key_offset));
    }
};

// The tree must not be empty.  Why unrolled by 32: the level bound is then
// counted and checked once per 32 levels, and no instruction of it runs at
// a level.  Why the exit test reads the next node's left link: this tree's
// sentinel and another tree's both link to themselves, so one test per
// level finds either, before the comparator can see a foreign one, and
// tells them apart only on the way out.
template <class Pick = rb_pick_by_data, class Sign, class Policy>
[[gnu::always_inline]] inline auto rb_descend(root_t *root, Sign sign, Policy &policy)
{
    node_t *next = root->root;
    if (next->rb_left == next) // a self-linked top
        KOVRA_REDBLACK_CHECK(next == &root->nil, Policy::FOREIGN);
    node_t *node = next;
    // A register, not a field behind `policy`, which is reloaded after each
    // comparator call and then tempts the compiler to branch on the sign.
    const bool stop_at_equal = policy.stops_at_equal();
    for (unsigned levels = 0;;) {
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            rb_prefetch_children(node);
            const int c = sign(node);
            if (c == 0 && stop_at_equal)
                return policy.stopped(node);
            const bool right = c > 0;
            policy.turned(node, right);
            node_t *next = Pick::child(node, right);
            if (next->rb_left == next) {
                // Another tree's sentinel: its "key" is that root's settings
                // and whatever lies beyond them.
                KOVRA_REDBLACK_CHECK(next == &root->nil, Policy::FOREIGN);
                return policy.fell_off(node, right);
            }
            node = next;
        }
        levels += 32;
        rb_check_level<Policy::LEVELS>(levels);
    }
}

// ---------------------------------------------------------------------------
// Lookup.  The candidate is the last node at which the descent turned right:
// the greatest node below the key seen so far.  An equal node ends the
// descent at once, whatever Leq says.
// ---------------------------------------------------------------------------

// Leq is a template parameter: a plain lookup then keeps no candidate.
template <bool Leq> struct rb_lookup {
    static constexpr redblack_check_id LEVELS = CHECK_SEARCH_LEVELS;
    static constexpr redblack_check_id FOREIGN = CHECK_SEARCH_FOREIGN_SENTINEL;
    node_t *candidate = nullptr;

    static bool stops_at_equal() { return true; }
    static node_t *stopped(node_t *node) { return node; }
    // Masked, not a second select on the sign, which compilers would branch.
    void turned(node_t *node, bool right)
    {
        if constexpr (Leq)
            candidate = rb_select(right, node, candidate);
    }
    node_t *fell_off(node_t *, bool) const { return Leq ? candidate : nullptr; }
};

template <bool Leq, class Pick = rb_pick_by_data, class Sign>
[[gnu::always_inline]] inline node_t *rb_search(root_t *root, Sign sign)
{
    if (root->root == rb_nil(root))
        return nullptr;
    rb_lookup<Leq> policy;
    return rb_descend<Pick>(root, sign, policy);
}

// ---------------------------------------------------------------------------
// Batched lookup.  Once a tree is out of the caches, one descent is a chain
// of dependent misses; descents of several keys walked in lockstep, one
// level of each in turn, have their misses in flight together.  Each lane
// is the single descent, rb_descend with rb_lookup: the same policy and its
// calls, the same turns, the same test for a sentinel with its check and
// the same level bound, with the sign of the same comparator.  The loop is
// its own: a lane tests the node it stepped to for a sentinel one round
// later, once the line is in, where rb_descend tests it at once; and
// rb_descend's machine code stays as it is, which calling shared pieces
// of a level from it did not leave it (other inlining and block layout).
// ---------------------------------------------------------------------------

// Lanes in lockstep.  Why 32, and why each lane prefetches the child it
// turns to (not both children, as the single descent does while its
// comparator runs): at 1e6 and 1e7 records 32 lanes that each ask for the
// one line they need were the fastest of 8 to 64 lanes with either
// prefetch (docs/performance-log.md).
constexpr unsigned RB_BATCH = 32;

// The batch's turn: by masking (rb_select).  In a loop over lanes the
// compiler otherwise turns the sign into branches on the key, which
// mispredict on half of the levels and drop the other lanes' loads in
// flight behind them.
struct rb_pick_by_mask {
    static node_t *child(const node_t *node, bool right)
    {
        return rb_select(right, node->rb_right, node->rb_left);
    }
};

// Looks up `n` keys (n at most RB_BATCH) at once: out[i] is what
// rb_search<Leq> gives for sign_for(i), a Sign for the i-th key, which is
// called once per level of its lane and so must be cheap to make; its
// key_hint(node) is the address of node's key, found without a load, for
// a prefetch.  A round
// takes each lane still descending one level on: the lane tests the node
// it reached in the last round (whose line its prefetch has brought in the
// meantime) for a sentinel, compares, turns and prefetches the child it
// turned to.  The level bound is counted once per round, for all lanes: a
// lane's round is its level, so the bound ends a batch as it ends the
// single descent.
template <bool Leq, class Pick = rb_pick_by_mask, class SignFor>
[[gnu::always_inline]] inline void rb_search_group(root_t *root, unsigned n, SignFor sign_for,
                                                   node_t **out)
{
    using policy_t = rb_lookup<Leq>;
    node_t *const top = root->root;
    if (top == rb_nil(root)) {
        for (unsigned i = 0; i < n; ++i)
            out[i] = nullptr;
        return;
    }
    node_t *node[RB_BATCH];   // the node each lane has reached
    node_t *parent[RB_BATCH]; // and the one it turned at, on the side right[]
    bool right[RB_BATCH];
    policy_t policy[RB_BATCH];
    unsigned live[RB_BATCH]; // the lanes still descending, in any order
    for (unsigned i = 0; i < n; ++i) {
        node[i] = top;
        parent[i] = nullptr;
        right[i] = false;
        live[i] = i;
    }
    unsigned count = n;
    for (unsigned levels = 0; count != 0;) {
        for (unsigned k = 0; k < count;) {
            const unsigned i = live[k];
            node_t *const next = node[i];
            if (next->rb_left == next) {
                // A sentinel; another tree's (the top's too) ends in the
                // single descent's check.
                KOVRA_REDBLACK_CHECK(next == &root->nil, policy_t::FOREIGN);
                out[i] = policy[i].fell_off(parent[i], right[i]);
                live[k] = live[--count];
                continue;
            }
            const int c = sign_for(i)(next);
            if (c == 0 && policy_t::stops_at_equal()) {
                out[i] = policy_t::stopped(next);
                live[k] = live[--count];
                continue;
            }
            right[i] = c > 0;
            parent[i] = next;
            policy[i].turned(next, right[i]);
            node[i] = Pick::child(next, right[i]);
            // The header's line and the key's, which a record that
            // straddles two lines has in the second.
            __builtin_prefetch(node[i]);
            __builtin_prefetch(sign_for(i).key_hint(node[i]));
            ++k;
        }
        if (count != 0)
            rb_check_level<policy_t::LEVELS>(++levels);
    }
}

// ---------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------

inline void rb_node_reset(root_t *root, node_t *node)
{
    node->rb_left = rb_nil(root);
    node->rb_right = rb_nil(root);
    node->rb_parent = nullptr;
    node->rb_color = BLACK;
}

// Restores rule 3 after `x` was attached red.  Each pass either moves the
// violation two levels up (case 1) or ends it with at most two rotations
// (cases 2, 3).  Comments show the left column (parent P is the grandparent
// G's left child); the right column is the mirror image.  Inlined into the
// insertion, which it follows on every call.
// SelectSide: the rotations pick the parent's link by a mask, for random
// keys, whose sides are a coin toss; or by a branch, for a node attached
// at either end of the tree (sorted input), where every pass climbs the
// same edge and a mask only lengthens the chain of loads and stores
// (push_back at N = 1,000: 14.6 -> 12.1 ns).
template <class Aug = rb_no_augment, bool SelectSide = true>
[[gnu::always_inline]] inline void rb_insert_fixup(root_t *root, node_t *x)
{
    unsigned levels = 0; // two per pass of case 1, the only one that climbs
    while (x != root->root && x->rb_parent->rb_color == RED) {
        // At the top of each pass:
        //  - x is red, and so is its parent P, so P is not the top node: G
        //    exists and is black;
        //  - rule 3 holds everywhere except between x and P;
        //  - rules 1, 4 and 5 hold; rule 2 may not (case 1 can redden the
        //    top node, which the caller blackens).
        node_t *p = x->rb_parent;
        node_t *g = p->rb_parent;
        if (p == g->rb_left) {
            node_t *uncle = g->rb_right;
            if (uncle->rb_color == RED) {
                /* Case 1, red uncle: push G's blackness down a level.
                 *        G(B)              G(R)  <- new x
                 *       /    \            /    \
                 *     P(R)   U(R)  ->   P(B)   U(B)
                 *     /                 /
                 *   x(R)              x(R)
                 */
                p->rb_color = BLACK;
                uncle->rb_color = BLACK;
                g->rb_color = RED;
                x = g;
                levels += 2;
                rb_check_level<CHECK_INSERT_FIXUP_LEVELS>(levels);
                continue;
            }
            if (x == p->rb_right) {
                // Case 2, x the inner child: turn it into the outer one.
                //      G              G
                //     /              /
                //   P(R)    ->     x(R)
                //     \            /
                //     x(R)       P(R)  <- new x
                x = p;
                rb_rotate_left<SelectSide, Aug>(root, x);
            }
            /* Case 3, x the outer child: lift the parent over G.
             *        G(B)          P(B)
             *       /    \        /    \
             *     P(R)    U  -> x(R)   G(R)
             *     /                      \
             *   x(R)                      U
             */
            x->rb_parent->rb_color = BLACK;
            x->rb_parent->rb_parent->rb_color = RED;
            rb_rotate_right<SelectSide, Aug>(root, x->rb_parent->rb_parent);
        } else {
            node_t *uncle = g->rb_left;
            if (uncle->rb_color == RED) {
                // Case 1, mirrored.
                p->rb_color = BLACK;
                uncle->rb_color = BLACK;
                g->rb_color = RED;
                x = g;
                levels += 2;
                rb_check_level<CHECK_INSERT_FIXUP_LEVELS>(levels);
                continue;
            }
            if (x == p->rb_left) {
                // Case 2, mirrored.
                x = p;
                rb_rotate_right<SelectSide, Aug>(root, x);
            }
            // Case 3, mirrored.
            x->rb_parent->rb_color = BLACK;
            x->rb_parent->rb_parent->rb_color = RED;
            rb_rotate_left<SelectSide, Aug>(root, x->rb_parent->rb_parent);
        }
    }
}

// Insertion's bookkeeping in the descent: where the new node goes, or that
// it is refused.  Equal keys go left, so among equals the newest stands
// first.  A descent that meets `node` itself was given a record still
// linked into this tree: the reset has cut its subtree loose, and linking it
// again would make it its own child.  The reset left node without children,
// so such a descent can only end at node, refused as its own equal or as
// the parent to be: both ends are checked, and the levels in between pay
// nothing.
struct rb_insertion {
    static constexpr redblack_check_id LEVELS = CHECK_ADD_LEVELS;
    static constexpr redblack_check_id FOREIGN = CHECK_ADD_FOREIGN_SENTINEL;
    struct place {
        node_t *parent; // NULL: refused
        bool right;
    };
    node_t *const node;
    const bool allow_dups;

    bool stops_at_equal() const { return !allow_dups; }
    place stopped(node_t *parent) const
    {
        KOVRA_REDBLACK_CHECK(parent != node, CHECK_ADD_MEETS_NODE_EQUAL);
        return {nullptr, false};
    }
    static void turned(node_t *, bool) {}
    place fell_off(node_t *parent, bool right) const
    {
        KOVRA_REDBLACK_CHECK(parent != node, CHECK_ADD_MEETS_NODE_PARENT);
        return {parent, right};
    }
};

// Attaches `node`, reset and in no tree, red as parent's child on side
// `right`, where parent has the sentinel, and rebalances.  The in-order
// place is the caller's: the descent's, or a position the C++ face knows.
// SelectSide as for rb_insert_fixup.
template <class Aug = rb_no_augment, bool SelectSide = true>
[[gnu::always_inline]] inline void rb_attach(root_t *root, node_t *node, node_t *parent,
                                             bool right)
{
    // By a mask, like the descent's turns: the side is a coin toss for
    // random keys.
    *rb_link(parent, right) = node;
    node->rb_parent = parent;
    node->rb_color = RED;
    if constexpr (Aug::invertible) {
        Aug::update(root, node); // a leaf's data is its own share
        rb_augment_add<Aug>(parent, node);
    } else if constexpr (Aug::active) {
        rb_augment_up<Aug>(root, node);
    }
    rb_insert_fixup<Aug, SelectSide>(root, node);
    root->root->rb_color = BLACK; // rule 2, which case 1 may have broken
}

// Where an insertion puts its node, for a binding that keeps track of
// positions (the C++ face's first and last records): placed(parent, right)
// before the node is attached as parent's child on side `right`, or
// placed(NULL, false) when it becomes the only node.  The library keeps
// nothing.
struct rb_unplaced {
    void operator()(node_t *, bool) const {}
};

// Resets `node`, then descends from the top, attaches it red and rebalances.
template <class Pick = rb_pick_by_data, class Sign, class Placed = rb_unplaced,
          class Aug = rb_no_augment>
[[gnu::always_inline]] inline int rb_insert(root_t *root, node_t *node, Sign sign,
                                            Placed placed = Placed{}, Aug = Aug{})
{
    rb_node_reset(root, node);
    if (root->root == rb_nil(root)) {
        placed(nullptr, false);
        root->root = node; // already black, no parent, no children
        if constexpr (Aug::active)
            Aug::update(root, node);
        return 1;
    }
    rb_insertion policy{node, root->allow_dups != 0};
    const rb_insertion::place at = rb_descend<Pick>(root, sign, policy);
    if (at.parent == nullptr)
        return 0; // nothing of the tree has been written
    placed(at.parent, at.right);
    rb_attach<Aug>(root, node, at.parent, at.right);
    return 1;
}

// ---------------------------------------------------------------------------
// Deletion, in three steps: the checks, the splice that takes the node out,
// and the fix-up that rebalances after it.
// ---------------------------------------------------------------------------

// On entry x fills the position of a black node that left the tree, so
// every path through x is one black node short (x is "doubly black").  The
// deficit is resolved where x is red, moved up a level (case 2), or absorbed
// by rotations (cases 1, 3, 4).  For a sentinel x, its parent is the one
// deletion parked in the sentinel's rb_parent; rotations never write that,
// so it stays valid throughout.  Comments show the left column (x is its
// parent P's left child, sibling S); the right column is the mirror image.
// Inlined into the deletion, as the deletion is into its exported function:
// out-of-line calls cost a large tree's erase a quarter of its time.
//
// The first pass starts below the parent that the splice linked x to (where
// that parent would be NULL the top pointer takes x, and no pass runs), so
// only a climb can reach a parentless node or go round a cycle: its checks
// are made where case 2 goes on climbing, and the first pass pays for none.
template <class Aug = rb_no_augment>
[[gnu::always_inline]] inline void rb_delete_fixup(root_t *root, node_t *x)
{
    unsigned levels = 0;
    while (x != root->root && x->rb_color == BLACK) {
        // At the top of each pass:
        //  - every path through x has one black node fewer than rule 4
        //    wants; every other path is as it should be;
        //  - x is black (possibly the sentinel) and not the top node, so it
        //    has a parent P, a real node;
        //  - rules 1, 3 and 5 hold.
        node_t *p = x->rb_parent;
        if (x == p->rb_left) {
            node_t *sibling = p->rb_right;
            if (sibling->rb_color == RED) {
                /* Case 1, red sibling: rotate so that x gets a black one.
                 *      P(B)                S(B)
                 *     /    \              /
                 *    x     S(R)   ->    P(R)
                 *         /    \       /    \
                 *        a      b     x      a  <- new sibling
                 */
                sibling->rb_color = BLACK;
                p->rb_color = RED;
                rb_rotate_left<false, Aug>(root, p);
                sibling = p->rb_right;
                KOVRA_REDBLACK_CHECK(sibling != &root->nil, CHECK_FIXUP_LEFT_SIBLING);
            }
            if (sibling->rb_left->rb_color == BLACK && sibling->rb_right->rb_color == BLACK) {
                // Case 2, black sibling with black children: take one black
                // off both sides and hand the deficit to P.
                sibling->rb_color = RED;
                x = p;
                if (x != root->root && x->rb_color == BLACK) {
                    rb_check_level<CHECK_DELETE_FIXUP_LEVELS>(++levels);
                    // Only the top node lacks a parent, and the climb ends
                    // there: one that meets another parentless node has
                    // left the tree.
                    KOVRA_REDBLACK_CHECK(x->rb_parent != NULL, CHECK_DELETE_FIXUP_PARENT);
                }
                continue;
            }
            if (sibling->rb_right->rb_color == BLACK) {
                /* Case 3, far child black, near child red: rotate the red
                 * one up so that the far child becomes red.
                 *      S(B)              n(B)
                 *     /    \                \
                 *   n(R)   f(B)   ->        S(R)
                 *                              \
                 *                              f(B)
                 */
                sibling->rb_left->rb_color = BLACK;
                sibling->rb_color = RED;
                rb_rotate_right<false, Aug>(root, sibling);
                sibling = p->rb_right;
            }
            /* Case 4, far child red: lift S over P; P's colour moves to S,
             * P and the far child turn black, which pays x's deficit.
             *      P(?)                S(?)
             *     /    \              /    \
             *    x     S(B)   ->    P(B)   f(B)
             *         /    \       /    \
             *        n     f(R)   x      n
             */
            sibling->rb_color = p->rb_color;
            p->rb_color = BLACK;
            sibling->rb_right->rb_color = BLACK;
            rb_rotate_left<false, Aug>(root, p);
            x = root->root;
        } else {
            node_t *sibling = p->rb_left;
            if (sibling->rb_color == RED) {
                // Case 1, mirrored.
                sibling->rb_color = BLACK;
                p->rb_color = RED;
                rb_rotate_right<false, Aug>(root, p);
                sibling = p->rb_left;
                KOVRA_REDBLACK_CHECK(sibling != &root->nil, CHECK_FIXUP_RIGHT_SIBLING);
            }
            if (sibling->rb_right->rb_color == BLACK && sibling->rb_left->rb_color == BLACK) {
                // Case 2, mirrored.
                sibling->rb_color = RED;
                x = p;
                if (x != root->root && x->rb_color == BLACK) {
                    rb_check_level<CHECK_DELETE_FIXUP_LEVELS>(++levels);
                    KOVRA_REDBLACK_CHECK(x->rb_parent != NULL, CHECK_DELETE_FIXUP_PARENT);
                }
                continue;
            }
            if (sibling->rb_left->rb_color == BLACK) {
                // Case 3, mirrored.
                sibling->rb_right->rb_color = BLACK;
                sibling->rb_color = RED;
                rb_rotate_left<false, Aug>(root, sibling);
                sibling = p->rb_left;
            }
            // Case 4, mirrored.
            sibling->rb_color = p->rb_color;
            p->rb_color = BLACK;
            sibling->rb_left->rb_color = BLACK;
            rb_rotate_right<false, Aug>(root, p);
            x = root->root;
        }
    }
    // A red x absorbs the deficit; after case 4 this is the top node; on a
    // tree just emptied it is the sentinel, which stays black.
    x->rb_color = BLACK;
}

// The links of the node being removed, read once, up front: the splice may
// write into node itself (when the successor is its right child), and
// reading node's links back through that fresh store makes the processor
// wait for it before the relinking can go on.
struct rb_links {
    node_t *parent, *left, *right;
};

// Step 1, before anything is written: whether node is where this tree has
// it.  false: node is in no tree (never added, refused, or removed already),
// and splicing it would make the sentinel the top node and lose every
// record.  A parent or child that does not link back means a header reset
// or re-added while linked, or a record of another tree; relinking around
// it would cut records off.  The children are checked here, the parent
// where the splice relinks it (rb_delete_relink), before it is written.
[[gnu::always_inline]] inline bool rb_delete_checks(root_t *root, node_t *node, const rb_links &l)
{
    KOVRA_REDBLACK_CHECK(node != &root->nil, CHECK_DELETE_SENTINEL);
    if (l.parent == nullptr && root->root != node)
        return false;
    // The parent is first read where the splice relinks it, after the
    // successor's descent: asked for now, its miss overlaps that descent.
    // The children need no hint: the checks below load them at once.
    __builtin_prefetch(l.parent);
    // Read through node again, from the cache: testing the copies instead
    // was slower for a large tree.
    KOVRA_REDBLACK_CHECK(node->rb_left == &root->nil || node->rb_left->rb_parent == node,
                   CHECK_DELETE_LEFT_LINK);
    KOVRA_REDBLACK_CHECK(node->rb_right == &root->nil || node->rb_right->rb_parent == node,
                   CHECK_DELETE_RIGHT_LINK);
    return true;
}

// Points the link that led to node (l.parent's child link, or the top
// pointer) at `to`.  The side test that picks the parent's link is the
// parent-link check too: a parent that holds node on neither side (node is
// not where this tree has it) is caught on the side taken last, so the
// common case pays one test of the side where a check before the splice
// and the relinking made two.  The splice writes only below node before
// this, so node's own links still read as they came in.  A NULL parent is
// the top: rb_delete_checks refused every other parentless node.
[[gnu::always_inline]] inline void rb_delete_relink(root_t *root, node_t *node, const rb_links &l,
                                                   node_t *to)
{
    if (l.parent == nullptr) {
        root->root = to;
    } else if (l.parent->rb_left == node) {
        l.parent->rb_left = to;
    } else {
        KOVRA_REDBLACK_CHECK(node->rb_parent == NULL || node->rb_parent->rb_left == node ||
                           node->rb_parent->rb_right == node,
                       CHECK_DELETE_PARENT_LINK);
        l.parent->rb_right = to;
    }
}

// Step 2: takes node out of the links.  y is the node that leaves its
// position: node itself when it lacks a child, else its successor, whose
// header then takes node's place (links and colour), so no key or record is
// ever copied.  Gives x, the node or sentinel that now fills y's old
// position, with its parent link set (the sentinel's too: that is the
// fix-up's way back up), and the colour of the position that left, which
// node's colour byte is left holding too.
struct rb_spliced {
    node_t *x;
    uint8_t gone; // the caller tests this register, not the byte just stored
};

template <class Aug = rb_no_augment>
[[gnu::always_inline]] inline rb_spliced rb_delete_splice(root_t *root, node_t *node,
                                                          const rb_links &l)
{
    node_t *nil = rb_nil(root);
    if (l.left == nil || l.right == nil) {
        // y is node itself: its only child, or the sentinel, takes its place.
        node_t *const y = node;
        node_t *x;
        if (l.left != nil) {
            KOVRA_REDBLACK_CHECK(y->rb_right == &root->nil, CHECK_DELETE_ONE_CHILD);
            x = l.left;
        } else {
            x = l.right;
        }
        x->rb_parent = l.parent;
        rb_delete_relink(root, node, l, x);
        if constexpr (Aug::invertible)
            rb_augment_subtract<Aug>(l.parent, nullptr, node);
        else if constexpr (Aug::active)
            rb_augment_up<Aug>(root, l.parent); // x's own subtree is as it was
        return {x, node->rb_color};
    }
    // y, the leftmost node of the right subtree, has no left child; its
    // right child x (or the sentinel) takes its place.
    node_t *y = rb_successor(root, node);
    node_t *x = y->rb_right;
    if constexpr (Aug::invertible) {
        // y leaves the subtrees between it and node, and takes over node's
        // less node's own share; node leaves every subtree above it.
        rb_augment_subtract<Aug>(y->rb_parent, node, y);
        Aug::copy(y, node);
        Aug::subtract(y, node);
        rb_augment_subtract<Aug>(l.parent, nullptr, node);
    }
    node_t *y_right; // y's right link once it stands where node stood
    if (y == l.right) {
        // y is node's right child and keeps its own right subtree, x, whose
        // parent link is set below.
        y_right = x;
    } else {
        // A leftmost node is its parent's left child.
        node_t *yp = y->rb_parent;
        x->rb_parent = yp;
        yp->rb_left = x;
        y_right = l.right;
    }
    // y moves into node's position, where rb_delete_relink finds the
    // parent's link that holds node (a parentless node is the top).  The
    // colour bytes are exchanged, so y keeps the colour of the position it
    // fills and node carries the colour of the position that was spliced
    // out.
    rb_delete_relink(root, node, l, y);
    const uint8_t gone = y->rb_color;
    y->rb_color = node->rb_color;
    node->rb_color = gone;
    y->rb_parent = l.parent;
    y->rb_left = l.left;
    y->rb_right = y_right;
    l.left->rb_parent = y;
    y_right->rb_parent = y; // may be the sentinel: the fix-up climbs from it to y
    // x's parent is the lowest node whose children changed: y itself, or
    // y's old parent, below y in node's place.
    if constexpr (Aug::active && !Aug::invertible)
        rb_augment_up<Aug>(root, x->rb_parent);
    return {x, gone};
}

// Unlinks `node`: the checks, the splice, and the fix-up when the position
// that left the tree was black (step 3).  node is left unlinked, its colour
// byte as the spliced position had it.
template <class Aug = rb_no_augment>
[[gnu::always_inline]] inline int rb_delete(root_t *root, node_t *node)
{
    if (root->root == rb_nil(root))
        return 0;
    const rb_links links{node->rb_parent, node->rb_left, node->rb_right};
    if (!rb_delete_checks(root, node, links))
        return 0;
    const rb_spliced s = rb_delete_splice<Aug>(root, node, links);
    if (s.gone == BLACK)
        rb_delete_fixup<Aug>(root, s.x);
    node->rb_right = rb_nil(root);
    node->rb_left = rb_nil(root);
    node->rb_parent = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// Recursive visits.  Each reads its first link before the node's callback
// and its second link only after the callback has returned, so the walk
// follows the tree as the callback leaves it.  Depth of recursion is the
// tree's height; `levels` counts it from 0 at the top node, so that another
// tree's sentinel (which recurses into itself before any callback) or a
// cycle ends in a check.
// ---------------------------------------------------------------------------

inline int rb_walk(root_t *root, node_t *node, kovra_redblack_walk_fn fn, void *arg,
                   unsigned levels = 0)
{
    rb_check_level<CHECK_WALK_LEVELS>(levels);
    node_t *nil = rb_nil(root);
    if (node->rb_left != nil && rb_walk(root, node->rb_left, fn, arg, levels + 1) < 0)
        return -1;
    if (fn(node, arg) < 0)
        return -1; // the first negative result ends the whole walk
    node_t *right = node->rb_right;
    if (right == nil)
        return 0;
    return rb_walk(root, right, fn, arg, levels + 1) < 0 ? -1 : 0;
}

inline int rb_walk_backwards(root_t *root, node_t *node, kovra_redblack_walk_fn fn, void *arg,
                             unsigned levels = 0)
{
    rb_check_level<CHECK_WALK_BACK_LEVELS>(levels);
    node_t *nil = rb_nil(root);
    if (node->rb_right != nil &&
        rb_walk_backwards(root, node->rb_right, fn, arg, levels + 1) < 0)
        return -1;
    if (fn(node, arg) < 0)
        return -1;
    node_t *left = node->rb_left;
    if (left == nil)
        return 0;
    return rb_walk_backwards(root, left, fn, arg, levels + 1) < 0 ? -1 : 0;
}

// A depth past INT_MAX is reported as INT_MAX: the callback never sees a
// depth wrap round to a negative one.
inline void rb_dump(void *ctx, root_t *root, node_t *node, kovra_redblack_dump_fn fn, int depth,
                    unsigned levels = 0)
{
    rb_check_level<CHECK_DUMP_LEVELS>(levels);
    node_t *nil = rb_nil(root);
    const int below = depth < INT_MAX ? depth + 1 : INT_MAX;
    if (node->rb_right != nil)
        rb_dump(ctx, root, node->rb_right, fn, below, levels + 1);
    fn(ctx, node, depth);
    node_t *left = node->rb_left;
    if (left != nil)
        rb_dump(ctx, root, left, fn, below, levels + 1);
}

// Post-order: both links are read before the node is handed over, and the
// node is never touched after, so the callback may release it.
inline void rb_free(root_t *root, node_t *node, kovra_redblack_free_fn fn, unsigned levels = 0)
{
    rb_check_level<CHECK_FREE_LEVELS>(levels);
    node_t *nil = rb_nil(root);
    if (node->rb_left != nil)
        rb_free(root, node->rb_left, fn, levels + 1);
    node_t *right = node->rb_right;
    if (right != nil)
        rb_free(root, right, fn, levels + 1);
    fn(node);
}

} // namespace kovra::detail

#endif
