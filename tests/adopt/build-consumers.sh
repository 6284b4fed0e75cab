#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds two consumers out of tree against an installed (or unpacked)
# kovra-redblack and runs them against that library: C through pkg-config,
# C++ through find_package(kovra-redblack CONFIG).  Fails when either finds
# another copy of the library.  The consumers are built as the library was
# (same compilers, flags and toolchain file) and run through the same
# emulator.
#
# usage: build-consumers.sh NAME=VALUE...
#   prefix, work     the installed tree, a scratch directory
#   libdir, incdir   relative to prefix
#   cc, cxx          the compilers; no cxx: no C++ consumer (a C-only build)
#   generator        the CMake generator for the C++ consumer
#   cflags, cxxflags the build's CMAKE_C_FLAGS and CMAKE_CXX_FLAGS
#   flags            compile and link flags both consumers need (sanitizers)
#   toolchain        the build's CMAKE_TOOLCHAIN_FILE, if any
#   emulator         the build's CMAKE_CROSSCOMPILING_EMULATOR, words
#                    separated by spaces, if any
#   werror           ON: the consumers compile with -Werror as well
set -euo pipefail
prefix='' work='' libdir='' incdir='' cc='' cxx='' gen='' flags='' cflags='' cxxflags=''
toolchain='' emulator='' werror=OFF
for arg; do
  case $arg in
    prefix=*) prefix=${arg#*=} ;;     work=*) work=${arg#*=} ;;
    libdir=*) libdir=${arg#*=} ;;     incdir=*) incdir=${arg#*=} ;;
    cc=*) cc=${arg#*=} ;;             cxx=*) cxx=${arg#*=} ;;
    generator=*) gen=${arg#*=} ;;     flags=*) flags=${arg#*=} ;;
    cflags=*) cflags=${arg#*=} ;;     cxxflags=*) cxxflags=${arg#*=} ;;
    toolchain=*) toolchain=${arg#*=} ;; emulator=*) emulator=${arg#*=} ;;
    werror=*) werror=${arg#*=} ;;
    *) echo "build-consumers: unknown argument: $arg" >&2; exit 2 ;;
  esac
done
[[ -n $prefix && -n $work && -n $libdir && -n $incdir && -n $cc && -n $gen ]] ||
  { echo "build-consumers: prefix, work, libdir, incdir, cc and generator are needed" >&2; exit 2; }
read -r -a run <<<"$emulator"   # empty: run the programs directly
werror_flag=()
[[ $werror == ON ]] && werror_flag=(-Werror)
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "build-consumers: $*" >&2; exit 1; }

mkdir -p "$work"
export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# The host's ldd reads only the host's programs; a cross build's are
# checked by running them, against the one library on their path.
# grep reads all of its input here (no -q): under pipefail, an early exit
# would fail the pipeline through the writer's SIGPIPE.
uses_prefix() { # program
  [[ -z $toolchain ]] || return 0
  ldd "$1" | grep "=> $prefix/$libdir/libkovra-redblack.so.1 " >/dev/null ||
    fail "$1 does not use $prefix/$libdir/libkovra-redblack.so.1"
}

# C through pkg-config.  The .pc file finds its prefix from its own place.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pkg-config --exists kovra-redblack || fail "pkg-config does not find kovra-redblack"
[[ $(pkg-config --variable=includedir kovra-redblack) -ef $prefix/$incdir ]] ||
  fail "pkg-config includedir is not inside the prefix"
# shellcheck disable=SC2086,SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic "${werror_flag[@]}" $cflags $flags \
  $(pkg-config --cflags kovra-redblack) \
  "$here/consumer/consumer.c" -o "$work/c-consumer" $(pkg-config --libs kovra-redblack)
uses_prefix "$work/c-consumer"
"${run[@]}" "$work/c-consumer"

if [[ -z $cxx ]]; then
  echo "build-consumers: C consumer built against $prefix and ran (no C++ runtime here)"
  exit 0
fi

# C++ through the CMake package, in a project of its own.
toolchain_arg=()
[[ -n $toolchain ]] && toolchain_arg=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake -S "$here/consumer" -B "$work/cxx-build" -G "$gen" "${toolchain_arg[@]}" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$cxxflags $flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCONSUMER_WERROR="$werror" >"$work/cxx-configure.log" ||
  { cat "$work/cxx-configure.log"; fail "consumer configure failed"; }
grep -q "kovra-redblack" "$work/cxx-build/CMakeCache.txt"
[[ $(sed -n 's/^kovra-redblack_DIR:PATH=//p' "$work/cxx-build/CMakeCache.txt") -ef \
   $prefix/$libdir/cmake/kovra-redblack ]] || fail "find_package found another kovra-redblack"
cmake --build "$work/cxx-build" >"$work/cxx-build.log" ||
  { cat "$work/cxx-build.log"; fail "consumer build failed"; }
uses_prefix "$work/cxx-build/cxx-consumer"
"${run[@]}" "$work/cxx-build/cxx-consumer"
echo "build-consumers: both consumers built against $prefix and ran"
