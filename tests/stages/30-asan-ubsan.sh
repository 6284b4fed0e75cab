# SPDX-License-Identifier: MIT
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (g++): no invalid access, no leak, no undefined behaviour; the first report
# fails the test that triggered it.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/asan-ubsan"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_SANITIZE="address;undefined" \
  -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON
cmake --build "$dir" -j "$KOVRA_JOBS"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$dir" --output-on-failure -j "$KOVRA_JOBS"
