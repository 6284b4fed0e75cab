// SPDX-License-Identifier: MIT
// Insertion: exact shapes and colours, equal keys refused and accepted,
// the comparator's arguments for both key placements, and what insertion
// may and may not write.
#include "support/rbfixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>

using namespace rbtest;

namespace {

struct shape_case {
    std::vector<int> keys;
    const char *shape;
};

void PrintTo(const shape_case &c, std::ostream *os)
{
    for (int k : c.keys)
        *os << k << ' ';
    *os << "-> " << c.shape;
}

class InsertShape : public ::testing::TestWithParam<shape_case> {};

TEST_P(InsertShape, ExactShapeAndColours)
{
    tree t;
    for (int k : GetParam().keys) {
        t.add(k);
        ASSERT_EQ(t.verify(), "") << "after adding " << k;
    }
    EXPECT_EQ(shape(&t.root), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InsertShape,
    ::testing::Values(shape_case{{1}, "1B"},
                      shape_case{{1, 2, 3}, "2B(1R,3R)"},
                      shape_case{{3, 2, 1}, "2B(1R,3R)"},
                      // case 1 recolours 2 red; the final step blackens it again
                      shape_case{{1, 2, 3, 4}, "2B(1B,3B(-,4R))"},
                      shape_case{{1, 2, 3, 4, 5, 6, 7}, "2B(1B,4R(3B,6B(5R,7R)))"},
                      // case 2 (inner child) then case 3
                      shape_case{{10, 5, 7}, "7B(5R,10R)"},
                      shape_case{{10, 15, 12}, "12B(10R,15R)"}));

TEST(Insert, EmptyTreeTakesNodeBlackWithoutComparing)
{
    tree t;
    rec &r = t.make(5);
    std::memset(&r.node, 0xA5, sizeof r.node); // previous links are overwritten unread
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_add(&t.root, &r.node, cmp_int), 1);
    EXPECT_EQ(compare_calls, 0);
    EXPECT_EQ(t.root.root, &r.node);
    EXPECT_EQ(r.node.rb_color, 0);
    EXPECT_EQ(r.node.rb_parent, nullptr);
    EXPECT_EQ(r.node.rb_left, &t.root.nil);
    EXPECT_EQ(r.node.rb_right, &t.root.nil);
    EXPECT_EQ(t.verify(), "");
}

TEST(Insert, EqualKeyRefusedLeavesNodeResetAndTreeUnchanged)
{
    tree t;
    t.add_all({1, 2, 3, 4, 5, 6, 7}); // 2B(1B,4R(3B,6B(5R,7R)))
    rec &dup = t.make(5);
    std::memset(&dup.node, 0x5A, sizeof dup.node);
    const snapshot before = take_snapshot(&t.root);
    compare_calls = 0;
    EXPECT_EQ(kovra_redblack_add(&t.root, &dup.node, cmp_int), 0);
    EXPECT_EQ(compare_calls, 4) << "2, 4, 6 and the equal 5, nothing beyond";
    EXPECT_EQ(take_snapshot(&t.root), before);
    EXPECT_EQ(dup.node.rb_left, &t.root.nil);
    EXPECT_EQ(dup.node.rb_right, &t.root.nil);
    EXPECT_EQ(dup.node.rb_parent, nullptr);
    EXPECT_EQ(dup.node.rb_color, 0);
    EXPECT_EQ(kovra_redblack_node_in_tree(&t.root, &dup.node), 0);
    EXPECT_EQ(kovra_redblack_get(&t.root, &dup.key, cmp_int), t.node(5));

    // Once the equal record has gone the refused one is accepted.
    EXPECT_EQ(kovra_redblack_delete(&t.root, t.node(5)), 1);
    EXPECT_EQ(kovra_redblack_add(&t.root, &dup.node, cmp_int), 1);
    EXPECT_EQ(t.verify(), "");
}

TEST(Insert, EqualKeysAcceptedNewestFirst)
{
    tree t(true);
    t.add(7, 'X');
    t.add(7, 'Y');
    t.add(7, 'Z');
    EXPECT_EQ(shape(&t.root), "YB(ZR,XR)");
    t.add(7, 'W');
    EXPECT_EQ(shape(&t.root), "YB(ZB(WR,-),XB)");
    EXPECT_EQ(inorder(&t.root), "W Z Y X");
    EXPECT_EQ(t.verify(), "");

    // Among other keys the equal run stays together, newest first.
    t.add(3);
    t.add(9);
    t.add(7, 'V');
    EXPECT_EQ(inorder(&t.root), "3 V W Z Y X 9");
    EXPECT_EQ(t.verify(), "");
}

// A comparator returning INT_MIN and 100 builds the very same trees.
TEST(Insert, OnlyTheSignOfTheComparatorCounts)
{
    for (int n : {3, 7, 20, 64}) {
        tree narrow, wide;
        for (int i = 0; i < n; i++) {
            int k = (i * 37) % n; // a fixed shuffle
            narrow.add(k);
            rec &r = wide.make(k);
            ASSERT_EQ(kovra_redblack_add(&wide.root, &r.node, cmp_int_wide), 1);
        }
        EXPECT_EQ(shape(&wide.root), shape(&narrow.root)) << n << " keys";
        EXPECT_EQ(rbverify::verify_tree(&wide.root, cmp_int).error, "");
    }
}

// ---------------------------------------------------------------------------
// Key placement: the comparator sees key area + offset, or the pointer word
// at the key area + offset, for the new node and for every visited node.
// ---------------------------------------------------------------------------

struct wide_rec {
    node_t node;
    unsigned char area[260]; // room for an inline key at offset 255
};

struct placement {
    uint8_t key_is_ptr;
    uint8_t key_offset;
};

void PrintTo(const placement &p, std::ostream *os)
{
    *os << (p.key_is_ptr ? "pointer-held" : "inline") << " key at offset " << int(p.key_offset);
}

std::vector<std::pair<const void *, const void *>> seen_args;

int cmp_recording(const void *a, const void *b)
{
    seen_args.emplace_back(a, b);
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return int_sign(x, y);
}

class KeyPlacement : public ::testing::TestWithParam<placement> {};

TEST_P(KeyPlacement, ComparatorReceivesKeyAddresses)
{
    const placement p = GetParam();
    static wide_rec recs[3];
    static unsigned char outside[3][264]; // where pointer-held keys live
    std::memset(recs, 0, sizeof recs);
    const int keys[3] = {20, 10, 30};
    const void *expect[3];
    for (int i = 0; i < 3; i++) {
        unsigned char *key_at;
        if (p.key_is_ptr) {
            unsigned char *word = outside[i];
            std::memcpy(recs[i].area, &word, sizeof word); // offset applies to the address read
            key_at = outside[i] + p.key_offset;
        } else {
            key_at = recs[i].area + p.key_offset;
        }
        std::memcpy(key_at, &keys[i], sizeof keys[i]);
        expect[i] = key_at;
    }

    root_t root;
    ASSERT_EQ(kovra_redblack_root_init(&root, p.key_is_ptr, p.key_offset, 0), &root);
    seen_args.clear();
    for (auto &r : recs)
        ASSERT_EQ(kovra_redblack_add(&root, &r.node, cmp_recording), 1);
    // 20 on an empty tree: no call; 10 against 20; 30 against 20.
    using ::testing::ElementsAre;
    using ::testing::Pair;
    EXPECT_THAT(seen_args,
                ElementsAre(Pair(expect[1], expect[0]), Pair(expect[2], expect[0])));

    // Lookups pass the caller's key untouched, node keys by the same rule.
    int want = 30;
    seen_args.clear();
    EXPECT_EQ(kovra_redblack_get(&root, &want, cmp_recording), &recs[2].node);
    EXPECT_THAT(seen_args,
                ElementsAre(Pair(&want, expect[0]), Pair(&want, expect[2])));
    EXPECT_EQ(rbverify::verify_tree(&root, cmp_recording).error, "");
}

INSTANTIATE_TEST_SUITE_P(Table, KeyPlacement,
                         ::testing::Values(placement{0, 0}, placement{0, 4}, placement{0, 255},
                                           placement{1, 0}, placement{1, 4}, placement{1, 255}));

// ---------------------------------------------------------------------------
// What insertion writes.  For every size up to 64 and three key orders:
// the comparator is called once per node on the descent path, in top-down
// order; the sentinel's rb_parent (deletion's scratch space) is never
// written; and at most ten headers change links (the attachment writes the
// new node and its parent, each of at most two rotations four headers).
// ---------------------------------------------------------------------------

std::vector<const void *> seen_nodes;

int cmp_tracing(const void *a, const void *b)
{
    seen_nodes.push_back(b);
    return int_sign(*static_cast<const int *>(a), *static_cast<const int *>(b));
}

size_t changed_headers(const snapshot &a, const snapshot &b)
{
    size_t changed = 0;
    for (const auto &hb : b.headers) {
        bool same = false;
        for (const auto &ha : a.headers)
            if (std::get<0>(ha) == std::get<0>(hb)) {
                same = std::get<1>(ha) == std::get<1>(hb) && std::get<2>(ha) == std::get<2>(hb) &&
                       std::get<3>(ha) == std::get<3>(hb);
                break;
            }
        changed += !same;
    }
    return changed;
}

TEST(Insert, DescentRotationsAndSentinelAcrossAllSmallSizes)
{
    node_t canary{};
    for (int order = 0; order < 3; order++) {
        for (int n = 0; n <= 64; n++) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " size " << n);
            tree t;
            t.root.nil.rb_parent = &canary;
            for (int i = 0; i < n; i++) {
                int k = order == 0 ? i : order == 1 ? n - i : (i * 29 + 7) % 67;
                rec &r = t.make(k);
                // The path the descent must take, worked out from the links.
                std::vector<const void *> path;
                for (node_t *c = t.root.root; c != &t.root.nil;
                     c = k > as_rec(c)->key ? c->rb_right : c->rb_left)
                    path.push_back(&as_rec(c)->key);
                const snapshot before = take_snapshot(&t.root);
                seen_nodes.clear();
                ASSERT_EQ(kovra_redblack_add(&t.root, &r.node, cmp_tracing), 1);
                ASSERT_EQ(seen_nodes, path) << "adding " << k;
                ASSERT_EQ(t.root.nil.rb_parent, &canary);
                ASSERT_LE(changed_headers(before, take_snapshot(&t.root)), 10u);
                ASSERT_EQ(t.verify(), "") << "adding " << k;
            }
            EXPECT_EQ(rbverify::verify_tree(&t.root, cmp_int).count, size_t(n));
        }
    }
}

} // namespace
