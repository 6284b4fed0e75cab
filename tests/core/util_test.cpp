// SPDX-License-Identifier: MIT
// The companion header kovra_redblack_util.h: its bounds against
// std::multiset on random trees full of equal keys, and its validator on
// trees damaged in each way it names.
#include "support/rbfixture.h"

#include <kovra_redblack_util.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace rbtest;

namespace {

KOVRA_REDBLACK_BOUNDS(ints, cmp_int);

// ---- bounds -------------------------------------------------------------------

// The key sits 8 bytes after the header, inline or behind the pointer word,
// so the bounds must form key addresses by the root's settings.
struct spaced {
    node_t node;
    const int *key_ptr; // the pointer word, for key_is_ptr trees
    int pad;
    int key;
};
constexpr std::uint8_t inline_offset = offsetof(spaced, key) - sizeof(node_t);

struct bounds_run {
    std::mt19937 rng;
    root_t root;
    std::vector<spaced> pool = std::vector<spaced>(400);
    std::vector<bool> linked = std::vector<bool>(400);
    std::multiset<int> model;
    int key_range;

    bounds_run(unsigned seed, bool key_is_ptr, bool dups, int range) : rng(seed), key_range(range)
    {
        // Pointer keys: the word points 4 bytes before the key, key_offset 4.
        kovra_redblack_root_init(&root, key_is_ptr, key_is_ptr ? 4 : inline_offset, dups);
        for (spaced &r : pool)
            r.key_ptr = &r.key - 1;
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    void churn(int steps)
    {
        for (int s = 0; s < steps; s++) {
            std::size_t i = std::size_t(pick(int(pool.size())));
            if (linked[i]) {
                ASSERT_EQ(kovra_redblack_delete(&root, &pool[i].node), 1);
                model.erase(model.find(pool[i].key));
                linked[i] = false;
            } else {
                pool[i].key = pick(key_range);
                bool taken = kovra_redblack_add(&root, &pool[i].node, cmp_int) == 1;
                ASSERT_EQ(taken, root.allow_dups || model.count(pool[i].key) == 0);
                if (taken) {
                    model.insert(pool[i].key);
                    linked[i] = true;
                }
            }
        }
    }

    // Every bound for every key from below the smallest to above the
    // greatest, as positions in key order: std::multiset's answers.
    void compare_all()
    {
        std::vector<node_t *> order;
        std::map<const node_t *, long> pos;
        node_t *n;
        KOVRA_REDBLACK_FOREACH(n, &root) {
            pos[n] = long(order.size());
            order.push_back(n);
        }
        ASSERT_EQ(order.size(), model.size());
        auto at = [&](const node_t *x) { return x ? pos.at(x) : long(order.size()); };
        for (int k = -1; k <= key_range; k++) {
            SCOPED_TRACE(k);
            long lb = std::distance(model.begin(), model.lower_bound(k));
            long ub = std::distance(model.begin(), model.upper_bound(k));
            EXPECT_EQ(at(ints_lower_bound(&root, &k)), lb);
            EXPECT_EQ(at(ints_upper_bound(&root, &k)), ub);
            node_t *first = ints_first_equal(&root, &k), *last = ints_last_equal(&root, &k);
            if (lb == ub) {
                EXPECT_EQ(first, nullptr);
                EXPECT_EQ(last, nullptr);
            } else {
                EXPECT_EQ(at(first), lb);
                EXPECT_EQ(at(last), ub - 1);
            }
        }
    }
};

struct bounds_case {
    bool key_is_ptr, dups;
    int key_range; // few keys for many records: long runs of equal keys
};

void PrintTo(const bounds_case &c, std::ostream *os)
{
    *os << (c.key_is_ptr ? "pointer keys, " : "inline keys, ") << (c.dups ? "dups, " : "unique, ")
        << c.key_range << " keys";
}

class Bounds : public ::testing::TestWithParam<bounds_case> {};

TEST_P(Bounds, AgreeWithMultiset)
{
    const bounds_case c = GetParam();
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        bounds_run run(seed, c.key_is_ptr, c.dups, c.key_range);
        for (int round = 0; round < 12; round++) {
            run.churn(round < 6 ? 60 : 25); // grow, then churn at size
            run.compare_all();
            EXPECT_EQ(kovra_redblack_check(&run.root, cmp_int, nullptr, 0), 0);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, Bounds,
                         ::testing::Values(bounds_case{false, true, 6}, bounds_case{true, true, 6},
                                           bounds_case{false, true, 60},
                                           bounds_case{false, false, 500},
                                           bounds_case{true, false, 500}));

// ---- batched lookups ----------------------------------------------------------

// Records whose key lies `offset` bytes into the key area, or behind the
// pointer word at its start plus `offset`: every placement the root can
// name, offsets 0 and 200 among them.
struct far_rec {
    node_t node;
    char area[208 + sizeof(int)];
    int key; // the target of the pointer word
};

struct batch_case {
    bool key_is_ptr, dups;
    std::uint8_t offset;
};

void PrintTo(const batch_case &c, std::ostream *os)
{
    *os << (c.key_is_ptr ? "pointer keys, " : "inline keys, ") << (c.dups ? "dups, " : "unique, ")
        << "offset " << int(c.offset);
}

class Batches : public ::testing::TestWithParam<batch_case> {};

// Every batched call against its single call, key by key, on trees of
// every size from 0 to 300 and some large ones: keys present, absent,
// repeated and past both ends, in batches of lengths around the group's.
TEST_P(Batches, AgreeWithSingleCalls)
{
    const batch_case c = GetParam();
    std::mt19937 rng(c.offset + 2 * c.key_is_ptr + c.dups);
    std::vector<far_rec> recs(40000);
    root_t root;
    kovra_redblack_root_init(&root, c.key_is_ptr, c.offset, c.dups);
    const int key_range = c.dups ? 100 : 1000000;
    std::size_t size = 0;
    auto grow_to = [&](std::size_t n) {
        for (; size < n; ++size) {
            far_rec &r = recs[size];
            int key = int(rng() % unsigned(key_range)) * 2; // odd keys are absent
            std::memcpy(r.area + c.offset, &key, sizeof key);
            r.key = key;
            const char *word = reinterpret_cast<const char *>(&r.key) - c.offset;
            if (c.key_is_ptr)
                std::memcpy(r.area, &word, sizeof word);
            kovra_redblack_add(&root, &r.node, cmp_int);
        }
    };
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 300; ++n)
        sizes.push_back(n);
    sizes.insert(sizes.end(), {3000, 40000});
    for (std::size_t n : sizes) {
        grow_to(n);
        SCOPED_TRACE(n);
        const std::size_t len = n > 300 ? 2000 : (n * 7) % 53;
        std::vector<int> keys(len);
        for (std::size_t i = 0; i < len; ++i) {
            if (n > 0 && rng() % 2 == 0)
                keys[i] = recs[rng() % size].key; // present
            else
                keys[i] = int(rng() % unsigned(2 * key_range + 6)) - 3;
        }
        if (len > 3)
            keys[2] = keys[1];
        std::vector<const void *> ptrs(len);
        for (std::size_t i = 0; i < len; ++i)
            ptrs[i] = &keys[i];
        std::vector<node_t *> get(len + 1), leq(len + 1), sget(len + 1), sleq(len + 1);
        std::vector<node_t *> lb(len + 1), ub(len + 1), fe(len + 1), le(len + 1);
        kovra_redblack_get_many(&root, ptrs.data(), len, cmp_int, get.data());
        kovra_redblack_get_leq_many(&root, ptrs.data(), len, cmp_int, leq.data());
        kovra_redblack_get_many_strided(&root, keys.data(), sizeof(int), len, cmp_int,
                                        sget.data());
        kovra_redblack_get_leq_many_strided(&root, keys.data(), sizeof(int), len, cmp_int,
                                            sleq.data());
        ints_lower_bound_many(&root, ptrs.data(), len, lb.data());
        ints_upper_bound_many(&root, ptrs.data(), len, ub.data());
        ints_first_equal_many(&root, ptrs.data(), len, fe.data());
        ints_last_equal_many(&root, ptrs.data(), len, le.data());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const int *k = &keys[i];
            node_t *g = kovra_redblack_get(&root, k, cmp_int);
            node_t *l = kovra_redblack_get_leq(&root, k, cmp_int);
            wrong += get[i] != g || sget[i] != g || leq[i] != l || sleq[i] != l;
            wrong += lb[i] != ints_lower_bound(&root, k) || ub[i] != ints_upper_bound(&root, k);
            wrong += fe[i] != ints_first_equal(&root, k) || le[i] != ints_last_equal(&root, k);
        }
        EXPECT_EQ(wrong, 0u);
        // Nothing is written past the n answers.
        EXPECT_EQ(get[len], nullptr);
        EXPECT_EQ(lb[len], nullptr);
        if (::testing::Test::HasFailure())
            return;
    }
}

// The records of a key array looked up in place, by their keys' stride.
TEST(Batches, StridedOverRecords)
{
    std::vector<far_rec> recs(100);
    root_t root;
    kovra_redblack_root_init(&root, 0, offsetof(far_rec, key) - sizeof(node_t), 0);
    for (int i = 0; i < 100; ++i) {
        recs[std::size_t(i)].key = (i * 37) % 100;
        kovra_redblack_add(&root, &recs[std::size_t(i)].node, cmp_int);
    }
    std::vector<node_t *> out(100);
    kovra_redblack_get_many_strided(&root, &recs[0].key, sizeof(far_rec), 100, cmp_int,
                                    out.data());
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(out[i], &recs[i].node);
}

INSTANTIATE_TEST_SUITE_P(Trees, Batches,
                         ::testing::Values(batch_case{false, false, 0}, batch_case{false, true, 0},
                                           batch_case{true, false, 0}, batch_case{true, true, 0},
                                           batch_case{false, false, 200},
                                           batch_case{false, true, 200},
                                           batch_case{true, false, 200},
                                           batch_case{true, true, 200}));

TEST(Bounds, EmptyTreeCallsNoComparator)
{
    tree t(true);
    int k = 1;
    compare_calls = 0;
    EXPECT_EQ(ints_lower_bound(&t.root, &k), nullptr);
    EXPECT_EQ(ints_upper_bound(&t.root, &k), nullptr);
    EXPECT_EQ(ints_first_equal(&t.root, &k), nullptr);
    EXPECT_EQ(ints_last_equal(&t.root, &k), nullptr);
    EXPECT_EQ(compare_calls, 0);
}

// ---- the static initialiser from C++ --------------------------------------------

kovra_redblack_root_t static_root = KOVRA_REDBLACK_ROOT_INITIALIZER(static_root, 1, 200, 3);

TEST(RootInitializer, SameBytesAsRootInit)
{
    unsigned char before[sizeof static_root];
    std::memcpy(before, &static_root, sizeof before);
    std::memset(&static_root, 0, sizeof static_root);
    kovra_redblack_root_init(&static_root, 1, 200, 1);
    EXPECT_EQ(std::memcmp(before, &static_root, sizeof before), 0);
}

// ---- the validator -------------------------------------------------------------

struct damage_case {
    const char *what;
    void (*damage)(tree &);
    int result;
    const char *why; // how the description begins
};

void PrintTo(const damage_case &c, std::ostream *os) { *os << c.what; }

class Validator : public ::testing::TestWithParam<damage_case> {};

// Each fixture starts as 4B(2B(1R,3R),6R(5B,8B(7R,-))) and is sound before
// the damage.  The check must find the damage, say what it is, and change
// no byte of the tree.
TEST_P(Validator, DescribesDamage)
{
    tree t;
    t.add_all({4, 2, 6, 1, 3, 5, 8, 7});
    ASSERT_EQ(shape(&t.root), "4B(2B(1R,3R),6R(5B,8B(7R,-)))");
    char why[160];
    ASSERT_EQ(kovra_redblack_check(&t.root, cmp_int, why, sizeof why), 0);
    EXPECT_STREQ(why, "");
    GetParam().damage(t);

    auto bytes = [&t] {
        std::vector<unsigned char> b(sizeof t.root + t.recs.size() * sizeof(rec));
        std::memcpy(b.data(), &t.root, sizeof t.root);
        for (std::size_t i = 0; i < t.recs.size(); i++)
            std::memcpy(b.data() + sizeof t.root + i * sizeof(rec), &t.recs[i], sizeof(rec));
        return b;
    };
    const std::vector<unsigned char> before = bytes();
    std::memset(why, 'x', sizeof why);
    EXPECT_EQ(kovra_redblack_check(&t.root, cmp_int, why, sizeof why), GetParam().result);
    EXPECT_EQ(std::string(why).rfind(GetParam().why, 0), 0u) << why;
    EXPECT_TRUE(bytes() == before) << "the check wrote into the tree";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Validator,
    ::testing::Values(
        damage_case{"red-red", [](tree &t) { t.node(8)->rb_color = 1; },
                    KOVRA_REDBLACK_CHECK_RED_RED, "a red node has a red child"},
        damage_case{"black heights", [](tree &t) { t.node(7)->rb_color = 0; },
                    KOVRA_REDBLACK_CHECK_BLACK_HEIGHT,
                    "the two subtrees of a node differ in black height"},
        damage_case{"top red", [](tree &t) { t.node(4)->rb_color = 1; },
                    KOVRA_REDBLACK_CHECK_RED_TOP, "the top node is red"},
        damage_case{"colour byte", [](tree &t) { t.node(5)->rb_color = 3; },
                    KOVRA_REDBLACK_CHECK_COLOUR, "a colour byte is neither 0 nor 1"},
        damage_case{"parent link", [](tree &t) { t.node(3)->rb_parent = t.node(1); },
                    KOVRA_REDBLACK_CHECK_PARENT, "a parent link does not point back"},
        damage_case{"top has a parent", [](tree &t) { t.node(4)->rb_parent = t.node(6); },
                    KOVRA_REDBLACK_CHECK_PARENT, "the top node has a parent"},
        damage_case{"keys out of order",
                    [](tree &t) { std::swap(t.find(1).key, t.find(3).key); },
                    KOVRA_REDBLACK_CHECK_ORDER, "keys decrease from left to right"},
        damage_case{"equal keys, no duplicates", [](tree &t) { t.find(5).key = 4; },
                    KOVRA_REDBLACK_CHECK_DUPLICATE, "equal keys in a tree without duplicates"},
        damage_case{"sentinel child", [](tree &t) { t.root.nil.rb_left = t.node(1); },
                    KOVRA_REDBLACK_CHECK_SENTINEL, "the sentinel's child links changed"},
        damage_case{"sentinel red", [](tree &t) { t.root.nil.rb_color = 1; },
                    KOVRA_REDBLACK_CHECK_SENTINEL, "the sentinel is not black"},
        damage_case{"cycle to the top", [](tree &t) { t.node(7)->rb_left = t.node(4); },
                    KOVRA_REDBLACK_CHECK_CYCLE, "a cycle: a child link leads back"},
        damage_case{"cycle to itself", [](tree &t) { t.node(3)->rb_right = t.node(3); },
                    KOVRA_REDBLACK_CHECK_CYCLE, "a cycle: a child link leads back"},
        damage_case{"cycle through parents",
                    [](tree &t) {
                        t.node(1)->rb_left = t.node(2);
                        t.node(2)->rb_parent = t.node(1);
                    },
                    KOVRA_REDBLACK_CHECK_PARENT, "a parent link does not point back"},
        damage_case{"both children one node",
                    [](tree &t) { t.node(8)->rb_right = t.node(7); },
                    KOVRA_REDBLACK_CHECK_SHARED, "one node is both children of a node"},
        damage_case{"NULL child", [](tree &t) { t.node(5)->rb_right = nullptr; },
                    KOVRA_REDBLACK_CHECK_NULL_LINK, "a child link is NULL"},
        damage_case{"NULL top", [](tree &t) { t.root.root = nullptr; },
                    KOVRA_REDBLACK_CHECK_NULL_LINK, "the top pointer is NULL"}));

// The sentinel's parent is scratch space of deletion: no violation.
TEST(Validator, IgnoresSentinelParent)
{
    tree t;
    t.add_all({1, 2, 3});
    t.root.nil.rb_parent = t.node(2);
    EXPECT_EQ(kovra_redblack_check(&t.root, cmp_int, nullptr, 0), 0);
    EXPECT_EQ(kovra_redblack_check(&t.root, nullptr, nullptr, 0), 0);
    std::swap(t.find(1).key, t.find(3).key);
    // Without a comparator the order is not looked at.
    EXPECT_EQ(kovra_redblack_check(&t.root, nullptr, nullptr, 0), 0);
    EXPECT_EQ(kovra_redblack_check(&t.root, cmp_int, nullptr, 0), KOVRA_REDBLACK_CHECK_ORDER);
}

// A chain with every link consistent but longer than any red-black tree
// could be: reported as such, at the bound, before anything deeper is read.
TEST(Validator, StopsAtTheHeightBound)
{
    const std::size_t bound = KOVRA_REDBLACK_MAX_HEIGHT;
    EXPECT_EQ(bound, 2 * CHAR_BIT * sizeof(void *));
    tree t;
    std::vector<rec> chain(bound + 2);
    node_t *parent = nullptr;
    for (std::size_t i = 0; i < chain.size(); i++) {
        kovra_redblack_node_init(&t.root, &chain[i].node);
        chain[i].key = int(i);
        chain[i].node.rb_parent = parent;
        if (parent)
            parent->rb_right = &chain[i].node;
        else
            t.root.root = &chain[i].node;
        parent = &chain[i].node;
    }
    chain.back().node.rb_right = nullptr; // never read: the bound comes first
    char why[160];
    EXPECT_EQ(kovra_redblack_check(&t.root, cmp_int, why, sizeof why),
              KOVRA_REDBLACK_CHECK_TOO_DEEP);
    EXPECT_EQ(std::string(why).rfind("a path is longer than any red-black tree can have", 0), 0u)
        << why;
    // One node fewer than the bound is only unbalanced.
    chain[bound - 1].node.rb_right = &t.root.nil;
    EXPECT_EQ(kovra_redblack_check(&t.root, cmp_int, why, sizeof why),
              KOVRA_REDBLACK_CHECK_BLACK_HEIGHT);
}

// Sound trees of every size from random operations, with and without
// duplicates, pass; the description is empty.
TEST(Validator, PassesSoundTrees)
{
    std::mt19937 rng(7);
    for (bool dups : {false, true}) {
        tree t(dups);
        for (int i = 0; i < 600; i++) {
            kovra_redblack_add(&t.root, &t.make(int(rng() % 300)).node, cmp_int);
            if (i % 3 == 2) {
                rec &r = t.recs[rng() % t.recs.size()];
                kovra_redblack_delete(&t.root, &r.node);
            }
            char why[64] = "x";
            ASSERT_EQ(kovra_redblack_check(&t.root, cmp_int, why, sizeof why), 0) << why;
            ASSERT_STREQ(why, "");
            ASSERT_EQ(t.verify(), "");
        }
    }
}

// ---- insert-or-get, count, replacement -----------------------------------

// Insert-or-get links a new key and answers the record already there for a
// present one, leaving the refused record reset; with equal keys allowed it
// always links.  The count follows every change.
TEST(AddOrGet, LinksOrFindsTheEqualRecord)
{
    for (bool dups : {false, true}) {
        SCOPED_TRACE(dups);
        tree t(dups);
        std::mt19937 rng(11);
        std::map<int, node_t *> first; // the record each key got first
        std::size_t linked = 0;
        for (int i = 0; i < 300; i++) {
            rec &r = t.make(int(rng() % 60));
            node_t *got = kovra_redblack_add_or_get(&t.root, &r.node, cmp_int);
            auto [at, fresh] = first.emplace(r.key, &r.node);
            if (dups || fresh) {
                ASSERT_EQ(got, &r.node);
                linked++;
            } else {
                ASSERT_EQ(got, at->second);
                ASSERT_EQ(kovra_redblack_node_in_tree(&t.root, &r.node), 0);
            }
            ASSERT_EQ(kovra_redblack_count(&t.root), linked);
        }
        ASSERT_EQ(t.verify(), "");
    }
    root_t empty;
    kovra_redblack_root_init(&empty, 0, 0, 0);
    EXPECT_EQ(kovra_redblack_count(&empty), 0u);
}

// A replacement takes the place of every record of random trees, the top
// one and the leaves included: the shape, the colours and the order stay,
// links lead to the new record, and the old one is reset and can be added
// again.  A record in no tree, or a record replaced by itself, is refused.
TEST(ReplaceNode, TakesThePlaceOfEveryRecord)
{
    std::mt19937 rng(5);
    for (bool dups : {false, true}) {
        tree t(dups);
        for (int i = 0; i < 200; i++)
            kovra_redblack_add(&t.root, &t.make(int(rng() % 150)).node, cmp_int);
        std::vector<rec *> linked;
        for (rec &r : t.recs)
            if (kovra_redblack_node_in_tree(&t.root, &r.node))
                linked.push_back(&r);
        for (rec *old : linked) {
            const std::string before = shape(&t.root);
            rec &with = t.make(old->key);
            ASSERT_EQ(kovra_redblack_replace_node(&t.root, &old->node, &with.node), 1);
            ASSERT_EQ(shape(&t.root), before);
            ASSERT_EQ(t.verify(), "");
            EXPECT_EQ(old->node.rb_left, &t.root.nil);
            EXPECT_EQ(old->node.rb_right, &t.root.nil);
            EXPECT_EQ(old->node.rb_parent, nullptr);
            EXPECT_EQ(kovra_redblack_node_in_tree(&t.root, &old->node), 0);
            // Deleting the newcomer works from the links it took over.
            if (old == linked.back()) {
                ASSERT_EQ(kovra_redblack_delete(&t.root, &with.node), 1);
                ASSERT_EQ(kovra_redblack_add(&t.root, &old->node, cmp_int), 1);
                ASSERT_EQ(t.verify(), "");
            }
        }
        rec &outside = t.make(1);
        kovra_redblack_node_init(&t.root, &outside.node);
        rec &other = t.make(1);
        const std::string before = shape(&t.root);
        EXPECT_EQ(kovra_redblack_replace_node(&t.root, &outside.node, &other.node), 0);
        node_t *top = t.root.root;
        EXPECT_EQ(kovra_redblack_replace_node(&t.root, top, top), 0);
        EXPECT_EQ(shape(&t.root), before);
    }
}

} // namespace
