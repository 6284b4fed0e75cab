// SPDX-License-Identifier: MIT
// kovra_order - augmented trees: order statistics against libstdc++'s
// policy-based tree, and interval overlap queries against a linear scan and
// a sorted vector of intervals.
//
//     taskset -c 12 build-bench/bench/kovra_order [--reps R] [N ...]
//
// Order statistics, for each N (default 1,000, 1,000,000 and 10,000,000):
// insert, erase (by record, and by key), nth and rank, ns per operation,
// the median of R runs (default 5), for three trees over the workload of
// common.h (the same keys, insert layouts and erase orders as kovra_bench):
//   kovra++      the plain C++ face (insert and erase only: it has no nth)
//   kovra++ os   the face augmented with kovra::subtree_size (8 bytes more
//                per record)
//   pbds         __gnu_pbds::tree<uint64_t, null_type, less, rb_tree_tag,
//                tree_order_statistics_node_update>, a node allocated per
//                key (find_by_order, order_of_key); its erase takes the key,
//                and is in both erase rows
// nth asks for random positions; rank for the position of random present
// records (ours takes the record, pbds its key).  Where N is small each
// insert and erase is repeated over 2^19 / N passes.
//
// Intervals, at 1,000,000 records [lo, lo + len), lo the workload's keys,
// len uniform below 4 gaps (a gap is 2^64 / N, so a point lies in two
// intervals on average): every record overlapping a query [q, q + width),
// for short queries (width one gap) and long ones (1,000 gaps), ns per
// query, against
//   scan         every interval of an array tested (fewer queries)
//   sorted       a vector sorted by lo: from the first lo not below
//                q - (the longest len), every lo below q + width tested.
// Each answer set's count and key sum are compared across the three.
#include "common.h"

#include <kovra_redblack.hpp>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

struct plain_rec {
    kovra_redblack_node_t node;
    uint64_t key;
};
struct os_rec {
    kovra_redblack_node_t node;
    uint64_t key;
    uint64_t size;
};
struct iv_rec {
    kovra_redblack_node_t node;
    uint64_t lo, hi, max_hi;
};
using plain_tree = kovra::rbtree<plain_rec, &plain_rec::node, &plain_rec::key>;
using os_tree = kovra::rbtree<os_rec, &os_rec::node, &os_rec::key, std::less<>,
                              kovra::unique_keys, kovra::linear_size,
                              kovra::subtree_size<&os_rec::size>>;
using iv_tree = kovra::rbtree<iv_rec, &iv_rec::node, &iv_rec::lo, std::less<>, kovra::allow_dups,
                              kovra::linear_size,
                              kovra::interval_max_hi<&iv_rec::lo, &iv_rec::hi, &iv_rec::max_hi>>;
using pbds_tree =
    __gnu_pbds::tree<uint64_t, __gnu_pbds::null_type, std::less<uint64_t>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>;

constexpr size_t kQueries = size_t{1} << 19;
uint64_t g_sink; // keeps answers alive

// The workload's random numbers outside the timed regions.
std::mt19937_64 g_rng(12);

// kQueries positions 0 to n - 1 at random, drawn afresh for each peer.
std::vector<size_t> random_positions(size_t n)
{
    std::vector<size_t> ks(kQueries);
    for (size_t &k : ks)
        k = size_t(g_rng() % n);
    return ks;
}

double per_op(uint64_t ns, size_t ops) { return double(ns) / double(ops); }

struct order_result {
    double insert = 0, erase = 0, erase_key = 0, nth = 0, rank = 0;
};

template <class Tree, class Rec> struct ours {
    std::vector<Rec> recs;
    Tree tree;
    explicit ours(size_t n) : recs(n) {}
    void fill(const uint64_t *layout)
    {
        for (size_t i = 0; i < recs.size(); ++i)
            recs[i].key = layout[i];
        for (Rec &r : recs)
            tree.insert(r);
    }
};

template <class Tree, class Rec> order_result run_ours(bench_workload &w, size_t passes, bool nth)
{
    order_result r;
    ours<Tree, Rec> t(w.n);
    uint64_t ns = 0;
    for (size_t p = 0; p < passes; ++p) {
        const uint64_t *layout = bench_next_layout(&w);
        for (size_t i = 0; i < w.n; ++i)
            t.recs[i].key = layout[i];
        const uint64_t t0 = bench_now_ns();
        for (Rec &x : t.recs)
            t.tree.insert(x);
        ns += bench_now_ns() - t0;
        if (p + 1 < passes)
            t.tree.clear();
    }
    r.insert = per_op(ns, passes * w.n);
    if constexpr (Tree::augmented) {
        if (nth) {
            const std::vector<size_t> ks = random_positions(w.n);
            uint64_t sum = 0;
            uint64_t t0 = bench_now_ns();
            for (size_t k : ks)
                sum += t.tree.nth(k)->key;
            r.nth = per_op(bench_now_ns() - t0, ks.size());
            std::vector<const Rec *> at(kQueries);
            for (const Rec *&x : at)
                x = &t.recs[g_rng() % w.n];
            t0 = bench_now_ns();
            for (const Rec *x : at)
                sum += t.tree.rank(*x);
            r.rank = per_op(bench_now_ns() - t0, at.size());
            g_sink += sum;
        }
    }
    // Each pass empties a full tree in a fresh order: the one the insertions left, or one
    // filled again after the last pass emptied it.
    auto erase_all = [&](auto erase_one) {
        uint64_t total = 0;
        for (size_t p = 0; p < passes; ++p) {
            if (t.tree.empty())
                for (Rec &x : t.recs)
                    t.tree.insert(x);
            const uint32_t *order = bench_next_erase_order(&w);
            const uint64_t t0 = bench_now_ns();
            for (size_t i = 0; i < w.n; ++i)
                erase_one(t.recs[order[i]]);
            total += bench_now_ns() - t0;
        }
        return per_op(total, passes * w.n);
    };
    r.erase = erase_all([&](Rec &x) { t.tree.erase(x); });
    r.erase_key = erase_all([&](Rec &x) { t.tree.erase(x.key); });
    return r;
}

order_result run_pbds(bench_workload &w, size_t passes)
{
    order_result r;
    pbds_tree t;
    uint64_t ns = 0;
    std::vector<uint64_t> keys(w.n);
    for (size_t p = 0; p < passes; ++p) {
        const uint64_t *layout = bench_next_layout(&w);
        std::copy(layout, layout + w.n, keys.begin());
        const uint64_t t0 = bench_now_ns();
        for (uint64_t k : keys)
            t.insert(k);
        ns += bench_now_ns() - t0;
        if (p + 1 < passes)
            t.clear();
    }
    r.insert = per_op(ns, passes * w.n);
    const std::vector<size_t> ks = random_positions(w.n);
    uint64_t sum = 0;
    uint64_t t0 = bench_now_ns();
    for (size_t k : ks)
        sum += *t.find_by_order(k);
    r.nth = per_op(bench_now_ns() - t0, ks.size());
    std::vector<uint64_t> qs(kQueries);
    for (uint64_t &q : qs)
        q = keys[g_rng() % w.n];
    t0 = bench_now_ns();
    for (uint64_t q : qs)
        sum += t.order_of_key(q);
    r.rank = per_op(bench_now_ns() - t0, qs.size());
    g_sink += sum;
    ns = 0;
    for (size_t p = 0; p < passes; ++p) {
        if (p > 0)
            for (uint64_t k : keys)
                t.insert(k);
        const uint32_t *order = bench_next_erase_order(&w);
        t0 = bench_now_ns();
        for (size_t i = 0; i < w.n; ++i)
            t.erase(keys[order[i]]);
        ns += bench_now_ns() - t0;
    }
    r.erase = r.erase_key = per_op(ns, passes * w.n);
    return r;
}

double median_of(std::vector<double> v) { return bench_median(v.data(), v.size()); }

void order_statistics(size_t n, int reps)
{
    bench_workload w;
    if (bench_workload_make(&w, n, kQueries, 0) != 0) {
        std::fprintf(stderr, "kovra_order: no memory for %zu records\n", n);
        std::exit(2);
    }
    const size_t passes = std::max<size_t>(1, kQueries / n);
    std::vector<order_result> plain, os, pb;
    for (int i = 0; i < reps; ++i) {
        plain.push_back(run_ours<plain_tree, plain_rec>(w, passes, false));
        os.push_back(run_ours<os_tree, os_rec>(w, passes, true));
        pb.push_back(run_pbds(w, passes));
    }
    bench_workload_free(&w);
    auto med = [](const std::vector<order_result> &v, double order_result::*f) {
        std::vector<double> x;
        for (const order_result &r : v)
            x.push_back(r.*f);
        return median_of(x);
    };
    char buf[32];
    std::printf("\n### Order statistics, N = %s (ns per operation, median of %d)\n\n",
                bench_count_text(n, buf), reps);
    std::printf("| operation | kovra++ | kovra++ os | pbds | os / pbds | os / kovra++ |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    const struct {
        const char *name;
        double order_result::*f;
        bool plain;
    } ops[] = {{"insert", &order_result::insert, true},
               {"erase", &order_result::erase, true},
               {"erase by key", &order_result::erase_key, true},
               {"nth", &order_result::nth, false},
               {"rank", &order_result::rank, false}};
    for (const auto &op : ops) {
        const double a = med(plain, op.f), b = med(os, op.f), c = med(pb, op.f);
        if (op.plain)
            std::printf("| %s | %.1f | %.1f | %.1f | %.2f | %.2f |\n", op.name, a, b, c, b / c,
                        b / a);
        else
            std::printf("| %s | – | %.1f | %.1f | %.2f | – |\n", op.name, b, c, b / c);
    }
}

struct interval {
    uint64_t lo, hi;
};

void intervals(size_t n, int reps)
{
    bench_workload w;
    if (bench_workload_make(&w, n, 1, 0) != 0)
        std::exit(2);
    const uint64_t gap = ~uint64_t{0} / n;
    std::vector<iv_rec> recs(n);
    std::vector<interval> flat(n);
    uint64_t longest = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t lo = w.keys[i], len = g_rng() % (4 * gap);
        const uint64_t hi = lo + len < lo ? ~uint64_t{0} : lo + len;
        recs[i].lo = lo;
        recs[i].hi = hi;
        flat[i] = {lo, hi};
        longest = std::max(longest, hi - lo);
    }
    bench_workload_free(&w);
    iv_tree tree;
    for (iv_rec &r : recs)
        tree.insert(r);
    std::vector<interval> sorted = flat;
    std::sort(sorted.begin(), sorted.end(),
              [](const interval &a, const interval &b) { return a.lo < b.lo; });
    char buf[32];
    std::printf("\n### Interval overlap visit, N = %s (ns per query, median of %d)\n\n",
                bench_count_text(n, buf), reps);
    std::printf("| query width | answers per query | kovra++ intervals | sorted vector | linear "
                "scan |\n|---|---:|---:|---:|---:|\n");
    for (uint64_t width : {gap, 1000 * gap}) {
        std::vector<double> t_tree, t_sorted, t_scan;
        double answers = 0;
        for (int rep = 0; rep < reps; ++rep) {
            const size_t nq = 1 << 16, nscan = 64;
            std::vector<uint64_t> qs(nq);
            for (uint64_t &q : qs)
                q = g_rng() % (~uint64_t{0} - width);
            uint64_t c_tree = 0, s_tree = 0, c_sorted = 0, s_sorted = 0, c_scan = 0, s_scan = 0;
            uint64_t t0 = bench_now_ns();
            for (uint64_t q : qs)
                tree.for_each_overlap(q, q + width, [&](const iv_rec &r) {
                    ++c_tree;
                    s_tree += r.lo;
                });
            t_tree.push_back(per_op(bench_now_ns() - t0, nq));
            t0 = bench_now_ns();
            for (uint64_t q : qs) {
                const uint64_t from = q > longest ? q - longest : 0, to = q + width;
                auto it = std::lower_bound(
                    sorted.begin(), sorted.end(), from,
                    [](const interval &a, uint64_t v) { return a.lo < v; });
                for (; it != sorted.end() && it->lo < to; ++it)
                    if (q < it->hi && it->lo < it->hi) {
                        ++c_sorted;
                        s_sorted += it->lo;
                    }
            }
            t_sorted.push_back(per_op(bench_now_ns() - t0, nq));
            // The first nscan queries of the same sequence.
            uint64_t c_tree_part = 0, s_tree_part = 0;
            for (size_t i = 0; i < nscan; ++i)
                tree.for_each_overlap(qs[i], qs[i] + width, [&](const iv_rec &r) {
                    ++c_tree_part;
                    s_tree_part += r.lo;
                });
            t0 = bench_now_ns();
            for (size_t i = 0; i < nscan; ++i) {
                const uint64_t q = qs[i], to = q + width;
                for (const interval &iv : flat)
                    if (iv.lo < to && q < iv.hi && iv.lo < iv.hi) {
                        ++c_scan;
                        s_scan += iv.lo;
                    }
            }
            t_scan.push_back(per_op(bench_now_ns() - t0, nscan));
            if (c_tree != c_sorted || s_tree != s_sorted || c_tree_part != c_scan ||
                s_tree_part != s_scan) {
                std::fprintf(stderr, "kovra_order: the overlap answers differ\n");
                std::exit(1);
            }
            answers = double(c_tree) / double(nq);
        }
        std::printf("| %s gap%s | %.1f | %.0f | %.0f | %.0f |\n", width == gap ? "1" : "1,000",
                    width == gap ? "" : "s", answers, median_of(t_tree), median_of(t_sorted),
                    median_of(t_scan));
    }
}

} // namespace

int main(int argc, char **argv)
{
    int reps = 5;
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(size_t(std::strtoull(argv[i], nullptr, 10)));
    }
    if (sizes.empty())
        sizes = {1000, 1000000, 10000000};
    for (size_t n : sizes)
        if (n > 0)
            order_statistics(n, reps);
    intervals(1000000, reps);
    return g_sink == 42 ? 3 : 0;
}
