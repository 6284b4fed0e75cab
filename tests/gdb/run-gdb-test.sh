#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the trees of gdb_trees under gdb -batch with the installed
# pretty-printer and compares the printed values with EXPECTED.  Addresses
# are compared by their symbols ("0x55... <items+40>" becomes
# "<items+40>"), which stay the same from build to build.
#
# usage: run-gdb-test.sh install  GDB PROGRAM EXPECTED WORK BUILD_DIR LIBDIR DATADIR
#          installs BUILD_DIR into WORK/prefix, runs PROGRAM against that
#          library and lets gdb auto-load the printer installed beside it
#        run-gdb-test.sh unpacked GDB PROGRAM EXPECTED WORK ROOT LIBDIR
#          an unpacked package tree ROOT (prefix /usr): runs PROGRAM against
#          ROOT/usr/LIBDIR and sources the printer from its auto-load place
set -euo pipefail
mode=$1 gdb=$2 program=$3 expected=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "run-gdb-test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
load=()
case $mode in
  install)
    build=$6 libdir=$7 datadir=$8
    prefix="$work/prefix"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log"
    libpath="$prefix/$libdir"
    autoload="$prefix/$datadir/gdb/auto-load"
    [[ -f $autoload$libpath/libkovra-redblack.so.1-gdb.py ]] ||
      fail "no printer at $autoload$libpath/libkovra-redblack.so.1-gdb.py"
    # Nothing is sourced by hand: gdb must find the script for the library.
    load=(-iex "set auto-load scripts-directory $autoload"
          -iex "set auto-load safe-path $autoload")
    ;;
  unpacked)
    root=$6 libdir=$7
    libpath="$root/usr/$libdir"
    script="$root/usr/share/gdb/auto-load/usr/$libdir/libkovra-redblack.so.1-gdb.py"
    [[ -f $script ]] || fail "no printer at $script"
    load=(-iex "source $script")
    ;;
  *) fail "unknown mode $mode" ;;
esac

# The program must use this library, not the build tree's.
LD_LIBRARY_PATH="$libpath" timeout 60 "$gdb" -batch -nx "${load[@]}" \
  -x "$here/trees.gdb" "$program" \
  >"$work/gdb.out" 2>"$work/gdb.err" || true
grep -q "$libpath/libkovra-redblack.so.1" "$work/gdb.out" ||
  fail "the program did not load $libpath/libkovra-redblack.so.1:
$(cat "$work/gdb.out" "$work/gdb.err")"

sed -n 's/^\$[0-9]* = //p' "$work/gdb.out" | sed -E 's/0x[0-9a-f]+ </</g' >"$work/printed.txt"
if ! diff -u "$expected" "$work/printed.txt"; then
  echo "--- gdb stderr:" >&2
  cat "$work/gdb.err" >&2
  fail "printed values differ from $expected"
fi
echo "run-gdb-test: $(wc -l <"$expected") values as expected"
