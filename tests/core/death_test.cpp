// SPDX-License-Identifier: MIT
// The check table itself, and the checks that guard the root record, the
// allocator pair, deletion's fix-up and stepping on an empty tree.  Every
// death test ends through the C library's assertion routine (SIGABRT) with
// the full diagnostic of its row: function name, the fixed source path, the
// line label and the expression text.
#include "death_support.h"
#include "support/rbfixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

using namespace rbtest;

namespace {

TEST_P(CheckDeathTest, EndsInItsCheck)
{
    const death_case &c = GetParam();
    EXPECT_EXIT(c.misuse(), ::testing::KilledBySignal(SIGABRT), check_message(c.id));
}

root_t static_pool_root;

const death_case fixed_cases[] = {
    {"RootDeleteOfNonEmptyTree",
     [] {
         root_t root;
         kovra_redblack_root_init(&root, 0, 0, 0);
         rec a{};
         kovra_redblack_add(&root, &a.node, cmp_int);
         // A root_free that ended the process cleanly would fail the test:
         // the check must come before it.
         kovra_redblack_set_allocator([] { return static_cast<root_t *>(nullptr); },
                                      [](root_t *) { std::_Exit(0); });
         kovra_redblack_root_delete(&root);
     },
     CHECK_ROOT_DELETE_NONEMPTY},
    {"RootAllocReturningNull",
     [] {
         kovra_redblack_set_allocator([] { return static_cast<root_t *>(nullptr); },
                                      [](root_t *) {});
         kovra_redblack_root_init(nullptr, 0, 0, 0);
     },
     CHECK_ROOT_INIT_ALLOC_NULL},
    {"RootFreeNull",
     [] {
         kovra_redblack_set_allocator([] { return &static_pool_root; }, nullptr);
         root_t root;
         kovra_redblack_root_init(&root, 0, 0, 0); // root_alloc set: pair kept
         kovra_redblack_root_delete(&root);
     },
     CHECK_ROOT_DELETE_NO_FREE},
    {"DeleteSentinelOfNonEmptyTree",
     [] {
         tree t;
         t.add_all({1, 2});
         kovra_redblack_delete(&t.root, &t.root.nil);
     },
     CHECK_DELETE_SENTINEL},
    // A red sibling whose inner child has been cut off: after the rotation
    // of the red-sibling case the new sibling is the sentinel.
    {"FixupLeftSiblingMissing",
     [] {
         tree t;
         t.add_all({2, 1, 4, 3, 5, 6});
         if (shape(&t.root) != "2B(1B,4R(3B,5B(-,6R)))")
             std::_Exit(2);
         t.node(4)->rb_left = &t.root.nil; // damage: 4 loses its black child 3
         kovra_redblack_delete(&t.root, t.node(1));
     },
     CHECK_FIXUP_LEFT_SIBLING},
    {"FixupRightSiblingMissing",
     [] {
         tree t;
         t.add_all({5, 6, 3, 4, 2, 1});
         if (shape(&t.root) != "5B(3R(2B(1R,-),4B),6B)")
             std::_Exit(2);
         t.node(3)->rb_right = &t.root.nil; // damage: 3 loses its black child 4
         kovra_redblack_delete(&t.root, t.node(6));
     },
     CHECK_FIXUP_RIGHT_SIBLING},
    {"StepForwardFromNodeOnEmptyTree",
     [] {
         tree t;
         rec &a = t.add(1);
         kovra_redblack_delete(&t.root, &a.node); // a removed node, tree now empty
         kovra_redblack_find_next(&t.root, &a.node);
     },
     CHECK_NEXT_ON_EMPTY},
    {"StepBackwardFromNodeOnEmptyTree",
     [] {
         tree t;
         rec &a = t.add(1);
         kovra_redblack_delete(&t.root, &a.node);
         kovra_redblack_find_prev(&t.root, &a.node);
     },
     CHECK_PREV_ON_EMPTY},
};
KOVRA_DEATH_CASES(Fixed, fixed_cases);

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

struct parsed_row {
    std::string id, function, expression, catches;
    unsigned line;
};

// The rows as a tool reads them: one regular expression per line.
std::vector<parsed_row> parse_table()
{
    std::ifstream in(KOVRA_CHECKS_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::regex row(
        R"re(^    X\((CHECK_[A-Z_]+), "([a-z_:=+]+)", ([0-9]+), "([^"]+)", "([^"]+)"\) \\$)re");
    std::vector<parsed_row> rows;
    std::string line;
    bool in_table = false;
    while (std::getline(text, line)) {
        if (line.rfind("#define KOVRA_REDBLACK_CHECKS(X)", 0) == 0) {
            in_table = true;
            continue;
        }
        if (!in_table)
            continue;
        std::smatch m;
        if (!std::regex_match(line, m, row))
            break;
        rows.push_back({m[1], m[2], m[4], m[5], unsigned(std::stoul(m[3]))});
    }
    return rows;
}

TEST(CheckTable, EveryRowReadsInTheDocumentedForm)
{
    const std::vector<parsed_row> rows = parse_table();
    ASSERT_EQ(rows.size(), std::size(redblack_checks)) << "a row that the regular expression misses";
    const char *ids[] = {
#define ROW_ID(id, function, line, expression, catches) #id,
        KOVRA_REDBLACK_CHECKS(ROW_ID)
#undef ROW_ID
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(rows[i].function, redblack_checks[i].function);
        EXPECT_EQ(rows[i].line, redblack_checks[i].line);
        EXPECT_EQ(rows[i].expression, redblack_checks[i].expression);
        EXPECT_FALSE(rows[i].catches.empty());
    }
}

// A diagnostic names one check: no two rows share a function and a line.
TEST(CheckTable, FunctionAndLineNameOneRow)
{
    std::map<std::pair<std::string, unsigned>, std::string> seen;
    for (const parsed_row &r : parse_table()) {
        auto [it, fresh] = seen.emplace(std::make_pair(r.function, r.line), r.id);
        EXPECT_TRUE(fresh) << r.id << " and " << it->second;
    }
}

// The nine checks that callers have always seen, byte for byte.
TEST(CheckTable, FixedChecksUnchanged)
{
    struct fixed {
        redblack_check_id id;
        const char *function;
        unsigned line;
        const char *expression;
    };
    const fixed nine[] = {
        {CHECK_ROOT_DELETE_NONEMPTY, "kovra_redblack_root_delete", 151, "root->root == &root->nil"},
        {CHECK_ROOT_ALLOC_NULL, "redblack_root_alloc", 42, "root"},
        {CHECK_ROOT_FREE_NULL, "redblack_root_free", 55, "root"},
        {CHECK_DELETE_SENTINEL, "kovra_redblack_delete", 607, "node != &root->nil"},
        {CHECK_DELETE_ONE_CHILD, "kovra_redblack_delete", 629, "y->rb_right == &root->nil"},
        {CHECK_FIXUP_LEFT_SIBLING, "rb_delete_fixup", 443, "sibling != &root->nil"},
        {CHECK_FIXUP_RIGHT_SIBLING, "rb_delete_fixup", 491, "sibling != &root->nil"},
        {CHECK_NEXT_ON_EMPTY, "kovra_redblack_find_next", 717, "node == NULL"},
        {CHECK_PREV_ON_EMPTY, "kovra_redblack_find_prev", 749, "node == NULL"},
    };
    for (const fixed &f : nine) {
        EXPECT_STREQ(redblack_checks[f.id].function, f.function);
        EXPECT_EQ(redblack_checks[f.id].line, f.line);
        EXPECT_STREQ(redblack_checks[f.id].expression, f.expression);
    }
}

// Every row is driven by a death test of this program, except the one that
// needs malloc itself to fail (core_alloc_death_test drives it).
TEST(CheckTable, EveryRowHasADeathTest)
{
    for (unsigned id = 0; id < std::size(redblack_checks); ++id) {
        if (id == CHECK_ROOT_ALLOC_NULL)
            continue;
        EXPECT_TRUE(rows_driven().count(redblack_check_id(id)))
            << redblack_checks[id].function << " line " << redblack_checks[id].line
            << " has no death test";
    }
}

} // namespace
