#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts one operation of kovra_bench under callgrind's cache and branch
# simulators: instructions, data reads and writes, first- and last-level
# cache misses and mispredicted branches, per operation, for each peer
# named.  Where a time differs, this says whether the work, the memory
# traffic or the branches do.
#
#   bench/count.sh OPERATION N PEER...
#   bench/count.sh "find present" 1000000 kovra++ boost bsd
#
# OPERATION is a row name of the results ("erase random by node").  Only
# the operation's timed work is counted: kovra_bench --count runs it in
# counted_region, and callgrind collects only there.  The simulated caches
# are 32 KiB, 8-way first-level ones and a last level of KOVRA_COUNT_LL
# (default 8388608,16,64: 8 MiB, 16-way, 64-byte lines); callgrind ignores
# prefetch instructions, so the misses are those of demand loads and
# stores.  Its branch predictor is a simple model (16,384 two-bit counters
# indexed by the branch's address and the last branches' outcomes; for
# indirect branches, 512 last targets), not the processor's: its
# mispredictions tell which code has branches that data decide, not how
# many the processor misses.  Prints a markdown table; the callgrind files
# stay in KOVRA_COUNT_DIR (default build-bench/count).  KOVRA_BENCH_BUILD
# and KOVRA_BENCH_CPU as for bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
if (($# < 3)); then
  echo "usage: bench/count.sh OPERATION N PEER..." >&2
  exit 2
fi
op=$1 n=$2
shift 2
build="${KOVRA_BENCH_BUILD:-build-bench}"
dir="${KOVRA_COUNT_DIR:-$build/count}"
ll="${KOVRA_COUNT_LL:-8388608,16,64}"
command -v valgrind >/dev/null || { echo "bench/count.sh: needs valgrind" >&2; exit 2; }
# Several counts may run at once (they time nothing): one builds at a time.
mkdir -p "$build"
(
  flock 9
  bench_configure "$build"
  cmake --build "$build" --target kovra_bench >/dev/null
) 9>"$build/.count.lock"
bench_pin
mkdir -p "$dir"

echo "| $op, N = $n | instructions | data reads | data writes | D1 read misses | D1 write misses | LL read misses | LL write misses | conditional branches mispredicted | indirect branches mispredicted |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for peer in "$@"; do
  file="$dir/$(printf '%s' "$op-$n-$peer" | tr -c 'A-Za-z0-9+.-' '_').out"
  # kovra_bench prints: operation, peer, N, operations counted.
  ops=$("${pin[@]}" valgrind --tool=callgrind --cache-sim=yes --branch-sim=yes --I1=32768,8,64 --D1=32768,8,64 \
    --LL="$ll" --toggle-collect='*counted_region*' --callgrind-out-file="$file" \
    "$build/bench/kovra_bench" --count "$op" --peers "$peer" --sizes "$n" 2>/dev/null |
    cut -f4)
  awk -v peer="$peer" -v ops="$ops" '
    /^events:/ { for (i = 2; i <= NF; i++) col[$i] = i - 1 }
    /^totals:/ { for (i = 2; i <= NF; i++) total[i - 1] = $i }
    END {
      split("Ir Dr Dw D1mr D1mw DLmr DLmw Bcm Bim", ev, " ")
      line = "| " peer
      for (k = 1; k <= 9; k++)
        line = line sprintf(" | %.2f", total[col[ev[k]]] / ops)
      print line " |"
    }' "$file"
done
