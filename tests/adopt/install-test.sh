#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, checks exactly what landed
# there, then builds two consumers out of tree against it and runs them: C
# through pkg-config, C++ through find_package(kovra-redblack CONFIG).
# Also installs once more under DESTDIR and checks that it stays inside, and
# reads the installed manual pages with man.  Checks that a /usr install's
# pkg-config file gives the canonical system directories, and that the gdb
# remedy the install prints for another prefix works.  The consumers are built as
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

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1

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
  "$incdir/kovra_redblack_hooks.hpp"
  "$incdir/kovra_redblack_iterator.hpp"
  "$incdir/kovra_redblack_ends.hpp"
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

# A /usr install (a distribution's) names /usr in its pkg-config file, so
# that the flags are the canonical system directories, which pkgconf then
# leaves out; the scratch prefix's file above stays relocatable.
DESTDIR="$work/usr-stage" cmake --install "$build" --prefix /usr >"$work/install-usr.log"
usr_pc="$work/usr-stage/usr/$libdir/pkgconfig/kovra-redblack.pc"
grep -x 'prefix=/usr' "$usr_pc" >/dev/null || fail "a /usr install's kovra-redblack.pc does not name /usr:
$(cat "$usr_pc")"
grep -x 'URL: https\?://.*' "$usr_pc" >/dev/null || fail "kovra-redblack.pc has no URL"
[[ -z $(PKG_CONFIG_PATH="${usr_pc%/*}" pkg-config --cflags kovra-redblack) ]] ||
  fail "a /usr install's include directory is not left out: $(PKG_CONFIG_PATH="${usr_pc%/*}" pkg-config --cflags kovra-redblack)"
grep -q 'pcfiledir' "$prefix/$libdir/pkgconfig/kovra-redblack.pc" ||
  fail "the scratch prefix's kovra-redblack.pc is not relocatable"

# gdb does not look under the scratch prefix: the install prints the line
# that makes it, naming the printer's directory.
autoload="$prefix/$datadir/gdb/auto-load"
remedy=$(grep -x "  printf .* >> ~/.gdbinit" "$work/install.log") ||
  fail "the install does not print the gdb remedy:
$(cat "$work/install.log")"
[[ $remedy == *"add-auto-load-scripts-directory $autoload'"* && $remedy == *"add-auto-load-safe-path $autoload'"* ]] ||
  fail "the gdb remedy names another directory than $autoload: $remedy"

"$here/build-consumers.sh" "prefix=$prefix" "libdir=$libdir" "incdir=$incdir" "work=$work" \
  "${consumer_args[@]}"

# The remedy, run as printed for a scratch home, makes gdb load the printer
# with the installed library (the host's gdb and programs only, and not
# under a sanitizer, whose runtime does not run reliably under gdb).
consumer_flags='' consumer_toolchain=''
for arg in "${consumer_args[@]}"; do
  case $arg in flags=*) consumer_flags=${arg#*=} ;; toolchain=*) consumer_toolchain=${arg#*=} ;; esac
done
if command -v gdb >/dev/null && [[ -z $consumer_flags && -z $consumer_toolchain ]]; then
  mkdir -p "$work/gdb-home"
  HOME="$work/gdb-home" bash -c "$remedy"
  loaded=$(HOME="$work/gdb-home" XDG_CONFIG_HOME='' LD_LIBRARY_PATH="$prefix/$libdir" timeout 60 \
             gdb -batch -ex 'break main' -ex run -ex 'info auto-load python-scripts' "$work/c-consumer" 2>&1) || true
  grep -E "^Yes +$autoload$prefix/$libdir/libkovra-redblack.so.1-gdb.py *$" <<<"$loaded" >/dev/null ||
    fail "with the printed remedy gdb did not load the printer:
$loaded"
fi

echo "install-test: passed"
