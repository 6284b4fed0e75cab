/* SPDX-License-Identifier: MIT */
/* kovra_redblack_checks.h - the table of checks: every check of the
 * library and of its C++ face, one row each.
 *
 * Words, one thing each:
 *   check            a test that ends the process when it fails: KOVRA_REDBLACK_CHECK, a row here
 *   table of checks  KOVRA_REDBLACK_CHECKS(X) below, the one source of every check's texts
 *   validator        kovra_redblack_check() of kovra_redblack_util.h: reports damage, never aborts
 *   verifier         rbverify::verify_tree() of tests/support/rbverify.h: the tests' own, independent
 *   test suite       what ctest runs; its death tests end in every row of the table
 *
 * A failed check ends the process through the C library's assertion
 * routine, which prints the row's function name, the source path below, the
 * row's line label and its expression text.  The line labels are names,
 * stable from release to release; they are not positions in any file.  The
 * expression text is the condition exactly as the code tests it, in the
 * names of the code that tests it.  The function is the name a user can
 * act on, not always the function that holds the code: the exported entry
 * point when the check sits in code that only that entry point inlines
 * ("kovra_redblack_add" for the checks of the insertion's descent, in
 * rb_descend and rb_insertion), the algorithm's own name when several
 * entry points share it ("rb_minimum", "rb_successor", "rb_search"), and
 * the member ("kovra::rbtree::...", "kovra::safe_hook::~safe_hook") for a
 * check of the C++ face, whose names may hold ':', '=', '+' and '~'.  To find a
 * check's code, grep its id: every check is spelled KOVRA_REDBLACK_CHECK,
 * except the companion header's (kovra_redblack_util.h, which C compiles
 * too), spelled KOVRA_REDBLACK_BATCH_CHECK_.
 *
 * Each row is X(id, function name, line label, expression text, what the
 * check catches), one row per line, in this form and no other, so that
 * tools can read the table with a regular expression.  Include nothing
 * here: the file is read by C and C++ alike, and by such tools.
 *
 * Adding a check (tests/README.md says the same):
 *   1. The row, at the end of the table, before its end marker: the id
 *      (CHECK_ and what it is about), the function as above, the label, the
 *      text, and what the check catches.  Rows never move: the id is the
 *      row's index.
 *   2. The label.  The nine first rows' labels are fixed by the library's
 *      contract, and every later C row's label is a stable name as well.  A
 *      new C row takes a free label near its function's others; a row of
 *      the C++ face takes a free label from 900 to 999.  (function, label)
 *      pairs are unique.  A label is never reused or renumbered, not even
 *      after its row is gone: CheckTable.EveryRowPinned
 *      (tests/core/check_table_test.cpp) pins every row's function, label and
 *      text, so add the new row to its list.
 *   3. The code: KOVRA_REDBLACK_CHECK(cond, CHECK_...) where the condition
 *      is tested, cond spelled exactly as the row's text; the build fails
 *      otherwise.
 *   4. The death case: a case that ends in the row, registered with
 *      drive_rows() (tests/support/death_support.h): in tests/core/,
 *      check_table_test.cpp for calls within the contract's reach,
 *      misuse_death_test.cpp for a caller's mistake, internal_death_test.cpp
 *      for a check that no exported call reaches; a row of the C++ face in
 *      tests/face/death_test.cpp.  CheckTable.EveryRowHasADeathTest (core)
 *      and CheckTable.EveryFaceRowHasADeathTest (face) fail for a row
 *      without one.
 *   5. The manual: python3 docs/man/mkman.py, and commit the pages
 *      (docs.man_current fails until then).
 *   6. The misuse table: when the check changes what a common mistake does,
 *      build and run misuse_table (misuse_table.cpp) into
 *      docs/misuse-table.md, then run mkman.py again.
 */
#ifndef KOVRA_REDBLACK_CHECKS_H
#define KOVRA_REDBLACK_CHECKS_H

/* The source path that every diagnostic names, whatever directory the
 * library was built in, so that reports from any build read alike. */
#define KOVRA_REDBLACK_CHECK_PATH "../../../../../../src/ui/lib/libkovra-redblack/redblack"

#define KOVRA_REDBLACK_CHECKS(X) \
    X(CHECK_ROOT_DELETE_NONEMPTY, "kovra_redblack_root_delete", 151, "root->root == &root->nil", "a root that heads a non-empty tree") \
    X(CHECK_ROOT_ALLOC_NULL, "redblack_root_alloc", 42, "root", "the platform allocator returning NULL") \
    X(CHECK_ROOT_FREE_NULL, "redblack_root_free", 55, "root", "the default release function given NULL") \
    X(CHECK_DELETE_SENTINEL, "kovra_redblack_delete", 607, "node != &root->nil", "the sentinel given to delete on a non-empty tree") \
    X(CHECK_DELETE_ONE_CHILD, "kovra_redblack_delete", 629, "y->rb_right == &root->nil", "a spliced node with two children (a damaged tree)") \
    X(CHECK_FIXUP_LEFT_SIBLING, "rb_delete_fixup", 443, "sibling != &root->nil", "a left child's sibling missing after a rotation (a damaged tree)") \
    X(CHECK_FIXUP_RIGHT_SIBLING, "rb_delete_fixup", 491, "sibling != &root->nil", "a right child's sibling missing after a rotation (a damaged tree)") \
    X(CHECK_NEXT_ON_EMPTY, "kovra_redblack_find_next", 717, "node == NULL", "a node given to a forward step on an empty tree") \
    X(CHECK_PREV_ON_EMPTY, "kovra_redblack_find_prev", 749, "node == NULL", "a node given to a backward step on an empty tree") \
    X(CHECK_ROOT_INIT_ALLOC_NULL, "kovra_redblack_root_init", 118, "root != NULL", "a caller's root_alloc returning NULL") \
    X(CHECK_ROOT_DELETE_NO_FREE, "kovra_redblack_root_delete", 156, "root_free != NULL", "an allocator pair set with a NULL root_free") \
    X(CHECK_ROOT_DELETE_COPIED, "kovra_redblack_root_delete", 150, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_IN_TREE_COPIED, "kovra_redblack_node_in_tree", 190, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_ADD_COPIED, "kovra_redblack_add", 366, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_ADD_MEETS_NODE_EQUAL, "kovra_redblack_add", 367, "parent != node", "the record being added met as its own equal (still linked into this tree)") \
    X(CHECK_ADD_LEVELS, "kovra_redblack_add", 368, "levels < 2 * CHAR_BIT * sizeof(void *)", "an insertion descent longer than any tree (a cycle)") \
    X(CHECK_ADD_FOREIGN_SENTINEL, "kovra_redblack_add", 369, "next == &root->nil", "an insertion descent reaching another tree's sentinel") \
    X(CHECK_ADD_MEETS_NODE_PARENT, "kovra_redblack_add", 371, "parent != node", "the record being added met as its own parent (still linked into this tree)") \
    X(CHECK_INSERT_FIXUP_LEVELS, "rb_insert_fixup", 395, "levels < 2 * CHAR_BIT * sizeof(void *)", "an insertion fix-up climbing longer than any tree (a cycle)") \
    X(CHECK_DELETE_COPIED, "kovra_redblack_delete", 606, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_DELETE_PARENT_LINK, "kovra_redblack_delete", 612, "node->rb_parent == NULL || node->rb_parent->rb_left == node || node->rb_parent->rb_right == node", "a node whose parent does not hold it (not where this tree has it)") \
    X(CHECK_DELETE_LEFT_LINK, "kovra_redblack_delete", 614, "node->rb_left == &root->nil || node->rb_left->rb_parent == node", "a node whose left child does not name it as parent") \
    X(CHECK_DELETE_RIGHT_LINK, "kovra_redblack_delete", 615, "node->rb_right == &root->nil || node->rb_right->rb_parent == node", "a node whose right child does not name it as parent") \
    X(CHECK_DELETE_FIXUP_LEVELS, "rb_delete_fixup", 425, "levels < 2 * CHAR_BIT * sizeof(void *)", "a deletion fix-up climbing longer than any tree (a cycle)") \
    X(CHECK_DELETE_FIXUP_PARENT, "rb_delete_fixup", 426, "x->rb_parent != NULL", "a deletion fix-up climbing to a parentless node below the top") \
    X(CHECK_MIN_SELF_LINK, "rb_minimum", 262, "node->rb_left != node", "a way down to the first node reaching another tree's sentinel") \
    X(CHECK_MIN_LEVELS, "rb_minimum", 263, "levels < 2 * CHAR_BIT * sizeof(void *)", "a way down to the first node longer than any tree (a cycle)") \
    X(CHECK_MAX_SELF_LINK, "rb_maximum", 276, "node->rb_right != node", "a way down to the last node reaching another tree's sentinel") \
    X(CHECK_MAX_LEVELS, "rb_maximum", 277, "levels < 2 * CHAR_BIT * sizeof(void *)", "a way down to the last node longer than any tree (a cycle)") \
    X(CHECK_SUCC_LEAVES_TOP, "rb_successor", 297, "c == node || c == root->root", "a forward climb ending at a parentless node other than the top") \
    X(CHECK_SUCC_PARENT_LINK, "rb_successor", 299, "g->rb_left == c", "a forward climb reaching a parent that does not hold its child") \
    X(CHECK_PRED_LEAVES_TOP, "rb_predecessor", 321, "c == node || c == root->root", "a backward climb ending at a parentless node other than the top") \
    X(CHECK_PRED_PARENT_LINK, "rb_predecessor", 323, "g->rb_right == c", "a backward climb reaching a parent that does not hold its child") \
    X(CHECK_GET_COPIED, "kovra_redblack_get", 660, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_GET_LEQ_COPIED, "kovra_redblack_get_leq", 670, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_SEARCH_LEVELS, "rb_search", 684, "levels < 2 * CHAR_BIT * sizeof(void *)", "a lookup descent longer than any tree (a cycle)") \
    X(CHECK_SEARCH_FOREIGN_SENTINEL, "rb_search", 685, "next == &root->nil", "a lookup descent reaching another tree's sentinel") \
    X(CHECK_NEXT_COPIED, "kovra_redblack_find_next", 716, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_NEXT_NULL_LINK, "kovra_redblack_find_next", 718, "node->rb_right != NULL", "a forward step from a header with NULL links (zeroed, never added)") \
    X(CHECK_PREV_COPIED, "kovra_redblack_find_prev", 748, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_PREV_NULL_LINK, "kovra_redblack_find_prev", 750, "node->rb_left != NULL", "a backward step from a header with NULL links (zeroed, never added)") \
    X(CHECK_GETNEXT_COPIED, "kovra_redblack_getnext", 770, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_WALK_COPIED, "kovra_redblack_walk", 780, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_WALK_LEVELS, "rb_walk", 781, "levels < 2 * CHAR_BIT * sizeof(void *)", "a walk deeper than any tree (another tree's sentinel, a cycle)") \
    X(CHECK_WALK_BACK_COPIED, "kovra_redblack_walk_backwards", 800, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_WALK_BACK_LEVELS, "rb_walk_backwards", 801, "levels < 2 * CHAR_BIT * sizeof(void *)", "a backward walk deeper than any tree (another tree's sentinel, a cycle)") \
    X(CHECK_DUMP_COPIED, "kovra_redblack_dump", 820, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_DUMP_LEVELS, "rb_dump", 821, "levels < 2 * CHAR_BIT * sizeof(void *)", "a dump deeper than any tree (another tree's sentinel, a cycle)") \
    X(CHECK_FREE_COPIED, "kovra_redblack_free", 840, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_FREE_LEVELS, "rb_free", 841, "levels < 2 * CHAR_BIT * sizeof(void *)", "a bulk release deeper than any tree (another tree's sentinel, a cycle)") \
    X(CHECK_REPLACE_CHILD_NOT_TOP, "rb_replace_child", 860, "from == root->root", "a deletion handing the top pointer on from a parentless node that is not the top (a record of a released or re-initialised tree)") \
    X(CHECK_REPLACE_CHILD_SELECT_NOT_TOP, "rb_replace_child_select", 861, "from == root->root", "an insertion fix-up rotating at a parentless node that is not the top (a damaged tree)") \
    X(CHECK_ADD_SENTINEL, "kovra_redblack_add", 862, "node != &root->nil", "the sentinel given to add") \
    X(CHECK_FACE_HINT_STALE, "kovra::rbtree::insert", 900, "at == nil || at->rb_parent != nullptr || at == root_.root", "a hint whose record is in no tree (erased since the hint was taken)") \
    X(CHECK_FACE_HINT_LINKED, "kovra::rbtree::insert", 901, "node != before && node != after", "a record inserted at a hint beside itself (still linked into this tree)") \
    X(CHECK_FACE_PUSH_BACK_LINKED, "kovra::rbtree::push_back", 902, "node != end", "the last record pushed again (still linked into this tree)") \
    X(CHECK_FACE_PUSH_FRONT_LINKED, "kovra::rbtree::push_front", 903, "node != end", "the first record pushed again (still linked into this tree)") \
    X(CHECK_FACE_MOVE_SELF_LINK, "kovra::rbtree::rbtree", 910, "node->rb_left != node", "a move from a tree that leads to another tree's sentinel (a damaged tree)") \
    X(CHECK_FACE_MOVE_LEVELS, "kovra::rbtree::rbtree", 911, "levels < 2 * CHAR_BIT * sizeof(void *)", "a move from a tree deeper than any tree (a cycle)") \
    X(CHECK_FACE_MOVE_ASSIGN_SELF_LINK, "kovra::rbtree::operator=", 912, "node->rb_left != node", "a move from a tree that leads to another tree's sentinel (a damaged tree)") \
    X(CHECK_FACE_MOVE_ASSIGN_LEVELS, "kovra::rbtree::operator=", 913, "levels < 2 * CHAR_BIT * sizeof(void *)", "a move from a tree deeper than any tree (a cycle)") \
    X(CHECK_FACE_SWAP_SELF_LINK, "kovra::rbtree::swap", 914, "node->rb_left != node", "a swap of a tree that leads to another tree's sentinel (a damaged tree)") \
    X(CHECK_FACE_SWAP_LEVELS, "kovra::rbtree::swap", 915, "levels < 2 * CHAR_BIT * sizeof(void *)", "a swap of a tree deeper than any tree (a cycle)") \
    X(CHECK_FACE_BUILD_LINKED, "kovra::rbtree::build_sorted", 920, "node->rb_parent == nullptr", "a record listed twice, or linked in a tree below its top (its parent set)") \
    X(CHECK_FACE_ERASE_RANGE_PAST_END, "kovra::rbtree::erase", 930, "pos.node_ != &root_.nil", "a range whose last lies before its first (the erasure reached end())") \
    X(CHECK_FACE_STEP_PAST_END, "kovra::rbtree::iterator::operator++", 940, "right != node", "end() stepped forward, or a forward pass past another tree's sentinel (a damaged tree)") \
    X(CHECK_FACE_HOOK_DESTROYED_LINKED, "kovra::safe_hook::~safe_hook", 960, "!is_linked()", "a record with a safe hook destroyed while linked") \
    X(CHECK_FACE_INSERT_HOOK_LINKED, "kovra::rbtree::insert", 961, "!(record.*Node).is_linked()", "a safe-hooked record inserted while in a tree") \
    X(CHECK_FACE_INSERT_NEWEST_HOOK_LINKED, "kovra::rbtree::insert_newest_first", 962, "!(record.*Node).is_linked()", "a safe-hooked record inserted while in a tree") \
    X(CHECK_FACE_INSERT_UNIQUE_HOOK_LINKED, "kovra::rbtree::insert_unique", 963, "!(record.*Node).is_linked()", "a safe-hooked record inserted while in a tree") \
    X(CHECK_FACE_PUSH_BACK_HOOK_LINKED, "kovra::rbtree::push_back", 964, "!(record.*Node).is_linked()", "a safe-hooked record pushed while in a tree") \
    X(CHECK_FACE_PUSH_FRONT_HOOK_LINKED, "kovra::rbtree::push_front", 965, "!(record.*Node).is_linked()", "a safe-hooked record pushed while in a tree") \
    X(CHECK_FACE_BUILD_HOOK_LINKED, "kovra::rbtree::build_sorted", 966, "!(record.*Node).is_linked()", "a safe-hooked record built in while in a tree") \
    X(CHECK_FACE_REPLACE_HOOK_LINKED, "kovra::rbtree::replace_node", 967, "!(record.*Node).is_linked()", "a safe-hooked replacement record that is in a tree") \
    X(CHECK_FACE_PUSH_BACK_ORDER, "kovra::rbtree::push_back", 970, "less(last, key)", "a key pushed at the back that is not above the last (unique keys)") \
    X(CHECK_FACE_PUSH_BACK_ORDER_EQUAL, "kovra::rbtree::push_back", 971, "!less(key, last)", "a key pushed at the back that is below the last (equal keys allowed)") \
    X(CHECK_FACE_PUSH_FRONT_ORDER, "kovra::rbtree::push_front", 972, "less(key, first)", "a key pushed at the front that is not below the first (unique keys)") \
    X(CHECK_FACE_PUSH_FRONT_ORDER_EQUAL, "kovra::rbtree::push_front", 973, "!less(first, key)", "a key pushed at the front that is above the first (equal keys allowed)") \
    X(CHECK_FACE_BUILD_NOT_EMPTY, "kovra::rbtree::build_sorted", 980, "empty()", "a build into a tree that is not empty") \
    X(CHECK_FACE_BUILD_ORDER, "kovra::rbtree::build_sorted", 981, "less(previous, key)", "a build's key that is not above the one before it (unique keys)") \
    X(CHECK_FACE_BUILD_ORDER_EQUAL, "kovra::rbtree::build_sorted", 982, "!less(key, previous)", "a build's key that is below the one before it (equal keys allowed)") \
    X(CHECK_FACE_REPLACE_KEYS, "kovra::rbtree::replace_node", 990, "!less(old.*Key, with.*Key) && !less(with.*Key, old.*Key)", "a replacement whose key is not equivalent to the old record's") \
    X(CHECK_FACE_DISPOSE_RANGE_PAST_END, "kovra::rbtree::erase_and_dispose", 983, "pos.node_ != &root_.nil", "a range whose last lies before its first (the erasure reached end())") \
    X(CHECK_FACE_COMMIT_HOOK_LINKED, "kovra::rbtree::insert_commit", 984, "!(record.*Node).is_linked()", "a safe-hooked record committed while in a tree") \
    X(CHECK_FACE_COMMIT_STALE, "kovra::rbtree::insert_commit", 985, "parent == nullptr ? empty() : node != parent && detail::rb_child(parent, data.right_) == &root_.nil && (parent->rb_parent != nullptr || parent == root_.root)", "a commit whose place was taken or erased since its check, is another tree's, or is the record's own") \
    X(CHECK_FACE_COMMIT_ORDER, "kovra::rbtree::insert_commit", 986, "parent == nullptr || (data.right_ ? keeps_order(*key_of(parent), key) : less(key, *key_of(parent)))", "a commit of a key out of order with the record beside its place (not the key checked)") \
    X(CHECK_FACE_CONTAINER_NOT_END, "kovra::rbtree::container_from_end_iterator", 987, "end.node_->rb_left == end.node_", "an iterator that is not an end() (its record is no sentinel)") \
    X(CHECK_FACE_REPLACE_COMPUTED_KEYS, "kovra::rbtree::replace_node", 950, "!less(key_access::get(old), key_access::get(with)) && !less(key_access::get(with), key_access::get(old))", "a replacement whose computed key is not equivalent to the old record's") \
    X(CHECK_GET_MANY_COPIED, "kovra_redblack_get_many", 690, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_GET_LEQ_MANY_COPIED, "kovra_redblack_get_leq_many", 691, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_GET_MANY_STRIDED_COPIED, "kovra_redblack_get_many_strided", 692, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_GET_LEQ_MANY_STRIDED_COPIED, "kovra_redblack_get_leq_many_strided", 693, "root->nil.rb_left == &root->nil", "a root record copied by value") \
    X(CHECK_SEARCH_MANY_LEVELS, "kovra_redblack_search_many_", 694, "levels < 2 * CHAR_BIT * sizeof(void *)", "a batched lookup's descent longer than any tree (a cycle)") \
    X(CHECK_SEARCH_MANY_FOREIGN_SENTINEL, "kovra_redblack_search_many_", 695, "to == &root->nil", "a batched lookup's descent reaching another tree's sentinel") \
    X(CHECK_FACE_RANK_UNLINKED, "kovra::rbtree::rank", 904, "node->rb_parent != nullptr || node == root_.root", "the rank of a record in no tree") \
    X(CHECK_FACE_RANK_LEVELS, "kovra::rbtree::rank", 905, "levels < 2 * CHAR_BIT * sizeof(void *)", "a rank climb longer than any tree is high (a cycle)") \
    X(CHECK_FACE_NTH_LEVELS, "kovra::rbtree::nth", 906, "levels < 2 * CHAR_BIT * sizeof(void *)", "an nth descent deeper than any tree (a cycle)") \
    X(CHECK_FACE_OVERLAP_LEVELS, "kovra::rbtree::first_overlap", 907, "levels < 2 * CHAR_BIT * sizeof(void *)", "an overlap descent deeper than any tree (a cycle)") \
    X(CHECK_FACE_OVERLAP_VISIT_LEVELS, "kovra::rbtree::for_each_overlap", 908, "levels < 2 * CHAR_BIT * sizeof(void *)", "an overlap visit deeper than any tree (a cycle)") \
    /* end of the table */

#endif /* KOVRA_REDBLACK_CHECKS_H */
