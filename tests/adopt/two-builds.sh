#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One program, two builds of the library.  The C++ face compiles the node
# algorithms into the program, while the root's set-up, the visits, the
# bulk release and the node calls of replace_node (node_in_tree, node_init;
# replace_node itself is inline in kovra_redblack_util.h) stay in the shared
# library, and the C calls on c_root() work on the same tree, so a program
# runs on the inlined code of the build it was compiled against and on the
# out-of-line code of whichever libkovra-redblack.so.1 the loader finds.
# Both halves must agree on every link, colour, sentinel and diagnostic
# whatever compiled them.
#
# Builds and installs the library twice, as differently as a user's and a
# distribution's builds may be: A with gcc/g++ as Release, B with
# clang/clang++ as Debug (-O0 -g).  Builds the face's test programs against
# each installed tree with that build's compiler (A's at -O2 -DNDEBUG, B's
# at -O0 -g), then runs every program against its own library and against
# the other one.  Fails when a program does not run, fails, or says anything
# else against the other library than against its own.  mixed_with_c compares
# a check ended in the inlined code with the library's check of that row,
# so against the other build it compares the two builds' diagnostics.
#
# usage: two-builds.sh WORK [SOURCE_B]
#   WORK      scratch directory; build directories in it are reused
#   SOURCE_B  the source tree of build B (default: this one), for trying the
#             test on a library that differs
set -euo pipefail
cd "$(dirname "$0")/../.."
(($# >= 1 && $# <= 2)) || { echo "usage: $0 WORK [SOURCE_B]" >&2; exit 2; }
mkdir -p "$1"
work=$(cd "$1" && pwd)
source_a=$PWD
source_b=$(cd "${2:-.}" && pwd)
jobs=${KOVRA_JOBS:-$(nproc)}

fail() { echo "two-builds: $*" >&2; exit 1; }

# name, source, C and C++ compilers, build type, the programs' flags
builds=(
  "a $source_a gcc g++ Release -O2 -DNDEBUG"
  "b $source_b clang clang++ Debug -O0 -g"
)
# The face's programs (tests/face/NAME_test.cpp), each with the language
# level it is written for.
programs=("rbtree 17" "mixed_with_c 17" "ranges 20")

for build in "${builds[@]}"; do
  read -r name source cc cxx type flags <<<"$build"
  dir="$work/$name/build" prefix="$work/$name/prefix"
  mkdir -p "$work/$name"
  # A build directory remembers its source tree; another one starts afresh.
  cached=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
  [[ -z $cached || $cached -ef $source ]] || rm -rf "$dir"
  echo "--- build $name: $cc/$cxx $type from $source"
  cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE="$type" -DKOVRA_SANITIZE= -DKOVRA_WERROR=ON \
    -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_EXAMPLES=OFF -DKOVRA_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib >"$work/$name/configure.log" 2>&1 ||
    { cat "$work/$name/configure.log" >&2; fail "build $name: configure failed"; }
  cmake --build "$dir" -j "$jobs" >"$work/$name/build.log" 2>&1 ||
    { cat "$work/$name/build.log" >&2; fail "build $name failed"; }
  rm -rf "$prefix"
  cmake --install "$dir" >"$work/$name/install.log" 2>&1 ||
    { cat "$work/$name/install.log" >&2; fail "build $name: install failed"; }
  # Only the installed headers: nothing of the source tree's library.
  for program in "${programs[@]}"; do
    read -r test std <<<"$program"
    # shellcheck disable=SC2086
    "$cxx" -std=c++"$std" -Wall -Wextra -pedantic -Werror $flags -I"$prefix/include" -Itests \
      "tests/face/${test}_test.cpp" -o "$work/$name/$test" -L"$prefix/lib" -lkovra-redblack ||
      fail "build $name: $test does not build against $prefix"
  done
done
# Two builds alike would prove nothing.
! cmp -s "$work/a/prefix/lib/libkovra-redblack.so.1" "$work/b/prefix/lib/libkovra-redblack.so.1" ||
  fail "builds a and b made the same library"

# Runs a program against one build's library; its output goes to a file.
run() { # program-build library-build test
  local lib="$work/$2/prefix/lib" out="$work/$1/$3.on-$2"
  LD_LIBRARY_PATH=$lib ldd "$work/$1/$3" |
    grep "libkovra-redblack.so.1 => $lib/libkovra-redblack.so.1 " >/dev/null ||
    fail "$1's $3 does not load $lib/libkovra-redblack.so.1"
  # A runaway loop (links that the two builds read differently) fails
  # instead of hanging.
  local status=0
  LD_LIBRARY_PATH=$lib timeout 120 "$work/$1/$3" >"$out" 2>&1 || status=$?
  if ((status != 0)); then
    cat "$out" >&2
    fail "$3 built against build $1 failed against build $2's library (status $status)"
  fi
}

for program in "${programs[@]}"; do
  read -r test _ <<<"$program"
  for own in a b; do
    other=$([[ $own == a ]] && echo b || echo a)
    run "$own" "$own" "$test"
    run "$own" "$other" "$test"
    cmp -s "$work/$own/$test.on-$own" "$work/$own/$test.on-$other" ||
      fail "$test built against build $own says otherwise against build $other's library:
$(diff "$work/$own/$test.on-$own" "$work/$own/$test.on-$other" || true)"
  done
  echo "two-builds: $test: builds a and b, each against both libraries: $(cat "$work/a/$test.on-b")"
done
echo "two-builds: passed"
