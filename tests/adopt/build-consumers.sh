#!/usr/bin/env bash
# Builds two consumers out of tree against an installed (or unpacked)
# kovra-redblack and runs them against that library: C through pkg-config,
# C++ through find_package(kovra-redblack CONFIG).  Fails when either finds
# another copy of the library.
#
# usage: build-consumers.sh PREFIX LIBDIR INCLUDEDIR WORK_DIR CC CXX GENERATOR [FLAGS]
#   LIBDIR, INCLUDEDIR: relative to PREFIX
#   FLAGS: compile and link flags the consumers need too (sanitizers)
set -euo pipefail
prefix=$1 libdir=$2 incdir=$3 work=$4 cc=$5 cxx=$6 gen=$7 flags=${8:-}
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "build-consumers: $*" >&2; exit 1; }

mkdir -p "$work"
export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# C through pkg-config.  The .pc file finds its prefix from its own place.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pkg-config --exists kovra-redblack || fail "pkg-config does not find kovra-redblack"
[[ $(pkg-config --variable=includedir kovra-redblack) -ef $prefix/$incdir ]] ||
  fail "pkg-config includedir is not inside the prefix"
# shellcheck disable=SC2086,SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror $flags $(pkg-config --cflags kovra-redblack) \
  "$here/consumer/consumer.c" -o "$work/c-consumer" $(pkg-config --libs kovra-redblack)
uses_prefix() { # program
  ldd "$1" | grep -q "=> $prefix/$libdir/libkovra-redblack.so.1 " ||
    fail "$1 does not use $prefix/$libdir/libkovra-redblack.so.1"
}
uses_prefix "$work/c-consumer"
"$work/c-consumer"

# C++ through the CMake package, in a project of its own.
cmake -S "$here/consumer" -B "$work/cxx-build" -G "$gen" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/cxx-configure.log" ||
  { cat "$work/cxx-configure.log"; fail "consumer configure failed"; }
grep -q "kovra-redblack" "$work/cxx-build/CMakeCache.txt"
[[ $(sed -n 's/^kovra-redblack_DIR:PATH=//p' "$work/cxx-build/CMakeCache.txt") -ef \
   $prefix/$libdir/cmake/kovra-redblack ]] || fail "find_package found another kovra-redblack"
cmake --build "$work/cxx-build" >"$work/cxx-build.log" ||
  { cat "$work/cxx-build.log"; fail "consumer build failed"; }
uses_prefix "$work/cxx-build/cxx-consumer"
"$work/cxx-build/cxx-consumer"
echo "build-consumers: both consumers built against $prefix and ran"

