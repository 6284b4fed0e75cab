// SPDX-License-Identifier: MIT
// kovra_frontier - the library's descent against a branching one, on random
// and on predictable keys, beside Boost.Intrusive and BSD sys/tree.h.
//
// The library's descents turn by a conditional move: a comparator's sign is
// as likely one way as the other for random keys, and a branch on it would
// mispredict half the time.  Keys that arrive in order (sequence numbers,
// time stamps, sorted queries) make that branch predictable, and then the
// processor runs ahead of the comparator.  This program measures both
// descents on both kinds of keys, so that the choice rests on figures:
//
//   cmov    the library's own insertion and lookup (redblack_tree.h, with
//           every check), called directly rather than through the C face
//   branch  the same descents with the turn taken by a branch, both
//           children still prefetched, the same checks
//   boost   Boost.Intrusive multiset, comparator inlined
//   bsd     BSD sys/tree.h RB_*, comparator inlined
//
// Workloads, on 40-byte records inserted in the order they lie in memory:
// "insert random" (random keys, the tree built from empty), "insert
// ascending" (records laid out in key order), "find random" (present keys in
// random order) and "find sorted" (present keys in ascending order, pass
// after pass).  Each repetition runs every variant once, in a rotated order;
// a cell is the median over the repetitions and, in brackets, the median of
// the per-repetition ratios to cmov.
//
//   kovra_frontier [--sizes N,...] [--reps R]
#include "redblack_tree.h"

#include <boost/intrusive/set.hpp>
#include <bsd/sys/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace redblack;

// The bench's comparator, out of line in kovra_bench_compare.c and called
// through a pointer the compiler cannot see through, as every caller's is.
extern "C" int kovra_bench_compare_u64(const void *a, const void *b);
kovra_redblack_compare_fn volatile g_compare = kovra_bench_compare_u64;

void redblack_assert_fail(redblack_check_id id)
{
    const redblack_check_row &row = redblack_checks[id];
    fprintf(stderr, "kovra_frontier: check failed: %s:%u: %s\n", row.function, row.line,
            row.expression);
    abort();
}

namespace {

// ---------------------------------------------------------------------------
// The branching descents: the library's loops with the turn as a branch.
// Each arm ends in its own sentinel test, which keeps compilers from merging
// the two arms back into a conditional move.
// ---------------------------------------------------------------------------

template <bool KeyIsPtr>
int insert_branching(root_t *root, node_t *node, kovra_redblack_compare_fn compare)
{
    node_t *nil = rb_nil(root);
    rb_node_reset(root, node);
    if (root->root == nil) {
        root->root = node;
        return 1;
    }
    const unsigned off = root->key_offset;
    const bool allow_dups = root->allow_dups != 0;
    const void *key = rb_key<KeyIsPtr>(node, off);
    node_t *parent = root->root;
    bool right;
    for (unsigned levels = 0;; levels += 32) {
        rb_check_level<CHECK_ADD_LEVELS>(levels);
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            rb_prefetch_children(parent);
            int c = compare(key, rb_key<KeyIsPtr>(parent, off));
            node_t *next;
            if (c > 0) {
                next = parent->rb_right;
                if (next == nil) {
                    right = true;
                    goto attach;
                }
            } else {
                if (c == 0 && !allow_dups) {
                    REDBLACK_CHECK(parent != node, CHECK_ADD_MEETS_NODE_EQUAL);
                    return 0;
                }
                next = parent->rb_left;
                if (next == nil) {
                    right = false;
                    goto attach;
                }
            }
            parent = next;
        }
    }
attach:
    REDBLACK_CHECK(parent != node, CHECK_ADD_MEETS_NODE_PARENT);
    *(right ? &parent->rb_right : &parent->rb_left) = node;
    node->rb_parent = parent;
    node->rb_color = RED;
    rb_insert_fixup(root, node);
    root->root->rb_color = BLACK;
    return 1;
}

node_t *search_branching(root_t *root, const void *key, kovra_redblack_compare_fn compare, int leq)
{
    node_t *nil = rb_nil(root);
    node_t *node = root->root;
    if (node == nil)
        return nullptr;
    node_t *candidate = nullptr;
    const unsigned off = root->key_offset;
    unsigned levels = 0;
    for (;;) {
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            rb_prefetch_children(node);
            int c = compare(key, rb_key<false>(node, off));
            if (c > 0) {
                candidate = node;
                node = node->rb_right;
            } else if (c < 0) {
                node = node->rb_left;
            } else {
                return node;
            }
            if (node == nil)
                return leq ? candidate : nullptr;
        }
        levels += 32;
        rb_check_level<CHECK_SEARCH_LEVELS>(levels);
    }
}

// ---------------------------------------------------------------------------
// Variants
// ---------------------------------------------------------------------------

template <bool Branching> struct Kovra {
    struct Rec {
        node_t node;
        uint64_t key;
    };
    std::vector<Rec> recs;
    root_t root;
    explicit Kovra(size_t n) : recs(n) {}
    void set_key(size_t i, uint64_t k) { recs[i].key = k; }
    void clear()
    {
        root.root = &root.nil;
        root.key_offset = 0;
        root.key_is_ptr = 0;
        root.allow_dups = 0;
        rb_node_reset(&root, &root.nil);
    }
    [[gnu::noinline]] void insert(uint32_t i)
    {
        if constexpr (Branching)
            insert_branching<false>(&root, &recs[i].node, g_compare);
        else
            rb_insert(&root, &recs[i].node,
                      rb_c_sign<false>{g_compare, rb_key<false>(&recs[i].node, 0), 0});
    }
    [[gnu::noinline]] bool find(uint64_t q)
    {
        if constexpr (Branching)
            return search_branching(&root, &q, g_compare, 0) != nullptr;
        else
            return rb_search<false>(&root, rb_c_sign<false>{g_compare, &q, 0}) != nullptr;
    }
};

struct BoostRec : boost::intrusive::set_base_hook<> {
    uint64_t key;
};
struct BoostLess {
    bool operator()(const BoostRec &a, const BoostRec &b) const { return a.key < b.key; }
    bool operator()(uint64_t a, const BoostRec &b) const { return a < b.key; }
    bool operator()(const BoostRec &a, uint64_t b) const { return a.key < b; }
};
struct Boost {
    using Set = boost::intrusive::multiset<BoostRec, boost::intrusive::compare<BoostLess>>;
    std::vector<BoostRec> recs;
    Set set;
    explicit Boost(size_t n) : recs(n) {}
    ~Boost() { set.clear(); }
    void set_key(size_t i, uint64_t k) { recs[i].key = k; }
    void clear() { set.clear(); }
    void insert(uint32_t i) { set.insert(recs[i]); }
    bool find(uint64_t q) { return set.find(q, BoostLess()) != set.end(); }
};

struct BsdRec {
    RB_ENTRY(BsdRec) link;
    uint64_t key;
};
inline int bsd_cmp(BsdRec *a, BsdRec *b) { return (a->key > b->key) - (a->key < b->key); }
RB_HEAD(BsdTree, BsdRec);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
RB_GENERATE_INTERNAL(BsdTree, BsdRec, link, bsd_cmp, [[maybe_unused]] static)
#pragma GCC diagnostic pop
struct Bsd {
    std::vector<BsdRec> recs;
    BsdTree head;
    explicit Bsd(size_t n) : recs(n) {}
    void set_key(size_t i, uint64_t k) { recs[i].key = k; }
    void clear() { RB_INIT(&head); }
    void insert(uint32_t i) { RB_INSERT(BsdTree, &head, &recs[i]); }
    bool find(uint64_t q)
    {
        BsdRec probe;
        probe.key = q;
        return RB_FIND(BsdTree, &head, &probe) != nullptr;
    }
};

// ---------------------------------------------------------------------------
// Workloads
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

uint64_t now_ns()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

enum Op { INSERT_RANDOM, INSERT_ASCENDING, FIND_RANDOM, FIND_SORTED, OP_COUNT };
const char *const op_names[OP_COUNT] = {"insert random", "insert ascending", "find random",
                                        "find sorted"};
enum Variant { V_CMOV, V_BRANCH, V_BOOST, V_BSD, VARIANT_COUNT };
const char *const variant_names[VARIANT_COUNT] = {"cmov", "branch", "boost", "bsd"};

struct Workload {
    size_t n = 0, passes = 1;
    std::vector<uint64_t> keys, sorted_keys, q_random, q_sorted;
    std::vector<uint32_t> in_order;
    std::vector<std::vector<uint32_t>> shuffles;
};

Workload make_workload(size_t n)
{
    const size_t queries = size_t{1} << 19;
    Workload w;
    w.n = n;
    w.passes = std::max<size_t>(1, queries / n);
    w.keys.resize(n);
    for (size_t i = 0; i < n; ++i)
        w.keys[i] = mix64(2 * i);
    w.sorted_keys = w.keys;
    std::sort(w.sorted_keys.begin(), w.sorted_keys.end());
    w.in_order.resize(n);
    std::iota(w.in_order.begin(), w.in_order.end(), 0u);
    uint64_t s = 0x9e3779b97f4a7c15ULL ^ n;
    auto shuffled = [&] {
        std::vector<uint32_t> p(n);
        std::iota(p.begin(), p.end(), 0u);
        for (size_t i = n - 1; i > 0; --i)
            std::swap(p[i], p[mix64(s += 0x9e3779b97f4a7c15ULL) % (i + 1)]);
        return p;
    };
    for (size_t k = 0; k < std::min<size_t>(w.passes, 8); ++k)
        w.shuffles.push_back(shuffled());
    std::vector<uint32_t> perm = shuffled();
    size_t distinct = std::min(n, queries);
    for (size_t j = 0; j < queries; ++j) {
        w.q_random.push_back(w.keys[n >= queries ? perm[j] : mix64(s += 77) % n]);
        w.q_sorted.push_back(w.keys[perm[j % distinct]]);
    }
    for (size_t from = 0; from < queries; from += distinct)
        std::sort(w.q_sorted.begin() + from, w.q_sorted.begin() + std::min(queries, from + distinct));
    return w;
}

// ns per operation of one run of `op` on a fresh peer.  Inserts at small N
// repeat over several random orders (the first pass in memory order), as in
// kovra_bench, so that no predictor learns one repeated sequence.
template <class P> double run(const Workload &w, Op op)
{
    P p(w.n);
    const std::vector<uint64_t> &keys = op == INSERT_ASCENDING ? w.sorted_keys : w.keys;
    for (size_t i = 0; i < w.n; ++i)
        p.set_key(i, keys[i]);
    if (op == FIND_RANDOM || op == FIND_SORTED) {
        p.clear();
        for (uint32_t i : w.in_order)
            p.insert(i);
        const std::vector<uint64_t> &q = op == FIND_RANDOM ? w.q_random : w.q_sorted;
        size_t hits = 0;
        uint64_t t0 = now_ns();
        for (uint64_t k : q)
            hits += p.find(k);
        uint64_t t = now_ns() - t0;
        if (hits != q.size()) {
            fprintf(stderr, "kovra_frontier: %zu of %zu present keys found\n", hits, q.size());
            exit(1);
        }
        return double(t) / double(q.size());
    }
    uint64_t t = 0;
    for (size_t pass = 0; pass < w.passes; ++pass) {
        const std::vector<uint32_t> &order =
            op == INSERT_ASCENDING || pass % 8 == 0 ? w.in_order : w.shuffles[pass % w.shuffles.size()];
        p.clear();
        uint64_t t0 = now_ns();
        for (uint32_t i : order)
            p.insert(i);
        t += now_ns() - t0;
    }
    return double(t) / double(w.n * w.passes);
}

double run_variant(int v, const Workload &w, Op op)
{
    switch (v) {
    case V_CMOV: return run<Kovra<false>>(w, op);
    case V_BRANCH: return run<Kovra<true>>(w, op);
    case V_BOOST: return run<Boost>(w, op);
    default: return run<Bsd>(w, op);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t k = v.size();
    return k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<size_t> sizes{1000, 1000000, 10000000};
    int reps = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--reps") == 0) {
            reps = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            for (const char *s = argv[i + 1]; *s;) {
                char *end;
                sizes.push_back(strtoull(s, &end, 10));
                s = *end == ',' ? end + 1 : end;
                if (*end != ',' && *end != 0)
                    break;
            }
        } else {
            fprintf(stderr, "usage: kovra_frontier [--sizes N,...] [--reps R]\n");
            return 2;
        }
    }
    if (reps < 1 || sizes.empty())
        return 2;
    printf("| workload | N | cmov | branch | boost | bsd |\n|---|---:|---:|---:|---:|---:|\n");
    for (size_t n : sizes) {
        Workload w = make_workload(n);
        for (int op = 0; op < OP_COUNT; ++op) {
            std::vector<double> ns[VARIANT_COUNT];
            for (int r = 0; r < reps; ++r)
                for (int k = 0; k < VARIANT_COUNT; ++k) {
                    int v = (k + r) % VARIANT_COUNT;
                    ns[v].push_back(run_variant(v, w, Op(op)));
                }
            printf("| %s | %zu |", op_names[op], n);
            for (int v = 0; v < VARIANT_COUNT; ++v) {
                std::vector<double> ratio;
                for (int r = 0; r < reps; ++r)
                    ratio.push_back(ns[v][r] / ns[V_CMOV][r]);
                if (v == V_CMOV)
                    printf(" %.1f |", median(ns[v]));
                else
                    printf(" %.1f (%.2fx) |", median(ns[v]), median(ratio));
            }
            printf("\n");
            fflush(stdout);
        }
    }
    return 0;
}
