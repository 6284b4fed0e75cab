// SPDX-License-Identifier: MIT
// mixed_with_c_test.cpp - one tree, changed by the C calls and by the C++ face in
// any mix, against a model of its exact record order (and std::multiset
// for the lookups), with the companion validator after every step.  The
// comparator has state (its direction), so the face holds it and the C
// side's comparator reads the same direction.  Also the face's position
// operations: push_back/push_front, build_sorted, replace_node, moves and
// swaps; and the same runs through the face alone, where the tree keeps its
// first and last records (the C side only reads, through the const root).
//
// KOVRA_SEED=<n> replays one seed; a failure prints the seed and step.
#include <kovra_redblack.hpp>

#include "cxx_support.h"
#include <kovra_redblack_util.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cxx_support::dies_saying;
using cxx_support::where;

struct rec {
    kovra_redblack_node_t hook;
    std::int32_t key;
    bool linked;
};

// Ascending or descending, as the tree was made.
struct directed_less {
    int direction = 1;
    bool operator()(std::int32_t a, std::int32_t b) const { return direction > 0 ? a < b : b < a; }
};
int c_direction = 1; // what the C comparator reads: the tree's direction
int c_compare(const void *a, const void *b)
{
    std::int32_t x = *static_cast<const std::int32_t *>(a),
                 y = *static_cast<const std::int32_t *>(b);
    return c_direction * ((x > y) - (x < y));
}

// Without a count, so that the C calls leave nothing of the face's behind.
using multi = kovra::rbtree<rec, &rec::hook, &rec::key, directed_less, kovra::allow_dups>;
using unique = kovra::rbtree<rec, &rec::hook, &rec::key, directed_less>;
// A comparator with state costs its own size; an empty one costs nothing.
static_assert(sizeof(unique) > sizeof(kovra_redblack_root_t));
static_assert(sizeof(kovra::rbtree<rec, &rec::hook, &rec::key>) ==
              sizeof(kovra_redblack_root_t) + 2 * sizeof(void *));

bool sound(kovra_redblack_root_t *root)
{
    char why[128];
    return kovra_redblack_check(root, c_compare, why, sizeof why) == KOVRA_REDBLACK_CHECK_OK;
}

struct mixed_run {
    static constexpr int pool_size = 200;
    std::mt19937 rng;
    directed_less less;
    std::vector<rec> pool = std::vector<rec>(pool_size);
    multi tree;
    std::vector<rec *> order; // the tree's records, left to right
    std::multiset<std::int32_t, directed_less> keys;

    // With c_calls, records also come and go through the C calls on
    // c_root(); without, every change goes through the face, and the C side
    // only reads (through the const root), so the tree keeps its ends.
    const bool c_calls;

    mixed_run(unsigned seed, int direction, bool with_c_calls)
        : rng(seed), less{direction}, tree(less), keys(less), c_calls(with_c_calls)
    {
        c_direction = direction;
    }
    ~mixed_run() { tree.clear(); }

    kovra_redblack_root_t *root_of(multi &t)
    {
        return c_calls ? t.c_root() : const_cast<kovra_redblack_root_t *>(std::as_const(t).c_root());
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::int32_t any_key() { return pick(30); }

    // Where a record of key k goes: before its equals or after them.
    std::size_t place(std::int32_t k, bool before_equals) const
    {
        auto at = before_equals ? std::lower_bound(order.begin(), order.end(), k,
                                                   [this](const rec *r, std::int32_t v) {
                                                       return less(r->key, v);
                                                   })
                                : std::upper_bound(order.begin(), order.end(), k,
                                                   [this](std::int32_t v, const rec *r) {
                                                       return less(v, r->key);
                                                   });
        return static_cast<std::size_t>(at - order.begin());
    }
    // Where insert(hint) puts a record of key k, hint being order[h] (h the
    // size: end()), by std::multiset's rule: at the hint when the key fits
    // beside it, else after its equals (or before them, for a key above
    // both hint and the record after it).
    std::size_t hinted_place(std::size_t h, std::int32_t k) const
    {
        const std::size_t n = order.size();
        if (h == n)
            return n > 0 && !less(k, order[n - 1]->key) ? n : place(k, false);
        if (!less(order[h]->key, k))
            return h == 0 || !less(k, order[h - 1]->key) ? h : place(k, false);
        return h + 1 == n || !less(order[h + 1]->key, k) ? h + 1 : place(k, true);
    }
    void model_add(rec &r, std::size_t at)
    {
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), &r);
        keys.insert(r.key);
        r.linked = true;
    }
    void model_remove(rec &r)
    {
        order.erase(std::find(order.begin(), order.end(), &r));
        keys.erase(keys.find(r.key));
        r.linked = false;
    }

    void check_all()
    {
        CHECK(sound(root_of(tree)));
        CHECK(tree.size() == order.size() && kovra_redblack_count(root_of(tree)) == order.size());
        CHECK(std::equal(tree.begin(), tree.end(), order.begin(), order.end(),
                         [](const rec &a, const rec *b) { return &a == b; }));
    }
    void check_lookup(std::int32_t k)
    {
        auto lb = tree.lower_bound(k);
        auto mlb = keys.lower_bound(k);
        CHECK((lb == tree.end()) == (mlb == keys.end()));
        std::size_t first = place(k, true), past = place(k, false);
        CHECK(lb == tree.end() ? first == order.size() : &*lb == order[first]);
        auto ub = tree.upper_bound(k);
        CHECK(ub == tree.end() ? past == order.size() : &*ub == order[past]);
        CHECK(tree.count(k) == keys.count(k));
        // The C side's lookups see the same tree.
        kovra_redblack_node_t *got = kovra_redblack_get(root_of(tree), &k, c_compare);
        CHECK((got == nullptr) == (keys.count(k) == 0));
    }

    void step()
    {
        rec &r = pool[std::size_t(pick(pool_size))];
        int op = pick(100);
        if (!r.linked && op < 50) {
            r.key = any_key();
            if (op < 15 && c_calls) { // C: newest first
                std::size_t at = place(r.key, true);
                CHECK(kovra_redblack_add(root_of(tree), &r.hook, c_compare) == 1);
                model_add(r, at);
            } else if (op < 25) { // the face: newest first
                std::size_t at = place(r.key, true);
                CHECK(tree.insert_newest_first(r));
                model_add(r, at);
            } else if (op < 38) {
                std::size_t at = place(r.key, false);
                CHECK(tree.insert(r));
                model_add(r, at);
            } else if (op < 45) { // with a hint, which may be right or wrong
                std::size_t h = std::size_t(pick(int(order.size()) + 1));
                if (pick(2) == 0) // often right: a key that belongs before the hint
                    r.key = h < order.size() ? order[h]->key
                            : order.empty()  ? r.key
                                             : order.back()->key;
                const std::size_t at = hinted_place(h, r.key);
                auto hint = h == order.size() ? tree.end() : tree.iterator_to(*order[h]);
                CHECK(&*tree.insert(hint, r) == &r);
                model_add(r, at);
            } else if (op < 48) { // at the end, when the order allows it
                if (!order.empty() && less(r.key, order.back()->key))
                    r.key = order.back()->key;
                tree.push_back(r);
                model_add(r, order.size());
            } else {
                if (!order.empty() && less(order.front()->key, r.key))
                    r.key = order.front()->key;
                tree.push_front(r);
                model_add(r, 0);
            }
        } else if (r.linked && op < 60 && c_calls) { // C delete
            CHECK(kovra_redblack_delete(root_of(tree), &r.hook) == 1);
            model_remove(r);
        } else if (r.linked && op < 80) {
            CHECK(tree.erase(r));
            model_remove(r);
        } else if (r.linked && op < 85) { // another record in its place
            auto spare = std::find_if(pool.begin(), pool.end(),
                                      [](const rec &x) { return !x.linked; });
            if (spare == pool.end())
                return;
            spare->key = r.key;
            CHECK(tree.replace_node(r, *spare));
            *std::find(order.begin(), order.end(), &r) = &*spare;
            spare->linked = true;
            r.linked = false;
            CHECK(!kovra_redblack_node_in_tree(root_of(tree), &r.hook));
        } else if (op < 95) {
            check_lookup(any_key());
        } else if (op < 97) { // through a move and back, or a swap with an empty tree
            multi other(std::move(tree));
            CHECK(tree.empty() && tree.size() == 0 && sound(root_of(tree)));
            CHECK(sound(root_of(other)));
            if (pick(2) == 0) {
                tree = std::move(other);
            } else {
                swap(tree, other);
                CHECK(other.empty() && sound(root_of(other)));
            }
        } else if (op < 99) { // all out, then all back at once
            std::vector<rec *> all = order;
            tree.clear();
            for (rec *x : all)
                x->linked = false;
            order.clear();
            keys.clear();
            // A sorted run of some of them, as the order already is.
            std::vector<std::reference_wrapper<rec>> run;
            for (rec *x : all)
                if (pick(4) != 0)
                    run.emplace_back(*x);
            tree.build_sorted(run.begin(), run.end());
            for (rec &x : run)
                model_add(x, order.size());
        } else {
            tree.clear();
            for (rec *x : order)
                x->linked = false;
            order.clear();
            keys.clear();
        }
    }

    void run(int steps)
    {
        for (int s = 0; s < steps; s++) {
            step();
            check_all();
        }
    }
};

void differential(unsigned seed, int direction, bool c_calls, int steps)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%s, direction %d, KOVRA_SEED=%u)",
                  c_calls ? "mixed" : "face only", direction, seed);
    where = buf;
    mixed_run run(seed, direction, c_calls);
    run.run(steps);
}

// Builds of every size up to 300 are sound red-black trees in order.
void test_build_sizes()
{
    where = "(build sizes)";
    std::vector<rec> recs(300);
    for (std::size_t n = 0; n <= recs.size(); n++) {
        std::vector<std::reference_wrapper<rec>> run;
        for (std::size_t i = 0; i < n; i++) {
            recs[i].key = std::int32_t(i / 2); // pairs of equal keys
            run.emplace_back(recs[i]);
        }
        c_direction = 1;
        multi t;
        t.build_sorted(run.begin(), run.end());
        CHECK(sound(t.c_root()) && t.size() == n);
        CHECK(std::equal(t.begin(), t.end(), recs.begin(), recs.begin() + std::ptrdiff_t(n),
                         [](const rec &a, const rec &b) { return &a == &b; }));
        t.clear();
    }
}

// Hints into a tree of unique keys: ascending input at end() links each
// record where it belongs; a hint that is wrong, or a key already there,
// falls back to a descent.
void test_hints()
{
    where = "(hints)";
    c_direction = 1;
    std::vector<rec> recs(100);
    unique t;
    for (std::size_t i = 0; i < recs.size(); i++) {
        recs[i].key = std::int32_t(2 * i);
        CHECK(&*t.insert(t.end(), recs[i]) == &recs[i]);
    }
    CHECK(sound(t.c_root()) && t.size() == 100);
    rec odd{}, wrong{}, twin{};
    odd.key = 51;      // belongs just before 52
    CHECK(&*t.insert(t.find(52), odd) == &odd && std::prev(t.find(52))->key == 51);
    wrong.key = 7;     // the hint is far off
    CHECK(&*t.insert(t.begin(), wrong) == &wrong && std::next(t.find(6))->key == 7);
    twin.key = 40;     // refused: the equal record's iterator
    CHECK(&*t.insert(t.find(40), twin) == &*t.find(40) && &*t.find(40) != &twin);
    CHECK(!kovra_redblack_node_in_tree(t.c_root(), &twin.hook));
    CHECK(sound(t.c_root()) && t.size() == 102);
    t.clear();
}

// Ascending keys into a tree that keeps its ends: each is linked after the
// last record without a descent, and a key equal to the last is refused
// still.
void test_ascending_unique()
{
    where = "(ascending, unique keys)";
    c_direction = 1;
    std::vector<rec> recs(64), twins(64);
    unique t;
    const auto *root = std::as_const(t).c_root();
    for (std::size_t i = 0; i < recs.size(); i++) {
        recs[i].key = std::int32_t(i);
        twins[i].key = std::int32_t(i);
        CHECK(t.insert(recs[i]));
        CHECK(!t.insert(twins[i]) && &*t.find(std::int32_t(i)) == &recs[i]);
        CHECK(sound(const_cast<kovra_redblack_root_t *>(root)));
    }
    CHECK(std::equal(t.begin(), t.end(), recs.begin(), recs.end(),
                     [](const rec &a, const rec &b) { return &a == &b; }));
    t.clear();
}

void test_misuse()
{
    where = "(misuse)";
    CHECK(dies_saying(
        [] {
            rec a{}, b{};
            a.key = 2;
            b.key = 1;
            unique t;
            t.push_back(a);
            t.push_back(b);
        },
        "kovra::rbtree::push_back: Assertion `less(last, key)' failed"));
    CHECK(dies_saying(
        [] {
            rec a{}, b{};
            a.key = 1;
            b.key = 2;
            multi t;
            t.push_front(a);
            t.push_front(b);
        },
        "kovra::rbtree::push_front: Assertion `!less(first, key)' failed"));
    CHECK(dies_saying(
        [] {
            rec r[3] = {};
            r[0].key = 1;
            r[1].key = 3;
            r[2].key = 2;
            multi t;
            t.build_sorted(std::begin(r), std::end(r));
        },
        "kovra::rbtree::build_sorted: Assertion `!less(key, previous)' failed"));
    CHECK(dies_saying(
        [] {
            rec a{}, b{};
            a.key = 1;
            b.key = 2;
            multi t;
            t.insert(a);
            t.replace_node(a, b);
        },
        "kovra::rbtree::replace_node: Assertion"));
}

// A check that ends in the face's inlined code prints what the library's
// own check of that row prints, byte for byte: a record of another tree,
// erased through the face and through the C call on c_root().  Run against
// another build of the library, this compares that build's diagnostic with
// the one compiled into this program.
void test_inline_check_text()
{
    where = "(inline check text)";
    auto erase_foreign = [](bool through_face) {
        rec a{}, b{}, c{};
        a.key = 1;
        b.key = 2;
        c.key = 3;
        multi one, two;
        one.insert(a);
        two.insert(b);
        two.insert(c); // a leaf of two: its parent holds it, its children are two's sentinel
        if (through_face)
            one.erase(c);
        else
            kovra_redblack_delete(one.c_root(), &c.hook);
    };
    const auto face = cxx_support::run_to_end([&] { erase_foreign(true); });
    const auto library = cxx_support::run_to_end([&] { erase_foreign(false); });
    const auto &row = kovra::detail::redblack_checks[kovra::detail::CHECK_DELETE_LEFT_LINK];
    const std::string says = std::string(": " KOVRA_REDBLACK_CHECK_PATH ":") +
                             std::to_string(row.line) + ": " + row.function + ": Assertion `" +
                             row.expression + "' failed.\n";
    // Under an emulator, its own note of the signal may follow the line.
    const bool alike = face.aborted && library.aborted && face.said == library.said;
    const bool rows = face.said.find(says) != std::string::npos;
    CHECK(alike);
    CHECK(rows);
    if (!alike || !rows)
        std::fprintf(stderr,
                     "expected both to die saying\n  %sthe face said:\n  %sthe library said:\n  %s",
                     says.c_str() + 2, face.said.c_str(), library.said.c_str());
}

} // namespace

int main()
{
    test_build_sizes();
    test_hints();
    test_ascending_unique();
    test_misuse();
    test_inline_check_text();
    unsigned seeds[] = {1, 2, 20261224};
    int steps = 4000;
    if (const char *s = std::getenv("KOVRA_SEED")) {
        seeds[0] = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
        steps = 20000;
    }
    for (unsigned seed : seeds) {
        for (bool c_calls : {true, false}) {
            differential(seed, 1, c_calls, steps);
            differential(seed, -1, c_calls, steps);
        }
        if (std::getenv("KOVRA_SEED"))
            break;
    }
    return cxx_support::finish("face_mixed_with_c_test");
}
