# SPDX-License-Identifier: MIT
# The differential fuzz target under libFuzzer (clang, ASan + UBSan): the
# seed corpus (hand-made seeds and what longer runs found) is replayed, then
# the fuzzer runs for a bounded time (KOVRA_FUZZ_TIME seconds, default 60).
# tests/fuzz/coverage.sh reports the coverage that a corpus reaches.  A failure leaves the crashing input in the artifacts
# directory and prints it with the operation sequence that led there.
# KOVRA_FUZZ_SEED fixes libFuzzer's seed for a rerun.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/fuzz"
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_BUILD_FUZZ=ON -DKOVRA_BUILD_EXAMPLES=OFF \
  -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON
cmake --build "$dir" -j "$KOVRA_JOBS" --target kovra_fuzz
fuzz="$dir/tests/fuzz/kovra_fuzz"
seeds=tests/fuzz/corpus
work="$dir/corpus"      # what this run finds; the committed seeds stay as they are
artifacts="$dir/artifacts"
rm -rf "$artifacts"
mkdir -p "$work" "$artifacts"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

report() {
  local input
  for input in "$artifacts"/*; do
    [[ -e $input ]] || continue
    echo "--- failing input $input ($(stat -c %s "$input") bytes):" >&2
    od -A d -t x1 "$input" | head -40 >&2
    echo "--- its operations (last 40):" >&2
    KOVRA_FUZZ_TRACE=1 "$fuzz" "$input" 2>&1 | grep -E '^(setup|op [0-9]+):' | tail -40 >&2 || true
    echo "--- reproduce: KOVRA_FUZZ_TRACE=1 $fuzz $input" >&2
  done
}

echo "replaying $(ls "$seeds" | wc -l) seed inputs"
if ! "$fuzz" -runs=0 -artifact_prefix="$artifacts/" "$seeds"; then
  report
  exit 1
fi

seed_arg=()
[[ -n "${KOVRA_FUZZ_SEED:-}" ]] && seed_arg=(-seed="$KOVRA_FUZZ_SEED")
if ! "$fuzz" "${seed_arg[@]}" -max_total_time="${KOVRA_FUZZ_TIME:-60}" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" 2>"$dir/fuzz.log"; then
  grep -E 'Seed:|ERROR|kovra_fuzz:|SUMMARY' "$dir/fuzz.log" >&2 || true
  tail -30 "$dir/fuzz.log" >&2
  report
  exit 1
fi
grep -E '^(INFO: Seed|#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$dir/fuzz.log" || true

