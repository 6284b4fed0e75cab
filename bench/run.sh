#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs kovra_bench, pinned to one core where taskset exists, and
# draws the chart; a run into bench/ then fills the figures that the docs
# quote from it (bench/figures.py).  Installs the peers' Debian packages
# when missing.
#
#   bench/run.sh                       full run: bench/results.md, bench/results.png
#                                      (N = 1,000 to 10,000,000)
#   bench/run.sh --sizes 1000 --reps 3 any kovra_bench options replace the defaults
#
# KOVRA_BENCH_BUILD (default build-bench) is the build directory,
# KOVRA_BENCH_OUT (default bench) where results.md and results.png go,
# KOVRA_BENCH_CPU the core to pin to (default: the last one allowed).
# KOVRA_WERROR=ON builds with warnings as errors (as CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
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

bench_configure "$build" -DKOVRA_WERROR="${KOVRA_WERROR:-OFF}"
cmake --build "$build" --target kovra_bench kovra_frontier kovra_ab

bench_pin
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
# The docs quote bench/results.md only: a run written elsewhere (a partial
# one, say) leaves them alone.
if [ "$out" = bench ]; then
  python3 bench/figures.py
fi
