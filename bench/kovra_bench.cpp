// SPDX-License-Identifier: MIT
// kovra_bench - this library against the usual ordered containers, side by
// side in one process.
//
// Every peer runs the same workload on the same 64-bit keys: records of one
// size for every intrusive peer, preallocated, so that no timed operation of
// theirs allocates.  Repetitions are interleaved (each repetition runs every
// peer once, in a rotated order) so that drift of the machine hits all peers
// alike; a cell is the median over the repetitions, its spread the half
// range of the samples around it.
//
// Allocation is counted by interposing malloc and friends in this binary:
// every allocation made during a timed region, by any library, is counted.
// Intrusive peers and the sorted vector must count none; the program fails
// when they do, which is all that the CI smoke run asserts.
#include "kovra_redblack.h"

#include <boost/intrusive/set.hpp>
#include <bsd/sys/tree.h>
#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Allocation counter: glibc's allocator is reached through its __libc_
// entry points, so the counting wrappers add one increment and nothing else.
// ---------------------------------------------------------------------------

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

static uint64_t g_allocs; // allocation calls since start

extern "C" {
void *malloc(size_t n) noexcept
{
    ++g_allocs;
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t m) noexcept
{
    ++g_allocs;
    return __libc_calloc(n, m);
}
void *realloc(void *p, size_t n) noexcept
{
    ++g_allocs;
    return __libc_realloc(p, n);
}
void free(void *p) noexcept { __libc_free(p); }
void *memalign(size_t a, size_t n) noexcept
{
    ++g_allocs;
    return __libc_memalign(a, n);
}
void *aligned_alloc(size_t a, size_t n) noexcept
{
    ++g_allocs;
    return __libc_memalign(a, n);
}
int posix_memalign(void **out, size_t a, size_t n) noexcept
{
    ++g_allocs;
    void *p = __libc_memalign(a, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

// ---------------------------------------------------------------------------
// Keys: a bijective 64-bit mix of 2i (present) and 2i + 1 (absent), so all
// keys are distinct and absent keys fall between present ones.
// ---------------------------------------------------------------------------

uint64_t mix64(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

struct Workload {
    size_t n = 0;
    size_t passes = 1; // repeats of each insert, erase and iteration at small N
    std::vector<uint64_t> keys;                   // record i has keys[i] (random)
    std::vector<uint64_t> sorted_keys;            // the keys of the ascending insert
    std::vector<uint32_t> in_order;               // 0, 1, ..., n - 1
    std::vector<std::vector<uint32_t>> shuffles;  // random orders of the records
    std::vector<uint64_t> q_present, q_absent, q_present_sorted, q_absent_sorted;
    // Records are inserted in the order they lie in memory, as a program
    // inserts records as it creates them (and as the allocating peers lay
    // out their nodes): the first pass takes them in index order, their keys
    // being random.  Further passes at small N take other random orders, so
    // that no branch predictor learns one repeated sequence, which no real
    // workload offers.  Erasure takes the records in random order.
    const std::vector<uint32_t> &insert_order(size_t p) const
    {
        return p % 8 == 0 ? in_order : shuffles[p % shuffles.size()];
    }
    const std::vector<uint32_t> &erase_order(size_t p) const
    {
        return shuffles[(p + 1) % shuffles.size()];
    }
};

// Lookups take ops_target queries in one sequence.  Random queries are
// distinct keys when N is large enough, else drawn with repetition (never a
// repeated sequence); sorted queries are the sorted keys, pass after pass.
Workload make_workload(size_t n, size_t ops_target)
{
    Workload w;
    w.n = n;
    w.passes = std::max<size_t>(1, ops_target / n);
    w.keys.resize(n);
    for (size_t i = 0; i < n; ++i)
        w.keys[i] = mix64(2 * i);
    w.sorted_keys = w.keys;
    std::sort(w.sorted_keys.begin(), w.sorted_keys.end());
    w.in_order.resize(n);
    std::iota(w.in_order.begin(), w.in_order.end(), 0u);
    // A fixed-seed generator: the same orders and queries every run.
    uint64_t s = 0x9e3779b97f4a7c15ULL ^ n;
    auto next = [&] { return mix64(s += 0x9e3779b97f4a7c15ULL); };
    auto shuffled = [&] {
        std::vector<uint32_t> p(n);
        std::iota(p.begin(), p.end(), 0u);
        for (size_t i = n - 1; i > 0; --i)
            std::swap(p[i], p[next() % (i + 1)]);
        return p;
    };
    for (size_t k = 0; k < std::min<size_t>(w.passes + 1, 8); ++k)
        w.shuffles.push_back(shuffled());
    std::vector<uint32_t> perm = shuffled();
    for (size_t j = 0; j < ops_target; ++j) {
        uint32_t i = n >= ops_target ? perm[j] : uint32_t(next() % n);
        w.q_present.push_back(w.keys[i]);
        w.q_absent.push_back(mix64(2 * uint64_t(i) + 1));
    }
    size_t distinct = std::min(n, ops_target);
    for (size_t j = 0; j < ops_target; ++j) {
        uint32_t i = perm[j % distinct];
        w.q_present_sorted.push_back(w.keys[i]);
        w.q_absent_sorted.push_back(mix64(2 * uint64_t(i) + 1));
    }
    for (size_t from = 0; from < ops_target; from += distinct) {
        size_t to = std::min(ops_target, from + distinct);
        std::sort(w.q_present_sorted.begin() + from, w.q_present_sorted.begin() + to);
        std::sort(w.q_absent_sorted.begin() + from, w.q_absent_sorted.begin() + to);
    }
    return w;
}

constexpr uint64_t NONE = ~uint64_t{0}; // "no such key" from floor/successor

// ---------------------------------------------------------------------------
// Peers.  Each offers clear (untimed), insert of record i, find, floor (the
// greatest key <= q), successor (the least key > q), iteration by stepping,
// the walk, and erase of record i by its node.
// ---------------------------------------------------------------------------

constexpr size_t RECORD_SIZE = 40; // every intrusive peer's record

// Ours, through the exported functions and a comparator called through the
// function pointer, as every caller does.
int compare_u64(const void *a, const void *b)
{
    uint64_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return (x > y) - (x < y);
}

struct KovraPeer {
    struct Rec {
        kovra_redblack_node_t node;
        uint64_t key; // key area, offset 0
    };
    static_assert(sizeof(Rec) == RECORD_SIZE);
    std::vector<Rec> recs;
    kovra_redblack_root_t root;
    static uint64_t key_of(const kovra_redblack_node_t *n)
    {
        return reinterpret_cast<const Rec *>(n)->key;
    }

    explicit KovraPeer(const Workload &w) : recs(w.n)
    {
        for (size_t i = 0; i < w.n; ++i)
            recs[i].key = w.keys[i];
        clear();
    }
    void clear() { kovra_redblack_root_init(&root, 0, 0, 0); }
    void use_keys(const std::vector<uint64_t> &keys) // on records in no tree
    {
        for (size_t i = 0; i < recs.size(); ++i)
            recs[i].key = keys[i];
    }
    size_t bytes_per_record() const { return sizeof(Rec); }
    void insert(uint32_t i) { kovra_redblack_add(&root, &recs[i].node, compare_u64); }
    bool find(uint64_t q) { return kovra_redblack_get(&root, &q, compare_u64) != nullptr; }
    uint64_t floor(uint64_t q)
    {
        kovra_redblack_node_t *n = kovra_redblack_get_leq(&root, &q, compare_u64);
        return n ? key_of(n) : NONE;
    }
    uint64_t successor(uint64_t q)
    {
        kovra_redblack_node_t *n = kovra_redblack_getnext(&root, &q, 0, compare_u64);
        return n ? key_of(n) : NONE;
    }
    uint64_t iterate()
    {
        uint64_t sum = 0;
        for (kovra_redblack_node_t *n = kovra_redblack_find_next(&root, nullptr); n != nullptr;
             n = kovra_redblack_find_next(&root, n))
            sum += key_of(n);
        return sum;
    }
    static int walk_fn(kovra_redblack_node_t *n, void *arg)
    {
        *static_cast<uint64_t *>(arg) += key_of(n);
        return 0;
    }
    uint64_t walk()
    {
        uint64_t sum = 0;
        kovra_redblack_walk(&root, walk_fn, &sum);
        return sum;
    }
    void erase(uint32_t i) { kovra_redblack_delete(&root, &recs[i].node); }
};

// Boost.Intrusive multiset, comparator inlined; Hook picks the node layout.
template <size_t Bytes> struct Pad {
    char bytes[Bytes];
};
template <> struct Pad<0> {};

template <class Hook> struct BoostPeer {
    struct Rec : Hook {
        uint64_t key;
        [[no_unique_address]] Pad<RECORD_SIZE - sizeof(Hook) - sizeof(uint64_t)> pad;
    };
    static_assert(sizeof(Rec) == RECORD_SIZE);
    struct Less {
        bool operator()(const Rec &a, const Rec &b) const { return a.key < b.key; }
        bool operator()(uint64_t a, const Rec &b) const { return a < b.key; }
        bool operator()(const Rec &a, uint64_t b) const { return a.key < b; }
    };
    using Set = boost::intrusive::multiset<Rec, boost::intrusive::compare<Less>>;
    std::vector<Rec> recs;
    Set set;

    explicit BoostPeer(const Workload &w) : recs(w.n)
    {
        for (size_t i = 0; i < w.n; ++i)
            recs[i].key = w.keys[i];
    }
    ~BoostPeer() { set.clear(); }
    void use_keys(const std::vector<uint64_t> &keys) // on records in no tree
    {
        for (size_t i = 0; i < recs.size(); ++i)
            recs[i].key = keys[i];
    }
    void clear() { set.clear(); }
    size_t bytes_per_record() const { return sizeof(Rec); }
    void insert(uint32_t i) { set.insert(recs[i]); }
    bool find(uint64_t q) { return set.find(q, Less()) != set.end(); }
    uint64_t floor(uint64_t q)
    {
        auto it = set.upper_bound(q, Less());
        return it == set.begin() ? NONE : std::prev(it)->key;
    }
    uint64_t successor(uint64_t q)
    {
        auto it = set.upper_bound(q, Less());
        return it == set.end() ? NONE : it->key;
    }
    uint64_t iterate()
    {
        uint64_t sum = 0;
        for (const Rec &r : set)
            sum += r.key;
        return sum;
    }
    uint64_t walk() { return iterate(); } // no walk of its own: the iterator loop
    void erase(uint32_t i) { set.erase(set.iterator_to(recs[i])); }
};

using BoostDefault = BoostPeer<boost::intrusive::set_base_hook<>>;
using BoostSmall = BoostPeer<boost::intrusive::set_base_hook<boost::intrusive::optimize_size<true>>>;

// BSD sys/tree.h, comparator inlined by the generated functions.
struct BsdRec {
    RB_ENTRY(BsdRec) link;
    uint64_t key;
};
static_assert(sizeof(BsdRec) == RECORD_SIZE);
static inline int bsd_cmp(BsdRec *a, BsdRec *b) { return (a->key > b->key) - (a->key < b->key); }
RB_HEAD(BsdTree, BsdRec);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
RB_GENERATE_INTERNAL(BsdTree, BsdRec, link, bsd_cmp, [[maybe_unused]] static)
#pragma GCC diagnostic pop

struct BsdPeer {
    std::vector<BsdRec> recs;
    BsdTree head;

    explicit BsdPeer(const Workload &w) : recs(w.n)
    {
        for (size_t i = 0; i < w.n; ++i)
            recs[i].key = w.keys[i];
        clear();
    }
    void clear() { RB_INIT(&head); }
    void use_keys(const std::vector<uint64_t> &keys) // on records in no tree
    {
        for (size_t i = 0; i < recs.size(); ++i)
            recs[i].key = keys[i];
    }
    size_t bytes_per_record() const { return sizeof(BsdRec); }
    void insert(uint32_t i) { RB_INSERT(BsdTree, &head, &recs[i]); }
    bool find(uint64_t q)
    {
        BsdRec probe;
        probe.key = q;
        return RB_FIND(BsdTree, &head, &probe) != nullptr;
    }
    uint64_t floor(uint64_t q)
    {
        BsdRec probe;
        probe.key = q;
        BsdRec *r = RB_NFIND(BsdTree, &head, &probe); // least >= q
        if (r != nullptr && r->key == q)
            return q;
        r = r != nullptr ? RB_PREV(BsdTree, &head, r) : RB_MAX(BsdTree, &head);
        return r ? r->key : NONE;
    }
    uint64_t successor(uint64_t q)
    {
        BsdRec probe;
        probe.key = q;
        BsdRec *r = RB_NFIND(BsdTree, &head, &probe);
        if (r != nullptr && r->key == q)
            r = RB_NEXT(BsdTree, &head, r);
        return r ? r->key : NONE;
    }
    uint64_t iterate()
    {
        uint64_t sum = 0;
        BsdRec *r;
        RB_FOREACH(r, BsdTree, &head)
        sum += r->key;
        return sum;
    }
    uint64_t walk() { return iterate(); } // RB_FOREACH is its only visit
    void erase(uint32_t i) { RB_REMOVE(BsdTree, &head, &recs[i]); }
};

// std::multiset: one allocation per element; erase by the iterator that
// insert returned, kept in a preallocated table.
struct MultisetPeer {
    using Set = std::multiset<uint64_t>;
    const std::vector<uint64_t> *keys; // key of record i
    Set set;
    std::vector<Set::iterator> its;

    explicit MultisetPeer(const Workload &w) : keys(&w.keys), its(w.n) {}
    void use_keys(const std::vector<uint64_t> &k) { keys = &k; }
    void clear() { set.clear(); }
    size_t bytes_per_record() const { return 0; } // measured by the harness
    void insert(uint32_t i) { its[i] = set.insert((*keys)[i]); }
    bool find(uint64_t q) { return set.find(q) != set.end(); }
    uint64_t floor(uint64_t q)
    {
        auto it = set.upper_bound(q);
        return it == set.begin() ? NONE : *std::prev(it);
    }
    uint64_t successor(uint64_t q)
    {
        auto it = set.upper_bound(q);
        return it == set.end() ? NONE : *it;
    }
    uint64_t iterate()
    {
        uint64_t sum = 0;
        for (uint64_t k : set)
            sum += k;
        return sum;
    }
    uint64_t walk() { return iterate(); }
    void erase(uint32_t i) { set.erase(its[i]); }
};

// GLib GTree (AVL, allocating, comparator through a pointer).  The key is
// held in the node's own key word, so comparisons read no record.
gint gtree_cmp(gconstpointer a, gconstpointer b)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return (x > y) - (x < y);
}

struct GTreePeer {
    const std::vector<uint64_t> *keys; // key of record i
    GTree *tree = nullptr;
    static gpointer as_ptr(uint64_t k) { return reinterpret_cast<gpointer>(uintptr_t(k)); }
    static uint64_t key_of(GTreeNode *n) { return uintptr_t(g_tree_node_key(n)); }

    explicit GTreePeer(const Workload &w) : keys(&w.keys) { tree = g_tree_new(gtree_cmp); }
    void use_keys(const std::vector<uint64_t> &k) { keys = &k; }
    ~GTreePeer() { g_tree_destroy(tree); }
    void clear() { g_tree_remove_all(tree); }
    size_t bytes_per_record() const { return 0; } // measured by the harness
    void insert(uint32_t i) { g_tree_insert(tree, as_ptr((*keys)[i]), as_ptr((*keys)[i])); }
    bool find(uint64_t q) { return g_tree_lookup_node(tree, as_ptr(q)) != nullptr; }
    uint64_t floor(uint64_t q)
    {
        GTreeNode *n = g_tree_upper_bound(tree, as_ptr(q));
        n = n ? g_tree_node_previous(n) : g_tree_node_last(tree);
        return n ? key_of(n) : NONE;
    }
    uint64_t successor(uint64_t q)
    {
        GTreeNode *n = g_tree_upper_bound(tree, as_ptr(q));
        return n ? key_of(n) : NONE;
    }
    uint64_t iterate()
    {
        uint64_t sum = 0;
        for (GTreeNode *n = g_tree_node_first(tree); n != nullptr; n = g_tree_node_next(n))
            sum += key_of(n);
        return sum;
    }
    static gboolean walk_fn(gpointer key, gpointer, gpointer arg)
    {
        *static_cast<uint64_t *>(arg) += uintptr_t(key);
        return FALSE;
    }
    uint64_t walk()
    {
        uint64_t sum = 0;
        g_tree_foreach(tree, walk_fn, &sum);
        return sum;
    }
    void erase(uint32_t i) { g_tree_remove(tree, as_ptr((*keys)[i])); } // no erase by node
};

// The lookup floor: binary search over a sorted array of the keys.
struct VectorPeer {
    std::vector<uint64_t> v;
    explicit VectorPeer(const Workload &w) : v(w.keys) { std::sort(v.begin(), v.end()); }
    size_t bytes_per_record() const { return sizeof(uint64_t); }
    bool find(uint64_t q)
    {
        auto it = std::lower_bound(v.begin(), v.end(), q);
        return it != v.end() && *it == q;
    }
    uint64_t floor(uint64_t q)
    {
        auto it = std::upper_bound(v.begin(), v.end(), q);
        return it == v.begin() ? NONE : *std::prev(it);
    }
    uint64_t successor(uint64_t q)
    {
        auto it = std::upper_bound(v.begin(), v.end(), q);
        return it == v.end() ? NONE : *it;
    }
};

// ---------------------------------------------------------------------------
// Operations and results
// ---------------------------------------------------------------------------

enum Op {
    INSERT_RANDOM,
    INSERT_ASCENDING,
    FIND_PRESENT,
    FIND_ABSENT,
    FLOOR,
    SUCCESSOR,
    FIND_PRESENT_SORTED,
    FIND_ABSENT_SORTED,
    FLOOR_SORTED,
    SUCCESSOR_SORTED,
    ITERATE,
    WALK,
    ERASE_RANDOM,
    OP_COUNT
};

const char *const op_names[OP_COUNT] = {
    "insert random",       "insert ascending",   "find present",          "find absent",
    "floor",               "successor",          "find present (sorted)", "find absent (sorted)",
    "floor (sorted)",      "successor (sorted)", "iterate (step)",        "walk",
    "erase random by node"};

bool g_op_selected[OP_COUNT] = {true, true, true, true, true, true, true,
                                true, true, true, true, true, true};

// Every operation at every size.  The random insert always runs: it builds
// the tree of the other operations.
bool op_runs_at(Op op, size_t)
{
    return g_op_selected[op] || op == INSERT_RANDOM;
}

enum PeerId { P_KOVRA, P_BOOST, P_BOOST_OS, P_BSD, P_MULTISET, P_GTREE, P_VECTOR, PEER_COUNT };
const char *const peer_names[PEER_COUNT] = {"kovra",         "boost",   "boost-os",     "bsd",
                                            "std::multiset", "GTree",   "sorted vector"};
const char *const peer_long[PEER_COUNT] = {
    "ours (C calls, comparator by pointer)",
    "Boost.Intrusive multiset, default hook",
    "Boost.Intrusive multiset, optimize_size hook",
    "BSD sys/tree.h RB_*",
    "std::multiset<uint64_t>",
    "GLib GTree",
    "std::lower_bound on a sorted std::vector"};
bool peer_intrusive_or_flat(int p) { return p != P_MULTISET && p != P_GTREE; }

struct Cell {
    std::vector<double> ns; // per-op time, one sample per repetition
    uint64_t allocs = 0, ops = 0;
    static inline bool use_min = false; // --stat min: the fastest sample instead
    double median() const
    {
        if (use_min)
            return *std::min_element(ns.begin(), ns.end());
        std::vector<double> s = ns;
        std::sort(s.begin(), s.end());
        size_t k = s.size();
        return k % 2 ? s[k / 2] : (s[k / 2 - 1] + s[k / 2]) / 2;
    }
    double spread() const // half the range, relative to the median
    {
        auto [lo, hi] = std::minmax_element(ns.begin(), ns.end());
        return (*hi - *lo) / 2 / median();
    }
};

struct SizeResult {
    size_t n = 0;
    Cell cells[OP_COUNT][PEER_COUNT];
    double bytes[PEER_COUNT] = {};
};

volatile uint64_t g_sink; // keeps every result alive

uint64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

size_t heap_in_use() { return mallinfo2().uordblks; }

// Times `body` once per pass after an untimed `setup`, and adds one sample
// (ns per operation) to the cell.  The allocation counter is read outside
// the clock calls, which the compiler cannot move code across.
template <class Setup, class Body>
void measure(Cell &cell, size_t passes, size_t ops_per_pass, Setup setup, Body body)
{
    uint64_t ns = 0, allocs = 0;
    for (size_t p = 0; p < passes; ++p) {
        setup(p);
        uint64_t a0 = g_allocs;
        uint64_t t0 = now_ns();
        body();
        uint64_t t1 = now_ns();
        allocs += g_allocs - a0;
        ns += t1 - t0;
    }
    cell.ns.push_back(double(ns) / double(passes * ops_per_pass));
    cell.allocs += allocs;
    cell.ops += passes * ops_per_pass;
}

template <class P>
void lookups(P &peer, const Workload &w, SizeResult &r, int id)
{
    auto run = [&](Op op, const std::vector<uint64_t> &qs, auto fn) {
        if (!op_runs_at(op, w.n))
            return;
        measure(r.cells[op][id], 1, qs.size(), [](size_t) {}, [&] {
            uint64_t acc = 0;
            for (uint64_t q : qs)
                acc += fn(q);
            g_sink = acc;
        });
    };
    auto find = [&](uint64_t q) { return uint64_t(peer.find(q)); };
    auto floor = [&](uint64_t q) { return peer.floor(q); };
    auto succ = [&](uint64_t q) { return peer.successor(q); };
    run(FIND_PRESENT, w.q_present, find);
    run(FIND_ABSENT, w.q_absent, find);
    run(FLOOR, w.q_absent, floor);
    run(SUCCESSOR, w.q_present, succ);
    run(FIND_PRESENT_SORTED, w.q_present_sorted, find);
    run(FIND_ABSENT_SORTED, w.q_absent_sorted, find);
    run(FLOOR_SORTED, w.q_absent_sorted, floor);
    run(SUCCESSOR_SORTED, w.q_present_sorted, succ);
}

// One repetition of the whole workload on one tree peer.
template <class P> void run_tree_peer(const Workload &w, SizeResult &r, int id, bool first_rep)
{
    size_t n = w.n;
    P peer(w);
    size_t before = heap_in_use(); // after the peer's own tables
    auto insert_all = [&](const std::vector<uint32_t> &order) {
        for (uint32_t i : order)
            peer.insert(i);
    };

    // Insert in random order; the tree it leaves serves the lookups.
    size_t pass = 0;
    measure(r.cells[INSERT_RANDOM][id], w.passes, n,
            [&](size_t p) {
                pass = p;
                if (p)
                    peer.clear();
            },
            [&] { insert_all(w.insert_order(pass)); });
    if (first_rep) {
        size_t own = peer.bytes_per_record();
        r.bytes[id] = own ? double(own) : double(heap_in_use() - before) / double(n);
    }

    lookups(peer, w, r, id);

    if (op_runs_at(ITERATE, n))
        measure(r.cells[ITERATE][id], w.passes, n, [](size_t) {}, [&] { g_sink = peer.iterate(); });
    if (op_runs_at(WALK, n))
        measure(r.cells[WALK][id], w.passes, n, [](size_t) {}, [&] { g_sink = peer.walk(); });
    if (op_runs_at(ERASE_RANDOM, n)) {
        measure(r.cells[ERASE_RANDOM][id], w.passes, n,
                [&](size_t p) {
                    pass = p;
                    if (p) {
                        peer.clear();
                        insert_all(w.insert_order(p));
                    }
                },
                [&] {
                    for (uint32_t i : w.erase_order(pass))
                        peer.erase(i);
                });
    }
    // Ascending keys on records that lie in key order, as records created
    // in key order (time stamps, sequence numbers) do.
    peer.clear();
    peer.use_keys(w.sorted_keys);
    if (op_runs_at(INSERT_ASCENDING, n))
        measure(r.cells[INSERT_ASCENDING][id], w.passes, n, [&](size_t) { peer.clear(); },
                [&] { insert_all(w.in_order); });
}

void run_vector_peer(const Workload &w, SizeResult &r, bool first_rep)
{
    VectorPeer peer(w);
    if (first_rep)
        r.bytes[P_VECTOR] = double(peer.bytes_per_record());
    lookups(peer, w, r, P_VECTOR);
}

void run_peer(int id, const Workload &w, SizeResult &r, bool first_rep)
{
    switch (id) {
    case P_KOVRA: run_tree_peer<KovraPeer>(w, r, id, first_rep); break;
    case P_BOOST: run_tree_peer<BoostDefault>(w, r, id, first_rep); break;
    case P_BOOST_OS: run_tree_peer<BoostSmall>(w, r, id, first_rep); break;
    case P_BSD: run_tree_peer<BsdPeer>(w, r, id, first_rep); break;
    case P_MULTISET: run_tree_peer<MultisetPeer>(w, r, id, first_rep); break;
    case P_GTREE: run_tree_peer<GTreePeer>(w, r, id, first_rep); break;
    case P_VECTOR: run_vector_peer(w, r, first_rep); break;
    }
}

// ---------------------------------------------------------------------------
// Sanity: every tree peer must give the same answers as the sorted vector
// (a benchmark of wrong code measures nothing).  Untimed, on the first
// repetition's workload at each size.
// ---------------------------------------------------------------------------

template <class P> bool agrees(const Workload &w, const VectorPeer &ref)
{
    P peer(w);
    for (size_t k = 0; k < w.n; ++k)
        peer.insert(uint32_t(k));
    size_t limit = std::min<size_t>(w.q_present.size(), 2000);
    for (size_t j = 0; j < limit; ++j) {
        VectorPeer &v = const_cast<VectorPeer &>(ref);
        if (!peer.find(w.q_present[j]) || peer.find(w.q_absent[j]) ||
            peer.floor(w.q_absent[j]) != v.floor(w.q_absent[j]) ||
            peer.successor(w.q_present[j]) != v.successor(w.q_present[j]))
            return false;
    }
    uint64_t sum = std::accumulate(w.keys.begin(), w.keys.end(), uint64_t{0});
    bool ok = peer.iterate() == sum && peer.walk() == sum;
    for (uint32_t i : w.erase_order(0))
        peer.erase(i);
    return ok && peer.iterate() == 0;
}

bool check_agreement(const Workload &w)
{
    VectorPeer ref(w);
    bool ok = true;
    auto one = [&](bool good, const char *name) {
        if (!good) {
            fprintf(stderr, "kovra_bench: %s gives wrong answers at N=%zu\n", name, w.n);
            ok = false;
        }
    };
    one(agrees<KovraPeer>(w, ref), "kovra");
    one(agrees<BoostDefault>(w, ref), "boost");
    one(agrees<BoostSmall>(w, ref), "boost-os");
    one(agrees<BsdPeer>(w, ref), "bsd");
    one(agrees<MultisetPeer>(w, ref), "std::multiset");
    one(agrees<GTreePeer>(w, ref), "GTree");
    return ok;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

std::string fmt(const char *f, double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string fmt_count(size_t n)
{
    std::string s = std::to_string(n), out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i && (s.size() - i) % 3 == 0)
            out += ',';
        out += s[i];
    }
    return out;
}

std::string ns_text(double ns) { return ns < 10 ? fmt("%.2f", ns) : ns < 100 ? fmt("%.1f", ns) : fmt("%.0f", ns); }

struct Options {
    std::vector<size_t> sizes{1000, 100000, 1000000, 10000000};
    int reps = 7;
    int reps_big = 3; // repetitions above 1,000,000 records
    size_t ops_target = size_t{1} << 19;
    std::vector<int> peers{P_KOVRA, P_BOOST, P_BOOST_OS, P_BSD, P_MULTISET, P_GTREE, P_VECTOR};
    bool check = true; // compare every peer's answers with the sorted vector
    std::string md_path, gp_path, png_path, command;
};

void write_markdown(FILE *f, const Options &o, const std::vector<SizeResult> &results)
{
    char cpu[512] = "unknown CPU";
    if (FILE *c = fopen("/proc/cpuinfo", "r")) {
        char line[256];
        while (fgets(line, sizeof line, c))
            if (strncmp(line, "model name", 10) == 0) {
                const char *v = strchr(line, ':');
                snprintf(cpu, sizeof cpu, "%s", v ? v + 2 : line);
                cpu[strcspn(cpu, "\n")] = 0;
                break;
            }
        fclose(c);
    }
    time_t t = time(nullptr);
    char when[64];
    strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", gmtime(&t));
    fprintf(f, "# Benchmark results\n\n");
    fprintf(f, "Produced by `%s` on %s (%s, compiler %s).\n\n", o.command.c_str(), cpu, when,
            __VERSION__);
    fprintf(f, "Each cell: nanoseconds per operation, the median of %d interleaved repetitions "
               "(%d above 1,000,000 records), ± half the range of the samples; in brackets "
               "the peer's time divided by ours, so above 1.00x means we are faster. "
               "64-bit keys, unique, in 40-byte records for every intrusive peer, all "
               "preallocated. Records are inserted in the order they lie in memory, as a "
               "program inserts records as it creates them (random keys for the random "
               "insert, records laid out in key order for the ascending one); erasure takes "
               "them in random order. Floor queries use absent keys, successor queries "
               "present ones; every lookup row is one sequence of queries, random or "
               "sorted, without repeats of a sequence.\n\n",
            o.reps, std::min(o.reps, o.reps_big));
    fprintf(f, "Peers:\n");
    for (int p : o.peers)
        fprintf(f, "- **%s**: %s\n", peer_names[p], peer_long[p]);
    fprintf(f, "\n");
    for (const SizeResult &r : results) {
        fprintf(f, "## N = %s\n\n| operation |", fmt_count(r.n).c_str());
        for (int p : o.peers)
            fprintf(f, " %s |", peer_names[p]);
        fprintf(f, "\n|---|");
        for (size_t i = 0; i < o.peers.size(); ++i)
            fprintf(f, "---:|");
        fprintf(f, "\n");
        for (int op = 0; op < OP_COUNT; ++op) {
            if (!op_runs_at(Op(op), r.n))
                continue;
            const Cell &ours = r.cells[op][P_KOVRA];
            fprintf(f, "| %s |", op_names[op]);
            for (int p : o.peers) {
                const Cell &c = r.cells[op][p];
                if (c.ns.empty()) {
                    fprintf(f, " – |");
                    continue;
                }
                std::string s = ns_text(c.median()) + " ±" + fmt("%.0f%%", 100 * c.spread());
                if (p != P_KOVRA && !ours.ns.empty())
                    s += " (" + fmt("%.2fx", c.median() / ours.median()) + ")";
                fprintf(f, " %s |", s.c_str());
            }
            fprintf(f, "\n");
        }
        fprintf(f, "| bytes per record |");
        for (int p : o.peers)
            fprintf(f, " %s |", fmt("%.1f", r.bytes[p]).c_str());
        fprintf(f, "\n\nAllocations in timed operations, per operation:");
        bool any = false;
        for (int p : o.peers)
            for (int op = 0; op < OP_COUNT; ++op) {
                const Cell &c = r.cells[op][p];
                if (c.allocs) {
                    fprintf(f, "%s %s %s %.2g", any ? ";" : "", peer_names[p], op_names[op],
                            double(c.allocs) / double(c.ops));
                    any = true;
                }
            }
        fprintf(f, "%s; none for any other peer and operation.\n\n", any ? "" : " none at all");
    }
    fprintf(f, "Bytes per record: the record size for intrusive peers and the vector; for "
               "allocating peers the growth of glibc's in-use heap (chunk headers included) "
               "while the first tree of that size was built, divided by N. GTree takes its "
               "nodes from GLib's slice allocator, which obtains memory in large chunks: hence "
               "far fewer than one allocation per insert, and its overhead at small N.\n\n");
    fprintf(f, "![ns per operation against N](results.png)\n");
}

// A self-contained gnuplot script: one panel per operation, ns/op against N,
// one line for each peer that ran the operation.
void write_gnuplot(FILE *f, const Options &o, const std::vector<SizeResult> &results)
{
    std::vector<std::vector<int>> shown(OP_COUNT);
    for (int op = 0; op < OP_COUNT; ++op) {
        for (int p : o.peers)
            for (const SizeResult &r : results)
                if (!r.cells[op][p].ns.empty()) {
                    shown[op].push_back(p);
                    break;
                }
        fprintf(f, "$d%d << EOD\nN", op);
        for (int p : shown[op])
            fprintf(f, " \"%s\"", peer_names[p]);
        fprintf(f, "\n");
        for (const SizeResult &r : results) {
            fprintf(f, "%zu", r.n);
            for (int p : shown[op]) {
                const Cell &c = r.cells[op][p];
                if (c.ns.empty())
                    fprintf(f, " ?");
                else
                    fprintf(f, " %.3f", c.median());
            }
            fprintf(f, "\n");
        }
        fprintf(f, "EOD\n");
    }
    fprintf(f, "set terminal pngcairo size 1800,1500 font \"sans,10\"\n");
    fprintf(f, "set output \"%s\"\n", o.png_path.c_str());
    fprintf(f, "set datafile missing \"?\"\nset logscale xy\nset grid\n");
    // A fixed colour per peer in every panel; ours drawn first and heavier.
    const char *const colours[PEER_COUNT] = {"#000000", "#d62728", "#ff9896", "#1f77b4",
                                             "#2ca02c", "#9467bd", "#8c8c8c"};

    fprintf(f, "set format x \"10^{%%L}\"\nset xlabel \"N\"\nset ylabel \"ns/op\"\n");
    fprintf(f, "set multiplot layout 4,4 title \"ns per operation against N (log-log, lower is "
               "better)\"\n");
    for (int op = 0; op < OP_COUNT; ++op) {
        if (shown[op].empty())
            continue;
        fprintf(f, "set title \"%s\"\n", op_names[op]);
        fprintf(f, "%s", op == FIND_PRESENT ? "set key top left font \",8\"\n" : "unset key\n");
        fprintf(f, "plot");
        for (size_t k = 0; k < shown[op].size(); ++k) {
            int p = shown[op][k];
            fprintf(f, "%s $d%d using 1:%zu with linespoints lw %d lc rgb \"%s\" title columnhead(%zu)",
                    k ? "," : "", op, k + 2, p == P_KOVRA ? 3 : 1, colours[p], k + 2);
        }
        fprintf(f, "\n");
    }
    fprintf(f, "unset multiplot\n");
}

std::vector<size_t> parse_sizes(const char *s)
{
    std::vector<size_t> v;
    while (*s) {
        char *end;
        v.push_back(strtoull(s, &end, 10));
        s = *end == ',' ? end + 1 : end;
        if (end == s && *s)
            break;
    }
    return v;
}

int usage()
{
    fprintf(stderr, "usage: kovra_bench [--sizes N,N,...] [--reps R] [--reps-big R] "
                    "[--ops-target K] [--peers name,...] [--ops part,...]\n"
                    "       [--check 0|1] [--stat median|min] [--md FILE] [--gnuplot FILE --png FILE] [--command TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 0; i < argc; ++i) // quoted in the results unless --command says otherwise
        o.command += (i ? " " : "") + std::string(i ? argv[i] : "kovra_bench");
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char *v = argv[++i];
        if (a == "--sizes")
            o.sizes = parse_sizes(v);
        else if (a == "--reps")
            o.reps = atoi(v);
        else if (a == "--reps-big")
            o.reps_big = atoi(v);
        else if (a == "--ops-target")
            o.ops_target = strtoull(v, nullptr, 10);
        else if (a == "--md")
            o.md_path = v;
        else if (a == "--gnuplot")
            o.gp_path = v;
        else if (a == "--png")
            o.png_path = v;
        else if (a == "--stat") // "min" reports the fastest sample, for quick comparisons
            Cell::use_min = std::string(v) == "min";
        else if (a == "--check")
            o.check = atoi(v) != 0;
        else if (a == "--ops") { // a comma list of parts of operation names
            std::string list = std::string(",") + v + ",";
            for (int op = 0; op < OP_COUNT; ++op) {
                g_op_selected[op] = false;
                for (size_t pos = 0; pos + 1 < list.size();) {
                    size_t comma = list.find(',', pos + 1);
                    std::string part = list.substr(pos + 1, comma - pos - 1);
                    if (!part.empty() && strstr(op_names[op], part.c_str()))
                        g_op_selected[op] = true;
                    pos = comma;
                }
            }
        } else if (a == "--command")
            o.command = v; // the command line to quote in the results
        else if (a == "--peers") {
            o.peers.clear();
            std::string list = v;
            for (size_t pos = 0; pos <= list.size();) {
                size_t comma = std::min(list.find(',', pos), list.size());
                std::string name = list.substr(pos, comma - pos);
                int found = -1;
                for (int p = 0; p < PEER_COUNT; ++p)
                    if (name == peer_names[p])
                        found = p;
                if (found < 0) {
                    fprintf(stderr, "kovra_bench: unknown peer '%s'\n", name.c_str());
                    return 2;
                }
                o.peers.push_back(found);
                pos = comma + 1;
            }
        } else
            return usage();
    }
    if (o.sizes.empty() || o.reps < 1 || o.reps_big < 1 || o.ops_target < 1)
        return usage();
    if (std::find(o.peers.begin(), o.peers.end(), P_KOVRA) == o.peers.end())
        o.peers.insert(o.peers.begin(), P_KOVRA); // every ratio is to ours

    std::vector<SizeResult> results;
    bool ok = true;
    for (size_t n : o.sizes) {
        Workload w = make_workload(n, o.ops_target);
        SizeResult r;
        r.n = n;
        int reps = n > 1000000 ? std::min(o.reps, o.reps_big) : o.reps;
        for (int rep = 0; rep < reps; ++rep) {
            fprintf(stderr, "N=%zu repetition %d/%d\n", n, rep + 1, reps);
            for (size_t k = 0; k < o.peers.size(); ++k)
                run_peer(o.peers[(k + rep) % o.peers.size()], w, r, rep == 0);
        }
        // After the timing, so that the heap growth measured for the
        // allocating peers starts from an unused heap.
        if (o.check && n <= 1000000)
            ok = check_agreement(w) && ok;
        results.push_back(std::move(r));
    }

    write_markdown(stdout, o, results);
    if (!o.md_path.empty()) {
        FILE *f = fopen(o.md_path.c_str(), "w");
        if (!f) {
            perror(o.md_path.c_str());
            return 1;
        }
        write_markdown(f, o, results);
        fclose(f);
    }
    if (!o.gp_path.empty()) {
        if (o.png_path.empty())
            o.png_path = "results.png";
        FILE *f = fopen(o.gp_path.c_str(), "w");
        if (!f) {
            perror(o.gp_path.c_str());
            return 1;
        }
        write_gnuplot(f, o, results);
        fclose(f);
    }

    for (const SizeResult &r : results)
        for (int p : o.peers)
            for (int op = 0; op < OP_COUNT; ++op)
                if (peer_intrusive_or_flat(p) && r.cells[op][p].allocs) {
                    fprintf(stderr, "kovra_bench: %s allocated during %s at N=%zu\n",
                            peer_names[p], op_names[op], r.n);
                    ok = false;
                }
    return ok ? 0 : 1;
}
