/* SPDX-License-Identifier: MIT */
/* c_api_test.c - the library driven from C through its public header:
 * allocator defaults, adding with both flags, lookups, stepping, walks,
 * deletion and disposal.  Exits non-zero at the first wrong answer. */
#include <kovra_redblack.h>

#include <stdio.h>
#include <stdlib.h>

#include "c_expect.h"

/* The node comes first, so a node pointer casts straight to its item. The key follows directly
   behind it, which is where a key offset of 0 makes the tree look. */
struct item {
    kovra_redblack_node_t node;
    int key;
};

static int sum_keys(kovra_redblack_node_t *node, void *arg)
{
    *(int *)arg += ((struct item *)node)->key;
    return 0;
}

static int first_key = -1;

/* A nonzero return ends the walk. If the walk went on, first_key would finish as 0, the last key
   met backwards, not 99. */
static int stop_at_first(kovra_redblack_node_t *node, void *arg)
{
    (void)arg;
    first_key = ((struct item *)node)->key;
    return -1;
}

static int deepest;

static void note_depth(void *ctx, kovra_redblack_node_t *node, int depth)
{
    (void)ctx;
    (void)node;
    if (depth > deepest)
        deepest = depth;
}

int main(void)
{
    enum { N = 100 };
    static struct item items[N];
    struct item again;
    kovra_redblack_node_t *n;
    kovra_redblack_root_t *root;
    int i, k, sum = 0, seen = 0;

    root = kovra_redblack_root_init(NULL, 0, 0, 0); /* storage from the default pair */
    EXPECT(root != NULL);
    EXPECT(root->root == &root->nil);

    for (i = 0; i < N; i++) {
        /* 37 and 100 share no factor, so the keys run 0, 37, 74, 11, ... without a repeat. */
        items[i].key = (i * 37) % N; /* every key once, in a shuffled order */
        EXPECT(kovra_redblack_add(root, &items[i].node, cmp_int) == 1);
        EXPECT(kovra_redblack_node_in_tree(root, &items[i].node) == 1);
    }
    again.key = 42;
    EXPECT(kovra_redblack_add(root, &again.node, cmp_int) == 0); /* equal key refused */
    EXPECT(kovra_redblack_node_in_tree(root, &again.node) == 0);

    k = 42;
    n = kovra_redblack_get(root, &k, cmp_int);
    EXPECT(n != NULL && ((struct item *)n)->key == 42);
    /* Above every key, so the lookup has to fall back to the greatest, 99. */
    k = 1000;
    n = kovra_redblack_get_leq(root, &k, cmp_int);
    EXPECT(n != NULL && ((struct item *)n)->key == N - 1);
    /* 41 is in the tree itself, so the answer 42 shows that getnext looks strictly past the given
       key. */
    k = 41;
    n = kovra_redblack_getnext(root, &k, 0, cmp_int);
    EXPECT(n != NULL && ((struct item *)n)->key == 42);

    /* NULL asks for the lowest node. k is both the expected key and a step count, and its bound
       ends the loop even if bad links form a cycle. */
    for (n = kovra_redblack_find_next(root, NULL), k = 0; n && k <= N; n = kovra_redblack_find_next(root, n), k++)
        EXPECT(((struct item *)n)->key == k);
    EXPECT(k == N);
    for (n = kovra_redblack_find_prev(root, NULL), k = N - 1; n && k >= -1; n = kovra_redblack_find_prev(root, n), k--)
        EXPECT(((struct item *)n)->key == k);
    EXPECT(k == -1);

    kovra_redblack_walk(root, sum_keys, &sum);
    EXPECT(sum == N * (N - 1) / 2);
    kovra_redblack_walk_backwards(root, stop_at_first, NULL);
    EXPECT(first_key == N - 1);
    /* With 100 nodes, 2 log2(101) is about 13.3, so a depth of 14 or more means the balance is
       broken. */
    kovra_redblack_dump(NULL, root, note_depth, 0);
    EXPECT(deepest > 0 && deepest < 2 * 7); /* height within 2 log2(n + 1) */

    /* Even indexes hold the even keys, since i * 37 % 100 keeps the parity of i. */
    for (i = 0; i < N; i += 2)
        EXPECT(kovra_redblack_delete(root, &items[i].node) == 1);
    EXPECT(kovra_redblack_delete(root, &items[0].node) == 0); /* already removed */
    for (n = kovra_redblack_find_next(root, NULL); n && seen <= N; n = kovra_redblack_find_next(root, n))
        seen++;
    EXPECT(seen == N / 2);
    for (i = 1; i < N; i += 2)
        EXPECT(kovra_redblack_delete(root, &items[i].node) == 1);
    /* The tree must be empty here, because root_delete aborts on a root that still holds nodes. */
    EXPECT(root->root == &root->nil);
    kovra_redblack_root_delete(root);
    kovra_redblack_root_delete(NULL);

    if (failures) {
        fprintf(stderr, "%d failures\n", failures);
        return EXIT_FAILURE;
    }
    puts("c api: ok");
    return EXIT_SUCCESS;
}
