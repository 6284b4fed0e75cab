// SPDX-License-Identifier: MIT
// compile_fail.cpp - misuse of the C++ face that the compiler refuses.
// The face.compile_fail.* tests compile this with -DKOVRA_CASE=<name>
// and expect the compile to fail with the face's own message; with no case
// it must compile, so the cases fail for their own reason only.
#include <kovra_redblack.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>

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

} // namespace

int main()
{
    kovra::rbtree<fits, &fits::hook, &fits::key> ok;
    ok.for_each([](fits &) {});
    bool all = ok.for_each_while([](const fits &) { return true; });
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
#endif
    // Computed keys compile, with the read-only C root.
    kovra::rbtree<fits, &fits::hook, kovra::key_from<by_key>> computed;
    return all && ok.empty() && computed.c_read_root() != nullptr ? 0 : 1;
}
