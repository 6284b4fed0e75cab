/* SPDX-License-Identifier: MIT */
/* kovra_ab: two builds of this library, A and B, timed on the same records
 * in one process.  Each build is loaded with dlopen (RTLD_LOCAL, so both
 * stay apart) and used through its exported calls only; the builds take
 * turns chunk by chunk (see run_once).  Every answer is checked against the
 * keys; a wrong one makes the exit status 1.  bench/README.md says what it
 * measures and how to read its tables, which bench/placements.sh parses.
 *
 *   kovra_ab A.so B.so [--sizes 1000,1000000] [--reps 15] [--orders K] */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common.h"
#include "compare.h"
#include "kovra_redblack.h"

struct rec {
    kovra_redblack_node_t node;
    uint64_t key; /* key area, offset 0 */
};

struct lib {
    const char *path;
    kovra_redblack_root_t *(*root_init)(kovra_redblack_root_t *, uint8_t, uint8_t, uint8_t);
    int (*add)(kovra_redblack_root_t *, kovra_redblack_node_t *, kovra_redblack_compare_fn);
    int (*del)(kovra_redblack_root_t *, kovra_redblack_node_t *);
    kovra_redblack_node_t *(*get)(kovra_redblack_root_t *, const void *,
                                  kovra_redblack_compare_fn);
    kovra_redblack_node_t *(*get_leq)(kovra_redblack_root_t *, const void *,
                                      kovra_redblack_compare_fn);
    kovra_redblack_node_t *(*find_next)(kovra_redblack_root_t *, kovra_redblack_node_t *);
};

static void *sym(void *handle, const char *path, const char *name)
{
    void *p = dlsym(handle, name);
    if (p == NULL) {
        fprintf(stderr, "kovra_ab: %s: no %s\n", path, name);
        exit(2);
    }
    return p;
}

static void load(struct lib *l, const char *path)
{
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == NULL) {
        fprintf(stderr, "kovra_ab: %s\n", dlerror());
        exit(2);
    }
    l->path = path;
    *(void **)&l->root_init = sym(h, path, "kovra_redblack_root_init");
    *(void **)&l->add = sym(h, path, "kovra_redblack_add");
    *(void **)&l->del = sym(h, path, "kovra_redblack_delete");
    *(void **)&l->get = sym(h, path, "kovra_redblack_get");
    *(void **)&l->get_leq = sym(h, path, "kovra_redblack_get_leq");
    *(void **)&l->find_next = sym(h, path, "kovra_redblack_find_next");
}

enum { OP_INSERT, OP_FIND, OP_ABSENT, OP_SORTED, OP_FLOOR, OP_ITERATE, OP_ERASE, OPS };
static const char *const op_names[OPS] = {"insert", "find present", "find absent",
                                          "find sorted", "floor", "iterate", "erase"};

/* A build's side of one round.  The query and order pointers are the
 * round's, drawn afresh for every round and the same for both builds. */
struct work {
    size_t n;
    struct rec *recs;
    const uint64_t *present; /* present keys, random order */
    const uint64_t *ascending; /* present keys, ascending */
    const uint64_t *sorted;  /* every key, ascending: the answers */
    const uint64_t *absent;  /* absent keys, random order */
    const size_t *below;     /* below[i]: how many keys are below absent[i] */
    const uint32_t *erase;   /* record indices, random order */
    kovra_redblack_root_t root;
};

static volatile uint64_t sink;
static size_t wrong; /* answers that differ from what the keys imply */

/* Work is cut into chunks of CHUNK operations, and A and B take turns chunk
 * by chunk (who goes first alternates too), so that both builds meet the
 * same load from the rest of the machine at the scale of a millisecond. */
enum { CHUNK = 1000 };

/* One chunk of one operation with one build; returns its time in ns. */
static double chunk(const struct lib *l, struct work *w, int op, size_t begin, size_t end,
                    kovra_redblack_node_t **pos)
{
    uint64_t s = 0;
    uint64_t t0 = bench_now_ns();
    switch (op) {
    case OP_INSERT:
        for (size_t i = begin; i < end; ++i)
            wrong += l->add(&w->root, &w->recs[i].node, kovra_bench_compare_u64) != 1;
        break;
    case OP_FIND:
    case OP_ABSENT:
    case OP_SORTED: {
        const uint64_t *q = op == OP_FIND ? w->present : op == OP_ABSENT ? w->absent : w->ascending;
        const int want = op != OP_ABSENT;
        for (size_t i = begin; i < end; ++i) {
            kovra_redblack_node_t *x = l->get(&w->root, &q[i], kovra_bench_compare_u64);
            wrong += (x != NULL) != want;
            s += (uintptr_t)x;
        }
        break;
    }
    case OP_FLOOR:
        for (size_t i = begin; i < end; ++i) {
            kovra_redblack_node_t *x = l->get_leq(&w->root, &w->absent[i], kovra_bench_compare_u64);
            size_t below = w->below[i];
            wrong += x ? below == 0 || ((struct rec *)x)->key != w->sorted[below - 1] : below != 0;
            s += (uintptr_t)x;
        }
        break;
    case OP_ITERATE: {
        kovra_redblack_node_t *x = *pos;
        for (size_t i = begin; i < end; ++i) {
            x = l->find_next(&w->root, x);
            if (x == NULL || ((struct rec *)x)->key != w->sorted[i]) {
                ++wrong;
                break;
            }
            s += ((struct rec *)x)->key;
        }
        *pos = x;
        break;
    }
    case OP_ERASE:
        for (size_t i = begin; i < end; ++i)
            wrong += l->del(&w->root, &w->recs[w->erase[i]].node) != 1;
        break;
    }
    uint64_t t = bench_now_ns() - t0;
    sink = s;
    return (double)t;
}

/* The lookups read A's tree only, which leaves it warmer in the caches
 * than B's, and the erasure that follows would favour A.  Each build steps
 * through its own tree, untimed, the two taking turns chunk by chunk, so
 * that both trees meet the erasure equally warm (and B's order is checked
 * too). */
static void warm_both(const struct lib libs[2], struct work w[2])
{
    kovra_redblack_node_t *pos[2] = {NULL, NULL};
    for (size_t begin = 0, c = 0; begin < w[0].n; begin += CHUNK, ++c) {
        size_t end = begin + CHUNK < w[0].n ? begin + CHUNK : w[0].n;
        for (size_t k = 0; k < 2; ++k) {
            size_t v = (c + k) % 2;
            chunk(&libs[v], &w[v], OP_ITERATE, begin, end, &pos[v]);
        }
    }
}

/* How many of sorted[0..n) are below q. */
static size_t count_below(const uint64_t *sorted, size_t n, uint64_t q)
{
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (sorted[mid] < q)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* The round's order for `op`, the same for both builds, drawn before the
 * op's first chunk.  The insert lays the keys afresh over both builds'
 * records, record by record, so that neither array was written last; the
 * records then go in in memory order. */
static void draw(struct bench_workload *load, struct work w[2], size_t *below, int op)
{
    size_t n = load->n;
    switch (op) {
    case OP_INSERT: {
        const uint64_t *layout = bench_next_layout(load);
        for (size_t i = 0; i < n; ++i)
            w[0].recs[i].key = w[1].recs[i].key = layout[i];
        break;
    }
    case OP_FIND:
        w[0].present = bench_next_queries(load, BENCH_PRESENT);
        break;
    case OP_ABSENT:
        w[0].absent = bench_next_queries(load, BENCH_ABSENT);
        break;
    case OP_SORTED:
        w[0].ascending = bench_next_queries(load, BENCH_PRESENT_SORTED);
        break;
    case OP_FLOOR:
        w[0].absent = bench_next_queries(load, BENCH_ABSENT);
        for (size_t i = 0; i < n; ++i)
            below[i] = count_below(load->sorted_keys, n, w[0].absent[i]);
        break;
    case OP_ERASE:
        w[0].erase = w[1].erase = bench_next_erase_order(load);
        break;
    }
}

/* One timing of every operation with both builds; ns per operation.  Each
 * build inserts into and erases from a tree of its own (the same keys in
 * records of the same layout); the lookups and the stepping run on A's
 * tree, so both builds read the very same records.  Every round draws its
 * orders afresh (common.h), and both builds work on each, chunk by chunk. */
static void run_once(const struct lib libs[2], struct work w[2], struct bench_workload *load,
                     size_t *below, size_t rounds, int first, double out[2][OPS])
{
    size_t n = w[0].n;
    double work[2][OPS] = {{0}};
    size_t chunks[OPS] = {0}; /* counted over all rounds, so small trees alternate too */
    for (int op = 0; op < OPS; ++op)
        out[0][op] = out[1][op] = 0;
    for (size_t r = 0; r < rounds; ++r) {
        for (int v = 0; v < 2; ++v)
            libs[v].root_init(&w[v].root, 0, 0, 0);
        for (int op = 0; op < OPS; ++op) {
            draw(load, w, below, op);
            if (op == OP_ERASE)
                warm_both(libs, w);
            kovra_redblack_node_t *pos = NULL;
            for (size_t begin = 0; begin < n; begin += CHUNK) {
                size_t c = chunks[op]++;
                size_t end = begin + CHUNK < n ? begin + CHUNK : n;
                if (op == OP_INSERT || op == OP_ERASE) {
                    /* Both builds do this chunk, each on its own tree. */
                    for (int k = 0; k < 2; ++k) {
                        int v = (int)((c + (size_t)first + (size_t)k) % 2);
                        out[v][op] += chunk(&libs[v], &w[v], op, begin, end, NULL);
                        work[v][op] += (double)(end - begin);
                    }
                } else {
                    /* The builds take turns on A's tree. */
                    int v = (int)((c + (size_t)first) % 2);
                    out[v][op] += chunk(&libs[v], &w[0], op, begin, end, &pos);
                    work[v][op] += (double)(end - begin);
                }
            }
        }
    }
    for (int op = 0; op < OPS; ++op)
        for (int v = 0; v < 2; ++v)
            out[v][op] /= work[v][op];
}

/* Records on a page boundary, for both builds alike: which records cross a
 * cache line depends on where the array starts. */
static struct rec *page_array(size_t n)
{
    size_t bytes = (n * sizeof(struct rec) + 4095) / 4096 * 4096;
    struct rec *r = aligned_alloc(4096, bytes);
    if (r != NULL)
        memset(r, 0, bytes);
    return r;
}

static void measure(const struct lib libs[2], size_t n, size_t reps, size_t orders)
{
    /* One query of each kind per record and round: present and absent keys
     * drawn at random, and sorted ones in ascending passes (common.h). */
    struct bench_workload load;
    if (bench_workload_make(&load, n, n, orders) != 0) {
        fprintf(stderr, "kovra_ab: out of memory\n");
        exit(2);
    }
    struct work w;
    memset(&w, 0, sizeof w);
    w.n = n;
    w.recs = page_array(n);
    struct rec *recs_b = page_array(n);
    size_t *below = malloc(n * sizeof *below);
    if (!w.recs || !recs_b || !below) {
        fprintf(stderr, "kovra_ab: out of memory\n");
        exit(2);
    }
    w.sorted = load.sorted_keys;
    w.below = below;

    size_t rounds = n >= 200000 ? 1 : 200000 / n;
    double *times[2][OPS], *ratio[OPS];
    for (int op = 0; op < OPS; ++op) {
        times[0][op] = malloc(reps * sizeof(double));
        times[1][op] = malloc(reps * sizeof(double));
        ratio[op] = malloc(reps * sizeof(double));
    }
    struct work ws[2] = {w, w};
    ws[1].recs = recs_b;
    for (size_t rep = 0; rep < reps; ++rep) {
        double t[2][OPS];
        run_once(libs, ws, &load, below, rounds, (int)(rep % 2), t);
        for (int op = 0; op < OPS; ++op) {
            times[0][op][rep] = t[0][op];
            times[1][op][rep] = t[1][op];
            ratio[op][rep] = t[1][op] / t[0][op];
        }
        fprintf(stderr, "N=%zu repetition %zu/%zu\n", n, rep + 1, reps);
    }
    printf("\nN = %zu, %zu repetitions, ns per operation (medians)\n", n, reps);
    printf("%-14s %10s %10s %9s %9s %9s\n", "operation", "A", "B", "B/A", "min", "max");
    for (int op = 0; op < OPS; ++op) {
        double a = bench_median(times[0][op], reps), b = bench_median(times[1][op], reps);
        double r = bench_median(ratio[op], reps); /* leaves ratio[op] sorted */
        printf("%-14s %10.2f %10.2f %9.3f %9.3f %9.3f\n", op_names[op], a, b, r, ratio[op][0],
               ratio[op][reps - 1]);
        free(times[0][op]);
        free(times[1][op]);
        free(ratio[op]);
    }
    free(w.recs);
    free(recs_b);
    free(below);
    bench_workload_free(&load);
}

int main(int argc, char **argv)
{
    struct bench_sizes sizes = {2, {1000, 1000000}};
    size_t reps = 15, orders = 0;
    const struct bench_option options[] = {
        {"--sizes", BENCH_OPTION_SIZES, &sizes},
        {"--reps", BENCH_OPTION_COUNT, &reps},
        {"--orders", BENCH_OPTION_COUNT, &orders}, /* 0: fresh every round; K: cycle through K */
    };
    if (argc < 3 ||
        bench_parse_options("kovra_ab", argc, argv, 3, options, sizeof options / sizeof *options) ||
        reps == 0) {
        fprintf(stderr, "usage: kovra_ab A.so B.so [--sizes N,N...] [--reps R] [--orders K]\n");
        return 2;
    }
    struct lib libs[2];
    load(&libs[0], argv[1]);
    load(&libs[1], argv[2]);
    printf("A: %s\nB: %s\n", libs[0].path, libs[1].path);
    for (size_t k = 0; k < sizes.count; ++k)
        measure(libs, sizes.n[k], reps, orders);
    if (wrong) {
        fprintf(stderr, "kovra_ab: %zu wrong answers\n", wrong);
        return 1;
    }
    return 0;
}
