# SPDX-License-Identifier: MIT
# Threads under ThreadSanitizer, library and tests instrumented: several
# readers on one tree, and threads that each build and dispose of trees of
# their own (C roots on their own storage, allocated roots, kovra::rbtree)
# while the allocator pair is installed and replaced; any data race fails
# the run.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/tsan"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_SANITIZE=thread -DKOVRA_BUILD_EXAMPLES=OFF \
  -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON
cmake --build "$dir" -j "$KOVRA_JOBS" --target concurrent_readers_test independent_trees_test allocator_pair_test
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# The thread tests are the stress room, all of it and nothing else.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -R '^stress\.'
