// SPDX-License-Identifier: MIT
// concurrent_readers_test.cpp - several threads read one tree at once:
// lookups, stepping, walks with early stop, dumps and membership tests,
// with nothing writing.  Every answer is compared with the one the same call
// gave before the threads started (itself checked against a model), and
// afterwards every header must be as it was.  Run under ThreadSanitizer in
// CI, where a write hidden in any read path shows as a data race.
#include <kovra_redblack.h>
#include <kovra_redblack.hpp>

#include "support/rbverify.h"
#include "u32_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using item = u32_item;

item *as_item(kovra_redblack_node_t *n) { return as_u32_item(n); }

// stop_at is the zero-based index of the call that ends the walk. A value at or past the number of
// records never matches, so such a walk runs to its end.
struct walk_state {
    std::vector<kovra_redblack_node_t *> seen;
    size_t stop_at;
};

// The node is stored before the test, so the one that stops the walk is in seen too: stop_at 0
// gives one node, stop_at 5 gives six. A nonzero return asks the walk to stop.
int collect(kovra_redblack_node_t *n, void *arg)
{
    auto *w = static_cast<walk_state *>(arg);
    w->seen.push_back(n);
    return w->seen.size() - 1 == w->stop_at ? -1 : 0;
}

// ctx is the pointer given as the first argument of kovra_redblack_dump, and must point to a
// vector of exactly this pair type.
void dump_collect(void *ctx, kovra_redblack_node_t *n, int depth)
{
    static_cast<std::vector<std::pair<kovra_redblack_node_t *, int>> *>(ctx)->emplace_back(n, depth);
}

// Keys 0, 2, 4, ...: each present twice, so that equal keys are read too and
// odd lookup keys fall between two present ones.
constexpr uint32_t kDistinct = 1500;
// The largest key is 2998, so queries 2999 to 3002 lie past the last record and exercise the upper
// end.
constexpr uint32_t kMaxQuery = 2 * kDistinct + 2;

// The tree links nodes inside items, and the other vectors point at them. Neither items nor the
// whole object may be copied, moved or resized once the constructor has run.
struct shared_tree {
    kovra_redblack_root_t root;
    std::vector<item> items;
    std::vector<kovra_redblack_node_t *> in_order;
    // Indexed directly by the query key, so each holds kMaxQuery + 1 entries.
    std::vector<kovra_redblack_node_t *> get, leq, next; // per query key
    std::vector<std::pair<kovra_redblack_node_t *, int>> dump;

    shared_tree() : items(2 * kDistinct)
    {
        kovra_redblack_root_init(&root, 0, 0, 1);
        std::mt19937 rng(20261223);
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // The seed is fixed, so a failure can be repeated on the same insertion order.
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i : order) {
            // Items 6 and 7 both get key 6: the halving drops the lowest bit and the doubling
            // leaves an even key.
            items[i].key = uint32_t(2 * (i / 2));
            EXPECT_EQ(kovra_redblack_add(&root, &items[i].node, cmp_u32), 1);
        }
        for (kovra_redblack_node_t *n = kovra_redblack_find_next(&root, nullptr); n;
             n = kovra_redblack_find_next(&root, n))
            in_order.push_back(n);
        for (uint32_t q = 0; q <= kMaxQuery; ++q) {
            get.push_back(kovra_redblack_get(&root, &q, cmp_u32));
            leq.push_back(kovra_redblack_get_leq(&root, &q, cmp_u32));
            next.push_back(kovra_redblack_getnext(&root, &q, 0, cmp_u32));
        }
        kovra_redblack_dump(&dump, &root, dump_collect, 0);
    }
};

// The single-threaded answers are right before anything else relies on them.
void check_reference(shared_tree &t)
{
    // ASSERT leaves just this function, so the caller has to test HasFatalFailure before it uses
    // the answers.
    ASSERT_EQ(rbverify::verify_tree(&t.root, cmp_u32).error, "");
    ASSERT_EQ(t.in_order.size(), t.items.size());
    for (size_t i = 1; i < t.in_order.size(); ++i)
        ASSERT_LE(as_item(t.in_order[i - 1])->key, as_item(t.in_order[i])->key);
    for (uint32_t q = 0; q <= kMaxQuery; ++q) {
        bool present = q % 2 == 0 && q < 2 * kDistinct;
        if (present) {
            // Either of the two equal records is a right answer here, so the key is compared and
            // not the node.
            ASSERT_NE(t.get[q], nullptr);
            EXPECT_EQ(as_item(t.get[q])->key, q);
            ASSERT_NE(t.leq[q], nullptr);
            EXPECT_EQ(as_item(t.leq[q])->key, q);
        } else {
            EXPECT_EQ(t.get[q], nullptr);
            // Odd q: the second of the two records of q - 1.
            uint32_t below = q > 2 * kDistinct - 2 ? 2 * kDistinct - 2 : q - 1;
            // Key k fills positions k and k + 1 of in_order. For q = 5, below is 4 and the answer
            // is in_order[5]; for q = 3001, below is capped at 2998 and the answer is
            // in_order[2999], the last record.
            EXPECT_EQ(t.leq[q], t.in_order[below + 1]) << "q " << q;
        }
    }
    ASSERT_EQ(t.dump.size(), t.in_order.size());
    // The dump visits records from last to first, hence the mirrored index.
    for (size_t i = 0; i < t.dump.size(); ++i)
        ASSERT_EQ(t.dump[i].first, t.in_order[t.in_order.size() - 1 - i]);
}

// One reader's work; returns the first mismatch, or an empty string.
std::string read_many(shared_tree &t, unsigned seed, int rounds)
{
    // Each reader owns its generator, so drawing random numbers shares nothing between threads.
    std::mt19937 rng(seed);
    const size_t n = t.in_order.size();
    auto fail = [&](const char *what, long at) {
        return std::string(what) + " at " + std::to_string(at) + " (reader seed " +
               std::to_string(seed) + ")";
    };
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 64; ++k) {
            uint32_t q = rng() % (kMaxQuery + 1);
            // Nodes are compared, not keys: with two equal records the call must pick the same one
            // as it did before the threads started.
            if (kovra_redblack_get(&t.root, &q, cmp_u32) != t.get[q])
                return fail("get", q);
            if (kovra_redblack_get_leq(&t.root, &q, cmp_u32) != t.leq[q])
                return fail("get_leq", q);
            // With 1 as the third argument getnext must agree with get_leq, so it is held against
            // the same table.
            if (kovra_redblack_getnext(&t.root, &q, 1, cmp_u32) != t.leq[q])
                return fail("getnext leq", q);
            if (kovra_redblack_getnext(&t.root, &q, 0, cmp_u32) != t.next[q])
                return fail("getnext", q);
        }
        // Stepping from a random node, a few steps each way.
        size_t p = rng() % n;
        kovra_redblack_node_t *fwd = t.in_order[p], *back = t.in_order[p];
        for (size_t s = 1; s <= 16; ++s) {
            fwd = kovra_redblack_find_next(&t.root, fwd);
            back = kovra_redblack_find_prev(&t.root, back);
            if (fwd != (p + s < n ? t.in_order[p + s] : nullptr))
                return fail("find_next", long(p + s));
            // At the low end p - s would wrap, so it is formed only when p >= s; the failure
            // message subtracts as long for the same reason, giving -1 for p = 0, s = 1.
            if (back != (p >= s ? t.in_order[p - s] : nullptr))
                return fail("find_prev", long(p) - long(s));
            // A null node would make the next call start again from an end of the tree, so both
            // directions stop as soon as one runs out.
            if (!fwd || !back)
                break;
        }
        if (kovra_redblack_find_next(&t.root, nullptr) != t.in_order.front() ||
            kovra_redblack_find_prev(&t.root, nullptr) != t.in_order.back())
            return fail("find from NULL", r);
        // Walks in both directions, each stopped at a random call.
        walk_state w{{}, rng() % (n + 8)};
        // With n = 3000, stop_at runs from 0 to 3007. A value of 5 expects 6 nodes and 3004
        // expects all 3000, the case where no stop happens.
        kovra_redblack_walk(&t.root, collect, &w);
        size_t want = std::min(w.stop_at + 1, n);
        // Sizes are compared first, which keeps std::equal from reading past the end of in_order.
        if (w.seen.size() != want || !std::equal(w.seen.begin(), w.seen.end(), t.in_order.begin()))
            return fail("walk", long(w.stop_at));
        walk_state b{{}, rng() % (n + 8)};
        kovra_redblack_walk_backwards(&t.root, collect, &b);
        want = std::min(b.stop_at + 1, n);
        if (b.seen.size() != want || !std::equal(b.seen.begin(), b.seen.end(), t.in_order.rbegin()))
            return fail("walk_backwards", long(b.stop_at));
        if (r % 8 == 0) {
            std::vector<std::pair<kovra_redblack_node_t *, int>> d;
            kovra_redblack_dump(&d, &t.root, dump_collect, 0);
            // Depths are part of the pairs, so this compares the shape of the tree as well as its
            // order.
            if (d != t.dump)
                return fail("dump", r);
        }
        for (int k = 0; k < 16; ++k) {
            size_t i = rng() % n;
            if (kovra_redblack_node_in_tree(&t.root, &t.items[i].node) != 1)
                return fail("node_in_tree", long(i));
        }
    }
    return {};
}

TEST(ConcurrentReaders, ManyReadersOneTreeAgreeAndWriteNothing)
{
    shared_tree t;
    check_reference(t);
    // A failed reference check may leave tables too short or holding null, which the readers would
    // index.
    if (HasFatalFailure())
        return;
    std::vector<kovra_redblack_node_t> before;
    for (const item &it : t.items)
        before.push_back(it.node);
    kovra_redblack_root_t root_before;
    // Copying bytes takes any padding along, so the memcmp after the join compares like with like.
    std::memcpy(&root_before, &t.root, sizeof root_before);

    // hardware_concurrency may return 0, which still gives 4 readers; 16 cores give 8.
    const unsigned readers = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::string> results(readers);
    // The count must equal the number of threads started, or the readers would wait for ever.
    std::latch start(readers);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait(); // all readers begin together
            // Each thread writes its own element of a vector that is already full size, so no lock
            // is needed; the main thread reads them after the join.
            results[i] = read_many(t, 1000 + i, 200);
        });
    for (auto &th : threads)
        th.join();
    for (unsigned i = 0; i < readers; ++i)
        EXPECT_EQ(results[i], "") << "reader " << i;

    EXPECT_EQ(std::memcmp(&root_before, &t.root, sizeof root_before), 0) << "root record written";
    for (size_t i = 0; i < t.items.size(); ++i)
        ASSERT_EQ(std::memcmp(&before[i], &t.items[i].node, sizeof before[i]), 0)
            << "header of item " << i << " written by a reader";
    EXPECT_EQ(rbverify::verify_tree(&t.root, cmp_u32).error, "");
}

// Readers of a C++ face tree: its const members and the C read calls
// through c_read_root(), all at once.  The tree keeps its ends throughout,
// and nothing of the tree object or the headers changes.
struct face_item {
    kovra_redblack_node_t hook;
    std::uint32_t key;
};
using face_tree = kovra::rbtree<face_item, &face_item::hook, &face_item::key>;

// Compares rather than subtracts, since an unsigned difference would wrap and give the wrong sign.
int cmp_face(const void *a, const void *b)
{
    const std::uint32_t x = *static_cast<const std::uint32_t *>(a);
    const std::uint32_t y = *static_cast<const std::uint32_t *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

std::string read_face(const face_tree &t, std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        // For n = 500 this draws 0 to 1001: even values below 1000 are present, odd ones fall
        // between keys or past the end, and 1000 is just beyond the last key, 998.
        const std::uint32_t k = std::uint32_t(rng() % (2 * n + 2));
        const bool present = k % 2 == 0 && k / 2 < n;
        if (t.contains(k) != present)
            return "contains " + std::to_string(k);
        // find is dereferenced only when the key is present, so an absent key never touches the
        // end iterator.
        if (kovra_redblack_get(t.c_read_root(), &k, cmp_face) != (present ? &t.find(k)->hook : nullptr))
            return "get through c_read_root " + std::to_string(k);
        if (std::size_t(std::distance(t.begin(), t.end())) != n || !t.keeps_ends())
            return "forward pass";
        if (kovra_redblack_count(t.c_read_root()) != n)
            return "count through c_read_root";
    }
    return {};
}

TEST(ConcurrentReaders, FaceReadersWriteNothing)
{
    // Declared before the tree, so the records outlive it.
    std::vector<face_item> items(500);
    face_tree t;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].key = std::uint32_t(2 * i);
        // Keys arrive in ascending order, so appending at the back keeps the tree sorted.
        t.push_back(items[i]);
    }
    std::vector<unsigned char> before(sizeof t);
    std::memcpy(before.data(), static_cast<const void *>(&t), sizeof t);
    // Readers get a const reference, which limits them to const members.
    const face_tree &ct = t;
    const unsigned readers = 4;
    std::vector<std::string> results(readers);
    std::latch start(readers);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = read_face(ct, items.size(), 7 + i);
        });
    for (auto &th : threads)
        th.join();
    for (unsigned i = 0; i < readers; ++i)
        EXPECT_EQ(results[i], "") << "reader " << i;
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void *>(&t), sizeof t), 0)
        << "tree object written by a reader";
    EXPECT_TRUE(t.keeps_ends());
    t.clear();
}

} // namespace
