#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test configuration.  Each stage is a script in
# tests/stages/, run in name order from the project root with its own build
# directory under $KOVRA_BUILD_ROOT (default build-tests/); the first failing
# stage stops the run.  KOVRA_STAGES="10 30" runs only the stages whose names
# start so; KOVRA_JOBS sets the build and test parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
export KOVRA_JOBS="${KOVRA_JOBS:-$(nproc)}"
export KOVRA_BUILD_ROOT="${KOVRA_BUILD_ROOT:-build-tests}"

# A stage whose tools are missing fails late and in its own words: name
# them up front (.ci/run installs them).
if command -v dpkg-query >/dev/null; then
  missing=()
  while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' .ci/packages)
  ((${#missing[@]} == 0)) ||
    echo "note: not installed: ${missing[*]}; .ci/run installs them (with sudo when not root)" >&2
fi

failed=0
passed=0
for stage in tests/stages/*.sh; do
  name=$(basename "$stage" .sh)
  if [[ -n "${KOVRA_STAGES:-}" ]]; then
    keep=0
    for want in $KOVRA_STAGES; do [[ $name == "$want"* ]] && keep=1; done
    ((keep)) || continue
  fi
  echo "=== stage $name"
  start=$SECONDS
  if bash "$stage"; then
    echo "=== stage $name passed in $((SECONDS - start)) s"
    passed=$((passed + 1))
  else
    echo "=== stage $name FAILED after $((SECONDS - start)) s"
    failed=1
    break
  fi
done
echo "stages: $passed passed, $failed failed"
exit $failed
