// SPDX-License-Identifier: MIT
// A program outside the build, configured against an installed prefix with
// find_package(kovra-redblack CONFIG): the typed face over the library,
// with a count kept, and the companion header's validator.
#include <kovra_redblack.hpp>
#include <kovra_redblack_util.h>

#include <cstdio>
#include <string_view>

struct entry {
    kovra_redblack_node_t hook;
    std::string_view name;
};

int main()
{
    entry e[4] = {{{}, "gamma"}, {{}, "alpha"}, {{}, "beta"}, {{}, "beta"}};
    kovra::rbtree<entry, &entry::hook, &entry::name, std::less<>, kovra::unique_keys,
                  kovra::constant_time_size>
        tree;
    for (entry &x : e)
        tree.insert_unique(x);
    if (tree.begin()->name != "alpha" || tree.upper_bound("alpha")->name != "beta" ||
        tree.size() != 3 || tree.insert_unique(e[3]).first != tree.iterator_to(e[2]) ||
        kovra_redblack_check(tree.c_root(), nullptr, nullptr, 0) != KOVRA_REDBLACK_CHECK_OK) {
        std::fprintf(stderr, "c++ consumer: wrong answers\n");
        return 1;
    }
    tree.clear();
    std::puts("c++ consumer: ok");
    return 0;
}
