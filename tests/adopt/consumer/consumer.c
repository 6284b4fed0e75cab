/* SPDX-License-Identifier: MIT */
/* A program outside the build, compiled against an installed prefix
 * through pkg-config: three records in, walked in order, one found, the
 * installed companion header's loop and validator used, and the build's
 * version record read through the installed header. */
#include <kovra_redblack.h>
#include <kovra_redblack_util.h>
#include <kovra_redblack_version.h>

#include <stdio.h>
#include <string.h>

struct rec {
    kovra_redblack_node_t node;
    int key;
};

static int cmp(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

static int append(kovra_redblack_node_t *node, void *arg)
{
    int *sum = arg;
    *sum = *sum * 10 + ((struct rec *)node)->key;
    return 0;
}

int main(void)
{
    struct rec r[3] = {{{0}, 3}, {{0}, 1}, {{0}, 2}};
    kovra_redblack_root_t *root = kovra_redblack_root_init(NULL, 0, 0, 0);
    kovra_redblack_node_t *n, *next;
    int sum = 0, two = 2, i;

    for (i = 0; i < 3; i++)
        kovra_redblack_add(root, &r[i].node, cmp);
    kovra_redblack_walk(root, append, &sum);
    if (sum != 123 || kovra_redblack_get(root, &two, cmp) != &r[2].node) {
        fprintf(stderr, "c consumer: wrong answers (%d)\n", sum);
        return 1;
    }
    if (memcmp(kovra_72af8a28_libkovra_redblack_sw_version.magic, "@QVT", 4) != 0) {
        fprintf(stderr, "c consumer: no version record\n");
        return 1;
    }
    if (kovra_redblack_check(root, cmp, NULL, 0) != KOVRA_REDBLACK_CHECK_OK) {
        fprintf(stderr, "c consumer: the validator rejects a sound tree\n");
        return 1;
    }
    KOVRA_REDBLACK_FOREACH_SAFE(n, next, root)
        kovra_redblack_delete(root, n);
    kovra_redblack_root_delete(root);
    puts("c consumer: ok");
    return 0;
}
