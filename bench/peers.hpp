// SPDX-License-Identifier: MIT
// peers.hpp - the workload as C++ sees it, and the ordered containers that
// the benchmarks measure, each behind the same small interface.
//
// A peer P offers
//   P(w)                 its records hold the workload's keys; the tree is empty
//   use_keys(keys)       record i takes keys[i]; only while no record is in the tree
//   clear()              empties the tree (never timed)
//   insert(i), erase(i)  record i; erase names the record's node, not its key
//   find(q)              whether q is present
//   floor(q)             the greatest key <= q, successor(q) the least key > q,
//                        NONE when there is none
//   iterate()            the sum of the keys, stepping from node to node
//   walk()               the same through the peer's own visit, where it has one
//   bytes_per_record()   its record's size; 0 when it allocates nodes of its
//                        own, whose size the harness measures
// and, where the peer has them (the harness asks with `requires`), three
// ways to fill an empty tree with records whose keys ascend in index order:
//   push_back(i)         record i after the last one, no descent
//   insert_end_hint(i)   record i inserted with the end as its hint
//   build_sorted()       every record at once, from the records in order
// and, where it has batched lookups, two of a whole sequence of queries:
//   find_many(qs)        how many of qs are present
//   floor_many(qs)       the sum of floor(q) over qs (NONE counting as ~0)
// and, for the tables: `name`, `description`, and `allocates` (whether its
// timed operations may allocate).  `is_tree` is false for the sorted
// vector, which offers only the lookups.
//
// Intrusive peers keep their records in one preallocated array (Records),
// all of RECORD_SIZE bytes, so that no timed operation of theirs allocates.
#ifndef KOVRA_BENCH_PEERS_HPP
#define KOVRA_BENCH_PEERS_HPP

#include "common.h"
#include "compare.h"
#include "kovra_redblack.h"
#include "kovra_redblack.hpp"

#include <boost/intrusive/set.hpp>
#include <bsd/sys/tree.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <span>
#include <vector>

namespace bench {

// The workload of common.h, owned, with its arrays as spans.  Drawing a
// round rewrites that kind's buffer, so a span stays valid only until the
// next round of its kind.
struct Workload : bench_workload {
    Workload(size_t records, size_t query_count, size_t order_count)
    {
        if (bench_workload_make(this, records, query_count, order_count) != 0) {
            fprintf(stderr, "bench: no memory for a workload of %zu records\n", records);
            exit(2);
        }
    }
    ~Workload() { bench_workload_free(this); }
    Workload(const Workload &) = delete;
    Workload &operator=(const Workload &) = delete;

    const uint64_t *next_layout() { return bench_next_layout(this); }
    std::span<const uint32_t> next_erase_order() { return {bench_next_erase_order(this), n}; }
    std::span<const uint64_t> next_queries(bench_queries kind)
    {
        return {bench_next_queries(this, kind), queries};
    }
    std::span<const uint32_t> memory_order() const { return {in_order, n}; }
};

constexpr uint64_t NONE = ~uint64_t{0}; // no floor, no successor
constexpr size_t RECORD_SIZE = 40;       // every intrusive peer's record

// An intrusive peer's records: one preallocated array, record i holding
// key i of the workload (or of use_keys).
template <class Rec> struct Records {
    static_assert(sizeof(Rec) == RECORD_SIZE);
    static constexpr bool allocates = false, is_tree = true;
    std::vector<Rec> recs;

    explicit Records(const Workload &w) : recs(w.n) { use_keys(w.keys); }
    void use_keys(const uint64_t *keys)
    {
        for (size_t i = 0; i < recs.size(); ++i)
            recs[i].key = keys[i];
    }
    size_t bytes_per_record() const { return sizeof(Rec); }
};

// Our record: the node header, then the key area with the key at offset 0.
struct KovraRec {
    kovra_redblack_node_t node;
    uint64_t key;
};

// Ours, through the exported functions, with the comparator called through
// its pointer as every caller's is.
struct KovraPeer : Records<KovraRec> {
    static constexpr const char *name = "kovra";
    static constexpr const char *description = "ours (C calls, comparator by pointer)";
    kovra_redblack_root_t root;
    static uint64_t key_of(const kovra_redblack_node_t *n)
    {
        return reinterpret_cast<const KovraRec *>(n)->key;
    }

    explicit KovraPeer(const Workload &w) : Records(w) { clear(); }
    void clear() { kovra_redblack_root_init(&root, 0, 0, 0); }
    void insert(uint32_t i) { kovra_redblack_add(&root, &recs[i].node, kovra_bench_compare_u64); }
    bool find(uint64_t q)
    {
        return kovra_redblack_get(&root, &q, kovra_bench_compare_u64) != nullptr;
    }
    uint64_t floor(uint64_t q)
    {
        kovra_redblack_node_t *n = kovra_redblack_get_leq(&root, &q, kovra_bench_compare_u64);
        return n ? key_of(n) : NONE;
    }
    uint64_t successor(uint64_t q)
    {
        kovra_redblack_node_t *n = kovra_redblack_getnext(&root, &q, 0, kovra_bench_compare_u64);
        return n ? key_of(n) : NONE;
    }
    // The queries lie in one array: the strided forms take them in place.
    template <bool Leq> uint64_t many(std::span<const uint64_t> qs)
    {
        kovra_redblack_node_t *out[256];
        uint64_t acc = 0;
        for (size_t at = 0; at < qs.size(); at += std::size(out)) {
            const size_t m = std::min(std::size(out), qs.size() - at);
            if constexpr (Leq)
                kovra_redblack_get_leq_many_strided(&root, qs.data() + at, sizeof(uint64_t), m,
                                                    kovra_bench_compare_u64, out);
            else
                kovra_redblack_get_many_strided(&root, qs.data() + at, sizeof(uint64_t), m,
                                                kovra_bench_compare_u64, out);
            for (size_t i = 0; i < m; ++i)
                acc += Leq ? (out[i] ? key_of(out[i]) : NONE) : out[i] != nullptr;
        }
        return acc;
    }
    uint64_t find_many(std::span<const uint64_t> qs) { return many<false>(qs); }
    uint64_t floor_many(std::span<const uint64_t> qs) { return many<true>(qs); }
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

// Ours through the C++ face: the node algorithms inline in this program,
// the comparator an inlined `<`, as a C++ user writes it.  Same records as
// the C calls' peer.
struct KovraCxxPeer : Records<KovraRec> {
    static constexpr const char *name = "kovra++";
    static constexpr const char *description = "ours (C++ face, comparator inlined)";
    struct Less {
        bool operator()(uint64_t a, uint64_t b) const { return a < b; }
    };
    using Tree = kovra::rbtree<KovraRec, &KovraRec::node, &KovraRec::key, Less>;
    Tree tree;

    explicit KovraCxxPeer(const Workload &w) : Records(w) {}
    void clear() { tree.clear(); }
    void insert(uint32_t i) { tree.insert(recs[i]); }
    bool find(uint64_t q) { return tree.find(q) != tree.end(); }
    uint64_t floor(uint64_t q)
    {
        auto it = tree.floor(q);
        return it == tree.end() ? NONE : it->key;
    }
    uint64_t successor(uint64_t q)
    {
        auto it = tree.upper_bound(q);
        return it == tree.end() ? NONE : it->key;
    }
    uint64_t find_many(std::span<const uint64_t> qs)
    {
        uint64_t acc = 0;
        tree.find_each(qs.begin(), qs.end(),
                       [&](uint64_t, Tree::iterator it) { acc += it != tree.end(); });
        return acc;
    }
    uint64_t floor_many(std::span<const uint64_t> qs)
    {
        uint64_t acc = 0;
        tree.floor_each(qs.begin(), qs.end(), [&](uint64_t, Tree::iterator it) {
            acc += it == tree.end() ? NONE : it->key;
        });
        return acc;
    }
    uint64_t iterate()
    {
        uint64_t sum = 0;
        for (const KovraRec &r : tree)
            sum += r.key;
        return sum;
    }
    uint64_t walk()
    {
        uint64_t sum = 0;
        tree.for_each([&sum](const KovraRec &r) { sum += r.key; });
        return sum;
    }
    void erase(uint32_t i) { tree.erase(recs[i]); }
    void push_back(uint32_t i) { tree.push_back(recs[i]); }
    void insert_end_hint(uint32_t i) { tree.insert(tree.cend(), recs[i]); }
    void build_sorted() { tree.build_sorted(recs.begin(), recs.end()); }
};

// Boost.Intrusive multiset, comparator inlined; Hook picks the node layout.
template <size_t Bytes> struct Pad {
    char bytes[Bytes];
};
template <> struct Pad<0> {};

template <class Hook> struct BoostRec : Hook {
    uint64_t key;
    [[no_unique_address]] Pad<RECORD_SIZE - sizeof(Hook) - sizeof(uint64_t)> pad;
};

template <class Hook> struct BoostPeer : Records<BoostRec<Hook>> {
    using Rec = BoostRec<Hook>;
    struct Less {
        bool operator()(const Rec &a, const Rec &b) const { return a.key < b.key; }
        bool operator()(uint64_t a, const Rec &b) const { return a < b.key; }
        bool operator()(const Rec &a, uint64_t b) const { return a.key < b; }
    };
    using Set = boost::intrusive::multiset<Rec, boost::intrusive::compare<Less>>;
    using Records<Rec>::recs;
    Set set;

    explicit BoostPeer(const Workload &w) : Records<Rec>(w) {}
    ~BoostPeer() { set.clear(); }
    void clear() { set.clear(); }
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
    uint64_t walk() { return iterate(); } // no visit of its own: the iterator loop
    void erase(uint32_t i) { set.erase(set.iterator_to(recs[i])); }
    void push_back(uint32_t i) { set.push_back(recs[i]); }
    void insert_end_hint(uint32_t i) { set.insert(set.cend(), recs[i]); }
};

struct BoostDefault : BoostPeer<boost::intrusive::set_base_hook<>> {
    using BoostPeer::BoostPeer;
    static constexpr const char *name = "boost";
    static constexpr const char *description = "Boost.Intrusive multiset, default hook";
};
struct BoostSmall
    : BoostPeer<boost::intrusive::set_base_hook<boost::intrusive::optimize_size<true>>> {
    using BoostPeer::BoostPeer;
    static constexpr const char *name = "boost-os";
    static constexpr const char *description = "Boost.Intrusive multiset, optimize_size hook";
};

// BSD sys/tree.h, comparator inlined by the generated functions.
struct BsdRec {
    RB_ENTRY(BsdRec) link;
    uint64_t key;
};
inline int bsd_cmp(BsdRec *a, BsdRec *b) { return bench_order_u64(a->key, b->key); }
RB_HEAD(BsdTree, BsdRec);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
RB_GENERATE_INTERNAL(BsdTree, BsdRec, link, bsd_cmp, [[maybe_unused]] static)
#pragma GCC diagnostic pop

struct BsdPeer : Records<BsdRec> {
    static constexpr const char *name = "bsd";
    static constexpr const char *description = "BSD sys/tree.h RB_*";
    BsdTree head;

    explicit BsdPeer(const Workload &w) : Records(w) { clear(); }
    void clear() { RB_INIT(&head); }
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
    static constexpr const char *name = "std::multiset";
    static constexpr const char *description = "std::multiset<uint64_t>";
    static constexpr bool allocates = true, is_tree = true;
    using Set = std::multiset<uint64_t>;
    const uint64_t *keys; // key of record i
    Set set;
    std::vector<Set::iterator> its;

    explicit MultisetPeer(const Workload &w) : keys(w.keys), its(w.n) {}
    void use_keys(const uint64_t *k) { keys = k; }
    void clear() { set.clear(); }
    size_t bytes_per_record() const { return 0; }
    void insert(uint32_t i) { its[i] = set.insert(keys[i]); }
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
    void insert_end_hint(uint32_t i) { its[i] = set.emplace_hint(set.cend(), keys[i]); }
};

// GLib GTree (AVL, allocating, comparator through a pointer).  The key is
// held in the node's own key word, so comparisons read no record.
inline gint gtree_cmp(gconstpointer a, gconstpointer b)
{
    return bench_order_u64(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
}

struct GTreePeer {
    static constexpr const char *name = "GTree";
    static constexpr const char *description = "GLib GTree";
    static constexpr bool allocates = true, is_tree = true;
    const uint64_t *keys; // key of record i
    GTree *tree;
    static gpointer as_ptr(uint64_t k) { return reinterpret_cast<gpointer>(uintptr_t(k)); }
    static uint64_t key_of(GTreeNode *n) { return uintptr_t(g_tree_node_key(n)); }

    explicit GTreePeer(const Workload &w) : keys(w.keys), tree(g_tree_new(gtree_cmp)) {}
    ~GTreePeer() { g_tree_destroy(tree); }
    GTreePeer(const GTreePeer &) = delete;
    GTreePeer &operator=(const GTreePeer &) = delete;
    void use_keys(const uint64_t *k) { keys = k; }
    void clear() { g_tree_remove_all(tree); }
    size_t bytes_per_record() const { return 0; }
    void insert(uint32_t i) { g_tree_insert(tree, as_ptr(keys[i]), as_ptr(keys[i])); }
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
    void erase(uint32_t i) { g_tree_remove(tree, as_ptr(keys[i])); } // no erase by node
};

// The lookup floor: binary search over the sorted keys.
struct VectorPeer {
    static constexpr const char *name = "sorted vector";
    static constexpr const char *description =
        "std::lower_bound on a sorted std::vector; batched: 16 binary searches interleaved";
    static constexpr bool allocates = false, is_tree = false;
    std::vector<uint64_t> v;
    explicit VectorPeer(const Workload &w) : v(w.sorted_keys, w.sorted_keys + w.n) {}
    size_t bytes_per_record() const { return sizeof(uint64_t); }
    bool find(uint64_t q) const
    {
        auto it = std::lower_bound(v.begin(), v.end(), q);
        return it != v.end() && *it == q;
    }
    uint64_t floor(uint64_t q) const
    {
        auto it = std::upper_bound(v.begin(), v.end(), q);
        return it == v.begin() ? NONE : *std::prev(it);
    }
    uint64_t successor(uint64_t q) const
    {
        auto it = std::upper_bound(v.begin(), v.end(), q);
        return it == v.end() ? NONE : *it;
    }
    // Batched: 16 binary searches in lockstep, each probe prefetched one
    // round ahead, so that their misses overlap as the trees' do.  All
    // lanes halve the same length, so they step together to the end.
    // Upper: the first key above q (else the first not below it).
    template <bool Upper> void bounds16(const uint64_t *qs, size_t m, size_t *at) const
    {
        const uint64_t *base[16];
        for (size_t j = 0; j < m; ++j)
            base[j] = v.data();
        size_t len = v.size();
        while (len > 1) {
            const size_t half = len / 2, next = (len - half) / 2;
            for (size_t j = 0; j < m; ++j) {
                const bool on = Upper ? base[j][half] <= qs[j] : base[j][half] < qs[j];
                base[j] = on ? base[j] + half : base[j];
                __builtin_prefetch(base[j] + next);
            }
            len -= half;
        }
        for (size_t j = 0; j < m; ++j)
            at[j] = size_t(base[j] - v.data()) +
                    (len != 0 && (Upper ? *base[j] <= qs[j] : *base[j] < qs[j]));
    }
    template <bool Floor> uint64_t many(std::span<const uint64_t> qs) const
    {
        uint64_t acc = 0;
        size_t at[16];
        for (size_t i = 0; i < qs.size(); i += 16) {
            const size_t m = std::min<size_t>(16, qs.size() - i);
            bounds16<Floor>(qs.data() + i, m, at);
            for (size_t j = 0; j < m; ++j)
                acc += Floor ? (at[j] == 0 ? NONE : v[at[j] - 1])
                             : at[j] != v.size() && v[at[j]] == qs[i + j];
        }
        return acc;
    }
    uint64_t find_many(std::span<const uint64_t> qs) const { return many<false>(qs); }
    uint64_t floor_many(std::span<const uint64_t> qs) const { return many<true>(qs); }
};

} // namespace bench

#endif
