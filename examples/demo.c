/* SPDX-License-Identifier: MIT */
/* demo.c - a tour of libkovra-redblack: records that carry their own node
 * header, kept in key order, found by key, stepped through, drawn and
 * removed.  Nothing here is allocated by the library.  The loops and the
 * emptiness test come from the companion header kovra_redblack_util.h.
 *
 * Against the installed package:
 *     cc -std=c99 demo.c $(pkg-config --cflags --libs kovra-redblack) -o demo */
#include <kovra_redblack.h>
#include <kovra_redblack_util.h>

#include <stdint.h>
#include <stdio.h>

struct city {
    kovra_redblack_node_t node; /* the header comes first ... */
    uint32_t population_k;      /* ... and the key directly after it */
    const char *name;
};

/* Keys are reached through the node: the comparator gets the sought key
 * first and a node's key address second. */
static int by_population(const void *a, const void *b)
{
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return (x > y) - (x < y);
}

static struct city *city_of(kovra_redblack_node_t *node)
{
    return (struct city *)node; /* the header is the record's first member */
}

static int print_city(kovra_redblack_node_t *node, void *arg)
{
    (void)arg;
    printf("  %-10s %6u thousand\n", city_of(node)->name, (unsigned)city_of(node)->population_k);
    return 0;
}

/* The dump visits right to left with each node's depth, so one indented
 * line per node draws the tree lying on its side (top of the page = right). */
static void draw_city(void *ctx, kovra_redblack_node_t *node, int depth)
{
    (void)ctx;
    printf("  %*s%s %u (%s)\n", depth * 6, "", node->rb_color ? "R" : "B",
           (unsigned)city_of(node)->population_k, city_of(node)->name);
}

int main(void)
{
    static struct city cities[] = {
        {{0}, 3645, "Berlin"}, {{0}, 1847, "Vienna"}, {{0}, 1278, "Prague"},
        {{0}, 2161, "Paris"},  {{0}, 1763, "Warsaw"}, {{0}, 8982, "London"},
        {{0}, 1339, "Sofia"},  {{0}, 1706, "Budapest"}, {{0}, 3223, "Madrid"},
        {{0}, 2873, "Rome"},
    };
    const size_t n = sizeof cities / sizeof cities[0];
    kovra_redblack_root_t tree;
    kovra_redblack_node_t *hit, *next;
    uint32_t key;
    size_t i;

    /* Key inline, right after the header (its offset from the layout); no
     * equal keys. */
    kovra_redblack_root_init(&tree, 0, KOVRA_REDBLACK_KEY_OFFSET(struct city, node, population_k), 0);
    for (i = 0; i < n; i++)
        kovra_redblack_add(&tree, &cities[i].node, by_population);

    printf("Cities by population:\n");
    kovra_redblack_walk(&tree, print_city, NULL);

    key = 2161;
    hit = kovra_redblack_get(&tree, &key, by_population);
    printf("\nExactly %u thousand: %s\n", (unsigned)key, hit ? city_of(hit)->name : "none");

    key = 3000;
    hit = kovra_redblack_get_leq(&tree, &key, by_population);
    printf("Largest at most %u thousand: %s\n", (unsigned)key, hit ? city_of(hit)->name : "none");
    hit = kovra_redblack_getnext(&tree, &key, 0, by_population);
    printf("Smallest above %u thousand: %s\n", (unsigned)key, hit ? city_of(hit)->name : "none");

    printf("\nThe tree, lying on its side (B black, R red):\n");
    kovra_redblack_dump(NULL, &tree, draw_city, 0);

    kovra_redblack_delete(&tree, &cities[5].node); /* London */
    kovra_redblack_delete(&tree, &cities[0].node); /* Berlin */
    printf("\nAfter removing London and Berlin, largest first:\n");
    KOVRA_REDBLACK_FOREACH_REVERSE(hit, &tree)
        print_city(hit, NULL);

    /* Empty the tree record by record while stepping through it: the _SAFE
     * loop takes the next record before the body deletes the current one.
     * (Deleting London again would be harmless: a record in no tree is left
     * alone and delete returns 0.)  The root is on our own storage, so it
     * is simply abandoned. */
    KOVRA_REDBLACK_FOREACH_SAFE(hit, next, &tree)
        kovra_redblack_delete(&tree, hit);
    printf("\nEmpty again: %s\n", kovra_redblack_empty(&tree) ? "yes" : "no");
    return 0;
}
