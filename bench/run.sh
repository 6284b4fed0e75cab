#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the benchmark, pinned to one core where taskset exists,
# and draws the chart.  Installs the peers' Debian packages when missing.
#
#   bench/run.sh                       full run: bench/results.md, bench/results.png
#                                      (N = 1,000 to 10,000,000; about 11 minutes)
#   bench/run.sh --sizes 1000 --reps 3 any kovra_bench options replace the defaults
#
# KOVRA_BENCH_BUILD (default build-bench) is the build directory,
# KOVRA_BENCH_OUT (default bench) where results.md and results.png go,
# KOVRA_BENCH_CPU the core to pin to (default: the last one allowed).
# KOVRA_WERROR=ON builds with warnings as errors (as CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KOVRA_BENCH_BUILD:-build-bench}"
out="${KOVRA_BENCH_OUT:-bench}"

packages=(cmake ninja-build g++ pkg-config libboost-dev libbsd-dev libglib2.0-dev gnuplot-nox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The project's default build type, so the library is measured as users
# build it; tests and examples are left out of this build.
cmake -S . -B "$build" -G Ninja -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF \
  -DKOVRA_BUILD_EXAMPLES=OFF -DKOVRA_WERROR="${KOVRA_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target kovra_bench kovra_frontier kovra_ab

pin=()
if command -v taskset >/dev/null; then
  cpu="${KOVRA_BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')}"
  pin=(taskset -c "$cpu")
fi
mkdir -p "$out"
command="bench/run.sh${*:+ $*}${pin:+ (${pin[*]})}"
"${pin[@]}" "$build/bench/kovra_bench" --md "$out/results.md" --gnuplot "$build/results.gp" \
  --png "$out/results.png" --command "$command" "$@" >/dev/null
if command -v gnuplot >/dev/null; then
  gnuplot "$build/results.gp"
  echo "wrote $out/results.md and $out/results.png"
else
  echo "wrote $out/results.md (no gnuplot: no chart)"
fi
