/* SPDX-License-Identifier: MIT */
/* word_index.c - an index of the words of a text.
 *
 *     word_index [-p PREFIX]... [FILE]
 *
 * Reads FILE (standard input without one), keeps one record per word
 * occurrence in a tree that allows equal keys, prints every distinct word
 * with its count in alphabetical order, then, for each -p PREFIX, the words
 * that begin with it.  Words are runs of letters; words and prefixes are
 * folded to lower case.
 *
 * What it shows: a key held behind a pointer (key_is_ptr), so that the
 * comparator receives the word's characters directly and can be strcmp;
 * duplicates; a range query from a lower bound over equal keys
 * (kovra_redblack_util.h) and stepping; and the bulk release freeing every
 * record, followed by the root's re-initialisation.
 *
 * Against the installed package:
 *     cc -std=c99 word_index.c $(pkg-config --cflags --libs kovra-redblack) -o word_index */
#include <kovra_redblack.h>
#include <kovra_redblack_util.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One occurrence.  Right after the header sits a pointer to the text: the
 * tree is built with key_is_ptr = 1, key_offset = 0, so a node's key
 * address is that pointer's value, the first character of the word. */
struct word {
    kovra_redblack_node_t node;
    const char *text;    /* the key word: points at chars[] below */
    unsigned long line;  /* where the occurrence was */
    char chars[];        /* the text itself */
};

static struct word *word_of(kovra_redblack_node_t *node)
{
    return (struct word *)node; /* the header is the first member */
}

static int by_text(const void *sought, const void *node_key)
{
    return strcmp(sought, node_key);
}

/* words_lower_bound(tree, text) and kin: the first word at or above a
 * prefix, which is where the words that begin with the prefix start, even
 * when the prefix itself is a word that occurs many times. */
KOVRA_REDBLACK_BOUNDS(words, by_text);

static int starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

/* Words are folded to lower case, so prefixes are too. */
static const char *fold(char *text)
{
    char *c;
    for (c = text; *c != '\0'; c++)
        *c = (char)tolower((unsigned char)*c);
    return text;
}

static void release_word(kovra_redblack_node_t *node)
{
    free(word_of(node)); /* handed over once, never read again */
}

static int add_word(kovra_redblack_root_t *tree, const char *text, size_t len,
                    unsigned long line)
{
    struct word *w = malloc(sizeof *w + len + 1);
    if (w == NULL)
        return 0;
    memcpy(w->chars, text, len);
    w->chars[len] = '\0';
    w->text = w->chars;
    w->line = line;
    kovra_redblack_add(tree, &w->node, by_text); /* duplicates: always 1 */
    return 1;
}

/* Splits the input into words.  Returns the number of words, or -1 when
 * memory ran out. */
static long read_words(kovra_redblack_root_t *tree, FILE *in)
{
    char buf[64]; /* longer words are cut at 63 letters */
    size_t len = 0;
    unsigned long line = 1;
    long count = 0;
    int c;

    do {
        c = getc(in);
        if (c != EOF && isalpha(c)) {
            if (len < sizeof buf - 1)
                buf[len++] = (char)tolower(c);
            continue;
        }
        if (len > 0) {
            if (!add_word(tree, buf, len, line))
                return -1;
            count++;
            len = 0;
        }
        if (c == '\n')
            line++;
    } while (c != EOF);
    return count;
}

/* Prints the run of equal words that starts at node with its count and
 * returns the node after the run.  Equal words stand next to each other,
 * newest (here: last in the text) first. */
static kovra_redblack_node_t *print_run(kovra_redblack_root_t *tree,
                                        kovra_redblack_node_t *node)
{
    const char *text = word_of(node)->text;
    unsigned long n = 0;
    while (node != NULL && strcmp(word_of(node)->text, text) == 0) {
        n++;
        node = kovra_redblack_find_next(tree, node);
    }
    printf("%6lu  %s\n", n, text);
    return node;
}

int main(int argc, char **argv)
{
    kovra_redblack_root_t *tree;
    kovra_redblack_node_t *node;
    const char *file = NULL;
    FILE *in = stdin;
    long words;
    int i, distinct = 0;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            i++; /* prefixes are answered after reading */
        else if (argv[i][0] != '-' && file == NULL)
            file = argv[i];
        else {
            fprintf(stderr, "usage: word_index [-p PREFIX]... [FILE]\n");
            return 2;
        }
    }
    if (file != NULL && (in = fopen(file, "r")) == NULL) {
        perror(file);
        return 1;
    }

    /* Root from the library's allocator; key behind a pointer at offset 0;
     * equal keys allowed. */
    tree = kovra_redblack_root_init(NULL, 1, 0, 1);
    words = read_words(tree, in);
    if (in != stdin)
        fclose(in);
    if (words < 0) {
        fprintf(stderr, "word_index: out of memory\n");
        return 1;
    }

    for (node = kovra_redblack_first(tree); node != NULL; distinct++)
        node = print_run(tree, node);
    printf("%ld words, %d distinct\n", words, distinct);

    for (i = 1; i + 1 < argc; i++) {
        const char *prefix;
        if (strcmp(argv[i], "-p") != 0)
            continue;
        prefix = fold(argv[++i]);
        printf("prefix \"%s\":\n", prefix);
        node = words_lower_bound(tree, prefix);
        while (node != NULL && starts_with(word_of(node)->text, prefix))
            node = print_run(tree, node);
    }

    /* Every record goes back to malloc's heap; the root still names its
     * former top node afterwards, so it is re-initialised before it is
     * disposed of. */
    kovra_redblack_free(tree, release_word);
    kovra_redblack_root_init(tree, 1, 0, 1);
    kovra_redblack_root_delete(tree);
    return 0;
}
