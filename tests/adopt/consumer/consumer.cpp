// A program outside the build, configured against an installed prefix with
// find_package(kovra-redblack CONFIG): the typed face over the library.
#include <kovra_redblack.hpp>

#include <cstdio>
#include <string_view>

struct entry {
    kovra_redblack_node_t hook;
    std::string_view name;
};

int main()
{
    entry e[3] = {{{}, "gamma"}, {{}, "alpha"}, {{}, "beta"}};
    kovra::rbtree<entry, &entry::hook, &entry::name> tree;
    for (entry &x : e)
        tree.insert(x);
    if (tree.begin()->name != "alpha" || tree.upper_bound("alpha")->name != "beta" ||
        tree.size() != 3) {
        std::fprintf(stderr, "c++ consumer: wrong answers\n");
        return 1;
    }
    tree.clear();
    std::puts("c++ consumer: ok");
    return 0;
}
