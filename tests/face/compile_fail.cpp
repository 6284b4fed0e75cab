// SPDX-License-Identifier: MIT
// compile_fail.cpp - misuse of the C++ face that the compiler refuses.
// The face.compile_fail.* tests compile this with -DKOVRA_CASE=<name>
// and expect the compile to fail with the face's own message; with no case
// it must compile, so the cases fail for their own reason only.
#include <kovra_redblack.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>

namespace {

struct fits {
    kovra_redblack_node_t hook;
    char gap[255];
    char key; // 255 bytes after the header: the farthest that fits
};
struct key_before_header {
    std::int32_t key;
    kovra_redblack_node_t hook;
};
struct key_too_far {
    kovra_redblack_node_t hook;
    char gap[256];
    char key;
};
struct safe_key_before_header {
    std::int32_t key;
    kovra::safe_hook hook;
};

// Members in base classes that the face refuses.
struct hook_holder {
    kovra_redblack_node_t hook;
    std::int32_t key;
};
struct in_virtual_base : virtual hook_holder {
    int own;
};
struct twice_a : hook_holder {};
struct twice_b : hook_holder {};
struct in_ambiguous_base : twice_a, twice_b {
    int own;
};
struct in_private_base : private hook_holder {};
struct key_base {
    std::int32_t key;
};
struct key_base_before_header : key_base {
    kovra_redblack_node_t hook;
};
struct far_hook_base {
    kovra_redblack_node_t hook;
    char gap[256];
};
struct key_too_far_after_base : far_hook_base {
    char key;
};
struct unrelated {
    kovra_redblack_node_t hook;
    std::int32_t key;
};
struct by_key {
    std::int32_t operator()(const fits &f) const noexcept { return f.key; }
};
struct with_state {
    int bias;
    std::int32_t operator()(const fits &f) const noexcept { return f.key + bias; }
};
// A record with the data of the ready-made augmentations.
struct augmented {
    kovra_redblack_node_t hook;
    int lo;
    int hi, max_hi;
    unsigned size;
};
using sized_tree = kovra::rbtree<augmented, &augmented::hook, &augmented::lo, std::less<>,
                                 kovra::allow_dups, kovra::linear_size,
                                 kovra::subtree_size<&augmented::size>>;

// A single-pass range of records: counting it would consume it.
struct one_pass {
    using iterator_category = std::input_iterator_tag;
    using value_type = fits;
    using difference_type = std::ptrdiff_t;
    using pointer = fits *;
    using reference = fits &;
    fits *at;
    fits &operator*() const { return *at; }
    one_pass &operator++()
    {
        ++at;
        return *this;
    }
    bool operator==(const one_pass &o) const { return at == o.at; }
    bool operator!=(const one_pass &o) const { return at != o.at; }
};

// Every member whose comparator, iterator or callback may throw: with
// exceptions (face.compile_fail.none_*) and without them
// (face.compile_fail.none_no_exceptions) alike.
struct loud_less {
    bool operator()(char a, char b) const { return a < b; }
};
struct safe_fits {
    kovra::safe_hook hook;
    char key;
};
template <class Tree, class R> void may_throw(R (&r)[3])
{
    Tree t, other;
    auto keep = [](R &) {};
    (void)t.insert(r[0]);
    (void)t.insert_newest_first(r[1]);
    (void)t.insert_unique(r[1]);
    (void)t.insert(t.cend(), r[2]);
    t.push_back(r[2]);
    t.push_front(r[2]);
    (void)t.replace_node(r[0], r[2]);
    (void)t.find('a'), (void)t.lower_bound('a'), (void)t.upper_bound('a'), (void)t.floor('a');
    (void)t.count('a'), (void)t.contains('a'), (void)t.equal_range('a');
    typename Tree::insert_commit_data data;
    if (t.insert_check('b', data).second)
        t.insert_commit(r[2], data);
    t.merge(other);
    t.for_each(keep);
    (void)t.for_each_backwards_while([](const R &) { return true; });
    (void)t.erase('a');
    (void)t.erase_and_dispose('b', keep);
    (void)t.erase_and_dispose(t.begin(), keep);
    (void)t.erase_and_dispose(t.cbegin(), t.cend(), keep);
    t.clear_and_dispose(keep);
    t.build_sorted(std::begin(r), std::end(r));
    t.clear();
    (void)t.insert(std::begin(r), std::end(r));
    t.clear();
}

} // namespace

int main()
{
    {
        fits f[3] = {};
        safe_fits s[3] = {};
        may_throw<kovra::rbtree<fits, &fits::hook, &fits::key, loud_less>>(f);
        may_throw<kovra::rbtree<safe_fits, &safe_fits::hook, &safe_fits::key, loud_less,
                                kovra::allow_dups, kovra::constant_time_size>>(s);
    }
    kovra::rbtree<fits, &fits::hook, &fits::key> ok;
    ok.for_each([](fits &) {});
    bool all = ok.for_each_while([](const fits &) { return true; });
    sized_tree sized;
    all = all && sized.c_read_root() != nullptr && sized.nth(0) == sized.end();
#if defined(KOVRA_CASE_key_before_header)
    kovra::rbtree<key_before_header, &key_before_header::hook, &key_before_header::key> t;
#elif defined(KOVRA_CASE_key_too_far)
    kovra::rbtree<key_too_far, &key_too_far::hook, &key_too_far::key> t;
#elif defined(KOVRA_CASE_safe_key_before_header) // C++20: a safe hook's record too
    kovra::rbtree<safe_key_before_header, &safe_key_before_header::hook,
                  &safe_key_before_header::key>
        t;
#elif defined(KOVRA_CASE_virtual_base)
    kovra::rbtree<in_virtual_base, &hook_holder::hook, &in_virtual_base::own> t;
#elif defined(KOVRA_CASE_ambiguous_base)
    kovra::rbtree<in_ambiguous_base, &hook_holder::hook, &in_ambiguous_base::own> t;
#elif defined(KOVRA_CASE_private_base)
    kovra::rbtree<in_private_base, &hook_holder::hook, &hook_holder::key> t;
#elif defined(KOVRA_CASE_key_base_before_header)
    kovra::rbtree<key_base_before_header, &key_base_before_header::hook, &key_base::key> t;
#elif defined(KOVRA_CASE_key_too_far_after_base)
    kovra::rbtree<key_too_far_after_base, &far_hook_base::hook, &key_too_far_after_base::key> t;
#elif defined(KOVRA_CASE_node_not_a_header)
    kovra::rbtree<fits, &fits::gap, &fits::key> t;
#elif defined(KOVRA_CASE_unrelated_member)
    kovra::rbtree<fits, &unrelated::hook, &fits::key> t;
#elif defined(KOVRA_CASE_unrelated_key)
    kovra::rbtree<fits, &fits::hook, &unrelated::key> t;
#elif defined(KOVRA_CASE_computed_key_c_root) // the C calls cannot find such a key
    kovra::rbtree<fits, &fits::hook, kovra::key_from<by_key>> t;
    t.c_root();
#elif defined(KOVRA_CASE_key_from_with_state)
    kovra::rbtree<fits, &fits::hook, kovra::key_from<with_state>> t;
#elif defined(KOVRA_CASE_for_each_int) // a C walk callback's stop rule
    ok.for_each([](fits &) { return 0; });
#elif defined(KOVRA_CASE_for_each_while_int)
    ok.for_each_while([](fits &) { return 0; });
#elif defined(KOVRA_CASE_build_sorted_input) // counted, then read again
    fits one{};
    ok.build_sorted(one_pass{&one}, one_pass{&one + 1});
#elif defined(KOVRA_CASE_find_many_input) // a group's keys are read again
    std::istringstream in("a b");
    decltype(ok)::iterator found[2];
    ok.find_many(std::istream_iterator<char>(in), std::istream_iterator<char>(), found);
#elif defined(KOVRA_CASE_c_root_augmented) // C calls that change it would leave it stale
    kovra_redblack_node_t *top = sized.c_root()->root;
    (void)top;
#elif defined(KOVRA_CASE_nth_unaugmented)
    ok.nth(0);
#elif defined(KOVRA_CASE_overlap_without_intervals)
    sized.first_overlap(1, 2);
#endif
    // Computed keys compile, with the read-only C root.
    kovra::rbtree<fits, &fits::hook, kovra::key_from<by_key>> computed;
    return all && ok.empty() && computed.c_read_root() != nullptr ? 0 : 1;
}
