/* SPDX-License-Identifier: MIT */
#define _POSIX_C_SOURCE 200809L
#include "common.h"

#include "compare.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A bijective 64-bit mix: distinct inputs give distinct, random-looking
 * outputs. */
static uint64_t mix64(uint64_t x)
{
    /* Each step can be undone: a right shift by 33 xored in leaves the top bits intact, and
       multiplying by an odd constant is invertible modulo 2^64. So no two inputs share an output. */
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

static const uint64_t GOLDEN = 0x9e3779b97f4a7c15ULL;

/* A fixed-seed generator: the same orders and queries in every run. */
static uint64_t next_random(uint64_t *state)
{
    /* The step is odd, so the state takes all 2^64 values before it repeats. */
    return mix64(*state += GOLDEN);
}

/* A number in [0, range), range <= 2^32: the high half of a random word
 * scaled, which costs a multiplication where a remainder costs a division. */
static size_t bounded(uint64_t *state, size_t range)
{
    return (size_t)(((next_random(state) >> 32) * (uint64_t)range) >> 32);
}

static uint64_t absent_key(size_t i)
{
    return mix64(2 * (uint64_t)i + 1);
}

/* The generator of the next round of `kind`.  Its seed is a bijection of
 * (n, kind, round), so no two rounds of a run start from the same state; in
 * cycling mode the round counts modulo the number of orders. */
static uint64_t next_round(struct bench_workload *w, int kind)
{
    uint64_t round = w->drawn[kind]++;
    if (w->orders)
        round %= w->orders;
    return mix64(mix64(GOLDEN ^ w->n) ^ ((uint64_t)kind << 56) ^ round);
}

/* Fisher-Yates over n elements of `size` bytes (at most 8): one routine
 * for the key and the index arrays, outside every timed region. */
static void shuffle(void *base, size_t n, size_t size, uint64_t *state)
{
    unsigned char *p = base, t[8];
    for (size_t i = n - 1; n > 1 && i > 0; --i) {
        size_t j = bounded(state, i + 1);
        memcpy(t, p + i * size, size);
        memcpy(p + i * size, p + j * size, size);
        memcpy(p + j * size, t, size);
    }
}

/* m of the n keys at random, in the order of `from` (every m-subset alike
 * likely, in one sweep: each key is taken with the chance that the keys
 * still wanted have among the keys still to come).  from == NULL: the
 * absent keys in index order. */
static void sample(uint64_t *out, size_t m, const uint64_t *from, size_t n, uint64_t *state)
{
    for (size_t i = 0; i < n && m > 0; ++i)
        if (bounded(state, n - i) < m) {
            *out++ = from ? from[i] : absent_key(i);
            --m;
        }
}

static void sort_u64(uint64_t *v, size_t n)
{
    qsort(v, n, sizeof *v, kovra_bench_compare_u64);
}

void bench_workload_free(struct bench_workload *w)
{
    free(w->keys);
    free(w->sorted_keys);
    free(w->sorted_absent);
    free(w->in_order);
    free(w->layout);
    free(w->erase);
    free(w->query);
    memset(w, 0, sizeof *w);
}

int bench_workload_make(struct bench_workload *w, size_t n, size_t queries, size_t orders)
{
    memset(w, 0, sizeof *w);
    if (n == 0 || n > UINT32_MAX || queries == 0)
        return -1;
    w->n = n;
    w->queries = queries;
    w->passes = queries / n > 1 ? queries / n : 1;
    w->orders = orders;
    w->keys = malloc(n * sizeof *w->keys);
    w->sorted_keys = malloc(n * sizeof *w->sorted_keys);
    w->sorted_absent = malloc(n * sizeof *w->sorted_absent);
    w->in_order = malloc(n * sizeof *w->in_order);
    w->layout = malloc(n * sizeof *w->layout);
    w->erase = malloc(n * sizeof *w->erase);
    w->query = malloc(queries * sizeof *w->query);
    if (!w->keys || !w->sorted_keys || !w->sorted_absent || !w->in_order || !w->layout ||
        !w->erase || !w->query) {
        bench_workload_free(w);
        return -1;
    }
    for (size_t i = 0; i < n; ++i) {
        w->keys[i] = mix64(2 * (uint64_t)i);
        w->sorted_absent[i] = absent_key(i);
        w->in_order[i] = (uint32_t)i;
    }
    memcpy(w->sorted_keys, w->keys, n * sizeof *w->keys);
    sort_u64(w->sorted_keys, n);
    sort_u64(w->sorted_absent, n);
    return 0;
}

const uint64_t *bench_next_layout(struct bench_workload *w)
{
    uint64_t state = next_round(w, BENCH_ROUND_INSERT);
    memcpy(w->layout, w->keys, w->n * sizeof *w->layout);
    shuffle(w->layout, w->n, sizeof *w->layout, &state);
    return w->layout;
}

const uint32_t *bench_next_erase_order(struct bench_workload *w)
{
    uint64_t state = next_round(w, BENCH_ROUND_ERASE);
    memcpy(w->erase, w->in_order, w->n * sizeof *w->erase);
    shuffle(w->erase, w->n, sizeof *w->erase, &state);
    return w->erase;
}

const uint64_t *bench_next_queries(struct bench_workload *w, enum bench_queries kind)
{
    size_t n = w->n, q = w->queries;
    int present = kind == BENCH_PRESENT || kind == BENCH_PRESENT_SORTED;
    if (kind == BENCH_PRESENT || kind == BENCH_ABSENT) {
        if (n >= q) {
            uint64_t state = next_round(w, kind);
            sample(w->query, q, present ? w->keys : NULL, n, &state);
            shuffle(w->query, q, sizeof *w->query, &state);
            return w->query;
        }
        for (size_t from = 0; from < q; from += n) {
            uint64_t state = next_round(w, kind);
            size_t len = q - from < n ? q - from : n;
            for (size_t j = from; j < from + len; ++j) {
                size_t i = bounded(&state, n);
                w->query[j] = present ? w->keys[i] : absent_key(i);
            }
        }
        return w->query;
    }
    /* Sampled from the sorted keys in their order, so each pass ascends. */
    const uint64_t *from_keys = present ? w->sorted_keys : w->sorted_absent;
    size_t per_pass = n > q ? q : (n + 1) / 2;
    for (size_t from = 0; from < q; from += per_pass) {
        uint64_t state = next_round(w, kind);
        sample(w->query + from, q - from < per_pass ? q - from : per_pass, from_keys, n, &state);
    }
    return w->query;
}

uint64_t bench_now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* Widen before multiplying, so that a narrow time_t cannot overflow. The clock's start is
       arbitrary; only differences mean something. */
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static int compare_double(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    /* Returning x - y as an int would turn a difference of 0.4 into "equal". */
    return (x > y) - (x < y);
}

double bench_median(double *v, size_t n)
{
    qsort(v, n, sizeof *v, compare_double);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char *bench_count_text(size_t n, char buf[32])
{
    /* A 64-bit count has at most 20 digits; with 6 commas and the terminator it takes 27 of buf's
       32 bytes. */
    char digits[24];
    int len = snprintf(digits, sizeof digits, "%zu", n);
    char *out = buf;
    for (int i = 0; i < len; ++i) {
        /* A comma goes wherever a multiple of three digits remains: for 1234567, before i = 1 and
           i = 4. */
        if (i > 0 && (len - i) % 3 == 0)
            *out++ = ',';
        *out++ = digits[i];
    }
    *out = 0;
    return buf;
}

/* A decimal number without sign, blanks or overflow; *end is left after it. */
static int parse_count(const char *s, size_t *out, const char **end)
{
    /* strtoull itself would skip blanks and accept a sign, turning "-1" into a huge number. */
    if (*s < '0' || *s > '9')
        return -1;
    /* strtoull leaves errno alone on success, so an old ERANGE would look like an overflow. */
    errno = 0;
    char *e;
    unsigned long long v = strtoull(s, &e, 10);
    if (errno == ERANGE || v > SIZE_MAX)
        return -1;
    *out = (size_t)v;
    *end = e;
    return 0;
}

static int parse_value(const struct bench_option *o, const char *v)
{
    const char *end;
    switch (o->kind) {
    case BENCH_OPTION_COUNT:
        return parse_count(v, (size_t *)o->value, &end) == 0 && *end == 0 ? 0 : -1;
    case BENCH_OPTION_SIZES: {
        struct bench_sizes *sizes = (struct bench_sizes *)o->value;
        /* Start afresh, so that a given list replaces the defaults or an earlier list. */
        sizes->count = 0;
        for (;;) {
            size_t n;
            /* The room is checked before the store, so a 33rd size is refused. A trailing comma
               fails too, as parse_count then finds no digit. */
            if (sizes->count == BENCH_MAX_SIZES || parse_count(v, &n, &end) != 0 || n == 0)
                return -1;
            sizes->n[sizes->count++] = n;
            if (*end == 0)
                return 0;
            if (*end != ',')
                return -1;
            v = end + 1;
        }
    }
    /* Only the pointer is kept, so the argument string must outlive its use. */
    case BENCH_OPTION_TEXT:
        *(const char **)o->value = v;
        return 0;
    }
    return -1;
}

int bench_parse_options(const char *program, int argc, char **argv, int first,
                        const struct bench_option *options, size_t count)
{
    for (int i = first; i < argc; i += 2) {
        const struct bench_option *o = NULL;
        for (size_t k = 0; k < count && o == NULL; ++k)
            if (strcmp(argv[i], options[k].name) == 0)
                o = &options[k];
        if (o == NULL) {
            fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
            return -1;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "%s: %s wants a value\n", program, argv[i]);
            return -1;
        }
        /* Values of earlier pairs stay stored when a later pair fails. */
        if (parse_value(o, argv[i + 1]) != 0) {
            fprintf(stderr, "%s: bad value for %s: %s\n", program, argv[i], argv[i + 1]);
            return -1;
        }
    }
    return 0;
}
