// SPDX-License-Identifier: MIT
// allocator_pair_test.cpp - the allocator pair changes as one.  A
// set_allocator that races with the root_init that installs the defaults
// must leave one whole pair, the caller's or the defaults, never the
// caller's root_alloc beside the default root_free or the reverse: every
// root would then be freed by the other allocator.  Each round unsets the
// pair, lets one thread make the first root_init while another sets a
// counting pair, and then asks the pair which it is: a root from
// root_init(NULL) and its root_delete must both go through the counting
// pair or neither, and whichever thread came first it is the counting
// pair.  Run under ThreadSanitizer in CI too.
#include <kovra_redblack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<long> allocs{0}, frees{0};

// Both on malloc, so that a mixed pair is counted rather than corrupting
// the heap.
kovra_redblack_root_t *counting_alloc()
{
    allocs.fetch_add(1, std::memory_order_relaxed);
    return static_cast<kovra_redblack_root_t *>(std::malloc(sizeof(kovra_redblack_root_t)));
}

void counting_free(kovra_redblack_root_t *root)
{
    frees.fetch_add(1, std::memory_order_relaxed);
    std::free(root);
}

// A mixed pair took 2 to 8 of every 3,000,000 rounds before the pair
// changed as one, so a native run takes enough rounds to see it.  Under
// ThreadSanitizer or an emulator, where each round is far slower, the
// build asks for fewer (KOVRA_PAIR_ROUNDS).
#ifndef KOVRA_PAIR_ROUNDS
#define KOVRA_PAIR_ROUNDS 2000000
#endif
constexpr unsigned kRounds = KOVRA_PAIR_ROUNDS;

// Spins until `word` reaches `value`, yielding, so that a run with more
// threads than free cores (ctest -j beside other tests) does not wait out
// each other's time slices.
void wait_for(const std::atomic<unsigned> &word, unsigned value)
{
    while (word.load(std::memory_order_acquire) < value)
        std::this_thread::yield();
}

TEST(AllocatorPair, SetAllocatorRacingFirstRootInitLeavesAWholePair)
{
    std::atomic<unsigned> round{0}, done{0};
    // The setter starts a little later from round to round, so that the
    // two threads' calls slide over each other.
    std::thread installer([&] {
        for (unsigned r = 1; r <= kRounds; ++r) {
            wait_for(round, r);
            kovra_redblack_root_t root;
            kovra_redblack_root_init(&root, 0, 0, 0);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    });
    std::thread setter([&] {
        for (unsigned r = 1; r <= kRounds; ++r) {
            wait_for(round, r);
            for (unsigned spin = r % 64; spin > 0; --spin)
                __asm__ __volatile__("" ::: "memory");
            kovra_redblack_set_allocator(counting_alloc, counting_free);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    });
    unsigned mixed = 0, custom = 0;
    for (unsigned r = 1; r <= kRounds; ++r) {
        kovra_redblack_set_allocator(nullptr, nullptr); // unset, as at load
        round.store(r, std::memory_order_release);
        wait_for(done, 2 * r);
        const long a = allocs.load(), f = frees.load();
        kovra_redblack_root_delete(kovra_redblack_root_init(nullptr, 0, 0, 0));
        const long da = allocs.load() - a, df = frees.load() - f;
        if (da != df)
            ++mixed;
        custom += da == 1;
    }
    installer.join();
    setter.join();
    EXPECT_EQ(mixed, 0u) << "rounds that left a mixed pair, of " << kRounds;
    // Whichever came first, the caller's pair stands: the install finds it
    // set, or it replaces the defaults.
    EXPECT_EQ(custom, kRounds);
}

} // namespace
