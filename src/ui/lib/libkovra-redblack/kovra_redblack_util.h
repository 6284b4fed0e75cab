/* SPDX-License-Identifier: MIT */
/*
 * kovra_redblack_util.h - everyday helpers over the C interface.
 *
 * Header only: every helper is a macro or a static inline function built on
 * the library's exported calls and the public record layouts.  Nothing here
 * adds a symbol to a program's link with the library, and nothing keeps
 * state.  C99 and C++.  Only the batched lookups add checks of their own
 * (rows of the table of checks, which end the process): they descend over
 * the public record layout themselves.  The helpers that call the
 * library's checked functions (the loops, first, last, the bounds,
 * add_or_get, count, replace_node) make those calls' checks, which end the
 * process on the misuse they catch (see Failures in kovra_redblack(3)).
 * The one helper that looks for damage, the validator kovra_redblack_check,
 * reports what it finds and never ends the process.
 *
 *     struct item {
 *         const char *name;
 *         kovra_redblack_node_t node;   // need not come first ...
 *         uint64_t key;                 // ... the key area follows it
 *     };
 *
 *     static kovra_redblack_root_t tree =
 *         KOVRA_REDBLACK_ROOT_INITIALIZER(tree, 0, 0, 1);
 *     KOVRA_REDBLACK_BOUNDS(u64, cmp_u64);   // u64_lower_bound() and kin
 *
 *     kovra_redblack_node_t *n, *next;
 *     KOVRA_REDBLACK_FOREACH_SAFE(n, next, &tree) {
 *         struct item *it = KOVRA_REDBLACK_CONTAINER_OF(n, struct item, node);
 *         if (it->key == 0)
 *             kovra_redblack_delete(&tree, n);   // fine: next is already taken
 *     }
 *
 * Contents:
 *   KOVRA_REDBLACK_CONTAINER_OF      record from its node header
 *   KOVRA_REDBLACK_FOREACH[_REVERSE][_SAFE]   loops in either direction
 *   KOVRA_REDBLACK_ROOT_INITIALIZER  an empty tree without a call
 *   kovra_redblack_empty/first/last  emptiness in O(1), either end in O(log n)
 *   kovra_redblack_node_key          a node's key address
 *   KOVRA_REDBLACK_BOUNDS            lower/upper bound, first/last equal
 *   kovra_redblack_add_or_get        insert, or the equal record already there
 *   kovra_redblack_count             the number of records
 *   kovra_redblack_replace_node      one record in another's place, in O(1)
 *   kovra_redblack_get_many, _get_leq_many (and _strided)   many keys at once
 *   kovra_redblack_check             the validator: the tree's rules, reported
 */
#ifndef KOVRA_REDBLACK_UTIL_H
#define KOVRA_REDBLACK_UTIL_H

#include "kovra_redblack.h"
#include "kovra_redblack_checks.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The C library's assertion-failure routine, which the batched lookups'
 * checks call and which <assert.h> declares only without NDEBUG: read once
 * with NDEBUG undefined, once more as the includer has it, which leaves
 * assert() as the includer expects. */
#pragma push_macro("NDEBUG")
#undef NDEBUG
#include <assert.h>
#pragma pop_macro("NDEBUG")
#include <assert.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Records and loops
 * --------------------------------------------------------------------- */

/* The record of type `type` whose member `member` is the node header that
 * `node` points to.  node must not be NULL (the loops below hand out only
 * real nodes, so apply it inside the body). */
#define KOVRA_REDBLACK_CONTAINER_OF(node, type, member)                                            \
    ((type *)(void *)((char *)(node) - offsetof(type, member)))

/* for (node = first; node; node = next) over the tree at `root` (a
 * kovra_redblack_root_t *), ascending or descending.  node is a
 * kovra_redblack_node_t * lvalue.  The body must not add or delete records;
 * use the _SAFE forms for that.  O(n) for a whole pass, each step the
 * library's find_next/find_prev. */
#define KOVRA_REDBLACK_FOREACH(node, root)                                                         \
    for ((node) = kovra_redblack_find_next((root), NULL); (node) != NULL;                          \
         (node) = kovra_redblack_find_next((root), (node)))

#define KOVRA_REDBLACK_FOREACH_REVERSE(node, root)                                                 \
    for ((node) = kovra_redblack_find_prev((root), NULL); (node) != NULL;                          \
         (node) = kovra_redblack_find_prev((root), (node)))

/* As above, but the neighbour is stored in `next` (another node lvalue)
 * before the body runs, so the body may delete the current record (and
 * free it).  It must not delete the record in `next`; records it adds may
 * or may not be visited.  A body that deletes the current record and adds
 * it again at a later key meets it again, so one that does so on every
 * visit never ends: collect such records and add them after the loop. */
#define KOVRA_REDBLACK_FOREACH_SAFE(node, next, root)                                              \
    for ((node) = kovra_redblack_find_next((root), NULL);                                          \
         (node) != NULL && ((next) = kovra_redblack_find_next((root), (node)), 1);                 \
         (node) = (next))

#define KOVRA_REDBLACK_FOREACH_REVERSE_SAFE(node, next, root)                                      \
    for ((node) = kovra_redblack_find_prev((root), NULL);                                          \
         (node) != NULL && ((next) = kovra_redblack_find_prev((root), (node)), 1);                 \
         (node) = (next))

/* ------------------------------------------------------------------------
 * Static initialisation
 * --------------------------------------------------------------------- */

/* The key_offset of a record type: how many bytes the key lies after the
 * end of the node header, from the layout, e.g.
 *     struct item { kovra_redblack_node_t node; uint64_t key; };
 *     kovra_redblack_root_init(&t, 0, KOVRA_REDBLACK_KEY_OFFSET(struct item, node, key), 0);
 * A hand-written offset goes wrong where the layout pads: the key above
 * lies 0 bytes after the header on x86-64 but 4 on 32-bit ARM and MIPS,
 * which align a uint64_t to 8.  A key before the end of the header or more
 * than 255 bytes after it does not compile (an array of negative size), so
 * no offset is cut to 8 bits unseen.  The result is a uint8_t constant
 * expression, usable in static initialisers, in C and C++ alike. */
#define KOVRA_REDBLACK_KEY_OFFSET(type, node_member, key_member)                                   \
    KOVRA_REDBLACK_CHECKED_OFFSET_((long)offsetof(type, key_member) -                              \
                                   (long)offsetof(type, node_member) -                             \
                                   (long)sizeof(kovra_redblack_node_t))

/* An offset as the root record holds it, refused at compile time outside
 * 0..255 where it is a constant.  Taken as a long, so that a negative
 * difference of offsets, which is huge as a size_t, reads as negative and
 * the test draws no warning about an unsigned value compared with 0. */
#define KOVRA_REDBLACK_CHECKED_OFFSET_(off)                                                        \
    ((uint8_t)((off) +                                                                             \
               0 * sizeof(char[((long)(off) >= 0L && (long)(off) <= 255L) ? 1 : -1])))

/* Initialiser for the root record `var` itself, e.g.
 *     static kovra_redblack_root_t t = KOVRA_REDBLACK_ROOT_INITIALIZER(t, 0, 8, 1);
 * The record holds the same bytes that kovra_redblack_root_init(&var,
 * key_is_ptr, key_offset, allow_dups) leaves on zeroed storage: an empty
 * tree (top pointer and sentinel children at the sentinel, sentinel parent
 * NULL and black), key_offset as given, both flags stored as 0 or 1.  Unlike
 * root_init it does not install the default allocator pair, which no call
 * on a root that is never passed to root_delete needs.  The arguments must
 * be constant expressions; var must have static storage when the record
 * does.  A key_offset outside 0..255 does not compile (root_init, whose
 * parameter is a uint8_t, would cut it to 8 bits): compute it with
 * KOVRA_REDBLACK_KEY_OFFSET. */
#define KOVRA_REDBLACK_ROOT_INITIALIZER(var, key_is_ptr, key_offset, allow_dups)                   \
    {                                                                                              \
        &(var).nil, {&(var).nil, &(var).nil, NULL, 0}, KOVRA_REDBLACK_CHECKED_OFFSET_(key_offset), \
            (uint8_t)((key_is_ptr) ? 1 : 0), (uint8_t)((allow_dups) ? 1 : 0)                      \
    }

/* ------------------------------------------------------------------------
 * Emptiness, the two ends, the key address
 * --------------------------------------------------------------------- */

/* Returns:  1 when the tree holds no record, else 0.
 * Requires: root initialised.  Complexity: O(1).  Checks: none. */
static inline int kovra_redblack_empty(const kovra_redblack_root_t *root)
{
    return root->root == &root->nil;
}

/* Returns:  the first (smallest) record, NULL on an empty tree; with equal
 *   keys, the newest of the smallest.
 * Complexity: O(log n).  Checks: as kovra_redblack_find_next from NULL. */
static inline kovra_redblack_node_t *kovra_redblack_first(kovra_redblack_root_t *root)
{
    return kovra_redblack_find_next(root, NULL);
}

/* Returns:  the last (greatest) record, NULL on an empty tree.
 * Complexity: O(log n).  Checks: as kovra_redblack_find_prev from NULL. */
static inline kovra_redblack_node_t *kovra_redblack_last(kovra_redblack_root_t *root)
{
    return kovra_redblack_find_prev(root, NULL);
}

/* Returns:  the key address of node under root's settings: what the
 *   comparator receives as its second argument for this node.
 * Requires: node is a real node (not the sentinel) whose key area, and with
 *   key_is_ptr its pointer word, is in place.
 * Complexity: O(1).  Checks: none. */
static inline const void *kovra_redblack_node_key(const kovra_redblack_root_t *root,
                                                  const kovra_redblack_node_t *node)
{
    const char *area = (const char *)(node + 1);
    if (root->key_is_ptr) {
        /* The word may have been stored as any object pointer type; copying
         * its bytes reads it without an aliasing assumption. */
        const char *target;
        memcpy(&target, area, sizeof target);
        return target + root->key_offset;
    }
    return area + root->key_offset;
}

/* ------------------------------------------------------------------------
 * Bounds over equal keys
 * --------------------------------------------------------------------- */

/* KOVRA_REDBLACK_BOUNDS(prefix, compare); at file scope defines, for the
 * comparator function `compare` (a kovra_redblack_compare_fn), four static
 * functions of (kovra_redblack_root_t *root, const void *key):
 *
 *   prefix_lower_bound   the first record whose key is not below key
 *   prefix_upper_bound   the first record whose key is above key
 *   prefix_first_equal   the first record whose key equals key
 *   prefix_last_equal    the last record whose key equals key
 *
 * each returning a node or NULL (none fits, or the tree is empty).  "First"
 * and "last" are in the tree's ascending order, where equal keys stand
 * newest first.  The positions are those of std::multiset's lower_bound,
 * upper_bound and the two ends of equal_range, with or without equal keys,
 * but not the records at them: std::multiset keeps equal keys oldest
 * first, so first_equal here is the newest of its key (for first in, first
 * out, see Equal keys in kovra_redblack(3)).  key is the sought key as
 * compare's first argument receives it, as for kovra_redblack_get.  Each is
 * one descent, O(log n), plus at most one step and one compare call, and
 * makes the checks of kovra_redblack_getnext or kovra_redblack_get_leq.
 *
 * And four more of (root, const void *const *keys, size_t n,
 * kovra_redblack_node_t **out), the same in batches: prefix_lower_bound_many,
 * prefix_upper_bound_many, prefix_first_equal_many and
 * prefix_last_equal_many set out[i] to what the single function gives for
 * keys[i], in the keys' order.  Each is one kovra_redblack_get_leq_many
 * (the descents in lockstep; see there for when that pays) plus, per key,
 * at most one kovra_redblack_find_next and one compare call, and makes
 * their checks.
 *
 * How: the library's descents stop at the first equal key they meet.  Two
 * comparators made from `compare` never report equality, so a descent runs
 * past every equal key: taking the sought key as just above its equals,
 * get_leq gives the last record not above it and getnext the first one
 * above it; taking it as just below, getnext gives the first record not
 * below it. */
/* The family is defined whole where it is named; a program may use only
 * some of it. */
#if defined(__GNUC__) || defined(__clang__)
#define KOVRA_REDBLACK_MAYBE_UNUSED_ __attribute__((unused))
#else
#define KOVRA_REDBLACK_MAYBE_UNUSED_
#endif

#define KOVRA_REDBLACK_BOUNDS(prefix, compare)                                                     \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline int prefix##_kovra_sought_above_(const void *key, const void *node_key)          \
    {                                                                                              \
        return (compare)(key, node_key) < 0 ? -1 : 1;                                              \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline int prefix##_kovra_sought_below_(const void *key, const void *node_key)          \
    {                                                                                              \
        return (compare)(key, node_key) > 0 ? 1 : -1;                                              \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline kovra_redblack_node_t *prefix##_lower_bound(kovra_redblack_root_t *root,         \
                                                              const void *key)                     \
    {                                                                                              \
        return kovra_redblack_getnext(root, key, 0, prefix##_kovra_sought_below_);                 \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline kovra_redblack_node_t *prefix##_upper_bound(kovra_redblack_root_t *root,         \
                                                              const void *key)                     \
    {                                                                                              \
        return kovra_redblack_getnext(root, key, 0, prefix##_kovra_sought_above_);                 \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline kovra_redblack_node_t *prefix##_first_equal(kovra_redblack_root_t *root,         \
                                                              const void *key)                     \
    {                                                                                              \
        kovra_redblack_node_t *node = prefix##_lower_bound(root, key);                             \
        return node && (compare)(key, kovra_redblack_node_key(root, node)) == 0 ? node : NULL;     \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline kovra_redblack_node_t *prefix##_last_equal(kovra_redblack_root_t *root,          \
                                                             const void *key)                      \
    {                                                                                              \
        kovra_redblack_node_t *node =                                                              \
            kovra_redblack_get_leq(root, key, prefix##_kovra_sought_above_);                       \
        return node && (compare)(key, kovra_redblack_node_key(root, node)) == 0 ? node : NULL;     \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline void prefix##_lower_bound_many(kovra_redblack_root_t *root,                      \
                                                 const void *const *keys, size_t n,                \
                                                 kovra_redblack_node_t **out)                      \
    {                                                                                              \
        size_t i_;                                                                                 \
        kovra_redblack_get_leq_many(root, keys, n, prefix##_kovra_sought_below_, out);             \
        for (i_ = 0; i_ < n; i_++)                                                                 \
            out[i_] = kovra_redblack_find_next(root, out[i_]);                                     \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline void prefix##_upper_bound_many(kovra_redblack_root_t *root,                      \
                                                 const void *const *keys, size_t n,                \
                                                 kovra_redblack_node_t **out)                      \
    {                                                                                              \
        size_t i_;                                                                                 \
        kovra_redblack_get_leq_many(root, keys, n, prefix##_kovra_sought_above_, out);             \
        for (i_ = 0; i_ < n; i_++)                                                                 \
            out[i_] = kovra_redblack_find_next(root, out[i_]);                                     \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline void prefix##_first_equal_many(kovra_redblack_root_t *root,                      \
                                                 const void *const *keys, size_t n,                \
                                                 kovra_redblack_node_t **out)                      \
    {                                                                                              \
        size_t i_;                                                                                 \
        prefix##_lower_bound_many(root, keys, n, out);                                             \
        for (i_ = 0; i_ < n; i_++)                                                                 \
            if (out[i_] && (compare)(keys[i_], kovra_redblack_node_key(root, out[i_])) != 0)       \
                out[i_] = NULL;                                                                    \
    }                                                                                              \
    KOVRA_REDBLACK_MAYBE_UNUSED_                                                                   \
    static inline void prefix##_last_equal_many(kovra_redblack_root_t *root,                       \
                                                const void *const *keys, size_t n,                 \
                                                kovra_redblack_node_t **out)                       \
    {                                                                                              \
        size_t i_;                                                                                 \
        kovra_redblack_get_leq_many(root, keys, n, prefix##_kovra_sought_above_, out);             \
        for (i_ = 0; i_ < n; i_++)                                                                 \
            if (out[i_] && (compare)(keys[i_], kovra_redblack_node_key(root, out[i_])) != 0)       \
                out[i_] = NULL;                                                                    \
    }                                                                                              \
    struct prefix##_kovra_redblack_bounds_ /* takes the caller's semicolon */

/* ------------------------------------------------------------------------
 * Insert-or-get, a record count, in-place replacement
 * --------------------------------------------------------------------- */

/* Links node, or finds the record that keeps it out.
 * Requires: as for kovra_redblack_add: node is in no tree and its key (and
 *   with key_is_ptr its pointer word) is in place.
 * Effects:  kovra_redblack_add; when that refuses node for an equal key,
 *   one kovra_redblack_get with node's own key address.
 * Returns:  node when it was linked; otherwise the record of the tree whose
 *   key equals node's, node being left unlinked as the refusal leaves it.
 *   A tree that takes equal keys links every node, so there it is node.
 * Complexity: O(log n): one descent when node is linked, two when not.
 * Checks:   those of kovra_redblack_add and kovra_redblack_get. */
static inline kovra_redblack_node_t *kovra_redblack_add_or_get(kovra_redblack_root_t *root,
                                                               kovra_redblack_node_t *node,
                                                               kovra_redblack_compare_fn compare)
{
    if (kovra_redblack_add(root, node, compare))
        return node;
    /* The key address is what the comparator gets for a record being added,
     * so the lookup sees the very key that the descent refused. */
    return kovra_redblack_get(root, kovra_redblack_node_key(root, node), compare);
}

static inline int kovra_redblack_count_one_(kovra_redblack_node_t *node, void *count)
{
    (void)node;
    ++*(size_t *)count;
    return 0;
}

/* Returns:  the number of records in the tree (the tree keeps no count).
 * Requires: root initialised.
 * Complexity: O(n), one walk.  Checks: those of kovra_redblack_walk. */
static inline size_t kovra_redblack_count(kovra_redblack_root_t *root)
{
    size_t count = 0;
    kovra_redblack_walk(root, kovra_redblack_count_one_, &count);
    return count;
}

/* Puts the record of `with` where the record of `node` stands: with takes
 * node's links and colour, and every link that led to node leads to with.
 * Nothing is compared and nothing rebalances, so the tree keeps its shape;
 * node leaves it, reset as kovra_redblack_node_init leaves a header.
 * Requires: node is linked in this tree; with is in no tree; with's key
 *   orders as node's does among its neighbours (an equal key always does),
 *   or the tree is out of order afterwards.
 * Effects:  writes with, node, node's parent (or the top pointer) and
 *   node's children; never the sentinel.
 * Returns:  1 when with took node's place; 0, changing nothing, when with
 *   is node or node is in no tree (kovra_redblack_node_in_tree answers 0).
 * Complexity: O(1).  Checks: those of kovra_redblack_node_in_tree (a root
 *   record copied by value), which it calls first. */
static inline int kovra_redblack_replace_node(kovra_redblack_root_t *root,
                                              kovra_redblack_node_t *node,
                                              kovra_redblack_node_t *with)
{
    kovra_redblack_node_t *nil = &root->nil;
    kovra_redblack_node_t *parent;

    if (with == node || !kovra_redblack_node_in_tree(root, node))
        return 0;
    parent = node->rb_parent;
    *with = *node;
    if (parent == NULL)
        root->root = with;
    else if (parent->rb_left == node)
        parent->rb_left = with;
    else
        parent->rb_right = with;
    /* The sentinel's parent is deletion's scratch space: never written here. */
    if (with->rb_left != nil)
        with->rb_left->rb_parent = with;
    if (with->rb_right != nil)
        with->rb_right->rb_parent = with;
    kovra_redblack_node_init(root, node);
    return 1;
}

/* ------------------------------------------------------------------------
 * Batched lookups
 * --------------------------------------------------------------------- */

/* The rows of the table of checks by id, as KOVRA_REDBLACK_ROW_<id>. */
#define KOVRA_REDBLACK_ROW_ID_(id, function, line, expression, catches) KOVRA_REDBLACK_ROW_##id,
enum kovra_redblack_row_ { KOVRA_REDBLACK_CHECKS(KOVRA_REDBLACK_ROW_ID_) KOVRA_REDBLACK_ROWS_ };
#undef KOVRA_REDBLACK_ROW_ID_

/* Ends the process as the library's checks do, with the row's function,
 * line label and expression text.  Not inline, out of the way of the
 * loops: it runs once, if ever. */
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noreturn, cold))
#endif
KOVRA_REDBLACK_MAYBE_UNUSED_ static void kovra_redblack_row_fail_(unsigned id)
{
#define KOVRA_REDBLACK_ROW_TEXTS_(id, function, line, expression, catches)                         \
    {function, line, expression},
    static const struct {
        const char *function;
        unsigned line;
        const char *expression;
    } rows[] = {KOVRA_REDBLACK_CHECKS(KOVRA_REDBLACK_ROW_TEXTS_)};
#undef KOVRA_REDBLACK_ROW_TEXTS_
    __assert_fail(rows[id].expression, KOVRA_REDBLACK_CHECK_PATH, rows[id].line,
                  rows[id].function);
}

/* A check of a batched lookup: the condition is written exactly as its
 * row's expression text (the death tests compare the diagnostics). */
#define KOVRA_REDBLACK_BATCH_CHECK_(cond, id)                                                      \
    do {                                                                                           \
        if (!(cond))                                                                               \
            kovra_redblack_row_fail_(KOVRA_REDBLACK_ROW_##id);                                     \
    } while (0)

#if defined(__GNUC__) || defined(__clang__)
#define KOVRA_REDBLACK_PREFETCH_(p) __builtin_prefetch(p)
#else
#define KOVRA_REDBLACK_PREFETCH_(p) ((void)(p))
#endif

/* Descents in lockstep, each lane prefetching the child it turns to: why
 * 32, see kovra_redblack_tree.hpp (RB_BATCH) and docs/performance-log.md. */
#define KOVRA_REDBLACK_BATCH_ 32

/* The lookups of n keys, key i at keys[i] or, with keys NULL, at base +
 * i * stride: out[i] as kovra_redblack_get (leq 0) or get_leq (leq 1)
 * gives it.  Each lane is that descent (compare, turn, step, the candidate
 * of the last right turn), a group of lanes walked one level of each in
 * turn, so that their cache misses are in flight together: a lane tests
 * the node it stepped to one round later, once its prefetch has brought
 * the line in.  The checks are the single descent's: another tree's
 * sentinel (which links to itself) before the comparator can see it, and
 * the level bound, counted once per round of the group, which a lane's
 * level is. */
static inline void kovra_redblack_search_many_(kovra_redblack_root_t *root,
                                               const void *const *keys, const char *base,
                                               size_t stride, size_t n,
                                               kovra_redblack_compare_fn compare,
                                               kovra_redblack_node_t **out, int leq)
{
    kovra_redblack_node_t *const top = root->root;
    kovra_redblack_node_t *node[KOVRA_REDBLACK_BATCH_]; /* the node each lane reached */
    kovra_redblack_node_t *candidate[KOVRA_REDBLACK_BATCH_];
    const void *key[KOVRA_REDBLACK_BATCH_];
    unsigned live[KOVRA_REDBLACK_BATCH_]; /* the lanes still descending */
    /* Where a key begins past the header, without a load: the pointer
     * word's place for keys behind a pointer. */
    const size_t key_lead = root->key_is_ptr ? 0 : root->key_offset;
    size_t done, i;

    if (top == &root->nil) {
        for (i = 0; i < n; i++)
            out[i] = NULL;
        return;
    }
    for (done = 0; done < n; done += KOVRA_REDBLACK_BATCH_) {
        unsigned count = n - done < KOVRA_REDBLACK_BATCH_ ? (unsigned)(n - done)
                                                           : KOVRA_REDBLACK_BATCH_;
        unsigned levels = 0, k, lane;
        for (lane = 0; lane < count; lane++) {
            node[lane] = top;
            candidate[lane] = NULL;
            key[lane] = keys ? keys[done + lane] : base + (done + lane) * stride;
            live[lane] = lane;
        }
        while (count != 0) {
            for (k = 0; k < count;) {
                kovra_redblack_node_t *to;
                uintptr_t mask;
                int c;
                lane = live[k];
                to = node[lane];
                if (to->rb_left == to) {
                    /* A sentinel.  Another tree's (the top's too): its
                     * "key" is that root's settings and whatever lies
                     * beyond them. */
                    KOVRA_REDBLACK_BATCH_CHECK_(to == &root->nil,
                                                CHECK_SEARCH_MANY_FOREIGN_SENTINEL);
                    out[done + lane] = leq ? candidate[lane] : NULL;
                    live[k] = live[--count];
                    continue;
                }
                c = compare(key[lane], kovra_redblack_node_key(root, to));
                if (c == 0) {
                    out[done + lane] = to;
                    live[k] = live[--count];
                    continue;
                }
                /* The turn by masks, never a branch on the key: one that
                 * mispredicts on half of the levels would drop the other
                 * lanes' loads in flight behind it. */
                mask = (uintptr_t)0 - (uintptr_t)(c > 0);
                candidate[lane] = (kovra_redblack_node_t *)(((uintptr_t)to & mask) |
                                                            ((uintptr_t)candidate[lane] & ~mask));
                node[lane] = (kovra_redblack_node_t *)(((uintptr_t)to->rb_right & mask) |
                                                       ((uintptr_t)to->rb_left & ~mask));
                /* The header's line and the key's (or the pointer
                 * word's), which a record that straddles two lines has in
                 * the second. */
                KOVRA_REDBLACK_PREFETCH_(node[lane]);
                KOVRA_REDBLACK_PREFETCH_((const char *)(node[lane] + 1) + key_lead);
                k++;
            }
            if (count != 0) {
                levels++;
                KOVRA_REDBLACK_BATCH_CHECK_(levels < 2 * CHAR_BIT * sizeof(void *),
                                            CHECK_SEARCH_MANY_LEVELS);
            }
        }
    }
}

/* Looks up n keys at once: the batched kovra_redblack_get.
 * Requires: root initialised; keys holds n key pointers, each as
 *   kovra_redblack_get takes it (compare's first argument); out has room
 *   for n node pointers; the tree does not change during the call.
 * Effects:  out[i] = kovra_redblack_get(root, keys[i], compare) for every
 *   i, in the keys' order: the very node the single call gives (with equal
 *   keys, the one it meets first), NULL where it gives NULL.  The keys may
 *   come in any order and repeat.  The descents of 32 keys at a time walk
 *   the tree level by level in lockstep, so that a tree past the caches has
 *   their misses in flight together: several times faster per key there.
 *   For a few keys, or a tree in cache, the single calls cost as much.
 * Complexity: O(n log size); one compare call per node visited, as the
 *   single calls make, in another order.
 * Checks:   a root record copied by value, at entry; in each descent,
 *   another tree's sentinel and a descent longer than any tree (a cycle),
 *   as kovra_redblack_get's. */
static inline void kovra_redblack_get_many(kovra_redblack_root_t *root, const void *const *keys,
                                           size_t n, kovra_redblack_compare_fn compare,
                                           kovra_redblack_node_t **out)
{
    KOVRA_REDBLACK_BATCH_CHECK_(root->nil.rb_left == &root->nil, CHECK_GET_MANY_COPIED);
    kovra_redblack_search_many_(root, keys, NULL, 0, n, compare, out, 0);
}

/* Looks up n keys at once: the batched kovra_redblack_get_leq.
 * Requires: as kovra_redblack_get_many.
 * Effects:  out[i] = kovra_redblack_get_leq(root, keys[i], compare) for
 *   every i, in the keys' order; otherwise as kovra_redblack_get_many.
 * Complexity: O(n log size).
 * Checks:   as kovra_redblack_get_many, the copied root's under this
 *   name. */
static inline void kovra_redblack_get_leq_many(kovra_redblack_root_t *root,
                                               const void *const *keys, size_t n,
                                               kovra_redblack_compare_fn compare,
                                               kovra_redblack_node_t **out)
{
    KOVRA_REDBLACK_BATCH_CHECK_(root->nil.rb_left == &root->nil, CHECK_GET_LEQ_MANY_COPIED);
    kovra_redblack_search_many_(root, keys, NULL, 0, n, compare, out, 1);
}

/* As kovra_redblack_get_many, for keys that lie in one array: key i is
 * the address (const char *)base + i * stride, as compare's first argument
 * takes it (a struct of keys, or records whose keys are looked up).
 * Requires: as kovra_redblack_get_many, with n such addresses.
 * Effects:  out[i] = kovra_redblack_get(root, base + i * stride, compare).
 * Complexity: O(n log size).
 * Checks:   as kovra_redblack_get_many, the copied root's under this
 *   name. */
static inline void kovra_redblack_get_many_strided(kovra_redblack_root_t *root,
                                                   const void *base, size_t stride, size_t n,
                                                   kovra_redblack_compare_fn compare,
                                                   kovra_redblack_node_t **out)
{
    KOVRA_REDBLACK_BATCH_CHECK_(root->nil.rb_left == &root->nil, CHECK_GET_MANY_STRIDED_COPIED);
    kovra_redblack_search_many_(root, NULL, (const char *)base, stride, n, compare, out, 0);
}

/* As kovra_redblack_get_leq_many, for keys at base + i * stride.
 * Requires: as kovra_redblack_get_many_strided.
 * Effects:  out[i] = kovra_redblack_get_leq(root, base + i * stride,
 *   compare).
 * Complexity: O(n log size).
 * Checks:   as kovra_redblack_get_many, the copied root's under this
 *   name. */
static inline void kovra_redblack_get_leq_many_strided(kovra_redblack_root_t *root,
                                                       const void *base, size_t stride, size_t n,
                                                       kovra_redblack_compare_fn compare,
                                                       kovra_redblack_node_t **out)
{
    KOVRA_REDBLACK_BATCH_CHECK_(root->nil.rb_left == &root->nil,
                                CHECK_GET_LEQ_MANY_STRIDED_COPIED);
    kovra_redblack_search_many_(root, NULL, (const char *)base, stride, n, compare, out, 1);
}

/* ------------------------------------------------------------------------
 * Validation
 * --------------------------------------------------------------------- */

/* What the validator, kovra_redblack_check, found; 0 is a sound tree.  The
 * names say CHECK for the function's name; none of them is a row of the
 * table of checks, and none ends the process. */
enum kovra_redblack_check_result {
    KOVRA_REDBLACK_CHECK_OK = 0,
    KOVRA_REDBLACK_CHECK_SENTINEL,     /* the sentinel's children or colour changed */
    KOVRA_REDBLACK_CHECK_NULL_LINK,    /* a NULL top pointer or child link */
    KOVRA_REDBLACK_CHECK_PARENT,       /* a parent link does not point back */
    KOVRA_REDBLACK_CHECK_CYCLE,        /* a child link leads back to the path above */
    KOVRA_REDBLACK_CHECK_SHARED,       /* one node is both children of a node */
    KOVRA_REDBLACK_CHECK_TOO_DEEP,     /* a path longer than any red-black tree has */
    KOVRA_REDBLACK_CHECK_COLOUR,       /* a colour byte neither 0 nor 1 */
    KOVRA_REDBLACK_CHECK_RED_TOP,      /* the top node is red */
    KOVRA_REDBLACK_CHECK_RED_RED,      /* a red node with a red child */
    KOVRA_REDBLACK_CHECK_BLACK_HEIGHT, /* two paths with different black counts */
    KOVRA_REDBLACK_CHECK_ORDER,        /* keys decrease from left to right */
    KOVRA_REDBLACK_CHECK_DUPLICATE     /* equal keys in a tree without duplicates */
};

/* No red-black tree of n nodes is taller than 2 log2(n + 1), and fewer than
 * 2^bits node headers fit in memory, so a path of more nodes than this is
 * damage (a chain that was never balanced, or links that run round). */
#define KOVRA_REDBLACK_MAX_HEIGHT (2 * CHAR_BIT * sizeof(void *))

struct kovra_redblack_check_state_ {
    const kovra_redblack_root_t *root;
    kovra_redblack_compare_fn compare;
    const kovra_redblack_node_t *prev; /* the last node in key order so far */
    size_t visited;
    char *why;
    size_t why_len;
    int result;
    /* The nodes from the top down to the one being visited. */
    const kovra_redblack_node_t *path[KOVRA_REDBLACK_MAX_HEIGHT];
};

static inline int kovra_redblack_check_fail_(struct kovra_redblack_check_state_ *s, int result,
                                             const char *what, const kovra_redblack_node_t *node,
                                             size_t depth)
{
    s->result = result;
    if (s->why && s->why_len > 0) {
        if (node)
            snprintf(s->why, s->why_len, "%s (node %p at depth %lu, after %lu nodes in order)",
                     what, (const void *)node, (unsigned long)depth,
                     (unsigned long)s->visited);
        else
            snprintf(s->why, s->why_len, "%s", what);
    }
    return -1;
}

/* Visits the subtree at n, reached from parent at `depth` (the top node is
 * at depth 0), in order.  Returns its black height counting the sentinel,
 * or -1 after recording the first violation.
 *
 * Why it ends on any damage: a node is entered only from the node that its
 * own parent link names (the top node from none), and never through both
 * child links of one node, so by induction from the top no node is entered
 * twice: the walk takes at most one step per node header in memory.  The
 * depth bound keeps the recursion, and the path kept for naming cycles,
 * within KOVRA_REDBLACK_MAX_HEIGHT on a long chain. */
static inline int kovra_redblack_check_visit_(struct kovra_redblack_check_state_ *s,
                                              const kovra_redblack_node_t *n,
                                              const kovra_redblack_node_t *parent, size_t depth)
{
    const kovra_redblack_node_t *nil = &s->root->nil;
    size_t i;
    int left, right;

    if (n == nil)
        return 1;
    if (n == NULL)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_NULL_LINK,
                                          "a child link is NULL", parent, depth - 1);
    if (depth >= KOVRA_REDBLACK_MAX_HEIGHT)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_TOO_DEEP,
                                          "a path is longer than any red-black tree can have",
                                          parent, depth - 1);
    if (n->rb_parent != parent) {
        /* A link back up the path also shows here, since an ancestor's
         * parent link answers the link above it; name that case. */
        for (i = 0; i < depth; i++)
            if (s->path[i] == n)
                return kovra_redblack_check_fail_(
                    s, KOVRA_REDBLACK_CHECK_CYCLE,
                    "a cycle: a child link leads back to an ancestor", parent, depth - 1);
        return kovra_redblack_check_fail_(
            s, KOVRA_REDBLACK_CHECK_PARENT,
            parent ? "a parent link does not point back" : "the top node has a parent", n, depth);
    }
    if (n->rb_color > 1)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_COLOUR,
                                          "a colour byte is neither 0 nor 1", n, depth);
    if (n->rb_left == n->rb_right && n->rb_left != nil)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_SHARED,
                                          "one node is both children of a node", n, depth);
    if (parent == NULL && n->rb_color == 1)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_RED_TOP, "the top node is red",
                                          n, depth);
    if (parent != NULL && n->rb_color == 1 && parent->rb_color == 1)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_RED_RED,
                                          "a red node has a red child", n, depth);
    /* Every node is entered once (see above), so this bound is never met by
     * a tree in memory; it only guards the walk's count from wrapping. */
    if (s->visited >= SIZE_MAX / sizeof(kovra_redblack_node_t))
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_CYCLE,
                                          "more nodes than memory can hold", n, depth);
    s->path[depth] = n;

    left = kovra_redblack_check_visit_(s, n->rb_left, n, depth + 1);
    if (left < 0)
        return -1;
    if (s->prev && s->compare) {
        int c = s->compare(kovra_redblack_node_key(s->root, n),
                           kovra_redblack_node_key(s->root, s->prev));
        if (c < 0)
            return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_ORDER,
                                              "keys decrease from left to right", n, depth);
        if (c == 0 && !s->root->allow_dups)
            return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_DUPLICATE,
                                              "equal keys in a tree without duplicates", n,
                                              depth);
    }
    s->prev = n;
    s->visited++;
    right = kovra_redblack_check_visit_(s, n->rb_right, n, depth + 1);
    if (right < 0)
        return -1;
    if (left != right)
        return kovra_redblack_check_fail_(s, KOVRA_REDBLACK_CHECK_BLACK_HEIGHT,
                                          "the two subtrees of a node differ in black height", n,
                                          depth);
    return left + (n->rb_color == 0);
}

/* The validator: tests every rule of a tree and reports the first one
 * broken, by its result and in why.  Unlike the library's checks (the rows
 * of the table of checks), it never ends the process.  The rules: the
 * sentinel's children are itself and it is black; no link is NULL; each
 * node's parent link answers the link that leads to it (the top node has
 * none) and no child link leads back up; the top node is black; no red
 * node has a red child; every path down has the same number of black
 * nodes; colour bytes are 0 or 1; no path is longer than
 * KOVRA_REDBLACK_MAX_HEIGHT; and, when compare is not NULL, keys never
 * decrease from left to right (and never repeat when the tree takes no
 * equal keys).  The sentinel's parent link is scratch space of deletion and
 * is not looked at.
 * Requires: root initialised; every link in the tree is NULL, the sentinel
 *   or a readable node header (the validator follows links, it cannot tell
 *   freed memory); compare, when given, orders keys as the tree's own.
 * Effects:  writes nothing but why: with why_len > 0, a NUL-terminated
 *   description of the first violation met in a left-to-right walk (cut to
 *   why_len bytes), or "" for a sound tree.  why may be NULL when why_len
 *   is 0.
 * Returns:  KOVRA_REDBLACK_CHECK_OK (0) for a sound tree, else the
 *   kovra_redblack_check_result of that first violation.
 * Complexity: O(n) time, one compare call per node after the first;
 *   O(KOVRA_REDBLACK_MAX_HEIGHT) stack, whatever the damage: each node is
 *   entered at most once and no path is followed deeper than the bound.
 * Checks:   none; it reports, it never ends the process.  It only reads
 *   the tree, so it may run beside the other readers of the tree. */
static inline int kovra_redblack_check(const kovra_redblack_root_t *root,
                                       kovra_redblack_compare_fn compare, char *why,
                                       size_t why_len)
{
    struct kovra_redblack_check_state_ s;
    const kovra_redblack_node_t *nil = &root->nil;

    s.root = root;
    s.compare = compare;
    s.prev = NULL;
    s.visited = 0;
    s.why = why;
    s.why_len = why_len;
    s.result = KOVRA_REDBLACK_CHECK_OK;
    if (why && why_len > 0)
        why[0] = '\0';

    if (nil->rb_left != nil || nil->rb_right != nil)
        kovra_redblack_check_fail_(&s, KOVRA_REDBLACK_CHECK_SENTINEL,
                                   "the sentinel's child links changed", NULL, 0);
    else if (nil->rb_color != 0)
        kovra_redblack_check_fail_(&s, KOVRA_REDBLACK_CHECK_SENTINEL,
                                   "the sentinel is not black", NULL, 0);
    else if (root->root == NULL)
        kovra_redblack_check_fail_(&s, KOVRA_REDBLACK_CHECK_NULL_LINK, "the top pointer is NULL",
                                   NULL, 0);
    else
        kovra_redblack_check_visit_(&s, root->root, NULL, 0);
    return s.result;
}

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_REDBLACK_UTIL_H */
