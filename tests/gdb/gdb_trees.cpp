// SPDX-License-Identifier: MIT
// The trees that the gdb printer test prints (see run-gdb-test.sh): a C
// root with five records, an empty one, the C++ face over records whose
// header is not their first member and over records whose header is in a
// base hook, and three damaged roots: a cycle, a
// zigzag chain deeper than any red-black tree, and a top node in memory
// that cannot be read; iterators of the face's tree, at records and at the
// end, plain, const and reverse.
#include "kovra_redblack.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>

struct item {
    kovra_redblack_node_t node;
    std::uint32_t key;
};

struct word {
    std::uint32_t id;
    kovra_redblack_node_t hook;
    std::uint32_t key;
};

static int cmp_u32(const void *a, const void *b)
{
    std::uint32_t x = *static_cast<const std::uint32_t *>(a);
    std::uint32_t y = *static_cast<const std::uint32_t *>(b);
    return (x > y) - (x < y);
}

item items[5];
kovra_redblack_root_t tree;
kovra_redblack_root_t empty;

word words[3];
using dictionary_t = kovra::rbtree<word, &word::hook, &word::key, std::less<>, kovra::allow_dups>;
dictionary_t dictionary;
// The test makes end_as_sentinel and rend_as_sentinel name the sentinel,
// the other form an end iterator may take.
dictionary_t::iterator first_word, last_word, end_word, end_as_sentinel;
dictionary_t::const_iterator const_word;
dictionary_t::reverse_iterator rfirst_word, rmiddle_word, rlast_word, rend_word, rend_as_sentinel;

// A record whose header lies in a base hook after another base.
struct stamped {
    std::uint64_t stamp;
};
struct entry : stamped, kovra::base_hook<> {
    std::uint32_t key;
};
using entries_t = kovra::rbtree<entry, &kovra::base_hook<>::hook, &entry::key>;
entry entry_recs[2];
entries_t entries;

item loop_items[2];
kovra_redblack_root_t looped;
item chain_items[200];
kovra_redblack_root_t chain;
kovra_redblack_root_t wild;

// The test stops here, with every tree in place.
extern "C" __attribute__((noinline)) void trees_ready(void) { __asm__ volatile(""); }

int main()
{
    const std::uint32_t keys[5] = {30, 10, 50, 20, 40};
    kovra_redblack_root_init(&tree, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        items[i].key = keys[i];
        kovra_redblack_add(&tree, &items[i].node, cmp_u32);
    }
    kovra_redblack_root_init(&empty, 1, 8, 1);

    const std::uint32_t word_keys[3] = {7, 3, 7};
    for (int i = 0; i < 3; ++i) {
        words[i].id = 100 + i;
        words[i].key = word_keys[i];
        dictionary.insert(words[i]);
    }
    // In key order: 101 (3), 100 (7), 102 (7); 100 at the top.
    first_word = dictionary.begin();
    last_word = std::prev(dictionary.end());
    end_word = end_as_sentinel = dictionary.end();
    const_word = dictionary.iterator_to(words[0]);
    rfirst_word = dictionary.rbegin();                                  // 102
    rmiddle_word = dictionary_t::reverse_iterator(std::next(first_word)); // 101: the top's left
    rlast_word = dictionary_t::reverse_iterator(last_word);             // 100: up from a leaf
    rend_word = rend_as_sentinel = dictionary.rend();

    for (int i = 0; i < 2; ++i) {
        entry_recs[i].stamp = 900 + i;
        entry_recs[i].key = 2 - i;
        entries.insert(entry_recs[i]);
    }

    // Two records whose links lead round in a circle.
    kovra_redblack_root_init(&looped, 0, 0, 0);
    for (item &it : loop_items)
        kovra_redblack_node_init(&looped, &it.node);
    looped.root = &loop_items[0].node;
    loop_items[0].node.rb_left = &loop_items[1].node;
    loop_items[1].node.rb_parent = &loop_items[0].node;
    loop_items[1].node.rb_right = &loop_items[0].node;

    // A zigzag chain with consistent parent links, too deep to be balanced.
    kovra_redblack_root_init(&chain, 0, 0, 0);
    for (int i = 0; i < 200; ++i) {
        kovra_redblack_node_init(&chain, &chain_items[i].node);
        if (i > 0) {
            kovra_redblack_node_t *up = &chain_items[i - 1].node;
            (i % 2 ? up->rb_left : up->rb_right) = &chain_items[i].node;
            chain_items[i].node.rb_parent = up;
        }
    }
    chain.root = &chain_items[0].node;

    kovra_redblack_root_init(&wild, 0, 0, 0);
    std::uintptr_t unreadable = 16;
    std::memcpy(&wild.root, &unreadable, sizeof unreadable);

    trees_ready();
    return 0;
}
