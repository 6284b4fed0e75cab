// SPDX-License-Identifier: MIT
// kovra_frontier - the library's descent, which turns by a conditional
// move, against the same descent turning by a branch, on random and on
// predictable keys, beside Boost.Intrusive and BSD sys/tree.h with their
// comparators inlined.  bench/README.md says what each column is and how to
// read the table.
//
//   kovra_frontier [--sizes N,...] [--reps R] [--ops-target K] [--orders K]
#include "redblack_platform.h"

#include "peers.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <type_traits>
#include <vector>

using namespace kovra::detail;
using bench::Workload;

// The comparator through a pointer the compiler cannot see through, as
// every caller's is.
kovra_redblack_compare_fn volatile g_compare = kovra_bench_compare_u64;

void redblack_assert_fail(redblack_check_id id)
{
    const redblack_check_row &row = redblack_checks[id];
    fprintf(stderr, "kovra_frontier: check failed: %s:%u: %s\n", row.function, row.line,
            row.expression);
    abort();
}

namespace {

// The turn taken by a branch.  Each arm passes its link through an empty
// volatile asm, which keeps compilers from merging the two arms back into a
// conditional move.
struct TurnByBranch {
    static node_t *child(const node_t *node, bool right)
    {
        node_t *next;
        if (right) {
            next = node->rb_right;
            __asm__ volatile("" : "+r"(next));
        } else {
            next = node->rb_left;
            __asm__ volatile("" : "+r"(next));
        }
        return next;
    }
};

// ---------------------------------------------------------------------------
// Variants: ours in both shapes, built on the node algorithms directly, and
// the inlined peers of peers.hpp.
// ---------------------------------------------------------------------------

template <bool Branching> struct Kovra : bench::Records<bench::KovraRec> {
    static constexpr const char *name = Branching ? "branch" : "cmov";
    root_t root;
    explicit Kovra(const Workload &w) : Records(w) { clear(); }
    void clear()
    {
        root.root = &root.nil;
        root.key_offset = 0;
        root.key_is_ptr = 0;
        root.allow_dups = 0;
        rb_node_reset(&root, &root.nil);
    }
    // Both shapes are the library's own insertion and lookup, the turn the
    // only difference.
    using Turn = std::conditional_t<Branching, TurnByBranch, rb_pick_by_data>;
    [[gnu::noinline]] void insert(uint32_t i)
    {
        node_t *node = &recs[i].node;
        rb_insert<Turn>(&root, node, rb_c_sign<false>{g_compare, rb_key<false>(node, 0), 0});
    }
    [[gnu::noinline]] bool find(uint64_t q)
    {
        return rb_search<false, Turn>(&root, rb_c_sign<false>{g_compare, &q, 0}) != nullptr;
    }
};

// ---------------------------------------------------------------------------
// Workloads
// ---------------------------------------------------------------------------

enum Op { INSERT_RANDOM, INSERT_ASCENDING, FIND_RANDOM, FIND_SORTED, OP_COUNT };
const char *const op_names[OP_COUNT] = {"insert random", "insert ascending", "find random",
                                        "find sorted"};

// ns per operation of one run of `op` on a fresh peer, on rounds of its own
// (common.h): the random insert lays the keys afresh over the records for
// every pass, and every run of a lookup draws its queries afresh.
template <class P> double run(Workload &w, Op op)
{
    P p(w);
    if (op == FIND_RANDOM || op == FIND_SORTED) {
        for (uint32_t i : w.memory_order())
            p.insert(i);
        std::span<const uint64_t> q =
            w.next_queries(op == FIND_RANDOM ? BENCH_PRESENT : BENCH_PRESENT_SORTED);
        size_t hits = 0;
        uint64_t t0 = bench_now_ns();
        for (uint64_t k : q)
            hits += p.find(k);
        uint64_t t = bench_now_ns() - t0;
        if (hits != q.size()) {
            fprintf(stderr, "kovra_frontier: %s found %zu of %zu present keys\n", P::name, hits,
                    q.size());
            exit(1);
        }
        return double(t) / double(q.size());
    }
    if (op == INSERT_ASCENDING)
        p.use_keys(w.sorted_keys);
    uint64_t t = 0;
    for (size_t pass = 0; pass < w.passes; ++pass) {
        p.clear();
        if (op == INSERT_RANDOM)
            p.use_keys(w.next_layout());
        uint64_t t0 = bench_now_ns();
        for (uint32_t i : w.memory_order())
            p.insert(i);
        t += bench_now_ns() - t0;
    }
    return double(t) / double(w.n * w.passes);
}

// One column each; the first is the one every ratio is to.
struct Variant {
    const char *name;
    double (*run)(Workload &, Op);
};
template <class P> constexpr Variant variant() { return {P::name, run<P>}; }
constexpr Variant variants[] = {variant<Kovra<false>>(), variant<Kovra<true>>(),
                                variant<bench::BoostDefault>(), variant<bench::BsdPeer>()};
constexpr size_t VARIANT_COUNT = std::size(variants);

} // namespace

int main(int argc, char **argv)
{
    bench_sizes sizes = {3, {1000, 1000000, 10000000}};
    size_t reps = 5, queries = size_t{1} << 19, orders = 0;
    const bench_option options[] = {
        {"--sizes", BENCH_OPTION_SIZES, &sizes},
        {"--reps", BENCH_OPTION_COUNT, &reps},
        {"--ops-target", BENCH_OPTION_COUNT, &queries},
        {"--orders", BENCH_OPTION_COUNT, &orders}, // 0: fresh every round; K: cycle through K
    };
    if (bench_parse_options("kovra_frontier", argc, argv, 1, options, std::size(options)) != 0 ||
        reps < 1 || queries < 1) {
        fprintf(stderr, "usage: kovra_frontier [--sizes N,...] [--reps R] [--ops-target K] [--orders K]\n");
        return 2;
    }
    printf("| workload | N |");
    for (const Variant &v : variants)
        printf(" %s |", v.name);
    printf("\n|---|---:|");
    for (size_t v = 0; v < VARIANT_COUNT; ++v)
        printf("---:|");
    printf("\n");
    for (size_t s = 0; s < sizes.count; ++s) {
        Workload w(sizes.n[s], queries, orders);
        char count[32];
        bench_count_text(w.n, count);
        for (int op = 0; op < OP_COUNT; ++op) {
            std::vector<double> ns[VARIANT_COUNT];
            for (size_t r = 0; r < reps; ++r)
                for (size_t k = 0; k < VARIANT_COUNT; ++k) {
                    size_t v = (k + r) % VARIANT_COUNT;
                    ns[v].push_back(variants[v].run(w, Op(op)));
                }
            printf("| %s | %s |", op_names[op], count);
            for (size_t v = 0; v < VARIANT_COUNT; ++v) {
                std::vector<double> ratio;
                for (size_t r = 0; r < reps; ++r)
                    ratio.push_back(ns[v][r] / ns[0][r]);
                std::vector<double> own = ns[v];
                double median = bench_median(own.data(), own.size());
                if (v == 0)
                    printf(" %.1f |", median);
                else
                    printf(" %.1f (%.2fx) |", median, bench_median(ratio.data(), ratio.size()));
            }
            printf("\n");
            fflush(stdout);
        }
    }
    return 0;
}
