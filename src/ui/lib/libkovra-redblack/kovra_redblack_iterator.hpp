// SPDX-License-Identifier: MIT
// kovra_redblack_iterator.hpp - part of the C++ face (kovra_redblack.hpp):
// the iterators and their steps.
//
// A part, not a header of its own: kovra_redblack.hpp includes it after
// the class kovra::rbtree, whose member class template basic_iterator it
// defines, and a program includes only kovra_redblack.hpp.  The steps
// depend on no tree type: they follow node headers and find the root
// record from the sentinel.
#ifndef KOVRA_REDBLACK_ITERATOR_HPP
#define KOVRA_REDBLACK_ITERATOR_HPP

#ifndef KOVRA_REDBLACK_HPP
#error "kovra_redblack_iterator.hpp is a part of kovra_redblack.hpp: include that"
#endif

namespace kovra {
namespace detail {

// The root record that holds the sentinel nil.
inline root_t *root_of_sentinel(node_t *nil) noexcept
{
    return reinterpret_cast<root_t *>(reinterpret_cast<unsigned char *>(nil) -
                                      offsetof(root_t, nil));
}
// The iterators' steps.  Only a sentinel links to itself (its rb_left
// and rb_right both), so a step tells the end of its tree from the links
// it loads anyway, and reaches the tree's root record from that
// sentinel, never from the tree object.  The descents count their
// levels; a climb stops at a parent that holds its child on the other
// side, or at the top, which the root record names.
inline node_t *iterator_next(node_t *node) noexcept
{
    KOVRA_REDBLACK_CHECK(node->rb_right != NULL, CHECK_NEXT_NULL_LINK);
    node_t *right = node->rb_right;
    // From end() no step is defined; a forward pass that reaches another
    // tree's sentinel (a damaged tree) stops here on its next step.
    KOVRA_REDBLACK_CHECK(right != node, CHECK_FACE_STEP_PAST_END);
    if (right->rb_left != right) {
        node_t *at = right;
        node_t *left = right->rb_left;
        for (unsigned levels = 0; left->rb_left != left; at = left, left = left->rb_left)
            rb_check_level<CHECK_MIN_LEVELS>(++levels);
        return at;
    }
    node_t *c = node;
    node_t *g = node->rb_parent;
    while (g != nullptr && c == g->rb_right) {
        c = g;
        g = g->rb_parent;
    }
    if (g == nullptr) {
        // Past the last record: right is the sentinel, end().
        const root_t *root = root_of_sentinel(right);
        KOVRA_REDBLACK_CHECK(c == node || c == root->root, CHECK_SUCC_LEAVES_TOP);
        return right;
    }
    KOVRA_REDBLACK_CHECK(g->rb_left == c, CHECK_SUCC_PARENT_LINK);
    return g;
}
inline node_t *iterator_prev(node_t *node) noexcept
{
    KOVRA_REDBLACK_CHECK(node->rb_left != NULL, CHECK_PREV_NULL_LINK);
    node_t *left = node->rb_left;
    if (left == node) {
        // end(): back to the last record; an empty tree's end() stays.
        root_t *root = root_of_sentinel(node);
        return root->root == node ? node : rb_maximum(root, root->root);
    }
    if (left->rb_right != left) {
        node_t *at = left;
        node_t *right = left->rb_right;
        for (unsigned levels = 0; right->rb_right != right; at = right, right = right->rb_right)
            rb_check_level<CHECK_MAX_LEVELS>(++levels);
        return at;
    }
    node_t *c = node;
    node_t *g = node->rb_parent;
    while (g != nullptr && c == g->rb_left) {
        c = g;
        g = g->rb_parent;
    }
    if (g == nullptr) {
        // Before the first record: left is the sentinel, end().
        const root_t *root = root_of_sentinel(left);
        KOVRA_REDBLACK_CHECK(c == node || c == root->root, CHECK_PRED_LEAVES_TOP);
        return left;
    }
    KOVRA_REDBLACK_CHECK(g->rb_right == c, CHECK_PRED_PARENT_LINK);
    return g;
}

} // namespace detail

// A bidirectional iterator of the tree: its record's header, or the tree's
// sentinel for end(), and nothing of the tree object (see "Moves, swaps
// and iterators" in kovra_redblack.hpp).
template <class T, auto Node, auto Key, class Compare, dup_policy Dups, size_policy Size,
          class Augment>
template <bool Const>
class rbtree<T, Node, Key, Compare, Dups, Size, Augment>::basic_iterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T *, T *>;
    using reference = std::conditional_t<Const, const T &, T &>;

    basic_iterator() noexcept = default;
    // iterator -> const_iterator
    template <bool C = Const, std::enable_if_t<C, int> = 0>
    basic_iterator(const basic_iterator<false> &other) noexcept : node_(other.node_)
    {}

    reference operator*() const noexcept { return *record_of(node_); }
    pointer operator->() const noexcept { return record_of(node_); }

    // A step reads only links: the tree object is reached, where it is
    // needed at all, from the sentinel the links lead to.  Stepping on from
    // end() gives the first record, stepping back from it the last.
    basic_iterator &operator++() noexcept
    {
        node_ = detail::iterator_next(node_);
        return *this;
    }
    basic_iterator operator++(int) noexcept
    {
        basic_iterator old = *this;
        ++*this;
        return old;
    }
    basic_iterator &operator--() noexcept
    {
        node_ = detail::iterator_prev(node_);
        return *this;
    }
    basic_iterator operator--(int) noexcept
    {
        basic_iterator old = *this;
        --*this;
        return old;
    }

    friend bool operator==(const basic_iterator &a, const basic_iterator &b) noexcept
    {
        return a.node_ == b.node_;
    }
    friend bool operator!=(const basic_iterator &a, const basic_iterator &b) noexcept
    {
        return a.node_ != b.node_;
    }

private:
    friend class rbtree;
    friend class basic_iterator<!Const>;
    explicit basic_iterator(node_t *node) noexcept : node_(node) {}

    // The header of the record, or the tree's sentinel for end().
    node_t *node_ = nullptr;
};

} // namespace kovra

#endif // KOVRA_REDBLACK_ITERATOR_HPP
