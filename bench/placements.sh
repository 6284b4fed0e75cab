#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares two revisions of the library over several code placements.
#
#   bench/placements.sh REV_A REV_B [kovra_ab options]
#   bench/placements.sh f2ca86e . --sizes 1000,1000000 --reps 5
#
# A revision is anything git names, or "." for the files as they are in the
# work tree.  Each revision's library is built once per placement: the code
# of every unit starts 0, 16, ..., 112 bytes further into the text section
# (a padding directive put in front of each unit with -include), which moves
# every loop against the caller's code and the cache sets.  For each
# placement kovra_ab times A's and B's build with that placement on the
# same records; the summary gives, per operation and size, the mean and the
# range over placements of B's time divided by A's.
#
# KOVRA_BENCH_CPU pins the runs (default: the last core allowed);
# KOVRA_PLACEMENTS_DIR (default build-placements) holds the builds and logs.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
if (($# < 2)); then
  sed -n '3,6p' "$0" >&2
  exit 2
fi
rev_a=$1 rev_b=$2
shift 2
root="${KOVRA_PLACEMENTS_DIR:-build-placements}"
pads=(0 16 32 48 64 80 96 112)
mkdir -p "$root"
root=$(cd "$root" && pwd)

# The comparison tool itself comes from the work tree.
bench_configure "$root/tool"
cmake --build "$root/tool" --target kovra_ab >/dev/null

export_rev() { # revision, destination
  rm -rf "$2"
  mkdir -p "$2"
  if [[ $1 == . ]]; then
    git ls-files -z | xargs -0 cp --parents -t "$2"
  else
    git archive "$1" | tar -x -C "$2"
  fi
}

for side in a b; do
  rev=$rev_a
  [[ $side == b ]] && rev=$rev_b
  src="$root/src-$side"
  export_rev "$rev" "$src"
  for pad in "${pads[@]}"; do
    printf '__asm__(".text\\n\\t.skip %s\\n");\n' "$pad" >"$root/pad-$pad.h"
    build="$root/build-$side-$pad"
    cmake -S "$src" -B "$build" -G Ninja -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_EXAMPLES=OFF \
      -DCMAKE_CXX_FLAGS="-include $root/pad-$pad.h" >/dev/null
    cmake --build "$build" --target kovra-redblack >/dev/null
    cp "$build/src/ui/lib/libkovra-redblack/libkovra-redblack.so.1" "$root/$side-$pad.so"
  done
  echo "built $rev at ${#pads[@]} placements"
done

bench_pin
for pad in "${pads[@]}"; do
  echo "placement +$pad"
  "${pin[@]}" "$root/tool/bench/kovra_ab" "$root/a-$pad.so" "$root/b-$pad.so" "$@" \
    2>/dev/null >"$root/placement-$pad.txt"
done

logs=()
for pad in "${pads[@]}"; do logs+=("$root/placement-$pad.txt"); done
echo
echo "B = $rev_b over A = $rev_a: mean of B/A over ${#pads[@]} placements (lowest, highest)"
awk '
  /^N = / { n = $3; sub(",", "", n) }
  /^(insert|find|floor|iterate|erase)/ && n != "" {
    op = $1; if ($1 == "find") op = $1 " " $2
    r = $(NF - 2)
    key = n SUBSEP op
    if (!(key in count)) { order[++keys] = key; lo[key] = r; hi[key] = r }
    sum[key] += r; count[key]++
    if (r < lo[key]) lo[key] = r
    if (r > hi[key]) hi[key] = r
  }
  END {
    for (i = 1; i <= keys; i++) {
      split(order[i], part, SUBSEP)
      printf "N = %-9s %-14s %6.3f (%5.3f to %5.3f)\n", part[1], part[2],
        sum[order[i]] / count[order[i]], lo[order[i]], hi[order[i]]
    }
  }' "${logs[@]}"
