# SPDX-License-Identifier: MIT
# Concurrent readers under ThreadSanitizer: library and test instrumented,
# several threads reading one tree; any data race fails the run.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/tsan"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_SANITIZE=thread -DKOVRA_BUILD_EXAMPLES=OFF \
  -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON
cmake --build "$dir" -j "$KOVRA_JOBS" --target concurrent_readers_test
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$dir" --output-on-failure -R '^concurrent_readers$'
