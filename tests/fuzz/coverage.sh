#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line and branch coverage that the fuzz target reaches over some inputs:
# the library's code (redblack.cpp, the tree algorithms it includes and the
# platform unit), then the companion header and the C++ face.  The target is built with clang's
# source-based coverage and its plain replay main (no libFuzzer), and run
# over every input named, files or directories.
#   tests/fuzz/coverage.sh tests/fuzz/corpus            the committed corpus
#   tests/fuzz/coverage.sh tests/fuzz/corpus more/      with a run's findings
# Prints llvm-cov's table for those files; KOVRA_COVERAGE_DIR (default
# build-tests/fuzz-coverage) keeps the build and the profile.
set -euo pipefail
cd "$(dirname "$0")/../.."
(($#)) || { echo "usage: $0 INPUT-FILE-OR-DIR..." >&2; exit 2; }
dir=${KOVRA_COVERAGE_DIR:-build-tests/fuzz-coverage}
lib=src/ui/lib/libkovra-redblack
mkdir -p "$dir"
clang++ -std=c++20 -O1 -g -fprofile-instr-generate -fcoverage-mapping -I"$lib" -Itests \
  tests/fuzz/fuzz_tree.cpp tests/fuzz/replay_main.cpp "$lib/redblack.cpp" \
  "$lib/redblack_platform.cpp" -o "$dir/replay"
rm -f "$dir"/*.profraw
LLVM_PROFILE_FILE="$dir/replay-%p.profraw" "$dir/replay" "$@" >/dev/null
llvm-profdata merge -sparse "$dir"/*.profraw -o "$dir/replay.profdata"
report() { llvm-cov report "$dir/replay" -instr-profile="$dir/replay.profdata" "$@"; }
echo "The library:"
report "$lib"/redblack*.cpp "$lib"/redblack*.h
echo
echo "The companion header, the C++ face and the node algorithms it inlines:"
report "$lib/kovra_redblack_util.h" "$lib"/kovra_redblack*.hpp
