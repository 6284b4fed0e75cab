#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, checks exactly what landed
# there, then builds two consumers out of tree against it and runs them: C
# through pkg-config, C++ through find_package(kovra-redblack CONFIG).
# Also installs once more under DESTDIR and checks that it stays inside, and
# reads the installed manual pages with man.  The consumers are built as
# the build itself was (same compilers, flags and toolchain file) and run
# through the same emulator.
#
# usage: install-test.sh NAME=VALUE...
#   build, work      the build directory, a scratch directory
#   libdir, incdir   the build's CMAKE_INSTALL_LIBDIR/INCLUDEDIR (relative)
#   mandir, datadir  the build's CMAKE_INSTALL_MANDIR/DATADIR (relative)
#   prefix           the build's CMAKE_INSTALL_PREFIX (for the DESTDIR run)
#   the rest         passed to build-consumers.sh: cc, cxx, generator, cflags,
#                    cxxflags, flags, toolchain, emulator, werror
set -euo pipefail
build='' work='' libdir='' incdir='' mandir='' datadir='' cfg_prefix=''
consumer_args=()
for arg; do
  case $arg in
    build=*) build=${arg#*=} ;;       work=*) work=${arg#*=} ;;
    libdir=*) libdir=${arg#*=} ;;     incdir=*) incdir=${arg#*=} ;;
    mandir=*) mandir=${arg#*=} ;;     datadir=*) datadir=${arg#*=} ;;
    prefix=*) cfg_prefix=${arg#*=} ;;
    cc=* | cxx=* | generator=* | cflags=* | cxxflags=* | flags=* | toolchain=* | emulator=* | werror=*)
      consumer_args+=("$arg") ;;
    *) echo "install-test: unknown argument: $arg" >&2; exit 2 ;;
  esac
done
[[ -n $build && -n $work && -n $libdir && -n $incdir && -n $mandir && -n $datadir && -n $cfg_prefix ]] ||
  { echo "install-test: build, work, libdir, incdir, mandir, datadir and prefix are needed" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "install-test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# Exactly these files: the library and its link, the public headers, the
# two package descriptions, the manual pages and the gdb printer; no test,
# example or benchmark.  The printer's path holds the install's prefix.
mapfile -t pages < <(cd "$here/../../docs/man/man3" && ls -- *.3)
((${#pages[@]} > 2)) || fail "no manual pages in docs/man/man3"
expected=(
  "${pages[@]/#/$mandir/man3/}"
  "$datadir/gdb/auto-load/@PREFIX@/$libdir/libkovra-redblack.so.1-gdb.py"
  "$incdir/kovra_redblack.h"
  "$incdir/kovra_redblack.hpp"
  "$incdir/kovra_redblack_tree.hpp"
  "$incdir/kovra_redblack_checks.h"
  "$incdir/kovra_redblack_util.h"
  "$incdir/kovra_redblack_version.h"
  "$libdir/cmake/kovra-redblack/kovra-redblack-config-version.cmake"
  "$libdir/cmake/kovra-redblack/kovra-redblack-config.cmake"
  "$libdir/cmake/kovra-redblack/kovra-redblack-targets-*.cmake"
  "$libdir/cmake/kovra-redblack/kovra-redblack-targets.cmake"
  "$libdir/libkovra-redblack.so"
  "$libdir/libkovra-redblack.so.1"
  "$libdir/pkgconfig/kovra-redblack.pc"
)

# grep reads all of its input here (no -q): under pipefail, an early exit
# would fail the pipeline through the writer's SIGPIPE.
check_tree() { # root prefix
  local got want
  got=$(cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' |
        sed 's|kovra-redblack-targets-[a-z]*\.cmake$|kovra-redblack-targets-*.cmake|' | sort)
  want=$(printf '%s\n' "${expected[@]}" | sed "s|/@PREFIX@/|$2/|" | sort)
  [[ $got == "$want" ]] || fail "installed files differ from the expected set under $1:
$(diff <(echo "$want") <(echo "$got") || true)"
  [[ -L $1/$libdir/libkovra-redblack.so && $(readlink "$1/$libdir/libkovra-redblack.so") == libkovra-redblack.so.1 ]] ||
    fail "libkovra-redblack.so is not a link to libkovra-redblack.so.1"
  readelf -d "$1/$libdir/libkovra-redblack.so.1" | grep 'SONAME.*\[libkovra-redblack\.so\.1\]' >/dev/null ||
    fail "installed library lacks SONAME libkovra-redblack.so.1"
}
check_tree "$prefix" "$prefix"

# The manual pages render, and man finds them by name.
"$here/check-man.sh" "$prefix/$mandir"

# DESTDIR: everything lands below the staging directory, at the configured
# prefix, and nothing outside it.
DESTDIR="$work/stage" cmake --install "$build" >"$work/install-destdir.log"
check_tree "$work/stage$cfg_prefix" "$cfg_prefix"
[[ $(find "$work/stage" \( -type f -o -type l \) | wc -l) == "${#expected[@]}" ]] ||
  fail "DESTDIR install wrote outside DESTDIR$cfg_prefix"

"$here/build-consumers.sh" "prefix=$prefix" "libdir=$libdir" "incdir=$incdir" "work=$work" \
  "${consumer_args[@]}"

echo "install-test: passed"
