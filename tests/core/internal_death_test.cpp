// SPDX-License-Identifier: MIT
// The checks that no exported call can reach, driven through the node
// algorithms themselves (compiled into this program from the library's
// headers, with the library's platform unit):
//  - redblack_root_free refuses NULL, but kovra_redblack_root_delete returns
//    early for NULL and passes on only the record it was given;
//  - the splice's one-child check: a node chosen because one of its links is
//    the sentinel cannot have two children, as long as node's links are what
//    the splice was told;
//  - the level bound of deletion's climb: its only climbing case paints the
//    sibling red, so a climb that comes round to a parent again takes the
//    red-sibling case there and ends; only a chain of black nodes taller
//    than any tree climbs that far.
#include "support/death_support.h"
#include "redblack_platform.h"

#include <vector>

namespace {

using namespace kovra::detail;

const death_case internal_cases[] = {
    {"DefaultRootFreeOfNull", [] { redblack_root_free(nullptr); }, CHECK_ROOT_FREE_NULL},
    {"SpliceOfNodeWithTwoChildren",
     [] {
         root_t root;
         kovra_redblack_root_init(&root, 0, 0, 0);
         node_t node{}, left{}, right{};
         rb_node_reset(&root, &left);
         rb_node_reset(&root, &right);
         node.rb_left = &left;
         node.rb_right = &right;
         left.rb_parent = right.rb_parent = &node;
         root.root = &node;
         // Told that node has no right child, which its header contradicts.
         rb_delete_splice(&root, &node, rb_links{nullptr, &left, &root.nil});
     },
     CHECK_DELETE_ONE_CHILD},
    {"DeleteFixupClimbsPastAnyTree",
     [] {
         // x at the bottom of a left spine of black nodes, each with a black
         // childless sibling: case 2 at every level, one level up per pass.
         static root_t root;
         kovra_redblack_root_init(&root, 0, 0, 0);
         const size_t height = 2 * CHAR_BIT * sizeof(void *) + 4;
         static std::vector<node_t> spine(height), siblings(height);
         for (size_t i = 0; i < height; ++i) {
             rb_node_reset(&root, &spine[i]);
             rb_node_reset(&root, &siblings[i]);
             if (i > 0) {
                 spine[i].rb_left = &spine[i - 1];
                 spine[i - 1].rb_parent = &spine[i];
                 spine[i].rb_right = &siblings[i];
                 siblings[i].rb_parent = &spine[i];
             }
         }
         root.root = &spine[height - 1];
         rb_delete_fixup(&root, &spine[0]);
     },
     CHECK_DELETE_FIXUP_LEVELS},
};
KOVRA_DEATH_CASES(Internal, internal_cases);

} // namespace
