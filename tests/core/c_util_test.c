/* SPDX-License-Identifier: MIT */
/* c_util_test.c - kovra_redblack_util.h from C99: the static initialiser
 * against root_init byte for byte, container-of with the header inside the
 * record, the four loops (the _SAFE ones deleting as they go), emptiness
 * and the two ends, a bounds family, and the validator on a sound and a
 * damaged tree.  Exits non-zero at the first wrong answer. */
#include <kovra_redblack_util.h>

#include <stdio.h>
#include <string.h>

#include "c_expect.h"

struct item {
    const char *name;           /* fields before the header ... */
    kovra_redblack_node_t node; /* ... so container-of does real work */
    unsigned short pad;
    int key; /* key_offset = offsetof(key) - offsetof(node) - sizeof(node) */
};

#define ITEM_KEY_OFFSET                                                                            \
    (offsetof(struct item, key) - offsetof(struct item, node) - sizeof(kovra_redblack_node_t))

KOVRA_REDBLACK_BOUNDS(ints, cmp_int);

/* Static roots in every flag combination, the offset a computed constant. */
static kovra_redblack_root_t s_plain = KOVRA_REDBLACK_ROOT_INITIALIZER(s_plain, 0, 0, 0);
static kovra_redblack_root_t s_flags = KOVRA_REDBLACK_ROOT_INITIALIZER(s_flags, 2, 255, 7);
static kovra_redblack_root_t s_items =
    KOVRA_REDBLACK_ROOT_INITIALIZER(s_items, 0, ITEM_KEY_OFFSET, 1);

/* The links point into the record itself, so the comparison is made at the
 * same address: the initialiser's bytes against what root_init writes over
 * zeroed storage (root_init writes every field and no padding, and static
 * storage starts zeroed).  The record is an empty tree again afterwards. */
static int same_bytes_as_root_init(kovra_redblack_root_t *r, uint8_t key_is_ptr,
                                   uint8_t key_offset, uint8_t allow_dups)
{
    unsigned char before[sizeof *r];
    memcpy(before, r, sizeof before);
    memset(r, 0, sizeof *r);
    kovra_redblack_root_init(r, key_is_ptr, key_offset, allow_dups);
    return memcmp(before, r, sizeof before) == 0;
}

static void test_initializer(void)
{
    kovra_redblack_root_t automatic = KOVRA_REDBLACK_ROOT_INITIALIZER(automatic, 1, 8, 0);
    EXPECT(same_bytes_as_root_init(&s_plain, 0, 0, 0));
    EXPECT(same_bytes_as_root_init(&s_flags, 1, 255, 1));
    EXPECT(s_flags.key_is_ptr == 1 && s_flags.allow_dups == 1 && s_flags.key_offset == 255);
    EXPECT(same_bytes_as_root_init(&s_items, 0, ITEM_KEY_OFFSET, 1));
    EXPECT(automatic.root == &automatic.nil && automatic.key_offset == 8 &&
           automatic.key_is_ptr == 1 && automatic.allow_dups == 0);
    EXPECT(kovra_redblack_empty(&s_plain) && kovra_redblack_first(&s_plain) == NULL &&
           kovra_redblack_last(&s_plain) == NULL);
    EXPECT(kovra_redblack_check(&s_flags, NULL, NULL, 0) == KOVRA_REDBLACK_CHECK_OK);
}

#define N 12

static void test_loops(void)
{
    struct item items[N];
    kovra_redblack_node_t *n, *next;
    int i, k, seen;
    char why[128];

    memset(items, 0, sizeof items);
    for (i = 0; i < N; i++) {
        items[i].key = (i * 5) % N; /* 0, 5, 10, 3, ... all of 0..N-1 */
        items[i].name = "x";
        EXPECT(kovra_redblack_add(&s_items, &items[i].node, cmp_int) == 1);
        EXPECT(!kovra_redblack_empty(&s_items));
    }
    EXPECT(kovra_redblack_check(&s_items, cmp_int, why, sizeof why) == 0 && why[0] == '\0');
    EXPECT(KOVRA_REDBLACK_CONTAINER_OF(kovra_redblack_first(&s_items), struct item, node)->key ==
           0);
    EXPECT(KOVRA_REDBLACK_CONTAINER_OF(kovra_redblack_last(&s_items), struct item, node)->key ==
           N - 1);

    k = 0;
    KOVRA_REDBLACK_FOREACH(n, &s_items) {
        struct item *it = KOVRA_REDBLACK_CONTAINER_OF(n, struct item, node);
        EXPECT(it->key == k && it->name != NULL && it >= items && it < items + N);
        k++;
    }
    EXPECT(k == N);
    KOVRA_REDBLACK_FOREACH_REVERSE(n, &s_items) {
        k--;
        EXPECT(KOVRA_REDBLACK_CONTAINER_OF(n, struct item, node)->key == k);
    }
    EXPECT(k == 0);

    /* Forwards, delete every odd key as it is met (and a record in no tree
     * afterwards is harmless to delete again). */
    seen = 0;
    KOVRA_REDBLACK_FOREACH_SAFE(n, next, &s_items) {
        struct item *it = KOVRA_REDBLACK_CONTAINER_OF(n, struct item, node);
        EXPECT(it->key == seen);
        seen++;
        if (it->key % 2)
            EXPECT(kovra_redblack_delete(&s_items, n) == 1);
    }
    EXPECT(seen == N);
    EXPECT(kovra_redblack_check(&s_items, cmp_int, why, sizeof why) == 0);
    /* Backwards, delete every record: the loop meets each even key once. */
    k = N;
    KOVRA_REDBLACK_FOREACH_REVERSE_SAFE(n, next, &s_items) {
        struct item *it = KOVRA_REDBLACK_CONTAINER_OF(n, struct item, node);
        k -= 2;
        EXPECT(it->key == k);
        memset(&it->key, 0xff, sizeof it->key); /* the body may reuse the record */
        kovra_redblack_delete(&s_items, n);
    }
    EXPECT(k == 0 && kovra_redblack_empty(&s_items));
}

static void test_bounds_and_check(void)
{
    /* Keys 10 10 20 20 20 30, added so: the newest of equals stands first. */
    static const int keys[] = {20, 10, 30, 20, 10, 20};
    struct item items[6];
    kovra_redblack_root_t *root = kovra_redblack_root_init(NULL, 0, ITEM_KEY_OFFSET, 1);
    kovra_redblack_node_t *order[6], *n, *next;
    int i, k;
    char why[128];

    memset(items, 0, sizeof items);
    for (i = 0; i < 6; i++) {
        items[i].key = keys[i];
        kovra_redblack_add(root, &items[i].node, cmp_int);
    }
    i = 0;
    KOVRA_REDBLACK_FOREACH(n, root)
        order[i++] = n;
    k = 20;
    EXPECT(ints_lower_bound(root, &k) == order[2] && ints_first_equal(root, &k) == order[2]);
    EXPECT(ints_upper_bound(root, &k) == order[5] && ints_last_equal(root, &k) == order[4]);
    EXPECT(order[2] == &items[5].node && order[4] == &items[0].node);
    k = 25;
    EXPECT(ints_lower_bound(root, &k) == order[5] && ints_upper_bound(root, &k) == order[5]);
    EXPECT(ints_first_equal(root, &k) == NULL && ints_last_equal(root, &k) == NULL);
    k = 30;
    EXPECT(ints_upper_bound(root, &k) == NULL && ints_last_equal(root, &k) == order[5]);
    k = 5;
    EXPECT(ints_lower_bound(root, &k) == order[0] && ints_last_equal(root, &k) == NULL);

    EXPECT(kovra_redblack_check(root, cmp_int, why, sizeof why) == KOVRA_REDBLACK_CHECK_OK);
    items[1].key = 99; /* out of order, and found by the validator */
    EXPECT(kovra_redblack_check(root, cmp_int, why, sizeof why) == KOVRA_REDBLACK_CHECK_ORDER);
    EXPECT(strstr(why, "keys decrease from left to right") == why);
    items[1].key = 10;
    EXPECT(kovra_redblack_check(root, cmp_int, why, 6) == KOVRA_REDBLACK_CHECK_OK);
    root->allow_dups = 0; /* the same keys now break the tree's own rule */
    EXPECT(kovra_redblack_check(root, cmp_int, why, 6) == KOVRA_REDBLACK_CHECK_DUPLICATE);
    EXPECT(strcmp(why, "equal") == 0); /* cut to the buffer, terminated */
    root->allow_dups = 1;

    KOVRA_REDBLACK_FOREACH_SAFE(n, next, root)
        kovra_redblack_delete(root, n);
    EXPECT(kovra_redblack_empty(root));
    kovra_redblack_root_delete(root);
}

int main(void)
{
    test_initializer();
    test_loops();
    test_bounds_and_check();
    if (failures) {
        fprintf(stderr, "c_util_test: %d failure(s)\n", failures);
        return 1;
    }
    puts("c_util_test: all checks passed");
    return 0;
}
