// SPDX-License-Identifier: MIT
// kovra_redblack_ends.hpp - part of the C++ face (kovra_redblack.hpp): the
// tree's first and last records, kept.
//
// A part, not a header of its own: kovra_redblack.hpp includes it, and a
// program includes only that.  The tree holds one tree_ends beside its root
// record, as a cached root keeps its leftmost node, so that begin(), the
// pushes and the hints at either end need no walk down an edge.
#ifndef KOVRA_REDBLACK_ENDS_HPP
#define KOVRA_REDBLACK_ENDS_HPP

#ifndef KOVRA_REDBLACK_HPP
#error "kovra_redblack_ends.hpp is a part of kovra_redblack.hpp: include that"
#endif

namespace kovra::detail {

// The headers of the first and the last record, both NULL when the tree is
// empty, kept by every change made through the face.  first_ holding the
// tree's sentinel means they are not kept (c_root() gave the tree to C
// calls, which change it unseen) and are walked to instead; no record's
// header is the sentinel.  last_ is NULL whenever they are not kept, so a
// last_ that names a record can be trusted without asking kept().
// Every operation takes the tree's root record, whose sentinel tells kept
// from walked; the pair holds nothing else.
struct tree_ends {
    kovra_redblack_node_t *first_ = nullptr;
    kovra_redblack_node_t *last_ = nullptr;

    bool kept(const kovra_redblack_root_t *root) const noexcept { return first_ != &root->nil; }
    // From now on walked to, for good.
    void stop_keeping(kovra_redblack_root_t *root) noexcept
    {
        first_ = &root->nil;
        last_ = nullptr;
    }
    // The first (last) record's header, NULL for an empty tree: the one
    // kept, else the end of a walk down the edge, O(log n).
    kovra_redblack_node_t *first(kovra_redblack_root_t *root) const noexcept
    {
        if (kept(root))
            return first_;
        return root->root == &root->nil ? nullptr : rb_minimum(root, root->root);
    }
    kovra_redblack_node_t *last(kovra_redblack_root_t *root) const noexcept
    {
        if (kept(root))
            return last_;
        return root->root == &root->nil ? nullptr : rb_maximum(root, root->root);
    }
    // The kept end on one side: last_ (back) or first_.  Only while kept.
    kovra_redblack_node_t *&at(bool back) noexcept { return back ? last_ : first_; }
    // Where a tree that keeps its ends starts keeping new ones (after a
    // build, a move, a swap); one that does not, stays so.
    void keep(const kovra_redblack_root_t *root, kovra_redblack_node_t *first,
              kovra_redblack_node_t *last) noexcept
    {
        if (kept(root)) {
            first_ = first;
            last_ = last;
        }
    }
    // node is about to be attached as parent's child on side `right`
    // (parent NULL: as the only record).  A new end lies outside the old
    // one, where that has no child.
    void note_attached(const kovra_redblack_root_t *root, kovra_redblack_node_t *node,
                       kovra_redblack_node_t *parent, bool right) noexcept
    {
        if (!kept(root))
            return;
        if (parent == nullptr) {
            first_ = last_ = node;
        } else if (parent == last_ && right) {
            last_ = node;
        } else if (parent == first_ && !right) {
            first_ = node;
        }
    }
    // node, a record of this tree, is about to be erased: an end record's
    // neighbour inward becomes the end, one step away (it has no child on
    // the outer side).  Inlined, as a part of the erasure's own path.  The
    // ends are compared first: while they are not kept neither names a
    // record (the sentinel and NULL), so kept() is asked only at an end.
    [[gnu::always_inline]] void note_erased(kovra_redblack_root_t *root, kovra_redblack_node_t *node) noexcept
    {
        if ((node == first_ || node == last_) && kept(root)) {
            if (first_ == last_) {
                first_ = last_ = nullptr;
            } else if (node == first_) {
                first_ = rb_successor_or(root, node, nullptr);
            } else {
                last_ = rb_predecessor_or(root, node, nullptr);
            }
        }
    }
    // with has taken old's place in the tree.
    [[gnu::always_inline]] void note_replaced(kovra_redblack_node_t *old, kovra_redblack_node_t *with) noexcept
    {
        if (first_ == old)
            first_ = with;
        if (last_ == old)
            last_ = with;
    }
};

} // namespace kovra::detail

#endif // KOVRA_REDBLACK_ENDS_HPP
