# SPDX-License-Identifier: MIT
"""The EXAMPLES sections of the manual pages, as programs.

Each example is (file scope, body of main, what it prints, or None where
that depends on the build).  The pages show
the file-scope part and the body; the test docs.man_examples builds every
example with PRELUDE as a C99 program against the library, runs it and
compares what it prints, so no example in a page can rot.
"""

PRELUDE = """\
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <kovra_redblack.h>
#include <kovra_redblack_util.h>

struct item {
    const char *name;
    kovra_redblack_node_t node;   /* anywhere in the record ... */
    uint64_t key;                 /* ... with the key after it */
};
/* The key's place in the key area, from the layout: 0 on most targets, 4
 * where a 64-bit field is 8-aligned behind a 16-byte header (32-bit ARM,
 * MIPS o32). */
#define ITEM_KEY_OFFSET                                                      \
    (offsetof(struct item, key) - offsetof(struct item, node) -              \
     sizeof(kovra_redblack_node_t))
#define ITEM(n) KOVRA_REDBLACK_CONTAINER_OF(n, struct item, node)

static int cmp_u64(const void *a, const void *b)
{
    uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
    return (x > y) - (x < y);
}"""

# Three records with keys 10, 20 and 30 in a tree of unique keys.
FILLED = """\
    kovra_redblack_root_t tree;
    struct item r[3] = {{"ten", {0}, 10}, {"twenty", {0}, 20}, {"thirty", {0}, 30}};
    kovra_redblack_root_init(&tree, 0, ITEM_KEY_OFFSET, 0);
    for (int i = 0; i < 3; i++)
        kovra_redblack_add(&tree, &r[i].node, cmp_u64);
"""

EXAMPLES = {
    "kovra_redblack": (
        """\
/* First in, first out among equal times: a sequence number taken at each
 * add makes every key unique, so the oldest of equal times comes first. */
struct timer {
    kovra_redblack_node_t node;
    struct timer_key { uint64_t due, seq; } key;
};
static int cmp_timer(const void *a, const void *b)
{
    const struct timer_key *x = a, *y = b;
    if (x->due != y->due)
        return x->due < y->due ? -1 : 1;
    return (x->seq > y->seq) - (x->seq < y->seq);
}""",
        """\
    static kovra_redblack_root_t timers =
        KOVRA_REDBLACK_ROOT_INITIALIZER(timers, 0, 0, 0);
    struct timer t[3] = {{{0}, {50, 0}}, {{0}, {40, 0}}, {{0}, {50, 0}}};
    uint64_t seq = 0;
    for (int i = 0; i < 3; i++) {
        t[i].key.seq = seq++;
        kovra_redblack_add(&timers, &t[i].node, cmp_timer);
    }
    kovra_redblack_node_t *n;
    KOVRA_REDBLACK_FOREACH(n, &timers) {
        const struct timer *tm = KOVRA_REDBLACK_CONTAINER_OF(n, struct timer, node);
        printf("due %llu (added %llu)\\n", (unsigned long long)tm->key.due,
               (unsigned long long)tm->key.seq);
    }
""",
        "due 40 (added 1)\ndue 50 (added 0)\ndue 50 (added 2)\n",
    ),
    "kovra_redblack_set_allocator": (
        """\
static kovra_redblack_root_t *my_alloc(void)
{
    kovra_redblack_root_t *root = malloc(sizeof *root);
    if (root == NULL)
        abort();                  /* usable storage, or no return */
    puts("root obtained");
    return root;
}
static void my_free(kovra_redblack_root_t *root)
{
    puts("root given back");
    free(root);
}""",
        """\
    kovra_redblack_set_allocator(my_alloc, my_free);   /* before any thread starts */
    kovra_redblack_root_t *tree = kovra_redblack_root_init(NULL, 0, ITEM_KEY_OFFSET, 0);
    kovra_redblack_root_delete(tree);
    kovra_redblack_set_allocator(NULL, NULL);   /* the next root_init installs malloc/free */
""",
        "root obtained\nroot given back\n",
    ),
    "kovra_redblack_root_init": (
        """\
struct entry {
    kovra_redblack_node_t node;
    uint32_t flags;               /* between the header and the key */
    uint64_t key;
};""",
        """\
    /* On the caller's storage; the key key_offset bytes into the key area. */
    kovra_redblack_root_t tree;
    size_t gap = offsetof(struct entry, key) - offsetof(struct entry, node) -
                 sizeof(kovra_redblack_node_t);
    kovra_redblack_root_init(&tree, 0, (uint8_t)gap, 1);   /* equal keys kept */
    struct entry e = {{0}, 0, 7};
    kovra_redblack_add(&tree, &e.node, cmp_u64);
    uint64_t k = 7;
    printf("found %d\\n", kovra_redblack_get(&tree, &k, cmp_u64) == &e.node);

    /* On storage from the allocator pair, given back when empty. */
    kovra_redblack_root_t *t = kovra_redblack_root_init(NULL, 0, ITEM_KEY_OFFSET, 0);
    kovra_redblack_root_delete(t);
""",
        "found 1\n",
    ),
    "kovra_redblack_root_delete": (
        "",
        """\
    kovra_redblack_root_t *tree = kovra_redblack_root_init(NULL, 0, ITEM_KEY_OFFSET, 0);
    struct item a = {"a", {0}, 1};
    kovra_redblack_add(tree, &a.node, cmp_u64);
    kovra_redblack_delete(tree, &a.node);       /* only an empty tree is disposed of */
    kovra_redblack_root_delete(tree);           /* to the pair's root_free */
    kovra_redblack_root_delete(NULL);           /* does nothing */
    /* A root on the caller's own storage is abandoned, never passed here. */
""",
        "",
    ),
    "kovra_redblack_node_init": (
        "",
        """\
    kovra_redblack_root_t tree;
    kovra_redblack_root_init(&tree, 0, ITEM_KEY_OFFSET, 0);
    struct item *it = malloc(sizeof *it);      /* malloc's bytes: garbage links */
    if (it == NULL)
        return 1;
    kovra_redblack_node_init(&tree, &it->node);    /* now delete may be given it */
    printf("%d %d\\n", kovra_redblack_node_in_tree(&tree, &it->node),
           kovra_redblack_delete(&tree, &it->node));
    free(it);
""",
        "0 0\n",
    ),
    "kovra_redblack_node_in_tree": (
        "",
        """\
    kovra_redblack_root_t tree;
    kovra_redblack_root_init(&tree, 0, ITEM_KEY_OFFSET, 0);
    struct item a = {"a", {0}, 1};             /* a zeroed header: in no tree */
    printf("%d", kovra_redblack_node_in_tree(&tree, &a.node));
    kovra_redblack_add(&tree, &a.node, cmp_u64);
    printf(" %d", kovra_redblack_node_in_tree(&tree, &a.node));
    kovra_redblack_delete(&tree, &a.node);
    printf(" %d\\n", kovra_redblack_node_in_tree(&tree, &a.node));
""",
        "0 1 0\n",
    ),
    "kovra_redblack_add": (
        "",
        """\
    kovra_redblack_root_t uniq, dups;
    kovra_redblack_root_init(&uniq, 0, ITEM_KEY_OFFSET, 0);   /* equal keys refused */
    kovra_redblack_root_init(&dups, 0, ITEM_KEY_OFFSET, 1);   /* equal keys kept, newest first */
    struct item a = {"first", {0}, 42}, b = {"second", {0}, 42};
    printf("%d", kovra_redblack_add(&uniq, &a.node, cmp_u64));
    printf(" %d\\n", kovra_redblack_add(&uniq, &b.node, cmp_u64));
    struct item c = {"first", {0}, 42}, d = {"second", {0}, 42};
    kovra_redblack_add(&dups, &c.node, cmp_u64);
    kovra_redblack_add(&dups, &d.node, cmp_u64);
    printf("%s\\n", ITEM(kovra_redblack_first(&dups))->name);
""",
        "1 0\nsecond\n",
    ),
    "kovra_redblack_delete": (
        "",
        FILLED + """\
    printf("%d", kovra_redblack_delete(&tree, &r[0].node));   /* this record */
    printf(" %d", kovra_redblack_delete(&tree, &r[0].node));  /* in no tree now */
    uint64_t k = 30;                            /* by key: find the record first */
    kovra_redblack_node_t *n = kovra_redblack_get(&tree, &k, cmp_u64);
    if (n != NULL)
        printf(" %d\\n", kovra_redblack_delete(&tree, n));
""",
        "1 0 1\n",
    ),
    "kovra_redblack_get": (
        """\
struct word {
    kovra_redblack_node_t node;
    const char *text;             /* key_is_ptr: the key area holds a pointer */
};
static int cmp_str(const void *a, const void *b) { return strcmp(a, b); }""",
        FILLED + """\
    uint64_t k = 20;
    kovra_redblack_node_t *n = kovra_redblack_get(&tree, &k, cmp_u64);
    printf("%s\\n", n ? ITEM(n)->name : "none");

    /* Keys behind a pointer: the lookup passes the key itself. */
    kovra_redblack_root_t words;
    kovra_redblack_root_init(&words, 1, 0, 0);
    struct word w = {{0}, "tree"};
    kovra_redblack_add(&words, &w.node, cmp_str);
    printf("%d\\n", kovra_redblack_get(&words, "tree", cmp_str) == &w.node);
""",
        "twenty\n1\n",
    ),
    "kovra_redblack_get_leq": (
        "",
        FILLED + """\
    uint64_t k = 25;
    kovra_redblack_node_t *n = kovra_redblack_get_leq(&tree, &k, cmp_u64);
    printf("%s", n ? ITEM(n)->name : "none");
    k = 5;
    n = kovra_redblack_get_leq(&tree, &k, cmp_u64);
    printf(" %s\\n", n ? ITEM(n)->name : "none");
""",
        "twenty none\n",
    ),
    "kovra_redblack_find_next": (
        "",
        FILLED + """\
    kovra_redblack_node_t *n, *next;
    for (n = kovra_redblack_find_next(&tree, NULL); n; n = kovra_redblack_find_next(&tree, n))
        printf("%s ", ITEM(n)->name);
    for (n = kovra_redblack_find_prev(&tree, NULL); n; n = kovra_redblack_find_prev(&tree, n))
        printf("%s ", ITEM(n)->name);
    /* Deleting while stepping: take the next record first. */
    for (n = kovra_redblack_find_next(&tree, NULL); n; n = next) {
        next = kovra_redblack_find_next(&tree, n);
        if (ITEM(n)->key != 20)
            kovra_redblack_delete(&tree, n);
    }
    printf("| %s\\n", ITEM(kovra_redblack_find_next(&tree, NULL))->name);
""",
        "ten twenty thirty thirty twenty ten | twenty\n",
    ),
    "kovra_redblack_getnext": (
        "KOVRA_REDBLACK_BOUNDS(u64, cmp_u64);   /* u64_lower_bound() and kin */",
        FILLED + """\
    uint64_t k = 20;
    kovra_redblack_node_t *n = kovra_redblack_getnext(&tree, &k, 0, cmp_u64);
    printf("after 20: %s;", n ? ITEM(n)->name : "none");
    n = kovra_redblack_getnext(&tree, &k, 1, cmp_u64);
    printf(" at or before 20: %s;", n ? ITEM(n)->name : "none");
    n = u64_lower_bound(&tree, &k);            /* the first key at or above */
    printf(" at or after 20: %s\\n", n ? ITEM(n)->name : "none");
""",
        "after 20: thirty; at or before 20: twenty; at or after 20: twenty\n",
    ),
    "kovra_redblack_walk": (
        """\
static int print_below_25(kovra_redblack_node_t *node, void *arg)
{
    if (ITEM(node)->key >= 25)
        return -1;                /* negative: stop the walk */
    printf("%s%s", (const char *)arg, ITEM(node)->name);
    return 0;
}""",
        FILLED + """\
    kovra_redblack_walk(&tree, print_below_25, " ");
    printf(" |");
    kovra_redblack_walk_backwards(&tree, print_below_25, " ");
    printf("\\n");
""",
        " ten twenty |\n",
    ),
    "kovra_redblack_dump": (
        """\
static void draw(void *ctx, kovra_redblack_node_t *node, int depth)
{
    fprintf(ctx, "%*s%c %s\\n", 4 * depth, "", node->rb_color ? 'R' : 'B',
            ITEM(node)->name);
}""",
        FILLED + """\
    kovra_redblack_dump(stdout, &tree, draw, 0);   /* on its side, right on top */
""",
        "    R thirty\nB twenty\n    R ten\n",
    ),
    "kovra_redblack_free": (
        """\
static void release(kovra_redblack_node_t *node)
{
    free(ITEM(node));             /* the record, not its header */
}""",
        """\
    kovra_redblack_root_t tree;
    kovra_redblack_root_init(&tree, 0, ITEM_KEY_OFFSET, 0);
    for (uint64_t k = 1; k <= 100; k++) {
        struct item *it = malloc(sizeof *it);
        if (it == NULL)
            return 1;
        it->key = k;
        kovra_redblack_add(&tree, &it->node, cmp_u64);
    }
    kovra_redblack_free(&tree, release);
    kovra_redblack_root_init(&tree, 0, ITEM_KEY_OFFSET, 0);   /* empty again: before any other use */
    printf("%d\\n", kovra_redblack_empty(&tree));
""",
        "1\n",
    ),
}

EXAMPLES["kovra_redblack_util"] = (
    "KOVRA_REDBLACK_BOUNDS(u64, cmp_u64);",
    """\
    static kovra_redblack_root_t tree = KOVRA_REDBLACK_ROOT_INITIALIZER(tree, 0, ITEM_KEY_OFFSET, 1);
    struct item r[5] = {{"a", {0}, 1}, {"b", {0}, 2}, {"c", {0}, 2}, {"d", {0}, 3},
                        {"e", {0}, 4}};
    for (int i = 0; i < 5; i++)
        kovra_redblack_add(&tree, &r[i].node, cmp_u64);
    uint64_t k = 2;                              /* equal keys stand newest first */
    printf("%s..%s of %zu\\n", ITEM(u64_first_equal(&tree, &k))->name,
           ITEM(u64_last_equal(&tree, &k))->name, kovra_redblack_count(&tree));

    kovra_redblack_node_t *n, *next;
    KOVRA_REDBLACK_FOREACH_SAFE(n, next, &tree)  /* next is taken before the body */
        if (ITEM(n)->key % 2 == 0)
            kovra_redblack_delete(&tree, n);
    KOVRA_REDBLACK_FOREACH(n, &tree)
        printf("%s ", ITEM(n)->name);
    char why[128];
    printf("| check %d\\n", kovra_redblack_check(&tree, cmp_u64, why, sizeof why));
""",
    "c..b of 5\na d | check 0\n",
)

# What this one prints depends on the build; the test only runs it.
EXAMPLES["kovra_redblack_version"] = (
    "#include <kovra_redblack_version.h>",
    """\
    const sw_version_t *v = &kovra_72af8a28_libkovra_redblack_sw_version;
    printf("%.*s\\n", (int)sizeof v->what_release, v->what_release);
    printf("%.*s", (int)sizeof v->banner, v->banner);   /* four lines */
    if (sw_version.magic[0] != 0)                       /* sw_version stays zero */
        return 1;
""",
    None,
)


def program(name):
    """The whole C program of one example."""
    scope, body, _ = EXAMPLES[name]
    parts = [PRELUDE, scope] if scope else [PRELUDE]
    # Not every example uses every helper of the prelude.
    quiet = '#if defined(__GNUC__)\n#pragma GCC diagnostic ignored "-Wunused-function"\n#endif\n'
    return ("/* SPDX-License-Identifier: MIT */\n/* The EXAMPLES of %s(3). */\n" % name
            + quiet + "\n\n".join(parts) + "\n\nint main(void)\n{\n" + body + "    return 0;\n}\n")


# The C++ examples of kovra_redblack_augment(3): (what it shows, the
# program as the page shows it, what it prints).  docs.man_examples builds
# each as C++17 with CXX_PRELUDE before it.
CXX_PRELUDE = "// SPDX-License-Identifier: MIT\n// An EXAMPLE of kovra_redblack_augment(3).\n"

CXX_EXAMPLES = {
    "augment_median": (
        "The median of a sliding window of three samples, by nth():",
        """\
#include <kovra_redblack.hpp>
#include <cstdint>
#include <cstdio>

struct sample {
    kovra_redblack_node_t hook;
    int value;                   // the key
    std::uint32_t size;          // kept by subtree_size
};
using window = kovra::rbtree<sample, &sample::hook, &sample::value, std::less<>,
                             kovra::allow_dups, kovra::constant_time_size,
                             kovra::subtree_size<&sample::size>>;

int main()
{
    const int in[] = {5, 1, 9, 3, 7, 3, 8, 2};
    sample ring[3] = {};
    window w;
    for (int i = 0; i < 8; ++i) {
        sample &s = ring[i % 3];
        if (i >= 3)
            w.erase(s);          // the oldest sample leaves
        s.value = in[i];
        w.insert(s);
        if (i >= 2)
            std::printf("%s%d", i > 2 ? " " : "", w.nth(w.size() / 2)->value);
    }
    std::printf("\\nrank of the last: %zu\\n", w.rank(ring[7 % 3]));
    return w.check_augmentation() == nullptr ? 0 : 1;
}
""",
        "5 3 7 3 7 3\nrank of the last: 0\n",
    ),
    "augment_overlap": (
        "The bookings that overlap a time range, and the first one that overlaps another:",
        """\
#include <kovra_redblack.hpp>
#include <cstdio>

struct booking {
    kovra_redblack_node_t hook;
    unsigned from;               // the key: the booking is [from, to)
    unsigned to, last_end;       // last_end kept by interval_max_hi
    const char *who;
};
using calendar = kovra::rbtree<booking, &booking::hook, &booking::from, std::less<>,
                               kovra::allow_dups, kovra::linear_size,
                               kovra::interval_max_hi<&booking::from, &booking::to,
                                                      &booking::last_end>>;

int main()
{
    booking b[] = {{{}, 9, 12, 0, "ann"}, {{}, 13, 15, 0, "bo"}, {{}, 10, 11, 0, "cy"},
                   {{}, 14, 18, 0, "di"}, {{}, 9, 10, 0, "ed"}};
    calendar c;
    for (booking &x : b)
        c.insert(x);
    c.for_each_overlap(10u, 14u, [](const booking &x) {
        std::printf("%s [%u, %u)\\n", x.who, x.from, x.to);
    });
    std::printf("first at 15: %s\\n", c.first_overlap(15u, 16u)->who);
    return c.check_augmentation() == nullptr ? 0 : 1;
}
""",
        "ann [9, 12)\ncy [10, 11)\nbo [13, 15)\nfirst at 15: di\n",
    ),
}
