// SPDX-License-Identifier: MIT
// Trees taller than 32 levels.  The descents check their level bound once
// per 32 levels, and no tree that insertion builds from a few hundred
// records gets near that, so the tallest red-black trees of heights 33 to
// 36 are built here directly, header by header: the fewest records that
// such a height allows (about 2^(h/2 + 1)), every path but one kept short.
// The long path runs down the right side of the tree or, mirrored, down the
// left.  On them the lookups, the floor, stepping, walks and the dump, then
// additions and deletions at the deep end and elsewhere, are checked
// against a sorted model, with the validator after every change.
#include <kovra_redblack.h>
#include <kovra_redblack_util.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using node_t = kovra_redblack_node_t;
using root_t = kovra_redblack_root_t;

struct deep_rec {
    node_t node;
    std::uint32_t key;
};

int compare_calls = 0;

int cmp_u32(const void *a, const void *b)
{
    ++compare_calls;
    std::uint32_t x = *static_cast<const std::uint32_t *>(a);
    std::uint32_t y = *static_cast<const std::uint32_t *>(b);
    return (x > y) - (x < y);
}

std::uint32_t key_of(const node_t *n) { return reinterpret_cast<const deep_rec *>(n)->key; }

struct deep_tree {
    root_t root;
    std::vector<deep_rec> pool;
    std::size_t used = 0;
    std::uint32_t next_key = 100; // in-order keys 100, 102, ...: odd keys are absent
    bool mirrored;

    deep_tree(int height, bool mirror) : mirrored(mirror)
    {
        kovra_redblack_root_init(&root, 0, 0, 0);
        pool.resize(std::size_t(2) << ((height + 1) / 2)); // never reallocated
        root.root = deep(height, nullptr);
    }

    node_t *take(node_t *parent, std::uint8_t colour)
    {
        deep_rec &r = pool.at(used++);
        r.node.rb_parent = parent;
        r.node.rb_color = colour;
        return &r.node;
    }
    // Keys are handed out in left-to-right order, so every subtree is
    // built left first.
    void finish(node_t *n, node_t *left, node_t *right)
    {
        n->rb_left = left;
        reinterpret_cast<deep_rec *>(n)->key = next_key;
        next_key += 2;
        n->rb_right = right;
    }
    // All black, black height bh.
    node_t *perfect(int bh, node_t *parent)
    {
        if (bh == 0)
            return &root.nil;
        node_t *n = take(parent, 0);
        node_t *left = perfect(bh - 1, n);
        finish(n, left, nullptr);
        n->rb_right = perfect(bh - 1, n);
        return n;
    }
    // Black-topped, height h, black height (h + 1) / 2: a black node whose
    // short side is a perfect tree and whose long side is a red node over
    // a perfect tree and the tallest tree two levels lower.
    node_t *deep(int h, node_t *parent)
    {
        if (h <= 0)
            return &root.nil;
        int bh = (h + 1) / 2;
        node_t *n = take(parent, 0);
        if (h == 1) {
            finish(n, &root.nil, &root.nil);
            return n;
        }
        if (!mirrored) {
            node_t *left = perfect(bh - 1, n);
            finish(n, left, nullptr);
            node_t *red = take(n, 1);
            node_t *red_left = perfect(bh - 1, red);
            finish(red, red_left, nullptr);
            red->rb_right = deep(h - 2, red);
            n->rb_right = red;
        } else {
            node_t *red = take(n, 1);
            node_t *red_left = deep(h - 2, red);
            finish(red, red_left, nullptr);
            red->rb_right = perfect(bh - 1, red);
            finish(n, red, nullptr);
            n->rb_right = perfect(bh - 1, n);
        }
        return n;
    }

    int height(const node_t *n) const
    {
        return n == &root.nil ? 0 : 1 + std::max(height(n->rb_left), height(n->rb_right));
    }
    // The end of the long path.
    node_t *deepest() const
    {
        node_t *n = root.root;
        for (;;) {
            node_t *next = mirrored ? n->rb_left : n->rb_right;
            if (next == &root.nil)
                return n;
            n = next;
        }
    }
};

struct key_log {
    std::vector<std::uint32_t> keys;
};

int log_key(node_t *n, void *arg)
{
    static_cast<key_log *>(arg)->keys.push_back(key_of(n));
    return 0;
}

struct depth_log {
    int max_depth = -1;
    const node_t *at_max = nullptr;
    std::size_t calls = 0;
};

void log_depth(void *ctx, node_t *n, int depth)
{
    depth_log &d = *static_cast<depth_log *>(ctx);
    ++d.calls;
    if (depth > d.max_depth) {
        d.max_depth = depth;
        d.at_max = n;
    }
}

void expect_sound(root_t *root)
{
    char why[200];
    ASSERT_EQ(kovra_redblack_check(root, cmp_u32, why, sizeof why), KOVRA_REDBLACK_CHECK_OK)
        << why;
}

// Both walks and a full step in each direction give the model's keys.
void expect_model(root_t *root, const std::vector<std::uint32_t> &model)
{
    key_log fwd, back;
    kovra_redblack_walk(root, log_key, &fwd);
    ASSERT_EQ(fwd.keys, model);
    kovra_redblack_walk_backwards(root, log_key, &back);
    std::reverse(back.keys.begin(), back.keys.end());
    ASSERT_EQ(back.keys, model);
    std::size_t i = 0;
    for (node_t *n = kovra_redblack_find_next(root, nullptr); n; n = kovra_redblack_find_next(root, n))
        ASSERT_TRUE(i < model.size() && key_of(n) == model[i++]);
    ASSERT_EQ(i, model.size());
    for (node_t *n = kovra_redblack_find_prev(root, nullptr); n; n = kovra_redblack_find_prev(root, n))
        ASSERT_TRUE(i > 0 && key_of(n) == model[--i]);
    ASSERT_EQ(i, 0u);
}

// The model's answers for one key: the equal key, the floor and the key
// after the floor.
void expect_lookups(root_t *root, const std::vector<std::uint32_t> &model, std::uint32_t k)
{
    auto upper = std::upper_bound(model.begin(), model.end(), k);
    bool present = std::binary_search(model.begin(), model.end(), k);
    node_t *got = kovra_redblack_get(root, &k, cmp_u32);
    ASSERT_EQ(got != nullptr, present) << k;
    if (got) {
        ASSERT_EQ(key_of(got), k);
    }
    node_t *floor = kovra_redblack_get_leq(root, &k, cmp_u32);
    if (upper == model.begin())
        ASSERT_EQ(floor, nullptr) << k;
    else
        ASSERT_TRUE(floor && key_of(floor) == *(upper - 1)) << k;
    node_t *next = kovra_redblack_getnext(root, &k, 0, cmp_u32);
    if (upper == model.end())
        ASSERT_EQ(next, nullptr) << k;
    else
        ASSERT_TRUE(next && key_of(next) == *upper) << k;
}

struct deep_case {
    int height;
    bool mirrored;
};

class DeepTree : public ::testing::TestWithParam<deep_case> {};

TEST_P(DeepTree, AgreesWithTheModelAcrossTheLevelBound)
{
    const int h = GetParam().height;
    deep_tree t(h, GetParam().mirrored);
    root_t *root = &t.root;
    ASSERT_NO_FATAL_FAILURE(expect_sound(root));
    ASSERT_EQ(t.height(root->root), h);
    std::vector<std::uint32_t> model;
    for (std::size_t i = 0; i < t.used; ++i)
        model.push_back(std::uint32_t(2 * i + 100));
    ASSERT_NO_FATAL_FAILURE(expect_model(root, model));

    // The deep end: found after one comparison per level, more than 32.
    node_t *deepest = t.deepest();
    std::uint32_t k = key_of(deepest);
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get(root, &k, cmp_u32), deepest);
    EXPECT_EQ(compare_calls, h);
    std::uint32_t beside = t.mirrored ? k - 1 : k + 1; // absent, on the deep side of it
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_get(root, &beside, cmp_u32), nullptr);
    EXPECT_EQ(compare_calls, h);
    // Every record on the long path, and keys all over the tree.
    for (node_t *n = deepest; n; n = n->rb_parent) {
        std::uint32_t key = key_of(n);
        ASSERT_EQ(kovra_redblack_get(root, &key, cmp_u32), n);
        ASSERT_NO_FATAL_FAILURE(expect_lookups(root, model, key + 1));
        ASSERT_NO_FATAL_FAILURE(expect_lookups(root, model, key - 1));
    }
    std::mt19937 rng{unsigned(h)};
    std::uniform_int_distribution<std::uint32_t> any(0, model.back() + 2);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NO_FATAL_FAILURE(expect_lookups(root, model, any(rng)));

    // Stepping off the deep end, and the dump's deepest report.
    EXPECT_EQ(t.mirrored ? kovra_redblack_find_prev(root, deepest)
                         : kovra_redblack_find_next(root, deepest),
              nullptr);
    depth_log d;
    kovra_redblack_dump(&d, root, log_depth, 0);
    EXPECT_EQ(d.calls, model.size());
    EXPECT_EQ(d.max_depth, h - 1);
    EXPECT_EQ(d.at_max, deepest);

    // Changes: a record past the deep end (an insertion descent of h + 1
    // levels), the deep end itself, and records all over the tree.
    std::vector<deep_rec> extra(40);
    std::size_t next_extra = 0;
    auto add = [&](std::uint32_t key) {
        deep_rec &r = extra.at(next_extra++);
        r.key = key;
        compare_calls = 0;
        ASSERT_EQ(kovra_redblack_add(root, &r.node, cmp_u32), 1);
        model.insert(std::lower_bound(model.begin(), model.end(), key), key);
    };
    auto remove = [&](node_t *n) {
        std::uint32_t key = key_of(n);
        ASSERT_EQ(kovra_redblack_delete(root, n), 1);
        model.erase(std::lower_bound(model.begin(), model.end(), key));
    };
    auto at_key = [&](std::uint32_t key) { return kovra_redblack_get(root, &key, cmp_u32); };

    ASSERT_NO_FATAL_FAILURE(add(t.mirrored ? model.front() - 1 : model.back() + 1));
    EXPECT_EQ(compare_calls, h);
    ASSERT_NO_FATAL_FAILURE(expect_sound(root));
    ASSERT_NO_FATAL_FAILURE(expect_model(root, model));
    ASSERT_NO_FATAL_FAILURE(remove(t.deepest()));
    ASSERT_NO_FATAL_FAILURE(expect_sound(root));
    ASSERT_NO_FATAL_FAILURE(expect_model(root, model));
    for (int i = 0; i < 8; ++i) {
        std::uint32_t deep_key = key_of(t.deepest());
        ASSERT_NO_FATAL_FAILURE(add(t.mirrored ? deep_key - 1 : deep_key + 1));
        ASSERT_NO_FATAL_FAILURE(expect_sound(root));
        std::uint32_t somewhere = any(rng) | 1; // absent: odd
        if (!std::binary_search(model.begin(), model.end(), somewhere)) {
            ASSERT_NO_FATAL_FAILURE(add(somewhere));
        }
        ASSERT_NO_FATAL_FAILURE(expect_sound(root));
        // One record on the longest path, one anywhere.
        node_t *on_path = t.deepest();
        for (int up = i % 5; up > 0 && on_path->rb_parent; --up)
            on_path = on_path->rb_parent;
        ASSERT_NO_FATAL_FAILURE(remove(on_path));
        ASSERT_NO_FATAL_FAILURE(expect_sound(root));
        node_t *any_node = at_key(model[std::size_t(any(rng)) % model.size()]);
        ASSERT_NE(any_node, nullptr);
        ASSERT_NO_FATAL_FAILURE(remove(any_node));
        ASSERT_NO_FATAL_FAILURE(expect_sound(root));
    }
    ASSERT_NO_FATAL_FAILURE(expect_model(root, model));
    for (int i = 0; i < 200; ++i)
        ASSERT_NO_FATAL_FAILURE(expect_lookups(root, model, any(rng)));
}

INSTANTIATE_TEST_SUITE_P(Heights, DeepTree,
                         ::testing::Values(deep_case{33, false}, deep_case{34, true},
                                           deep_case{35, false}, deep_case{36, true}),
                         [](const ::testing::TestParamInfo<deep_case> &info) {
                             return "height_" + std::to_string(info.param.height) +
                                    (info.param.mirrored ? "_left" : "_right");
                         });

} // namespace
