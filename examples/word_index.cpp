// SPDX-License-Identifier: MIT
// word_index.cpp - the word index of word_index.c, written with the typed
// C++ face.  Same command line, same output:
//
//     word_index_cxx [-p PREFIX]... [FILE]
//
// The records live in a std::vector sized once, so they never move while
// they are linked; the tree only links them.  The key is a std::string_view
// member, placed inline; kovra::rbtree works out where it lies behind the
// header.  std::less<> is transparent, so lookups take a const char * or a
// std::string_view alike.
//
// Against the installed package:
//     c++ -std=c++17 word_index.cpp $(pkg-config --cflags --libs kovra-redblack) -o word_index_cxx
#include <kovra_redblack.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct word {
    kovra_redblack_node_t hook;
    std::string_view text; // the key: a view into the folded input
    unsigned long line;
};

using word_tree = kovra::rbtree<word, &word::hook, &word::text, std::less<>, kovra::allow_dups>;

// Folds letters to lower case in place and cuts the text into words (runs
// of letters, at most 63 of them kept, as the C version does).
std::vector<word> split(std::string &text)
{
    std::vector<word> words;
    unsigned long line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n')
            line++;
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
            i++;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            i++;
        }
        std::string_view w(text.data() + start, std::min<std::size_t>(i - start, 63));
        words.push_back(word{{}, w, line});
    }
    return words;
}

// Prints the words from first up to (not including) last with their counts:
// upper_bound jumps over each run of equal words in one descent.
void print_counts(const word_tree &idx, word_tree::const_iterator first,
                  word_tree::const_iterator last)
{
    while (first != last) {
        auto next = idx.upper_bound(first->text);
        std::printf("%6ld  %.*s\n", static_cast<long>(std::distance(first, next)),
                    static_cast<int>(first->text.size()), first->text.data());
        first = next;
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> prefixes; // folded like the words
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            std::string prefix = argv[++i];
            for (char &c : prefix)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            prefixes.push_back(prefix);
        } else if (argv[i][0] != '-' && file == nullptr) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "usage: word_index_cxx [-p PREFIX]... [FILE]\n");
            return 2;
        }
    }

    std::string text;
    if (file != nullptr) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::perror(file);
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }

    std::vector<word> words = split(text); // never resized from here on
    word_tree idx;
    for (word &w : words)
        idx.insert(w); // duplicates allowed: always taken

    long distinct = 0;
    for (auto it = idx.cbegin(); it != idx.cend(); it = idx.upper_bound(it->text))
        distinct++;
    print_counts(idx, idx.cbegin(), idx.cend());
    std::printf("%zu words, %ld distinct\n", words.size(), distinct);

    for (const std::string &prefix : prefixes) {
        std::printf("prefix \"%.*s\":\n", static_cast<int>(prefix.size()), prefix.data());
        auto first = idx.lower_bound(prefix);
        auto last = first;
        while (last != idx.cend() && last->text.substr(0, prefix.size()) == prefix)
            last = idx.upper_bound(last->text);
        print_counts(idx, first, last);
    }

    // The records are about to go with the vector: unlink them first.
    idx.clear();
    return 0;
}
