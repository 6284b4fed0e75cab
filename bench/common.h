/* SPDX-License-Identifier: MIT */
/* common.h - what the three benchmark programs share: the workload, the
 * clock, the median and the command line.  Plain C, so that kovra_ab, which
 * reaches the library through its C calls only, uses the same code as the
 * C++ programs. */
#ifndef KOVRA_BENCH_COMMON_H
#define KOVRA_BENCH_COMMON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Workload
 *
 * Record i has the key mix(2i), present; mix(2i + 1) is absent.  The mix is
 * a bijection of 64-bit words, so every key is distinct and the absent keys
 * fall between present ones at random.
 *
 * The work is cut into rounds: every insert pass, every erase pass and every
 * pass of a query sequence is one round, and each takes an order that no
 * earlier round took, drawn afresh, outside the timed region, into one
 * buffer per kind of round.  A processor's branch predictor learns a
 * sequence of keys that comes back, as no real workload's does, and a
 * benchmark that repeats its orders measures that learning.  The rounds of
 * each kind are counted from the start of the run, and round r's order is
 * made from a generator seeded by n, the kind and r alone: the same options
 * give the same orders in every run, and the buffers are all the memory the
 * orders take.  The orders differ from one another as random permutations
 * and samples do: surely, wherever n is more than a handful.
 *
 * In kovra_bench and kovra_frontier every peer draws its own rounds, one
 * after another: no peer meets an order that any earlier round of the run
 * met, so none can have learnt it, whatever a predictor shares between the
 * code of two peers.  The orders differ from one peer to the next, but not
 * how they are drawn.  kovra_ab's two builds share each round, chunk by
 * chunk, as they must to do the very same work side by side.
 * ------------------------------------------------------------------------ */

/* The kinds of query sequence. */
enum bench_queries {
    BENCH_PRESENT,        /* present keys, random order */
    BENCH_ABSENT,         /* absent keys, random order */
    BENCH_PRESENT_SORTED, /* present keys, ascending, pass after pass */
    BENCH_ABSENT_SORTED,  /* absent keys, ascending, pass after pass */
    BENCH_QUERY_KINDS
};

/* The kinds of round, each counted on its own. */
enum { BENCH_ROUND_INSERT = BENCH_QUERY_KINDS, BENCH_ROUND_ERASE, BENCH_ROUND_KINDS };

struct bench_workload {
    size_t n;       /* records */
    size_t queries; /* length of every query sequence */
    size_t passes;  /* repeats of each insert, erase and visit at small n:
                       queries / n, at least 1 */
    /* 0: every round takes a fresh order.  K > 0: round r of each kind
     * takes the order of round r mod K, so that the rounds cycle through K
     * orders (to show what a predictor learns from repeated orders). */
    size_t orders;
    uint64_t *keys;          /* keys[i]: mix(2i), record i's key */
    uint64_t *sorted_keys;   /* the keys ascending, for the ascending insert */
    uint64_t *sorted_absent; /* the absent keys ascending */
    uint32_t *in_order;      /* 0, 1, ..., n - 1 */
    /* The current round of each kind; each call below rewrites its buffer. */
    uint64_t *layout; /* the keys laid over the records for an insert round */
    uint32_t *erase;  /* the order of an erase round */
    uint64_t *query;  /* a query sequence, `queries` keys */
    uint64_t drawn[BENCH_ROUND_KINDS]; /* rounds of each kind drawn so far */
};

/* Builds the workload for n records (1 <= n < 2^32), query sequences of
 * `queries` keys, and `orders` as above.  Returns 0, or -1 when memory runs
 * out (w then holds nothing that needs freeing). */
int bench_workload_make(struct bench_workload *w, size_t n, size_t queries, size_t orders);
void bench_workload_free(struct bench_workload *w);

/* The next insert round: the keys laid afresh over the records, layout[i]
 * for record i, a random permutation of `keys`.  The records are then
 * inserted in the order they lie in memory, as a program inserts records
 * as it creates them (and as allocating containers lay out their nodes),
 * and the random layout makes the sequence of keys new in every round. */
const uint64_t *bench_next_layout(struct bench_workload *w);
/* The next erase round: the records in a fresh random order. */
const uint32_t *bench_next_erase_order(struct bench_workload *w);
/* The next query sequence of the kind, `queries` keys in w->query.
 * Random kinds: distinct keys in random order when n >= queries, one pass;
 * below that, passes of n keys drawn with repetition.  Sorted kinds: passes
 * of distinct keys in ascending order, each pass a fresh random sample of
 * the keys: `queries` of them when n > queries, else half (rounded up), and
 * the last pass as many as the sequence still wants.  Every pass is a
 * round. */
const uint64_t *bench_next_queries(struct bench_workload *w, enum bench_queries kind);

/* ------------------------------------------------------------------------
 * Measuring
 * ------------------------------------------------------------------------ */

/* A monotonic clock in nanoseconds. */
uint64_t bench_now_ns(void);

/* The median of v[0..n), n >= 1.  Sorts v, so v[0] and v[n - 1] are then
 * the lowest and the highest value. */
double bench_median(double *v, size_t n);

/* n with a comma between groups of three digits ("1,000,000"), in buf. */
const char *bench_count_text(size_t n, char buf[32]);

/* ------------------------------------------------------------------------
 * Command line: "--name value" pairs, each named in a table.
 * ------------------------------------------------------------------------ */

enum { BENCH_MAX_SIZES = 32 };

struct bench_sizes {
    size_t count;
    size_t n[BENCH_MAX_SIZES];
};

enum bench_option_kind {
    BENCH_OPTION_SIZES, /* value: struct bench_sizes *; "1000,1000000", each >= 1 */
    BENCH_OPTION_COUNT, /* value: size_t *; a decimal number */
    BENCH_OPTION_TEXT   /* value: const char **; any text */
};

struct bench_option {
    const char *name; /* with its dashes: "--sizes" */
    enum bench_option_kind kind;
    void *value;
};

/* Reads argv[first..argc) as pairs of a name from `options` and its value,
 * storing each value where its entry says; a later pair overrides an earlier
 * one.  Returns 0, or -1 after saying on stderr, after `program`, what is
 * wrong: an unknown name, a name without a value, or a value that does not
 * parse. */
int bench_parse_options(const char *program, int argc, char **argv, int first,
                        const struct bench_option *options, size_t count);

#ifdef __cplusplus
}
#endif

#endif
