#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped library's dynamic face, compared exactly: file name, SONAME,
# NEEDED entries, and the defined dynamic symbols with their types.
# Usage: check-exports.sh path/to/libkovra-redblack.so.1 path/to/c-program
# The C program, built by the same toolchain, names the target's C library
# (libc.so.6 for glibc, libc.so for musl): the library needs that alone.
set -euo pipefail
lib="$1"
program="$2"
fail=0

expect_equal() { # what, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /' || true
    fail=1
  else
    echo "ok   $1"
  fi
}

expect_equal "file name" "libkovra-redblack.so.1" "$(basename "$lib")"

dynamic=$(readelf -d -W "$lib")
expect_equal "SONAME" "libkovra-redblack.so.1" \
  "$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' <<<"$dynamic")"
libc=$(readelf -d -W "$program" | sed -n 's/.*(NEEDED).*\[\(libc\.so[.0-9]*\)\]/\1/p')
[[ -n $libc ]] || { echo "FAIL $program needs no libc.so*"; exit 1; }
expect_equal "NEEDED" "$libc" \
  "$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")"

# Every defined dynamic symbol: type, binding and name, sorted.
want=$(sort <<'LIST'
FUNC GLOBAL kovra_redblack_add
FUNC GLOBAL kovra_redblack_delete
FUNC GLOBAL kovra_redblack_dump
FUNC GLOBAL kovra_redblack_find_next
FUNC GLOBAL kovra_redblack_find_prev
FUNC GLOBAL kovra_redblack_free
FUNC GLOBAL kovra_redblack_get
FUNC GLOBAL kovra_redblack_get_leq
FUNC GLOBAL kovra_redblack_getnext
FUNC GLOBAL kovra_redblack_node_in_tree
FUNC GLOBAL kovra_redblack_node_init
FUNC GLOBAL kovra_redblack_root_delete
FUNC GLOBAL kovra_redblack_root_init
FUNC GLOBAL kovra_redblack_set_allocator
FUNC GLOBAL kovra_redblack_walk
FUNC GLOBAL kovra_redblack_walk_backwards
OBJECT GLOBAL kovra_72af8a28_libkovra_redblack_sw_version
OBJECT GLOBAL sw_version
LIST
)
# readelf --dyn-syms columns: Num Value Size Type Bind Vis Ndx Name.  Only
# what a program can bind to counts: defined, not local (GNU ld puts local
# section symbols such as .init and .data in .dynsym on some targets, e.g.
# aarch64 and s390x), and not a section.  On POWER (ELFv2) readelf adds a
# "[<localentry>: N]" column to functions with a local entry point.
got=$(readelf --dyn-syms -W "$lib" | sed -E 's/\[<localentry>: [0-9]+\] *//' |
  awk '$7 != "UND" && $7 != "Ndx" && NF >= 8 && $5 != "LOCAL" && $4 != "SECTION" {
         sub(/@.*/, "", $8); print $4, $5, $8 }' | sort)
expect_equal "defined dynamic symbols" "$want" "$got"

exit $fail
