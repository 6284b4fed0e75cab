// SPDX-License-Identifier: MIT
// Walks, dump and bulk release: golden visiting orders with early stops,
// depths, pass-through of arg/ctx, when each link is read relative to the
// callback, and that nothing of the tree is written.
#include "support/rbfixture.h"

#include <cstdlib>

using namespace rbtest;

namespace {

// What the callbacks saw, and how they answer.
struct visit_log {
    // Labels in the order the callbacks ran, separated by one space, so a whole pass is compared
    // with a single golden string. It stays empty when no callback runs.
    std::string order;
    std::vector<void *> passed; // arg or ctx of every call
    // INT_MIN matches no key used here, so a freshly reset log never asks for a stop.
    int stop_key = INT_MIN;     // the key whose callback answers `stop_result`
    int stop_result = -1;
    node_t *trap = nullptr;      // when set, linked in by the callback at `trap_at`
    int trap_at = INT_MIN;
    // Selects the link the callback overwrites, rb_left or rb_right. It is read only when `trap`
    // is set, so the two must be set together.
    node_t *node_t::*trap_link = nullptr;
};
// Shared by the callbacks and all tests below. release_cb receives no context argument, so the log
// cannot reach it any other way.
visit_log wlog;

// Logs the node first and only then links the trap. The trap passes through here too when it is
// visited, but its key 99 differs from every `trap_at`, so it is never linked below itself.
void note(node_t *n, const std::string &what)
{
    wlog.order += (wlog.order.empty() ? "" : " ") + what;
    if (wlog.trap && as_rec(n)->key == wlog.trap_at) {
        n->*wlog.trap_link = wlog.trap;
        // The link is made in both directions, so a pass that climbs by parent links would also
        // get back from the trap to n.
        wlog.trap->rb_parent = n;
    }
}

// The node is logged before the answer is given, so the key that stops a walk is the last one in
// the expected string.
int walk_cb(node_t *n, void *arg)
{
    wlog.passed.push_back(arg);
    note(n, label(n));
    return as_rec(n)->key == wlog.stop_key ? wlog.stop_result : 0;
}

// Has no return value, so `stop_key` plays no part in a dump. An entry reads "30@1": label, then
// depth.
void dump_cb(void *ctx, node_t *n, int depth)
{
    wlog.passed.push_back(ctx);
    note(n, label(n) + "@" + std::to_string(depth));
}

// Releases nothing, so the test can still read the nodes and compare them after the bulk release.
void release_cb(node_t *n) { note(n, label(n)); }

class Walks : public ::testing::Test {
protected:
    // Without this reset a trap pointer or stop key left by an earlier test would act on this
    // one's nodes.
    void SetUp() override { wlog = visit_log{}; }
};

struct walk_case {
    std::vector<int> keys;
    bool backwards;
    // Rows with 0 run to the end, because no key list in the table contains 0.
    int stop_key;
    int stop_result;
    const char *visited;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter of a
// failing row.
void PrintTo(const walk_case &c, std::ostream *os)
{
    *os << (c.backwards ? "backwards" : "forwards") << ", " << c.stop_result << " at " << c.stop_key;
}

class WalkStop : public ::testing::TestWithParam<walk_case> {
protected:
    void SetUp() override { wlog = visit_log{}; }
};

TEST_P(WalkStop, GoldenOrder)
{
    const walk_case &c = GetParam();
    tree t;
    for (int k : c.keys)
        t.add(k);
    wlog.stop_key = c.stop_key;
    wlog.stop_result = c.stop_result;
    (c.backwards ? kovra_redblack_walk_backwards : kovra_redblack_walk)(&t.root, walk_cb, &wlog);
    EXPECT_EQ(wlog.order, c.visited);
}

const std::vector<int> k3 = {10, 20, 30};
// Key 5 lies three levels below the top (2, 4, 6, 5). A forward stop there must keep 6 and 2 from
// continuing their own passes, so the log ends at "4 5".
const std::vector<int> k7 = {1, 2, 3, 4, 5, 6, 7}; // 2B(1B,4R(3B,6B(5R,7R)))

INSTANTIATE_TEST_SUITE_P(
    Table, WalkStop,
    ::testing::Values(walk_case{k3, false, 0, -1, "10 20 30"},
                      walk_case{k3, true, 0, -1, "30 20 10"},
                      walk_case{k3, false, 20, -1, "10 20"},
                      walk_case{k3, true, 20, -1, "30 20"},
                      walk_case{k3, false, 20, INT_MIN, "10 20"},
                      walk_case{k3, true, 20, INT_MIN, "30 20"},
                      walk_case{k3, false, 20, 1, "10 20 30"},
                      walk_case{k3, true, 20, INT_MAX, "30 20 10"},
                      walk_case{k3, false, 10, -1, "10"},
                      walk_case{k3, true, 30, -7, "30"},
                      walk_case{k3, false, 30, -1, "10 20 30"},
                      // stops several levels down end every level above
                      walk_case{k7, false, 5, -1, "1 2 3 4 5"},
                      walk_case{k7, false, 3, -1, "1 2 3"},
                      walk_case{k7, true, 3, -1, "7 6 5 4 3"},
                      walk_case{k7, true, 6, INT_MIN, "7 6"},
                      walk_case{{5}, false, 0, -1, "5"},
                      walk_case{{5}, true, 5, -1, "5"},
                      walk_case{{}, false, 0, -1, ""},
                      walk_case{{}, true, 0, -1, ""}));

// A dump goes from right to left, and a child is reported one deeper than its parent: from 5, the
// top 20 gets 5 and both children get 6.
TEST_F(Walks, DumpDepths)
{
    tree t;
    t.add_all({10, 20, 30});
    struct {
        int start;
        const char *want;
    } cases[] = {{0, "30@1 20@0 10@1"},
                 {5, "30@6 20@5 10@6"},
                 {-1, "30@0 20@-1 10@0"},
                 {INT_MIN, "30@-2147483647 20@-2147483648 10@-2147483647"},
                 // A depth past INT_MAX is reported as INT_MAX, never wrapped.
                 {INT_MAX - 1, "30@2147483647 20@2147483646 10@2147483647"},
                 {INT_MAX, "30@2147483647 20@2147483647 10@2147483647"}};
    for (auto &c : cases) {
        wlog.order.clear();
        kovra_redblack_dump(nullptr, &t.root, dump_cb, c.start);
        EXPECT_EQ(wlog.order, c.want) << "from depth " << c.start;
    }
    tree one;
    one.add(5);
    wlog.order.clear();
    kovra_redblack_dump(nullptr, &one.root, dump_cb, 5);
    EXPECT_EQ(wlog.order, "5@5");
    // Three levels below the top show that the depth grows at each step: 7 is reached through 2, 4
    // and 6, hence 7@3.
    tree t7;
    t7.add_all({1, 2, 3, 4, 5, 6, 7});
    wlog.order.clear();
    kovra_redblack_dump(nullptr, &t7.root, dump_cb, 0);
    EXPECT_EQ(wlog.order, "7@3 6@2 5@3 4@1 3@2 2@0 1@1");
    wlog.order.clear();
    // Only the top stays below the limit. Its children reach INT_MAX exactly, and the two levels
    // under them must stay there instead of overflowing.
    kovra_redblack_dump(nullptr, &t7.root, dump_cb, INT_MAX - 1);
    EXPECT_EQ(wlog.order, "7@2147483647 6@2147483647 5@2147483647 4@2147483647 3@2147483647 "
                          "2@2147483646 1@2147483647");
}

// A node comes after both of its subtrees, because a callback may free it and its links can't be
// read afterwards. In k7, 6 follows 5 and 7, then come 4 and finally the top, 2.
TEST_F(Walks, ReleaseOrderChildrenFirstAndNothingWritten)
{
    struct {
        std::vector<int> keys;
        const char *want;
    } cases[] = {{k3, "10 30 20"}, {k7, "1 3 5 7 6 4 2"}, {{5}, "5"}};
    for (auto &c : cases) {
        tree t;
        for (int k : c.keys)
            t.add(k);
        node_t *top = t.root.root;
        const snapshot before = take_snapshot(&t.root);
        wlog.order.clear();
        kovra_redblack_free(&t.root, release_cb);
        EXPECT_EQ(wlog.order, c.want);
        // Neither the root record nor any header has been touched: the
        // root still names the former top node.
        EXPECT_EQ(t.root.root, top);
        EXPECT_EQ(take_snapshot(&t.root), before);
    }
}

TEST_F(Walks, EqualKeysFixture)
{
    tree t(true);
    t.add(7, 'X');
    t.add(7, 'Y');
    t.add(7, 'Z');
    // The orders below hold only for this shape, so the test ends here if it differs. The newest
    // record, Z, stands leftmost and is walked first.
    ASSERT_EQ(shape(&t.root), "YB(ZR,XR)");
    kovra_redblack_walk(&t.root, walk_cb, nullptr);
    EXPECT_EQ(wlog.order, "Z Y X");
    wlog.order.clear();
    kovra_redblack_walk_backwards(&t.root, walk_cb, nullptr);
    EXPECT_EQ(wlog.order, "X Y Z");
    wlog.order.clear();
    kovra_redblack_dump(nullptr, &t.root, dump_cb, 0);
    EXPECT_EQ(wlog.order, "X@1 Y@0 Z@1");
    wlog.order.clear();
    kovra_redblack_free(&t.root, release_cb);
    EXPECT_EQ(wlog.order, "Z X Y");
}

TEST_F(Walks, EmptyTreesMakeNoCallback)
{
    // One tree never held a record, the other was filled and then emptied by deletions. Both must
    // look equally empty to all four passes.
    tree fresh, emptied;
    emptied.add_all({1, 2, 3});
    for (int k : {2, 1, 3})
        ASSERT_EQ(kovra_redblack_delete(&emptied.root, emptied.node(k)), 1);
    for (tree *t : {&fresh, &emptied}) {
        kovra_redblack_walk(&t->root, walk_cb, nullptr);
        kovra_redblack_walk_backwards(&t->root, walk_cb, nullptr);
        kovra_redblack_dump(nullptr, &t->root, dump_cb, 0);
        kovra_redblack_free(&t->root, release_cb);
    }
    EXPECT_EQ(wlog.order, "");
}

TEST_F(Walks, ArgAndCtxPassedThroughUnchanged)
{
    tree t;
    t.add_all({1, 2, 3, 4, 5});
    // Only its address is used; the value is never read.
    int mine;
    for (void *p : {static_cast<void *>(&mine), static_cast<void *>(nullptr)}) {
        wlog.passed.clear();
        kovra_redblack_walk(&t.root, walk_cb, p);
        kovra_redblack_walk_backwards(&t.root, walk_cb, p);
        kovra_redblack_dump(p, &t.root, dump_cb, 3);
        // Three passes over five records make 15 calls, each of which must have received p.
        EXPECT_EQ(wlog.passed, std::vector<void *>(15, p));
    }
}

// The first link of a node is read before its callback, the second only
// after it returns: a node linked in by the callback on the second side is
// visited, one linked in on the first side is not, and after a stop nothing
// is followed at all.
TEST_F(Walks, LinksReadRelativeToTheCallback)
{
    struct {
        const char *what;
        int op; // 0 walk, 1 backwards, 2 dump
        int at;
        // The first row sets 10's right link during 10's callback, so 99 comes next. The second
        // replaces 20's left link after that side is finished, so 99 never appears.
        node_t *node_t::*link;
        int stop_key;
        const char *want;
    } cases[] = {
        {"walk, right link after", 0, 10, &node_t::rb_right, 0, "10 99 20 30"},
        {"walk, left link before", 0, 20, &node_t::rb_left, 0, "10 20 30"},
        {"walk, stopped", 0, 10, &node_t::rb_right, 10, "10"},
        {"backwards, left link after", 1, 30, &node_t::rb_left, 0, "30 99 20 10"},
        {"backwards, right link before", 1, 20, &node_t::rb_right, 0, "30 20 10"},
        {"backwards, stopped", 1, 30, &node_t::rb_left, 30, "30"},
        {"dump, left link after", 2, 30, &node_t::rb_left, 0, "30@1 99@2 20@0 10@1"},
        {"dump, right link before", 2, 20, &node_t::rb_right, 0, "30@1 20@0 10@1"},
    };
    for (auto &c : cases) {
        tree t;
        t.add_all({10, 20, 30});
        rec &trap = t.make(99);
        // Prepared for this root but never added to the tree, so only the callback can link it.
        kovra_redblack_node_init(&t.root, &trap.node);
        node_t *saved = t.node(c.at)->*c.link;
        // Must come before the assignments below, which it would otherwise wipe out. It also
        // restores the answer -1 used by the rows that stop.
        wlog = visit_log{};
        wlog.trap = &trap.node;
        wlog.trap_at = c.at;
        wlog.trap_link = c.link;
        wlog.stop_key = c.stop_key;
        if (c.op == 0)
            kovra_redblack_walk(&t.root, walk_cb, nullptr);
        else if (c.op == 1)
            kovra_redblack_walk_backwards(&t.root, walk_cb, nullptr);
        else
            kovra_redblack_dump(nullptr, &t.root, dump_cb, 0);
        EXPECT_EQ(wlog.order, c.want) << c.what;
        // Put back before verify(), since the trap was linked without regard to key order or
        // colours.
        t.node(c.at)->*c.link = saved;
        EXPECT_EQ(t.verify(), "") << c.what;
    }
}

TEST_F(Walks, WalksAndDumpsWriteNothing)
{
    tree t(true);
    for (int i = 0; i < 50; i++)
        t.add(i % 17);
    ASSERT_EQ(kovra_redblack_delete(&t.root, t.node(3)), 1); // leaves a scratch parent
    // Taken after the deletion, so the comparison covers only the walks and the dump.
    const snapshot before = take_snapshot(&t.root);
    // The first pair of walks ends early at a key 9, the second pair runs to the end; neither way
    // out may leave a trace.
    wlog.stop_key = 9;
    kovra_redblack_walk(&t.root, walk_cb, nullptr);
    kovra_redblack_walk_backwards(&t.root, walk_cb, nullptr);
    wlog.stop_key = INT_MIN;
    kovra_redblack_walk(&t.root, walk_cb, nullptr);
    kovra_redblack_walk_backwards(&t.root, walk_cb, nullptr);
    kovra_redblack_dump(nullptr, &t.root, dump_cb, 0);
    EXPECT_EQ(take_snapshot(&t.root), before);
}

// A release callback that frees every record, then the same root storage
// initialised again and reused.
struct heap_rec {
    // Must stay the first member: free_record casts the header's address to the record's, and
    // free() needs the very address malloc returned.
    node_t node;
    int key;
};
// A counter at namespace scope, since the release callback is given nothing but the node.
int released;

void free_record(node_t *n)
{
    ++released;
    std::free(reinterpret_cast<heap_rec *>(n));
}

TEST_F(Walks, BulkReleaseThenReuseTheRoot)
{
    root_t root;
    kovra_redblack_root_init(&root, 0, 0, 1);
    for (int i = 0; i < 1000; i++) {
        auto *r = static_cast<heap_rec *>(std::malloc(sizeof(heap_rec)));
        ASSERT_NE(r, nullptr);
        // Keys 0 to 99 come ten times each, and every add must still answer 1.
        r->key = i % 100;
        ASSERT_EQ(kovra_redblack_add(&root, &r->node, cmp_int), 1);
    }
    released = 0;
    kovra_redblack_free(&root, free_record);
    EXPECT_EQ(released, 1000);

    // The bulk release left the root naming a freed node, so it must be initialised before any
    // other call. The walk that follows would otherwise read freed memory.
    ASSERT_EQ(kovra_redblack_root_init(&root, 0, 0, 0), &root);
    kovra_redblack_walk(&root, walk_cb, nullptr);
    EXPECT_EQ(wlog.order, "");
    rec a{}, b{};
    a.key = 1;
    b.key = 2;
    // The larger key goes in first, so the walk's "1 2" shows sorting and not insertion order.
    EXPECT_EQ(kovra_redblack_add(&root, &b.node, cmp_int), 1);
    EXPECT_EQ(kovra_redblack_add(&root, &a.node, cmp_int), 1);
    kovra_redblack_walk(&root, walk_cb, nullptr);
    EXPECT_EQ(wlog.order, "1 2");
    EXPECT_EQ(rbverify::verify_tree(&root, cmp_int).error, "");
}

} // namespace
