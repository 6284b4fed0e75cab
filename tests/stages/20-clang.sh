# SPDX-License-Identifier: MIT
# The whole suite built with clang++ (and clang for the C parts), no
# sanitizers: the code stays warning-free and correct under both compilers.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/clang"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON
cmake --build "$dir" -j "$KOVRA_JOBS"
ctest --test-dir "$dir" --output-on-failure -j "$KOVRA_JOBS"
