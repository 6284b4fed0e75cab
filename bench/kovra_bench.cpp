// SPDX-License-Identifier: MIT
// kovra_bench - this library against the usual ordered containers, side by
// side in one process, on the workload of common.h; bench/run.sh runs it,
// and bench/README.md says how to read its results.
//
// Repetitions are interleaved (each repetition runs every peer once, in a
// rotated order) so that drift of the machine hits all peers alike.
//
// Allocation is counted by interposing malloc and friends in this binary:
// every allocation made during a timed region, by any library, is counted.
// Intrusive peers and the sorted vector must count none; the program fails
// when they do.
#include "peers.hpp"

#include <malloc.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

using namespace bench;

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
// Operations and results
// ---------------------------------------------------------------------------

enum Op {
    INSERT_RANDOM,
    INSERT_ASCENDING,
    PUSH_BACK_ASCENDING,
    INSERT_END_HINT_ASCENDING,
    BUILD_SORTED,
    FIND_PRESENT,
    FIND_ABSENT,
    FLOOR,
    SUCCESSOR,
    FIND_PRESENT_SORTED,
    FIND_ABSENT_SORTED,
    FLOOR_SORTED,
    SUCCESSOR_SORTED,
    FIND_PRESENT_BATCH,
    FIND_ABSENT_BATCH,
    FLOOR_BATCH,
    ITERATE,
    WALK,
    ERASE_RANDOM,
    OP_COUNT
};

const char *const op_names[OP_COUNT] = {"insert random",
                                        "insert ascending",
                                        "push_back ascending",
                                        "insert end hint ascending",
                                        "build sorted",
                                        "find present",
                                        "find absent",
                                        "floor",
                                        "successor",
                                        "find present (sorted)",
                                        "find absent (sorted)",
                                        "floor (sorted)",
                                        "successor (sorted)",
                                        "find present (batched)",
                                        "find absent (batched)",
                                        "floor (batched)",
                                        "iterate (step)",
                                        "walk",
                                        "erase random by node"};

bool g_op_selected[OP_COUNT]; // all, unless --ops says otherwise

// The random insert always runs: it builds the tree of the other operations.
bool op_runs(Op op) { return g_op_selected[op] || op == INSERT_RANDOM; }

struct Cell {
    std::vector<double> ns; // per-op time, one sample per repetition
    uint64_t allocs = 0, ops = 0;
    static inline bool use_min = false; // --stat min: the fastest sample instead
    double median() const
    {
        if (use_min)
            return *std::min_element(ns.begin(), ns.end());
        std::vector<double> s = ns;
        return bench_median(s.data(), s.size());
    }
    double spread() const // half the range, relative to the median
    {
        auto [lo, hi] = std::minmax_element(ns.begin(), ns.end());
        return (*hi - *lo) / 2 / median();
    }
};

constexpr int PEER_ROOM = 16; // rows the peer table may grow to

struct SizeResult {
    size_t n = 0;
    Cell cells[OP_COUNT][PEER_ROOM];
    double bytes[PEER_ROOM] = {};
};

volatile uint64_t g_sink; // keeps every result alive

size_t heap_in_use() { return mallinfo2().uordblks; }

// --count OP: the operation whose timed work runs in counted_region, so
// that callgrind's --toggle-collect='*counted_region*' counts it alone
// (bench/count.sh).  OP_COUNT: none.
Op g_counted = OP_COUNT;

template <class Body> [[gnu::noinline]] void counted_region(Body &body) { body(); }

// Times `body` once per pass after an untimed `setup`, and adds one sample
// (ns per operation) to the peer's cell of op.  The allocation counter is
// read outside the clock calls, which the compiler cannot move code across.
template <class Setup, class Body>
void measure(SizeResult &r, Op op, int id, size_t passes, size_t ops_per_pass, Setup setup,
             Body body)
{
    Cell &cell = r.cells[op][id];
    uint64_t ns = 0, allocs = 0;
    for (size_t p = 0; p < passes; ++p) {
        setup(p);
        uint64_t a0 = g_allocs;
        uint64_t t0 = bench_now_ns();
        if (op == g_counted)
            counted_region(body);
        else
            body();
        uint64_t t1 = bench_now_ns();
        allocs += g_allocs - a0;
        ns += t1 - t0;
    }
    cell.ns.push_back(double(ns) / double(passes * ops_per_pass));
    cell.allocs += allocs;
    cell.ops += passes * ops_per_pass;
}

// Each lookup row is one sequence of queries, drawn afresh for the row:
// floor takes absent keys, successor present ones.
template <class P> void lookups(P &peer, Workload &w, SizeResult &r, int id)
{
    auto run = [&](Op op, bench_queries kind, auto fn) {
        if (!op_runs(op))
            return;
        std::span<const uint64_t> qs;
        measure(r, op, id, 1, w.queries, [&](size_t) { qs = w.next_queries(kind); }, [&] {
            uint64_t acc = 0;
            for (uint64_t q : qs)
                acc += fn(q);
            g_sink = acc;
        });
    };
    auto find = [&](uint64_t q) { return uint64_t(peer.find(q)); };
    auto floor = [&](uint64_t q) { return peer.floor(q); };
    auto succ = [&](uint64_t q) { return peer.successor(q); };
    run(FIND_PRESENT, BENCH_PRESENT, find);
    run(FIND_ABSENT, BENCH_ABSENT, find);
    run(FLOOR, BENCH_ABSENT, floor);
    run(SUCCESSOR, BENCH_PRESENT, succ);
    run(FIND_PRESENT_SORTED, BENCH_PRESENT_SORTED, find);
    run(FIND_ABSENT_SORTED, BENCH_ABSENT_SORTED, find);
    run(FLOOR_SORTED, BENCH_ABSENT_SORTED, floor);
    run(SUCCESSOR_SORTED, BENCH_PRESENT_SORTED, succ);
    // The same random sequences, handed over whole to the peers that look
    // up many keys at once.
    if constexpr (requires(P &p, std::span<const uint64_t> s) { p.find_many(s); }) {
        auto batch = [&](Op op, bench_queries kind, bool floor) {
            if (!op_runs(op))
                return;
            std::span<const uint64_t> qs;
            measure(r, op, id, 1, w.queries, [&](size_t) { qs = w.next_queries(kind); },
                    [&] { g_sink = floor ? peer.floor_many(qs) : peer.find_many(qs); });
        };
        batch(FIND_PRESENT_BATCH, BENCH_PRESENT, false);
        batch(FIND_ABSENT_BATCH, BENCH_ABSENT, false);
        batch(FLOOR_BATCH, BENCH_ABSENT, true);
    }
}

// The ways beyond the plain insert to fill an empty tree with records whose
// keys ascend in memory order; each peer offers those it has.
constexpr Op sorted_fills[] = {PUSH_BACK_ASCENDING, INSERT_END_HINT_ASCENDING, BUILD_SORTED};

template <class P> constexpr bool offers(Op op)
{
    switch (op) {
    case PUSH_BACK_ASCENDING:
        return requires(P &p) { p.push_back(0u); };
    case INSERT_END_HINT_ASCENDING:
        return requires(P &p) { p.insert_end_hint(0u); };
    case BUILD_SORTED:
        return requires(P &p) { p.build_sorted(); };
    default:
        return true;
    }
}

template <class P> void fill_sorted(P &peer, Op op, const Workload &w)
{
    if constexpr (offers<P>(PUSH_BACK_ASCENDING))
        if (op == PUSH_BACK_ASCENDING)
            for (uint32_t i : w.memory_order())
                peer.push_back(i);
    if constexpr (offers<P>(INSERT_END_HINT_ASCENDING))
        if (op == INSERT_END_HINT_ASCENDING)
            for (uint32_t i : w.memory_order())
                peer.insert_end_hint(i);
    if constexpr (offers<P>(BUILD_SORTED))
        if (op == BUILD_SORTED)
            peer.build_sorted();
}

// One repetition of the whole workload on one peer.
template <class P> void run_peer(Workload &w, SizeResult &r, int id, bool first_rep)
{
    if constexpr (!P::is_tree) {
        P peer(w);
        if (first_rep)
            r.bytes[id] = double(peer.bytes_per_record());
        lookups(peer, w, r, id);
    } else {
        size_t n = w.n;
        P peer(w);
        size_t before = heap_in_use(); // after the peer's own tables
        auto insert_all = [&](std::span<const uint32_t> order) {
            for (uint32_t i : order)
                peer.insert(i);
        };

        // Random keys, each pass laid afresh over the records, inserted in
        // the records' memory order; the tree it leaves serves the lookups.
        measure(r, INSERT_RANDOM, id, w.passes, n,
                [&](size_t p) {
                    if (p)
                        peer.clear();
                    peer.use_keys(w.next_layout());
                },
                [&] { insert_all(w.memory_order()); });
        if (first_rep) {
            size_t own = peer.bytes_per_record();
            r.bytes[id] = own ? double(own) : double(heap_in_use() - before) / double(n);
        }

        lookups(peer, w, r, id);

        if (op_runs(ITERATE))
            measure(r, ITERATE, id, w.passes, n, [](size_t) {}, [&] { g_sink = peer.iterate(); });
        if (op_runs(WALK))
            measure(r, WALK, id, w.passes, n, [](size_t) {}, [&] { g_sink = peer.walk(); });
        // Erase in a fresh random order each pass; a later pass first
        // rebuilds the tree from the keys as they lie (the erase order alone
        // makes the pass new).
        if (op_runs(ERASE_RANDOM)) {
            std::span<const uint32_t> order;
            measure(r, ERASE_RANDOM, id, w.passes, n,
                    [&](size_t p) {
                        if (p) {
                            peer.clear();
                            insert_all(w.memory_order());
                        }
                        order = w.next_erase_order();
                    },
                    [&] {
                        for (uint32_t i : order)
                            peer.erase(i);
                    });
        }
        // Ascending keys on records that lie in key order, as records
        // created in key order (time stamps, sequence numbers) do; the
        // plain insert, and the peer's ways for input known to be sorted.
        peer.clear();
        peer.use_keys(w.sorted_keys);
        auto ascending = [&](Op op, auto fill) {
            if (op_runs(op))
                measure(r, op, id, w.passes, n, [&](size_t) { peer.clear(); }, fill);
        };
        ascending(INSERT_ASCENDING, [&] { insert_all(w.memory_order()); });
        for (Op op : sorted_fills)
            if (offers<P>(op))
                ascending(op, [&] { fill_sorted(peer, op, w); });
    }
}

// Every tree peer must give the same answers as the sorted vector (a
// benchmark of wrong code measures nothing).  Untimed, on the first
// repetition's workload at each size.
template <class P> bool agrees(Workload &w)
{
    if constexpr (!P::is_tree) {
        // The reference itself; its batched searches against its single ones.
        const P ref(w);
        std::span<const uint64_t> qs = w.next_queries(BENCH_ABSENT);
        uint64_t floors = 0, found = 0;
        for (uint64_t q : qs) {
            floors += ref.floor(q);
            found += ref.find(q);
        }
        qs = w.next_queries(BENCH_PRESENT);
        const std::vector<uint64_t> presents(qs.begin(), qs.end());
        qs = w.next_queries(BENCH_ABSENT);
        uint64_t floors_many = ref.floor_many(qs), found_many = ref.find_many(qs);
        floors = found = 0;
        for (uint64_t q : qs) {
            floors += ref.floor(q);
            found += ref.find(q);
        }
        return floors_many == floors && found_many == found &&
               ref.find_many(presents) == presents.size();
    } else {
        const VectorPeer ref(w);
        P peer(w);
        const uint64_t sum = std::accumulate(w.keys, w.keys + w.n, uint64_t{0});
        const size_t limit = std::min<size_t>(w.queries, 2000);
        std::span<const uint64_t> drawn = w.next_queries(BENCH_PRESENT);
        const std::vector<uint64_t> presents(drawn.begin(), drawn.begin() + limit);
        drawn = w.next_queries(BENCH_ABSENT);
        const std::vector<uint64_t> absents(drawn.begin(), drawn.begin() + limit);
        auto answers = [&] {
            for (size_t j = 0; j < limit; ++j) {
                uint64_t present = presents[j], absent = absents[j];
                if (!peer.find(present) || peer.find(absent) ||
                    peer.floor(absent) != ref.floor(absent) ||
                    peer.successor(present) != ref.successor(present))
                    return false;
            }
            if constexpr (requires(P &p, std::span<const uint64_t> s) { p.find_many(s); }) {
                if (peer.find_many(presents) != limit || peer.find_many(absents) != 0 ||
                    peer.floor_many(absents) != ref.floor_many(absents))
                    return false;
            }
            return peer.iterate() == sum && peer.walk() == sum;
        };
        for (uint32_t i : w.memory_order())
            peer.insert(i);
        bool ok = answers();
        for (uint32_t i : w.next_erase_order())
            peer.erase(i);
        ok = ok && peer.iterate() == 0;
        peer.use_keys(w.sorted_keys);
        for (Op op : sorted_fills)
            if (offers<P>(op)) {
                peer.clear();
                fill_sorted(peer, op, w);
                ok = ok && answers();
            }
        peer.clear();
        return ok;
    }
}

// ---------------------------------------------------------------------------
// The peers, one row each: the first is ours, and every ratio is to it.  A
// new peer is a type in peers.hpp and a row here.
// ---------------------------------------------------------------------------

struct PeerRow {
    const char *name, *description;
    bool allocates;
    const char *colour; // its line in every panel of the chart
    void (*run)(Workload &, SizeResult &, int, bool);
    bool (*agrees)(Workload &);
};

template <class P> constexpr PeerRow row(const char *colour)
{
    return {P::name, P::description, P::allocates, colour, run_peer<P>, agrees<P>};
}

constexpr PeerRow peer_table[] = {
    row<KovraPeer>("#000000"),    row<KovraCxxPeer>("#ff7f0e"), row<BoostDefault>("#d62728"),
    row<BoostSmall>("#ff9896"),   row<BsdPeer>("#1f77b4"),      row<MultisetPeer>("#2ca02c"),
    row<GTreePeer>("#9467bd"),    row<VectorPeer>("#8c8c8c"),
};
constexpr int PEER_COUNT = int(std::size(peer_table));
static_assert(PEER_COUNT <= PEER_ROOM);

constexpr int peer_index(std::string_view name)
{
    for (int p = 0; p < PEER_COUNT; ++p)
        if (name == peer_table[p].name)
            return p;
    return -1;
}
constexpr int P_KOVRA = 0; // ours through the C calls: every bracketed ratio is to it
constexpr int P_KOVRA_CXX = peer_index(KovraCxxPeer::name);
constexpr int P_BOOST = peer_index(BoostDefault::name), P_BOOST_OS = peer_index(BoostSmall::name),
              P_BSD = peer_index(BsdPeer::name), P_VECTOR = peer_index(VectorPeer::name);
static_assert(P_KOVRA_CXX > 0 && P_BOOST > 0 && P_BOOST_OS > 0 && P_BSD > 0 && P_VECTOR > 0);

// ---------------------------------------------------------------------------
// The C++ face's targets: its time over a reference's, at most the limit at
// each of target_sizes.  Written here once; results.md shows every target
// with the ratio of each binding.
// ---------------------------------------------------------------------------

enum class Reference {
    fastest_tree,    // the fastest of boost, boost-os and bsd in the same operation
    fastest_single,  // the same, in the single lookups that a batched row batches
    vector_single,   // the sorted vector's single find present (std::lower_bound)
    boost_push_back, // the fastest of boost and boost-os in push_back ascending
    own_push_back,   // the same binding's own push_back ascending
};
constexpr size_t target_sizes[] = {1000, 1000000, 10000000};
constexpr size_t TARGET_SIZES = std::size(target_sizes);

struct Target {
    Op op;
    Reference ref;
    double limit[TARGET_SIZES]; // at target_sizes[k]
};

constexpr Target targets[] = {
    {INSERT_RANDOM, Reference::fastest_tree, {1.0, 1.0, 1.0}},
    {ERASE_RANDOM, Reference::fastest_tree, {1.0, 1.0, 1.0}},
    {ITERATE, Reference::fastest_tree, {1.0, 1.0, 1.0}},
    {FIND_PRESENT, Reference::fastest_tree, {0.8, 0.8, 0.8}},
    {FIND_ABSENT, Reference::fastest_tree, {0.8, 0.8, 0.8}},
    {FLOOR, Reference::fastest_tree, {0.8, 0.8, 0.8}},
    {INSERT_ASCENDING, Reference::fastest_tree, {1.5, 1.0, 1.0}},
    {PUSH_BACK_ASCENDING, Reference::boost_push_back, {0.8, 0.8, 0.8}},
    {INSERT_END_HINT_ASCENDING, Reference::boost_push_back, {0.8, 0.8, 0.8}},
    {BUILD_SORTED, Reference::own_push_back, {0.5, 0.5, 0.5}},
    {FIND_PRESENT_SORTED, Reference::fastest_tree, {1.5, 1.0, 1.0}},
    {FIND_ABSENT_SORTED, Reference::fastest_tree, {1.5, 1.0, 1.0}},
    {FIND_PRESENT_BATCH, Reference::fastest_single, {1.0, 0.25, 0.2}},
    {FIND_ABSENT_BATCH, Reference::fastest_single, {1.0, 0.25, 0.2}},
    {FLOOR_BATCH, Reference::fastest_single, {1.0, 0.25, 0.2}},
    {FIND_PRESENT_BATCH, Reference::vector_single, {-1, -1, 0.5}}, // < 0: none at that size
};

// The single lookup whose queries a batched row takes.
constexpr Op single_of(Op op)
{
    return op == FIND_PRESENT_BATCH ? FIND_PRESENT
           : op == FIND_ABSENT_BATCH ? FIND_ABSENT
           : op == FLOOR_BATCH       ? FLOOR
                                     : op;
}

bool check_agreement(Workload &w)
{
    bool ok = true;
    for (const PeerRow &p : peer_table)
        if (!p.agrees(w)) {
            fprintf(stderr, "kovra_bench: %s gives wrong answers at N=%zu\n", p.name, w.n);
            ok = false;
        }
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

// Three significant digits, or the whole number of nanoseconds.
std::string ns_text(double ns)
{
    return fmt(ns < 10 ? "%.2f" : ns < 100 ? "%.1f" : "%.0f", ns);
}

struct Options {
    std::vector<size_t> sizes{1000, 100000, 1000000, 10000000};
    size_t reps = 7;
    size_t reps_big = 3; // repetitions above 1,000,000 records
    size_t ops_target = size_t{1} << 19;
    size_t orders = 0;      // 0: a fresh order every round; K: cycle through K
    size_t check = 1;       // compare every peer's answers with the sorted vector
    std::vector<int> peers; // rows of peer_table, in the tables' order
    std::string md_path, gp_path, png_path, command;
};

// A target's reference for the binding `ours` (P_KOVRA or P_KOVRA_CXX):
// its time in ns, and the peer that set it; ns < 0 where none ran.
struct ReferenceTime {
    double ns = -1;
    int peer = -1;
};

ReferenceTime reference_time(const SizeResult &r, const Target &t, int ours)
{
    ReferenceTime best;
    auto consider = [&](Op op, int p) {
        const Cell &c = r.cells[op][p];
        if (!c.ns.empty() && (best.ns < 0 || c.median() < best.ns))
            best = {c.median(), p};
    };
    switch (t.ref) {
    case Reference::fastest_tree:
        for (int p : {P_BOOST, P_BOOST_OS, P_BSD})
            consider(t.op, p);
        break;
    case Reference::fastest_single:
        for (int p : {P_BOOST, P_BOOST_OS, P_BSD})
            consider(single_of(t.op), p);
        break;
    case Reference::vector_single:
        consider(FIND_PRESENT, P_VECTOR);
        break;
    case Reference::boost_push_back:
        for (int p : {P_BOOST, P_BOOST_OS})
            consider(PUSH_BACK_ASCENDING, p);
        break;
    case Reference::own_push_back:
        consider(PUSH_BACK_ASCENDING, ours);
        break;
    }
    return best;
}

std::string reference_text(Reference ref)
{
    switch (ref) {
    case Reference::fastest_tree:
        return "fastest of boost, boost-os, bsd";
    case Reference::fastest_single:
        return "fastest single lookup of boost, boost-os, bsd";
    case Reference::vector_single:
        return "sorted vector's single find present";
    case Reference::boost_push_back:
        return "fastest push_back ascending of boost, boost-os";
    case Reference::own_push_back:
        return "its own push_back ascending";
    }
    return "";
}

// The section "C++ face against its targets", for the sizes of the run that
// targets name.
void write_targets(FILE *f, const std::vector<SizeResult> &results)
{
    fprintf(f, "## C++ face against its targets\n\n"
               "kovra++'s time divided by the reference's, against the target's limit: met "
               "when the ratio as shown, to two decimals, is at most the limit.  The "
               "reference is the median of the "
               "fastest peer named, or the C++ face's own push_back.  The last column "
               "divides the C interface's (kovra) time by the same reference (for the "
               "build, by its own push_back, which it lacks): what each binding costs.  The "
               "targets are written once, in `targets` of kovra_bench.cpp.\n\n");
    bool any = false;
    for (const SizeResult &r : results) {
        size_t k = std::find(std::begin(target_sizes), std::end(target_sizes), r.n) -
                   std::begin(target_sizes);
        if (k == TARGET_SIZES)
            continue;
        any = true;
        char count[32];
        fprintf(f, "### N = %s\n\n", bench_count_text(r.n, count));
        fprintf(f, "| operation | reference | reference ns | limit | kovra++ | verdict | kovra "
                   "(C) |\n|---|---|---:|---:|---:|---|---:|\n");
        int met = 0, judged = 0;
        for (const Target &t : targets) {
            if (t.limit[k] < 0)
                continue;
            // The binding's ratio to its reference, to two decimals; < 0
            // where either did not run.
            auto ratio = [&](int ours) {
                const Cell &c = r.cells[t.op][ours];
                ReferenceTime ref = reference_time(r, t, ours);
                return c.ns.empty() || ref.ns <= 0 ? -1.0
                                                   : std::round(100 * c.median() / ref.ns) / 100;
            };
            auto ratio_text = [&](int ours) {
                double x = ratio(ours);
                return x < 0 ? std::string("–") : fmt("%.2fx", x);
            };
            ReferenceTime ref = reference_time(r, t, P_KOVRA_CXX);
            std::string verdict = "not run";
            if (ratio(P_KOVRA_CXX) >= 0) {
                bool ok = ratio(P_KOVRA_CXX) <= t.limit[k];
                verdict = ok ? "met" : "**missed**";
                met += ok;
                ++judged;
            }
            std::string who = reference_text(t.ref);
            if (ref.peer >= 0 && t.ref != Reference::own_push_back)
                who += std::string(": ") + peer_table[ref.peer].name;
            fprintf(f, "| %s | %s | %s | %s | %s | %s | %s |\n", op_names[t.op], who.c_str(),
                    ref.ns > 0 ? ns_text(ref.ns).c_str() : "–", fmt("%.2fx", t.limit[k]).c_str(),
                    ratio_text(P_KOVRA_CXX).c_str(), verdict.c_str(),
                    ratio_text(P_KOVRA).c_str());
        }
        fprintf(f, "\nMet: %d of %d.\n\n", met, judged);
    }
    if (!any) {
        fprintf(f, "This run has none of the sizes that the targets name:");
        for (size_t n : target_sizes) {
            char count[32];
            fprintf(f, " %s", bench_count_text(n, count));
        }
        fprintf(f, ".\n\n");
    }
}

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
    fprintf(f, "Each cell: nanoseconds per operation, the %s of %zu interleaved repetitions "
               "(%zu above 1,000,000 records), ± half the range of the samples; in brackets "
               "the peer's time divided by that of kovra (ours through the C interface), so "
               "above 1.00x means kovra is faster. "
               "The workload, and how to read bytes per record and allocations: "
               "[README.md](README.md).\n\n",
            Cell::use_min ? "fastest" : "median", o.reps, std::min(o.reps, o.reps_big));
    if (o.orders)
        fprintf(f, "Orders: the rounds of each kind (insert passes, erase passes, query "
                   "passes) cycle through %zu orders (`--orders %zu`), so that a branch "
                   "predictor may learn them.\n\n",
                o.orders, o.orders);
    else
        fprintf(f, "Orders: every insert pass, erase pass and query pass takes an order "
                   "that no earlier one took.\n\n");
    fprintf(f, "Peers:\n");
    for (int p : o.peers)
        fprintf(f, "- **%s**: %s\n", peer_table[p].name, peer_table[p].description);
    fprintf(f, "\n");
    for (const SizeResult &r : results) {
        char count[32];
        fprintf(f, "## N = %s\n\n| operation |", bench_count_text(r.n, count));
        for (int p : o.peers)
            fprintf(f, " %s |", peer_table[p].name);
        fprintf(f, "\n|---|");
        for (size_t i = 0; i < o.peers.size(); ++i)
            fprintf(f, "---:|");
        fprintf(f, "\n");
        for (int op = 0; op < OP_COUNT; ++op) {
            if (!op_runs(Op(op)))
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
                    fprintf(f, "%s %s %s %.2g", any ? ";" : "", peer_table[p].name, op_names[op],
                            double(c.allocs) / double(c.ops));
                    any = true;
                }
            }
        fprintf(f, "%s; none for any other peer and operation.\n\n", any ? "" : " none at all");
    }
    if (std::find(o.peers.begin(), o.peers.end(), P_KOVRA_CXX) != o.peers.end())
        write_targets(f, results);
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
            fprintf(f, " \"%s\"", peer_table[p].name);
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
    fprintf(f, "set format x \"10^{%%L}\"\nset xlabel \"N\"\nset ylabel \"ns/op\"\n");
    fprintf(f, "set multiplot layout 4,4 title \"ns per operation against N (log-log, lower is "
               "better)\"\n");
    for (int op = 0; op < OP_COUNT; ++op) {
        if (shown[op].empty())
            continue;
        std::string title; // an underscore is literal, not enhanced text's subscript
        for (const char *c = op_names[op]; *c; ++c)
            title += *c == '_' ? std::string("\\\\_") : std::string(1, *c);
        fprintf(f, "set title \"%s\"\n", title.c_str());
        fprintf(f, "%s", op == FIND_PRESENT ? "set key top left font \",8\"\n" : "unset key\n");
        fprintf(f, "plot");
        for (size_t k = 0; k < shown[op].size(); ++k) { // ours first, and heavier
            int p = shown[op][k];
            fprintf(f, "%s $d%d using 1:%zu with linespoints lw %d lc rgb \"%s\" title columnhead(%zu)",
                    k ? "," : "", op, k + 2, p == P_KOVRA || p == P_KOVRA_CXX ? 3 : 1,
                    peer_table[p].colour, k + 2);
        }
        fprintf(f, "\n");
    }
    fprintf(f, "unset multiplot\n");
}

// "a,b,c" as its parts.
std::vector<std::string> split(const char *list)
{
    std::vector<std::string> parts;
    std::string s = list;
    for (size_t pos = 0; pos <= s.size();) {
        size_t comma = std::min(s.find(',', pos), s.size());
        parts.push_back(s.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return parts;
}

int usage()
{
    fprintf(stderr, "usage: kovra_bench [--sizes N,N,...] [--reps R] [--reps-big R] "
                    "[--ops-target K] [--orders K] [--peers name,...] [--ops part,...]\n"
                    "       [--check 0|1] [--stat median|min] [--md FILE] [--gnuplot FILE --png FILE] [--command TEXT]\n"
                    "       kovra_bench --count OPERATION --peers name,... --sizes N,...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 0; i < argc; ++i) // quoted in the results unless --command says otherwise
        o.command += (i ? " " : "") + std::string(i ? argv[i] : "kovra_bench");
    bench_sizes sizes{};
    const char *peers = nullptr, *ops = nullptr, *stat = "median", *md = "", *gp = "", *png = "",
               *command = nullptr, *count = nullptr;
    const bench_option options[] = {
        {"--sizes", BENCH_OPTION_SIZES, &sizes},
        {"--reps", BENCH_OPTION_COUNT, &o.reps},
        {"--reps-big", BENCH_OPTION_COUNT, &o.reps_big},
        {"--ops-target", BENCH_OPTION_COUNT, &o.ops_target},
        {"--orders", BENCH_OPTION_COUNT, &o.orders},
        {"--check", BENCH_OPTION_COUNT, &o.check},
        {"--peers", BENCH_OPTION_TEXT, &peers},
        {"--ops", BENCH_OPTION_TEXT, &ops},
        {"--stat", BENCH_OPTION_TEXT, &stat}, // "min": the fastest sample, for quick comparisons
        {"--md", BENCH_OPTION_TEXT, &md},
        {"--gnuplot", BENCH_OPTION_TEXT, &gp},
        {"--png", BENCH_OPTION_TEXT, &png},
        {"--command", BENCH_OPTION_TEXT, &command}, // the command line to quote in the results
        // One operation, run once for each peer named, in counted_region
        // (bench/count.sh); prints how many operations it ran, no results.
        {"--count", BENCH_OPTION_TEXT, &count},
    };
    if (bench_parse_options("kovra_bench", argc, argv, 1, options, std::size(options)) != 0)
        return usage();
    if (sizes.count)
        o.sizes.assign(sizes.n, sizes.n + sizes.count);
    Cell::use_min = strcmp(stat, "min") == 0;
    o.md_path = md;
    o.gp_path = gp;
    o.png_path = png;
    if (command)
        o.command = command;
    for (int op = 0; op < OP_COUNT; ++op) {
        g_op_selected[op] = !ops; // else a comma list of parts of operation names
        if (ops)
            for (const std::string &part : split(ops))
                if (!part.empty() && strstr(op_names[op], part.c_str()))
                    g_op_selected[op] = true;
        if (count) {
            g_op_selected[op] = strcmp(count, op_names[op]) == 0;
            if (g_op_selected[op])
                g_counted = Op(op);
        }
    }
    if (count && (g_counted == OP_COUNT || !peers)) {
        fprintf(stderr, "kovra_bench: --count takes an operation's full name, and --peers\n");
        return usage();
    }
    if (count)
        o.reps = 1, o.check = 0;
    if (!peers) {
        for (int p = 0; p < PEER_COUNT; ++p)
            o.peers.push_back(p);
    } else {
        for (const std::string &name : split(peers)) {
            int found = peer_index(name);
            if (found < 0) {
                fprintf(stderr, "kovra_bench: unknown peer '%s'\n", name.c_str());
                return 2;
            }
            o.peers.push_back(found);
        }
    }
    if (o.reps < 1 || o.reps_big < 1 || o.ops_target < 1)
        return usage();
    if (!count && std::find(o.peers.begin(), o.peers.end(), P_KOVRA) == o.peers.end())
        o.peers.insert(o.peers.begin(), P_KOVRA); // every ratio is to ours

    std::vector<SizeResult> results;
    bool ok = true;
    for (size_t n : o.sizes) {
        Workload w(n, o.ops_target, o.orders);
        SizeResult r;
        r.n = n;
        size_t reps = n > 1000000 ? std::min(o.reps, o.reps_big) : o.reps;
        for (size_t rep = 0; rep < reps; ++rep) {
            fprintf(stderr, "N=%zu repetition %zu/%zu\n", n, rep + 1, reps);
            for (size_t k = 0; k < o.peers.size(); ++k) {
                int p = o.peers[(k + rep) % o.peers.size()];
                peer_table[p].run(w, r, p, rep == 0);
            }
        }
        // After the timing, so that the heap growth measured for the
        // allocating peers starts from an unused heap.
        if (o.check && n <= 1000000)
            ok = check_agreement(w) && ok;
        if (count)
            for (int p : o.peers)
                printf("%s\t%s\t%zu\t%" PRIu64 "\n", op_names[g_counted], peer_table[p].name, n,
                       r.cells[g_counted][p].ops);
        results.push_back(std::move(r));
    }
    if (count)
        return 0;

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
                if (!peer_table[p].allocates && r.cells[op][p].allocs) {
                    fprintf(stderr, "kovra_bench: %s allocated during %s at N=%zu\n",
                            peer_table[p].name, op_names[op], r.n);
                    ok = false;
                }
    return ok ? 0 : 1;
}
