#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What each binding costs in a program's code: builds the library, then two
# small programs that do the same work on one tree type, inserting records,
# finding one and erasing one, through the C++ face and through the C
# calls, and writes the text size of each (and of an empty program, the
# start-up code every program has) with the library functions each one
# calls.  A build, not a benchmark: nothing is timed, so it runs anywhere.
#
#   bench/code-size.sh        writes bench/code-size.md, then fills the docs
#                             that quote it (bench/figures.py)
#
# CC and CXX (default gcc and g++) build the programs with -O2, the
# optimisation of the project's default build type; KOVRA_BENCH_BUILD
# (default build-code-size) is the library's build directory,
# KOVRA_BENCH_OUT (default bench) where code-size.md goes.  The docs are
# filled only from bench/, so a run elsewhere leaves them alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KOVRA_BENCH_BUILD:-build-code-size}"
out="${KOVRA_BENCH_OUT:-bench}"
cc="${CC:-gcc}"
cxx="${CXX:-g++}"

cmake -S . -B "$build" -G Ninja -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target kovra-redblack >/dev/null
work="$build/code-size"
mkdir -p "$work"
lib=src/ui/lib/libkovra-redblack
libdir="$(dirname "$(find "$build" -name 'libkovra-redblack.so.1' -print -quit)")"

# The same records, keys and calls in both programs.
cat >"$work/face.cpp" <<'EOF'
#include <kovra_redblack.hpp>

struct item {
    kovra_redblack_node_t hook;
    std::uint64_t key;
};
using item_tree = kovra::rbtree<item, &item::hook, &item::key>;

static item items[64];

int main(int argc, char **)
{
    item_tree tree;
    for (unsigned i = 0; i < 64; i++) {
        items[i].key = i * 37u % 64u;
        tree.insert(items[i]);
    }
    bool found = tree.find(std::uint64_t(argc)) != tree.end();
    tree.erase(items[argc % 64]);
    return found ? 0 : 1;
}
EOF
cat >"$work/c.c" <<'EOF'
#include <kovra_redblack.h>

struct item {
    kovra_redblack_node_t hook;
    uint64_t key;
};

static int cmp_u64(const void *a, const void *b)
{
    uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
    return (x > y) - (x < y);
}

static struct item items[64];

int main(int argc, char **argv)
{
    kovra_redblack_root_t tree;
    uint64_t key = (uint64_t)argc;
    unsigned i;
    (void)argv;
    kovra_redblack_root_init(&tree, 0, 0, 0);
    for (i = 0; i < 64; i++) {
        items[i].key = i * 37u % 64u;
        kovra_redblack_add(&tree, &items[i].hook, cmp_u64);
    }
    int found = kovra_redblack_get(&tree, &key, cmp_u64) != NULL;
    kovra_redblack_delete(&tree, &items[argc % 64].hook);
    return found ? 0 : 1;
}
EOF
printf 'int main(void) { return 0; }\n' >"$work/empty.c"

"$cxx" -O2 -std=c++17 -I"$lib" "$work/face.cpp" -L"$libdir" -lkovra-redblack -o "$work/face"
"$cc" -O2 -std=c99 -I"$lib" "$work/c.c" -L"$libdir" -lkovra-redblack -o "$work/c"
"$cc" -O2 -std=c99 "$work/empty.c" -o "$work/empty"

# Berkeley size's text: code, read-only data and unwind tables.
text() { size "$1" | awk 'NR == 2 { print $1 }'; }
calls() { nm -u "$1" | awk '$2 ~ /^kovra_redblack_/ { printf "%s`%s`", sep, $2; sep = ", " }'; }

mkdir -p "$out"
{
  echo "<!-- SPDX-License-Identifier: MIT -->"
  echo "# Code size"
  echo
  echo "Produced by \`bench/code-size.sh\` ($(basename "$cxx") $("$cxx" -dumpfullversion)," \
       "$(basename "$cc") $("$cc" -dumpfullversion), \`-O2\`, $(uname -m)): each program's text" \
       "as \`size\` counts it (code, read-only data and unwind tables), in bytes, and the" \
       "library functions it calls (\`nm -u\`).  Both programs insert 64 records of one" \
       "tree type, find one and erase one; the empty program is the start-up code that" \
       "every program has."
  echo
  echo "| program | text bytes | library calls |"
  echo "|---|---:|---|"
  echo "| C++ face | $(text "$work/face") | $(calls "$work/face") |"
  echo "| C calls | $(text "$work/c") | $(calls "$work/c") |"
  echo "| empty program | $(text "$work/empty") | |"
} >"$out/code-size.md"
cat "$out/code-size.md"
if [ "$out" = bench ]; then
  python3 bench/figures.py
fi
