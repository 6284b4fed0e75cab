/* SPDX-License-Identifier: MIT */
/* redblack_tree.h - the node algorithms: rotations, neighbours, insertion,
 * deletion, keyed descent and the recursive visits.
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
 * A caller's record of another tree, a header reset while linked, or a root
 * record copied by value lead a descent to a sentinel that is not this
 * tree's, which links to itself, or a climb to a parent that does not hold
 * the child it came from.  Such signs cost one compare of words the loop
 * loads anyway.  Every loop that could go round a cycle also counts its
 * levels against RB_MAX_LEVELS, which no red-black tree reaches (its height
 * stays within 2 log2(n + 1), and n is below 2^bits in a pointer), so a
 * cycle made by misuse ends in a check too.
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
#ifndef KOVRA_REDBLACK_TREE_H
#define KOVRA_REDBLACK_TREE_H

#include "redblack_keys.h"
#include "redblack_platform.h"

#include <limits.h>

namespace redblack {

// ---------------------------------------------------------------------------
// Level bound
// ---------------------------------------------------------------------------

// More levels than any path of a red-black tree in this address space.
constexpr unsigned RB_MAX_LEVELS = 2 * CHAR_BIT * sizeof(void *);
#define RB_LEVELS_TEXT "levels < 2 * CHAR_BIT * sizeof(void *)"

// One more level of a descent, climb or recursion that began at `levels` 0.
[[gnu::always_inline]] inline void rb_check_level(unsigned levels, const char *function,
                                                  unsigned line)
{
    REDBLACK_CHECK(levels < RB_MAX_LEVELS, function, line, RB_LEVELS_TEXT);
}

// ---------------------------------------------------------------------------
// Descent helpers.  A descent turns on the comparator's sign, which is as
// likely one way as the other: the turn is a data dependency (a conditional
// move), never a branch that mispredicts on half of the levels.  Figures are
// ns per operation from bench/kovra_bench, before -> after.
// ---------------------------------------------------------------------------

// `a` when pick_a, else `b`, by masking: compilers leave this a data
// dependency even where a second select on the same condition would tempt
// them into a branch (floor at N = 1,000: 67 -> 47 ns).
inline node_t *rb_select(bool pick_a, node_t *a, node_t *b)
{
    const uintptr_t mask = uintptr_t{0} - uintptr_t{pick_a};
    return reinterpret_cast<node_t *>((reinterpret_cast<uintptr_t>(a) & mask) |
                                      (reinterpret_cast<uintptr_t>(b) & ~mask));
}

// The address of parent's child link on the side `right` names, by masking
// (see rb_select): the side is data, not a branch.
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

// Asks for both children of the node being compared while the comparator
// runs, so that the next level's memory load overlaps the call whichever way
// it turns.  A hint only: nothing is read through these addresses here, and
// the sentinel is a valid address to hint.  (N = 1,000,000: sorted find
// 285 -> 205 ns, random insert about 1,170 -> 900 ns; N = 1,000: find +1 ns.)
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
inline void rb_replace_child(root_t *root, node_t *parent, node_t *from, node_t *to)
{
    if (parent == nullptr)
        root->root = to;
    else if (parent->rb_left == from)
        parent->rb_left = to;
    else
        parent->rb_right = to;
}

// The same with the side picked by a select, for the rotations of the
// insertion fix-up, whose nodes were just visited and sit in cache: there a
// coin-toss branch costs more than the select (insertion at N = 1,000: 59 ->
// 57 ns).  Deletion keeps the branch: its parents are often cache misses,
// and a store whose address waits for a miss holds back what follows
// (erase at N = 1,000,000: 240 -> 280 ns with selects).
inline void rb_replace_child_select(root_t *root, node_t *parent, node_t *from, node_t *to)
{
    if (parent == nullptr)
        root->root = to;
    else
        *rb_link(parent, parent->rb_left != from) = to;
}

// ---------------------------------------------------------------------------
// Rotations.  At most six link writes each; no colour changes; the in-order
// sequence is unchanged.  The sentinel's rb_parent is never written.
// ---------------------------------------------------------------------------

template <bool SelectSide = false> inline void rb_rotate_left(root_t *root, node_t *x)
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
}

template <bool SelectSide = false> inline void rb_rotate_right(root_t *root, node_t *x)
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
}

// ---------------------------------------------------------------------------
// In-order neighbours.  Loops; the sentinel answers "none".
// ---------------------------------------------------------------------------

// A child link to the node itself is another tree's sentinel (or a cycle
// made by misuse): this tree's own sentinel ends the loop before.
[[gnu::always_inline]] inline node_t *rb_minimum(root_t *root, node_t *node)
{
    node_t *nil = rb_nil(root);
    unsigned levels = 0;
    for (node_t *left; (left = node->rb_left) != nil; node = left) {
        REDBLACK_CHECK(left != node, "rb_minimum", 262, "node->rb_left != node");
        rb_check_level(++levels, "rb_minimum", 263);
    }
    return node;
}

[[gnu::always_inline]] inline node_t *rb_maximum(root_t *root, node_t *node)
{
    node_t *nil = rb_nil(root);
    unsigned levels = 0;
    for (node_t *right; (right = node->rb_right) != nil; node = right) {
        REDBLACK_CHECK(right != node, "rb_maximum", 276, "node->rb_right != node");
        rb_check_level(++levels, "rb_maximum", 277);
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
        REDBLACK_CHECK(c == node || c == root->root, "rb_successor", 297,
                       "c == node || c == root->root");
        return none;
    }
    REDBLACK_CHECK(g->rb_left == c, "rb_successor", 299, "g->rb_left == c");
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
        REDBLACK_CHECK(c == node || c == root->root, "rb_predecessor", 321,
                       "c == node || c == root->root");
        return none;
    }
    REDBLACK_CHECK(g->rb_right == c, "rb_predecessor", 323, "g->rb_right == c");
    return g;
}

[[gnu::always_inline]] inline node_t *rb_predecessor(root_t *root, node_t *node)
{
    return rb_predecessor_or(root, node, rb_nil(root));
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

// Restores rule 3 after `x` was attached red.  Only rule 3 can be broken,
// and only between x and its parent; each pass either moves the violation
// two levels up (case 1) or ends it with at most two rotations (cases 2, 3).
// Comments show the left column (parent P is the grandparent G's left
// child); the right column is the mirror image.  Inlined into the insertion
// (N = 1,000: 54.3 -> 53.5 ns).
[[gnu::always_inline]] inline void rb_insert_fixup(root_t *root, node_t *x)
{
    unsigned levels = 0; // two per pass of case 1, the only one that climbs
    while (x != root->root && x->rb_parent->rb_color == RED) {
        // P is red, so it is not the top node: G exists and is black.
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
                rb_check_level(levels, "rb_insert_fixup", 395);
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
                rb_rotate_left<true>(root, x);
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
            rb_rotate_right<true>(root, x->rb_parent->rb_parent);
        } else {
            node_t *uncle = g->rb_left;
            if (uncle->rb_color == RED) {
                // Case 1, mirrored.
                p->rb_color = BLACK;
                uncle->rb_color = BLACK;
                g->rb_color = RED;
                x = g;
                levels += 2;
                rb_check_level(levels, "rb_insert_fixup", 395);
                continue;
            }
            if (x == p->rb_left) {
                // Case 2, mirrored.
                x = p;
                rb_rotate_right<true>(root, x);
            }
            // Case 3, mirrored.
            x->rb_parent->rb_color = BLACK;
            x->rb_parent->rb_parent->rb_color = RED;
            rb_rotate_left<true>(root, x->rb_parent->rb_parent);
        }
    }
}

// Descends from the top, attaches `node` red and rebalances.  Equal keys go
// left, so among equals the newest stands first.  A descent that meets
// `node` itself was given a record still linked into this tree: the reset
// has cut its subtree loose, and linking it again would make it its own
// child.  The reset leaves node without children, so such a descent can
// only end at node, refused as its own equal or as the parent to be: both
// ends are checked, and the levels in between pay nothing.
template <bool KeyIsPtr>
inline int rb_insert(root_t *root, node_t *node, kovra_redblack_compare_fn compare)
{
    node_t *nil = rb_nil(root);
    rb_node_reset(root, node);
    if (root->root == nil) {
        root->root = node; // already black, no parent, no children
        return 1;
    }
    const unsigned off = root->key_offset;
    const bool allow_dups = root->allow_dups != 0;
    const void *key = rb_key<KeyIsPtr>(node, off);
    node_t *parent = root->root;
    bool right;
    // The level bound is checked once per 32 levels, as in the lookup (see
    // rb_search): a counter at every level costs a register that lives
    // through the comparator call, hence a reload of the comparator at
    // every level (insertion at N = 1,000: +6%).  Against a check once per
    // four levels, mean over eight code placements (bench/placements.sh):
    // N = 1,000 0.95, N = 1,000,000 0.98.
    for (unsigned levels = 0;; levels += 32) {
        rb_check_level(levels, "kovra_redblack_add", 368);
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            rb_prefetch_children(parent);
            int c = compare(key, rb_key<KeyIsPtr>(parent, off));
            if (c == 0 && !allow_dups) {
                REDBLACK_CHECK(parent != node, "kovra_redblack_add", 367, "parent != node");
                return 0; // nothing of the tree has been written
            }
            right = c > 0;
            node_t *next = rb_child(parent, right);
            if (next == nil)
                goto attach;
            parent = next;
        }
    }
attach:
    REDBLACK_CHECK(parent != node, "kovra_redblack_add", 371, "parent != node");
    // The link is picked like the descent's turns, by a select: the side a
    // new leaf takes is a coin toss for random keys (N = 1,000: 58.4 -> 55 ns).
    node_t **link = right ? &parent->rb_right : &parent->rb_left;
    *link = node;
    node->rb_parent = parent;
    node->rb_color = RED;
    rb_insert_fixup(root, node);
    root->root->rb_color = BLACK; // rule 2, which case 1 may have broken
    return 1;
}

// ---------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------

// On entry x fills the position of a black node that left the tree, so
// every path through x is one black node short (x is "doubly black").  The
// deficit is resolved where x is red, moved up a level (case 2), or absorbed
// by rotations (cases 1, 3, 4).  Inlined into the deletion, as the
// deletion is into its exported function: the out-of-line calls cost erase
// at N = 1,000,000 about 260 -> 190 ns.  For a sentinel x, its parent is the one
// deletion parked in the sentinel's rb_parent; rotations never write that,
// so it stays valid throughout.  Comments show the left column (x is its
// parent P's left child, sibling S); the right column is the mirror image.
[[gnu::always_inline]] inline void rb_delete_fixup(root_t *root, node_t *x)
{
    node_t *nil = rb_nil(root);
    unsigned levels = 0;
    while (x != root->root && x->rb_color == BLACK) {
        rb_check_level(++levels, "rb_delete_fixup", 425);
        node_t *p = x->rb_parent;
        // Only the top node lacks a parent, and the loop ends there: a climb
        // that meets another parentless node has left the tree.
        REDBLACK_CHECK(p != nullptr, "rb_delete_fixup", 426, "x->rb_parent != NULL");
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
                rb_rotate_left(root, p);
                sibling = p->rb_right;
                REDBLACK_CHECK(sibling != nil, "rb_delete_fixup", 443, "sibling != &root->nil");
            }
            if (sibling->rb_left->rb_color == BLACK && sibling->rb_right->rb_color == BLACK) {
                // Case 2, black sibling with black children: take one black
                // off both sides and hand the deficit to P.
                sibling->rb_color = RED;
                x = p;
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
                rb_rotate_right(root, sibling);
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
            rb_rotate_left(root, p);
            x = root->root;
        } else {
            node_t *sibling = p->rb_left;
            if (sibling->rb_color == RED) {
                // Case 1, mirrored.
                sibling->rb_color = BLACK;
                p->rb_color = RED;
                rb_rotate_right(root, p);
                sibling = p->rb_left;
                REDBLACK_CHECK(sibling != nil, "rb_delete_fixup", 491, "sibling != &root->nil");
            }
            if (sibling->rb_right->rb_color == BLACK && sibling->rb_left->rb_color == BLACK) {
                // Case 2, mirrored.
                sibling->rb_color = RED;
                x = p;
                continue;
            }
            if (sibling->rb_left->rb_color == BLACK) {
                // Case 3, mirrored.
                sibling->rb_right->rb_color = BLACK;
                sibling->rb_color = RED;
                rb_rotate_left(root, sibling);
                sibling = p->rb_left;
            }
            // Case 4, mirrored.
            sibling->rb_color = p->rb_color;
            p->rb_color = BLACK;
            sibling->rb_left->rb_color = BLACK;
            rb_rotate_right(root, p);
            x = root->root;
        }
    }
    // A red x absorbs the deficit; after case 4 this is the top node; on a
    // tree just emptied it is the sentinel, which stays black.
    x->rb_color = BLACK;
}

// Whether node's parent holds it as a child; true for the top node.
inline bool rb_parent_links_back(const node_t *node)
{
    const node_t *np = node->rb_parent;
    return np == nullptr || np->rb_left == node || np->rb_right == node;
}

// Unlinks `node`.  y is the node that leaves its position: node itself when
// it lacks a child, else its successor, whose header then takes node's
// place (links and colour), so no key or record is ever copied.
//
// node's three links are read once, up front, and everything after works
// from those copies: the splice may write into node itself (when y is its
// right child), and reading node's links back through that fresh store made
// the processor wait for it to reach the cache before the relinking could
// go on (erase at N = 1,000: 21.3 -> 19.6 ns, four alternating bench runs;
// N = 1,000,000: 114 -> 104 ns, two alternating runs on a busy machine, the
// misuse checks already in).  The tree that each call leaves, sentinel
// included, is the same as before, link for link.
[[gnu::always_inline]] inline int rb_delete(root_t *root, node_t *node)
{
    node_t *nil = rb_nil(root);
    if (root->root == nil)
        return 0;
    REDBLACK_CHECK(node != nil, "kovra_redblack_delete", 607, "node != &root->nil");
    node_t *const np = node->rb_parent;
    // A node with no parent that is not the top node is in no tree (never
    // added, refused, or removed already).  Splicing it would make the
    // sentinel the top node and lose every record, so it is refused here.
    if (np == nullptr && root->root != node)
        return 0;
    node_t *const nl = node->rb_left;
    node_t *const nr = node->rb_right;

    // Every node that this removal will touch next hangs off `node`: its
    // parent (whose child link changes), its left child (whose parent link
    // changes) and its right child (where the successor search starts).
    // Fetching them together overlaps misses that would come one by one
    // (erase at N = 1,000,000, five alternating runs: from 1.31 to 1.28 times
    // BSD tree.h's time; a prefetch of the future sibling on the successor's
    // way down added nothing and was dropped).
    __builtin_prefetch(np);
    __builtin_prefetch(nl);
    __builtin_prefetch(nr);

    // Its parent and children must link back to it before anything is
    // written: otherwise node is not where this tree has it (a header reset
    // or re-added while linked, or a record of another tree), and relinking
    // around it would cut records off.  The top node's parent is NULL.  The
    // checks read the links through node again, from the cache: testing
    // the copies instead made erase at N = 1,000,000 1.036 times as slow
    // (mean over eight code placements, 1.019 at the fastest).
    REDBLACK_CHECK(rb_parent_links_back(node), "kovra_redblack_delete", 612,
                   "node->rb_parent->rb_left == node || node->rb_parent->rb_right == node");
    REDBLACK_CHECK(node->rb_left == nil || node->rb_left->rb_parent == node,
                   "kovra_redblack_delete", 614,
                   "node->rb_left == &root->nil || node->rb_left->rb_parent == node");
    REDBLACK_CHECK(node->rb_right == nil || node->rb_right->rb_parent == node,
                   "kovra_redblack_delete", 615,
                   "node->rb_right == &root->nil || node->rb_right->rb_parent == node");
    node_t *x;
    if (nl == nil || nr == nil) {
        // y is node itself: its only child, or the sentinel, takes its place.
        if (nl != nil) {
            REDBLACK_CHECK(nr == nil, "kovra_redblack_delete", 629, "y->rb_right == &root->nil");
            x = nl;
        } else {
            x = nr;
        }
        // x's parent is written even when x is the sentinel: that is the
        // fix-up's way back up.
        x->rb_parent = np;
        rb_replace_child(root, np, node, x);
    } else {
        // y, the leftmost node of the right subtree, has no left child; its
        // right child x (or the sentinel) takes its place.
        node_t *y = rb_successor(root, node);
        x = y->rb_right;
        node_t *y_right; // y's right link once it stands where node stood
        if (y == nr) {
            // y is node's right child and keeps its own right subtree, x,
            // whose parent link is set below.  The splice would point
            // node's right link at x, a link that the reset overwrites.
            y_right = x;
        } else {
            // A leftmost node is its parent's left child.  Its right child
            // is x's sibling, the first node the fix-up reads: asked for
            // now, it arrives while the relinking runs (erase at N =
            // 1,000,000: 0.97 times the time without, five alternating bench
            // runs; the same hint for a node with one child gained nothing).
            node_t *yp = y->rb_parent;
            __builtin_prefetch(yp->rb_right);
            x->rb_parent = yp;
            yp->rb_left = x;
            y_right = nr;
        }
        // Move y into node's position.  The colour bytes are exchanged, so y
        // keeps the colour of the position it fills and node carries the
        // colour of the position that was spliced out.
        // np holds node on one side: the link-back check above made sure.
        if (np == nullptr)
            root->root = y;
        else if (np->rb_left == node)
            np->rb_left = y;
        else
            np->rb_right = y;
        uint8_t color = y->rb_color;
        y->rb_color = node->rb_color;
        node->rb_color = color;
        y->rb_parent = np;
        y->rb_left = nl;
        y->rb_right = y_right;
        nl->rb_parent = y;
        y_right->rb_parent = y; // may be the sentinel: the fix-up climbs from it to y
    }

    if (node->rb_color == BLACK)
        rb_delete_fixup(root, x);

    node->rb_right = nil;
    node->rb_left = nil;
    node->rb_parent = nullptr; // colour left as the spliced position had it
    return 1;
}

// ---------------------------------------------------------------------------
// Keyed descent.  The candidate is the last node at which the descent turned
// right: the greatest node below the key seen so far.  An equal node ends
// the descent at once, whatever `leq` says.
// ---------------------------------------------------------------------------

template <bool KeyIsPtr>
[[gnu::always_inline]] inline node_t *rb_search(root_t *root, const void *key,
                                                kovra_redblack_compare_fn compare, int leq)
{
    node_t *nil = rb_nil(root);
    node_t *node = root->root;
    if (node == nil)
        return nullptr;
    node_t *candidate = nullptr;
    // The level bound is counted and checked once per 32 levels, so that
    // no instruction of it runs at a level.  Any work added to a plain
    // loop's level costs lookups at N = 1,000,000 14 to 25% (a counter, a
    // counter folded into the exit test, an exit on a moving stop node);
    // what is left is the cost of the unrolled shape itself.  Measured with
    // bench/kovra_ab against the loop without a bound, each library built
    // at eight code placements (the unbounded loop's own placements differ
    // by up to 16% at 1e6): find present / absent, mean over placements,
    // N = 1,000: 0.87 / 0.93; N = 1,000,000: 1.008 / 0.997 (median +3%).
    // Checked every four levels: 0.90 / 0.96 and 1.02 / 1.07.  Another
    // tree's sentinel met here spins on itself until the bound ends it.
    const unsigned off = root->key_offset;
    unsigned levels = 0;
    for (;;) {
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            rb_prefetch_children(node);
            int c = compare(key, rb_key<KeyIsPtr>(node, off));
            if (c == 0)
                return node;
            const bool right = c > 0;
            candidate = rb_select(right, node, candidate);
            node = rb_child(node, right);
            if (node == nil)
                return leq ? candidate : nullptr;
        }
        levels += 32;
        rb_check_level(levels, "rb_search", 684);
    }
}

[[gnu::always_inline]] inline node_t *rb_search_any(root_t *root, const void *key,
                                                    kovra_redblack_compare_fn compare, int leq)
{
    return root->key_is_ptr ? rb_search<true>(root, key, compare, leq)
                            : rb_search<false>(root, key, compare, leq);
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
    rb_check_level(levels, "rb_walk", 781);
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
    rb_check_level(levels, "rb_walk_backwards", 801);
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

inline void rb_dump(void *ctx, root_t *root, node_t *node, kovra_redblack_dump_fn fn, int depth,
                    unsigned levels = 0)
{
    rb_check_level(levels, "rb_dump", 821);
    node_t *nil = rb_nil(root);
    if (node->rb_right != nil)
        rb_dump(ctx, root, node->rb_right, fn, depth + 1, levels + 1);
    fn(ctx, node, depth);
    node_t *left = node->rb_left;
    if (left != nil)
        rb_dump(ctx, root, left, fn, depth + 1, levels + 1);
}

// Post-order: both links are read before the node is handed over, and the
// node is never touched after, so the callback may release it.
inline void rb_free(root_t *root, node_t *node, kovra_redblack_free_fn fn, unsigned levels = 0)
{
    rb_check_level(levels, "rb_free", 841);
    node_t *nil = rb_nil(root);
    if (node->rb_left != nil)
        rb_free(root, node->rb_left, fn, levels + 1);
    node_t *right = node->rb_right;
    if (right != nil)
        rb_free(root, right, fn, levels + 1);
    fn(node);
}

} // namespace redblack

#endif
