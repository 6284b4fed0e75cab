// SPDX-License-Identifier: MIT
// ranges_test.cpp - the C++ face under C++20: trees are bidirectional ranges
// (const ones too, counted ones too), so std::ranges algorithms take them as
// they are; only counted ones are sized ranges, since that concept promises
// size() in O(1).  (Views are left out here: clang 14 cannot compile libstdc++
// 12's views over any range, std::vector included.)
#include <kovra_redblack.hpp>

#include "cxx_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <ranges>
#include <vector>

namespace {

struct rec {
    kovra_redblack_node_t hook;
    std::int32_t key;
};

using tree = kovra::rbtree<rec, &rec::hook, &rec::key>;
using counted = kovra::rbtree<rec, &rec::hook, &rec::key, std::less<>, kovra::allow_dups,
                              kovra::constant_time_size>;

static_assert(std::bidirectional_iterator<tree::iterator>);
static_assert(std::bidirectional_iterator<tree::const_iterator>);
static_assert(std::ranges::bidirectional_range<tree>);
static_assert(std::ranges::bidirectional_range<const tree>);
static_assert(std::ranges::bidirectional_range<counted>);
static_assert(std::ranges::common_range<tree>);
static_assert(std::same_as<std::ranges::range_reference_t<tree>, rec &>);
static_assert(std::same_as<std::ranges::range_reference_t<const tree>, const rec &>);
static_assert(!std::ranges::sized_range<tree> && !std::ranges::sized_range<const tree>);
static_assert(std::ranges::sized_range<counted> && std::ranges::sized_range<const counted>);
// The O(n) size() stays callable all the same.
static_assert(std::same_as<decltype(std::declval<const tree &>().size()), std::size_t>);

// Under C++20 a record with a safe hook is laid out when compiling too.
struct safe_rec {
    kovra::safe_hook hook;
    std::int32_t key;
};
using safe_tree = kovra::rbtree<safe_rec, &safe_rec::hook, &safe_rec::key>;
static_assert(!std::ranges::sized_range<safe_tree> && std::ranges::bidirectional_range<safe_tree>);

} // namespace

int main()
{
    std::vector<rec> recs(10);
    counted t;
    for (int i = 0; i < 10; i++) {
        recs[std::size_t(i)].key = (i * 7) % 10;
        t.insert(recs[std::size_t(i)]);
    }
    std::vector<std::int32_t> up;
    std::ranges::transform(t, std::back_inserter(up), &rec::key);
    CHECK((up == std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::vector<rec> down(3);
    std::ranges::reverse_copy(std::ranges::next(std::ranges::begin(t), 7), std::ranges::end(t),
                              down.begin());
    CHECK(down[0].key == 9 && down[1].key == 8 && down[2].key == 7);
    const counted &ct = t;
    CHECK(std::ranges::is_sorted(ct, {}, &rec::key));
    CHECK(std::ranges::find(ct, 4, &rec::key)->key == 4);
    CHECK(std::ranges::distance(ct) == 10 && t.size() == 10 && std::ranges::size(ct) == 10);
    t.clear();
    tree plain;
    for (rec &r : recs)
        plain.insert(r);
    // Not sized: ranges::distance steps through it, as it must.
    CHECK(std::ranges::distance(plain) == 10 && plain.size() == 10);
    plain.clear();
    safe_rec s[3] = {};
    safe_tree st;
    for (int i = 0; i < 3; i++) {
        s[i].key = 3 - i;
        CHECK(st.insert(s[i]));
    }
    CHECK(std::ranges::is_sorted(st, {}, &safe_rec::key) && st.size() == 3);
    st.clear();
    t.clear();
    return cxx_support::finish("face_ranges_test");
}
