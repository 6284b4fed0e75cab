// SPDX-License-Identifier: MIT
// The check table itself, and the checks that guard the root record, the
// allocator pair, deletion's fix-up and stepping on an empty tree.  Every
// death test ends through the C library's assertion routine (SIGABRT) with
// the full diagnostic of its row: function name, the fixed source path, the
// line label and the expression text.
#include "support/death_support.h"
#include "support/rbfixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

using namespace rbtest;

namespace {

// Storage for the root that RootFreeNull's root_alloc hands out. It has static storage because
// that lambda captures nothing and could not name a local of the test body.
root_t static_pool_root;

// Each row gives a name, the body that must die and the check that must end it. The lambdas
// capture nothing, so a body builds the tree it breaks by itself. A body that finds its starting
// point wrong leaves through std::_Exit, which is not a SIGABRT and so cannot pass for the
// expected death.
const death_case fixed_cases[] = {
    {"RootDeleteOfNonEmptyTree",
     [] {
         root_t root;
         // The root is set up in the caller's own storage, before the allocator pair is swapped,
         // so the swapped pair matters only to the disposal at the end.
         kovra_redblack_root_init(&root, 0, 0, 0);
         rec a{};
         kovra_redblack_add(&root, &a.node, cmp_int);
         // A root_free that ended the process cleanly would fail the test:
         // the check must come before it.
         kovra_redblack_set_allocator([] { return static_cast<root_t *>(nullptr); },
                                      [](root_t *) { std::_Exit(0); });
         // The tree still holds a, so root.root points at a.node and not at root.nil, and the
         // check labelled 151 fires before the record would be given back.
         kovra_redblack_root_delete(&root);
     },
     CHECK_ROOT_DELETE_NONEMPTY},
    {"RootAllocReturningNull",
     [] {
         // root_alloc yields null while root_free is a real function, so the missing record is the
         // one thing wrong with this pair.
         kovra_redblack_set_allocator([] { return static_cast<root_t *>(nullptr); },
                                      [](root_t *) {});
         // The null argument asks for an allocated record. The default allocator has a check of
         // its own (redblack_root_alloc, 42); a caller's allocator goes round it, so the null is
         // caught by root_init's check, 118.
         kovra_redblack_root_init(nullptr, 0, 0, 0);
     },
     CHECK_ROOT_INIT_ALLOC_NULL},
    {"RootFreeNull",
     [] {
         // Half a pair: root_alloc is set and root_free is null. The fault shows only on disposal,
         // when there is nothing to give the record back with.
         kovra_redblack_set_allocator([] { return &static_pool_root; }, nullptr);
         root_t root;
         kovra_redblack_root_init(&root, 0, 0, 0); // root_alloc set: pair kept
         // The root is empty and lies where it was initialised, so the checks labelled 150 and 151
         // hold and the null root_free is what 156 reports.
         kovra_redblack_root_delete(&root);
     },
     CHECK_ROOT_DELETE_NO_FREE},
    {"DeleteSentinelOfNonEmptyTree",
     [] {
         tree t;
         t.add_all({1, 2});
         // The sentinel is a node inside the root record, so its address has the right type and
         // compiles as an argument, but it stands for "no child" and holds no record. Only the
         // check tells it from a real node.
         kovra_redblack_delete(&t.root, &t.root.nil);
     },
     CHECK_DELETE_SENTINEL},
    // A red sibling whose inner child has been cut off: after the rotation
    // of the red-sibling case the new sibling is the sentinel.
    {"FixupLeftSiblingMissing",
     [] {
         // The insertion order makes the shape: 3 turns 1 and 4 black, and 6 then meets the red
         // pair 3 and 5, which turn black while 4 turns red. That leaves 1 a black leaf with a red
         // sibling, as the case needs.
         tree t;
         t.add_all({2, 1, 4, 3, 5, 6});
         // The damage below fits this one shape. Should balancing ever build another, the body
         // exits with status 2 instead of testing some other path by accident.
         if (shape(&t.root) != "2B(1B,4R(3B,5B(-,6R)))")
             std::_Exit(2);
         // Only the link down from 4 is cut; node 1 and its own links stay whole, so the link
         // checks at the start of the deletion pass and the fault is first met in the fix-up.
         t.node(4)->rb_left = &t.root.nil; // damage: 4 loses its black child 3
         // Taking out the black leaf 1 leaves its side one black short. Its sibling 4 is red, so 2
         // is rotated to the left and takes over 4's old left child as its new right child. That
         // was 3 and is now the sentinel, which fails the check at 443.
         kovra_redblack_delete(&t.root, t.node(1));
     },
     CHECK_FIXUP_LEFT_SIBLING},
    {"FixupRightSiblingMissing",
     [] {
         // The mirror image: 4 turns 3 and 6 black, then 1 meets the red pair 2 and 4 and leaves 3
         // red over two black children. Now 6 is the black leaf with a red sibling.
         tree t;
         t.add_all({5, 6, 3, 4, 2, 1});
         if (shape(&t.root) != "5B(3R(2B(1R,-),4B),6B)")
             std::_Exit(2);
         t.node(3)->rb_right = &t.root.nil; // damage: 3 loses its black child 4
         // Removing 6 rotates 5 to the right, and 5 takes over 3's old right child as its new left
         // child. With 4 cut off that child is the sentinel, which fails the check at 491.
         kovra_redblack_delete(&t.root, t.node(6));
     },
     CHECK_FIXUP_RIGHT_SIBLING},
    {"StepForwardFromNodeOnEmptyTree",
     [] {
         tree t;
         rec &a = t.add(1);
         kovra_redblack_delete(&t.root, &a.node); // a removed node, tree now empty
         // On an empty tree the only node argument accepted is NULL, which asks for the first
         // record. The address of the removed node is not NULL, so the check at 717 fires instead
         // of the step following stale links.
         kovra_redblack_find_next(&t.root, &a.node);
     },
     CHECK_NEXT_ON_EMPTY},
    {"StepBackwardFromNodeOnEmptyTree",
     [] {
         tree t;
         rec &a = t.add(1);
         kovra_redblack_delete(&t.root, &a.node);
         // The same misuse in the other direction, caught by find_prev's own check at 749.
         kovra_redblack_find_prev(&t.root, &a.node);
     },
     CHECK_PREV_ON_EMPTY},
};
KOVRA_DEATH_CASES(Fixed, fixed_cases);

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

struct parsed_row {
    // One table row as text. The strings are copies, since the line they are cut from is
    // overwritten by the next read.
    std::string id, function, expression, catches;
    unsigned line;
};

// The rows as a tool reads them: one regular expression per line.
std::vector<parsed_row> parse_table()
{
    // The path comes from the build. If the file cannot be opened no row is read, and the size
    // comparison in EveryRowReadsInTheDocumentedForm fails.
    std::ifstream in(KOVRA_CHECKS_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    // The function class admits the signs in names such as kovra::rbtree::operator++ and
    // kovra::safe_hook::~safe_hook, but no digits or capitals. Neither text may hold a double
    // quote. The raw string needs its delimiter because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one.
    const std::regex row(
        R"re(^    X\((CHECK_[A-Z_]+), "([a-z_:=+~]+)", ([0-9]+), "([^"]+)", "([^"]+)"\) \\$)re");
    std::vector<parsed_row> rows;
    std::string line;
    bool in_table = false;
    while (std::getline(text, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test,
        // and whatever follows the macro's name on that line does not matter.
        if (line.rfind("#define KOVRA_REDBLACK_CHECKS(X)", 0) == 0) {
            in_table = true;
            continue;
        }
        if (!in_table)
            continue;
        std::smatch m;
        // The first line that is not a row ends the table. A malformed row therefore drops itself
        // and all rows after it, which the count of rows then shows.
        if (!std::regex_match(line, m, row))
            break;
        // The line label is the third group in the text but the last member of the struct, hence
        // the order 1, 2, 4, 5, 3.
        rows.push_back({m[1], m[2], m[4], m[5], unsigned(std::stoul(m[3]))});
    }
    return rows;
}

TEST(CheckTable, EveryRowReadsInTheDocumentedForm)
{
    const std::vector<parsed_row> rows = parse_table();
    // ASSERT and not EXPECT: the loop below uses the index of a parsed row in ids and
    // redblack_checks too, so the counts must agree before it starts.
    ASSERT_EQ(rows.size(), std::size(redblack_checks)) << "a row that the regular expression misses";
    // The same table as the compiler sees it: each id is turned into a string, in table order, to
    // be held against what the regular expression read from the text.
    const char *ids[] = {
#define ROW_ID(id, function, line, expression, catches) #id,
        KOVRA_REDBLACK_CHECKS(ROW_ID)
#undef ROW_ID
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].id, ids[i]);
        // The left side is a std::string, so EXPECT_EQ compares characters here. The tests below
        // hold two C strings and need EXPECT_STREQ, as EXPECT_EQ would compare their addresses.
        EXPECT_EQ(rows[i].function, redblack_checks[i].function);
        EXPECT_EQ(rows[i].line, redblack_checks[i].line);
        EXPECT_EQ(rows[i].expression, redblack_checks[i].expression);
        EXPECT_FALSE(rows[i].catches.empty());
    }
}

// A diagnostic names one check: no two rows share a function and a line.
TEST(CheckTable, FunctionAndLineNameOneRow)
{
    // The key is the pair, because neither the function nor the expression is enough:
    // rb_delete_fixup has "sibling != &root->nil" twice, and only 443 and 491 tell the two apart.
    std::map<std::pair<std::string, unsigned>, std::string> seen;
    for (const parsed_row &r : parse_table()) {
        // emplace leaves an existing entry alone and returns it, so on a clash the message can
        // name both the new row and the earlier one.
        auto [it, fresh] = seen.emplace(std::make_pair(r.function, r.line), r.id);
        EXPECT_TRUE(fresh) << r.id << " and " << it->second;
    }
}

// Every row, by id, function, line label and expression text.  A label is
// a name that diagnostics, scripts and reports use: renumbering one, or
// moving a check to another function, must fail here and not only show in
// regenerated pages.  A new row is added here at the end.  The first nine
// are the checks that callers have always seen.
struct pinned {
    // The id doubles as the index into redblack_checks. The table's fifth column, catches, is not
    // pinned, so its wording may change without failing here.
    redblack_check_id id;
    const char *function;
    unsigned line;
    const char *expression;
};
// A row's position must equal the value of its id, so the order is that of the table and not of
// the labels: 950 is followed by 690. Sorting the rows by label would fail EveryRowPinned.
const pinned pinned_rows[] = {
    {CHECK_ROOT_DELETE_NONEMPTY, "kovra_redblack_root_delete", 151, "root->root == &root->nil"},
    {CHECK_ROOT_ALLOC_NULL, "redblack_root_alloc", 42, "root"},
    {CHECK_ROOT_FREE_NULL, "redblack_root_free", 55, "root"},
    {CHECK_DELETE_SENTINEL, "kovra_redblack_delete", 607, "node != &root->nil"},
    {CHECK_DELETE_ONE_CHILD, "kovra_redblack_delete", 629, "y->rb_right == &root->nil"},
    {CHECK_FIXUP_LEFT_SIBLING, "rb_delete_fixup", 443, "sibling != &root->nil"},
    {CHECK_FIXUP_RIGHT_SIBLING, "rb_delete_fixup", 491, "sibling != &root->nil"},
    {CHECK_NEXT_ON_EMPTY, "kovra_redblack_find_next", 717, "node == NULL"},
    {CHECK_PREV_ON_EMPTY, "kovra_redblack_find_prev", 749, "node == NULL"},
    {CHECK_ROOT_INIT_ALLOC_NULL, "kovra_redblack_root_init", 118, "root != NULL"},
    {CHECK_ROOT_DELETE_NO_FREE, "kovra_redblack_root_delete", 156, "root_free != NULL"},
    {CHECK_ROOT_DELETE_COPIED, "kovra_redblack_root_delete", 150, "root->nil.rb_left == &root->nil"},
    {CHECK_IN_TREE_COPIED, "kovra_redblack_node_in_tree", 190, "root->nil.rb_left == &root->nil"},
    {CHECK_ADD_COPIED, "kovra_redblack_add", 366, "root->nil.rb_left == &root->nil"},
    {CHECK_ADD_MEETS_NODE_EQUAL, "kovra_redblack_add", 367, "parent != node"},
    {CHECK_ADD_LEVELS, "kovra_redblack_add", 368, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_ADD_FOREIGN_SENTINEL, "kovra_redblack_add", 369, "next == &root->nil"},
    {CHECK_ADD_MEETS_NODE_PARENT, "kovra_redblack_add", 371, "parent != node"},
    {CHECK_INSERT_FIXUP_LEVELS, "rb_insert_fixup", 395, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_DELETE_COPIED, "kovra_redblack_delete", 606, "root->nil.rb_left == &root->nil"},
    {CHECK_DELETE_PARENT_LINK, "kovra_redblack_delete", 612, "node->rb_parent == NULL || node->rb_parent->rb_left == node || node->rb_parent->rb_right == node"},
    {CHECK_DELETE_LEFT_LINK, "kovra_redblack_delete", 614, "node->rb_left == &root->nil || node->rb_left->rb_parent == node"},
    {CHECK_DELETE_RIGHT_LINK, "kovra_redblack_delete", 615, "node->rb_right == &root->nil || node->rb_right->rb_parent == node"},
    {CHECK_DELETE_FIXUP_LEVELS, "rb_delete_fixup", 425, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_DELETE_FIXUP_PARENT, "rb_delete_fixup", 426, "x->rb_parent != NULL"},
    {CHECK_MIN_SELF_LINK, "rb_minimum", 262, "node->rb_left != node"},
    {CHECK_MIN_LEVELS, "rb_minimum", 263, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_MAX_SELF_LINK, "rb_maximum", 276, "node->rb_right != node"},
    {CHECK_MAX_LEVELS, "rb_maximum", 277, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_SUCC_LEAVES_TOP, "rb_successor", 297, "c == node || c == root->root"},
    {CHECK_SUCC_PARENT_LINK, "rb_successor", 299, "g->rb_left == c"},
    {CHECK_PRED_LEAVES_TOP, "rb_predecessor", 321, "c == node || c == root->root"},
    {CHECK_PRED_PARENT_LINK, "rb_predecessor", 323, "g->rb_right == c"},
    {CHECK_GET_COPIED, "kovra_redblack_get", 660, "root->nil.rb_left == &root->nil"},
    {CHECK_GET_LEQ_COPIED, "kovra_redblack_get_leq", 670, "root->nil.rb_left == &root->nil"},
    {CHECK_SEARCH_LEVELS, "rb_search", 684, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_SEARCH_FOREIGN_SENTINEL, "rb_search", 685, "next == &root->nil"},
    {CHECK_NEXT_COPIED, "kovra_redblack_find_next", 716, "root->nil.rb_left == &root->nil"},
    {CHECK_NEXT_NULL_LINK, "kovra_redblack_find_next", 718, "node->rb_right != NULL"},
    {CHECK_PREV_COPIED, "kovra_redblack_find_prev", 748, "root->nil.rb_left == &root->nil"},
    {CHECK_PREV_NULL_LINK, "kovra_redblack_find_prev", 750, "node->rb_left != NULL"},
    {CHECK_GETNEXT_COPIED, "kovra_redblack_getnext", 770, "root->nil.rb_left == &root->nil"},
    {CHECK_WALK_COPIED, "kovra_redblack_walk", 780, "root->nil.rb_left == &root->nil"},
    {CHECK_WALK_LEVELS, "rb_walk", 781, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_WALK_BACK_COPIED, "kovra_redblack_walk_backwards", 800, "root->nil.rb_left == &root->nil"},
    {CHECK_WALK_BACK_LEVELS, "rb_walk_backwards", 801, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_DUMP_COPIED, "kovra_redblack_dump", 820, "root->nil.rb_left == &root->nil"},
    {CHECK_DUMP_LEVELS, "rb_dump", 821, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FREE_COPIED, "kovra_redblack_free", 840, "root->nil.rb_left == &root->nil"},
    {CHECK_FREE_LEVELS, "rb_free", 841, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_REPLACE_CHILD_NOT_TOP, "rb_replace_child", 860, "from == root->root"},
    {CHECK_REPLACE_CHILD_SELECT_NOT_TOP, "rb_replace_child_select", 861, "from == root->root"},
    {CHECK_ADD_SENTINEL, "kovra_redblack_add", 862, "node != &root->nil"},
    {CHECK_FACE_HINT_STALE, "kovra::rbtree::insert", 900, "at == nil || at->rb_parent != nullptr || at == root_.root"},
    {CHECK_FACE_HINT_LINKED, "kovra::rbtree::insert", 901, "node != before && node != after"},
    {CHECK_FACE_PUSH_BACK_LINKED, "kovra::rbtree::push_back", 902, "node != end"},
    {CHECK_FACE_PUSH_FRONT_LINKED, "kovra::rbtree::push_front", 903, "node != end"},
    {CHECK_FACE_MOVE_SELF_LINK, "kovra::rbtree::rbtree", 910, "node->rb_left != node"},
    {CHECK_FACE_MOVE_LEVELS, "kovra::rbtree::rbtree", 911, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FACE_MOVE_ASSIGN_SELF_LINK, "kovra::rbtree::operator=", 912, "node->rb_left != node"},
    {CHECK_FACE_MOVE_ASSIGN_LEVELS, "kovra::rbtree::operator=", 913, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FACE_SWAP_SELF_LINK, "kovra::rbtree::swap", 914, "node->rb_left != node"},
    {CHECK_FACE_SWAP_LEVELS, "kovra::rbtree::swap", 915, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FACE_BUILD_LINKED, "kovra::rbtree::build_sorted", 920, "node->rb_parent == nullptr"},
    {CHECK_FACE_ERASE_RANGE_PAST_END, "kovra::rbtree::erase", 930, "pos.node_ != &root_.nil"},
    {CHECK_FACE_STEP_PAST_END, "kovra::rbtree::iterator::operator++", 940, "right != node"},
    {CHECK_FACE_HOOK_DESTROYED_LINKED, "kovra::safe_hook::~safe_hook", 960, "!is_linked()"},
    {CHECK_FACE_INSERT_HOOK_LINKED, "kovra::rbtree::insert", 961, "!(record.*Node).is_linked()"},
    {CHECK_FACE_INSERT_NEWEST_HOOK_LINKED, "kovra::rbtree::insert_newest_first", 962, "!(record.*Node).is_linked()"},
    {CHECK_FACE_INSERT_UNIQUE_HOOK_LINKED, "kovra::rbtree::insert_unique", 963, "!(record.*Node).is_linked()"},
    {CHECK_FACE_PUSH_BACK_HOOK_LINKED, "kovra::rbtree::push_back", 964, "!(record.*Node).is_linked()"},
    {CHECK_FACE_PUSH_FRONT_HOOK_LINKED, "kovra::rbtree::push_front", 965, "!(record.*Node).is_linked()"},
    {CHECK_FACE_BUILD_HOOK_LINKED, "kovra::rbtree::build_sorted", 966, "!(record.*Node).is_linked()"},
    {CHECK_FACE_REPLACE_HOOK_LINKED, "kovra::rbtree::replace_node", 967, "!(record.*Node).is_linked()"},
    {CHECK_FACE_PUSH_BACK_ORDER, "kovra::rbtree::push_back", 970, "less(last, key)"},
    {CHECK_FACE_PUSH_BACK_ORDER_EQUAL, "kovra::rbtree::push_back", 971, "!less(key, last)"},
    {CHECK_FACE_PUSH_FRONT_ORDER, "kovra::rbtree::push_front", 972, "less(key, first)"},
    {CHECK_FACE_PUSH_FRONT_ORDER_EQUAL, "kovra::rbtree::push_front", 973, "!less(first, key)"},
    {CHECK_FACE_BUILD_NOT_EMPTY, "kovra::rbtree::build_sorted", 980, "empty()"},
    {CHECK_FACE_BUILD_ORDER, "kovra::rbtree::build_sorted", 981, "less(previous, key)"},
    {CHECK_FACE_BUILD_ORDER_EQUAL, "kovra::rbtree::build_sorted", 982, "!less(key, previous)"},
    {CHECK_FACE_REPLACE_KEYS, "kovra::rbtree::replace_node", 990, "!less(old.*Key, with.*Key) && !less(with.*Key, old.*Key)"},
    {CHECK_FACE_DISPOSE_RANGE_PAST_END, "kovra::rbtree::erase_and_dispose", 983, "pos.node_ != &root_.nil"},
    {CHECK_FACE_COMMIT_HOOK_LINKED, "kovra::rbtree::insert_commit", 984, "!(record.*Node).is_linked()"},
    {CHECK_FACE_COMMIT_STALE, "kovra::rbtree::insert_commit", 985, "parent == nullptr ? empty() : node != parent && detail::rb_child(parent, data.right_) == &root_.nil && (parent->rb_parent != nullptr || parent == root_.root)"},
    {CHECK_FACE_COMMIT_ORDER, "kovra::rbtree::insert_commit", 986, "parent == nullptr || (data.right_ ? keeps_order(*key_of(parent), key) : less(key, *key_of(parent)))"},
    {CHECK_FACE_CONTAINER_NOT_END, "kovra::rbtree::container_from_end_iterator", 987, "end.node_->rb_left == end.node_"},
    {CHECK_FACE_REPLACE_COMPUTED_KEYS, "kovra::rbtree::replace_node", 950, "!less(key_access::get(old), key_access::get(with)) && !less(key_access::get(with), key_access::get(old))"},
    {CHECK_GET_MANY_COPIED, "kovra_redblack_get_many", 690, "root->nil.rb_left == &root->nil"},
    {CHECK_GET_LEQ_MANY_COPIED, "kovra_redblack_get_leq_many", 691, "root->nil.rb_left == &root->nil"},
    {CHECK_GET_MANY_STRIDED_COPIED, "kovra_redblack_get_many_strided", 692, "root->nil.rb_left == &root->nil"},
    {CHECK_GET_LEQ_MANY_STRIDED_COPIED, "kovra_redblack_get_leq_many_strided", 693, "root->nil.rb_left == &root->nil"},
    {CHECK_SEARCH_MANY_LEVELS, "kovra_redblack_search_many_", 694, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_SEARCH_MANY_FOREIGN_SENTINEL, "kovra_redblack_search_many_", 695, "to == &root->nil"},
    {CHECK_FACE_RANK_UNLINKED, "kovra::rbtree::rank", 904, "node->rb_parent != nullptr || node == root_.root"},
    {CHECK_FACE_RANK_LEVELS, "kovra::rbtree::rank", 905, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FACE_NTH_LEVELS, "kovra::rbtree::nth", 906, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FACE_OVERLAP_LEVELS, "kovra::rbtree::first_overlap", 907, "levels < 2 * CHAR_BIT * sizeof(void *)"},
    {CHECK_FACE_OVERLAP_VISIT_LEVELS, "kovra::rbtree::for_each_overlap", 908, "levels < 2 * CHAR_BIT * sizeof(void *)"},
};
// Raising this without naming another check below still compiles: the missing element becomes id
// 0, CHECK_ROOT_DELETE_NONEMPTY, and the comparison with the pinned row fails.
constexpr size_t FIXED_ROWS = 9;

// The nine checks that callers have always seen, byte for byte.
TEST(CheckTable, FixedChecksUnchanged)
{
    // The contract's nine are the table's first rows, in this order; their
    // function, label and text are the pinned ones above.
    const redblack_check_id nine[FIXED_ROWS] = {
        CHECK_ROOT_DELETE_NONEMPTY, CHECK_ROOT_ALLOC_NULL,     CHECK_ROOT_FREE_NULL,
        CHECK_DELETE_SENTINEL,      CHECK_DELETE_ONE_CHILD,    CHECK_FIXUP_LEFT_SIBLING,
        CHECK_FIXUP_RIGHT_SIBLING,  CHECK_NEXT_ON_EMPTY,       CHECK_PREV_ON_EMPTY,
    };
    for (size_t i = 0; i < FIXED_ROWS; ++i) {
        const pinned &f = pinned_rows[i];
        // Ties the list of nine to the first pinned rows, so that reordering both the table and
        // pinned_rows in step still fails here.
        EXPECT_EQ(f.id, nine[i]);
        EXPECT_STREQ(redblack_checks[f.id].function, f.function);
        EXPECT_EQ(redblack_checks[f.id].line, f.line);
        EXPECT_STREQ(redblack_checks[f.id].expression, f.expression);
    }
}

TEST(CheckTable, EveryRowPinned)
{
    // A reference keeps the array type, which std::size needs; a plain auto would decay to a
    // pointer.
    const auto &rows = pinned_rows;
    ASSERT_EQ(std::size(rows), std::size(redblack_checks)) << "a row added or removed";
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Equal sizes and an id equal to its index for each row together mean that no table row is
        // left out or looked at twice.
        EXPECT_EQ(unsigned(rows[i].id), unsigned(i)) << "rows reordered";
        EXPECT_STREQ(redblack_checks[rows[i].id].function, rows[i].function);
        EXPECT_EQ(redblack_checks[rows[i].id].line, rows[i].line);
        EXPECT_STREQ(redblack_checks[rows[i].id].expression, rows[i].expression);
    }
}

// Every row of the C library is driven by a death test of this program,
// except the one that needs malloc itself to fail (core_alloc_death_test
// drives it); the face's rows are face_death_test's.
TEST(CheckTable, EveryRowHasADeathTest)
{
    // The predicate is true for the rows this program must drive. CHECK_ROOT_INIT_ALLOC_NULL stays
    // among them although it is also about a failed allocation, since an allocator that returns
    // null reaches it while malloc works.
    expect_every_row_driven(
        [](redblack_check_id id) { return id != CHECK_ROOT_ALLOC_NULL && !is_face_row(id); });
}

} // namespace
