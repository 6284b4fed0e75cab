#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks exactly what landed
# there, then builds two consumers out of tree against it and runs them: C
# through pkg-config, C++ through find_package(kovra-redblack CONFIG).
# Also installs once more under DESTDIR and checks that it stays inside.
# The consumers are built as the build itself was (same compilers, flags
# and toolchain file) and run through the same emulator.
#
# usage: install-test.sh NAME=VALUE...
#   build, work      the build directory, a scratch directory
#   libdir, incdir   the build's CMAKE_INSTALL_LIBDIR/INCLUDEDIR (relative)
#   prefix           the build's CMAKE_INSTALL_PREFIX (for the DESTDIR run)
#   cc, cxx          the compilers; no cxx: no C++ consumer (a C-only build)
#   generator        the CMake generator for the C++ consumer
#   cflags, cxxflags the build's CMAKE_C_FLAGS and CMAKE_CXX_FLAGS
#   flags            compile and link flags both consumers need (sanitizers)
#   toolchain        the build's CMAKE_TOOLCHAIN_FILE, if any
#   emulator         the build's CMAKE_CROSSCOMPILING_EMULATOR, words
#                    separated by spaces, if any
#   werror           ON: the consumers compile with -Werror as well
set -euo pipefail
build='' work='' libdir='' incdir='' cfg_prefix='' cc='' cxx='' gen='' flags='' cflags='' cxxflags=''
toolchain='' emulator='' werror=OFF
for arg; do
  case $arg in
    build=*) build=${arg#*=} ;;       work=*) work=${arg#*=} ;;
    libdir=*) libdir=${arg#*=} ;;     incdir=*) incdir=${arg#*=} ;;
    prefix=*) cfg_prefix=${arg#*=} ;; cc=*) cc=${arg#*=} ;;
    cxx=*) cxx=${arg#*=} ;;           generator=*) gen=${arg#*=} ;;
    flags=*) flags=${arg#*=} ;;       cflags=*) cflags=${arg#*=} ;;
    cxxflags=*) cxxflags=${arg#*=} ;; toolchain=*) toolchain=${arg#*=} ;;
    emulator=*) emulator=${arg#*=} ;; werror=*) werror=${arg#*=} ;;
    *) echo "install-test: unknown argument: $arg" >&2; exit 2 ;;
  esac
done
[[ -n $build && -n $work && -n $libdir && -n $incdir && -n $cfg_prefix && -n $cc && -n $gen ]] ||
  { echo "install-test: build, work, libdir, incdir, prefix, cc and generator are needed" >&2; exit 2; }
read -r -a run <<<"$emulator"   # empty: run the programs directly
werror_flag=()
[[ $werror == ON ]] && werror_flag=(-Werror)
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "install-test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# Exactly these files: the library and its link, the public headers, and
# the two package descriptions; no test, example or benchmark.
expected=(
  "$incdir/kovra_redblack.h"
  "$incdir/kovra_redblack.hpp"
  "$incdir/kovra_redblack_version.h"
  "$libdir/cmake/kovra-redblack/kovra-redblack-config-version.cmake"
  "$libdir/cmake/kovra-redblack/kovra-redblack-config.cmake"
  "$libdir/cmake/kovra-redblack/kovra-redblack-targets-*.cmake"
  "$libdir/cmake/kovra-redblack/kovra-redblack-targets.cmake"
  "$libdir/libkovra-redblack.so"
  "$libdir/libkovra-redblack.so.1"
  "$libdir/pkgconfig/kovra-redblack.pc"
)

check_tree() { # root
  local got want
  got=$(cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' |
        sed 's|kovra-redblack-targets-[a-z]*\.cmake$|kovra-redblack-targets-*.cmake|' | sort)
  want=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $got == "$want" ]] || fail "installed files differ from the expected set under $1:
$(diff <(echo "$want") <(echo "$got") || true)"
  [[ -L $1/$libdir/libkovra-redblack.so && $(readlink "$1/$libdir/libkovra-redblack.so") == libkovra-redblack.so.1 ]] ||
    fail "libkovra-redblack.so is not a link to libkovra-redblack.so.1"
  readelf -d "$1/$libdir/libkovra-redblack.so.1" | grep -q 'SONAME.*\[libkovra-redblack\.so\.1\]' ||
    fail "installed library lacks SONAME libkovra-redblack.so.1"
}
check_tree "$prefix"

# DESTDIR: everything lands below the staging directory, at the configured
# prefix, and nothing outside it.
DESTDIR="$work/stage" cmake --install "$build" >"$work/install-destdir.log"
check_tree "$work/stage$cfg_prefix"
[[ $(find "$work/stage" \( -type f -o -type l \) | wc -l) == "${#expected[@]}" ]] ||
  fail "DESTDIR install wrote outside DESTDIR$cfg_prefix"

export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# C through pkg-config.  The .pc file finds its prefix from its own place.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pkg-config --exists kovra-redblack || fail "pkg-config does not find kovra-redblack"
[[ $(pkg-config --variable=includedir kovra-redblack) -ef $prefix/$incdir ]] ||
  fail "pkg-config includedir is not inside the prefix"
# shellcheck disable=SC2086,SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic "${werror_flag[@]}" $cflags $flags \
  $(pkg-config --cflags kovra-redblack) \
  "$here/consumer/consumer.c" -o "$work/c-consumer" $(pkg-config --libs kovra-redblack)
"${run[@]}" "$work/c-consumer"

if [[ -z $cxx ]]; then
  echo "install-test: passed (C consumer only: this build has no C++ runtime)"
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
"${run[@]}" "$work/cxx-build/cxx-consumer"

echo "install-test: passed"
