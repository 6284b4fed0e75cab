// SPDX-License-Identifier: MIT
// independent_trees_test.cpp - threads that share nothing but the library:
// each creates, fills, checks and disposes of its own trees, through C roots
// on its own storage, roots from the allocator pair, and kovra::rbtree.  The
// only state they meet in is the process-wide allocator pair, which the
// first root_init calls install at the same time and which set_allocator
// replaces while other threads create and delete roots.  Run under
// ThreadSanitizer in CI, where any unsynchronised access to the pair shows
// as a data race.
//
// The first test must be the first code of the process to call into the
// library, so that the pair is still unset when the threads start.
#include <kovra_redblack.h>
#include <kovra_redblack.hpp>

#include "support/rbverify.h"
#include "u32_item.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using item = u32_item;
using cxx_tree = kovra::rbtree<item, &item::node, &item::key, std::less<>, kovra::allow_dups,
                               kovra::constant_time_size>;

constexpr int kRecords = 300;

// Distinct keys in a random order, a new order for every tree.
std::vector<item> shuffled_items(std::mt19937 &rng)
{
    std::vector<item> items(kRecords);
    std::vector<uint32_t> keys(kRecords);
    std::iota(keys.begin(), keys.end(), 0u);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int i = 0; i < kRecords; ++i)
        items[i].key = keys[i];
    return items;
}

// Fills a C tree with every item, checks it, and empties it again in
// another order.  Returns what went wrong, or an empty string.
std::string fill_and_empty(kovra_redblack_root_t *root, std::vector<item> &items, std::mt19937 &rng)
{
    for (item &it : items)
        if (kovra_redblack_add(root, &it.node, cmp_u32) != 1)
            return "add refused key " + std::to_string(it.key);
    std::string bad = rbverify::verify_tree(root, cmp_u32).error;
    if (!bad.empty())
        return "after filling: " + bad;
    uint32_t want = 0;
    for (kovra_redblack_node_t *n = kovra_redblack_find_next(root, nullptr); n != nullptr;
         n = kovra_redblack_find_next(root, n), ++want)
        if (as_u32_item(n)->key != want)
            return "out of order at " + std::to_string(want);
    if (want != kRecords)
        return "stepped over " + std::to_string(want) + " records";
    // Records stay where they are while linked: shuffle the order, not them.
    std::vector<item *> order;
    for (item &it : items)
        order.push_back(&it);
    std::shuffle(order.begin(), order.end(), rng);
    for (item *it : order)
        if (kovra_redblack_delete(root, &it->node) != 1)
            return "delete failed for key " + std::to_string(it->key);
    return root->root == &root->nil ? "" : "not empty after deleting every record";
}

// The same through the C++ face.
std::string fill_and_empty(cxx_tree &tree, std::vector<item> &items)
{
    for (item &it : items)
        if (!tree.insert(it))
            return "insert refused key " + std::to_string(it.key);
    if (tree.size() != std::size_t(kRecords))
        return "size " + std::to_string(tree.size());
    uint32_t want = 0;
    for (const item &it : tree)
        if (it.key != want++)
            return "C++ tree out of order at " + std::to_string(want - 1);
    for (auto it = tree.begin(); it != tree.end();)
        it = tree.erase(it);
    return tree.empty() ? "" : "C++ tree not empty after erasing every record";
}

// One thread's work: `rounds` rounds of a tree on its own storage, an
// allocated tree and a C++ tree.
std::string own_trees(unsigned seed, int rounds)
{
    std::mt19937 rng(seed);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = " (seed " + std::to_string(seed) + ", round " + std::to_string(r) + ")";

        kovra_redblack_root_t local;
        std::vector<item> items = shuffled_items(rng);
        if (kovra_redblack_root_init(&local, 0, 0, 0) != &local)
            return "root_init on own storage returned another root" + round;
        std::string bad = fill_and_empty(&local, items, rng);
        if (!bad.empty())
            return "own storage: " + bad + round;

        kovra_redblack_root_t *heap = kovra_redblack_root_init(nullptr, 0, 0, 1);
        items = shuffled_items(rng);
        bad = fill_and_empty(heap, items, rng);
        kovra_redblack_root_delete(heap);
        if (!bad.empty())
            return "allocated root: " + bad + round;

        cxx_tree tree;
        items = shuffled_items(rng);
        bad = fill_and_empty(tree, items);
        if (!bad.empty())
            return bad + round;
    }
    return {};
}

// Runs `work(i)` on `threads` threads that start together; returns each
// thread's result.
template <class Work> std::vector<std::string> run_together(unsigned threads, Work work)
{
    std::vector<std::string> results(threads);
    std::latch start(threads);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = work(i);
        });
    for (std::thread &t : pool)
        t.join();
    return results;
}

const unsigned kThreads = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));

TEST(IndependentTrees, FirstRootInitsRaceToInstallTheDefaults)
{
    // No call into the library has been made yet: every thread's first
    // root_init finds the pair unset and installs the defaults.
    const auto results = run_together(kThreads, [](unsigned i) { return own_trees(100 + i, 20); });
    for (unsigned i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[i], "") << "thread " << i;
}

// A counting pair over the C library's allocator.
std::atomic<long> allocated{0}, released{0};

kovra_redblack_root_t *counting_alloc()
{
    allocated.fetch_add(1, std::memory_order_relaxed);
    return static_cast<kovra_redblack_root_t *>(std::malloc(sizeof(kovra_redblack_root_t)));
}

void counting_free(kovra_redblack_root_t *root)
{
    released.fetch_add(1, std::memory_order_relaxed);
    std::free(root);
}

TEST(IndependentTrees, SetAllocatorWhileOtherThreadsCreateAndDeleteRoots)
{
    // Every thread stores the same pair, at its own moment, while the others
    // create and delete roots: after its own store a thread can only see
    // that pair, so every allocated root comes from it and goes back to it.
    constexpr int kRounds = 10;
    const auto results = run_together(kThreads, [](unsigned i) {
        kovra_redblack_set_allocator(counting_alloc, counting_free);
        return own_trees(200 + i, kRounds);
    });
    for (unsigned i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[i], "") << "thread " << i;
    EXPECT_EQ(allocated.load(), long(kThreads) * kRounds);
    EXPECT_EQ(released.load(), allocated.load());
    kovra_redblack_set_allocator(nullptr, nullptr);
}

} // namespace
