/* SPDX-License-Identifier: MIT */
/* draw_tree.c - draws a red-black tree.
 *
 *     draw_tree [-o BASE] [--text] [KEY | -d KEY]...
 *
 * Adds the integer KEYs in the order given (-d KEY deletes one instead;
 * without any KEY, 1 to 20 are added in ascending order), then writes the
 * tree as Graphviz DOT to BASE.dot (default "tree.dot"): red and black
 * nodes filled in their colours, left and right children kept apart, the
 * sentinel left out.  When Graphviz's `dot` is installed it renders
 * BASE.png as well; otherwise, or with --text, it prints the tree lying on
 * its side: the right-hand side on top, one line per node, indented by
 * depth (the library's dump).
 *
 * Against the installed package:
 *     cc -std=c99 draw_tree.c $(pkg-config --cflags --libs kovra-redblack) -o draw_tree */
#define _POSIX_C_SOURCE 200809L
#include <kovra_redblack.h>

#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char **environ;

struct item {
    kovra_redblack_node_t node;
    int key;
};

#define MAX_KEYS 1024

static int by_key(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

static int key_of(const kovra_redblack_node_t *node)
{
    return ((const struct item *)node)->key;
}

struct dot_out {
    FILE *f;
    kovra_redblack_root_t *tree;
};

/* One child edge.  A missing child, when its sibling exists, becomes an
 * invisible spacer so that a lone child is still drawn to its own side; no
 * node stands for the sentinel. */
static void dot_child(struct dot_out *out, const kovra_redblack_node_t *parent,
                      const kovra_redblack_node_t *child, const char *side)
{
    if (child != &out->tree->nil)
        fprintf(out->f, "  \"n%d\" -> \"n%d\";\n", key_of(parent), key_of(child));
    else
        fprintf(out->f, "  \"%s%d\" [style=invis, label=\"\"];\n"
                        "  \"n%d\" -> \"%s%d\" [style=invis];\n",
                side, key_of(parent), key_of(parent), side, key_of(parent));
}

static int dot_node(kovra_redblack_node_t *node, void *arg)
{
    struct dot_out *out = arg;
    const kovra_redblack_node_t *nil = &out->tree->nil;
    fprintf(out->f, "  \"n%d\" [label=\"%d\", fillcolor=%s];\n", key_of(node), key_of(node),
            node->rb_color ? "\"#d62728\"" : "black");
    if (node->rb_left != nil || node->rb_right != nil) {
        dot_child(out, node, node->rb_left, "l");
        dot_child(out, node, node->rb_right, "r");
    }
    return 0;
}

static int write_dot(kovra_redblack_root_t *tree, const char *path)
{
    struct dot_out out;
    out.f = fopen(path, "w");
    out.tree = tree;
    if (out.f == NULL)
        return 0;
    /* ordering=out keeps each node's children in the order their edges
     * are written: left, then right. */
    fputs("digraph redblack {\n"
          "  graph [ordering=out, nodesep=0.25, ranksep=0.35];\n"
          "  node [shape=circle, style=filled, fixedsize=true, width=0.42, penwidth=0,\n"
          "        fontcolor=white, fontname=\"Helvetica\", fontsize=12];\n"
          "  edge [arrowhead=none, color=\"#555555\"];\n",
          out.f);
    kovra_redblack_walk(tree, dot_node, &out); /* in key order: stable output */
    fputs("}\n", out.f);
    return fclose(out.f) == 0;
}

/* Runs dot without a shell, so no file name is ever parsed as a command.
 * Returns 1 when BASE.png was written. */
static int render_png(const char *dot_path, const char *png_path)
{
    char *args[6];
    pid_t pid;
    int status;

    args[0] = "dot";
    args[1] = "-Tpng";
    args[2] = "-o";
    args[3] = (char *)png_path;
    args[4] = (char *)dot_path;
    args[5] = NULL;
    if (posix_spawnp(&pid, "dot", NULL, NULL, args, environ) != 0)
        return 0; /* not installed */
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static void text_line(void *ctx, kovra_redblack_node_t *node, int depth)
{
    (void)ctx;
    printf("%*s%s %d\n", depth * 6, "", node->rb_color ? "R" : "B", key_of(node));
}

static int parse_key(const char *s, int *key)
{
    char *end;
    long v;
    errno = 0;
    v = strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < -1000000 || v > 1000000)
        return 0;
    *key = (int)v;
    return 1;
}

int main(int argc, char **argv)
{
    static struct item items[MAX_KEYS];
    kovra_redblack_root_t tree;
    const char *base = "tree";
    char dot_path[4096], png_path[4096];
    int text = 0, used = 0, given = 0, i;

    kovra_redblack_root_init(&tree, 0, 0, 0);
    for (i = 1; i < argc; i++) {
        int key;
        if (strcmp(argv[i], "--text") == 0) {
            text = 1;
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc && argv[i + 1][0] != '-') {
            base = argv[++i];
        } else if (strcmp(argv[i], "-d") == 0 && i + 1 < argc && parse_key(argv[i + 1], &key)) {
            kovra_redblack_node_t *hit = kovra_redblack_get(&tree, &key, by_key);
            i++;
            given = 1;
            if (hit != NULL)
                kovra_redblack_delete(&tree, hit);
        } else if (parse_key(argv[i], &key) && used < MAX_KEYS) {
            items[used].key = key;
            given = 1;
            /* An equal key is refused; the slot is then reused. */
            used += kovra_redblack_add(&tree, &items[used].node, by_key);
        } else {
            fprintf(stderr, "usage: draw_tree [-o BASE] [--text] [KEY | -d KEY]...\n"
                            "  (at most %d integer keys, |KEY| <= 1000000)\n", MAX_KEYS);
            return 2;
        }
    }
    if (!given) {
        for (i = 0; i < 20; i++) {
            items[i].key = i + 1;
            kovra_redblack_add(&tree, &items[i].node, by_key);
        }
    }

    if ((size_t)snprintf(dot_path, sizeof dot_path, "%s.dot", base) >= sizeof dot_path ||
        (size_t)snprintf(png_path, sizeof png_path, "%s.png", base) >= sizeof png_path) {
        fprintf(stderr, "draw_tree: name too long\n");
        return 2;
    }
    if (!write_dot(&tree, dot_path)) {
        perror(dot_path);
        return 1;
    }
    if (!text && render_png(dot_path, png_path)) {
        printf("wrote %s and %s\n", dot_path, png_path);
        return 0;
    }
    printf("wrote %s%s; the tree lying on its side (B black, R red):\n", dot_path,
           text ? "" : " (no picture: dot is not installed or failed)");
    kovra_redblack_dump(NULL, &tree, text_line, 0);
    return 0;
}
