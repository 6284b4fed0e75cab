// SPDX-License-Identifier: MIT
// Deletion in lockstep with the deletion it replaced: two trees built alike
// go through the same random mix of additions and removals, one removed
// from by the library's kovra_redblack_delete, the other by the former
// code kept below, and after every removal both hold the same links,
// colours and sentinel state, record for record.
#include "support/rbfixture.h"
#include "redblack_platform.h"

#include <cstdlib>
#include <random>
#include <vector>

namespace before {

using namespace kovra::detail;

#define OLD_CHECK(cond)                                                                            \
    do {                                                                                           \
        if (!(cond))                                                                               \
            std::abort();                                                                          \
    } while (0)

// The former deletion, as it was, its checks reduced to aborts.
inline void rb_delete_fixup(root_t *root, node_t *x)
{
    node_t *nil = rb_nil(root);
    unsigned levels = 0;
    while (x != root->root && x->rb_color == BLACK) {
        OLD_CHECK(++levels < 2 * CHAR_BIT * sizeof(void *));
        node_t *p = x->rb_parent;
        // Only the top node lacks a parent, and the loop ends there: a climb
        // that meets another parentless node has left the tree.
        OLD_CHECK(p != nullptr);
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
                OLD_CHECK(sibling != nil);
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
                OLD_CHECK(sibling != nil);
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
inline int rb_delete(root_t *root, node_t *node)
{
    node_t *nil = rb_nil(root);
    if (root->root == nil)
        return 0;
    OLD_CHECK(node != nil);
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
    OLD_CHECK(rb_parent_links_back(node));
    OLD_CHECK(node->rb_left == nil || node->rb_left->rb_parent == node);
    OLD_CHECK(node->rb_right == nil || node->rb_right->rb_parent == node);
    node_t *x;
    if (nl == nil || nr == nil) {
        // y is node itself: its only child, or the sentinel, takes its place.
        if (nl != nil) {
            OLD_CHECK(nr == nil);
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


#undef OLD_CHECK

} // namespace before

namespace {

using namespace rbtest;

// Every header of a pool and the root record, as indices into the pool
// (-1 the sentinel, -2 NULL), so that two pools can be compared.
std::vector<long> state(const root_t &root, const std::vector<rec> &pool)
{
    auto index = [&](const node_t *n) -> long {
        if (n == &root.nil)
            return -1;
        if (n == nullptr)
            return -2;
        return long(reinterpret_cast<const rec *>(n) - pool.data());
    };
    std::vector<long> s{index(root.root), index(root.nil.rb_left), index(root.nil.rb_right),
                        index(root.nil.rb_parent), root.nil.rb_color};
    for (const rec &r : pool) {
        s.push_back(index(r.node.rb_left));
        s.push_back(index(r.node.rb_right));
        s.push_back(index(r.node.rb_parent));
        s.push_back(r.node.rb_color);
    }
    return s;
}

TEST(DeleteLockstep, SameLinksColoursAndSentinelAsBefore)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const bool dups = seed % 2 == 0;
        const size_t n = 1 + rng() % 300;
        const int key_range = dups ? int(n / 4 + 1) : int(n * 4);
        root_t now, then;
        kovra_redblack_root_init(&now, 0, 0, dups);
        kovra_redblack_root_init(&then, 0, 0, dups);
        std::vector<rec> a(n), b(n);
        std::vector<bool> in(n, false);
        for (size_t step = 0; step < 6 * n; ++step) {
            const size_t i = rng() % n;
            if (!in[i] || rng() % 3 == 0) {
                // An addition, or a refused one, or a removal of a record in
                // no tree, which both must refuse alike.
                if (in[i]) {
                    ASSERT_EQ(kovra_redblack_delete(&now, &a[i].node), 1);
                    before::rb_delete(&then, &b[i].node);
                    in[i] = false;
                } else {
                    a[i].key = b[i].key = int(rng() % unsigned(key_range));
                    const int added = kovra_redblack_add(&now, &a[i].node, cmp_int);
                    ASSERT_EQ(kovra_redblack_add(&then, &b[i].node, cmp_int), added);
                    in[i] = added == 1;
                    if (!added) {
                        ASSERT_EQ(kovra_redblack_delete(&now, &a[i].node), 0);
                        ASSERT_EQ(before::rb_delete(&then, &b[i].node), 0);
                    }
                }
            } else {
                ASSERT_EQ(kovra_redblack_delete(&now, &a[i].node), 1);
                ASSERT_EQ(before::rb_delete(&then, &b[i].node), 1);
                in[i] = false;
            }
            ASSERT_EQ(state(now, a), state(then, b)) << "step " << step;
        }
        ASSERT_EQ(rbverify::verify_tree(&now, cmp_int).error, "");
    }
}

} // namespace
