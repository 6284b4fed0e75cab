// SPDX-License-Identifier: MIT
// fuzz_tree.cpp - coverage-guided fuzz target for the tree.
//
// The input is read as a sequence of operations over a fixed pool of
// records and a few trees.  An independent model (the exact in-order
// sequence of records per tree, a multiset of its keys, and each record's
// expected membership) predicts every result; after every operation each
// tree is compared with its model and run through the structural checker.
// A mismatch aborts with the index and text of the operation; running the
// same input with KOVRA_FUZZ_TRACE=1 prints the whole operation sequence.
//
// Only calls within the contract are made: a misuse that the library cannot
// detect would make the model meaningless, and the checked ones end the
// process by design (their death tests live with the unit tests).
#include <kovra_redblack.h>

#include "support/rbcheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int kRecords = 64;
constexpr int kTrees = 3;
// Room for a 4-byte key at any key_offset (0..255).
constexpr size_t kKeyRoom = 256 + sizeof(uint32_t) + 4;

struct record {
    kovra_redblack_node_t node; // must come first: the key area follows it
    unsigned char area[kKeyRoom];   // inline key, or the pointer word
    unsigned char target[kKeyRoom]; // where the pointer word leads
    int id;                         // index in the pool
};
static_assert(offsetof(record, area) == sizeof(kovra_redblack_node_t),
              "the key area must start right after the header");

record *as_record(kovra_redblack_node_t *n) { return reinterpret_cast<record *>(n); }

// Field by field: the padding bytes of both records are never written.
bool same_header(const kovra_redblack_node_t &a, const kovra_redblack_node_t &b)
{
    return a.rb_left == b.rb_left && a.rb_right == b.rb_right && a.rb_parent == b.rb_parent &&
           a.rb_color == b.rb_color;
}

bool same_root(const kovra_redblack_root_t &a, const kovra_redblack_root_t &b)
{
    return a.root == b.root && same_header(a.nil, b.nil) && a.key_offset == b.key_offset &&
           a.key_is_ptr == b.key_is_ptr && a.allow_dups == b.allow_dups;
}

// ---------------------------------------------------------------------------
// Reporting
// ---------------------------------------------------------------------------

size_t g_op_index;
char g_op_text[192];
bool g_trace;

[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char *fmt, ...)
{
    std::fprintf(stderr, "\nkovra_fuzz: mismatch at operation %zu (%s): ", g_op_index, g_op_text);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\nkovra_fuzz: rerun the input with KOVRA_FUZZ_TRACE=1 to print every "
                         "operation up to this one\n");
    std::abort();
}

#define EXPECT(cond, ...)                                                                          \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fail(__VA_ARGS__);                                                                     \
    } while (0)

// ---------------------------------------------------------------------------
// Keys and the comparator
// ---------------------------------------------------------------------------

int g_compare_calls;

uint32_t load_key(const void *p)
{
    uint32_t k;
    std::memcpy(&k, p, sizeof k);
    return k;
}

// Only the sign may count: the magnitudes vary on purpose.
int compare(const void *a, const void *b)
{
    ++g_compare_calls;
    uint32_t x = load_key(a), y = load_key(b);
    if (x < y)
        return (y - x) % 2 ? -1 : -0x40000000 - int(y);
    if (x > y)
        return (x - y) % 2 ? 1 : 0x3fff0000 + int(x);
    return 0;
}

// ---------------------------------------------------------------------------
// Allocator pair of our own, on malloc like the defaults, so that roots can
// cross from one pair to the other.  The model knows which pair is in force
// and so which of its members each root_init(NULL) and root_delete must call.
// ---------------------------------------------------------------------------

int g_alloc_calls, g_free_calls;

enum class pair_state {
    counting, // ours in force
    pending,  // root_alloc NULL: the next root_init installs the defaults
    defaults,
} g_pair;

kovra_redblack_root_t *counting_alloc()
{
    ++g_alloc_calls;
    return static_cast<kovra_redblack_root_t *>(std::malloc(sizeof(kovra_redblack_root_t)));
}

void counting_free(kovra_redblack_root_t *root)
{
    ++g_free_calls;
    std::free(root);
}

void dispose_root(kovra_redblack_root_t *root)
{
    int calls = g_free_calls;
    kovra_redblack_root_delete(root);
    int want = calls + (root != nullptr && g_pair != pair_state::defaults ? 1 : 0);
    EXPECT(g_free_calls == want, "root_delete made %d calls of our root_free, want %d",
           g_free_calls - calls, want - calls);
}

kovra_redblack_root_t g_static_roots[kTrees];

// ---------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------

struct tree_model {
    kovra_redblack_root_t *root = nullptr;
    bool heap = false;            // obtained through root_alloc
    std::vector<record *> order;  // exact in-order sequence
    std::multiset<uint32_t> keys; // the same keys, for the lookups
};

struct record_model {
    int tree = -1;  // tree it is linked into, -1 for none
    int owner = -1; // tree whose sentinel its links name (-1: a disposed one)
    uint32_t key = 0;
};

struct reader {
    const uint8_t *p, *end;
    uint8_t byte() { return p < end ? *p++ : 0; }
    bool done() const { return p >= end; }
};

struct walk_log {
    std::vector<record *> seen;
    size_t stop_at;
    const void *self;
};

int walk_cb(kovra_redblack_node_t *node, void *arg)
{
    walk_log *log = static_cast<walk_log *>(arg);
    if (log->self != log)
        std::abort(); // arg must reach the callback unchanged
    log->seen.push_back(as_record(node));
    size_t i = log->seen.size() - 1;
    if (i == log->stop_at)
        return -1 - int(i % 5); // any negative value stops the walk
    return int(i % 3) * 1000;    // zero and positive results go on alike
}

struct dump_log {
    std::vector<std::pair<record *, int>> seen;
};

void dump_cb(void *ctx, kovra_redblack_node_t *node, int depth)
{
    static_cast<dump_log *>(ctx)->seen.emplace_back(as_record(node), depth);
}

struct session;
session *g_session; // for the release callback, which takes no argument

struct session {
    reader in;
    std::vector<record *> pool;
    std::vector<record_model> rm;
    tree_model tm[kTrees];
    // Bulk release bookkeeping.
    std::vector<int> handed;                         // ids, in handover order
    std::vector<const kovra_redblack_node_t *> gone; // their addresses

    session(const uint8_t *data, size_t size) : in{data, data + size}, rm(kRecords) {}

    kovra_redblack_root_t *root(int t) { return tm[t].root; }

    record *fresh_record(int id, uint8_t fill)
    {
        record *r = new record;
        std::memset(r->area, fill, sizeof r->area);
        std::memset(r->target, fill ^ 0x5a, sizeof r->target);
        r->id = id;
        return r;
    }

    // Writes key where tree t looks for it, with the bytes around it
    // scrambled so that a key read from the wrong place shows.
    void place_key(int t, record *r, uint32_t key)
    {
        const kovra_redblack_root_t *rt = root(t);
        std::memset(r->area, 0xa5 ^ int(g_op_index), sizeof r->area);
        std::memset(r->target, 0x3c ^ int(g_op_index), sizeof r->target);
        if (rt->key_is_ptr) {
            unsigned char *word = r->target;
            std::memcpy(r->area, &word, sizeof word);
            std::memcpy(r->target + rt->key_offset, &key, sizeof key);
        } else {
            std::memcpy(r->area + rt->key_offset, &key, sizeof key);
        }
    }

    uint32_t actual_key(int t, const record *r)
    {
        return load_key(rbcheck::key_address(root(t), &r->node));
    }

    int height(const kovra_redblack_root_t *rt, const kovra_redblack_node_t *n)
    {
        if (n == &rt->nil)
            return 0;
        return 1 + std::max(height(rt, n->rb_left), height(rt, n->rb_right));
    }

    size_t position(int t, const record *r)
    {
        auto &o = tm[t].order;
        auto it = std::find(o.begin(), o.end(), r);
        EXPECT(it != o.end(), "record %d is not in tree %d's model", r->id, t);
        return size_t(it - o.begin());
    }

    // Every tree against its model: structure, size, in-order identity,
    // keys; every record's membership as node_in_tree reports it.
    void verify_all()
    {
        for (int t = 0; t < kTrees; ++t) {
            kovra_redblack_root_t *rt = root(t);
            rbcheck::result chk = rbcheck::check(rt, compare, 1 << 20);
            EXPECT(chk.error.empty(), "tree %d: %s", t, chk.error.c_str());
            EXPECT(chk.count == tm[t].order.size(), "tree %d holds %zu nodes, the model %zu", t,
                   chk.count, tm[t].order.size());
            EXPECT(tm[t].keys.size() == tm[t].order.size(), "tree %d: model out of step", t);
            kovra_redblack_node_t *n = kovra_redblack_find_next(rt, nullptr);
            for (size_t i = 0; i < tm[t].order.size(); ++i) {
                record *want = tm[t].order[i];
                EXPECT(n == &want->node, "tree %d: in-order position %zu holds record %d, want %d",
                       t, i, n ? as_record(n)->id : -1, want->id);
                EXPECT(actual_key(t, want) == rm[size_t(want->id)].key,
                       "tree %d: record %d's key changed", t, want->id);
                n = kovra_redblack_find_next(rt, n);
            }
            EXPECT(n == nullptr, "tree %d: a step past the last node gave a node", t);
        }
        for (int i = 0; i < kRecords; ++i) {
            record *r = pool[size_t(i)];
            for (int t = 0; t < kTrees; ++t) {
                int want;
                if (rm[size_t(i)].tree == t)
                    want = 1;
                else if (rm[size_t(i)].tree >= 0)
                    want = root(rm[size_t(i)].tree)->root != &r->node; // any parent counts
                else
                    want = 0;
                int got = kovra_redblack_node_in_tree(root(t), &r->node);
                EXPECT(got == want, "node_in_tree(tree %d, record %d) = %d, want %d", t, i, got,
                       want);
            }
        }
    }

    void expect_unlinked(int t, record *r, const char *what)
    {
        const kovra_redblack_node_t *nil = &root(t)->nil;
        EXPECT(r->node.rb_parent == nullptr && r->node.rb_left == nil && r->node.rb_right == nil,
               "record %d not left unlinked for tree %d after %s", r->id, t, what);
    }

    // Everything a call that must change nothing could have touched.
    struct snapshot {
        kovra_redblack_root_t root;
        std::vector<kovra_redblack_node_t> headers;
        bool operator==(const snapshot &o) const
        {
            if (!same_root(root, o.root) || headers.size() != o.headers.size())
                return false;
            for (size_t i = 0; i < headers.size(); ++i)
                if (!same_header(headers[i], o.headers[i]))
                    return false;
            return true;
        }
    };

    snapshot take_snapshot(int t)
    {
        snapshot s;
        std::memcpy(&s.root, root(t), sizeof s.root);
        for (record *r : pool)
            s.headers.push_back(r->node);
        return s;
    }

    // -----------------------------------------------------------------------
    // Lifecycle
    // -----------------------------------------------------------------------

    void init_tree(int t, uint8_t flags, uint8_t offset, bool reuse_storage)
    {
        uint8_t key_is_ptr = (flags & 1) ? uint8_t(flags | 1) : 0; // any non-zero value
        uint8_t allow_dups = (flags & 2) ? uint8_t(flags | 2) : 0;
        kovra_redblack_root_t *want = nullptr;
        if (reuse_storage)
            want = tm[t].root;
        else if (!(flags & 4))
            want = &g_static_roots[t];
        int calls = g_alloc_calls;
        bool ours = g_pair == pair_state::counting;
        if (g_pair == pair_state::pending)
            g_pair = pair_state::defaults;
        kovra_redblack_root_t *got = kovra_redblack_root_init(want, key_is_ptr, offset, allow_dups);
        EXPECT(got != nullptr, "root_init gave NULL");
        EXPECT(g_alloc_calls == calls + (want == nullptr && ours ? 1 : 0),
               "root_init made %d calls of our root_alloc", g_alloc_calls - calls);
        if (want != nullptr)
            EXPECT(got == want, "root_init did not return the caller's storage");
        else
            EXPECT(got != &g_static_roots[t], "root_init(NULL) returned caller storage");
        EXPECT(got->root == &got->nil, "a new tree is not empty");
        EXPECT(got->nil.rb_left == &got->nil && got->nil.rb_right == &got->nil &&
                   got->nil.rb_parent == nullptr && got->nil.rb_color == 0,
               "sentinel not in the unlinked black state");
        EXPECT(got->key_offset == offset && got->key_is_ptr == ((flags & 1) ? 1 : 0) &&
                   got->allow_dups == ((flags & 2) ? 1 : 0),
               "settings stored as %u/%u/%u", got->key_offset, got->key_is_ptr, got->allow_dups);
        tm[t].root = got;
        if (!reuse_storage)
            tm[t].heap = want == nullptr;
    }

    void op_init(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte();
        std::snprintf(g_op_text, sizeof g_op_text, "root_init tree %d flags %#x key_offset %u", t,
                      flags, offset);
        trace();
        if (!tm[t].order.empty())
            return; // re-initialising a tree in use would only forget its nodes
        init_tree(t, flags, offset, true);
    }

    void op_dispose(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte();
        std::snprintf(g_op_text, sizeof g_op_text,
                      "root_delete tree %d, then root_init flags %#x key_offset %u", t, flags,
                      offset);
        trace();
        dispose_root(nullptr); // does nothing
        if (!tm[t].order.empty())
            return; // a non-empty tree is a checked misuse
        if (tm[t].heap)
            dispose_root(tm[t].root);
        // Unlinked records whose links named the old sentinel name nothing
        // now; they are only deleted (which reads no link) until reset.
        for (auto &m : rm)
            if (m.owner == t)
                m.owner = -1;
        init_tree(t, flags, offset, false);
    }

    void op_allocator()
    {
        uint8_t which = in.byte();
        std::snprintf(g_op_text, sizeof g_op_text, "set_allocator %s",
                      which & 1 ? "counting pair" : "NULL alloc (defaults at next root_init)");
        trace();
        // root_free stays callable either way: a root_delete may come before
        // the next root_init installs the defaults.
        set_pair(which & 1);
    }

    // -----------------------------------------------------------------------
    // Insertion and deletion
    // -----------------------------------------------------------------------

    void op_add(int t)
    {
        int i = in.byte() % kRecords;
        uint32_t key = 2u * (in.byte() & 63u);
        std::snprintf(g_op_text, sizeof g_op_text, "add tree %d record %d key %u", t, i, key);
        trace();
        record *r = pool[size_t(i)];
        if (rm[size_t(i)].tree >= 0)
            return; // adding a linked record is a misuse
        place_key(t, r, key);
        tree_model &m = tm[t];
        bool accept = root(t)->allow_dups || m.keys.count(key) == 0;
        int h = height(root(t), root(t)->root);
        g_compare_calls = 0;
        int res = kovra_redblack_add(root(t), &r->node, compare);
        EXPECT(g_compare_calls <= h, "%d compare calls on a tree of height %d", g_compare_calls, h);
        rm[size_t(i)].owner = t;
        rm[size_t(i)].key = key;
        if (!accept) {
            EXPECT(res == 0, "an equal key was accepted without allow_dups");
            expect_unlinked(t, r, "a refused add");
            return;
        }
        EXPECT(res == 1, "add refused a record (result %d)", res);
        // Before every equal key: the newest stands first among equals.
        auto pos = std::find_if(m.order.begin(), m.order.end(),
                                [&](record *o) { return rm[size_t(o->id)].key >= key; });
        m.order.insert(pos, r);
        m.keys.insert(key);
        rm[size_t(i)].tree = t;
    }

    void remove_from_model(int t, record *r)
    {
        tree_model &m = tm[t];
        m.order.erase(m.order.begin() + long(position(t, r)));
        m.keys.erase(m.keys.find(rm[size_t(r->id)].key));
        rm[size_t(r->id)].tree = -1;
        rm[size_t(r->id)].owner = t;
    }

    void delete_one(int t, record *r)
    {
        int in_tree = rm[size_t(r->id)].tree;
        if (in_tree >= 0 && in_tree != t)
            return; // a record of another tree is a misuse
        if (in_tree != t) {
            snapshot before = take_snapshot(t);
            int res = kovra_redblack_delete(root(t), &r->node);
            EXPECT(res == 0, "delete of record %d, which is in no tree, returned %d", r->id, res);
            EXPECT(take_snapshot(t) == before, "delete of a record in no tree changed something");
            return;
        }
        int res = kovra_redblack_delete(root(t), &r->node);
        EXPECT(res == 1, "delete of record %d in the tree returned %d", r->id, res);
        remove_from_model(t, r);
        expect_unlinked(t, r, "delete");
    }

    void op_delete(int t)
    {
        int i = in.byte() % kRecords;
        std::snprintf(g_op_text, sizeof g_op_text, "delete tree %d record %d", t, i);
        trace();
        delete_one(t, pool[size_t(i)]);
    }

    // Repeated deletion of the top node exercises the two-children path.
    void op_delete_top(int t)
    {
        int count = in.byte() % 16 + 1;
        std::snprintf(g_op_text, sizeof g_op_text, "delete the top node of tree %d, %d times", t,
                      count);
        trace();
        for (int k = 0; k < count && !tm[t].order.empty(); ++k) {
            delete_one(t, as_record(root(t)->root));
            rbcheck::result chk = rbcheck::check(root(t), compare, 1 << 20);
            EXPECT(chk.error.empty(), "after top deletion %d: %s", k, chk.error.c_str());
        }
    }

    // -----------------------------------------------------------------------
    // Lookups
    // -----------------------------------------------------------------------

    // The model's answer for get_leq when no key is equal: the last record
    // with a key below k, or NULL.
    record *model_floor(int t, uint32_t k)
    {
        record *best = nullptr;
        for (record *r : tm[t].order)
            if (rm[size_t(r->id)].key < k)
                best = r;
        return best;
    }

    void expect_leq(int t, uint32_t k, kovra_redblack_node_t *got, const char *what)
    {
        if (tm[t].keys.count(k)) {
            EXPECT(got != nullptr, "%s(%u) missed a present key", what, k);
            EXPECT(rm[size_t(as_record(got)->id)].tree == t, "%s gave a record of no tree", what);
            EXPECT(actual_key(t, as_record(got)) == k, "%s(%u) gave key %u", what, k,
                   actual_key(t, as_record(got)));
            return;
        }
        record *want = model_floor(t, k);
        EXPECT(got == (want ? &want->node : nullptr), "%s(%u) gave record %d, want %d", what, k,
               got ? as_record(got)->id : -1, want ? want->id : -1);
    }

    void op_get(int t)
    {
        uint32_t k = in.byte() & 127u;
        std::snprintf(g_op_text, sizeof g_op_text, "get tree %d key %u", t, k);
        trace();
        int h = height(root(t), root(t)->root);
        g_compare_calls = 0;
        kovra_redblack_node_t *got = kovra_redblack_get(root(t), &k, compare);
        EXPECT(g_compare_calls <= h, "%d compare calls on a tree of height %d", g_compare_calls, h);
        if (tm[t].keys.count(k) == 0) {
            EXPECT(got == nullptr, "get(%u) found record %d for an absent key", k,
                   as_record(got)->id);
            return;
        }
        EXPECT(got != nullptr, "get(%u) missed a present key", k);
        EXPECT(rm[size_t(as_record(got)->id)].tree == t, "get gave a record not in the tree");
        EXPECT(actual_key(t, as_record(got)) == k, "get(%u) gave key %u", k,
               actual_key(t, as_record(got)));
    }

    void op_get_leq(int t)
    {
        uint32_t k = in.byte() & 127u;
        std::snprintf(g_op_text, sizeof g_op_text, "get_leq tree %d key %u", t, k);
        trace();
        expect_leq(t, k, kovra_redblack_get_leq(root(t), &k, compare), "get_leq");
    }

    void op_getnext(int t)
    {
        uint8_t b = in.byte();
        uint32_t k = b & 127u;
        int leq = b & 128 ? (b & 7) + 1 : 0; // any non-zero value
        std::snprintf(g_op_text, sizeof g_op_text, "getnext tree %d key %u leq %d", t, k, leq);
        trace();
        g_compare_calls = 0;
        kovra_redblack_node_t *got = kovra_redblack_getnext(root(t), &k, leq, compare);
        if (tm[t].order.empty()) {
            EXPECT(got == nullptr && g_compare_calls == 0,
                   "getnext on an empty tree: result or compare call");
            return;
        }
        kovra_redblack_node_t *floor = kovra_redblack_get_leq(root(t), &k, compare);
        expect_leq(t, k, floor, "get_leq");
        if (leq) {
            EXPECT(got == floor, "getnext(leq) differs from get_leq");
            return;
        }
        const auto &o = tm[t].order;
        record *want = nullptr;
        if (floor == nullptr)
            want = o.front();
        else if (size_t p = position(t, as_record(floor)); p + 1 < o.size())
            want = o[p + 1];
        EXPECT(got == (want ? &want->node : nullptr), "getnext gave record %d, want %d",
               got ? as_record(got)->id : -1, want ? want->id : -1);
    }

    // -----------------------------------------------------------------------
    // Stepping, walks, dump
    // -----------------------------------------------------------------------

    void op_step(int t, bool forward)
    {
        uint8_t b = in.byte();
        int count = in.byte() % 8 + 1;
        int i = b % 80; // 64..79: start outside, from NULL
        record *start = i < kRecords ? pool[size_t(i)] : nullptr;
        std::snprintf(g_op_text, sizeof g_op_text, "%s tree %d from record %d, %d steps",
                      forward ? "find_next" : "find_prev", t, start ? i : -1, count);
        trace();
        if (start) {
            const record_model &m = rm[size_t(i)];
            bool usable = m.tree == t || (m.tree < 0 && m.owner == t);
            // A node on an empty tree is a checked misuse; a node of another
            // tree, or unlinked for another one, is an unchecked one.
            if (!usable || tm[t].order.empty())
                start = nullptr;
        }
        const auto &o = tm[t].order;
        kovra_redblack_node_t *at = start ? &start->node : nullptr;
        for (int s = 0; s < count; ++s) {
            kovra_redblack_node_t *got =
                forward ? kovra_redblack_find_next(root(t), at) : kovra_redblack_find_prev(root(t), at);
            record *want = nullptr;
            if (at == nullptr) {
                if (!o.empty())
                    want = forward ? o.front() : o.back();
            } else if (rm[size_t(as_record(at)->id)].tree == t) {
                size_t p = position(t, as_record(at));
                if (forward && p + 1 < o.size())
                    want = o[p + 1];
                if (!forward && p > 0)
                    want = o[p - 1];
            } // an unlinked node has no neighbours
            EXPECT(got == (want ? &want->node : nullptr), "step %d gave record %d, want %d", s,
                   got ? as_record(got)->id : -1, want ? want->id : -1);
            at = got;
        }
    }

    void op_walk(int t)
    {
        uint8_t b = in.byte();
        bool forward = b & 1;
        size_t stop = in.byte(); // >= the tree's size: no stop
        std::snprintf(g_op_text, sizeof g_op_text, "walk%s tree %d stop at call %zu",
                      forward ? "" : "_backwards", t, stop);
        trace();
        walk_log log{{}, stop, nullptr};
        log.self = &log;
        if (forward)
            kovra_redblack_walk(root(t), walk_cb, &log);
        else
            kovra_redblack_walk_backwards(root(t), walk_cb, &log);
        const auto &o = tm[t].order;
        size_t want = std::min(stop + 1, o.size());
        EXPECT(log.seen.size() == want, "%zu callback calls, want %zu", log.seen.size(), want);
        for (size_t k = 0; k < want; ++k) {
            record *w = forward ? o[k] : o[o.size() - 1 - k];
            EXPECT(log.seen[k] == w, "call %zu got record %d, want %d", k, log.seen[k]->id, w->id);
        }
    }

    void op_dump(int t)
    {
        int depth = int(int8_t(in.byte()));
        std::snprintf(g_op_text, sizeof g_op_text, "dump tree %d depth %d", t, depth);
        trace();
        dump_log log;
        kovra_redblack_dump(&log, root(t), dump_cb, depth);
        const auto &o = tm[t].order;
        EXPECT(log.seen.size() == o.size(), "%zu dump calls for %zu nodes", log.seen.size(),
               o.size());
        for (size_t k = 0; k < o.size(); ++k) {
            record *w = o[o.size() - 1 - k];
            EXPECT(log.seen[k].first == w, "dump call %zu got record %d, want %d", k,
                   log.seen[k].first->id, w->id);
            int links = 0;
            for (const kovra_redblack_node_t *n = &w->node; n->rb_parent; n = n->rb_parent)
                ++links;
            EXPECT(log.seen[k].second == depth + links, "record %d at depth %d, want %d", w->id,
                   log.seen[k].second, depth + links);
        }
    }

    // -----------------------------------------------------------------------
    // Bulk release, then re-initialisation
    // -----------------------------------------------------------------------

    static void release_cb(kovra_redblack_node_t *node)
    {
        session &s = *g_session;
        record *r = as_record(node);
        int id = r->id;
        const kovra_redblack_node_t *nil = &s.root(s.releasing)->nil;
        EXPECT(id >= 0 && id < kRecords && s.pool[size_t(id)] == r, "released an unknown node");
        auto was_handed = [&](const kovra_redblack_node_t *n) {
            return std::find(s.gone.begin(), s.gone.end(), n) != s.gone.end();
        };
        EXPECT(!was_handed(node), "record %d handed over twice", id);
        // Children first: both must be gone already.  Only their addresses
        // are compared; their storage is released.
        for (const kovra_redblack_node_t *c : {node->rb_left, node->rb_right})
            EXPECT(c == nil || was_handed(c), "record %d handed over before its child", id);
        s.gone.push_back(node);
        s.handed.push_back(id);
        delete r; // the library must never read it again
        s.pool[size_t(id)] = nullptr;
    }

    int releasing = -1;

    void op_free(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte();
        std::snprintf(g_op_text, sizeof g_op_text,
                      "free tree %d, then root_init flags %#x key_offset %u", t, flags, offset);
        trace();
        release_all(t);
        init_tree(t, flags, offset, true);
    }

    void release_all(int t)
    {
        const kovra_redblack_node_t *top = root(t)->root;
        kovra_redblack_root_t before;
        std::memcpy(&before, root(t), sizeof before);
        handed.clear();
        gone.clear();
        handed.reserve(kRecords);
        gone.reserve(kRecords);
        releasing = t;
        kovra_redblack_free(root(t), release_cb);
        releasing = -1;
        EXPECT(same_root(before, *root(t)), "free wrote the root record");
        EXPECT(handed.size() == tm[t].order.size(), "free handed over %zu of %zu nodes",
               handed.size(), tm[t].order.size());
        if (!handed.empty())
            EXPECT(gone.back() == top, "the top node was not handed over last");
        for (int id : handed) {
            EXPECT(rm[size_t(id)].tree == t, "free handed over record %d of no tree", id);
            // A new record takes the released one's place in the pool.
            record *r = fresh_record(id, uint8_t(id));
            kovra_redblack_node_init(root(t), &r->node);
            pool[size_t(id)] = r;
            rm[size_t(id)] = record_model{-1, t, 0};
        }
        tm[t].order.clear();
        tm[t].keys.clear();
    }

    void op_node_init(int t)
    {
        int i = in.byte() % kRecords;
        std::snprintf(g_op_text, sizeof g_op_text, "node_init tree %d record %d", t, i);
        trace();
        if (rm[size_t(i)].tree >= 0)
            return; // resetting a linked node would tear its tree
        record *r = pool[size_t(i)];
        record copy;
        std::memcpy(&copy, r, sizeof copy);
        kovra_redblack_root_t rcopy;
        std::memcpy(&rcopy, root(t), sizeof rcopy);
        kovra_redblack_node_init(root(t), &r->node);
        expect_unlinked(t, r, "node_init");
        EXPECT(r->node.rb_color == 0, "node_init left a red node");
        EXPECT(std::memcmp(r->area, copy.area, sizeof r->area + sizeof r->target) == 0,
               "node_init touched the record beyond its header");
        EXPECT(same_root(rcopy, *root(t)), "node_init wrote the root record");
        rm[size_t(i)].owner = t;
    }

    // -----------------------------------------------------------------------

    static void set_pair(bool counting)
    {
        if (counting)
            kovra_redblack_set_allocator(counting_alloc, counting_free);
        else
            kovra_redblack_set_allocator(nullptr, counting_free);
        g_pair = counting ? pair_state::counting : pair_state::pending;
    }

    void trace()
    {
        if (g_trace)
            std::fprintf(stderr, "op %zu: %s\n", g_op_index, g_op_text);
    }

    void run()
    {
        g_session = this;
        set_pair(in.byte() & 1);
        std::snprintf(g_op_text, sizeof g_op_text, "setup");
        g_op_index = 0;
        for (int t = 0; t < kTrees; ++t) {
            uint8_t flags = in.byte(), offset = in.byte();
            init_tree(t, flags, offset, false);
            if (g_trace)
                std::fprintf(stderr, "setup: tree %d flags %#x key_offset %u%s\n", t, flags,
                             offset, tm[t].heap ? " (root_alloc)" : "");
        }
        for (int i = 0; i < kRecords; ++i) {
            record *r = fresh_record(i, uint8_t(i));
            kovra_redblack_node_init(root(0), &r->node);
            pool.push_back(r);
            rm[size_t(i)] = record_model{-1, 0, 0};
        }
        while (!in.done()) {
            ++g_op_index;
            uint8_t op = in.byte();
            int t = (op >> 4) % kTrees;
            switch (op & 15) {
            case 0: op_init(t); break;
            case 1: case 2: case 3: op_add(t); break;
            case 4: case 5: op_delete(t); break;
            case 6: op_get(t); break;
            case 7: op_get_leq(t); break;
            case 8: op_getnext(t); break;
            case 9: op_step(t, true); break;
            case 10: op_step(t, false); break;
            case 11: op_walk(t); break;
            case 12: op_dump(t); break;
            case 13: op_free(t); break;
            case 14: op_node_init(t); break;
            default:
                switch ((op >> 6) & 3) {
                case 0: op_dispose(t); break;
                case 1: op_allocator(); break;
                default: op_delete_top(t); break;
                }
            }
            verify_all();
        }
        // Give everything back, so that a leak of the library shows.
        ++g_op_index;
        std::snprintf(g_op_text, sizeof g_op_text, "teardown");
        for (int t = 0; t < kTrees; ++t) {
            release_all(t);
            init_tree(t, 0, 0, true);
            if (tm[t].heap)
                dispose_root(tm[t].root);
        }
        for (record *r : pool)
            delete r;
        g_session = nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_trace = std::getenv("KOVRA_FUZZ_TRACE") != nullptr;
    session s(data, size);
    s.run();
    return 0;
}
