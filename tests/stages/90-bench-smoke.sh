# SPDX-License-Identifier: MIT
# The benchmark, built and run on tiny sizes so that it never rots.  Nothing
# about time is asserted; the run fails if a peer gives wrong answers or if
# an intrusive peer allocates during a timed operation.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/bench"
KOVRA_WERROR=ON KOVRA_BENCH_BUILD="$dir" KOVRA_BENCH_OUT="$dir" \
  bench/run.sh --sizes 100,1000 --reps 1 --ops-target 2000
test -s "$dir/results.md"
# The descent frontier too: it exits non-zero when a descent misses a key.
"$dir/bench/kovra_frontier" --sizes 100,1000 --reps 1 >/dev/null
# The two-build comparison, with the built library as both builds: it exits
# non-zero on a wrong answer.
lib="$dir/src/ui/lib/libkovra-redblack/libkovra-redblack.so.1"
"$dir/bench/kovra_ab" "$lib" "$lib" --sizes 100,1000 --reps 1 >/dev/null
