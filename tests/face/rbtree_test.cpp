// SPDX-License-Identifier: MIT
// rbtree_test.cpp - the typed C++ face (kovra_redblack.hpp) against
// std::multiset on random operation sequences, plus its layout arithmetic,
// heterogeneous lookups, iterator properties and bulk release.  Built as
// C++17 with -Wall -Wextra -pedantic -Werror under g++ and clang++.
//
// KOVRA_SEED=<n> replays one seed; a failure prints the seed and step.
#include <kovra_redblack.hpp>

#include "cxx_support.h"

#include "support/rbverify.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cxx_support::dies_saying;
using cxx_support::where;

// The header is not the first member and the key does not follow it
// directly, so both offsets matter.  Hook is the plain header or the safe
// hook.
template <class Hook> struct basic_item {
    std::uint64_t stamp; // insertion order, to see newest-first
    Hook hook;
    std::uint16_t pad;
    std::int32_t key;
    bool linked; // what the model believes
    // Augmented trees' data: the subtree's size, its largest interval end
    // (the interval being [key, hi)) and its sum of keys.
    std::uint32_t size;
    std::int32_t hi, max_hi;
    std::int64_t sum;
};
using item = basic_item<kovra_redblack_node_t>;
using safe_item = basic_item<kovra::safe_hook>;

// Which ready-made augmentation a tree has, if any (records without their
// data members name none).
template <class A> struct is_subtree_size : std::false_type {};
template <auto M> struct is_subtree_size<kovra::subtree_size<M>> : std::true_type {};
template <class A> struct is_interval_max_hi : std::false_type {};
template <auto L, auto H, auto M, class C>
struct is_interval_max_hi<kovra::interval_max_hi<L, H, M, C>> : std::true_type {};

// A user's own augmentation: the sum of the subtree's keys.
template <class Item> struct key_sum {
    static constexpr auto data = &Item::sum;
    static std::int64_t compute(const Item &r, const Item *left, const Item *right) noexcept
    {
        return r.key + (left ? left->sum : 0) + (right ? right->sum : 0);
    }
};
using order_multi_tree =
    kovra::rbtree<item, &item::hook, &item::key, std::less<>, kovra::allow_dups,
                  kovra::constant_time_size, kovra::subtree_size<&item::size>>;
using order_safe_unique_tree =
    kovra::rbtree<safe_item, &safe_item::hook, &safe_item::key, std::less<>, kovra::unique_keys,
                  kovra::linear_size, kovra::subtree_size<&safe_item::size>>;
using interval_multi_tree =
    kovra::rbtree<item, &item::hook, &item::key, std::less<>, kovra::allow_dups, kovra::linear_size,
                  kovra::interval_max_hi<&item::key, &item::hi, &item::max_hi>>;
using sum_unique_tree = kovra::rbtree<item, &item::hook, &item::key, std::less<>,
                                      kovra::unique_keys, kovra::linear_size, key_sum<item>>;

using unique_tree = kovra::rbtree<item, &item::hook, &item::key>;
using multi_tree = kovra::rbtree<item, &item::hook, &item::key, std::less<>, kovra::allow_dups>;
using counted_unique_tree = kovra::rbtree<item, &item::hook, &item::key, std::less<>,
                                          kovra::unique_keys, kovra::constant_time_size>;
using counted_multi_tree = kovra::rbtree<item, &item::hook, &item::key, std::less<>,
                                         kovra::allow_dups, kovra::constant_time_size>;
using safe_unique_tree = kovra::rbtree<safe_item, &safe_item::hook, &safe_item::key>;
using safe_multi_tree = kovra::rbtree<safe_item, &safe_item::hook, &safe_item::key, std::less<>,
                                      kovra::allow_dups, kovra::constant_time_size>;

// Layouts with the header, the key or both in base classes, base hooks and
// computed keys, each with the same fields as basic_item (hook, key, stamp,
// linked) so that the differential drives them alike.  A first base that is
// not empty puts the bases' members at an offset of their own.
struct prefix {
    std::uint64_t stamp; // insertion order, as in basic_item
};
struct hook_part {
    kovra_redblack_node_t hook;
};
struct key_part {
    std::uint16_t pad;
    std::int32_t key;
};
struct hook_and_key_part {
    kovra_redblack_node_t hook;
    std::uint16_t pad;
    std::int32_t key;
};
// The header in a base, the key a member of the record.
struct hook_in_base : prefix, hook_part {
    std::int32_t key;
    bool linked;
};
// The header in one base, the key in the next.
struct key_in_base : prefix, hook_part, key_part {
    bool linked;
};
// Both in one base.
struct both_in_base : prefix, hook_and_key_part {
    bool linked;
};
// A record that derives from the hook.
template <class Hook> struct base_hooked : prefix, Hook {
    std::int32_t key;
    bool linked;
};
struct diff_tag {};
using plain_base_hooked = base_hooked<kovra::base_hook<diff_tag>>;
using safe_base_hooked = base_hooked<kovra::safe_base_hook<>>;
// Computed keys: a reference to the stored key, and a value made from it.
struct ref_keyed : item {};
struct key_ref {
    const std::int32_t &operator()(const ref_keyed &r) const noexcept { return r.key; }
};
struct key_wide {
    std::int64_t operator()(const safe_base_hooked &r) const noexcept { return r.key; }
};

// The tree arguments a record's differential trees share, for the source
// tree of a merge: the header and the key.
template <class Item> struct layout_of {
    static constexpr auto node = &Item::hook;
    static constexpr auto key = &Item::key;
};
template <> struct layout_of<ref_keyed> {
    static constexpr auto node = &ref_keyed::hook;
    static constexpr auto key = kovra::key_from<key_ref>;
};
template <> struct layout_of<safe_base_hooked> {
    static constexpr auto node = &safe_base_hooked::hook;
    static constexpr auto key = kovra::key_from<key_wide>;
};

using hook_in_base_tree = kovra::rbtree<hook_in_base, &hook_in_base::hook, &hook_in_base::key>;
using key_in_base_tree = kovra::rbtree<key_in_base, &key_in_base::hook, &key_in_base::key,
                                       std::less<>, kovra::allow_dups>;
using both_in_base_tree = kovra::rbtree<both_in_base, &hook_and_key_part::hook,
                                        &hook_and_key_part::key, std::less<>, kovra::unique_keys,
                                        kovra::constant_time_size>;
using base_hook_tree = kovra::rbtree<plain_base_hooked, &kovra::base_hook<diff_tag>::hook,
                                     &plain_base_hooked::key, std::less<>, kovra::allow_dups>;
using computed_ref_tree = kovra::rbtree<ref_keyed, &ref_keyed::hook, kovra::key_from<key_ref>,
                                        std::less<>, kovra::allow_dups>;
using safe_computed_value_tree =
    kovra::rbtree<safe_base_hooked, &kovra::safe_base_hook<>::hook, kovra::key_from<key_wide>>;
// A member named through the record is a member of the base that declares
// it: &hook_in_base::hook is &hook_part::hook.
static_assert(std::is_same_v<decltype(&hook_in_base::hook), kovra_redblack_node_t hook_part::*>);
static_assert(std::is_same_v<computed_ref_tree::key_type, std::int32_t> &&
              std::is_same_v<safe_computed_value_tree::key_type, std::int64_t>);
static_assert(computed_ref_tree::computed_key && !unique_tree::computed_key &&
              safe_computed_value_tree::safe_hooks);
static_assert(sizeof(kovra::safe_base_hook<>) == sizeof(kovra_redblack_node_t) &&
              sizeof(kovra::base_hook<>) == sizeof(kovra_redblack_node_t));

int cmp_key(const void *a, const void *b)
{
    std::int32_t x = *static_cast<const std::int32_t *>(a),
                 y = *static_cast<const std::int32_t *>(b);
    return (x > y) - (x < y);
}
// The verifier's order check reads the key where the library would; a
// computed key is not there, and the differential checks its order itself.
template <class Tree> constexpr kovra_redblack_compare_fn verify_cmp =
    Tree::computed_key ? nullptr : cmp_key;

// ---- compile-time properties ------------------------------------------------

static_assert(!std::is_copy_constructible_v<unique_tree> &&
              std::is_nothrow_move_constructible_v<unique_tree>);
static_assert(!std::is_copy_assignable_v<unique_tree> &&
              std::is_nothrow_move_assignable_v<unique_tree> &&
              std::is_nothrow_swappable_v<unique_tree>);
static_assert(std::is_same_v<std::iterator_traits<unique_tree::iterator>::iterator_category,
                             std::bidirectional_iterator_tag>);
static_assert(std::is_same_v<unique_tree::iterator::reference, item &>);
static_assert(std::is_same_v<unique_tree::const_iterator::reference, const item &>);
static_assert(std::is_convertible_v<unique_tree::iterator, unique_tree::const_iterator>);
static_assert(!std::is_convertible_v<unique_tree::const_iterator, unique_tree::iterator>);
static_assert(std::is_same_v<unique_tree::key_type, std::int32_t>);
static_assert(noexcept(std::declval<unique_tree &>().insert(std::declval<item &>())));
static_assert(noexcept(std::declval<unique_tree &>().erase(std::declval<item &>())));
static_assert(noexcept(std::declval<const unique_tree &>().find(1)));
// A disposer that may throw makes the release one that may (see the table
// of exceptions below).
static_assert(
    !noexcept(std::declval<unique_tree &>().clear_and_dispose(std::declval<void (*)(item &)>())));
// Without the count the tree object is the root record and the two ends;
// the count adds one word.
constexpr std::size_t plain_tree_size = sizeof(kovra_redblack_root_t) + 2 * sizeof(void *);
static_assert(sizeof(unique_tree) == plain_tree_size && sizeof(multi_tree) == plain_tree_size);
static_assert(sizeof(counted_unique_tree) == plain_tree_size + sizeof(std::size_t));
// An augmentation costs the tree object nothing.
static_assert(sizeof(order_multi_tree) == sizeof(counted_multi_tree) &&
              sizeof(interval_multi_tree) == plain_tree_size);
static_assert(!unique_tree::counts_size && counted_multi_tree::counts_size);

void test_layout()
{
    where = "(layout)";
    const std::size_t expect =
        offsetof(item, key) - offsetof(item, hook) - sizeof(kovra_redblack_node_t);
    CHECK(unique_tree::key_offset() == expect);
    CHECK(expect == 4);
    unique_tree t;
    CHECK(t.c_root()->key_offset == expect);
    CHECK(t.c_root()->key_is_ptr == 0 && t.c_root()->allow_dups == 0);
    multi_tree m;
    CHECK(m.c_root()->allow_dups == 1);

    item it{};
    CHECK(unique_tree::node_of(it) == &it.hook);
    CHECK(unique_tree::record_of(&it.hook) == &it);

    // The library itself finds the keys where the face said they are.
    item recs[3] = {};
    for (int i = 0; i < 3; i++) {
        recs[i].key = 10 * (i + 1);
        CHECK(t.insert(recs[i]));
    }
    std::int32_t k = 20;
    CHECK(kovra_redblack_get(t.c_root(), &k, cmp_key) == &recs[1].hook);
    CHECK(rbverify::verify_tree(t.c_root(), cmp_key).error.empty());
}

// ---- differential runs ------------------------------------------------------

// Orders as std::less<> does, without being transparent: the type of
// another comparator that a merge's source may have.
struct key_less {
    bool operator()(std::int32_t a, std::int32_t b) const { return a < b; }
};

template <class Tree> struct diff_run {
    using item = typename Tree::value_type;
    // A tree over the same records with the other policies and another
    // comparator type, as a merge's source.
    using other_tree =
        kovra::rbtree<item, layout_of<item>::node, layout_of<item>::key, key_less,
                      Tree::dups_allowed ? kovra::unique_keys : kovra::allow_dups,
                      Tree::counts_size ? kovra::linear_size : kovra::constant_time_size>;
    static constexpr int pool_size = 300;
    static constexpr int key_range = Tree::dups_allowed ? 40 : 400;

    std::mt19937 rng;
    std::vector<item> pool = std::vector<item>(pool_size);
    Tree tree;
    std::multiset<std::int32_t> model;
    std::uint64_t stamp = 0;

    explicit diff_run(unsigned seed) : rng(seed) {}
    // The pool outlives the tree; safe hooks insist that it holds no
    // linked record by then.
    ~diff_run() { tree.clear(); }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::int32_t any_key() { return pick(key_range + 4) - 2; } // misses on both sides

    std::int32_t key_at(typename Tree::const_iterator it) const { return it->key; }

    void check_queries(std::int32_t k)
    {
        const Tree &ct = tree;
        auto f = ct.find(k);
        CHECK((f == ct.end()) == (model.count(k) == 0));
        if (f != ct.end())
            CHECK(f->key == k);
        CHECK(ct.contains(k) == (model.count(k) != 0));
        CHECK(ct.count(k) == model.count(k));

        // lower_bound: the first record not below k, as std::multiset says.
        auto lb = ct.lower_bound(k);
        auto mlb = model.lower_bound(k);
        CHECK((lb == ct.end()) == (mlb == model.end()));
        if (lb != ct.end() && mlb != model.end())
            CHECK(lb->key == *mlb);
        CHECK(lb == ct.begin() || std::prev(lb)->key < k);

        auto ub = ct.upper_bound(k);
        auto mub = model.upper_bound(k);
        CHECK((ub == ct.end()) == (mub == model.end()));
        if (ub != ct.end() && mub != model.end())
            CHECK(ub->key == *mub);
        CHECK(ub == ct.begin() || std::prev(ub)->key <= k);

        // floor: the last record not above k, i.e. the one before upper_bound.
        auto fl = ct.floor(k);
        CHECK((fl == ct.end()) == (mub == model.begin()));
        if (fl != ct.end()) {
            CHECK(fl->key == *std::prev(mub));
            CHECK(std::next(fl) == ub);
        }

        auto [lo, hi] = ct.equal_range(k);
        CHECK(lo == lb && hi == ub);
        // The same answers from <algorithm> over the iterators.
        CHECK(std::lower_bound(ct.begin(), ct.end(), k,
                               [](const item &r, std::int32_t v) { return r.key < v; }) == lb);
    }

    // A batch of keys (present, absent, repeated, past both ends) of any
    // length against the single calls, key by key: the very records.
    void check_batch()
    {
        const int lengths[] = {0, 1, 2, 31, 32, 33, 70};
        std::vector<std::int32_t> keys(static_cast<std::size_t>(
            pick(4) == 0 ? pick(200) : lengths[pick(int(std::size(lengths)))]));
        for (std::int32_t &k : keys)
            k = !model.empty() && pick(2) == 0
                    ? *std::next(model.begin(), pick(int(model.size())))
                    : any_key();
        if (keys.size() > 3)
            keys[1] = keys[0];
        const Tree &ct = tree;
        using cit = typename Tree::const_iterator;
        std::vector<cit> fs, fls, lbs, ubs;
        ct.find_many(keys.begin(), keys.end(), std::back_inserter(fs));
        ct.floor_many(keys.begin(), keys.end(), std::back_inserter(fls));
        ct.lower_bound_many(keys.begin(), keys.end(), std::back_inserter(lbs));
        ct.upper_bound_many(keys.begin(), keys.end(), std::back_inserter(ubs));
        CHECK(fs.size() == keys.size() && fls.size() == keys.size() &&
              lbs.size() == keys.size() && ubs.size() == keys.size());
        for (std::size_t i = 0; i < keys.size() && i < fs.size() && i < ubs.size(); ++i) {
            CHECK(fs[i] == ct.find(keys[i]));
            CHECK(fls[i] == ct.floor(keys[i]));
            CHECK(lbs[i] == ct.lower_bound(keys[i]));
            CHECK(ubs[i] == ct.upper_bound(keys[i]));
        }
        // The non-const forms, into an array, and the per-key form.
        std::vector<typename Tree::iterator> out(keys.size());
        CHECK(tree.find_many(keys.begin(), keys.end(), out.begin()) == out.end());
        CHECK(std::equal(out.begin(), out.end(), fs.begin(), fs.end()));
        std::size_t i = 0;
        tree.lower_bound_each(keys.begin(), keys.end(),
                              [&](const std::int32_t &k, typename Tree::iterator it) {
                                  CHECK(i < keys.size() && &k == &keys[i] && it == lbs[i]);
                                  ++i;
                              });
        CHECK(i == keys.size());
    }

    void check_whole()
    {
        // Read through the read-only root: the tree keeps its ends
        // throughout, so begin(), push_back and the end hints take them.
        CHECK(rbverify::verify_tree(tree.c_read_root(), verify_cmp<Tree>).error.empty());
        CHECK(tree.keeps_ends());
        CHECK(&Tree::container_from_end_iterator(tree.end()) == &tree);
        CHECK(&Tree::container_from_end_iterator(static_cast<const Tree &>(tree).end()) == &tree);
        CHECK(tree.empty() == model.empty());
        CHECK(tree.size() == model.size());
        CHECK(static_cast<std::size_t>(std::distance(tree.begin(), tree.end())) == model.size());
        CHECK(std::equal(tree.begin(), tree.end(), model.begin(), model.end(),
                         [](const item &r, std::int32_t v) { return r.key == v; }));
        CHECK(std::equal(tree.rbegin(), tree.rend(), model.rbegin(), model.rend(),
                         [](const item &r, std::int32_t v) { return r.key == v; }));
        // Equal keys stand in arrival order.
        CHECK(std::adjacent_find(tree.begin(), tree.end(), [](const item &a, const item &b) {
                  return a.key == b.key && a.stamp > b.stamp;
              }) == tree.end());
        // Every record the model counts as linked is reached, and only those.
        std::size_t linked = 0;
        for (const item &r : tree)
            linked += r.linked ? 1 : 0;
        CHECK(linked == model.size());
        CHECK(std::count_if(pool.begin(), pool.end(), [](const item &r) { return r.linked; }) ==
              static_cast<std::ptrdiff_t>(model.size()));
        if constexpr (Tree::safe_hooks)
            for (const item &r : pool)
                CHECK(r.hook.is_linked() == r.linked);

        // Visits with an early stop after `stop` records, both directions.
        std::size_t stop = model.empty() ? 0 : static_cast<std::size_t>(pick(int(model.size())));
        std::vector<std::int32_t> seen;
        bool all = tree.for_each_while([&](const item &r) {
            seen.push_back(r.key);
            return seen.size() <= stop;
        });
        CHECK(all == (stop + 1 > model.size()));
        CHECK(seen.size() == std::min(stop + 1, model.size()));
        CHECK(std::equal(seen.begin(), seen.end(), model.begin()));
        seen.clear();
        all = tree.for_each_backwards_while([&](item &r) {
            seen.push_back(r.key);
            return seen.size() <= stop;
        });
        CHECK(seen.size() == std::min(stop + 1, model.size()));
        CHECK(std::equal(seen.begin(), seen.end(), model.rbegin()));
    }

    // As a bulk release leaves a header: in no tree (a safe hook zeroed).
    bool reads_unlinked(const item &x)
    {
        if constexpr (Tree::safe_hooks)
            return !x.hook.is_linked();
        else
            return Tree::node_of(x)->rb_parent == nullptr &&
                   Tree::node_of(x)->rb_left == &tree.c_read_root()->nil &&
                   Tree::node_of(x)->rb_right == &tree.c_read_root()->nil;
    }
    // Up to n records in no tree, from a random place in the pool.
    std::vector<item *> unlinked_records(int n)
    {
        std::vector<item *> got;
        for (int i = 0, from = pick(pool_size); i < pool_size && int(got.size()) < n; ++i) {
            item &x = pool[std::size_t((from + i) % pool_size)];
            if (!x.linked)
                got.push_back(&x);
        }
        return got;
    }
    // Linking x with key k as insert() would: whether the model takes it.
    bool model_takes(item &x, std::int32_t k)
    {
        set_key(x, k);
        x.stamp = ++stamp;
        bool taken = Tree::dups_allowed || model.count(k) == 0;
        if (taken)
            model.insert(k);
        x.linked = taken;
        return taken;
    }

    // merge() from a tree of type Source filled with records in no tree:
    // what the target refuses (an equal key, with unique keys) stays in
    // the source, in its order.
    template <class Source> void merge_from()
    {
        Source source;
        for (item *x : unlinked_records(pick(30) + 1)) {
            set_key(*x, any_key());
            x->stamp = ++stamp;
            source.insert(*x);
        }
        std::vector<item *> order, stays;
        for (item &x : source)
            order.push_back(&x);
        for (item *x : order)
            if (!model_takes(*x, x->key))
                stays.push_back(x);
        tree.merge(source);
        CHECK(rbverify::verify_tree(tree.c_read_root(), verify_cmp<Tree>).error.empty());
        CHECK(rbverify::verify_tree(source.c_read_root(), verify_cmp<Tree>).error.empty());
        CHECK(source.size() == stays.size());
        CHECK(std::equal(source.begin(), source.end(), stays.begin(), stays.end(),
                         [](const item &a, const item *b) { return &a == b; }));
        // With safe hooks the source's destructor unlinks what stays.
        if constexpr (!Tree::safe_hooks)
            source.clear();
    }

    // The operations added with erase(key), erase_and_dispose, the range
    // insert, insert_check/insert_commit and merge.
    void more_step(int op, item &r)
    {
        auto dispose = [this](item &x) {
            CHECK(x.linked && reads_unlinked(x));
            x.linked = false;
        };
        if (op < 2) { // every record of a key
            std::int32_t k = any_key();
            std::size_t want = model.count(k), got;
            if (op == 0) {
                for (auto it = tree.lower_bound(k); it != tree.end() && it->key == k; ++it)
                    it->linked = false;
                got = tree.erase(k);
            } else {
                got = tree.erase_and_dispose(k, [&](item &x) {
                    CHECK(x.key == k);
                    dispose(x);
                });
            }
            CHECK(got == want && !tree.contains(k));
            model.erase(k);
        } else if (op < 3) { // one record, disposed
            std::int32_t k = any_key();
            auto it = tree.find(k);
            if (it == tree.end())
                return;
            auto after = std::next(it);
            CHECK(tree.erase_and_dispose(it, dispose) == after);
            model.erase(model.find(k));
        } else if (op < 4) { // a key range, disposed
            std::int32_t lo = any_key(), hi = lo + pick(key_range / 8 + 1);
            auto first = tree.lower_bound(lo), last = tree.upper_bound(hi);
            std::size_t handed = 0;
            auto ret = tree.erase_and_dispose(typename Tree::const_iterator(first), last,
                                              [&](item &x) {
                                                  dispose(x);
                                                  ++handed;
                                              });
            CHECK(ret == last);
            auto mlo = model.lower_bound(lo), mhi = model.upper_bound(hi);
            CHECK(handed == std::size_t(std::distance(mlo, mhi)));
            model.erase(mlo, mhi);
        } else if (op < 6) { // a range of records, each as insert() takes it
            std::vector<std::reference_wrapper<item>> run;
            std::size_t want = 0;
            for (item *x : unlinked_records(pick(12) + 1)) {
                run.push_back(*x);
                want += model_takes(*x, any_key()) ? 1 : 0;
            }
            CHECK(tree.insert(run.begin(), run.end()) == want);
            for (item &x : run)
                CHECK(x.linked ? &*tree.iterator_to(x) == &x : reads_unlinked(x));
        } else if (op < 8) { // the key tested first, then the record linked
            if (r.linked)
                return;
            std::int32_t k = any_key();
            typename Tree::insert_commit_data data;
            auto [at, free] = tree.insert_check(k, data);
            CHECK(free == (Tree::dups_allowed || model.count(k) == 0));
            if (!free) {
                CHECK(at != tree.end() && at->key == k && at->linked);
                return;
            }
            CHECK(at == tree.end());
            model_takes(r, k);
            CHECK(&*tree.insert_commit(r, data) == &r);
            CHECK(rbverify::verify_tree(tree.c_read_root(), verify_cmp<Tree>).error.empty());
        } else if (op < 9) {
            merge_from<other_tree>();
        } else {
            merge_from<Tree>();
        }
    }

    void step(int op)
    {
        item &r = pool[std::size_t(pick(pool_size))];
        if (op >= 110) {
            augmented_step(op - 110);
            return;
        }
        if (op >= 100) {
            more_step(op - 100, r);
            return;
        }
        if (op < 45) { // insert, or try to
            if (r.linked)
                return;
            set_key(r, any_key());
            r.stamp = ++stamp;
            bool taken;
            if (pick(3) == 0) { // insert or get existing
                auto [at, added] = tree.insert_unique(r);
                taken = added;
                CHECK(added == (model.count(r.key) == 0));
                if (added) {
                    CHECK(&*at == &r);
                } else { // the first of the equal records
                    CHECK(at != tree.end() && at->key == r.key && at->linked);
                    CHECK(at == tree.begin() || std::prev(at)->key < r.key);
                    CHECK(!kovra_redblack_node_in_tree(tree.c_read_root(), Tree::node_of(r)));
                }
            } else {
                taken = tree.insert(r);
                CHECK(taken == (Tree::dups_allowed || model.count(r.key) == 0));
            }
            if (taken) {
                model.insert(r.key);
                r.linked = true;
                CHECK(&*tree.iterator_to(r) == &r);
            }
        } else if (op < 75) { // erase a record; one not in the tree is a no-op
            bool was = r.linked;
            CHECK(tree.erase(r) == was);
            if (was) {
                model.erase(model.find(r.key));
                r.linked = false;
            }
        } else if (op < 82) { // erase through find(), stepping on
            std::int32_t k = any_key();
            auto it = tree.find(k);
            if (it == tree.end())
                return;
            item *victim = &*it;
            auto after = std::next(it);
            CHECK(tree.erase(it) == after);
            model.erase(model.find(k));
            victim->linked = false;
        } else if (op < 84) { // erase a key range at once
            std::int32_t lo = any_key(), hi = lo + pick(key_range / 8 + 1);
            auto first = tree.lower_bound(lo), last = tree.upper_bound(hi);
            for (auto it = first; it != last; ++it)
                it->linked = false;
            item *after = last == tree.end() ? nullptr : &*last;
            auto ret = tree.erase(typename Tree::const_iterator(first), last);
            CHECK(ret == last && (ret == tree.end() || &*ret == after));
            model.erase(model.lower_bound(lo), model.upper_bound(hi));
        } else if (op < 86) { // erase while stepping: every record with an odd key
            for (auto it = tree.begin(); it != tree.end();) {
                if (it->key % 2 != 0) {
                    it->linked = false;
                    it = tree.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto m = model.begin(); m != model.end();)
                m = *m % 2 != 0 ? model.erase(m) : std::next(m);
        } else if (op < 96) {
            check_queries(any_key());
        } else if (op < 97) {
            check_batch();
        } else if (op < 98) { // iterators follow their records through moves
            if (model.empty())
                return;
            auto it = tree.find(*std::next(model.begin(), pick(int(model.size()))));
            item *at = &*it;
            auto after = std::next(it);
            Tree other(std::move(tree));
            CHECK(tree.empty() && tree.begin() == tree.end());
            if (pick(2) == 0) {
                tree = std::move(other);
            } else {
                tree.swap(other);
                CHECK(other.empty());
            }
            CHECK(&*it == at && std::next(it) == after && std::prev(std::next(it)) == it);
            CHECK(after == tree.end() || &*std::prev(after) == at);
            CHECK(rbverify::verify_tree(tree.c_read_root(), verify_cmp<Tree>).error.empty());
        } else if (pick(4) == 0) { // bulk release, then the tree is usable again
            std::size_t handed = 0;
            // The disposer keeps the records: each reads as in no tree, so
            // erase() of one refuses it, here and once the tree is filled
            // again.
            tree.clear_and_dispose([&](item &x) {
                ++handed;
                x.linked = false;
            });
            CHECK(handed == model.size());
            model.clear();
            CHECK(tree.empty() && tree.begin() == tree.end());
            for (item &x : pool)
                CHECK(!tree.erase(x));
        } else {
            tree.clear();
            model.clear();
            for (item &x : pool) {
                CHECK(!kovra_redblack_node_in_tree(tree.c_read_root(), Tree::node_of(x)));
                x.linked = false;
            }
        }
    }

    void run(int steps)
    {
        for (int s = 0; s < steps; s++) {
            step(pick(Tree::augmented ? 118 : 110));
            check_augmented(s % 97 == 0);
            if (s % 97 == 0)
                check_whole();
        }
        check_augmented(true);
        check_whole();
    }

    // ---- augmented trees ----------------------------------------------
    using augmentation = typename Tree::augmentation;
    static constexpr bool order_statistics = is_subtree_size<augmentation>::value;
    static constexpr bool intervals = is_interval_max_hi<augmentation>::value;

    // Every key change goes through here, so that an interval's end is a
    // fixed function of its start and record: [k, k - 1) to [k, k + 9).
    void set_key(item &x, std::int32_t k)
    {
        x.key = k;
        if constexpr (intervals)
            x.hi = k + std::int32_t((&x - pool.data()) % 11) - 1;
    }

    // The validator after every step, and the queries against the model:
    // nth and rank against the position in the multiset, overlaps against a
    // linear scan, the sum against the model's; whole: every position.
    void check_augmented(bool whole)
    {
        if constexpr (Tree::augmented) {
            const Tree &ct = tree;
            const item *bad = ct.check_augmentation();
            CHECK(bad == nullptr);
            if (bad != nullptr)
                std::abort(); // every later answer would repeat it
            const std::size_t n = model.size();
            if constexpr (order_statistics) {
                CHECK(ct.nth(n) == ct.end() && ct.nth(n + 7) == ct.end());
                if (n != 0) {
                    const std::size_t k = std::size_t(pick(int(n)));
                    auto at = ct.nth(k);
                    CHECK(at != ct.end() && at->key == *std::next(model.begin(), long(k)));
                    CHECK(std::size_t(std::distance(ct.begin(), at)) == k);
                    CHECK(ct.rank(*at) == k);
                }
                if (whole) {
                    std::size_t i = 0;
                    for (const item &r : ct) {
                        CHECK(ct.rank(r) == i && &*ct.nth(i) == &r);
                        ++i;
                    }
                }
            } else if constexpr (intervals) {
                for (int q = 0; q < (whole ? 8 : 1); ++q) {
                    const std::int32_t lo = any_key() - 4;
                    const std::int32_t hi = lo + pick(q % 2 ? key_range : 12) - 1;
                    std::vector<const item *> want, got;
                    for (const item &r : ct)
                        if (lo < hi && r.key < r.hi && r.key < hi && lo < r.hi)
                            want.push_back(&r);
                    ct.for_each_overlap(lo, hi, [&](const item &r) { got.push_back(&r); });
                    CHECK(got == want);
                    auto first = ct.first_overlap(lo, hi);
                    CHECK(want.empty() ? first == ct.end() : &*first == want.front());
                }
            } else {
                std::int64_t sum = 0;
                for (std::int32_t k : model)
                    sum += k;
                const kovra_redblack_node_t *top = ct.c_read_root()->root;
                CHECK(sum == (n == 0 ? 0 : Tree::record_of(top)->sum));
            }
        }
    }

    // The changes of links beyond insertion and erasure, each of which the
    // augmentation follows.
    void augmented_step(int op)
    {
        std::vector<item *> spare = unlinked_records(1);
        if (op < 2) { // an equivalent record in another's place (a new interval end)
            if (model.empty() || spare.empty())
                return;
            item &old = *std::next(tree.begin(), pick(int(model.size())));
            item &with = *spare[0];
            set_key(with, old.key);
            with.stamp = old.stamp;
            CHECK(tree.replace_node(old, with));
            old.linked = false;
            with.linked = true;
        } else if (op < 3) { // the same records, built again
            std::vector<std::reference_wrapper<item>> all(tree.begin(), tree.end());
            tree.clear();
            tree.build_sorted(all.begin(), all.end());
        } else if (op < 5) { // at the back, without a descent
            if (spare.empty())
                return;
            item &x = *spare[0];
            std::int32_t k = model.empty() ? any_key() : *model.rbegin() + (Tree::dups_allowed ? pick(2) : 1);
            model_takes(x, k);
            x.stamp = ++stamp;
            tree.push_back(x);
        } else if (op < 7) { // at a hint
            if (spare.empty())
                return;
            item &x = *spare[0];
            // Past the key's equals, where arrival order puts it.
            const std::int32_t k = any_key();
            auto hint = tree.upper_bound(k);
            const bool taken = model_takes(x, k);
            auto at = tree.insert(hint, x);
            CHECK(taken ? &*at == &x : at->key == k);
        } else { // a sliding window's oldest leaves
            if (model.empty())
                return;
            auto it = std::next(tree.begin(), pick(int(model.size())));
            model.erase(model.find(it->key));
            it->linked = false;
            tree.erase(it);
        }
    }
};

template <class Tree> void differential(const char *name, unsigned seed, int steps)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%s, KOVRA_SEED=%u)", name, seed);
    where = buf;
    diff_run<Tree> run(seed);
    run.run(steps);
}

// ---- iterators and algorithms over a fixed tree ------------------------------

void test_iterators()
{
    where = "(iterators)";
    item recs[5] = {};
    unique_tree t;
    CHECK(t.begin() == t.end() && t.rbegin() == t.rend());
    const int keys[5] = {30, 10, 50, 20, 40};
    for (int i = 0; i < 5; i++) {
        recs[i].key = keys[i];
        CHECK(t.insert(recs[i]));
    }
    item dup{};
    dup.key = 20;
    CHECK(!t.insert(dup));
    CHECK(!kovra_redblack_node_in_tree(t.c_root(), &dup.hook));

    std::vector<int> up, down;
    for (item &r : t)
        up.push_back(r.key);
    for (auto it = t.crbegin(); it != t.crend(); ++it)
        down.push_back(it->key);
    CHECK((up == std::vector<int>{10, 20, 30, 40, 50}));
    CHECK((down == std::vector<int>{50, 40, 30, 20, 10}));
    CHECK(std::prev(t.end())->key == 50);
    CHECK(std::next(t.begin(), 2)->key == 30);
    CHECK(t.rbegin()->key == 50);
    auto it = t.begin();
    CHECK((it++)->key == 10 && it->key == 20 && (it--)->key == 20 && it == t.begin());
    unique_tree::const_iterator cit = t.find(40);
    CHECK(cit == t.find(40) && cit != t.end());
    CHECK(std::find_if(t.begin(), t.end(), [](const item &r) { return r.key > 25; })->key == 30);
    CHECK(std::is_sorted(t.begin(), t.end(),
                         [](const item &a, const item &b) { return a.key < b.key; }));
    CHECK(t.upper_bound(50) == t.end() && t.lower_bound(51) == t.end());
    CHECK(t.floor(9) == t.end() && t.floor(1000)->key == 50 && t.floor(39)->key == 30);
    CHECK(t.upper_bound(9) == t.begin());

    CHECK(t.erase(recs[0]) && !t.erase(recs[0]));
    CHECK(!t.contains(30));
    std::size_t n = 0;
    t.clear_and_dispose([&n](item &) { ++n; });
    CHECK(n == 4 && t.empty());
    CHECK(t.insert(recs[0]) && t.begin()->key == 30);
}

// ---- other key types and orders ---------------------------------------------

struct word {
    kovra_redblack_node_t hook;
    std::string_view text;
};

// Not transparent: lookups convert their argument to the key type.
struct long_desc {
    bool operator()(long a, long b) const { return a > b; }
};
struct number {
    kovra_redblack_node_t hook;
    long value;
};

void test_key_types()
{
    where = "(key types)";
    kovra::rbtree<word, &word::hook, &word::text> words;
    std::vector<std::string> texts = {"pear", "apple", "fig", "apricot", "banana"};
    std::vector<word> ws(texts.size());
    for (std::size_t i = 0; i < texts.size(); i++) {
        ws[i].text = texts[i];
        CHECK(words.insert(ws[i]));
    }
    CHECK(words.find("fig") != words.end() && words.find("figs") == words.end());
    CHECK(words.lower_bound(std::string("ap"))->text == "apple");
    const char *after = "apz";
    CHECK(words.lower_bound(after)->text == "banana");
    std::string got;
    for (auto w = words.lower_bound("ap"); w != words.end() && w->text.substr(0, 2) == "ap"; ++w)
        got += std::string(w->text) + " ";
    CHECK(got == "apple apricot ");

    kovra::rbtree<number, &number::hook, &number::value, long_desc, kovra::allow_dups> nums;
    number ns[4] = {{{}, 3}, {{}, 7}, {{}, 3}, {{}, -1}};
    for (number &x : ns)
        CHECK(nums.insert(x));
    std::vector<long> order;
    nums.for_each([&order](const number &x) { order.push_back(x.value); });
    CHECK((order == std::vector<long>{7, 3, 3, -1}));
    CHECK(nums.count(3) == 2); // int converted to long
    CHECK(&*nums.find(3) == &ns[0] || &*nums.find(3) == &ns[2]);
    CHECK(&*nums.lower_bound(3) == &ns[0]);  // arrival order among equals
    CHECK(nums.upper_bound(3)->value == -1); // "above" in the tree's order
    CHECK(nums.floor(5)->value == 7);

    // Records that the disposer destroys.
    kovra::rbtree<number, &number::hook, &number::value> heap;
    for (long v = 0; v < 100; v++) {
        number *p = new number{{}, (v * 37) % 100};
        CHECK(heap.insert(*p));
    }
    std::size_t freed = 0;
    heap.clear_and_dispose([&freed](number &x) {
        ++freed;
        delete &x;
    });
    CHECK(freed == 100 && heap.empty());
}

// ---- members in base classes, base hooks and computed keys -------------------

// The library finds what the face tells it: the key of a base-class layout at
// key_offset, read by the C calls on the same tree.
template <class Tree> void check_with_c_calls(const char *name)
{
    where = name;
    using rec = typename Tree::value_type;
    std::vector<rec> recs(5);
    rec &first = recs[0];
    const std::ptrdiff_t gap = reinterpret_cast<const char *>(&first.key) -
                               reinterpret_cast<const char *>(Tree::node_of(first) + 1);
    CHECK(gap >= 0 && Tree::key_offset() == gap);
    CHECK(Tree::record_of(Tree::node_of(first)) == &first);
    Tree t;
    CHECK(t.c_root()->key_offset == Tree::key_offset());
    for (std::size_t i = 0; i < recs.size(); i++) {
        recs[i].key = std::int32_t(10 * i);
        if (i % 2 == 0)
            CHECK(t.insert(recs[i]));
        else // the C library links it, comparing at key_offset
            CHECK(kovra_redblack_add(t.c_root(), Tree::node_of(recs[i]), cmp_key));
    }
    std::int32_t k = 30;
    CHECK(kovra_redblack_get(t.c_root(), &k, cmp_key) == Tree::node_of(recs[3]));
    CHECK(&*t.find(20) == &recs[2] && t.lower_bound(11)->key == 20);
    CHECK(rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty() &&
          std::distance(t.begin(), t.end()) == 5);
    t.clear();
}

// Tags tell apart a record's base hooks: one record in two trees.
struct by_name {};
struct by_age {};
struct person : kovra::base_hook<by_name>, kovra::safe_base_hook<by_age> {
    std::string first, last;
    std::int32_t age;
};
// Computed keys: a reference to a member of the record, and a value made
// from two fields.
struct last_name {
    const std::string &operator()(const person &p) const noexcept { return p.last; }
};
struct full_name {
    std::pair<std::string_view, std::string_view> operator()(const person &p) const noexcept
    {
        return {p.last, p.first};
    }
};
struct age_of {
    std::int32_t operator()(const person &p) const noexcept { return p.age; }
};

void test_bases_and_computed_keys()
{
    check_with_c_calls<hook_in_base_tree>("(header in a base, with C calls)");
    check_with_c_calls<key_in_base_tree>("(header and key in two bases, with C calls)");
    check_with_c_calls<both_in_base_tree>("(header and key in one base, with C calls)");
    check_with_c_calls<base_hook_tree>("(base hook, with C calls)");

    where = "(base hooks, computed keys)";
    using names = kovra::rbtree<person, &kovra::base_hook<by_name>::hook,
                                kovra::key_from<full_name>, std::less<>, kovra::allow_dups>;
    using ages = kovra::rbtree<person, &kovra::safe_base_hook<by_age>::hook,
                               kovra::key_from<age_of>, std::less<>, kovra::allow_dups>;
    using lasts = kovra::rbtree<person, &kovra::base_hook<by_name>::hook,
                                kovra::key_from<last_name>>;
    static_assert(std::is_same_v<names::key_type, std::pair<std::string_view, std::string_view>> &&
                  std::is_same_v<lasts::key_type, std::string> && ages::safe_hooks);
    // A computed key tells the library nothing: key_offset 0.
    CHECK(names::key_offset() == 0 && lasts::key_offset() == 0);
    std::vector<person> people = {{{}, {}, "ada", "lovelace", 36},  {{}, {}, "alan", "turing", 41},
                                  {{}, {}, "grace", "hopper", 85},  {{}, {}, "ada", "byron", 36},
                                  {{}, {}, "alonzo", "church", 92}, {{}, {}, "anne", "turing", 30}};
    {
        names by_full;
        ages by_years;
        for (person &p : people) {
            CHECK(by_full.insert(p) && by_years.insert(p));
            CHECK(p.kovra::safe_base_hook<by_age>::hook.is_linked());
        }
        std::vector<std::string> order;
        for (const person &p : by_full)
            order.push_back(p.last + "," + p.first);
        CHECK((order == std::vector<std::string>{"byron,ada", "church,alonzo", "hopper,grace",
                                                 "lovelace,ada", "turing,alan", "turing,anne"}));
        std::vector<std::int32_t> years;
        for (const person &p : by_years)
            years.push_back(p.age);
        CHECK((years == std::vector<std::int32_t>{30, 36, 36, 41, 85, 92}));
        // Equal computed keys stand in arrival order.
        CHECK(&*by_years.find(36) == &people[0] && &*std::next(by_years.find(36)) == &people[3]);
        CHECK(by_full.count(names::key_type("turing", "alan")) == 1);
        CHECK(&*by_full.lower_bound(names::key_type("turing", "")) == &people[1]);
        CHECK(by_years.floor(40)->age == 36 && by_years.upper_bound(85)->age == 92);
        // The same record, erased from one tree, stays in the other.
        CHECK(by_years.erase(people[2]) && !by_years.contains(85));
        CHECK(!people[2].kovra::safe_base_hook<by_age>::hook.is_linked());
        CHECK(by_full.find(names::key_type("hopper", "grace")) != by_full.end());

        // replace_node takes a record of an equivalent computed key.
        person stand_in{{}, {}, "ada", "lovelace", 99};
        CHECK(by_full.replace_node(people[0], stand_in));
        CHECK(&*by_full.find(names::key_type("lovelace", "ada")) == &stand_in);
        CHECK(by_full.replace_node(stand_in, people[0]));
        // insert_check/insert_commit with the computed key.
        person newcomer{{}, {}, "edsger", "dijkstra", 72};
        names::insert_commit_data place;
        CHECK(by_full.insert_check(names::key_type("dijkstra", "edsger"), place).second);
        CHECK(&*by_full.insert_commit(newcomer, place) == &newcomer);
        CHECK(std::next(by_full.find(names::key_type("church", "alonzo"))) ==
              by_full.find(names::key_type("dijkstra", "edsger")));
        // The C calls that never compare serve such a tree through the
        // read-only root.
        std::size_t walked = 0;
        kovra_redblack_walk(
            by_full.c_read_root(),
            [](kovra_redblack_node_t *, void *n) {
                ++*static_cast<std::size_t *>(n);
                return 0;
            },
            &walked);
        CHECK(walked == 7 && walked == by_full.size());
        CHECK(kovra_redblack_find_next(by_full.c_read_root(), names::node_of(people[3])) ==
              names::node_of(people[4]));
        CHECK(rbverify::verify_tree(by_full.c_read_root(), nullptr).error.empty() &&
              rbverify::verify_tree(by_years.c_read_root(), nullptr).error.empty());
        by_full.clear();
    } // by_years unlinks its records (safe hooks) as it goes

    // A key returned by reference, with heterogeneous lookups.
    lasts by_last;
    for (person &p : people)
        by_last.insert(p); // one of the two turings is refused
    CHECK(by_last.size() == 5 && by_last.find("turing")->first == "alan");
    CHECK(by_last.lower_bound(std::string_view("i"))->last == "lovelace");
    CHECK(by_last.erase("turing") == 1 && !by_last.contains("turing"));
    by_last.clear();
}

// ---- layouts the library cannot be told --------------------------------------

// Layouts that plain records of scalars would refuse at compile time (the
// face.compile_fail tests) reach the run-time check where a member's
// destructor keeps the offsets out of a constant expression.
struct key_before_header {
    std::string name;
    std::int32_t key;
    kovra_redblack_node_t hook;
};
struct key_too_far {
    std::string name;
    kovra_redblack_node_t hook;
    char gap[256];
    std::int32_t key;
};
struct named_key {
    std::string name;
    std::int32_t key;
};
struct key_base_before_header : named_key {
    kovra_redblack_node_t hook;
};
struct key_at_the_limit {
    std::string name;
    kovra_redblack_node_t hook;
    char gap[255];
    char key; // 255 bytes after the header: still fits
};
// The same layout of plain members: known when compiling.
struct plain_at_the_limit {
    kovra_redblack_node_t hook;
    char gap[255];
    char key;
};

void test_bad_layouts()
{
    where = "(layouts)";
    using before =
        kovra::rbtree<key_before_header, &key_before_header::hook, &key_before_header::key>;
    using far = kovra::rbtree<key_too_far, &key_too_far::hook, &key_too_far::key>;
    using limit = kovra::rbtree<key_at_the_limit, &key_at_the_limit::hook, &key_at_the_limit::key>;
    using plain =
        kovra::rbtree<plain_at_the_limit, &plain_at_the_limit::hook, &plain_at_the_limit::key>;
    const char *says = "the key must lie 0 to 255 bytes after the end of the node header";
    CHECK(dies_saying([] { before t; }, says));
    CHECK(dies_saying([] { far t; }, says));
    // The key in a base that precedes the header's, not known when
    // compiling (C++17, a std::string member).
    using base_before = kovra::rbtree<key_base_before_header, &key_base_before_header::hook,
                                      &key_base_before_header::key>;
    CHECK(dies_saying([] { base_before t; }, says));
    limit t;
    CHECK(t.empty() && limit::key_offset() == 255);
    CHECK(plain::key_offset() == 255);
    key_at_the_limit r{};
    r.key = 'k';
    CHECK(t.insert(r) && t.find('k') != t.end());
    t.clear();
}

// ---- safe hooks ----------------------------------------------------------------

void test_safe_hooks()
{
    where = "(safe hooks)";
    static_assert(sizeof(kovra::safe_hook) == sizeof(kovra_redblack_node_t));
    static_assert(sizeof(safe_multi_tree) == sizeof(counted_multi_tree));
    {
        safe_item a{}, b{};
        CHECK(!a.hook.is_linked());
        safe_unique_tree t;
        a.key = b.key = 1;
        CHECK(t.insert(a) && a.hook.is_linked());
        CHECK(!t.insert(b) && !b.hook.is_linked()); // refused: zeroed again
        safe_item copy = a;                         // a copy is in no tree
        CHECK(!copy.hook.is_linked() && a.hook.is_linked());
        b = a; // assignment leaves b's hook as it was
        CHECK(!b.hook.is_linked());
        CHECK(!t.erase(b)); // in no tree: nothing to do
        CHECK(t.erase(a) && !a.hook.is_linked() && !t.erase(a));
        CHECK(t.insert(a));
        t.clear();
        CHECK(!a.hook.is_linked());
        CHECK(t.insert(a));
        t.clear_and_dispose([](safe_item &x) { CHECK(!x.hook.is_linked()); });
        CHECK(!a.hook.is_linked() && t.empty());
        // A record erased by the C calls reads as linked until reset.
        CHECK(t.insert(a));
        CHECK(kovra_redblack_delete(t.c_root(), safe_unique_tree::node_of(a)));
        CHECK(a.hook.is_linked());
        a.hook.reset_unlinked();
        CHECK(!a.hook.is_linked());
    } // every record unlinked: the destructors pass

    // Records destroyed by the disposer.
    {
        safe_unique_tree t;
        for (std::int32_t v = 0; v < 50; v++) {
            auto *p = new safe_item{};
            p->key = (v * 17) % 50;
            CHECK(t.insert(*p));
        }
        std::size_t freed = 0;
        t.clear_and_dispose([&freed](safe_item &x) {
            ++freed;
            delete &x;
        });
        CHECK(freed == 50);
    }

    const char *insert_says = "kovra::rbtree::insert: Assertion `!(record.*Node).is_linked()' failed";
    // Re-inserting a linked record into a tree of equal keys: without the
    // safe hook the descent need not meet the record, which is then linked
    // twice (on seven records, insert says true and the count says 8).
    CHECK(dies_saying(
        [] {
            safe_item recs[7] = {};
            safe_multi_tree t;
            for (safe_item &r : recs)
                t.insert(r);
            for (safe_item &r : recs)
                t.insert(r);
        },
        insert_says));
    // A record of another tree.
    CHECK(dies_saying(
        [] {
            safe_item r{};
            safe_unique_tree one, two;
            one.insert(r);
            two.insert(r);
        },
        insert_says));
    CHECK(dies_saying(
        [] {
            safe_item r{};
            safe_multi_tree t;
            t.insert(r);
            t.insert_unique(r);
        },
        "kovra::rbtree::insert_unique: Assertion"));
    // Destroying a linked record.
    CHECK(dies_saying(
        [] {
            safe_unique_tree t;
            auto *r = new safe_item{};
            t.insert(*r);
            delete r;
        },
        "kovra::safe_hook::~safe_hook: Assertion `!is_linked()' failed"));
}

// ---- keys behind a pointer ------------------------------------------------------

// The member is a pointer; the comparator follows it, and is transparent so
// that lookups take a std::string_view (or a const char *) as they are.
struct name_less {
    using is_transparent = void;
    static std::string_view view(const char *s) { return s; }
    static std::string_view view(std::string_view s) { return s; }
    template <class A, class B> bool operator()(const A &a, const B &b) const
    {
        return view(a) < view(b);
    }
};
struct entry {
    kovra_redblack_node_t hook;
    const char *name;
};

void test_pointer_keys()
{
    where = "(pointer keys)";
    kovra::rbtree<entry, &entry::hook, &entry::name, name_less, kovra::allow_dups> names;
    // Texts in separate buffers, so their addresses say nothing of order.
    std::vector<std::string> texts = {"pear", "apple", "fig", "apricot", "fig"};
    std::vector<entry> es(texts.size());
    for (std::size_t i = 0; i < texts.size(); i++) {
        es[i].name = texts[i].c_str();
        CHECK(names.insert(es[i]));
    }
    std::string order;
    for (const entry &e : names)
        order += std::string(e.name) + " ";
    CHECK(order == "apple apricot fig fig pear ");
    std::string fig = "fig"; // another address with the same text
    CHECK(names.count(fig.c_str()) == 2);
    CHECK(names.find(std::string_view("figs", 3)) != names.end());
    CHECK(std::string(names.lower_bound("b")->name) == "fig");
    CHECK(names.upper_bound(std::string_view("pear")) == names.end());
    CHECK(names.c_root()->key_is_ptr == 0);
    names.clear();
}

// ---- moves and swaps ------------------------------------------------------------

// Counted trees with safe hooks: the count and the links move together,
// and every leaf names the new tree's sentinel.
void test_moves()
{
    where = "(moves)";
    std::vector<safe_item> a(40), b(7);
    for (std::size_t i = 0; i < a.size(); i++)
        a[i].key = std::int32_t(i % 9);
    for (std::size_t i = 0; i < b.size(); i++)
        b[i].key = std::int32_t(100 + i);
    safe_multi_tree x, y;
    for (safe_item &r : a)
        x.insert(r);
    for (safe_item &r : b)
        y.insert(r);
    safe_multi_tree z(std::move(x));
    CHECK(x.empty() && x.size() == 0 && x.begin() == x.end());
    CHECK(z.size() == 40 && rbverify::verify_tree(z.c_root(), cmp_key).error.empty());
    CHECK(rbverify::verify_tree(x.c_root(), cmp_key).error.empty());
    swap(z, y);
    CHECK(z.size() == 7 && y.size() == 40 && z.begin()->key == 100);
    CHECK(rbverify::verify_tree(z.c_root(), cmp_key).error.empty() &&
          rbverify::verify_tree(y.c_root(), cmp_key).error.empty());
    CHECK(y.erase(a[3]) && z.erase(b[2]) && y.size() == 39 && z.size() == 6);
    y = std::move(z); // y's records are unlinked first
    CHECK(y.size() == 6 && z.empty() && !a[0].hook.is_linked() && b[0].hook.is_linked());
    CHECK(rbverify::verify_tree(y.c_root(), cmp_key).error.empty());
    for (safe_item &r : a) // the moved-from trees take records again
        CHECK(x.insert(r));
    CHECK(x.size() == 40 && rbverify::verify_tree(x.c_root(), cmp_key).error.empty());
    // A tree in a standard container.
    std::vector<safe_multi_tree> trees;
    trees.push_back(std::move(x));
    trees.emplace_back();
    trees.push_back(std::move(y)); // the vector grows: each tree moves
    CHECK(trees[0].size() == 40 && trees[1].empty() && trees[2].size() == 6);
    CHECK(rbverify::verify_tree(trees[0].c_root(), cmp_key).error.empty());
    for (safe_multi_tree &t : trees)
        t.clear();
}


// ---- hints placed as std::multiset places them ---------------------------------

// Every hint position over keys with runs of equals, every key from below
// the least to above the greatest: the record lands where std::multiset
// (std::set for unique keys) puts the same key with the same hint, and the
// tree stays sound.  Unique keys: an equal key is refused, the equal
// record's iterator returned and the record left unlinked.
template <class Tree, class Model> void hint_placement(const std::vector<int> &keys)
{
    using rec = typename Tree::value_type;
    for (std::size_t h = 0; h <= keys.size(); ++h)
        for (int k = keys.front() - 1; k <= keys.back() + 1; ++k) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "(hints: %zu keys, hint %zu, key %d)", keys.size(), h,
                          k);
            where = buf;
            std::vector<rec> recs(keys.size());
            Tree t;
            Model model;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                recs[i].key = keys[i];
                t.push_back(recs[i]);
                model.insert(model.end(), keys[i]);
            }
            rec x{};
            x.key = k;
            auto hint = std::next(t.cbegin(), std::ptrdiff_t(h));
            auto got = t.insert(hint, x);
            auto want = model.insert(std::next(model.begin(), std::ptrdiff_t(h)), k);
            CHECK(std::distance(t.begin(), got) == std::distance(model.begin(), want));
            CHECK(got->key == k);
            const bool taken = t.size() == keys.size() + 1;
            CHECK(taken == (model.size() == keys.size() + 1));
            CHECK((&*got == &x) == taken);
            if (!taken)
                CHECK(!kovra_redblack_node_in_tree(t.c_read_root(), Tree::node_of(x)));
            if constexpr (Tree::safe_hooks)
                CHECK(x.hook.is_linked() == taken);
            CHECK(rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty() && t.keeps_ends());
            CHECK(std::equal(t.begin(), t.end(), model.begin(), model.end(),
                             [](const rec &r, int v) { return r.key == v; }));
            t.clear();
            CHECK(!Tree::node_of(x)->rb_parent);
        }
}

void test_hint_placement()
{
    const std::vector<std::vector<int>> dup_keys = {
        {5}, {5, 5, 5}, {1, 5, 5, 5, 9}, {1, 1, 2, 2, 2, 3, 3}, {0, 2, 2, 4, 4, 4, 4, 6, 8, 8}};
    for (const auto &keys : dup_keys) {
        hint_placement<multi_tree, std::multiset<int>>(keys);
        hint_placement<safe_multi_tree, std::multiset<int>>(keys);
    }
    const std::vector<std::vector<int>> unique_keys = {{5}, {1, 5, 9}, {0, 2, 4, 6, 8, 10, 12}};
    for (const auto &keys : unique_keys) {
        hint_placement<unique_tree, std::set<int>>(keys);
        hint_placement<safe_unique_tree, std::set<int>>(keys);
    }
    // The reported case: a 5 at begin() stands before the run of 5s.
    where = "(hints: 1 5 5 5 9)";
    std::vector<item> recs(6);
    multi_tree t;
    const int keys[] = {1, 5, 5, 5, 9};
    for (int i = 0; i < 5; ++i) {
        recs[std::size_t(i)].key = keys[i];
        t.insert(recs[std::size_t(i)]);
    }
    recs[5].key = 5;
    CHECK(std::distance(t.begin(), t.insert(t.begin(), recs[5])) == 1);
    t.clear();
}

// ---- iterators across moves and swaps ------------------------------------------

// Every iterator taken before a swap, a move or a vector's growth keeps its
// record and steps through the tree that the record is in afterwards, to
// that tree's end(); ASan sees no read of a tree object left behind.
void test_iterators_survive()
{
    where = "(iterators across moves)";
    std::vector<item> a(30), b(5);
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i].key = std::int32_t(i / 3); // runs of three
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i].key = std::int32_t(100 + i);
    // Each iterator and the records it must reach, forwards and backwards.
    auto walks = [](multi_tree &t, multi_tree::iterator from, const item *first) {
        std::size_t ahead = 0, behind = 0;
        for (auto it = from; it != t.end(); ++it)
            ++ahead;
        for (auto it = from; it != t.begin(); --it)
            ++behind;
        return &*t.begin() == first && ahead + behind == t.size();
    };
    std::vector<multi_tree> trees(1);
    multi_tree other;
    for (item &r : a)
        trees[0].insert(r);
    for (item &r : b)
        other.insert(r);
    std::vector<multi_tree::iterator> its;
    for (item &r : a)
        its.push_back(trees[0].iterator_to(r));
    swap(trees[0], other);
    for (std::size_t i = 0; i < a.size(); ++i) {
        CHECK(&*its[i] == &a[i] && walks(other, its[i], &a[0]));
        CHECK(rbverify::verify_tree(other.c_read_root(), cmp_key).error.empty());
    }
    CHECK(std::next(its.back()) == other.end() && std::prev(other.end()) == its.back());
    // Moves into a vector that grows: each growth moves every tree.
    trees.push_back(std::move(other));
    for (int i = 0; i < 40; ++i)
        trees.emplace_back();
    multi_tree &now = trees[1];
    for (std::size_t i = 0; i < a.size(); ++i)
        CHECK(&*its[i] == &a[i] && walks(now, its[i], &a[0]));
    CHECK(std::next(its.back()) == now.end() && other.empty() && other.begin() == other.end());
    CHECK(rbverify::verify_tree(now.c_read_root(), cmp_key).error.empty());
    // A reverse pass from an end() taken after the last move.
    std::size_t back = 0;
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        ++back;
    CHECK(back == a.size());
    for (multi_tree &t : trees)
        t.clear();
    trees[0].clear();
}

// ---- smaller cases of the contracts ---------------------------------------------

void test_contract_cases()
{
    where = "(contract cases)";
    // push_back of a key equal to the last one, unique keys: refused by
    // its order check.
    CHECK(dies_saying(
        [] {
            item x{}, y{};
            x.key = y.key = 3;
            unique_tree t;
            t.push_back(x);
            t.push_back(y);
        },
        "kovra::rbtree::push_back: Assertion `less(last, key)' failed"));
    // A refused insert_newest_first leaves a safe hook reading unlinked.
    {
        safe_item x{}, y{};
        x.key = y.key = 4;
        safe_unique_tree t;
        CHECK(t.insert_newest_first(x) && !t.insert_newest_first(y));
        CHECK(!y.hook.is_linked() && x.hook.is_linked() && t.size() == 1);
        t.clear();
    }
    // Records that a disposer keeps read as in no tree: erase() refuses
    // them once the tree holds other records, which stay intact.
    {
        std::vector<item> kept(12), fresh(12);
        multi_tree t;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            kept[i].key = std::int32_t(i);
            t.insert(kept[i]);
        }
        t.clear_and_dispose([](item &) {});
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            fresh[i].key = std::int32_t(i);
            t.insert(fresh[i]);
        }
        for (item &r : kept)
            CHECK(!t.erase(r) &&
                  !kovra_redblack_node_in_tree(t.c_read_root(), multi_tree::node_of(r)));
        CHECK(t.size() == fresh.size() && rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty());
        // ... and a kept record may be built into a tree, or hinted at none.
        t.clear();
        std::vector<std::reference_wrapper<item>> run(kept.begin(), kept.end());
        t.build_sorted(run.begin(), run.end());
        CHECK(t.size() == kept.size() && rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty());
        t.clear();
    }
    // A safe-hooked record listed twice: the first one reads as linked by
    // the time the second is read, wherever the two stand.
    for (int second = 1; second < 9; ++second) {
        static int at;
        at = second;
        CHECK(dies_saying(
            [] {
                std::vector<safe_item> recs(8);
                std::vector<std::reference_wrapper<safe_item>> run(recs.begin(), recs.end());
                run.insert(run.begin() + at, recs[std::size_t(at - 1)]);
                safe_multi_tree t;
                t.build_sorted(run.begin(), run.end());
            },
            "kovra::rbtree::build_sorted: Assertion `!(record.*Node).is_linked()' failed"));
    }
    // Readers through the read-only root change nothing.
    {
        std::vector<item> recs(8);
        unique_tree t;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].key = std::int32_t(i);
            t.push_back(recs[i]);
        }
        const unique_tree &ct = t;
        std::int32_t k = 5;
        CHECK(kovra_redblack_get(ct.c_read_root(), &k, cmp_key) == &recs[5].hook);
        CHECK(kovra_redblack_find_next(ct.c_read_root(), &recs[7].hook) == nullptr);
        CHECK(kovra_redblack_count(ct.c_read_root()) == 8 && ct.keeps_ends());
        (void)t.c_root();
        CHECK(!t.keeps_ends() && std::prev(t.end())->key == 7);
        t.clear();
    }
}
// The operations that take records in bulk or by key, on fixed trees.
void test_bulk_and_keyed()
{
    where = "(bulk and keyed operations)";
    // erase(key) on runs of equal keys: keys 0..4, each four times.
    {
        std::vector<item> recs(20);
        multi_tree t;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].key = std::int32_t(i % 5);
            t.insert(recs[i]);
        }
        CHECK(t.erase(2) == 4 && t.erase(2) == 0 && t.erase(-1) == 0 && t.erase(9) == 0);
        CHECK(t.erase(0) == 4 && t.erase(4) == 4 && t.begin()->key == 1);
        CHECK(rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty());
        std::vector<item *> handed;
        CHECK(t.erase_and_dispose(3, [&](item &x) { handed.push_back(&x); }) == 4);
        // In key order, arrival order among equals: records 3, 8, 13, 18.
        CHECK((handed == std::vector<item *>{&recs[3], &recs[8], &recs[13], &recs[18]}));
        CHECK(t.size() == 4 && t.count(1) == 4);
        t.clear();
    }
    // insert_check / insert_commit over a run of equal keys: each commit
    // lands after the run, as insert() would put it.
    {
        std::vector<item> recs(12);
        multi_tree t;
        for (std::size_t i = 0; i < 8; ++i) {
            recs[i].key = i < 2 ? 1 : i < 6 ? 5 : 9;
            t.insert(recs[i]);
        }
        for (std::size_t i = 8; i < 12; ++i) {
            multi_tree::insert_commit_data data;
            auto [at, free] = t.insert_check(5, data);
            CHECK(free && at == t.end());
            recs[i].key = 5;
            CHECK(&*t.insert_commit(recs[i], data) == &recs[i]);
            CHECK(&*std::prev(t.upper_bound(5)) == &recs[i]);
        }
        std::vector<item *> run;
        for (auto [it, end] = t.equal_range(5); it != end; ++it)
            run.push_back(&*it);
        CHECK((run == std::vector<item *>{&recs[2], &recs[3], &recs[4], &recs[5], &recs[8],
                                           &recs[9], &recs[10], &recs[11]}));
        CHECK(rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty());
        // With unique keys a present key gives its record; an empty tree a
        // place of its own.
        unique_tree u;
        unique_tree::insert_commit_data data;
        item a{}, b{};
        a.key = b.key = 7;
        CHECK(u.insert_check(7, data).second);
        u.insert_commit(a, data);
        auto [at, free] = u.insert_check(7, data);
        CHECK(!free && &*at == &a && u.size() == 1);
        t.clear();
        u.clear();
    }
    // A merge of unique keys into unique keys, with collisions: the
    // colliding records stay in the source, the others move.
    {
        std::vector<item> mine(5), theirs(6);
        counted_unique_tree target;
        unique_tree source;
        for (std::size_t i = 0; i < mine.size(); ++i) {
            mine[i].key = std::int32_t(2 * i); // 0 2 4 6 8
            target.insert(mine[i]);
        }
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            theirs[i].key = std::int32_t(3 * i); // 0 3 6 9 12 15
            source.insert(theirs[i]);
        }
        auto kept = source.iterator_to(theirs[3]); // key 9: moves, the iterator with it
        target.merge(source);
        CHECK(target.size() == 9 && source.size() == 2);
        CHECK(&*source.begin() == &theirs[0] && &*std::next(source.begin()) == &theirs[2]);
        CHECK(&*target.find(0) == &mine[0] && &*target.find(6) == &mine[3]);
        CHECK(&*kept == &theirs[3] && std::next(kept)->key == 12);
        CHECK(rbverify::verify_tree(target.c_read_root(), cmp_key).error.empty() &&
              rbverify::verify_tree(source.c_read_root(), cmp_key).error.empty());
        // Into a tree of equal keys, everything moves, after the equals.
        multi_tree all;
        all.merge(target);
        all.merge(source);
        CHECK(all.size() == 11 && target.empty() && source.empty());
        CHECK(&*all.find(0) == &mine[0] && &*std::next(all.find(0)) == &theirs[0]);
        target.merge(target); // itself: nothing changes
        all.clear();
    }
    // The range insert takes references; unique keys refuse repeats.
    {
        std::vector<item> recs(6);
        const std::int32_t keys[] = {4, 1, 4, 9, 1, 0};
        for (std::size_t i = 0; i < recs.size(); ++i)
            recs[i].key = keys[i];
        unique_tree u;
        std::vector<std::reference_wrapper<item>> run(recs.begin(), recs.end());
        CHECK(u.insert(run.begin(), run.end()) == 4 && u.size() == 4);
        u.clear();
        multi_tree m;
        CHECK(m.insert(recs.begin(), recs.end()) == 6 && m.count(4) == 2);
        m.clear();
    }
}

// A tree of safe-hooked records unlinks them when it is destroyed, so
// records that outlive it (a container declared before the tree) are
// destroyed unlinked; a plain tree's destructor writes no record.
// The validator of an augmentation reports the first record in key order
// whose data is not what its children give, and nothing once it is mended.
void test_check_augmentation()
{
    where = "(check_augmentation)";
    std::vector<item> recs(40);
    sum_unique_tree t;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        recs[i].key = std::int32_t((i * 17) % 40);
        CHECK(t.insert(recs[i]));
    }
    CHECK(t.check_augmentation() == nullptr);
    item &later = *std::next(t.begin(), 30), &earlier = *std::next(t.begin(), 7);
    later.sum += 1;
    CHECK(t.check_augmentation() == &later);
    earlier.sum -= 1;
    CHECK(t.check_augmentation() == &earlier);
    earlier.sum += 1;
    later.sum -= 1;
    CHECK(t.check_augmentation() == nullptr);
    // The first record in key order before any other.
    item &first = *t.begin();
    first.sum += 1000;
    later.sum += 1;
    CHECK(t.check_augmentation() == &first);
    t.clear();
}

void test_destruction()
{
    where = "(destruction)";
    const auto e = cxx_support::run_to_end([] {
        std::deque<safe_item> recs(100);
        safe_multi_tree t;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].key = std::int32_t(i % 7);
            t.insert(recs[i]);
        }
        std::fputs("filled\n", stderr);
    }); // t goes first, then recs
    CHECK(!e.aborted && WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0 &&
          e.said == "filled\n");
    {
        std::vector<safe_item> recs(30);
        {
            safe_unique_tree t;
            for (std::size_t i = 0; i < recs.size(); ++i) {
                recs[i].key = std::int32_t(i);
                t.insert(recs[i]);
            }
        }
        CHECK(std::none_of(recs.begin(), recs.end(),
                           [](const safe_item &r) { return r.hook.is_linked(); }));
    }
    {
        std::vector<item> recs(30);
        std::vector<kovra_redblack_node_t> before(recs.size());
        {
            multi_tree t;
            for (std::size_t i = 0; i < recs.size(); ++i) {
                recs[i].key = std::int32_t(i % 4);
                t.insert(recs[i]);
            }
            for (std::size_t i = 0; i < recs.size(); ++i)
                before[i] = recs[i].hook;
        }
        for (std::size_t i = 0; i < recs.size(); ++i)
            CHECK(std::memcmp(&before[i], &recs[i].hook, sizeof before[i]) == 0);
    }
}
// ---- exceptions: comparators, iterators and callbacks that throw -------------

// What the throwing comparators and callbacks throw.
struct boom {};
// Throws on the k-th call from when `countdown` is set to k (0: never).
inline long countdown = 0;
inline void tick()
{
    if (countdown > 0 && --countdown == 0)
        throw boom{};
}
// Orders as std::less<> does, and may throw: noexcept(false).
struct throwing_less {
    using is_transparent = void;
    bool operator()(std::int32_t a, std::int32_t b) const
    {
        tick();
        return a < b;
    }
};
using throwing_unique = kovra::rbtree<item, &item::hook, &item::key, throwing_less>;
using throwing_multi = kovra::rbtree<item, &item::hook, &item::key, throwing_less,
                                     kovra::allow_dups, kovra::constant_time_size>;
using throwing_safe_unique =
    kovra::rbtree<safe_item, &safe_item::hook, &safe_item::key, throwing_less,
                  kovra::unique_keys, kovra::constant_time_size>;
using throwing_safe_multi =
    kovra::rbtree<safe_item, &safe_item::hook, &safe_item::key, throwing_less, kovra::allow_dups>;

// Each member that compares or calls out is noexcept exactly when what it
// calls is; the rest stay noexcept whatever the comparator.
template <class Tree, bool Nothrow> constexpr bool noexcept_as_compare()
{
    using R = typename Tree::value_type;
    using refs = typename std::vector<std::reference_wrapper<R>>::iterator;
    Tree *t = nullptr;
    const Tree *ct = nullptr;
    R *r = nullptr;
    typename Tree::insert_commit_data *d = nullptr;
    const int *keys = nullptr;
    typename Tree::iterator *out = nullptr;
    typename Tree::const_iterator *cout = nullptr;
    const bool compares[] = {
        noexcept(t->insert(*r)), noexcept(t->insert_newest_first(*r)),
        noexcept(t->insert_unique(*r)), noexcept(t->insert(t->cend(), *r)),
        noexcept(t->push_back(*r)), noexcept(t->push_front(*r)),
        noexcept(t->build_sorted(refs{}, refs{})), noexcept(t->insert(refs{}, refs{})),
        noexcept(t->replace_node(*r, *r)), noexcept(t->erase(1)),
        noexcept(t->erase_and_dispose(1, std::declval<void (*)(R &) noexcept>())), noexcept(t->insert_check(1, *d)),
        noexcept(t->insert_commit(*r, *d)), noexcept(t->merge(*t)), noexcept(t->find(1)),
        noexcept(ct->find(1)), noexcept(ct->contains(1)), noexcept(t->floor(1)),
        noexcept(ct->lower_bound(1)), noexcept(t->upper_bound(1)), noexcept(ct->equal_range(1)),
        noexcept(ct->count(1)), noexcept(t->find_many(keys, keys, out)),
        noexcept(ct->floor_many(keys, keys, cout)), noexcept(t->lower_bound_many(keys, keys, out)),
        noexcept(ct->upper_bound_many(keys, keys, cout)),
        noexcept(t->find_each(keys, keys, std::declval<void (*)(int, typename Tree::iterator) noexcept>()))};
    for (bool c : compares)
        if (c != Nothrow)
            return false;
    return noexcept(t->begin()) && noexcept(ct->end()) && noexcept(ct->size()) &&
           noexcept(t->empty()) && noexcept(t->erase(*r)) && noexcept(t->erase(t->begin())) &&
           noexcept(t->erase(t->cbegin(), t->cend())) && noexcept(t->clear()) &&
           noexcept(t->swap(*t)) && std::is_nothrow_move_constructible_v<Tree> &&
           std::is_nothrow_move_assignable_v<Tree> && noexcept(t->iterator_to(*r));
}
static_assert(noexcept_as_compare<unique_tree, true>() && noexcept_as_compare<multi_tree, true>());
static_assert(noexcept_as_compare<throwing_unique, false>() &&
              noexcept_as_compare<throwing_safe_multi, false>());
// Callbacks: the visits, the bulk release and the disposing erasures,
// whatever the comparator; a lookup whose key converts to key_type by a
// conversion that may throw.
template <class Tree, class F> constexpr bool noexcept_as_callback()
{
    using R = typename Tree::value_type;
    Tree *t = nullptr;
    const Tree *ct = nullptr;
    F *f = nullptr;
    return noexcept(t->for_each(*f)) && noexcept(ct->for_each(*f)) &&
           noexcept(t->for_each_backwards(*f)) && noexcept(t->clear_and_dispose(*f)) &&
           noexcept(t->erase_and_dispose(t->begin(), *f)) &&
           noexcept(t->erase_and_dispose(t->cbegin(), t->cend(), *f)) &&
           noexcept(t->erase_and_dispose(std::declval<R &>().key, *f));
}
template <class Tree, class F> constexpr bool visit_while_noexcept()
{
    Tree *t = nullptr;
    F *f = nullptr;
    return noexcept(t->for_each_while(*f)) && noexcept(t->for_each_backwards_while(*f));
}
using quiet = void (*)(const item &) noexcept;
using loud = void (*)(const item &);
static_assert(noexcept_as_callback<unique_tree, quiet>() &&
              !noexcept_as_callback<unique_tree, loud>());
static_assert(visit_while_noexcept<multi_tree, bool (*)(const item &) noexcept>() &&
              !visit_while_noexcept<multi_tree, bool (*)(const item &)>());
// A noexcept disposer does not make a throwing comparator's erasure noexcept.
static_assert(!noexcept(std::declval<throwing_unique &>().erase_and_dispose(1, std::declval<quiet>())));
struct quiet_less { // not transparent: a lookup converts its key to key_type
    bool operator()(std::int32_t a, std::int32_t b) const noexcept { return a < b; }
};
struct loud_key { // converts by a conversion that may throw
    operator std::int32_t() const { return 0; }
};
using quiet_tree = kovra::rbtree<item, &item::hook, &item::key, quiet_less>;
static_assert(noexcept(std::declval<const quiet_tree &>().find(std::int32_t{1})) &&
              noexcept(std::declval<quiet_tree &>().insert(std::declval<item &>())) &&
              !noexcept(std::declval<const quiet_tree &>().find(loud_key{})) &&
              !noexcept(std::declval<quiet_tree &>().erase(loud_key{})));

// A random run over a tree whose comparator throws at its k-th call, k
// swept from 1 until the operation goes through: after each throw the tree
// is checked against the state before the call (or, where only the basic
// guarantee holds, against what the contract says it keeps), with the
// verifier; after the call goes through, against a model.
template <class Tree> struct throw_run {
    using rec = typename Tree::value_type;
    static constexpr int pool_size = 120;
    static constexpr int key_range = Tree::dups_allowed ? 20 : 150;

    std::mt19937 rng;
    std::vector<rec> pool = std::vector<rec>(pool_size);
    Tree tree;
    std::multiset<std::int32_t> model;

    explicit throw_run(unsigned seed) : rng(seed) {}
    ~throw_run()
    {
        countdown = 0;
        tree.clear();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::int32_t any_key() { return pick(key_range + 4) - 2; }

    bool reads_unlinked(const rec &x) const
    {
        if constexpr (Tree::safe_hooks)
            return !x.hook.is_linked();
        else
            return Tree::node_of(x)->rb_parent == nullptr &&
                   Tree::node_of(x)->rb_left == Tree::node_of(x)->rb_right;
    }
    std::vector<const rec *> order(const Tree &t) const
    {
        std::vector<const rec *> got;
        for (const rec &x : t)
            got.push_back(&x);
        return got;
    }
    // The tree sound, every pool record in it or reading as in no tree, and
    // the model's keys in order (count and ends included).
    void check_sound(const Tree &t)
    {
        const int saved = int(countdown);
        countdown = 0;
        CHECK(rbverify::verify_tree(t.c_read_root(), cmp_key).error.empty());
        CHECK(t.keeps_ends());
        CHECK(t.size() == std::size_t(std::distance(t.begin(), t.end())));
        CHECK(t.empty() || &*std::prev(t.end()) == &*t.rbegin());
        countdown = saved;
    }
    // Also the records of `also`, a merge's source, which are linked there.
    void check_model(const Tree *also = nullptr)
    {
        check_sound(tree);
        CHECK(std::equal(tree.begin(), tree.end(), model.begin(), model.end(),
                         [](const rec &r, std::int32_t v) { return r.key == v; }));
        std::vector<const rec *> linked = order(tree);
        if (also != nullptr)
            for (const rec *x : order(*also))
                linked.push_back(x);
        std::sort(linked.begin(), linked.end());
        CHECK(std::adjacent_find(linked.begin(), linked.end()) == linked.end());
        for (const rec &x : pool) {
            const bool in = std::binary_search(linked.begin(), linked.end(), &x);
            CHECK(in || reads_unlinked(x));
            if constexpr (Tree::safe_hooks)
                CHECK(x.hook.is_linked() == in);
        }
    }
    rec *unlinked_record()
    {
        for (int i = 0, from = pick(pool_size); i < pool_size; ++i) {
            rec &x = pool[std::size_t((from + i) % pool_size)];
            if (reads_unlinked(x) &&
                !kovra_redblack_node_in_tree(tree.c_read_root(), Tree::node_of(x)))
                return &x;
        }
        return nullptr;
    }

    // Runs op with the comparator throwing at its k-th call, k = 1, 2, ...,
    // until it returns; after each throw, `after_throw` checks the state
    // (by default: exactly as before the call).  Returns the throws seen.
    template <class Op, class After> int sweep(Op op, After after_throw)
    {
        for (long k = 1;; ++k) {
            const std::vector<const rec *> before = order(tree);
            countdown = k;
            try {
                op();
                countdown = 0;
                return int(k - 1);
            } catch (const boom &) {
                countdown = 0;
                after_throw(before);
                check_sound(tree);
            }
            if (k > 10000) {
                CHECK(!"the operation kept throwing");
                return int(k);
            }
        }
    }
    template <class Op> int sweep(Op op)
    {
        return sweep(op, [&](const std::vector<const rec *> &before) {
            CHECK(order(tree) == before);
            check_model();
        });
    }

    void insert_step(int how)
    {
        rec *r = unlinked_record();
        if (r == nullptr)
            return;
        const std::int32_t k = any_key();
        r->key = k;
        const bool takes = Tree::dups_allowed || model.count(k) == 0;
        bool linked = false;
        switch (how) {
        case 0: sweep([&] { linked = tree.insert(*r); }); break;
        case 1: sweep([&] { linked = tree.insert_newest_first(*r); }); break;
        case 2: sweep([&] { linked = tree.insert_unique(*r).second; }); break;
        default: {
            // A hint anywhere, end() included.
            const std::size_t at = std::size_t(pick(int(model.size()) + 1));
            sweep([&] {
                auto hint = std::next(tree.cbegin(), std::ptrdiff_t(at));
                linked = &*tree.insert(hint, *r) == r;
            });
        }
        }
        CHECK(linked == (how == 2 ? model.count(k) == 0 : takes));
        if (linked)
            model.insert(k);
        check_model();
    }
    void push_step(bool back)
    {
        rec *r = unlinked_record();
        if (r == nullptr || model.empty())
            return;
        const std::int32_t k = back ? *model.rbegin() + (Tree::dups_allowed ? pick(2) : 1)
                                    : *model.begin() - (Tree::dups_allowed ? pick(2) : 1);
        r->key = k;
        CHECK(sweep([&] { back ? tree.push_back(*r) : tree.push_front(*r); }) == 1);
        model.insert(k);
        check_model();
    }
    void lookup_step()
    {
        const std::int32_t k = any_key();
        const Tree &ct = tree;
        std::size_t n = 0;
        bool found = false;
        const rec *lb = nullptr, *ub = nullptr, *fl = nullptr;
        sweep([&] { n = ct.count(k); });
        sweep([&] { found = ct.contains(k) && ct.find(k)->key == k; });
        sweep([&] {
            auto it = ct.lower_bound(k);
            lb = it == ct.end() ? nullptr : &*it;
        });
        sweep([&] {
            auto it = ct.upper_bound(k);
            ub = it == ct.end() ? nullptr : &*it;
        });
        sweep([&] {
            auto it = ct.floor(k);
            fl = it == ct.end() ? nullptr : &*it;
        });
        sweep([&] {
            auto [lo, hi] = ct.equal_range(k);
            CHECK(std::distance(lo, hi) == std::ptrdiff_t(model.count(k)));
        });
        CHECK(n == model.count(k) && found == (n != 0));
        auto mlb = model.lower_bound(k), mub = model.upper_bound(k);
        CHECK(lb == nullptr ? mlb == model.end() : mlb != model.end() && lb->key == *mlb);
        CHECK(ub == nullptr ? mub == model.end() : mub != model.end() && ub->key == *mub);
        CHECK(fl == nullptr ? mub == model.begin() : fl->key == *std::prev(mub));
    }
    void erase_key_step(bool disposing)
    {
        const std::int32_t k = any_key();
        std::size_t n = 0, handed = 0;
        if (disposing)
            sweep([&] { n = tree.erase_and_dispose(k, [&](rec &) noexcept { ++handed; }); });
        else
            sweep([&] { n = tree.erase(k); });
        CHECK(n == model.count(k) && (!disposing || handed == n));
        model.erase(k);
        check_model();
    }
    void commit_step()
    {
        rec *r = unlinked_record();
        if (r == nullptr)
            return;
        const std::int32_t k = any_key();
        r->key = k;
        typename Tree::insert_commit_data data;
        bool free = false;
        sweep([&] { free = tree.insert_check(k, data).second; });
        CHECK(free == (Tree::dups_allowed || model.count(k) == 0));
        if (!free)
            return;
        // The commit's order check compares too.
        sweep([&] { tree.insert_commit(*r, data); });
        model.insert(k);
        check_model();
    }
    void replace_step()
    {
        rec *r = unlinked_record();
        if (r == nullptr || model.empty())
            return;
        auto it = std::next(tree.begin(), pick(int(model.size())));
        rec &old = *it;
        r->key = old.key;
        bool done = false;
        CHECK(sweep([&] { done = tree.replace_node(old, *r); }) == 2);
        CHECK(done && &*tree.iterator_to(*r) == r && (!Tree::safe_hooks || reads_unlinked(old)));
        check_model();
    }
    // merge: each record is compared before it leaves the source, so after
    // a throw every record is in one of the two trees, the moved ones here;
    // the source keeps the rest in its order.
    void merge_step()
    {
        Tree source;
        std::vector<rec *> in_source;
        for (int i = pick(12) + 1; i > 0; --i) {
            rec *r = unlinked_record();
            if (r == nullptr)
                break;
            // Source's top reads as in no tree to unlinked_record().
            if (std::find(in_source.begin(), in_source.end(), r) != in_source.end())
                continue;
            r->key = any_key();
            if (source.insert(*r))
                in_source.push_back(r);
        }
        const std::size_t total = order(tree).size() + order(source).size();
        sweep([&] { tree.merge(source); },
              [&](const std::vector<const rec *> &before) {
                  check_sound(source);
                  const std::vector<const rec *> here = order(tree), there = order(source);
                  // What was here is here in its order, and what is left in
                  // source is a subsequence of it as it stood.
                  for (const rec *x : before)
                      CHECK(std::find(here.begin(), here.end(), x) != here.end());
                  CHECK(here.size() + there.size() == total);
                  for (const rec *x : in_source) {
                      bool a = std::find(here.begin(), here.end(), x) != here.end();
                      bool b = std::find(there.begin(), there.end(), x) != there.end();
                      CHECK(a != b);
                  }
                  // A moved record is no longer the model's to guess: take
                  // the tree's keys as the model from here on.
                  model.clear();
                  for (const rec *x : here)
                      model.insert(x->key);
                  check_model(&source);
              });
        model.clear();
        for (const rec &x : tree)
            model.insert(x.key);
        for (const rec &x : source)
            CHECK(!Tree::dups_allowed && model.count(x.key) == 1);
        check_model(&source);
        check_sound(source);
        source.clear();
    }
    // A range insert keeps the records it linked before the throw (the
    // basic guarantee): what was here stays, and each record of the range
    // is linked or reads as in no tree.
    void range_step()
    {
        std::vector<std::reference_wrapper<rec>> run;
        for (int i = pick(8) + 1; i > 0; --i)
            if (rec *r = unlinked_record(); r != nullptr &&
                std::find_if(run.begin(), run.end(), [r](rec &x) { return &x == r; }) == run.end()) {
                r->key = any_key();
                run.push_back(*r);
            }
        auto resync = [&] {
            model.clear();
            for (const rec &x : tree)
                model.insert(x.key);
        };
        sweep(
            [&] {
                // Retried from where the throw left it: the records linked
                // already are skipped.
                std::vector<std::reference_wrapper<rec>> rest;
                for (rec &x : run)
                    if (reads_unlinked(x) &&
                        !kovra_redblack_node_in_tree(tree.c_read_root(), Tree::node_of(x)))
                        rest.push_back(x);
                tree.insert(rest.begin(), rest.end());
            },
            [&](const std::vector<const rec *> &before) {
                const std::vector<const rec *> here = order(tree);
                for (const rec *x : before)
                    CHECK(std::find(here.begin(), here.end(), x) != here.end());
                CHECK(here.size() <= before.size() + run.size());
                resync();
                check_model();
            });
        resync();
        check_model();
    }
    // build_sorted() cut short: the tree empty, no record of the range
    // reading as linked.  Its iterator throws as well as its comparison.
    struct throwing_iter {
        using iterator_category = std::forward_iterator_tag;
        using value_type = rec;
        using difference_type = std::ptrdiff_t;
        using pointer = rec *;
        using reference = rec &;
        rec *const *at;
        rec &operator*() const
        {
            tick();
            return **at;
        }
        throwing_iter &operator++()
        {
            tick();
            ++at;
            return *this;
        }
        throwing_iter operator++(int)
        {
            throwing_iter was = *this;
            ++*this;
            return was;
        }
        bool operator==(const throwing_iter &o) const { return at == o.at; }
        bool operator!=(const throwing_iter &o) const { return at != o.at; }
    };
    void build_step()
    {
        std::vector<rec *> run;
        for (rec &x : pool)
            if (reads_unlinked(x) && !kovra_redblack_node_in_tree(tree.c_read_root(), Tree::node_of(x)) &&
                pick(3) == 0)
                run.push_back(&x);
        std::sort(run.begin(), run.end(), [](rec *a, rec *b) { return a < b; });
        std::int32_t k = 0;
        for (rec *x : run)
            x->key = k += Tree::dups_allowed ? pick(2) : 1 + pick(2);
        Tree built;
        int throws = 0;
        for (long n = 1;; ++n, ++throws) {
            countdown = n;
            try {
                built.build_sorted(throwing_iter{run.data()}, throwing_iter{run.data() + run.size()});
                countdown = 0;
                break;
            } catch (const boom &) {
                countdown = 0;
                CHECK(built.empty() && built.size() == 0 && built.begin() == built.end());
                check_sound(built);
                for (rec *x : run)
                    CHECK(reads_unlinked(*x));
            }
        }
        CHECK(throws >= int(run.size()));
        CHECK(built.size() == run.size());
        check_sound(built);
        built.clear();
    }
    // Visits whose callback throws at its k-th record: the tree unchanged,
    // the walk stopped there.
    void visit_step()
    {
        const std::size_t n = model.size();
        for (std::size_t k = 1; k <= n; ++k) {
            std::size_t seen = 0;
            const std::vector<const rec *> before = order(tree);
            try {
                if (k % 2 == 0)
                    tree.for_each([&](rec &) {
                        if (++seen == k)
                            throw boom{};
                    });
                else
                    (void)static_cast<const Tree &>(tree).for_each_backwards_while([&](const rec &) {
                        if (++seen == k)
                            throw boom{};
                        return true;
                    });
                CHECK(!"the visit's callback did not throw");
            } catch (const boom &) {
                CHECK(seen == k && order(tree) == before);
            }
        }
        check_model();
    }
    // A disposer that throws at its k-th record.  clear_and_dispose: the
    // tree left empty, the records not handed over reading as in no tree.
    // The erasures: the records handed over gone, the rest still here.
    void dispose_step(int how)
    {
        const std::size_t n = model.size();
        if (n == 0)
            return;
        const std::size_t k = std::size_t(pick(int(n))) + 1;
        std::vector<const rec *> handed;
        const std::vector<const rec *> before = order(tree);
        auto dispose = [&](rec &x) {
            CHECK(reads_unlinked(x));
            handed.push_back(&x);
            if (handed.size() == k)
                throw boom{};
        };
        try {
            if (how == 0)
                tree.clear_and_dispose(dispose);
            else if (how == 1)
                tree.erase_and_dispose(tree.cbegin(), tree.cend(), dispose);
            else
                tree.erase_and_dispose(tree.begin()->key, dispose);
        } catch (const boom &) {
        }
        const std::vector<const rec *> here = order(tree);
        if (how == 0) {
            CHECK(handed.size() == k && here.empty());
            for (const rec *x : before)
                CHECK(reads_unlinked(*x));
        } else {
            for (const rec *x : before) {
                bool gone = std::find(handed.begin(), handed.end(), x) != handed.end();
                CHECK(gone == (std::find(here.begin(), here.end(), x) == here.end()));
            }
        }
        model.clear();
        for (const rec *x : here)
            model.insert(x->key);
        check_model();
    }

    void run(int steps)
    {
        for (int s = 0; s < steps; ++s) {
            const int op = pick(100);
            if (op < 40)
                insert_step(op % 4);
            else if (op < 44)
                push_step(op % 2 == 0);
            else if (op < 56)
                lookup_step();
            else if (op < 64)
                erase_key_step(op % 2 == 0);
            else if (op < 70)
                commit_step();
            else if (op < 73)
                replace_step();
            else if (op < 76)
                merge_step();
            else if (op < 80)
                range_step();
            else if (op < 82)
                build_step();
            else if (op < 84)
                visit_step();
            else if (op < 86)
                dispose_step(op % 3);
            else if (!model.empty()) { // erase a record: never compares
                auto it = std::next(tree.begin(), pick(int(model.size())));
                model.erase(model.find(it->key));
                tree.erase(it);
            }
        }
        check_model();
    }
};

template <class Tree> void throwing(const char *name, unsigned seed, int steps)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(throwing %s, KOVRA_SEED=%u)", name, seed);
    where = buf;
    throw_run<Tree> run(seed);
    run.run(steps);
}

// ---- batched lookups ------------------------------------------------------------

// Every batched form against its single call, key by key, for one tree and
// one batch of keys.
template <class Tree, class Keys> void batch_matches(const Tree &t, const Keys &keys)
{
    using cit = typename Tree::const_iterator;
    std::vector<cit> fs(keys.size()), fls(keys.size()), lbs(keys.size()), ubs(keys.size());
    CHECK(t.find_many(keys.begin(), keys.end(), fs.begin()) == fs.end());
    CHECK(t.floor_many(keys.begin(), keys.end(), fls.begin()) == fls.end());
    CHECK(t.lower_bound_many(keys.begin(), keys.end(), lbs.begin()) == lbs.end());
    CHECK(t.upper_bound_many(keys.begin(), keys.end(), ubs.begin()) == ubs.end());
    std::size_t i = 0, wrong = 0;
    for (const auto &k : keys) {
        wrong += fs[i] != t.find(k) || fls[i] != t.floor(k) || lbs[i] != t.lower_bound(k) ||
                 ubs[i] != t.upper_bound(k);
        ++i;
    }
    CHECK(wrong == 0);
}

// A comparator that throws at its k-th call, k swept until the batch goes
// through: the exception reaches the caller, the tree is as it was, the
// results written are those of the keys before the throw, and keys that
// the batch converted (std::string from const char *, for a comparator
// that is not transparent) are destroyed (the sanitizer builds see a
// leak).
struct named {
    kovra_redblack_node_t hook;
    std::string name;
};
struct throwing_string_less { // not transparent: keys convert to std::string
    bool operator()(const std::string &a, const std::string &b) const
    {
        tick();
        return a < b;
    }
};
void test_throwing_batches()
{
    where = "(batches, throwing comparator)";
    std::vector<named> rs(200);
    kovra::rbtree<named, &named::hook, &named::name, throwing_string_less, kovra::allow_dups> t;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        rs[i].name = "a long name that is not kept inline, number " + std::to_string(i % 150);
        t.insert(rs[i]);
    }
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back("a long name that is not kept inline, number " + std::to_string(i * 2));
    std::vector<const char *> keys;
    for (const std::string &x : texts)
        keys.push_back(x.c_str());
    static_assert(!noexcept(t.find_many(keys.begin(), keys.end(), std::declval<decltype(t)::iterator *>())));
    std::vector<decltype(t)::iterator> want(keys.size()), got(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        want[i] = t.find(keys[i]);
    const std::size_t before = t.size();
    for (long k = 1;; ++k) {
        std::fill(got.begin(), got.end(), t.end());
        countdown = k;
        bool threw = false;
        try {
            t.find_many(keys.begin(), keys.end(), got.begin());
        } catch (boom &) {
            threw = true;
        }
        countdown = 0;
        CHECK(t.size() == before && rbverify::verify_tree(t.c_read_root(), nullptr).error.empty());
        std::size_t i = 0;
        while (i < keys.size() && got[i] == want[i])
            ++i;
        for (std::size_t j = i; j < keys.size(); ++j)
            CHECK(got[j] == t.end()); // nothing written after the first key not answered
        if (!threw) {
            CHECK(i == keys.size());
            break;
        }
    }
    t.clear();
}

// Every size from 0 to a few hundred and some large ones, unique and
// duplicate trees, keys present, absent, repeated and past both ends, in
// batches of every length around the group's.
void test_batches()
{
    where = "(batches)";
    std::mt19937 rng(7);
    auto sizes = std::vector<std::size_t>{};
    for (std::size_t n = 0; n <= 300; ++n)
        sizes.push_back(n);
    sizes.insert(sizes.end(), {1000, 4099, 65536});
    for (std::size_t n : sizes) {
        std::vector<item> recs(n);
        unique_tree u;
        multi_tree m;
        std::vector<item> dups(n);
        for (std::size_t i = 0; i < n; ++i) {
            recs[i].key = std::int32_t(2 * i); // odd keys are absent
            u.insert(recs[i]);
            dups[i].key = std::int32_t(rng() % (n / 3 + 1)) * 2;
            m.insert(dups[i]);
        }
        const std::size_t len = n <= 300 ? n % 50 : 1000;
        std::vector<std::int32_t> keys(len);
        for (std::int32_t &k : keys)
            k = std::int32_t(rng() % (2 * n + 6)) - 3;
        std::sort(keys.begin(), keys.begin() + std::ptrdiff_t(len / 3)); // sorted runs too
        batch_matches(u, keys);
        batch_matches(m, keys);
        u.clear();
        m.clear();
    }

    // Other key types: a transparent comparator over views (no key is
    // copied), one that is not, whose keys are converted (int to long),
    // and keys that point to their texts.
    kovra::rbtree<word, &word::hook, &word::text> words;
    std::vector<std::string> texts = {"pear", "apple", "fig", "apricot", "banana"};
    std::vector<word> ws(texts.size());
    for (std::size_t i = 0; i < texts.size(); i++) {
        ws[i].text = texts[i];
        words.insert(ws[i]);
    }
    batch_matches(words, std::vector<std::string>{"fig", "a", "zz", "apple", "fig", "b"});
    batch_matches(words, std::vector<const char *>{"fig", "pear", "", "banana"});
    std::vector<std::string_view> seen;
    words.find_each(texts.begin(), texts.end(),
                    [&seen](const std::string &, decltype(words)::iterator it) {
                        seen.push_back(it->text);
                    });
    CHECK(std::equal(seen.begin(), seen.end(), texts.begin(), texts.end()));

    kovra::rbtree<number, &number::hook, &number::value, long_desc, kovra::allow_dups> nums;
    std::vector<number> ns(100);
    for (std::size_t i = 0; i < ns.size(); ++i) {
        ns[i].value = long(i % 30);
        nums.insert(ns[i]);
    }
    std::vector<int> ints;
    for (int k = -2; k < 34; ++k)
        ints.push_back(k);
    batch_matches(nums, ints);
    std::deque<long> longs(ints.begin(), ints.end()); // another forward range
    batch_matches(nums, longs);

    kovra::rbtree<entry, &entry::hook, &entry::name, name_less, kovra::allow_dups> names;
    std::vector<entry> es(texts.size());
    for (std::size_t i = 0; i < texts.size(); i++) {
        es[i].name = texts[i].c_str();
        names.insert(es[i]);
    }
    std::string fig = "fig";
    batch_matches(names, std::vector<const char *>{fig.c_str(), "b", "pear", "zzz", ""});
    names.clear();
    words.clear();
    nums.clear();
    test_throwing_batches();
}
} // namespace

int main()
{
    test_layout();
    test_iterators();
    test_key_types();
    test_bad_layouts();
    test_bases_and_computed_keys();
    test_safe_hooks();
    test_pointer_keys();
    test_moves();
    test_hint_placement();
    test_iterators_survive();
    test_contract_cases();
    test_bulk_and_keyed();
    test_destruction();
    test_batches();
    test_check_augmentation();

    unsigned seeds[] = {1, 2, 3, 20261223};
    int steps = 6000;
    if (const char *s = std::getenv("KOVRA_SEED")) {
        seeds[0] = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
        steps = 20000;
    }
    for (unsigned seed : seeds) {
        differential<unique_tree>("unique keys", seed, steps);
        differential<multi_tree>("duplicates", seed, steps);
        differential<counted_unique_tree>("unique keys, counted", seed, steps);
        differential<counted_multi_tree>("duplicates, counted", seed, steps);
        differential<safe_unique_tree>("unique keys, safe hooks", seed, steps);
        differential<safe_multi_tree>("duplicates, safe hooks, counted", seed, steps);
        differential<hook_in_base_tree>("header in a base", seed, steps);
        differential<key_in_base_tree>("header and key in two bases, duplicates", seed, steps);
        differential<both_in_base_tree>("header and key in one base, counted", seed, steps);
        differential<base_hook_tree>("base hook, duplicates", seed, steps);
        differential<computed_ref_tree>("computed key by reference, duplicates", seed, steps);
        differential<safe_computed_value_tree>("safe base hook, computed key by value", seed,
                                               steps);
        throwing<throwing_unique>("unique keys", seed, steps / 10);
        throwing<throwing_multi>("duplicates, counted", seed, steps / 10);
        throwing<throwing_safe_unique>("unique keys, safe hooks, counted", seed, steps / 10);
        throwing<throwing_safe_multi>("duplicates, safe hooks", seed, steps / 10);
        differential<order_multi_tree>("order statistics, duplicates, counted", seed, steps);
        differential<order_safe_unique_tree>("order statistics, unique keys, safe hooks", seed,
                                             steps);
        differential<interval_multi_tree>("intervals, duplicates", seed, steps);
        differential<sum_unique_tree>("a subtree sum, unique keys", seed, steps);
        if (std::getenv("KOVRA_SEED"))
            break;
    }
    return cxx_support::finish("face_rbtree_test");
}
