/* SPDX-License-Identifier: MIT */
// rbverify.h - the tests' own verifier of a tree's structure, used after
// every change by the tests and the fuzzer.  verify_tree() returns an empty
// error for a sound tree, else a description of the first rule broken.
// Written apart from the library's validator (kovra_redblack_check of
// kovra_redblack_util.h) so that neither vouches for itself; neither is a
// check (a row of the table of checks, which ends the process).
#ifndef KOVRA_TESTS_RBVERIFY_H
#define KOVRA_TESTS_RBVERIFY_H

#include <kovra_redblack.h>

#include <cstring>
#include <string>

namespace rbverify {

inline const void *key_address(const kovra_redblack_root_t *root, const kovra_redblack_node_t *n)
{
    const char *area = reinterpret_cast<const char *>(n + 1);
    if (root->key_is_ptr) {
        const char *p;
        std::memcpy(&p, area, sizeof p);
        return p + root->key_offset;
    }
    return area + root->key_offset;
}

struct result {
    std::string error; // empty when the tree is valid
    size_t count = 0;  // real nodes
    int black_height = 0;
    explicit operator bool() const { return error.empty(); }
};

namespace detail {
struct walker {
    const kovra_redblack_root_t *root;
    kovra_redblack_compare_fn cmp;
    const kovra_redblack_node_t *prev = nullptr;
    size_t count = 0;
    size_t limit;
    std::string error;

    // Returns the black height of the subtree, or -1 on error.
    int visit(const kovra_redblack_node_t *n, const kovra_redblack_node_t *parent, int depth)
    {
        const kovra_redblack_node_t *nil = &root->nil;
        if (n == nil)
            return 1;
        if (n == nullptr) {
            error = "NULL child link";
            return -1;
        }
        if (++count > limit || depth > 128) {
            error = "cycle or runaway depth";
            return -1;
        }
        if (n->rb_parent != parent) {
            error = "rb_parent does not point back";
            return -1;
        }
        if (n->rb_color != 0 && n->rb_color != 1) {
            error = "colour byte neither 0 nor 1";
            return -1;
        }
        if (n->rb_color == 1 &&
            ((n->rb_left != nil && n->rb_left->rb_color == 1) ||
             (n->rb_right != nil && n->rb_right->rb_color == 1))) {
            error = "red node with a red child";
            return -1;
        }
        int lh = visit(n->rb_left, n, depth + 1);
        if (lh < 0)
            return -1;
        if (prev && cmp && cmp(key_address(root, n), key_address(root, prev)) < 0) {
            error = "keys decrease from left to right";
            return -1;
        }
        prev = n;
        int rh = visit(n->rb_right, n, depth + 1);
        if (rh < 0)
            return -1;
        if (lh != rh) {
            error = "unequal black heights";
            return -1;
        }
        return lh + (n->rb_color == 0 ? 1 : 0);
    }
};
} // namespace detail

// cmp may be NULL to skip the order rule.  limit bounds the walk on a
// damaged (cyclic) tree.
inline result verify_tree(const kovra_redblack_root_t *root, kovra_redblack_compare_fn cmp,
                          size_t limit = size_t(1) << 26)
{
    result r;
    const kovra_redblack_node_t *nil = &root->nil;
    if (nil->rb_left != nil || nil->rb_right != nil) {
        r.error = "sentinel child links changed";
        return r;
    }
    if (nil->rb_color != 0) {
        r.error = "sentinel not black";
        return r;
    }
    if (root->root == nullptr) {
        r.error = "top pointer NULL";
        return r;
    }
    if (root->root != nil) {
        if (root->root->rb_parent != nullptr) {
            r.error = "top node has a parent";
            return r;
        }
        if (root->root->rb_color != 0) {
            r.error = "top node not black";
            return r;
        }
    }
    detail::walker w{root, cmp, nullptr, 0, limit, {}};
    int h = w.visit(root->root, nullptr, 0);
    r.error = w.error;
    r.count = w.count;
    r.black_height = h;
    return r;
}

} // namespace rbverify

#endif
