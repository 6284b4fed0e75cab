/* SPDX-License-Identifier: MIT */
// rbfixture.h - small helpers shared by the core tests: a record type with
// an int key, counting comparators, a tree that owns its records, and
// independent views of a tree (shape string, in-order labels, snapshot of
// every header and root field) read straight from the links.
#ifndef KOVRA_TESTS_RBFIXTURE_H
#define KOVRA_TESTS_RBFIXTURE_H

#include "rbverify.h"

#include <kovra_redblack.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace rbtest {

using node_t = kovra_redblack_node_t;
using root_t = kovra_redblack_root_t;

// The header comes first, so a node pointer is a record pointer.
struct rec {
    node_t node;
    int key;
    char tag; // non-zero: shown instead of the key (records with equal keys)
};

inline rec *as_rec(node_t *n) { return reinterpret_cast<rec *>(n); }
inline const rec *as_rec(const node_t *n) { return reinterpret_cast<const rec *>(n); }

// Comparators over int keys.  Every call is counted; the magnitude variants
// answer with extreme values so that only the sign can steer anything.
inline int compare_calls = 0;

inline int int_sign(int x, int y) { return (x > y) - (x < y); }

inline int cmp_int(const void *a, const void *b)
{
    ++compare_calls;
    return int_sign(*static_cast<const int *>(a), *static_cast<const int *>(b));
}

inline int cmp_int_wide(const void *a, const void *b)
{
    ++compare_calls;
    int s = int_sign(*static_cast<const int *>(a), *static_cast<const int *>(b));
    return s < 0 ? INT_MIN : s > 0 ? 100 : 0;
}

inline std::string label(const node_t *n)
{
    const rec *r = as_rec(n);
    return r->tag ? std::string(1, r->tag) : std::to_string(r->key);
}

// "2B(1R,3R)": label and colour, then (left,right) when either child is a
// real node; "-" for an absent child.
inline std::string shape_of(const root_t *root, const node_t *n)
{
    if (n == &root->nil)
        return "-";
    // Appended piece by piece: GCC 12 at -O3 falsely reports overlapping
    // copies (-Wrestrict) in chains of operator+ on temporaries.
    std::string s = label(n);
    s += n->rb_color == 1 ? 'R' : n->rb_color == 0 ? 'B' : '?';
    if (n->rb_left != &root->nil || n->rb_right != &root->nil) {
        s += '(';
        s += shape_of(root, n->rb_left);
        s += ',';
        s += shape_of(root, n->rb_right);
        s += ')';
    }
    return s;
}

inline std::string shape(const root_t *root) { return shape_of(root, root->root); }

inline void inorder_of(const root_t *root, const node_t *n, std::string &out)
{
    if (n == &root->nil)
        return;
    inorder_of(root, n->rb_left, out);
    if (!out.empty())
        out += ' ';
    out += label(n);
    inorder_of(root, n->rb_right, out);
}

// Left-to-right labels, read from the links without the library.
inline std::string inorder(const root_t *root)
{
    std::string out;
    inorder_of(root, root->root, out);
    return out;
}

// Every field of the root record and of every header reachable from it,
// plus any extra headers named (records outside the tree).
struct snapshot {
    using header = std::tuple<const node_t *, node_t *, node_t *, node_t *, uint8_t>;
    std::vector<header> headers;
    node_t *top = nullptr;
    uint8_t key_offset = 0, key_is_ptr = 0, allow_dups = 0;

    bool operator==(const snapshot &) const = default;
};

inline void snapshot_of(const root_t *root, const node_t *n, snapshot &s)
{
    s.headers.emplace_back(n, n->rb_left, n->rb_right, n->rb_parent, n->rb_color);
    if (n == &root->nil)
        return;
    snapshot_of(root, n->rb_left, s);
    snapshot_of(root, n->rb_right, s);
}

inline snapshot take_snapshot(const root_t *root, std::initializer_list<const node_t *> extra = {})
{
    snapshot s;
    s.top = root->root;
    s.key_offset = root->key_offset;
    s.key_is_ptr = root->key_is_ptr;
    s.allow_dups = root->allow_dups;
    const node_t *nil = &root->nil;
    s.headers.emplace_back(nil, nil->rb_left, nil->rb_right, nil->rb_parent, nil->rb_color);
    if (root->root != nil)
        snapshot_of(root, root->root, s);
    for (const node_t *n : extra)
        s.headers.emplace_back(n, n->rb_left, n->rb_right, n->rb_parent, n->rb_color);
    return s;
}

// A tree over caller storage that owns its records (stable addresses).
struct tree {
    root_t root;
    std::deque<rec> recs;

    explicit tree(bool allow_dups = false) { kovra_redblack_root_init(&root, 0, 0, allow_dups); }
    tree(const tree &) = delete;
    tree &operator=(const tree &) = delete;

    rec &make(int key, char tag = 0)
    {
        recs.push_back(rec{});
        recs.back().key = key;
        recs.back().tag = tag;
        return recs.back();
    }

    // Adds a new record; the result of kovra_redblack_add is checked.
    rec &add(int key, char tag = 0, int expect = 1)
    {
        rec &r = make(key, tag);
        EXPECT_EQ(kovra_redblack_add(&root, &r.node, cmp_int), expect) << "key " << key;
        return r;
    }

    void add_all(std::initializer_list<int> keys)
    {
        for (int k : keys)
            add(k);
    }

    // The first record added with this key (or tag, when key is 0 and tag set).
    rec &find(int key)
    {
        for (rec &r : recs)
            if (r.key == key)
                return r;
        ADD_FAILURE() << "no record with key " << key;
        return recs.front();
    }

    node_t *node(int key) { return &find(key).node; }

    // The tests' verifier (rbverify.h) on this tree: "" when it is sound.
    std::string verify() const { return rbverify::verify_tree(&root, cmp_int).error; }
};

} // namespace rbtest

#endif
