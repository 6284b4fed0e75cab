/* SPDX-License-Identifier: MIT */
/*
 * kovra_redblack.h - an intrusive red-black tree behind a plain C interface.
 *
 * The caller embeds a kovra_redblack_node_t in each record it wants to
 * index, anywhere in the record, and keeps the record's key (or a pointer
 * word leading to it) in the bytes that follow the header, the "key area":
 *
 *     struct item {
 *         kovra_redblack_node_t node;   // first here, so a node is an item
 *         uint64_t key;                 // key area starts here
 *         ...                           // the rest of the record
 *     };
 *
 * What matters is the key address rule below: the key must lie at
 * key_offset (0..255) bytes into the key area.  Compute it from the layout
 * with the companion header's KOVRA_REDBLACK_KEY_OFFSET, which refuses an
 * offset outside 0..255 at compile time: a hand-written one goes wrong
 * where the target pads (the struct above has offset 4 on 32-bit ARM and
 * MIPS, 0 on x86-64), and root_init's uint8_t parameter cuts a larger one
 * to 8 bits unseen.  A header that is not the
 * first member is mapped back to its record with offsetof (the companion
 * header's KOVRA_REDBLACK_CONTAINER_OF).
 *
 * The library links, unlinks, rebalances, finds and visits such records.
 * It never allocates, copies or frees a node; the only memory it ever
 * obtains is a tree's root record, and only through the allocator pair.
 *
 * Key address of a node (what the comparator receives for it):
 *   key_is_ptr == 0:  (char *)(node + 1) + key_offset
 *   key_is_ptr == 1:  *(char **)(node + 1) + key_offset
 * The key of a record, and with key_is_ptr the pointer word, must not
 * change while the record is in a tree.
 *
 * Misuse that the library can detect ends the process through the C
 * library's assertion-failure routine (in every build, NDEBUG or not);
 * everything else marked "Requires" below is the caller's obligation and is
 * not checked.  Every call that reads a tree (all but set_allocator,
 * root_init and node_init) first checks that the root's sentinel links to
 * itself, so a root record copied by value ends there, before any
 * comparator call, callback or key read.  Among the other
 * detected misuse is whatever a call's own loops meet on their way, at no
 * extra cost per step: a record of another tree (its sentinel links to
 * itself, and is never handed to the comparator), a parent or child that
 * does not link back, a parentless node other than the top, the record
 * being added met in its own tree, and more levels than any tree can have
 * (a cycle).  So no call loops forever, whatever state the records are in;
 * what the loops do not pass through is not examined.  Each check, with the
 * function name, line label and expression text that its diagnostic
 * prints, is a row of the table of checks, kovra_redblack_checks.h (and of
 * the manual's list).
 *
 * Headers: a header must come from kovra_redblack_node_init, from zeroed
 * storage, or from a finished kovra_redblack_delete before delete or
 * node_in_tree is given it (storage from malloc holds garbage links, which
 * delete would follow).  kovra_redblack_add takes any header.
 *
 * Truth values (key_is_ptr, allow_dups) are uint8_t parameters: a wider
 * argument is converted first, so 256 arrives as 0 (false).
 *
 * Threads: calls that only read a tree (node_in_tree, get, get_leq,
 * find_next, find_prev, getnext, walk, walk_backwards, dump, with callbacks
 * that change nothing) may run at the same time on one tree.  Every call
 * that writes a tree (root_init on its root, add, delete, free,
 * root_delete) needs the tree to itself.  Different trees are independent:
 * the one state they share, the process-wide allocator pair, is read and
 * written atomically, so threads with trees of their own need no lock, even
 * when their first root_init calls install the defaults at once.  The pair
 * changes as one: set_allocator and root_init's install of the defaults
 * exclude each other, so every call sees a whole pair, the old one or the
 * new one, never one's root_alloc beside the other's root_free.  A
 * set_allocator while another thread is in root_init or root_delete is
 * therefore no data race, and that call uses the old pair or the new one;
 * but a root obtained from the old pair and deleted after the change is
 * handed to the new root_free.  So change the pair while other threads may
 * create or delete roots only when the new root_free can take back what
 * the old root_alloc gave.  Do not call set_allocator or root_init from a
 * signal handler that interrupted a set_allocator or a root_init: the
 * handler would wait for ever for the exclusion it interrupted.
 */
#ifndef KOVRA_REDBLACK_H
#define KOVRA_REDBLACK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KOVRA_REDBLACK_API __attribute__((visibility("default")))
#else
#define KOVRA_REDBLACK_API
#endif

/* ------------------------------------------------------------------------
 * Records
 * --------------------------------------------------------------------- */

/* Node header, embedded anywhere in each caller record.  Every absent
 * child is the tree's sentinel (&root->nil), never NULL; rb_parent is NULL
 * for the top node and for a node that is in no tree.  rb_color: 1 red,
 * 0 black.  The key area begins right after this header. */
typedef struct kovra_redblack_node {
    struct kovra_redblack_node *rb_left;
    struct kovra_redblack_node *rb_right;
    struct kovra_redblack_node *rb_parent;
    uint8_t rb_color;
} kovra_redblack_node_t;

/* Root record, one per tree.  The tree's links point into this record (at
 * its embedded sentinel), so it must stay at one address from
 * kovra_redblack_root_init on: a copy of its bytes is no tree.  The tree is
 * empty exactly when root == &nil.  The three settings are written by
 * kovra_redblack_root_init only. */
typedef struct kovra_redblack_root {
    kovra_redblack_node_t *root;   /* top node, or &nil when empty */
    kovra_redblack_node_t nil;     /* the sentinel, always black */
    uint8_t key_offset;            /* byte offset of the key, 0..255 */
    uint8_t key_is_ptr;            /* 1: key area holds a pointer to the key */
    uint8_t allow_dups;            /* 1: equal keys may coexist */
} kovra_redblack_root_t;

/* ------------------------------------------------------------------------
 * Callbacks
 * --------------------------------------------------------------------- */

/* Three-way comparison, the qsort convention.  The first argument is the
 * key being placed or sought, the second a tree node's key address.  Only
 * the sign of the result counts (negative: first orders before second).
 * It must not change the tree it compares for (add or delete records, or
 * change keys): the descent that called it goes on over the old links, and
 * records end up where no descent finds them. */
typedef int (*kovra_redblack_compare_fn)(const void *key, const void *node_key);

/* Allocator pair: returns storage (size and alignment of one root record,
 * contents undefined) or does not return; takes a root record back. */
typedef kovra_redblack_root_t *(*kovra_redblack_root_alloc_fn)(void);
typedef void (*kovra_redblack_root_free_fn)(kovra_redblack_root_t *root);

/* Walk callback: a negative result stops the whole walk; zero and positive
 * results let it go on alike. */
typedef int (*kovra_redblack_walk_fn)(kovra_redblack_node_t *node, void *arg);

/* Dump callback: ctx as given to the dump, the node, and its depth (the
 * starting depth for the top node, one more per link below it). */
typedef void (*kovra_redblack_dump_fn)(void *ctx, kovra_redblack_node_t *node, int depth);

/* Release callback of the bulk release: may release the record it is given,
 * and only that record. */
typedef void (*kovra_redblack_free_fn)(kovra_redblack_node_t *node);

/* ------------------------------------------------------------------------
 * Tree lifecycle
 * --------------------------------------------------------------------- */

/* Replaces both members of the process-wide allocator pair.
 * Requires: when root_alloc is not NULL, root_free is not NULL either, and
 *   root_alloc returns usable storage or does not return.
 * Effects:  later root_init and root_delete calls use the new pair; both
 *   members change as one (see Threads above).  A NULL root_alloc makes the
 *   next root_init install the defaults (malloc/free).
 * Complexity: O(1); it may wait while another thread sets the pair.  Not
 *   from a signal handler that interrupted set_allocator or root_init.
 * Checks: none. */
KOVRA_REDBLACK_API void kovra_redblack_set_allocator(kovra_redblack_root_alloc_fn root_alloc,
                                                     kovra_redblack_root_free_fn root_free);

/* Initialises a root record as an empty tree.
 * Requires: root is NULL or storage for one root record that heads no tree
 *   still in use (a non-empty tree's nodes are simply forgotten; they keep
 *   their links, see kovra_redblack_delete).
 * Effects:  installs the default allocator pair when root_alloc is NULL
 *   (unless a set_allocator running at the same time came first: its pair
 *   stands); with root NULL, obtains the record from root_alloc.  key_is_ptr and
 *   allow_dups are stored as 1 when non-zero (after conversion to uint8_t:
 *   256 is 0); key_offset as given (a uint8_t: an offset past 255 arrives
 *   cut to 8 bits, which KOVRA_REDBLACK_KEY_OFFSET refuses to compile).
 * Returns:  the initialised record (the caller's storage, or the new one).
 * Complexity: O(1); the first call may wait while another thread sets the
 *   pair.  Not from a signal handler that interrupted set_allocator or
 *   root_init.
 * Checks:   root_alloc returning NULL.  No check of the record: it is
 *   written, not read. */
KOVRA_REDBLACK_API kovra_redblack_root_t *kovra_redblack_root_init(kovra_redblack_root_t *root,
                                                                   uint8_t key_is_ptr,
                                                                   uint8_t key_offset,
                                                                   uint8_t allow_dups);

/* Disposes of an empty root record through the current root_free.
 * Requires: root is NULL, or a record that the current root_free can take
 *   back (with the defaults: storage from malloc, e.g. from root_init(NULL)).
 *   A root on other storage is simply abandoned instead.
 * Effects:  NULL: nothing.  Otherwise hands root to root_free.
 * Complexity: O(1).
 * Checks:   a copied root; a non-empty tree; a NULL root_free. */
KOVRA_REDBLACK_API void kovra_redblack_root_delete(kovra_redblack_root_t *root);

/* Puts a node header into the unlinked state for this tree: both children
 * the sentinel, no parent, black.  Reads nothing of the root record and
 * touches nothing but the header.
 * Requires: root and node not NULL; node is in no tree (this does not
 *   unlink a node, it only overwrites its links).
 * Complexity: O(1).  Checks: none; not even a copied root, since
 *   root_init prepares the sentinel itself through this call. */
KOVRA_REDBLACK_API void kovra_redblack_node_init(kovra_redblack_root_t *root,
                                                 kovra_redblack_node_t *node);

/* Returns:  1 when node has a parent (whatever tree that is) or is root's
 *   top node, else 0.
 * Requires: root and node not NULL; node's header came from node_init,
 *   add, delete or zeroed storage.
 * Complexity: O(1).  Checks: a copied root. */
KOVRA_REDBLACK_API int kovra_redblack_node_in_tree(kovra_redblack_root_t *root,
                                                   kovra_redblack_node_t *node);

/* ------------------------------------------------------------------------
 * Insertion and deletion
 * --------------------------------------------------------------------- */

/* Links a record into the tree in key order.
 * Requires: node's key (and with key_is_ptr its pointer word) in place;
 *   node in no tree; compare orders keys as for every other call on this
 *   tree.
 * Effects:  resets node's header first.  With allow_dups 0 an equal key
 *   refuses the node; with allow_dups 1 the node goes before every equal
 *   one (newest first among equals).  Rebalances with at most two rotations.
 * Returns:  1 when linked; 0 when refused (node is left unlinked and the
 *   tree unchanged).  Unlinked is the C state, children at the sentinel: a
 *   C++ kovra::safe_hook reads that as linked, so the C++ face's next
 *   insert of a record that this call refused ends in a check (reset the
 *   hook with safe_hook::reset_unlinked() first, as after
 *   kovra_redblack_delete).
 * Complexity: O(log n), one compare call per level.
 * Checks:   a copied root; the sentinel given as node; a descent that
 *   meets node itself (node still
 *   linked into this tree: met as its own equal, or as the parent it
 *   would get); a descent that reaches another tree's sentinel; a descent
 *   or fix-up longer than any tree (a cycle).  The header has been reset
 *   by then.
 *   Node still linked into this tree: with allow_dups 0 the descent always
 *   meets it as its own equal.  With allow_dups 1 it goes left at every
 *   equal key and meets node only when node lies on that path: when node
 *   is the first of its run of equal keys in key order, or an ancestor of
 *   that first one, and so always when no other record compares equal to
 *   it.  Any other node of a run is not seen (add cannot trust the header
 *   of the record it is given, so cannot ask it in O(1)): it is linked a
 *   second time, at the front of its run,
 *   add returns 1, the records below its old position are cut off from
 *   the tree, and its old parent still links to it.  Later calls may then
 *   visit it twice, miss records, end in checks, and a loop over the tree
 *   through the companion header may never end.
 *   A node linked into another tree is not seen here either: that tree
 *   loses it and its subtree, and its later calls end in checks. */
KOVRA_REDBLACK_API int kovra_redblack_add(kovra_redblack_root_t *root, kovra_redblack_node_t *node,
                                          kovra_redblack_compare_fn compare);

/* Removes exactly this record (never by key) and rebalances.
 * Requires: root and node not NULL; a linked node is linked into this tree;
 *   node's header came from node_init, add, delete or zeroed storage.
 * Effects:  relinks headers only; no key or record is copied.  The removed
 *   node is left unlinked (children the sentinel, parent NULL); its colour
 *   byte is left with whatever colour its position gave it.
 * Returns:  1 when removed; 0 when the tree is empty or node is in no tree
 *   (no parent and not the top node), in which case nothing changes, so a
 *   second delete of the same record is harmless.  Another tree's top node
 *   has no parent either: it too gives 0 and changes nothing.
 *   Not in no tree: a record that a bulk release (kovra_redblack_free)
 *   handed over and the callback kept, or that was linked under this root
 *   before it was re-initialised.  It still holds its old links, to the
 *   other forgotten records and to the sentinel at this same address, until
 *   kovra_redblack_node_init resets it.  Deleting it is misuse, which
 *   either ends in a check or unlinks it from the other forgotten records
 *   (and returns 1; 0 for their old top); the live tree is never touched.
 *   (Forgotten records that were released meanwhile are read after free.)
 * Complexity: O(log n), at most three rotations.
 * Checks:   before anything is written: a copied root; the sentinel given
 *   as node on a non-empty tree; a parent or child of node that does not
 *   link back to it; a successor search that reaches another tree's
 *   sentinel or more levels than any tree.  Any other record of another
 *   tree fails one of these.  During rebalancing, a damaged tree or
 *   forgotten records: a climb to a parentless node below the top, a
 *   rotation at a parentless node other than the top (before the top
 *   pointer is written), a sibling missing, a climb longer than any tree. */
KOVRA_REDBLACK_API int kovra_redblack_delete(kovra_redblack_root_t *root,
                                             kovra_redblack_node_t *node);

/* ------------------------------------------------------------------------
 * Keyed lookup
 * --------------------------------------------------------------------- */

/* Returns:  a node whose key compares equal to key, or NULL.  With several
 *   equal keys it is the first one the descent meets, the one nearest the
 *   top: any of the run, not necessarily the first or the last.
 * Requires: key in the form the comparator receives node keys; it is
 *   passed unchanged as compare's first argument and never read.
 * Complexity: O(log n), one compare call per visited node.
 * Checks:   a copied root; a descent that reaches another tree's sentinel
 *   (before compare sees it); a descent longer than any tree (a cycle). */
KOVRA_REDBLACK_API kovra_redblack_node_t *kovra_redblack_get(kovra_redblack_root_t *root,
                                                             const void *key,
                                                             kovra_redblack_compare_fn compare);

/* Returns:  a node equal to key (with several, the same one as
 *   kovra_redblack_get: not necessarily the last of the run); failing that
 *   the node with the greatest key below key (the last of several such);
 *   failing that NULL.  For the last of a run of equal keys, pass a
 *   comparator that never answers 0 (the key counts as above its equals).
 * Complexity: O(log n).  Checks: as kovra_redblack_get. */
KOVRA_REDBLACK_API kovra_redblack_node_t *kovra_redblack_get_leq(kovra_redblack_root_t *root,
                                                                 const void *key,
                                                                 kovra_redblack_compare_fn compare);

/* ------------------------------------------------------------------------
 * Ordered stepping (the caller holds the position; NULL is "outside")
 * --------------------------------------------------------------------- */

/* Returns:  the node after node; the first node when node is NULL; NULL
 *   after the last node, on an empty tree for a NULL node, or for a node
 *   unlinked for this non-empty tree.
 * Requires: node NULL or a node of this tree (or unlinked for it).
 * Complexity: O(log n) worst case, O(1) amortised over a full pass.
 * Checks:   a copied root; a non-NULL node on an empty tree (a removed
 *   node included); a node whose right link is NULL (a zeroed header, or
 *   one that never went through the library); a step that leaves this
 *   tree: another tree's sentinel or more levels than any tree on the way
 *   down, a parent that does not hold the child it came from, a
 *   parentless node other than the top.  A record of another tree always
 *   fails one of these. */
KOVRA_REDBLACK_API kovra_redblack_node_t *kovra_redblack_find_next(kovra_redblack_root_t *root,
                                                                   kovra_redblack_node_t *node);

/* The mirror image of kovra_redblack_find_next: the node before node, the
 * last node for NULL, NULL before the first.  Checks: the mirror images
 * of kovra_redblack_find_next's, a NULL left link for a NULL right one. */
KOVRA_REDBLACK_API kovra_redblack_node_t *kovra_redblack_find_prev(kovra_redblack_root_t *root,
                                                                   kovra_redblack_node_t *node);

/* Returns:  with leq non-zero, exactly kovra_redblack_get_leq(key); with leq
 *   zero, the node after that one (the first node when it is NULL), so the
 *   first node above key when keys are unique.  With equal keys the node
 *   after may hold key too.  NULL on an empty tree (compare is then not
 *   called) or when no node fits.  For the first of a run of equal keys,
 *   pass leq 0 and a comparator that never answers 0 (the key counts as
 *   below its equals); the companion header's KOVRA_REDBLACK_BOUNDS makes
 *   that call, a lower bound: the first node not below key.
 * Complexity: O(log n).
 * Checks:   a copied root; then as kovra_redblack_get and
 *   kovra_redblack_find_next. */
KOVRA_REDBLACK_API kovra_redblack_node_t *kovra_redblack_getnext(kovra_redblack_root_t *root,
                                                                 const void *key, int leq,
                                                                 kovra_redblack_compare_fn compare);

/* ------------------------------------------------------------------------
 * Traversal (recursive; depth is the tree height, about 2 log2 n)
 * --------------------------------------------------------------------- */

/* Calls fn(node, arg) for every node in ascending order.  The first
 * negative result ends the walk; no link is read after it.  A callback that
 * changes the tree is not prevented.  The walk reads node's right link
 * after fn returns, so a callback that deletes and frees its record makes
 * the walk read freed memory: delete while stepping instead (the companion
 * header's KOVRA_REDBLACK_FOREACH_SAFE), or release every record with
 * kovra_redblack_free.  Empty tree: no call.
 * Checks:   a copied root; more levels than any tree (another tree's
 *   sentinel reached, a cycle), before fn sees anything of it. */
KOVRA_REDBLACK_API void kovra_redblack_walk(kovra_redblack_root_t *root, kovra_redblack_walk_fn fn,
                                            void *arg);

/* As kovra_redblack_walk, in descending order.  Checks: as
 * kovra_redblack_walk. */
KOVRA_REDBLACK_API void kovra_redblack_walk_backwards(kovra_redblack_root_t *root,
                                                      kovra_redblack_walk_fn fn, void *arg);

/* Calls fn(ctx, node, d) for every node in descending order, where d is
 * depth for the top node and one more per link below, except that it
 * never passes INT_MAX: a node whose depth would lie past it is given
 * INT_MAX.  Printing one line per call indented by d draws the tree lying
 * on its side.  Cannot be stopped.  Note the argument order: ctx comes
 * first.  Checks: as kovra_redblack_walk. */
KOVRA_REDBLACK_API void kovra_redblack_dump(void *ctx, kovra_redblack_root_t *root,
                                            kovra_redblack_dump_fn fn, int depth);

/* Hands every node to fn once, children before parents, the top node last;
 * a node is never read after it was handed over, so fn may release it.
 * Touches no header and not the root record: afterwards the root must be
 * re-initialised with kovra_redblack_root_init (or abandoned) before any
 * other use, kovra_redblack_root_delete included.  A record that fn keeps
 * still holds its old links and is not in no tree until
 * kovra_redblack_node_init resets it; kovra_redblack_add takes it as it is
 * (the add resets it), but see kovra_redblack_delete for deleting it.
 * Checks: as kovra_redblack_walk. */
KOVRA_REDBLACK_API void kovra_redblack_free(kovra_redblack_root_t *root, kovra_redblack_free_fn fn);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_REDBLACK_H */
