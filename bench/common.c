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

static uint32_t *shuffled(size_t n, uint64_t *state)
{
    uint32_t *p = malloc(n * sizeof *p);
    if (p == NULL)
        return NULL;
    for (size_t i = 0; i < n; ++i)
        p[i] = (uint32_t)i;
    /* Fisher-Yates from the top down. j may equal i, so an entry can stay in place; n must be at
       least 1, or n - 1 wraps around. */
    for (size_t i = n - 1; i > 0; --i) {
        size_t j = (size_t)(next_random(state) % (i + 1));
        uint32_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
    return p;
}

static void sort_u64(uint64_t *v, size_t n)
{
    qsort(v, n, sizeof *v, kovra_bench_compare_u64);
}

void bench_workload_free(struct bench_workload *w)
{
    free(w->keys);
    free(w->sorted_keys);
    free(w->in_order);
    /* shuffle_count covers only finished shuffles, so this also works on a half-built workload,
       whose other pointers are null. */
    for (size_t k = 0; k < w->shuffle_count; ++k)
        free(w->shuffles[k]);
    free(w->shuffles);
    free(w->q_present);
    free(w->q_absent);
    free(w->q_present_sorted);
    free(w->q_absent_sorted);
    memset(w, 0, sizeof *w);
}

int bench_workload_make(struct bench_workload *w, size_t n, size_t queries)
{
    memset(w, 0, sizeof *w);
    /* Record indices are stored as uint32_t, which bounds n. Nothing is allocated yet, so there is
       nothing to release. */
    if (n == 0 || n > UINT32_MAX || queries == 0)
        return -1;
    w->n = n;
    w->queries = queries;
    /* With 524288 queries, n = 1000 gives 524 passes and 8 orders; n = 1000000 gives 1 pass and 2
       orders. */
    w->passes = queries / n > 1 ? queries / n : 1;
    /* One more order than insert passes (at most 8), so that erase pass p
     * can take the order that insert pass p + 1 takes. */
    size_t orders = w->passes + 1 < 8 ? w->passes + 1 : 8;
    w->keys = malloc(n * sizeof *w->keys);
    w->sorted_keys = malloc(n * sizeof *w->sorted_keys);
    w->in_order = malloc(n * sizeof *w->in_order);
    w->shuffles = calloc(orders, sizeof *w->shuffles);
    w->q_present = malloc(queries * sizeof *w->q_present);
    w->q_absent = malloc(queries * sizeof *w->q_absent);
    w->q_present_sorted = malloc(queries * sizeof *w->q_present_sorted);
    w->q_absent_sorted = malloc(queries * sizeof *w->q_absent_sorted);
    /* Set before the first jump to fail, which frees it. */
    uint32_t *perm = NULL;
    if (!w->keys || !w->sorted_keys || !w->in_order || !w->shuffles || !w->q_present ||
        !w->q_absent || !w->q_present_sorted || !w->q_absent_sorted)
        goto fail;

    for (size_t i = 0; i < n; ++i) {
        /* Even inputs make the present keys and odd ones the absent keys, so the two sets cannot
           meet. */
        w->keys[i] = mix64(2 * (uint64_t)i);
        w->in_order[i] = (uint32_t)i;
    }
    memcpy(w->sorted_keys, w->keys, n * sizeof *w->keys);
    sort_u64(w->sorted_keys, n);

    /* One state runs through all the shuffles and draws below, so each continues the sequence
       instead of repeating it. */
    uint64_t state = GOLDEN ^ n;
    for (; w->shuffle_count < orders; ++w->shuffle_count)
        if ((w->shuffles[w->shuffle_count] = shuffled(n, &state)) == NULL)
            goto fail;
    if ((perm = shuffled(n, &state)) == NULL)
        goto fail;
    for (size_t j = 0; j < queries; ++j) {
        /* perm holds each record once, so its first `queries` entries are distinct. */
        size_t i = n >= queries ? perm[j] : (size_t)(next_random(&state) % n);
        w->q_present[j] = w->keys[i];
        w->q_absent[j] = mix64(2 * (uint64_t)i + 1);
    }
    size_t distinct = n < queries ? n : queries;
    for (size_t j = 0; j < queries; ++j) {
        size_t i = perm[j % distinct];
        w->q_present_sorted[j] = w->keys[i];
        w->q_absent_sorted[j] = mix64(2 * (uint64_t)i + 1);
    }
    /* Sort each run on its own, so that the keys climb once per run. With n = 1000 and 2500
       queries the runs are 1000, 1000 and 500 long. */
    for (size_t from = 0; from < queries; from += distinct) {
        size_t len = queries - from < distinct ? queries - from : distinct;
        sort_u64(w->q_present_sorted + from, len);
        sort_u64(w->q_absent_sorted + from, len);
    }
    free(perm);
    return 0;

fail:
    free(perm);
    bench_workload_free(w);
    return -1;
}

const uint32_t *bench_insert_order(const struct bench_workload *w, size_t pass)
{
    return pass % 8 == 0 ? w->in_order : w->shuffles[pass % w->shuffle_count];
}

const uint32_t *bench_erase_order(const struct bench_workload *w, size_t pass)
{
    /* One ahead of the insert pass. With 3 passes there are 4 shuffles: inserts use in_order, 1, 2
       and erases use 1, 2, 3. */
    return w->shuffles[(pass + 1) % w->shuffle_count];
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
