#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the ABI record of libkovra-redblack.so.1: builds the library alone
# (g++, RelWithDebInfo: abidw reads the types from its DWARF) and dumps it.
# Usage: abi/refresh.sh [OUTPUT]   (default: abi/libkovra-redblack.abi)
# KOVRA_WERROR=ON builds with warnings as errors (as CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-abi/libkovra-redblack.abi}"
dir="${KOVRA_BUILD_ROOT:-build-tests}/abi"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_SANITIZE= \
  -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_EXAMPLES=OFF -DKOVRA_BUILD_BENCH=OFF \
  -DKOVRA_WERROR="${KOVRA_WERROR:-OFF}" >/dev/null
cmake --build "$dir" --target kovra-redblack -j "${KOVRA_JOBS:-$(nproc)}" >/dev/null
mkdir -p "$(dirname "$out")"
# No paths in the record: it must not depend on where the tree was built.
abidw --no-show-locs --no-comp-dir-path --no-corpus-path \
  --out-file "$out" "$dir/src/ui/lib/libkovra-redblack/libkovra-redblack.so.1"
# The units' own paths name the checkout (and, for the generated version
# unit, the build directory): keep them from src/ on.
sed -i "s#path='[^']*/\(src/ui/lib/libkovra-redblack/[^']*\)'#path='\1'#" "$out"
echo "wrote $out"
