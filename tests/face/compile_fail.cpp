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

} // namespace

int main()
{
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
#elif defined(KOVRA_CASE_for_each_int) // a C walk callback's stop rule
    ok.for_each([](fits &) { return 0; });
#elif defined(KOVRA_CASE_for_each_while_int)
    ok.for_each_while([](fits &) { return 0; });
#elif defined(KOVRA_CASE_build_sorted_input) // counted, then read again
    fits one{};
    ok.build_sorted(one_pass{&one}, one_pass{&one + 1});
#elif defined(KOVRA_CASE_c_root_augmented) // C calls that change it would leave it stale
    kovra_redblack_node_t *top = sized.c_root()->root;
    (void)top;
#elif defined(KOVRA_CASE_nth_unaugmented)
    ok.nth(0);
#elif defined(KOVRA_CASE_overlap_without_intervals)
    sized.first_overlap(1, 2);
#endif
    return all && ok.empty() ? 0 : 1;
}
