/* SPDX-License-Identifier: MIT */
/* c_util_test.c - kovra_redblack_util.h from C99: the static initialiser
 * against root_init byte for byte, container-of with the header inside the
 * record, the key offset from a padded layout, the four loops (the _SAFE
 * ones deleting as they go), emptiness and the two ends, a bounds family,
 * insert-or-get over inline and pointer keys at non-zero offsets, and the
 * validator on a sound and a damaged tree.  Exits non-zero at the first wrong answer. */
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

#define ITEM_KEY_OFFSET KOVRA_REDBLACK_KEY_OFFSET(struct item, node, key)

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

/* The key lies after padding that depends on the target: 0 bytes after the
 * header on x86-64, 4 on 32-bit ARM and MIPS (a uint64_t aligned to 8). */
struct wide {
    char tag;
    kovra_redblack_node_t node;
    uint64_t key;
};
static kovra_redblack_root_t s_wide =
    KOVRA_REDBLACK_ROOT_INITIALIZER(s_wide, 0, KOVRA_REDBLACK_KEY_OFFSET(struct wide, node, key), 0);

static int cmp_u64(const void *a, const void *b)
{
    uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
    return (x > y) - (x < y);
}

static void test_key_offset(void)
{
    struct wide w[5];
    int i;
    EXPECT(ITEM_KEY_OFFSET == offsetof(struct item, key) - offsetof(struct item, node) -
                                  sizeof(kovra_redblack_node_t));
    EXPECT(s_wide.key_offset == (const char *)&w[0].key - (const char *)(&w[0].node + 1));
    for (i = 0; i < 5; i++) {
        w[i].key = (uint64_t)(10 - i) << 40; /* the high half tells a misplaced read */
        EXPECT(kovra_redblack_add(&s_wide, &w[i].node, cmp_u64) == 1);
        EXPECT(kovra_redblack_node_key(&s_wide, &w[i].node) == &w[i].key);
    }
    for (i = 0; i < 5; i++)
        EXPECT(kovra_redblack_get(&s_wide, &w[i].key, cmp_u64) == &w[i].node);
    EXPECT(kovra_redblack_check(&s_wide, cmp_u64, NULL, 0) == KOVRA_REDBLACK_CHECK_OK);
}

/* Insert-or-get finds the record that refused a new one by that new one's
 * key address: the key area plus the offset inline, the pointer word plus
 * the offset behind a pointer (never the offset added to where the word
 * lies). */
struct ptr_item {
    kovra_redblack_node_t node;
    const char *word; /* the key lies PTR_KEY_OFFSET bytes past it */
};
struct ptr_key {
    char before[8];
    int key;
};
#define PTR_KEY_OFFSET offsetof(struct ptr_key, key)

static void test_add_or_get(void)
{
    struct item in[4], dup;
    struct ptr_item pk[4], pdup;
    struct ptr_key keys[4] = {{"", 30}, {"", 10}, {"", 40}, {"", 20}}, again = {"", 40};
    kovra_redblack_root_t inline_root, ptr_root;
    int i;
    kovra_redblack_root_init(&inline_root, 0, ITEM_KEY_OFFSET, 0);
    kovra_redblack_root_init(&ptr_root, 1, PTR_KEY_OFFSET, 0);
    EXPECT(ITEM_KEY_OFFSET != 0);
    for (i = 0; i < 4; i++) {
        in[i].key = keys[i].key;
        EXPECT(kovra_redblack_add_or_get(&inline_root, &in[i].node, cmp_int) == &in[i].node);
        pk[i].word = (const char *)&keys[i];
        EXPECT(kovra_redblack_add_or_get(&ptr_root, &pk[i].node, cmp_int) == &pk[i].node);
    }
    dup.key = 20;
    EXPECT(kovra_redblack_add_or_get(&inline_root, &dup.node, cmp_int) == &in[3].node);
    EXPECT(!kovra_redblack_node_in_tree(&inline_root, &dup.node));
    pdup.word = (const char *)&again;
    EXPECT(kovra_redblack_add_or_get(&ptr_root, &pdup.node, cmp_int) == &pk[2].node);
    EXPECT(!kovra_redblack_node_in_tree(&ptr_root, &pdup.node));
    EXPECT(kovra_redblack_count(&inline_root) == 4 && kovra_redblack_count(&ptr_root) == 4);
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
    test_key_offset();
    test_add_or_get();
    test_loops();
    test_bounds_and_check();
    if (failures) {
        fprintf(stderr, "c_util_test: %d failure(s)\n", failures);
        return 1;
    }
    puts("c_util_test: all checks passed");
    return 0;
}
