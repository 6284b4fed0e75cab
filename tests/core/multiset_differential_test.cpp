// SPDX-License-Identifier: MIT
// Differential runs against std::multiset: sorted, reversed and random key
// sets over every small size and a few large ones, and long mixed runs of
// insertions, lookups and deletions with and without equal keys.  Seeds are
// fixed; every failure names its seed.
#include "support/rbfixture.h"

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

using namespace rbtest;

namespace {

// The exact left-to-right sequence of records: ascending keys, and among
// equal keys the most recently added first.
using order_model = std::set<std::tuple<int, long, const rec *>>;

std::vector<const rec *> records_inorder(const root_t *root)
{
    std::vector<const rec *> out;
    std::vector<const node_t *> stack;
    const node_t *n = root->root;
    while (n != &root->nil || !stack.empty()) {
        for (; n != &root->nil; n = n->rb_left)
            stack.push_back(n);
        n = stack.back();
        stack.pop_back();
        out.push_back(as_rec(n));
        n = n->rb_right;
    }
    return out;
}

std::vector<const rec *> records_of(const order_model &m)
{
    std::vector<const rec *> out;
    for (auto &e : m)
        out.push_back(std::get<2>(e));
    return out;
}

// Both stepping directions visit exactly the model's sequence, then NULL.
void expect_stepping(root_t *root, const std::vector<const rec *> &want)
{
    std::vector<const rec *> fwd, bwd;
    // One step more than there are records: a pass that does not end stops.
    node_t *n = nullptr;
    while ((n = kovra_redblack_find_next(root, n)) != nullptr && fwd.size() <= want.size())
        fwd.push_back(as_rec(n));
    n = nullptr;
    while ((n = kovra_redblack_find_prev(root, n)) != nullptr && bwd.size() <= want.size())
        bwd.push_back(as_rec(n));
    std::reverse(bwd.begin(), bwd.end());
    EXPECT_EQ(fwd, want);
    EXPECT_EQ(bwd, want);
}

// Every lookup answer for `k` against the model of keys.
void expect_lookups(root_t *root, const std::multiset<int> &keys, int k)
{
    node_t *got = kovra_redblack_get(root, &k, cmp_int);
    node_t *leq = kovra_redblack_get_leq(root, &k, cmp_int);
    if (keys.count(k)) {
        ASSERT_NE(got, nullptr) << "get " << k;
        EXPECT_EQ(as_rec(got)->key, k);
        EXPECT_EQ(leq, got) << "get_leq " << k << " answers the same equal node";
    } else {
        EXPECT_EQ(got, nullptr) << "get " << k;
        auto it = keys.lower_bound(k);
        if (it == keys.begin()) {
            EXPECT_EQ(leq, nullptr) << "get_leq " << k;
        } else {
            ASSERT_NE(leq, nullptr) << "get_leq " << k;
            EXPECT_EQ(as_rec(leq)->key, *std::prev(it)) << "get_leq " << k;
            node_t *after = kovra_redblack_find_next(root, leq);
            EXPECT_TRUE(after == nullptr || as_rec(after)->key > k)
                << "get_leq " << k << " is the last of the greatest keys below";
        }
    }
    EXPECT_EQ(kovra_redblack_getnext(root, &k, 1, cmp_int), leq) << "getnext leq " << k;
    node_t *next = kovra_redblack_getnext(root, &k, 0, cmp_int);
    if (keys.count(k) <= 1) {
        auto it = keys.upper_bound(k);
        if (it == keys.end()) {
            EXPECT_EQ(next, nullptr) << "getnext " << k;
        } else {
            ASSERT_NE(next, nullptr) << "getnext " << k;
            EXPECT_EQ(as_rec(next)->key, *it) << "getnext " << k;
        }
    } else {
        // Among several equal keys: the node after the equal one found.
        EXPECT_EQ(next, kovra_redblack_find_next(root, leq)) << "getnext " << k;
        EXPECT_TRUE(next == nullptr || as_rec(next)->key >= k) << "getnext " << k;
    }
}

enum class order { sorted, reversed, random };

const char *name(order o)
{
    return o == order::sorted ? "sorted" : o == order::reversed ? "reversed" : "random";
}

// Adds n keys in the given order, then removes them all in random order.
// The checker runs after every change up to `every_check` records and at
// that interval beyond it; lookups are compared for every key and every gap.
void run_key_set(order o, int n, unsigned seed, int every_check)
{
    SCOPED_TRACE(::testing::Message() << name(o) << " keys, size " << n << ", seed " << seed);
    std::mt19937 rng(seed);
    std::vector<int> keys(n);
    for (int i = 0; i < n; i++)
        keys[i] = 2 * (o == order::reversed ? n - 1 - i : i); // odd values are gaps
    if (o == order::random)
        std::shuffle(keys.begin(), keys.end(), rng);

    root_t root;
    kovra_redblack_root_init(&root, 0, 0, 0);
    std::vector<rec> recs(n);
    std::multiset<int> model;
    int changes = 0;
    auto checkpoint = [&] {
        if (model.size() > size_t(every_check) && ++changes % every_check != 0)
            return;
        auto res = rbverify::verify_tree(&root, cmp_int);
        ASSERT_EQ(res.error, "");
        ASSERT_EQ(res.count, model.size());
    };
    for (int i = 0; i < n; i++) {
        recs[i].key = keys[i];
        ASSERT_EQ(kovra_redblack_add(&root, &recs[i].node, cmp_int), 1);
        model.insert(keys[i]);
        ASSERT_NO_FATAL_FAILURE(checkpoint());
    }
    auto res = rbverify::verify_tree(&root, cmp_int);
    ASSERT_EQ(res.error, "");
    ASSERT_EQ(res.count, size_t(n));

    for (int k = -1; k <= 2 * n; k++)
        ASSERT_NO_FATAL_FAILURE(expect_lookups(&root, model, k));
    std::vector<const rec *> want;
    for (auto &r : recs)
        want.push_back(&r);
    std::sort(want.begin(), want.end(), [](const rec *a, const rec *b) { return a->key < b->key; });
    EXPECT_EQ(records_inorder(&root), want);
    expect_stepping(&root, want);

    std::vector<int> idx(n);
    for (int i = 0; i < n; i++)
        idx[i] = i;
    std::shuffle(idx.begin(), idx.end(), rng);
    for (int i : idx) {
        ASSERT_EQ(kovra_redblack_delete(&root, &recs[i].node), 1);
        model.erase(model.find(recs[i].key));
        ASSERT_NO_FATAL_FAILURE(checkpoint());
    }
    EXPECT_EQ(root.root, &root.nil);
}

TEST(Differential, EverySmallSizeSortedReversedRandom)
{
    for (order o : {order::sorted, order::reversed, order::random})
        for (int n = 0; n <= 64; n++)
            ASSERT_NO_FATAL_FAILURE(run_key_set(o, n, 7u * n + 1, 64));
}

TEST(Differential, LargeKeySets)
{
    for (order o : {order::sorted, order::reversed, order::random}) {
        ASSERT_NO_FATAL_FAILURE(run_key_set(o, 1000, 11, 1000));
        ASSERT_NO_FATAL_FAILURE(run_key_set(o, 100000, 12, 8192));
    }
}

// Mixed runs over a pool of records: add a free record, delete a linked one,
// or look a key up; everything compared with the models after every step.
void run_mixed(unsigned seed, bool dups, int steps, int pool, int key_range)
{
    SCOPED_TRACE(::testing::Message() << "seed " << seed << (dups ? ", equal keys" : ", unique keys"));
    std::mt19937 rng(seed);
    root_t root;
    kovra_redblack_root_init(&root, 0, 0, dups);
    std::vector<rec> recs(pool);
    std::vector<bool> linked(pool);
    std::multiset<int> keys;
    order_model sequence;
    long added = 0;
    for (int step = 0; step < steps; step++) {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        int i = int(rng() % pool);
        unsigned op = rng() % 4;
        if (op == 0) {
            int k = int(rng() % (key_range + 2)) - 1;
            ASSERT_NO_FATAL_FAILURE(expect_lookups(&root, keys, k));
            continue;
        }
        rec &r = recs[i];
        if (!linked[i]) {
            r.key = int(rng() % key_range);
            bool accept = dups || keys.count(r.key) == 0;
            ASSERT_EQ(kovra_redblack_add(&root, &r.node, cmp_int), accept ? 1 : 0) << "add " << r.key;
            if (accept) {
                linked[i] = true;
                keys.insert(r.key);
                sequence.emplace(r.key, -++added, &r);
            } else {
                ASSERT_EQ(r.node.rb_parent, nullptr);
            }
        } else {
            ASSERT_EQ(kovra_redblack_delete(&root, &r.node), 1) << "delete " << r.key;
            linked[i] = false;
            keys.erase(keys.find(r.key));
            for (auto it = sequence.begin(); it != sequence.end(); ++it)
                if (std::get<2>(*it) == &r) {
                    sequence.erase(it);
                    break;
                }
            ASSERT_EQ(kovra_redblack_delete(&root, &r.node), 0) << "second delete " << r.key;
        }
        auto res = rbverify::verify_tree(&root, cmp_int);
        ASSERT_EQ(res.error, "");
        ASSERT_EQ(records_inorder(&root), records_of(sequence));
        if (step % 64 == 0) {
            ASSERT_NO_FATAL_FAILURE(expect_stepping(&root, records_of(sequence)));
        }
    }
    for (int i = 0; i < pool; i++) {
        if (linked[i]) {
            ASSERT_EQ(kovra_redblack_delete(&root, &recs[i].node), 1);
        }
    }
    EXPECT_EQ(root.root, &root.nil);
}

TEST(Differential, MixedUniqueKeys)
{
    for (unsigned seed : {101u, 102u, 103u, 104u})
        ASSERT_NO_FATAL_FAILURE(run_mixed(seed, false, 4000, 300, 400));
}

TEST(Differential, MixedEqualKeys)
{
    for (unsigned seed : {201u, 202u, 203u, 204u})
        ASSERT_NO_FATAL_FAILURE(run_mixed(seed, true, 4000, 300, 40));
}

} // namespace
