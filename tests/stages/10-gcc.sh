# SPDX-License-Identifier: MIT
# The whole suite, built with g++ in release mode with debug info.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/gcc"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON
cmake --build "$dir" -j "$KOVRA_JOBS"
ctest --test-dir "$dir" --output-on-failure -j "$KOVRA_JOBS"
