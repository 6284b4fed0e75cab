// SPDX-License-Identifier: MIT
// fuzz_tree.cpp - coverage-guided differential fuzz target for the tree.
//
// The input is read as a sequence of operations over a pool of 512 records
// and three C trees (inline or pointer keys, any key_offset, with or without
// equal keys), and over eight trees of the C++ face (unique and equal keys,
// counted and linear size, keys at several distances behind the header,
// two over kovra::safe_hook records, whose is_linked() must say what the
// model says after every operation, one of them a record that derives from
// its hook, kovra::safe_base_hook), and two augmented ones, whose
// augmentation the face's validator recomputes at every verification:
// subtree sizes, with nth() and rank() at every position, and a user's sum
// of keys.
// The face's trees keep their first and last records until an operation
// hands one to C calls through the non-const c_root(), so the operations
// that start at an end (push_back, insert with a hint, moves) run both
// ways: the face reads the tree for its own checks only through the const
// c_root().
// An independent model predicts every result that the contract fixes: the
// exact left-to-right sequence of records per tree (equal keys newest
// first), each record's membership, the floor, the bounds, the steps, the
// walks, the dump's depths.  Where the contract leaves a choice (which of
// several equal records a lookup answers), the answer is checked by its
// property: the equal record nearest the top, an ancestor of all others.
// After a change the tree is run through the companion header's validator
// and compared with its model whole: after every change while it holds up
// to 64 records, after every eighth beyond (each lookup and step checks its
// own answer against the model meanwhile).
//
// Half the inputs (bit 1 of the first byte) also damage sound trees: one
// link, colour byte, key or sentinel field is broken, the validator's
// verdict is compared with an independent verifier written here, and the tree
// is mended again byte for byte.
//
// A mismatch aborts with the index and text of the operation; running the
// same input with KOVRA_FUZZ_TRACE=1 prints the whole operation sequence.
// Records kept by a bulk release or by clear_and_dispose() are only used
// in the ways that end in defined outcomes: reset (where their header is
// stale), then erased or deleted, which must refuse them, or inserted again.
// Only calls within the contract are made on sound trees: a misuse that the
// library cannot detect would make the model meaningless, and the checked
// ones end the process by design (their death tests live with the unit
// tests).
#include <kovra_redblack.h>
#include <kovra_redblack.hpp>
#include <kovra_redblack_util.h>

#include "support/rbverify.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kRecords = 512;
constexpr int kTrees = 3;
constexpr int kFaceRecords = 160;
constexpr int kFaceOps = 28;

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

__attribute__((format(printf, 1, 2))) void describe(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(g_op_text, sizeof g_op_text, fmt, ap);
    va_end(ap);
    if (g_trace)
        std::fprintf(stderr, "op %zu: %s\n", g_op_index, g_op_text);
}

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

KOVRA_REDBLACK_BOUNDS(fz, compare);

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

// A root_init on caller storage was made (the face re-initialises its root
// after a bulk release): with root_alloc NULL it installed the defaults.
void pair_used()
{
    if (g_pair == pair_state::pending)
        g_pair = pair_state::defaults;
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

struct reader {
    const uint8_t *p, *end;
    uint8_t byte() { return p < end ? *p++ : 0; }
    bool done() const { return p >= end; }
};

// ---------------------------------------------------------------------------
// The independent verifier of damaged trees: every rule the validator names,
// found by a walk of its own that enters no node twice.  It collects every
// violation it meets instead of stopping at the first, so the validator's
// verdict must be "sound" exactly when this set is empty, and its finding
// must be one of the set.  `key_of` gives a pool record's key, or false for
// a node that is no record (another tree's sentinel).
// ---------------------------------------------------------------------------

template <class KeyOf> struct independent_verifier {
    const kovra_redblack_root_t *root;
    KeyOf key_of;
    std::set<int> found;
    std::set<const kovra_redblack_node_t *> entered;
    std::vector<const kovra_redblack_node_t *> path;
    bool have_prev = false;
    uint32_t prev_key = 0;

    void order(const kovra_redblack_node_t *n)
    {
        uint32_t k;
        if (!key_of(n, k))
            return;
        if (have_prev && k < prev_key)
            found.insert(KOVRA_REDBLACK_CHECK_ORDER);
        if (have_prev && k == prev_key && !root->allow_dups)
            found.insert(KOVRA_REDBLACK_CHECK_DUPLICATE);
        have_prev = true;
        prev_key = k;
    }

    // Black height of the subtree counting the sentinel, or -1 where it is
    // not a sound subtree (its height is then no figure to compare).
    int visit(const kovra_redblack_node_t *n, const kovra_redblack_node_t *parent)
    {
        if (n == &root->nil)
            return 1;
        if (n == nullptr) {
            found.insert(KOVRA_REDBLACK_CHECK_NULL_LINK);
            return -1;
        }
        if (path.size() >= KOVRA_REDBLACK_MAX_HEIGHT) {
            found.insert(KOVRA_REDBLACK_CHECK_TOO_DEEP);
            return -1;
        }
        if (n->rb_parent != parent) {
            bool on_path = std::find(path.begin(), path.end(), n) != path.end();
            found.insert(on_path ? KOVRA_REDBLACK_CHECK_CYCLE : KOVRA_REDBLACK_CHECK_PARENT);
            return -1;
        }
        if (!entered.insert(n).second) {
            // Its parent link answers: reached again through the other
            // child link of the same node.
            found.insert(KOVRA_REDBLACK_CHECK_SHARED);
            return -1;
        }
        bool sound = true;
        auto rule = [&](bool broken, int what) {
            if (broken) {
                found.insert(what);
                sound = false;
            }
        };
        rule(n->rb_color > 1, KOVRA_REDBLACK_CHECK_COLOUR);
        rule(n->rb_left == n->rb_right && n->rb_left != &root->nil, KOVRA_REDBLACK_CHECK_SHARED);
        rule(parent == nullptr && n->rb_color == 1, KOVRA_REDBLACK_CHECK_RED_TOP);
        rule(parent != nullptr && n->rb_color == 1 && parent->rb_color == 1,
             KOVRA_REDBLACK_CHECK_RED_RED);
        path.push_back(n);
        int left = visit(n->rb_left, n);
        order(n);
        int right = visit(n->rb_right, n);
        path.pop_back();
        if (left < 0 || right < 0 || !sound)
            return -1;
        if (left != right) {
            found.insert(KOVRA_REDBLACK_CHECK_BLACK_HEIGHT);
            return -1;
        }
        return left + (n->rb_color == 0);
    }

    void run()
    {
        const kovra_redblack_node_t *nil = &root->nil;
        if (nil->rb_left != nil || nil->rb_right != nil || nil->rb_color != 0)
            found.insert(KOVRA_REDBLACK_CHECK_SENTINEL); // the validator looks no further
        else if (root->root == nullptr)
            found.insert(KOVRA_REDBLACK_CHECK_NULL_LINK);
        else
            visit(root->root, nullptr);
    }
};

// ---------------------------------------------------------------------------
// The C++ face: four trees, each over records of its own type with the key
// at its own distance behind the header, against an ordered vector.
// ---------------------------------------------------------------------------

template <size_t Pad, class Hook> struct face_record {
    uint32_t id;
    Hook hook; // not first: record_of must subtract
    std::array<unsigned char, Pad> pad;
    uint32_t key;
    uint32_t size; // the augmented faces' data
    uint64_t sum;
};
template <class Rec> using sizes_of = kovra::subtree_size<&Rec::size>;
template <class Rec> using kovra_none = kovra::no_augmentation;
// A user's augmentation: the sum of the subtree's keys, into which
// insertion puts a record's key and out of which erasure takes it.
template <class Rec> struct sum_of_keys {
    static constexpr auto data = &Rec::sum;
    static void add(uint64_t &sum, const Rec &came) noexcept { sum += came.key; }
    static void subtract(uint64_t &sum, const Rec &gone) noexcept { sum -= gone.key; }
    static uint64_t compute(const Rec &r, const Rec *left, const Rec *right) noexcept
    {
        return r.key + (left ? left->sum : 0) + (right ? right->sum : 0);
    }
};
// A record that derives from its hook: the header lies in a base
// subobject, after the base that holds the id.
struct face_record_id {
    uint32_t id;
};
template <size_t Pad>
struct face_record<Pad, kovra::safe_base_hook<>> : face_record_id, kovra::safe_base_hook<> {
    std::array<unsigned char, Pad> pad;
    uint32_t key;
};

// The records a run of pointers names, as build_sorted takes them: a
// forward iterator, so that it counts them in a pass of its own.
template <class R> struct records_of {
    using iterator_category = std::forward_iterator_tag;
    using value_type = R;
    using difference_type = std::ptrdiff_t;
    using pointer = R *;
    using reference = R &;
    R *const *at;
    R &operator*() const { return **at; }
    records_of &operator++()
    {
        ++at;
        return *this;
    }
    records_of operator++(int)
    {
        records_of old = *this;
        ++at;
        return old;
    }
    bool operator==(const records_of &o) const { return at == o.at; }
    bool operator!=(const records_of &o) const { return at != o.at; }
};

// A face over kovra::safe_hook records also checks every record's
// is_linked() against the model after each operation.
template <size_t Pad, kovra::dup_policy Dups, kovra::size_policy Size,
          class Hook = kovra_redblack_node_t,
          template <class> class Augment = kovra_none>
struct face {
    using rec = face_record<Pad, Hook>;
    using tree_t = kovra::rbtree<rec, &rec::hook, &rec::key, std::less<>, Dups, Size, Augment<rec>>;
    tree_t tree;
    std::vector<rec> pool = std::vector<rec>(kFaceRecords);
    std::vector<rec *> order; // the exact ascending sequence
    std::vector<char> linked = std::vector<char>(kFaceRecords);

    face()
    {
        for (size_t i = 0; i < pool.size(); ++i) {
            pool[i].id = uint32_t(i);
            pool[i].pad.fill(0xee);
            if constexpr (!tree_t::safe_hooks) // a safe hook starts unlinked
                kovra_redblack_node_init(croot(), hdr(pool[i]));
        }
        EXPECT(tree_t::key_offset() ==
                   reinterpret_cast<const char *>(&pool[0].key) -
                       reinterpret_cast<const char *>(hdr(pool[0]) + 1),
               "the face's key_offset is not the key's distance behind the header");
    }

    // Safe-hooked records may not be destroyed linked: the pool goes
    // before the tree.
    ~face() { tree.clear(); }

    static kovra_redblack_node_t *hdr(rec &r) { return tree_t::node_of(r); }
    static const kovra_redblack_node_t *hdr(const rec &r) { return tree_t::node_of(r); }

    size_t position(const rec *r) const
    {
        auto it = std::find(order.begin(), order.end(), r);
        EXPECT(it != order.end(), "face record %u is not in the model", r->id);
        return size_t(it - order.begin());
    }
    // First position whose key is not below (or, with above, above) key.
    size_t bound(uint32_t key, bool above) const
    {
        size_t p = 0;
        while (p < order.size() && (above ? order[p]->key <= key : order[p]->key < key))
            ++p;
        return p;
    }
    rec *at(size_t p) const { return p < order.size() ? order[p] : nullptr; }
    template <class It> rec *rec_of(It it) { return it == tree.end() ? nullptr : &*it; }
    size_t equal_count(uint32_t key) const { return bound(key, true) - bound(key, false); }

    // Where insert() puts a record among its equals: before them (newest
    // first, as the C interface does), or, in a face that also offers
    // insert_newest_first(), after them (arrival order, as std::multiset).
    static constexpr bool insert_goes_last = requires(tree_t &t, rec &r) {
        t.insert_newest_first(r);
    };
    bool insert_one(rec &r, bool newest_first)
    {
        if constexpr (insert_goes_last)
            return newest_first ? tree.insert_newest_first(r) : tree.insert(r);
        else
            return tree.insert(r);
    }
    void model_insert(rec *r, bool first_among_equals = true)
    {
        order.insert(order.begin() + long(bound(r->key, !first_among_equals)), r);
        linked[r->id] = 1;
    }
    void model_erase(rec *r)
    {
        order.erase(order.begin() + long(position(r)));
        linked[r->id] = 0;
    }

    // The C calls that only read the tree (the validator) or write a
    // record's own header (node_init) get it through the const c_root(),
    // which leaves the tree keeping its ends; op_hand_to_c hands it over for
    // good through the other one.
    static kovra_redblack_root_t *croot(const tree_t &t)
    {
        return const_cast<kovra_redblack_root_t *>(t.c_root());
    }
    kovra_redblack_root_t *croot() { return croot(tree); }

    void verify()
    {
        verify_tree(tree, order);
        if constexpr (tree_t::augmented) {
            const rec *bad = tree.check_augmentation();
            EXPECT(bad == nullptr, "face: record %u's augmented data is stale", bad ? bad->id : 0);
            if constexpr (std::is_same_v<typename tree_t::augmentation, sizes_of<rec>>) {
                for (size_t i = 0; i < order.size(); ++i) {
                    EXPECT(tree.rank(*order[i]) == i, "face rank of position %zu wrong", i);
                    EXPECT(rec_of(tree.nth(i)) == order[i], "face nth(%zu) wrong", i);
                }
                EXPECT(tree.nth(order.size()) == tree.end(), "face nth past the end");
            }
        }
        if constexpr (tree_t::safe_hooks)
            for (const rec &x : pool)
                EXPECT(x.hook.is_linked() == bool(linked[x.id]),
                       "face: record %u's is_linked() is %d, the model says %d", x.id,
                       int(x.hook.is_linked()), int(linked[x.id]));
    }
    // The tree against o whole: size, both iterations, both ends (kept or
    // walked to), the validator.
    static void verify_tree(const tree_t &t, const std::vector<rec *> &o)
    {
        EXPECT(t.size() == o.size(), "face size() %zu, model %zu", t.size(), o.size());
        EXPECT(t.empty() == o.empty(), "face empty() wrong");
        EXPECT((t.begin() == t.end() ? nullptr : &*t.begin()) == (o.empty() ? nullptr : o[0]),
               "face begin() is not the first record");
        if (!o.empty())
            EXPECT(&*std::prev(t.end()) == o.back(), "face --end() is not the last record");
        size_t i = 0;
        for (const rec &r : t) {
            EXPECT(i < o.size() && &r == o[i], "face position %zu holds record %u", i, r.id);
            ++i;
        }
        EXPECT(i == o.size(), "face iteration ended after %zu of %zu", i, o.size());
        i = o.size();
        for (auto it = t.rbegin(); it != t.rend(); ++it)
            EXPECT(i > 0 && &*it == o[--i], "face reverse iteration out of step");
        EXPECT(i == 0, "face reverse iteration ended early");
        char why[160];
        int v = kovra_redblack_check(croot(t), compare, why, sizeof why);
        EXPECT(v == KOVRA_REDBLACK_CHECK_OK, "face tree fails the validator: %s", why);
    }
    // As node_init left it, on the sentinel of t, the tree that unlinked it;
    // a safe hook zeroed.
    static bool is_unlinked(const rec &r, const tree_t &t)
    {
        if constexpr (tree_t::safe_hooks)
            return !r.hook.is_linked() && hdr(r)->rb_right == nullptr &&
                   hdr(r)->rb_parent == nullptr;
        else
            return hdr(r)->rb_parent == nullptr && hdr(r)->rb_left == &croot(t)->nil &&
                   hdr(r)->rb_right == &croot(t)->nil;
    }
    bool is_unlinked(const rec &r) { return is_unlinked(r, tree); }

    // The record found for key: one that compares equal and is an
    // ancestor of every other equal record.
    void expect_found(const rec *got, uint32_t key, const char *what)
    {
        if (equal_count(key) == 0) {
            EXPECT(got == nullptr, "face %s(%u) found record %u", what, key, got->id);
            return;
        }
        EXPECT(got != nullptr && got->key == key, "face %s(%u) missed a present key", what, key);
        for (size_t p = bound(key, false); p < bound(key, true); ++p) {
            const kovra_redblack_node_t *n = hdr(*order[p]);
            while (n != nullptr && n != hdr(*got))
                n = n->rb_parent;
            EXPECT(n != nullptr, "face %s(%u): record %u is not below the one found %u", what,
                   key, order[p]->id, got->id);
        }
    }

    // Inserts n records in no tree, the first at or after pool position
    // from, with the keys k, k + step, k + 2 step and so on.
    void insert_run(int n, uint8_t from, uint32_t k, uint32_t step, bool newest_first)
    {
        for (size_t i = 0, done = 0; i < pool.size() && int(done) < n; ++i) {
            rec &q = pool[(i + from) % pool.size()];
            if (linked[q.id])
                continue;
            q.key = k;
            bool want = tree_t::dups_allowed || equal_count(k) == 0;
            EXPECT(insert_one(q, newest_first) == want, "face insert in a run gave %d",
                   int(!want));
            if (want)
                model_insert(&q, newest_first || !insert_goes_last);
            k += step;
            ++done;
        }
    }

    // A visit that stops when fn returns false; true when it visited all.
    // The face names it for_each_while where for_each takes only callbacks
    // that return nothing, and for_each where one member does both.
    template <class F> bool visit_while(bool forward, F &fn)
    {
        if constexpr (requires { tree.for_each_while(fn); })
            return forward ? tree.for_each_while(fn) : tree.for_each_backwards_while(fn);
        else
            return forward ? tree.for_each(fn) : tree.for_each_backwards(fn);
    }

    // What an operation asks for once it has run: the tree verified whole
    // against the model, or nothing more (it found nothing to do).
    enum class then { verify, done };

    // One operation's bytes, and the record and key that they name.
    struct face_op {
        reader &in; // the operation's further bytes, which it reads itself
        uint8_t what, a, b;
        rec &r;           // pool[a % kFaceRecords]
        uint32_t key;     // 2 * (b & 63)
        const char *name; // the tree's name in the trace
    };

    // insert, insert_newest_first
    then op_insert_record(const face_op &op)
    {
        const uint8_t what = op.what;
        rec &r = op.r;
        const uint32_t key = op.key;
        const char *const name = op.name;
        bool newest_first = what % kFaceOps == 1;
        describe("%s insert%s record %u key %u", name, newest_first ? "_newest_first" : "",
                 r.id, key);
        if (linked[r.id])
            return then::done; // inserting a linked record is a misuse
        r.key = key;
        bool want = tree_t::dups_allowed || equal_count(key) == 0;
        EXPECT(insert_one(r, newest_first) == want, "face insert gave %d", int(!want));
        if (want)
            model_insert(&r, newest_first || !insert_goes_last);
        else
            EXPECT(is_unlinked(r), "face: a refused record is not left unlinked");
        return then::verify;
    }

    // insert_unique
    then op_insert_unique(const face_op &op)
    {
        rec &r = op.r;
        const uint32_t key = op.key;
        const char *const name = op.name;
        describe("%s insert_unique record %u key %u", name, r.id, key);
        if (linked[r.id])
            return then::done;
        r.key = key;
        rec *first = equal_count(key) ? at(bound(key, false)) : nullptr;
        auto [it, added] = tree.insert_unique(r);
        EXPECT(added == (first == nullptr), "face insert_unique added %d", int(added));
        if (added) {
            EXPECT(&*it == &r, "face insert_unique: iterator not to the record");
            model_insert(&r);
        } else {
            EXPECT(&*it == first, "face insert_unique: not the first equal record");
        }
        return then::verify;
    }

    // a run of equal keys
    then op_insert_equal_run(const face_op &op)
    {
        const uint8_t a = op.a, b = op.b;
        const uint32_t key = op.key;
        const char *const name = op.name;
        int n = a % 24 + 1;
        describe("%s insert a run of %d records key %u", name, n, key);
        insert_run(n, b, key, 0, false);
        return then::verify;
    }

    // erase(record), linked or not
    then op_erase_record(const face_op &op)
    {
        rec &r = op.r;
        const char *const name = op.name;
        describe("%s erase record %u", name, r.id);
        bool was = linked[r.id];
        EXPECT(tree.erase(r) == was, "face erase(record) gave %d", int(!was));
        if (was)
            model_erase(&r);
        return then::verify;
    }

    // erase(iterator), erase(first, last)
    then op_erase_positions(const face_op &op)
    {
        const uint8_t a = op.a, b = op.b;
        const char *const name = op.name;
        if (order.empty())
            return then::done;
        size_t p = a % order.size(), q = std::min(order.size(), p + b % 9);
        describe("%s erase positions %zu to %zu", name, p, q);
        rec *after = at(q == p ? p + 1 : q);
        typename tree_t::iterator got;
        if (q == p) {
            got = tree.erase(tree.iterator_to(*order[p]));
            model_erase(order[p]);
        } else {
            typename tree_t::const_iterator last = tree.end();
            if (q < order.size())
                last = tree.iterator_to(*order[q]);
            got = tree.erase(tree.iterator_to(*order[p]), last);
            order.erase(order.begin() + long(p), order.begin() + long(q));
            for (rec &x : pool)
                linked[x.id] = std::find(order.begin(), order.end(), &x) != order.end();
        }
        EXPECT(rec_of(got) == after, "face erase: the iterator returned is not the next");
        return then::verify;
    }

    // the lookups
    then op_lookups(const face_op &op)
    {
        const uint8_t b = op.b;
        const char *const name = op.name;
        uint32_t k = b & 127u; // odd keys are absent
        describe("%s lookups key %u", name, k);
        const tree_t &ct = tree;
        expect_found(rec_of(tree.find(k)), k, "find");
        EXPECT(ct.contains(k) == (equal_count(k) > 0), "face contains(%u) wrong", k);
        size_t upper = bound(k, true), lower = bound(k, false);
        EXPECT(rec_of(tree.floor(k)) == (upper ? order[upper - 1] : nullptr),
               "face floor(%u) wrong", k);
        EXPECT(rec_of(tree.lower_bound(k)) == at(lower), "face lower_bound(%u) wrong", k);
        EXPECT(rec_of(tree.upper_bound(k)) == at(upper), "face upper_bound(%u) wrong", k);
        auto range = ct.equal_range(k);
        EXPECT((range.first == ct.end() ? nullptr : &*range.first) == at(lower) &&
                   (range.second == ct.end() ? nullptr : &*range.second) == at(upper),
               "face equal_range(%u) wrong", k);
        EXPECT(ct.count(k) == upper - lower, "face count(%u) = %zu, want %zu", k, ct.count(k),
               upper - lower);
        // The batched lookups, for k twice and the keys at and just above
        // every record's (present, absent, repeated): each answer is the
        // single call's, in the keys' order.
        std::vector<uint32_t> keys{k, k + 1, k};
        for (const rec *r : order) {
            keys.push_back(r->key);
            keys.push_back(r->key + 1);
        }
        std::vector<typename tree_t::const_iterator> fs, fls, lbs, ubs;
        ct.find_many(keys.begin(), keys.end(), std::back_inserter(fs));
        ct.floor_many(keys.begin(), keys.end(), std::back_inserter(fls));
        ct.lower_bound_many(keys.begin(), keys.end(), std::back_inserter(lbs));
        ct.upper_bound_many(keys.begin(), keys.end(), std::back_inserter(ubs));
        EXPECT(fs.size() == keys.size() && fls.size() == keys.size() &&
                   lbs.size() == keys.size() && ubs.size() == keys.size(),
               "face batch: not one answer per key");
        for (size_t i = 0; i < keys.size() && i < fs.size() && i < ubs.size(); ++i)
            EXPECT(fs[i] == ct.find(keys[i]) && fls[i] == ct.floor(keys[i]) &&
                       lbs[i] == ct.lower_bound(keys[i]) && ubs[i] == ct.upper_bound(keys[i]),
                   "face batch: key %u (%zu of %zu) differs from the single calls", keys[i], i,
                   keys.size());
        return then::verify;
    }

    // stepping from a record, both ways
    then op_step_around(const face_op &op)
    {
        rec &r = op.r;
        const char *const name = op.name;
        if (!linked[r.id])
            return then::done;
        describe("%s step around record %u", name, r.id);
        size_t p = position(&r);
        auto it = tree.iterator_to(r);
        auto next = std::next(it), prev = it;
        EXPECT(rec_of(next) == at(p + 1), "face ++ wrong");
        if (p > 0)
            EXPECT(&*--prev == order[p - 1], "face -- wrong");
        EXPECT(&*std::prev(tree.end()) == order.back(), "face --end() is not the last");
        return then::verify;
    }

    // for_each, for_each_backwards, with an early stop
    then op_visit(const face_op &op)
    {
        const uint8_t what = op.what;
        const uint8_t a = op.a;
        const char *const name = op.name;
        bool forward = what % kFaceOps == 8;
        size_t stop = a;
        describe("%s for_each%s stop after %zu", name, forward ? "" : "_backwards", stop);
        std::vector<rec *> seen;
        auto fn = [&](rec &x) {
            seen.push_back(&x);
            return seen.size() <= stop;
        };
        bool all = visit_while(forward, fn);
        size_t want = std::min(order.size(), stop + 1);
        EXPECT(seen.size() == want && all == (stop >= order.size()),
               "face visit made %zu calls (want %zu), completed %d", seen.size(), want,
               int(all));
        for (size_t i = 0; i < want; ++i)
            EXPECT(seen[i] == (forward ? order[i] : order[order.size() - 1 - i]),
                   "face visit call %zu out of order", i);
        size_t n = 0;
        const tree_t &ct = tree;
        ct.for_each([&n](const rec &) { ++n; });
        EXPECT(n == order.size(), "face const for_each visited %zu", n);
        return then::verify;
    }

    // clear(): every record left as if never inserted
    then op_clear_tree(const face_op &op)
    {
        const char *const name = op.name;
        describe("%s clear", name);
        tree.clear();
        pair_used();
        for (rec *x : order)
            EXPECT(is_unlinked(*x), "face clear left record %u linked", x->id);
        order.clear();
        std::fill(linked.begin(), linked.end(), 0);
        return then::verify;
    }

    // push_back, push_front: with a key that keeps the order
    then op_push_at_an_end(const face_op &op)
    {
        const uint8_t b = op.b;
        rec &r = op.r;
        const uint32_t key = op.key;
        const char *const name = op.name;
        bool back = b & 1;
        uint32_t step = uint32_t(b >> 1 & 7) * 2 + (tree_t::dups_allowed ? 0 : 2);
        describe("%s push_%s record %u step %u", name, back ? "back" : "front", r.id, step);
        if (linked[r.id])
            return then::done;
        if (order.empty())
            r.key = key;
        else if (back)
            r.key = order.back()->key + step;
        else if (order.front()->key >= step)
            r.key = order.front()->key - step;
        else
            return then::done; // no key below the first one is left
        if (back)
            tree.push_back(r);
        else
            tree.push_front(r);
        order.insert(back ? order.end() : order.begin(), &r);
        linked[r.id] = 1;
        return then::verify;
    }

    // insert(hint, record), the key fitting before hint or not
    then op_insert_with_hint(const face_op &op)
    {
        reader &in = op.in;
        const uint8_t b = op.b;
        rec &r = op.r;
        const uint32_t key = op.key;
        const char *const name = op.name;
        uint8_t h = in.byte();
        size_t n = order.size();
        size_t p = h % 4 == 0 ? 0 : h % 4 == 1 ? n : (h >> 2) * (n + 1) / 64;
        rec *before = p > 0 ? order[p - 1] : nullptr, *hint = at(p);
        uint32_t k = key;
        if (b >> 6 == 1 && before && hint)
            k = before->key + (hint->key - before->key) / 2;
        else if (b >> 6 == 2 && before)
            k = before->key;
        else if (b >> 6 == 3 && hint)
            k = hint->key;
        describe("%s insert record %u key %u before position %zu of %zu", name, r.id, k, p, n);
        if (linked[r.id])
            return then::done;
        r.key = k;
        auto keeps = [](uint32_t x, uint32_t y) {
            return tree_t::dups_allowed ? x <= y : x < y;
        };
        bool fits = n > 0 && (!before || keeps(before->key, k)) && (!hint || keeps(k, hint->key));
        rec *existing = tree_t::dups_allowed || !equal_count(k) ? nullptr : at(bound(k, false));
        const tree_t &ct = tree;
        auto it = h & 128 ? tree.insert(hint ? ct.iterator_to(*hint) : ct.end(), r)
                        : tree.insert(hint ? tree.iterator_to(*hint) : tree.end(), r);
        if (existing) {
            EXPECT(rec_of(it) == existing && is_unlinked(r),
                   "face insert(hint): not the equal record, or the record linked");
            return then::verify;
        }
        EXPECT(rec_of(it) == &r, "face insert(hint): the iterator is not the record's");
        if constexpr (tree_t::dups_allowed) {
            // std::multiset's rule for a hint: beside it where the key
            // fits, else after the equals (before them for a key above
            // the hint and the record after it).
            size_t q;
            if (!hint)
                q = n > 0 && k >= order[n - 1]->key ? n : bound(k, true);
            else if (k <= hint->key)
                q = p == 0 || before->key <= k ? p : bound(k, true);
            else
                q = p + 1 == n || k <= order[p + 1]->key ? p + 1 : bound(k, false);
            order.insert(order.begin() + long(q), &r);
            linked[r.id] = 1;
        } else if (fits) {
            order.insert(order.begin() + long(p), &r);
            linked[r.id] = 1;
        } else {
            model_insert(&r, !insert_goes_last);
        }
        return then::verify;
    }

    // a run of keys from the last one up: linked after it, no descent
    then op_insert_ascending_run(const face_op &op)
    {
        const uint8_t a = op.a, b = op.b;
        const uint32_t key = op.key;
        const char *const name = op.name;
        int n = a % 24 + 1;
        bool newest_first = a & 128;
        uint32_t step = uint32_t(b >> 6) * 2;
        uint32_t k = order.empty() ? key : order.back()->key + step;
        describe("%s insert%s an ascending run of %d from key %u step %u", name,
                 newest_first ? "_newest_first" : "", n, k, step);
        insert_run(n, b, k, step, newest_first);
        return then::verify;
    }

    // build_sorted of a sorted subset into the emptied tree
    then op_build_sorted_subset(const face_op &op)
    {
        reader &in = op.in;
        const uint8_t a = op.a, b = op.b;
        const uint32_t key = op.key;
        const char *const name = op.name;
        uint8_t c = in.byte();
        size_t n = a % (kFaceRecords + 1);
        describe("%s build_sorted %zu records from key %u, steps %#x", name, n, key, c);
        tree.clear();
        pair_used();
        std::fill(linked.begin(), linked.end(), 0);
        order.clear();
        uint32_t k = key;
        for (size_t i = 0; i < n; ++i) {
            rec &q = pool[(i * 7 + b) % pool.size()]; // 7 is prime to the pool's size
            q.key = k;
            order.push_back(&q);
            linked[q.id] = 1;
            k += uint32_t(c >> (i % 8) & 1) * 2 + (tree_t::dups_allowed ? 0 : 2);
        }
        tree.build_sorted(records_of<rec>{order.data()}, records_of<rec>{order.data() + n});
        return then::verify;
    }

    // replace_node with an equivalent key; of a record in no tree, nothing
    then op_replace_record(const face_op &op)
    {
        const uint8_t a = op.a, b = op.b;
        rec &r = op.r;
        const char *const name = op.name;
        rec *old = order.empty() || b & 1 ? &r : order[b % order.size()];
        rec *with = nullptr;
        for (size_t i = 0; i < pool.size() && !with; ++i) {
            rec &q = pool[(i + a + 1) % pool.size()];
            if (!linked[q.id] && &q != old)
                with = &q;
        }
        describe("%s replace_node record %u with %d", name, old->id, with ? int(with->id) : -1);
        if (!with)
            return then::done;
        with->key = old->key;
        bool was = linked[old->id];
        EXPECT(tree.replace_node(*old, *with) == was, "face replace_node gave %d", int(!was));
        if (was) {
            order[position(old)] = with;
            linked[old->id] = 0;
            linked[with->id] = 1;
            EXPECT(is_unlinked(*old), "face replace_node left the old record linked");
        }
        return then::verify;
    }

    // moves and swaps with a second tree, empty or holding spare records
    then op_moves_and_swaps(const face_op &op)
    {
        reader &in = op.in;
        const uint8_t a = op.a, b = op.b;
        const uint32_t key = op.key;
        const char *const name = op.name;
        uint8_t c = in.byte();
        int mode = a % 4;
        std::vector<rec *> spare;
        for (size_t i = 0; i < pool.size() && spare.size() < c % 8u; ++i) {
            rec &q = pool[(i + b) % pool.size()];
            if (!linked[q.id]) {
                q.key = key + 2 * uint32_t(spare.size());
                spare.push_back(&q);
            }
        }
        static const char *const modes[] = {
            "move out and back", "move-assign out over spares, swap back",
            "swap with spares and back", "move out, use the moved-from, move-assign back"};
        describe("%s %s (%zu spares)", name, modes[mode], spare.size());
        std::vector<rec *> none;
        tree_t other; // each tree made (and each clear()) initialises a root
        pair_used();
        if (mode == 1 || mode == 2)
            for (rec *q : spare)
                EXPECT(other.insert(*q), "face: a spare record refused");
        if (mode == 0 || mode == 3) {
            tree_t moved(std::move(tree));
            verify_tree(moved, order);
            verify_tree(tree, none);
            if (mode == 3) {
                for (rec *q : spare)
                    EXPECT(tree.insert(*q), "face: the moved-from tree refused a record");
                verify_tree(tree, spare);
                tree = std::move(moved);
            } else {
                other = std::move(moved);
                verify_tree(other, order);
                tree.swap(other);
            }
            verify_tree(moved, none);
        } else if (mode == 1) {
            other = std::move(tree);
            verify_tree(other, order);
            verify_tree(tree, none);
            tree.swap(other);
        } else {
            using std::swap;
            swap(tree, other);
            verify_tree(tree, spare);
            verify_tree(other, order);
            other.swap(tree);
            verify_tree(other, spare);
            other.clear();
        }
        verify_tree(other, none);
        for (rec *q : mode == 0 ? none : spare) // unlinked by the tree that held them
            EXPECT(is_unlinked(*q, mode == 3 ? tree : other), "face: spare record %u left "
                   "linked", q->id);
        return then::verify;
    }

    // the tree handed to C calls: no longer keeps its ends
    then op_hand_to_c(const face_op &op)
    {
        reader &in = op.in;
        rec &r = op.r;
        const uint32_t key = op.key;
        const char *const name = op.name;
        uint8_t c = in.byte();
        if constexpr (tree_t::augmented) {
            // An augmented tree gives C calls no root that they may change.
            describe("%s no c_root() (augmented)", name);
            return then::done;
        } else {
            rec *victim = c & 2 && !order.empty() ? order[c % order.size()] : nullptr;
            bool adds = c & 1 && !linked[r.id];
            // A counted tree's count does not see C calls: it gets one of
            // each or none.
            if (tree_t::counts_size && (!adds || !victim ||
                                        (!tree_t::dups_allowed && equal_count(key) > 0))) {
                adds = false;
                victim = nullptr;
            }
            describe("%s c_root(), then C add record %d key %u, C delete record %d", name,
                     adds ? int(r.id) : -1, key, victim ? int(victim->id) : -1);
            kovra_redblack_root_t *root = tree.c_root();
            if (victim) {
                EXPECT(kovra_redblack_delete(root, hdr(*victim)) == 1, "C delete refused");
                model_erase(victim);
                if constexpr (tree_t::safe_hooks) // the C call leaves it reading linked
                    victim->hook.reset_unlinked();
            }
            if (adds) {
                r.key = key;
                bool want = tree_t::dups_allowed || equal_count(key) == 0;
                EXPECT(kovra_redblack_add(root, hdr(r), compare) == int(want),
                       "C add gave %d", int(!want));
                if (want)
                    model_insert(&r); // newest first among equals
                else if constexpr (tree_t::safe_hooks)
                    r.hook.reset_unlinked(); // refused by C: unlinked on the sentinel

            }
            return then::verify;
        }
    }

    // erase(begin()), erase(--end())
    then op_erase_an_end(const face_op &op)
    {
        const uint8_t a = op.a;
        const char *const name = op.name;
        bool front = a & 1;
        describe("%s erase the %s record", name, front ? "first" : "last");
        if (order.empty())
            return then::done;
        rec *gone = front ? order.front() : order.back();
        auto got = tree.erase(front ? tree.begin() : std::prev(tree.end()));
        EXPECT(rec_of(got) == (front ? at(1) : nullptr), "face erase: not the next record");
        model_erase(gone);
        return then::verify;
    }

    // clear_and_dispose(): each record once, the tree empty
    then op_clear_and_dispose(const face_op &op)
    {
        const char *const name = op.name;
        describe("%s clear_and_dispose", name);
        std::vector<char> handed(pool.size());
        size_t calls = 0;
        tree.clear_and_dispose([&](rec &x) {
            EXPECT(linked[x.id] && !handed[x.id], "face disposer got record %u wrongly",
                   x.id);
            if constexpr (tree_t::safe_hooks)
                EXPECT(!x.hook.is_linked(), "face disposer got record %u still linked", x.id);
            handed[x.id] = 1;
            ++calls;
        });
        pair_used();
        EXPECT(calls == order.size(), "face disposer called %zu times for %zu", calls,
               order.size());
        if constexpr (!tree_t::safe_hooks)
            for (rec &x : pool) // the headers are stale: reset as a caller would
                kovra_redblack_node_init(croot(), hdr(x));
        order.clear();
        std::fill(linked.begin(), linked.end(), 0);
        return then::verify;
    }

    // erase(key), or erase_and_dispose(key, disposer) with bit 0 of a:
    // every equal record, counted
    then op_erase_key(const face_op &op)
    {
        const uint32_t key = op.key;
        const bool dispose = op.a & 1;
        describe("%s erase%s key %u", op.name, dispose ? "_and_dispose" : "", key);
        size_t lo = bound(key, false), hi = bound(key, true);
        std::vector<rec *> doomed(order.begin() + long(lo), order.begin() + long(hi)), handed;
        size_t n;
        if (dispose)
            n = tree.erase_and_dispose(key, [&](rec &x) {
                EXPECT(is_unlinked(x), "face erase_and_dispose(key): record %u handed linked",
                       x.id);
                handed.push_back(&x);
            });
        else
            n = tree.erase(key);
        EXPECT(n == hi - lo, "face erase(%u) gave %zu, want %zu", key, n, hi - lo);
        EXPECT(!dispose || handed == doomed, "face erase_and_dispose(%u): not each in order",
               key);
        for (rec *x : doomed)
            model_erase(x);
        return then::verify;
    }

    // erase_and_dispose(pos), erase_and_dispose(first, last)
    then op_erase_and_dispose(const face_op &op)
    {
        const uint8_t a = op.a, b = op.b;
        if (order.empty())
            return then::done;
        size_t p = a % order.size(), q = std::min(order.size(), p + b % 9);
        describe("%s erase_and_dispose positions %zu to %zu", op.name, p, q);
        rec *after = at(q == p ? p + 1 : q);
        std::vector<rec *> doomed(order.begin() + long(p),
                                  order.begin() + long(q == p ? p + 1 : q)),
            handed;
        auto dispose = [&](rec &x) {
            EXPECT(is_unlinked(x), "face erase_and_dispose: record %u handed linked", x.id);
            handed.push_back(&x);
        };
        typename tree_t::iterator got;
        if (q == p) {
            got = tree.erase_and_dispose(tree.iterator_to(*order[p]), dispose);
        } else {
            typename tree_t::const_iterator last = tree.end();
            if (q < order.size())
                last = tree.iterator_to(*order[q]);
            got = tree.erase_and_dispose(tree.iterator_to(*order[p]), last, dispose);
        }
        EXPECT(rec_of(got) == after, "face erase_and_dispose: the iterator returned is not the next");
        EXPECT(handed == doomed, "face erase_and_dispose: not each record once, in order");
        for (rec *x : doomed)
            model_erase(x);
        return then::verify;
    }

    // Up to n records in no tree from pool position b, with the keys of
    // the operation's next n bytes (all read, however many records).
    std::vector<rec *> unlinked_run(const face_op &op, int n)
    {
        std::vector<uint32_t> keys;
        for (int i = 0; i < n; ++i)
            keys.push_back(uint32_t(op.in.byte() & 63u) * 2u);
        std::vector<rec *> run;
        for (size_t i = 0; i < pool.size() && run.size() < keys.size(); ++i) {
            rec &q = pool[(i + op.b) % pool.size()];
            if (!linked[q.id]) {
                q.key = keys[run.size()];
                run.push_back(&q);
            }
        }
        return run;
    }

    // insert(first, last): a % 24 + 1 records in no tree from pool position
    // b, keys from the further bytes
    then op_insert_range(const face_op &op)
    {
        const int n = op.a % 24 + 1;
        describe("%s insert a range of up to %d records", op.name, n);
        std::vector<rec *> run = unlinked_run(op, n);
        size_t want = 0;
        for (rec *q : run) {
            if (tree_t::dups_allowed || equal_count(q->key) == 0) {
                model_insert(q, !insert_goes_last);
                ++want;
            }
        }
        records_of<rec> first{run.data()}, last{run.data() + run.size()};
        const size_t got = tree.insert(first, last);
        EXPECT(got == want, "face insert(first, last) linked %zu, want %zu", got, want);
        for (rec *q : run)
            if (!linked[q->id])
                EXPECT(is_unlinked(*q), "face: a record the range insert refused is linked");
        return then::verify;
    }

    // insert_check(key), then insert_commit(record) where it said
    then op_insert_check_commit(const face_op &op)
    {
        rec &r = op.r;
        const uint32_t key = op.key;
        describe("%s insert_check key %u, commit record %u", op.name, key, r.id);
        if (linked[r.id])
            return then::done;
        typename tree_t::insert_commit_data data;
        auto [it, free] = tree.insert_check(key, data);
        const bool want = tree_t::dups_allowed || equal_count(key) == 0;
        EXPECT(free == want, "face insert_check(%u) gave %d", key, int(free));
        if (!free) {
            expect_found(rec_of(it), key, "insert_check");
            return then::done;
        }
        EXPECT(it == tree.end(), "face insert_check: a free key's iterator is not end()");
        r.key = key;
        EXPECT(&*tree.insert_commit(r, data) == &r, "face insert_commit: not the record's iterator");
        model_insert(&r, !insert_goes_last);
        return then::verify;
    }

    // Orders as std::less<> does, without being transparent: the
    // comparator of a merge's source.
    struct key_less {
        bool operator()(uint32_t x, uint32_t y) const { return x < y; }
    };
    // merge(source): a % 24 + 1 records in no tree, from pool position b
    // with keys from the further bytes, in a source with the other
    // policies (bit 7 of a: of this tree's type); what a unique target
    // refuses stays there, in order
    then op_merge(const face_op &op)
    {
        const int n = op.a % 24 + 1;
        describe("%s merge a source of up to %d records%s", op.name, n,
                 op.a & 0x80 ? " of its own type" : "");
        std::vector<rec *> run = unlinked_run(op, n);
        if (op.a & 0x80)
            merge_from<tree_t>(run);
        else
            merge_from<kovra::rbtree<rec, &rec::hook, &rec::key, key_less,
                                     tree_t::dups_allowed ? kovra::unique_keys : kovra::allow_dups,
                                     tree_t::counts_size ? kovra::linear_size
                                                         : kovra::constant_time_size>>(run);
        return then::verify;
    }
    template <class Source> void merge_from(const std::vector<rec *> &run)
    {
        Source source;
        for (rec *q : run)
            source.insert(*q);
        std::vector<rec *> from, stays;
        for (rec &x : source)
            from.push_back(&x);
        for (rec *x : from) {
            if (tree_t::dups_allowed || equal_count(x->key) == 0)
                model_insert(x, !insert_goes_last);
            else
                stays.push_back(x);
        }
        tree.merge(source);
        std::vector<rec *> left;
        for (rec &x : source)
            left.push_back(&x);
        EXPECT(left == stays, "face merge left %zu records in the source, want %zu",
               left.size(), stays.size());
        char why[160];
        int v = kovra_redblack_check(source.c_read_root(), compare, why, sizeof why);
        EXPECT(v == KOVRA_REDBLACK_CHECK_OK, "face merge's source fails the validator: %s", why);
        source.clear();
        pair_used(); // the source's construction and clear() initialised roots
    }

    // container_from_end_iterator(end()), both forms
    then op_container_of_end(const face_op &op)
    {
        describe("%s container_from_end_iterator", op.name);
        const tree_t &ct = tree;
        EXPECT(&tree_t::container_from_end_iterator(tree.end()) == &tree &&
                   &tree_t::container_from_end_iterator(ct.end()) == &ct,
               "face container_from_end_iterator is not the tree");
        return then::done;
    }

    // The operation numbered what % kFaceOps, one function each.
    void op(reader &in, const char *name)
    {
        using operation = then (face::*)(const face_op &);
        static constexpr operation operations[kFaceOps] = {
            /* 0 */ &face::op_insert_record,
            /* 1 */ &face::op_insert_record,
            /* 2 */ &face::op_insert_unique,
            /* 3 */ &face::op_insert_equal_run,
            /* 4 */ &face::op_erase_record,
            /* 5 */ &face::op_erase_positions,
            /* 6 */ &face::op_lookups,
            /* 7 */ &face::op_step_around,
            /* 8 */ &face::op_visit,
            /* 9 */ &face::op_visit,
            /* 10 */ &face::op_clear_tree,
            /* 11 */ &face::op_clear_and_dispose,
            /* 12 */ &face::op_push_at_an_end,
            /* 13 */ &face::op_insert_with_hint,
            /* 14 */ &face::op_insert_ascending_run,
            /* 15 */ &face::op_build_sorted_subset,
            /* 16 */ &face::op_replace_record,
            /* 17 */ &face::op_moves_and_swaps,
            /* 18 */ &face::op_hand_to_c,
            /* 19 */ &face::op_erase_an_end,
            /* 20 */ &face::op_self_swap,
            /* 21 */ &face::op_dispose_keeping,
            /* 22 */ &face::op_erase_key,
            /* 23 */ &face::op_erase_and_dispose,
            /* 24 */ &face::op_insert_range,
            /* 25 */ &face::op_insert_check_commit,
            /* 26 */ &face::op_merge,
            /* 27 */ &face::op_container_of_end,
        };
        uint8_t what = in.byte(), a = in.byte(), b = in.byte();
        const face_op op{in, what, a, b, pool[a % kFaceRecords], uint32_t(b & 63u) * 2u, name};
        if ((this->*operations[what % kFaceOps])(op) == then::verify)
            verify();
    }

    // Swaps of the tree with itself, three ways, and a self-move-assignment:
    // the tree, its ends, every hook and an iterator taken before stay as
    // they were.
    then op_self_swap(const face_op &op)
    {
        const uint8_t a = op.a, b = op.b;
        const char *const name = op.name;
        static const char *const how[] = {"t.swap(t)", "std::swap(t, t)", "swap(t, t) by ADL",
                                          "t = std::move(t)"};
        int mode = a % 4;
        describe("%s %s", name, how[mode]);
        rec *held = order.empty() ? nullptr : order[b % order.size()];
        auto it = held ? tree.iterator_to(*held) : tree.end();
        tree_t &same = tree; // one object under two names, as a caller's alias would be
        switch (mode) {
        case 0: tree.swap(same); break;
        case 1: // through a temporary, whose construction initialises a root
            std::swap(tree, same);
            pair_used();
            break;
        case 2: {
            using std::swap;
            swap(tree, same);
            break;
        }
        default: tree = std::move(same); break;
        }
        verify(); // before the iterator steps: an emptied tree would end it in a check
        if (held) {
            EXPECT(&*it == held, "face: an iterator lost its record in %s", how[mode]);
            EXPECT(rec_of(std::next(it)) == at(position(held) + 1),
                   "face: an iterator does not step after %s", how[mode]);
        }
        return then::verify;
    }

    // clear_and_dispose() whose disposer keeps some records (bit id % 8 of
    // keep) and overwrites the header of the others, as freeing them
    // would; then new records are inserted and each kept one is erased
    // (false: it is in no tree) or inserted again, by bit id % 8 of how.
    then op_dispose_keeping(const face_op &op)
    {
        const uint8_t keep = op.a, how = op.b;
        const uint32_t key = op.key;
        const char *const name = op.name;
        describe("%s clear_and_dispose keeping mask %#x, %d new records key %u, mask %#x "
                 "erases", name, keep, how % 5, key, how);
        std::vector<char> handed(pool.size());
        std::vector<rec *> kept;
        tree.clear_and_dispose([&](rec &x) {
            EXPECT(linked[x.id] && !handed[x.id], "face disposer got record %u wrongly", x.id);
            if constexpr (tree_t::safe_hooks)
                EXPECT(!x.hook.is_linked(), "face disposer got record %u still linked", x.id);
            handed[x.id] = 1;
            if (keep >> (x.id % 8) & 1)
                kept.push_back(&x);
            else
                std::memset(static_cast<void *>(hdr(x)), 0xdb, sizeof(kovra_redblack_node_t));
        });
        pair_used();
        size_t calls = size_t(std::count(handed.begin(), handed.end(), 1));
        EXPECT(calls == order.size(), "face disposer called %zu times for %zu", calls,
               order.size());
        order.clear();
        std::fill(linked.begin(), linked.end(), 0);
        for (rec &x : pool) { // a released record's place holds a new one
            if (!handed[x.id] || std::find(kept.begin(), kept.end(), &x) != kept.end())
                continue;
            if constexpr (tree_t::safe_hooks)
                *hdr(x) = kovra_redblack_node_t{};
            else
                kovra_redblack_node_init(croot(), hdr(x));
        }
        for (rec *x : kept) {
            EXPECT(is_unlinked(*x), "face: record %u kept by the disposer reads as linked",
                   x->id);
        }
        insert_run(how % 5, how, key, 2, how & 64); // may take kept records too
        verify();
        for (rec *x : kept) {
            if (how >> (x->id % 8) & 1) {
                bool was = linked[x->id];
                EXPECT(tree.erase(*x) == was, "face erase of kept record %u gave %d", x->id,
                       int(!was));
                if (was)
                    model_erase(x);
                EXPECT(is_unlinked(*x), "face: erased record %u reads as linked", x->id);
            } else if (!linked[x->id]) {
                bool want = tree_t::dups_allowed || equal_count(x->key) == 0;
                EXPECT(insert_one(*x, false) == want, "face insert of kept record %u gave %d",
                       x->id, int(!want));
                if (want)
                    model_insert(x, !insert_goes_last);
            }
        }
        return then::verify;
    }
};

// ---------------------------------------------------------------------------
// The C trees' model
// ---------------------------------------------------------------------------

struct tree_model {
    kovra_redblack_root_t *root = nullptr;
    bool heap = false;            // obtained through root_alloc
    std::vector<record *> order;  // exact in-order sequence
    std::multiset<uint32_t> keys; // the same keys, for the lookups
};

struct record_model {
    int tree = -1;   // tree it is linked into, -1 for none
    int owner = -1;  // tree whose sentinel its links name (-1: a disposed one)
    uint32_t key = 0;
    int placed = -1; // tree whose key settings laid out its key area, -1: none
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
    bool damage_runs = false;
    std::vector<record *> pool;
    std::vector<record_model> rm;
    tree_model tm[kTrees];
    // Bulk release bookkeeping.
    std::vector<int> handed;                         // ids, in handover order
    std::vector<const kovra_redblack_node_t *> gone; // their addresses
    face<0, kovra::unique_keys, kovra::linear_size> face_a;
    face<252, kovra::unique_keys, kovra::constant_time_size> face_b;
    face<7, kovra::allow_dups, kovra::linear_size> face_c;
    face<100, kovra::allow_dups, kovra::constant_time_size> face_d;
    face<3, kovra::unique_keys, kovra::constant_time_size, kovra::safe_hook> face_e;
    face<40, kovra::allow_dups, kovra::linear_size, kovra::safe_base_hook<>> face_f;
    face<5, kovra::allow_dups, kovra::constant_time_size, kovra_redblack_node_t, sizes_of> face_g;
    face<9, kovra::unique_keys, kovra::linear_size, kovra::safe_hook, sum_of_keys> face_h;

    session(const uint8_t *data, size_t size) : in{data, data + size}, rm(kRecords) {}

    kovra_redblack_root_t *root(int t) { return tm[t].root; }

    // A record index from two bytes: the first and the second's top bit.
    int record_arg(int range = kRecords)
    {
        int hi = in.byte();
        return (hi << 1 | in.byte() >> 7) % range;
    }
    // Keys are even (2 * byte, 0 to 510); lookups also ask for odd ones,
    // which are absent.
    uint32_t lookup_key()
    {
        uint32_t b = in.byte();
        return 2u * b - (b & 1u);
    }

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
        rm[size_t(r->id)].placed = t;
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
        return load_key(rbverify::key_address(root(t), &r->node));
    }

    // No red-black tree of n nodes is taller than 2 log2(n + 1): the most
    // compare calls one descent of tree t may make.
    int height_bound(int t)
    {
        int h = 0;
        for (size_t n = tm[t].order.size() + 1; n > 1; n >>= 1)
            ++h;
        return 2 * (h + 1); // log2 rounded up
    }

    size_t position(int t, const record *r)
    {
        auto &o = tm[t].order;
        auto it = std::find(o.begin(), o.end(), r);
        EXPECT(it != o.end(), "record %d is not in tree %d's model", r->id, t);
        return size_t(it - o.begin());
    }

    // First model position in tree t whose key is not below (or, with
    // above, above) key.
    size_t bound(int t, uint32_t key, bool above)
    {
        const auto &o = tm[t].order;
        size_t p = 0;
        while (p < o.size() && (above ? rm[size_t(o[p]->id)].key <= key
                                      : rm[size_t(o[p]->id)].key < key))
            ++p;
        return p;
    }

    record *at(int t, size_t p) { return p < tm[t].order.size() ? tm[t].order[p] : nullptr; }

    // A tree against its model: the validator, size, in-order identity,
    // keys.  Membership of every record as node_in_tree reports it, when
    // asked (it is O(records * trees)).
    void verify(int t, bool membership)
    {
        kovra_redblack_root_t *rt = root(t);
        char why[160];
        int v = kovra_redblack_check(rt, compare, why, sizeof why);
        EXPECT(v == KOVRA_REDBLACK_CHECK_OK, "tree %d fails the validator (%d): %s", t, v, why);
        EXPECT(tm[t].keys.size() == tm[t].order.size(), "tree %d: model out of step", t);
        kovra_redblack_node_t *n = kovra_redblack_find_next(rt, nullptr);
        for (size_t i = 0; i < tm[t].order.size(); ++i) {
            record *want = tm[t].order[i];
            EXPECT(n == &want->node, "tree %d: in-order position %zu holds record %d, want %d", t,
                   i, n ? as_record(n)->id : -1, want->id);
            EXPECT(actual_key(t, want) == rm[size_t(want->id)].key,
                   "tree %d: record %d's key changed", t, want->id);
            n = kovra_redblack_find_next(rt, n);
        }
        EXPECT(n == nullptr, "tree %d: a step past the last node gave a node", t);
        if (!membership)
            return;
        for (int i = 0; i < kRecords; ++i) {
            record *r = pool[size_t(i)];
            for (int u = 0; u < kTrees; ++u) {
                int want;
                if (rm[size_t(i)].tree == u)
                    want = 1;
                else if (rm[size_t(i)].tree >= 0)
                    want = root(rm[size_t(i)].tree)->root != &r->node; // any parent counts
                else
                    want = 0;
                int got = kovra_redblack_node_in_tree(root(u), &r->node);
                EXPECT(got == want, "node_in_tree(tree %d, record %d) = %d, want %d", u, i, got,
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

    // The root record, the headers of the tree's records and of r.
    snapshot take_snapshot(int t, const record *r)
    {
        snapshot s;
        std::memcpy(&s.root, root(t), sizeof s.root);
        for (const record *o : tm[t].order)
            s.headers.push_back(o->node);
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
        pair_used();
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
        for (record_model &m : rm) // laid out for the old settings
            if (m.placed == t)
                m.placed = -1;
        if (!reuse_storage)
            tm[t].heap = want == nullptr;
    }

    void op_init(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte();
        describe("root_init tree %d flags %#x key_offset %u", t, flags, offset);
        if (!tm[t].order.empty())
            return; // re-initialising a tree in use would only forget its nodes
        init_tree(t, flags, offset, true);
    }

    void op_dispose(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte();
        describe("root_delete tree %d, then root_init flags %#x key_offset %u", t, flags, offset);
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
        describe("set_allocator %s",
                 which & 1 ? "counting pair" : "NULL alloc (defaults at next root_init)");
        // root_free stays callable either way: a root_delete may come before
        // the next root_init installs the defaults.
        set_pair(which & 1);
    }

    // -----------------------------------------------------------------------
    // Insertion and deletion
    // -----------------------------------------------------------------------

    // Adds record i with key, by add or, with or_get, by add_or_get.
    void add_one(int t, int i, uint32_t key, bool or_get)
    {
        record *r = pool[size_t(i)];
        if (rm[size_t(i)].tree >= 0)
            return; // adding a linked record is a misuse
        place_key(t, r, key);
        tree_model &m = tm[t];
        bool accept = root(t)->allow_dups || m.keys.count(key) == 0;
        int h = height_bound(t);
        g_compare_calls = 0;
        kovra_redblack_node_t *got = nullptr;
        int res;
        if (or_get) {
            got = kovra_redblack_add_or_get(root(t), &r->node, compare);
            res = got == &r->node;
        } else {
            res = kovra_redblack_add(root(t), &r->node, compare);
            EXPECT(g_compare_calls <= h, "%d compare calls on a tree of height %d",
                   g_compare_calls, h);
        }
        rm[size_t(i)].owner = t;
        rm[size_t(i)].key = key;
        if (!accept) {
            EXPECT(res == 0, "an equal key was accepted without allow_dups");
            expect_unlinked(t, r, "a refused add");
            if (or_get)
                EXPECT(got != nullptr && rm[size_t(as_record(got)->id)].tree == t &&
                           actual_key(t, as_record(got)) == key,
                       "add_or_get refused record %d but gave no equal record", i);
            return;
        }
        EXPECT(res == 1, "add refused a record (result %d)", res);
        // Before every equal key: the newest stands first among equals.
        m.order.insert(m.order.begin() + long(bound(t, key, false)), r);
        m.keys.insert(key);
        rm[size_t(i)].tree = t;
    }

    void op_add(int t, bool or_get)
    {
        int i = record_arg();
        uint32_t key = 2u * in.byte();
        describe("%s tree %d record %d key %u", or_get ? "add_or_get" : "add", t, i, key);
        add_one(t, i, key, or_get);
    }

    // A run of records with one key, from record i on: the many-equal-keys
    // trees that a single add at a time seldom builds.
    void op_add_run(int t)
    {
        int i = (in.byte() << 1) % kRecords;
        int n = in.byte() % 48 + 1;
        uint32_t key = 2u * in.byte();
        describe("add a run of %d records from %d, key %u, tree %d", n, i, key, t);
        for (int k = 0; k < n; ++k)
            add_one(t, (i + k) % kRecords, key, false);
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
            snapshot before = take_snapshot(t, r);
            int res = kovra_redblack_delete(root(t), &r->node);
            EXPECT(res == 0, "delete of record %d, which is in no tree, returned %d", r->id, res);
            EXPECT(take_snapshot(t, r) == before,
                   "delete of a record in no tree changed something");
            return;
        }
        int res = kovra_redblack_delete(root(t), &r->node);
        EXPECT(res == 1, "delete of record %d in the tree returned %d", r->id, res);
        remove_from_model(t, r);
        expect_unlinked(t, r, "delete");
    }

    void op_delete(int t)
    {
        int i = record_arg();
        describe("delete tree %d record %d", t, i);
        delete_one(t, pool[size_t(i)]);
    }

    // Deletes a range of model positions, or every record of one key
    // through the companion header's safe loops (forward or reverse).
    void op_delete_many(int t)
    {
        uint8_t how = in.byte(), a = in.byte();
        auto &o = tm[t].order;
        if (how & 1) {
            uint32_t key = 2u * a;
            bool reverse = how & 2;
            describe("delete every key %u of tree %d in a %s safe loop", key, t,
                     reverse ? "reverse" : "forward");
            kovra_redblack_node_t *n, *next;
            size_t visits = 0, want = o.size();
            auto one = [&](kovra_redblack_node_t *x) {
                EXPECT(++visits <= want, "a safe loop visited more records than the tree holds");
                if (load_key(kovra_redblack_node_key(root(t), x)) == key)
                    delete_one(t, as_record(x));
            };
            if (reverse) {
                KOVRA_REDBLACK_FOREACH_REVERSE_SAFE(n, next, root(t)) one(n);
            } else {
                KOVRA_REDBLACK_FOREACH_SAFE(n, next, root(t)) one(n);
            }
            EXPECT(visits == want, "a safe loop visited %zu of %zu records", visits, want);
            return;
        }
        if (o.empty())
            return;
        size_t p = a % o.size(), n = std::min(o.size() - p, size_t(how >> 1) % 40 + 1);
        describe("delete %zu records from position %zu of tree %d", n, p, t);
        std::vector<record *> doomed(o.begin() + long(p), o.begin() + long(p + n));
        for (record *r : doomed)
            delete_one(t, r);
    }

    // Repeated deletion of the top node exercises the two-children path.
    void op_delete_top(int t)
    {
        int count = in.byte() % 16 + 1;
        describe("delete the top node of tree %d, %d times", t, count);
        for (int k = 0; k < count && !tm[t].order.empty(); ++k) {
            delete_one(t, as_record(root(t)->root));
            char why[160];
            EXPECT(kovra_redblack_check(root(t), compare, why, sizeof why) == 0,
                   "after top deletion %d: %s", k, why);
        }
    }

    // Replaces a linked record by an unlinked one with the same key
    // (companion header), then the reverse of a few cases it refuses.
    void op_replace(int t)
    {
        int i = record_arg(), j = (in.byte() << 1) % kRecords;
        describe("replace_node tree %d record %d by record %d", t, i, j);
        record *r = pool[size_t(i)], *w = pool[size_t(j)];
        if (rm[size_t(j)].tree >= 0)
            return; // with must be in no tree
        int want = rm[size_t(i)].tree == t && i != j;
        if (rm[size_t(i)].tree >= 0 && rm[size_t(i)].tree != t)
            return; // a record of another tree is a misuse
        if (want)
            place_key(t, w, rm[size_t(i)].key);
        int got = kovra_redblack_replace_node(root(t), &r->node, &w->node);
        EXPECT(got == want, "replace_node gave %d, want %d", got, want);
        if (!want)
            return;
        expect_unlinked(t, r, "replace_node");
        tm[t].order[position(t, r)] = w;
        rm[size_t(j)] = rm[size_t(i)];
        rm[size_t(i)].tree = -1;
        rm[size_t(i)].owner = t;
    }

    // -----------------------------------------------------------------------
    // Lookups
    // -----------------------------------------------------------------------

    // The equal record that a lookup may answer: one of key k that is an
    // ancestor of every other record of key k (the first equal node that a
    // descent from the top meets).
    void expect_nearest_top(int t, uint32_t k, kovra_redblack_node_t *got, const char *what)
    {
        EXPECT(got != nullptr, "%s(%u) missed a present key", what, k);
        EXPECT(rm[size_t(as_record(got)->id)].tree == t, "%s gave a record not in the tree",
               what);
        EXPECT(actual_key(t, as_record(got)) == k, "%s(%u) gave key %u", what, k,
               actual_key(t, as_record(got)));
        for (size_t p = bound(t, k, false); p < bound(t, k, true); ++p) {
            const kovra_redblack_node_t *n = &tm[t].order[p]->node;
            while (n != nullptr && n != got)
                n = n->rb_parent;
            EXPECT(n != nullptr, "%s(%u) gave record %d, which is not above record %d", what, k,
                   as_record(got)->id, tm[t].order[p]->id);
        }
    }

    void op_get(int t)
    {
        uint32_t k = lookup_key();
        describe("get tree %d key %u", t, k);
        int h = height_bound(t);
        g_compare_calls = 0;
        kovra_redblack_node_t *got = kovra_redblack_get(root(t), &k, compare);
        EXPECT(g_compare_calls <= h, "%d compare calls on a tree of height %d", g_compare_calls, h);
        if (tm[t].keys.count(k) == 0)
            EXPECT(got == nullptr, "get(%u) found record %d for an absent key", k,
                   as_record(got)->id);
        else
            expect_nearest_top(t, k, got, "get");
    }

    void expect_leq(int t, uint32_t k, kovra_redblack_node_t *got, const char *what)
    {
        if (tm[t].keys.count(k)) {
            expect_nearest_top(t, k, got, what);
            return;
        }
        // No key is equal: the last record with a key below k, or NULL.
        size_t p = bound(t, k, false);
        record *want = p ? tm[t].order[p - 1] : nullptr;
        EXPECT(got == (want ? &want->node : nullptr), "%s(%u) gave record %d, want %d", what, k,
               got ? as_record(got)->id : -1, want ? want->id : -1);
    }

    void op_get_leq(int t)
    {
        uint32_t k = lookup_key();
        describe("get_leq tree %d key %u", t, k);
        expect_leq(t, k, kovra_redblack_get_leq(root(t), &k, compare), "get_leq");
    }

    void op_getnext(int t)
    {
        uint32_t k = lookup_key();
        uint8_t b = in.byte();
        int leq = b & 128 ? (b & 7) + 1 : 0; // any non-zero value
        describe("getnext tree %d key %u leq %d", t, k, leq);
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
        record *want = floor == nullptr ? tm[t].order.front()
                                        : at(t, position(t, as_record(floor)) + 1);
        EXPECT(got == (want ? &want->node : nullptr), "getnext gave record %d, want %d",
               got ? as_record(got)->id : -1, want ? want->id : -1);
    }

    // The companion header's bounds, ends, key address and count: all fixed
    // by the model's order.
    void op_bounds(int t)
    {
        uint32_t k = lookup_key();
        describe("bounds, ends and count of tree %d, key %u", t, k);
        kovra_redblack_root_t *rt = root(t);
        size_t lower = bound(t, k, false), upper = bound(t, k, true);
        auto node = [](record *r) { return r ? &r->node : nullptr; };
        EXPECT(fz_lower_bound(rt, &k) == node(at(t, lower)), "lower_bound(%u) wrong", k);
        EXPECT(fz_upper_bound(rt, &k) == node(at(t, upper)), "upper_bound(%u) wrong", k);
        EXPECT(fz_first_equal(rt, &k) == (lower < upper ? node(at(t, lower)) : nullptr),
               "first_equal(%u) wrong", k);
        EXPECT(fz_last_equal(rt, &k) == (lower < upper ? node(at(t, upper - 1)) : nullptr),
               "last_equal(%u) wrong", k);
        const auto &o = tm[t].order;
        EXPECT(kovra_redblack_empty(rt) == o.empty(), "empty() wrong");
        EXPECT(kovra_redblack_first(rt) == (o.empty() ? nullptr : &o.front()->node),
               "first() wrong");
        EXPECT(kovra_redblack_last(rt) == (o.empty() ? nullptr : &o.back()->node),
               "last() wrong");
        EXPECT(kovra_redblack_count(rt) == o.size(), "count() wrong");
        size_t i = o.size();
        kovra_redblack_node_t *n;
        KOVRA_REDBLACK_FOREACH_REVERSE(n, rt) {
            EXPECT(i > 0 && n == &o[--i]->node, "reverse loop out of step");
            EXPECT(kovra_redblack_node_key(rt, n) == rbverify::key_address(rt, n),
                   "node_key gave another address");
        }
        EXPECT(i == 0, "reverse loop ended early");

        // The batched lookups, for k twice and the keys at and just above
        // every record's: each answer is the single call's.
        std::vector<uint32_t> keys{k, k + 1, k};
        for (record *r : o) {
            uint32_t x;
            std::memcpy(&x, rbverify::key_address(rt, &r->node), sizeof x);
            keys.push_back(x);
            keys.push_back(x + 1);
        }
        const size_t m = keys.size();
        std::vector<const void *> ptrs(m);
        for (size_t j = 0; j < m; ++j)
            ptrs[j] = &keys[j];
        std::vector<kovra_redblack_node_t *> get(m), leq(m), sget(m), sleq(m), lb(m), ub(m),
            fe(m), le(m);
        kovra_redblack_get_many(rt, ptrs.data(), m, compare, get.data());
        kovra_redblack_get_leq_many(rt, ptrs.data(), m, compare, leq.data());
        kovra_redblack_get_many_strided(rt, keys.data(), sizeof keys[0], m, compare, sget.data());
        kovra_redblack_get_leq_many_strided(rt, keys.data(), sizeof keys[0], m, compare,
                                            sleq.data());
        fz_lower_bound_many(rt, ptrs.data(), m, lb.data());
        fz_upper_bound_many(rt, ptrs.data(), m, ub.data());
        fz_first_equal_many(rt, ptrs.data(), m, fe.data());
        fz_last_equal_many(rt, ptrs.data(), m, le.data());
        for (size_t j = 0; j < m; ++j) {
            const uint32_t *q = &keys[j];
            kovra_redblack_node_t *g = kovra_redblack_get(rt, q, compare),
                                  *l = kovra_redblack_get_leq(rt, q, compare);
            EXPECT(get[j] == g && sget[j] == g && leq[j] == l && sleq[j] == l,
                   "batched get/get_leq of key %u (%zu of %zu) differ from the single calls",
                   keys[j], j, m);
            EXPECT(lb[j] == fz_lower_bound(rt, q) && ub[j] == fz_upper_bound(rt, q) &&
                       fe[j] == fz_first_equal(rt, q) && le[j] == fz_last_equal(rt, q),
                   "batched bounds of key %u (%zu of %zu) differ from the single ones", keys[j],
                   j, m);
        }
    }

    // -----------------------------------------------------------------------
    // Stepping, walks, dump
    // -----------------------------------------------------------------------

    void op_step(int t, bool forward)
    {
        int i = record_arg(kRecords + 16); // past the pool: from NULL
        int count = in.byte() % 8 + 1;
        record *start = i < kRecords ? pool[size_t(i)] : nullptr;
        describe("%s tree %d from record %d, %d steps", forward ? "find_next" : "find_prev", t,
                 start ? i : -1, count);
        if (start) {
            const record_model &m = rm[size_t(i)];
            bool usable = m.tree == t || (m.tree < 0 && m.owner == t);
            // A node on an empty tree is a checked misuse; a node of another
            // tree, or unlinked for another one, is an unchecked one.
            if (!usable || tm[t].order.empty())
                start = nullptr;
        }
        const auto &o = tm[t].order;
        kovra_redblack_node_t *at_node = start ? &start->node : nullptr;
        for (int s = 0; s < count; ++s) {
            kovra_redblack_node_t *got = forward ? kovra_redblack_find_next(root(t), at_node)
                                                 : kovra_redblack_find_prev(root(t), at_node);
            record *want = nullptr;
            if (at_node == nullptr) {
                if (!o.empty())
                    want = forward ? o.front() : o.back();
            } else if (rm[size_t(as_record(at_node)->id)].tree == t) {
                size_t p = position(t, as_record(at_node));
                if (forward && p + 1 < o.size())
                    want = o[p + 1];
                if (!forward && p > 0)
                    want = o[p - 1];
            } // an unlinked node has no neighbours
            EXPECT(got == (want ? &want->node : nullptr), "step %d gave record %d, want %d", s,
                   got ? as_record(got)->id : -1, want ? want->id : -1);
            at_node = got;
        }
    }

    void op_walk(int t)
    {
        uint8_t b = in.byte();
        bool forward = b & 1;
        size_t stop = size_t(in.byte()) << (b >> 6); // >= the tree's size: no stop
        describe("walk%s tree %d stop at call %zu", forward ? "" : "_backwards", t, stop);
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
        // Starting depths across the int range, and near its ends, where
        // the depths reported stop at INT_MAX.
        uint8_t b = in.byte();
        int depth = int(int8_t(b)) * (1 << 23);
        if ((b & 0x70) == 0x70)
            depth = b & 0x80 ? INT_MIN + (b & 15) : INT_MAX - (b & 15);
        describe("dump tree %d depth %d", t, depth);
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
            int want = int(std::min<int64_t>(int64_t(depth) + links, INT_MAX));
            EXPECT(log.seen[k].second == want, "record %d at depth %d, want %d", w->id,
                   log.seen[k].second, want);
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
        // Children first: both must be gone already (at most one released
        // since each of them, so the last few handed over tell).  Only
        // their addresses are compared; their storage is released.
        auto was_handed = [&](const kovra_redblack_node_t *n) {
            return std::find(s.gone.begin(), s.gone.end(), n) != s.gone.end();
        };
        for (const kovra_redblack_node_t *c : {node->rb_left, node->rb_right})
            EXPECT(c == nil || was_handed(c), "record %d handed over before its child", id);
        s.gone.push_back(node);
        s.handed.push_back(id);
        if (s.keep_mask >> (id % 8) & 1)
            return; // kept, its header stale
        delete r; // the library must never read it again
        s.pool[size_t(id)] = nullptr;
    }

    int releasing = -1;
    unsigned keep_mask = 0; // bit id % 8: the release callback keeps record id
    int changes_since[kTrees] = {};

    void op_free(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte();
        describe("free tree %d, then root_init flags %#x key_offset %u", t, flags, offset);
        release_all(t);
        init_tree(t, flags, offset, true);
    }

    // Returns the records that the callback kept (keep: as keep_mask).
    std::vector<record *> release_all(int t, unsigned keep = 0)
    {
        const kovra_redblack_node_t *top = root(t)->root;
        kovra_redblack_root_t before;
        std::memcpy(&before, root(t), sizeof before);
        handed.clear();
        gone.clear();
        handed.reserve(kRecords);
        gone.reserve(kRecords);
        releasing = t;
        keep_mask = keep;
        kovra_redblack_free(root(t), release_cb);
        keep_mask = 0;
        releasing = -1;
        EXPECT(same_root(before, *root(t)), "free wrote the root record");
        EXPECT(handed.size() == tm[t].order.size(), "free handed over %zu of %zu nodes",
               handed.size(), tm[t].order.size());
        if (!handed.empty())
            EXPECT(gone.back() == top, "the top node was not handed over last");
        std::set<int> once(handed.begin(), handed.end());
        EXPECT(once.size() == handed.size(), "free handed a record over twice");
        std::vector<record *> kept;
        for (int id : handed) {
            EXPECT(rm[size_t(id)].tree == t, "free handed over record %d of no tree", id);
            if (pool[size_t(id)] != nullptr) {
                kept.push_back(pool[size_t(id)]);
                rm[size_t(id)].tree = -1; // stale: only node_init may touch it now
                continue;
            }
            // A new record takes the released one's place in the pool.
            record *r = fresh_record(id, uint8_t(id));
            kovra_redblack_node_init(root(t), &r->node);
            pool[size_t(id)] = r;
            rm[size_t(id)] = record_model{-1, t, 0, -1};
        }
        tm[t].order.clear();
        tm[t].keys.clear();
        return kept;
    }

    // A bulk release whose callback keeps some records, root_init of the
    // same root, new records added; then each kept record, reset with
    // node_init, is deleted (0: it is in no tree, nothing changes) or added
    // again.  Until the reset a kept header names released records and the
    // re-initialised root may name it: no call is given it before.
    void op_free_keeping(int t)
    {
        uint8_t flags = in.byte(), offset = in.byte(), keep = in.byte(), adds = in.byte();
        describe("free tree %d keeping mask %#x, root_init flags %#x key_offset %u, %d adds, "
                 "mask %#x deletes", t, keep, flags, offset, adds % 16, adds);
        std::vector<record *> kept = release_all(t, keep);
        init_tree(t, flags, offset, true);
        // The new records: released ones' places, in no tree, keys from
        // the stale records' ids so that equal keys meet.
        int added = 0;
        for (int i = 0; i < kRecords && added < adds % 16; ++i) {
            int id = (i * 37 + keep) % kRecords;
            if (rm[size_t(id)].tree >= 0 || rm[size_t(id)].owner != t ||
                std::find(kept.begin(), kept.end(), pool[size_t(id)]) != kept.end())
                continue;
            add_one(t, id, 2u * uint32_t((id * 5 + adds) % 64), false);
            ++added;
        }
        for (record *r : kept) {
            kovra_redblack_node_init(root(t), &r->node);
            rm[size_t(r->id)] = record_model{-1, t, 0, -1};
            if (adds >> (r->id % 8) & 1)
                delete_one(t, r); // 0, and the tree as it was
            else
                add_one(t, r->id, 2u * uint32_t(r->id % 64), (r->id & 1) != 0);
        }
    }

    void op_node_init(int t)
    {
        int i = record_arg();
        describe("node_init tree %d record %d", t, i);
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
    // Damage: one field of a sound tree broken, the validator's verdict
    // against the independent verifier, then the field mended.
    // -----------------------------------------------------------------------

    // What a damaged link may name: NULL, a sentinel (this tree's or
    // another's), or a record whose key the validator may read under this
    // tree's settings (one of the tree, or one laid out for it).  Anything
    // else breaks the validator's own requirements, not a tree's rules.
    kovra_redblack_node_t *pick_node(int t, uint8_t b)
    {
        switch (b % 8) {
        case 0: return nullptr;
        case 1: return &root(b / 8 % kTrees)->nil;
        default: {
            size_t i = size_t(b) * 7 % kRecords;
            const record_model &m = rm[i];
            if (m.tree == t || (m.tree < 0 && m.owner == t && m.placed == t))
                return &pool[i]->node;
            return &root(t)->nil;
        }
        }
    }

    void op_damage(int t)
    {
        uint8_t kind = in.byte(), a = in.byte(), b = in.byte();
        kovra_redblack_root_t *rt = root(t);
        const auto &o = tm[t].order;
        if (!damage_runs) {
            describe("validate tree %d", t);
            EXPECT(kovra_redblack_check(rt, compare, nullptr, 0) == 0, "a sound tree fails");
            return;
        }
        // The victim: a linked record (most kinds), else the root record.
        record *victim = o.empty() ? nullptr : o[a % o.size()];
        kovra_redblack_root_t saved_root;
        std::memcpy(&saved_root, rt, sizeof saved_root);
        record saved;
        if (victim)
            std::memcpy(&saved, victim, sizeof saved);
        kovra_redblack_node_t *other = pick_node(t, b);
        const char *what = "nothing";
        switch (victim ? kind % 11 : 7 + kind % 4) {
        case 0: victim->node.rb_color = uint8_t(b % 3 == 0 ? b : victim->node.rb_color ^ 1);
                what = "a colour byte"; break;
        case 1: victim->node.rb_left = other; what = "a left link"; break;
        case 2: victim->node.rb_right = other; what = "a right link"; break;
        case 3: victim->node.rb_parent = other; what = "a parent link"; break;
        case 4: { // a key, to a neighbour's or any other
            uint32_t k = b & 1 ? rm[size_t(o[(a + 1) % o.size()]->id)].key : 2u * b;
            std::memcpy(const_cast<void *>(kovra_redblack_node_key(rt, &victim->node)), &k, 4);
            what = "a key";
            break;
        }
        case 5: std::swap(victim->node.rb_left, victim->node.rb_right); what = "the two children";
                break;
        case 6: victim->node.rb_left = victim->node.rb_right = other; what = "both children";
                break;
        case 7: rt->root = other; what = "the top pointer"; break;
        case 8: rt->nil.rb_parent = other; what = "the sentinel's parent"; break;
        case 9: (b & 1 ? rt->nil.rb_left : rt->nil.rb_right) = other;
                what = "a sentinel child"; break;
        default: rt->nil.rb_color = uint8_t(b | 1); what = "the sentinel's colour"; break;
        }
        describe("damage %s of tree %d (record %d, with %p)", what, t, victim ? victim->id : -1,
                 static_cast<void *>(other));
        auto key_of = [this, rt, t](const kovra_redblack_node_t *n, uint32_t &k) {
            for (int u = 0; u < kTrees; ++u)
                if (n == &root(u)->nil)
                    return false;
            const record *r = reinterpret_cast<const record *>(n);
            if (rm[size_t(r->id)].placed != t)
                return false; // a fresh record: only ever a lone top node
            k = load_key(rbverify::key_address(rt, n));
            return true;
        };
        independent_verifier<decltype(key_of)> ref{rt, key_of, {}, {}, {}};
        ref.run();
        char why[200];
        int got = kovra_redblack_check(rt, compare, why, sizeof why);
        if (ref.found.empty())
            EXPECT(got == KOVRA_REDBLACK_CHECK_OK, "the validator finds %d (%s) in a sound tree",
                   got, why);
        else
            EXPECT(ref.found.count(got) == 1, "the validator says %d (%s), the check finds %d "
                   "kinds, first %d", got, why, int(ref.found.size()), *ref.found.begin());
        std::memcpy(rt, &saved_root, sizeof saved_root);
        if (victim)
            std::memcpy(victim, &saved, sizeof saved);
        EXPECT(kovra_redblack_check(rt, compare, why, sizeof why) == 0, "not mended: %s", why);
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

    // An operation on one of the face's trees, chosen by its first byte.
    void face_op()
    {
        static constexpr void (*const faces[])(session &) = {
            [](session &s) { s.face_a.op(s.in, "face unique/linear"); },
            [](session &s) { s.face_b.op(s.in, "face unique/counted"); },
            [](session &s) { s.face_c.op(s.in, "face dups/linear"); },
            [](session &s) { s.face_d.op(s.in, "face dups/counted"); },
            [](session &s) { s.face_e.op(s.in, "face safe unique/counted"); },
            [](session &s) { s.face_f.op(s.in, "face safe dups/linear"); },
            [](session &s) { s.face_g.op(s.in, "face sizes dups/counted"); },
            [](session &s) { s.face_h.op(s.in, "face sum safe unique/linear"); },
        };
        uint8_t which = in.byte();
        faces[which % std::size(faces)](*this);
    }

    // What a C operation does to its C tree, and so how the tree is
    // verified after it: not at all when the operation leaves it as it was
    // (it reads it, mends what it damaged, or works on the face), as a
    // change, or with every record's membership too when records may have
    // joined or left it otherwise than through add and delete.
    enum class c_effect { leaves_as_is, changes, relinks };
    struct c_operation {
        void (*run)(session &, int t);
        c_effect effect;
    };
    // The C operations by the low five bits of their byte (defined below
    // the class, which its entries use); the numbers left over reach the
    // face.
    static const c_operation c_operations[32];

    // Operation byte: low five bits the operation, the rest (modulo 3) the
    // C tree it works on.
    void run()
    {
        g_session = this;
        uint8_t setup = in.byte();
        set_pair(setup & 1);
        damage_runs = setup & 2;
        describe("setup");
        g_op_index = 0;
        for (int t = 0; t < kTrees; ++t) {
            uint8_t flags = in.byte(), offset = in.byte();
            init_tree(t, flags, offset, false);
            if (g_trace)
                std::fprintf(stderr, "setup: tree %d flags %#x key_offset %u%s%s\n", t, flags,
                             offset, tm[t].heap ? " (root_alloc)" : "",
                             damage_runs ? ", damage runs" : "");
        }
        for (int i = 0; i < kRecords; ++i) {
            record *r = fresh_record(i, uint8_t(i));
            kovra_redblack_node_init(root(0), &r->node);
            pool.push_back(r);
            rm[size_t(i)] = record_model{-1, 0, 0, -1};
        }
        while (!in.done()) {
            ++g_op_index;
            uint8_t op = in.byte();
            int t = (op >> 5) % kTrees;
            const c_operation &o = c_operations[op & 31];
            o.run(*this, t);
            bool changes = o.effect != c_effect::leaves_as_is,
                 membership = o.effect == c_effect::relinks;
            // A large tree is compared whole every eighth change: each
            // read-only operation checks its own answers against the
            // model meanwhile, and the comparisons are what a run costs.
            if (changes && (membership || tm[t].order.size() <= 64 || ++changes_since[t] >= 8)) {
                verify(t, membership);
                changes_since[t] = 0;
            }
        }
        // Give everything back, so that a leak of the library shows.
        ++g_op_index;
        describe("teardown");
        for (int t = 0; t < kTrees; ++t)
            verify(t, t == 0);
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

// The C operations by number (see session::run).
const session::c_operation session::c_operations[32] = {
    /* 0 */ {[](session &s, int t) { s.op_init(t); }, c_effect::changes},
    /* 1 */ {[](session &s, int t) { s.op_add(t, false); }, c_effect::changes},
    /* 2 */ {[](session &s, int t) { s.op_add(t, false); }, c_effect::changes},
    /* 3 */ {[](session &s, int t) { s.op_add(t, false); }, c_effect::changes},
    /* 4 */ {[](session &s, int t) { s.op_add(t, true); }, c_effect::changes},
    /* 5 */ {[](session &s, int t) { s.op_add_run(t); }, c_effect::changes},
    /* 6 */ {[](session &s, int t) { s.op_delete(t); }, c_effect::changes},
    /* 7 */ {[](session &s, int t) { s.op_delete(t); }, c_effect::changes},
    /* 8 */ {[](session &s, int t) { s.op_delete_many(t); }, c_effect::changes},
    /* 9 */ {[](session &s, int t) { s.op_delete_top(t); }, c_effect::changes},
    /* 10 */ {[](session &s, int t) { s.op_replace(t); }, c_effect::relinks},
    /* 11 */ {[](session &s, int t) { s.op_get(t); }, c_effect::leaves_as_is},
    /* 12 */ {[](session &s, int t) { s.op_get_leq(t); }, c_effect::leaves_as_is},
    /* 13 */ {[](session &s, int t) { s.op_getnext(t); }, c_effect::leaves_as_is},
    /* 14 */ {[](session &s, int t) { s.op_bounds(t); }, c_effect::leaves_as_is},
    /* 15 */ {[](session &s, int t) { s.op_step(t, true); }, c_effect::leaves_as_is},
    /* 16 */ {[](session &s, int t) { s.op_step(t, false); }, c_effect::leaves_as_is},
    /* 17 */ {[](session &s, int t) { s.op_walk(t); }, c_effect::leaves_as_is},
    /* 18 */ {[](session &s, int t) { s.op_dump(t); }, c_effect::leaves_as_is},
    /* 19 */ {[](session &s, int t) { s.op_free(t); }, c_effect::relinks},
    /* 20 */ {[](session &s, int t) { s.op_node_init(t); }, c_effect::relinks},
    /* 21 */ {[](session &s, int t) { s.op_dispose(t); }, c_effect::relinks},
    /* 22 */ {[](session &s, int) { s.op_allocator(); }, c_effect::leaves_as_is},
    /* 23 */ {[](session &s, int t) { s.op_damage(t); }, c_effect::leaves_as_is},
    /* 24 */ {[](session &s, int t) { s.op_damage(t); }, c_effect::leaves_as_is},
    /* 25 */ {[](session &s, int) { s.face_op(); }, c_effect::leaves_as_is},
    /* 26 */ {[](session &s, int t) { s.op_free_keeping(t); }, c_effect::relinks},
    /* 27 */ {[](session &s, int) { s.face_op(); }, c_effect::leaves_as_is},
    /* 28 */ {[](session &s, int) { s.face_op(); }, c_effect::leaves_as_is},
    /* 29 */ {[](session &s, int) { s.face_op(); }, c_effect::leaves_as_is},
    /* 30 */ {[](session &s, int) { s.face_op(); }, c_effect::leaves_as_is},
    /* 31 */ {[](session &s, int) { s.face_op(); }, c_effect::leaves_as_is},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_trace = std::getenv("KOVRA_FUZZ_TRACE") != nullptr;
    session s(data, size);
    s.run();
    return 0;
}
