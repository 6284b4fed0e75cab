# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh and bench/placements.sh, from the project root.

# Sets the array `pin` to the command prefix that runs a program on one core:
# KOVRA_BENCH_CPU, or else the last core this shell may run on.  Empty where
# there is no taskset.
bench_pin() {
  pin=()
  if command -v taskset >/dev/null; then
    pin=(taskset -c "${KOVRA_BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')}")
  fi
}

# Configures build directory $1 for the benchmark programs, in the project's
# default build type, so that the library is measured as users build it;
# tests and examples are left out.  Further arguments go to cmake.
bench_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF \
    -DKOVRA_BUILD_EXAMPLES=OFF "$@" >/dev/null
}
