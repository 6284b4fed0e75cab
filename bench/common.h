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
 * fall between present ones at random.  The same n and queries give the same
 * workload in every run and every program.
 * ------------------------------------------------------------------------ */

struct bench_workload {
    size_t n;       /* records */
    size_t queries; /* length of every query sequence */
    size_t passes;  /* repeats of each insert, erase and visit at small n:
                       queries / n, at least 1 */
    uint64_t *keys;        /* keys[i]: record i's key, random */
    uint64_t *sorted_keys; /* the keys ascending, for the ascending insert */
    uint32_t *in_order;    /* 0, 1, ..., n - 1 */
    uint32_t **shuffles;   /* random orders of the records */
    size_t shuffle_count;
    /* Random queries are distinct keys when n >= queries, else drawn with
     * repetition (never a repeated sequence).  Sorted queries take
     * min(n, queries) distinct keys in ascending order, again and again. */
    uint64_t *q_present, *q_absent, *q_present_sorted, *q_absent_sorted;
};

/* Builds the workload for n records (1 <= n < 2^32) and query sequences of
 * `queries` keys.  Returns 0, or -1 when memory runs out (w then holds
 * nothing that needs freeing). */
int bench_workload_make(struct bench_workload *w, size_t n, size_t queries);
void bench_workload_free(struct bench_workload *w);

/* The order of the records for insert pass p.  Records are inserted in the
 * order they lie in memory, as a program inserts records as it creates them
 * (and as allocating containers lay out their nodes): the first pass takes
 * them in index order, their keys being random.  Later passes at small n
 * take other random orders, so that no branch predictor learns one repeated
 * sequence, which no real workload offers. */
const uint32_t *bench_insert_order(const struct bench_workload *w, size_t pass);
/* The order of the records for erase pass p: random, and never the order
 * that the same pass inserted them in. */
const uint32_t *bench_erase_order(const struct bench_workload *w, size_t pass);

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
